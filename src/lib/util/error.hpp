// Fatal errors and warnings. _Error shows its text once through the error sink and unwinds to
// the innermost error frame as a FatalError; Warning shows its text and returns.
#pragma once
#include <cstdint>
#include <span>

#include "lib/util/format.hpp"

using EMD = uint32_t;

// Thrown by _Error; caught only by an error frame.
struct FatalError {
  EMD emd;
};

// Source file and line of the code about to raise an error (recorded, never read).
inline const char *szErrorFileGlobal = nullptr;
inline int lin = 0;

[[noreturn]] void ErrorArgs(EMD emd, std::span<const FmtArg> args);
int WarningArgs(EMD emd, std::span<const FmtArg> args);

template <class... A>
[[noreturn]] void _Error(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  ErrorArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}

template <class... A>
int Warning(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  return WarningArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}

// The text seam: the frame installs the message lookup and the sinks of its program.
// LoadText returns the format of an id ("" when the table lacks it); ShowText shows a formatted
// text through the error sink (fError 1) or the warning sink (fError 0).
struct TextSeam {
  const char *(*LoadText)(EMD emd) = nullptr;
  void (*ShowText)(int fError, const char *text) = nullptr;
};
inline TextSeam gTextSeam;
