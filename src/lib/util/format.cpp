/*
 * Formats text from a printf-style format and typed arguments. FormatArgs and FormatArgsTo both
 * run FormatInto, which copies literal text, parses each directive into a Directive and takes
 * arguments in order. AppendConversion then picks a C type from the conversion letter and the
 * argument's kind, and Spec writes a new directive whose length modifier fits that type. The
 * length modifiers in the caller's format are skipped, so vsnprintf is never told to read a type
 * other than the one passed. Output is cut to the limit only at the end of FormatInto.
 */
#include "lib/util/format.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Bounds widths and precisions, so that one directive cannot ask for an arbitrary amount of
// padding.
constexpr int kMaxField = 4096;

// Appends a printf result of any length.
void AppendPrintf(std::string &out, const char *spec, ...) {
  char small[128];
  va_list ap;
  va_start(ap, spec);
  va_list ap2;
  // The first vsnprintf uses up ap, so the second pass for long results needs its own copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, spec, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  // n is the full length without the terminator, even when the text was cut. 127 characters still
  // fit in small; 128 need the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
  } else {
    size_t at = out.size();
    // One extra character makes room for the terminator vsnprintf writes; the resize after it
    // drops that character again.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, spec, ap2);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(ap2);
}

// The parts of one conversion directive.
struct Directive {
  std::string flags;
  int width = -1;      // -1: none
  int precision = -1;  // -1: none
  char conv = 0;
};

// "%<flags><width>.<precision><length><conv>" with the length modifier given.
std::string Spec(const Directive &d, const char *length, char conv) {
  // Flags "-", width 8, precision 3, length "ll" and conv 'd' give "%-8.3lld".
  std::string s = "%" + d.flags;
  if (d.width >= 0) s += std::to_string(d.width);
  if (d.precision >= 0) s += "." + std::to_string(d.precision);
  s += length;
  s += conv;
  return s;
}

// Cuts a sign-extended value back to the width of its own type: an int of -1 is held as 64 one
// bits, and the 4-byte mask leaves ffffffff under %x. Eight bytes skip the mask because a shift by
// 64 is undefined; a size of 0 counts as 8.
unsigned long long OwnBits(const FmtArg &a) {
  unsigned bytes = a.bytes ? a.bytes : 8;
  unsigned long long v = static_cast<unsigned long long>(a.i);
  if (bytes < 8) v &= (1ULL << (8 * bytes)) - 1;
  return v;
}

// Casting a double outside the range of long long is undefined, so such values are clamped, and
// NaN and infinities become 0. The bound 9.2e18 lies slightly below 2^63 (about 9.223e18), so
// values between the two are clamped as well.
long long RealToInt(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<long long>::max();
  if (d <= -9.2e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(d);
}

// The argument as a text, for %s and for conversions that cannot take it as a number.
std::string AsText(const FmtArg &a) {
  std::string t;
  switch (a.kind) {
    case FmtArg::Str: t = a.s ? a.s : "(null)"; break;
    case FmtArg::Int: t = std::to_string(a.i); break;
    case FmtArg::UInt: t = std::to_string(a.u); break;
    case FmtArg::Real: AppendPrintf(t, "%g", a.d); break;
    case FmtArg::Ptr: AppendPrintf(t, "%p", a.p); break;
    case FmtArg::None: break;
  }
  return t;
}

// Callers pass keepPrecision false when a text stands under a numeric conversion: the precision
// meant digits there, and under %.2f it would cut the text to two characters.
void AppendText(std::string &out, const Directive &d, const std::string &text, bool keepPrecision) {
  Directive t = d;
  if (!keepPrecision) t.precision = -1;
  // Only the '-' flag has a meaning for a text.
  t.flags = d.flags.find('-') != std::string::npos ? "-" : "";
  AppendPrintf(out, Spec(t, "", 's').c_str(), text.c_str());
}

void AppendConversion(std::string &out, const Directive &d, const FmtArg &a) {
  switch (d.conv) {
    case 'd':
    case 'i':
      if (a.kind == FmtArg::Int) AppendPrintf(out, Spec(d, "ll", 'd').c_str(), a.i);
      else if (a.kind == FmtArg::UInt) AppendPrintf(out, Spec(d, "ll", 'u').c_str(), a.u);
      else if (a.kind == FmtArg::Real) AppendPrintf(out, Spec(d, "ll", 'd').c_str(), RealToInt(a.d));
      else AppendText(out, d, AsText(a), false);
      return;
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
      unsigned long long v;
      if (a.kind == FmtArg::Int) v = OwnBits(a);
      else if (a.kind == FmtArg::UInt) v = a.u;
      else if (a.kind == FmtArg::Real) v = static_cast<unsigned long long>(RealToInt(a.d));
      else {
        AppendText(out, d, AsText(a), false);
        return;
      }
      AppendPrintf(out, Spec(d, "ll", d.conv).c_str(), v);
      return;
    }
    case 'c': {
      int c;
      // Only the low byte counts: 321 prints as character 65, 'A'.
      if (a.kind == FmtArg::Int) c = static_cast<unsigned char>(a.i);
      else if (a.kind == FmtArg::UInt) c = static_cast<unsigned char>(a.u);
      else if (a.kind == FmtArg::Real) c = static_cast<unsigned char>(RealToInt(a.d));
      else {
        AppendText(out, d, AsText(a), false);
        return;
      }
      Directive t = d;
      t.precision = -1;
      AppendPrintf(out, Spec(t, "", 'c').c_str(), c);
      return;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
      double v;
      if (a.kind == FmtArg::Real) v = a.d;
      else if (a.kind == FmtArg::Int) v = static_cast<double>(a.i);
      else if (a.kind == FmtArg::UInt) v = static_cast<double>(a.u);
      else {
        AppendText(out, d, AsText(a), false);
        return;
      }
      AppendPrintf(out, Spec(d, "", d.conv).c_str(), v);
      return;
    }
    case 's':
      if (a.kind == FmtArg::Str && a.s && d.precision >= 0) {
        // With a precision the characters need not end with a zero (packed labels): read no
        // further than the precision.
        AppendText(out, d, std::string(a.s, strnlen(a.s, static_cast<size_t>(d.precision))), true);
        return;
      }
      // Reached without a precision, where a text must end with a zero, and for a null text, which
      // becomes "(null)" and is still cut by a precision: %.3s gives "(nu".
      AppendText(out, d, AsText(a), true);
      return;
    case 'p': {
      const void *p;
      if (a.kind == FmtArg::Ptr) p = a.p;
      else if (a.kind == FmtArg::Str) p = a.s;
      else if (a.kind == FmtArg::Int) p = reinterpret_cast<const void *>(static_cast<uintptr_t>(a.i));
      else if (a.kind == FmtArg::UInt) p = reinterpret_cast<const void *>(static_cast<uintptr_t>(a.u));
      else {
        AppendText(out, d, AsText(a), false);
        return;
      }
      Directive t = d;
      t.precision = -1;
      AppendPrintf(out, Spec(t, "", 'p').c_str(), p);
      return;
    }
    default:
      return;  // %n: writes nothing
  }
}

