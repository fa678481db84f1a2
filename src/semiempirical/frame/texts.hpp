// Message texts of the semi-empirical back ends: lookup by id, formatting, and the five sinks.
//
// Interactive mode (ComputeMode 0): each sink appends one line to a text file of the working
// directory and sends the text to the front end as a message of its own type. Batch mode
// (ComputeMode 1): each sink writes the text as one line of the batch text file and sends
// nothing. The per-job globals the sinks read are in job_globals.hpp.
#pragma once
#include <cstddef>
#include <span>

#include "lib/util/error.hpp"
#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/message_table.hpp"

// Shared buffer for debug and report lines formatted directly by callers, e.g.
//   FormatTo(debugbuff, sizeof debugbuff, "ma = %ld", ma); DebugPrint(debugbuff);
inline char debugbuff[1024];

// The five sinks (interactive: file in the working directory and a message on the link;
// batch: a line of the batch text file). A file that cannot be opened loses its line; the
// message is still sent. Nothing is sent while no link is open.
void LogPrint(const char *text);
void StatusPrint(const char *text);
void WarningPrint(const char *text);
void ErrorPrint(const char *text);
void DebugPrint(const char *text);

// Opens the batch text file szLogPath for writing (created or emptied) as outputfile. When it
// cannot be created, one line says so on the standard error stream and the sinks drop their
// batch lines.
// Closes the log and debug files the sinks keep open (the next line opens them again, in the
// working directory of that moment).
void CloseTextFiles();
void StartOutput();
// Closes the batch text file.
void EndOutput();
// Appends the text and a line feed to the dump file ("pelmo.dmp", "ndo.dmp" in the NDO
// edition).
void DebugDump(const char *text);

// Passes text to ErrorPrint when fError is non-zero, else to WarningPrint.
void ShowMessage(int fError, const char *text);

// Puts LoadString and ShowMessage behind the library's error and warning texts. Done when the
// program starts; calling it again does no harm.
void InstallTextSeam();

// Message-table texts formatted with typed arguments, gated as each sink requires.
void LogArgs(EMD emd, std::span<const FmtArg> args);
void StatusArgs(EMD emd, std::span<const FmtArg> args);
int DebugEmdArgs(EMD emd, std::span<const FmtArg> args);

// Log: only when fLogging > 0. Status: always (StatusPrint has its own gate).
// DebugEmd: only when debug is non-zero; returns 0.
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
int DebugEmd(EMD emd, const A &...a) {
  const FmtArg v[] = {MakeFmtArg(a)..., FmtArg{}};
  return DebugEmdArgs(emd, std::span<const FmtArg>(v, sizeof...(A)));
}
