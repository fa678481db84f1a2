// Message texts of the semi-empirical back ends: lookup by id, formatting, and the five sinks.
#pragma once
#include <span>

#include "lib/util/error.hpp"
#include "lib/util/format.hpp"

// Shared buffer for debug and report lines formatted directly by callers.
inline char debugbuff[1024];

// The five sinks (interactive: file in the working directory and a message on the link;
// batch: a line of the batch text file).
void LogPrint(const char *text);
void StatusPrint(const char *text);
void WarningPrint(const char *text);
void ErrorPrint(const char *text);
void DebugPrint(const char *text);

// Message-table texts formatted with typed arguments, gated as each sink requires.
void LogArgs(EMD emd, std::span<const FmtArg> args);
void StatusArgs(EMD emd, std::span<const FmtArg> args);
void DebugEmdArgs(EMD emd, std::span<const FmtArg> args);

template <class... A>
void Log(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  LogArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}
template <class... A>
void Status(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  StatusArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}
template <class... A>
void DebugEmd(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  DebugEmdArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}
