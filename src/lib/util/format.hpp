// Typed printf-style formatting of message texts: each argument carries its own type, so a text
// that says %ld of a 32-bit value, or %d of a 64-bit one, is formatted correctly and never reads
// past its arguments.
#pragma once
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

struct FmtArg {
  enum Kind { None, Int, UInt, Real, Str, Ptr } kind = None;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0.0;
  const char *s = nullptr;
  const void *p = nullptr;
  unsigned char bytes = 0;  // size of an integer argument's own type (Int, UInt)
};

template <class T>
FmtArg MakeFmtArg(const T &v) {
  FmtArg a;
  if constexpr (std::is_same_v<T, bool>) {
    a.kind = FmtArg::Int;
    a.i = v ? 1 : 0;
    a.bytes = sizeof(int);
  } else if constexpr (std::is_enum_v<T>) {
    a.kind = FmtArg::Int;
    a.i = static_cast<long long>(v);
    a.bytes = sizeof(T);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    a.kind = FmtArg::Int;
    a.i = v;
    a.bytes = sizeof(T);
  } else if constexpr (std::is_integral_v<T>) {
    a.kind = FmtArg::UInt;
    a.u = v;
    a.bytes = sizeof(T);
  } else if constexpr (std::is_floating_point_v<T>) {
    a.kind = FmtArg::Real;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_convertible_v<T, const char *>) {
    a.kind = FmtArg::Str;
    a.s = v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    a.kind = FmtArg::Str;
    a.s = v.c_str();
  } else {
    static_assert(std::is_pointer_v<T>, "unsupported message argument type");
    a.kind = FmtArg::Ptr;
    a.p = v;
  }
  return a;
}

// Formats fmt with the typed arguments. Conversions follow printf: flags, width, precision
// (also "*") and length modifiers are accepted, and the argument's own type decides how it is
// read, so a 32-bit value under %ld prints its value and a negative one under %x or %u shows
// the bits of its own width. An argument of another kind than its conversion is converted
// (a number under %f, a real under %d truncated, a number under %s in decimal, a text under a
// numeric conversion as the text). A conversion with no argument left prints nothing; %n
// consumes its argument and writes nothing; an unknown conversion is copied as it stands.
// Widths and precisions above 4096 are taken as 4096. The result is cut to at most
// maxLen - 1 characters when maxLen > 0.
std::string FormatArgs(const char *fmt, std::span<const FmtArg> args, size_t maxLen = 0);

// The same into a buffer of size bytes (cut to size - 1 characters and always terminated when
// size > 0); returns the length written.
size_t FormatArgsTo(char *buf, size_t size, const char *fmt, std::span<const FmtArg> args);

template <class... A>
std::string Format(const char *fmt, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  return FormatArgs(fmt, std::span<const FmtArg>(v, sizeof...(A)));
}

template <class... A>
size_t FormatTo(char *buf, size_t size, const char *fmt, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  return FormatArgsTo(buf, size, fmt, std::span<const FmtArg>(v, sizeof...(A)));
}