// Reads the argument of a "*" as a value from -4096 to 4096, so the caller can negate it without
// overflow. A missing argument, a text or a pointer gives 0.
int FieldValue(const FmtArg *a) {
  if (!a) return 0;
  long long v = 0;
  if (a->kind == FmtArg::Int) v = a->i;
  else if (a->kind == FmtArg::UInt) v = a->u > static_cast<unsigned long long>(kMaxField) ? kMaxField : static_cast<long long>(a->u);
  else if (a->kind == FmtArg::Real) v = RealToInt(a->d);
  if (v > kMaxField) return kMaxField;
  if (v < -kMaxField) return -kMaxField;
  return static_cast<int>(v);
}

int ParseNumber(const char *&p) {
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    // Accumulation stops once v passes 4096, so v stays at 40969 or below and cannot overflow,
    // while the remaining digits are still skipped. With no digits the result is 0, as in "%.f".
    if (v <= kMaxField) v = v * 10 + (*p - '0');
    ++p;
  }
  return v > kMaxField ? kMaxField : static_cast<int>(v);
}

void FormatInto(std::string &out, const char *fmt, std::span<const FmtArg> args, size_t limit) {
  if (!fmt) return;
  size_t next = 0;
  // Each call moves on by one argument, so a "*" takes its value before the conversion does: "%*d"
  // with 5 and 42 prints 42 in a field of 5.
  auto take = [&]() -> const FmtArg * { return next < args.size() ? &args[next++] : nullptr; };
  const char *p = fmt;
  while (*p && out.size() < limit) {
    if (*p != '%') {
      const char *q = std::strchr(p, '%');
      size_t n = q ? static_cast<size_t>(q - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    Directive d;
    while (*p && std::strchr("-+ #0", *p)) d.flags += *p++;
    if (*p == '*') {
      ++p;
      int w = FieldValue(take());
      // A negative "*" width means left alignment: -6 becomes the '-' flag and width 6.
      if (w < 0) {
        d.flags += '-';
        w = -w;
      }
      d.width = w;
    } else if (*p >= '0' && *p <= '9') {
      d.width = ParseNumber(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int pr = FieldValue(take());
        d.precision = pr < 0 ? -1 : pr;
      } else {
        d.precision = ParseNumber(p);
      }
    }
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    char c = *p;
    // strchr also finds the terminating zero, so c is tested first. A format that ends inside a
    // directive, such as "50%", goes to the else branch, which copies the "%" without stepping
    // past the end.
    if (c && std::strchr("diouxXfFeEgGaAcspn", c)) {
      ++p;
      d.conv = c;
      if (const FmtArg *a = take()) AppendConversion(out, d, *a);
    } else {
      // Not a conversion: the directive stands as written.
      if (c) ++p;
      out.append(start, static_cast<size_t>(p - start));
    }
  }
  // The loop tests the limit only between pieces, so the last piece may have gone beyond it.
  if (out.size() > limit) out.resize(limit);
}

}  // namespace

std::string FormatArgs(const char *fmt, std::span<const FmtArg> args, size_t maxLen) {
  std::string out;
  size_t limit = maxLen > 0 ? maxLen - 1 : std::numeric_limits<size_t>::max();
  FormatInto(out, fmt, args, limit);
  return out;
}

size_t FormatArgsTo(char *buf, size_t size, const char *fmt, std::span<const FmtArg> args) {
  if (!buf || size == 0) return 0;
  std::string out;
  // The limit of size - 1 keeps the terminator below inside the buffer. The length returned is
  // that of the cut text, not the length needed, unlike snprintf.
  FormatInto(out, fmt, args, size - 1);
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = 0;
  return out.size();
}
