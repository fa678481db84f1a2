// The five text sinks, the batch text file and the dump file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr const char *kLogFile = "quenvale.log";
constexpr const char *kDebugFile = "debug.out";

// Fatal error of a batch text file that a line could not be written to or that could not be
// closed (path, the system's reason).
constexpr EMD kEmdBatchWrite = 0x612c;

// Installs the message lookup behind the library's errors and warnings as soon as any sink
// is part of the program.
[[maybe_unused]] const bool kSeamInstalled = (InstallTextSeam(), true);

// The log and debug files stay open for appending once a line has gone to them: a job can
// write hundreds of thousands of lines, and opening the file for each would cost more than the
// computation. Each line is flushed, so the files are whole whatever ends the process.
struct OpenTextFile {
  const char *name;
  FILE *file = nullptr;
  bool failed = false;  // could not be opened: its lines are lost, the messages still go out
};
OpenTextFile gTextFiles[] = {{kLogFile}, {kDebugFile}};

FILE *TextFile(const char *name) {
  for (OpenTextFile &t : gTextFiles) {
    if (std::strcmp(t.name, name) != 0) continue;
    if (!t.file && !t.failed) {
      t.file = std::fopen(name, "a");
      t.failed = t.file == nullptr;
    }
    return t.file;
  }
  return nullptr;
}

// Appends "<prefix><text> \n" to file; a file that cannot be opened loses the line.
void AppendLine(const char *file, const char *prefix, const char *text) {
  FILE *f = TextFile(file);
  if (!f) return;
  std::fputs(prefix, f);
  std::fputs(text, f);
  std::fputs(" \n", f);
  std::fflush(f);
}

void SendText(int type, const char *text) {
  if (nConnections == 0) return;  // no link open
  csend(type, text, static_cast<int>(std::strlen(text)) + 1, Host, HostPid);
}

// Batch mode: the text as one line of the batch text file. Gives 0, or the error number of a
// write that failed (a full disc, a file-size limit).
int BatchLine(const char *text) {
  if (!outputfile) return 0;
  errno = 0;
  if (std::fputs(text, outputfile) >= 0 && std::fputc('\n', outputfile) != EOF && std::fflush(outputfile) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

// The batch text file is the only record of a batch job: once a line of it is lost the job
// cannot go on. The file is closed and the job goes interactive, so that the error, and an error
// being shown when the write failed, reach the front end over the link.
void BatchFileFailed(int err, int type, const char *text) {
  std::fclose(outputfile);
  outputfile = nullptr;
  ComputeMode = 0;
  if (type == MSG_ERROR) {
    // An error is on its way up already: both texts go, the cause first, and that error unwinds.
    char format[256] = "", line[800];
    LoadString(hinsThis, kEmdBatchWrite, format, sizeof format);
    const char *path = szLogPath;
    const FmtArg args[] = {MakeFmtArg(path), MakeFmtArg(std::strerror(err))};
    FormatArgsTo(line, sizeof line, format, args);
    SendText(MSG_ERROR, line);
    SendText(MSG_ERROR, text);
    return;
  }
  _Error(kEmdBatchWrite, static_cast<const char *>(szLogPath), std::strerror(err));
}

// One sink: batch line, or file line (when fileGate) and message (when sendGate).
void Sink(const char *text, const char *file, const char *prefix, int type, bool fileGate, bool sendGate) {
  if (!text) text = "";
  if (ComputeMode == 1) {
    if (const int err = BatchLine(text); err != 0) BatchFileFailed(err, type, text);
    return;
  }
  if (fileGate) AppendLine(file, prefix, text);
  if (sendGate) SendText(type, text);
}

// The NDO edition writes warnings and errors to the debug file.
const char *ReportFile() { return IsNdoEdition() ? kDebugFile : kLogFile; }

}  // namespace

void LogPrint(const char *text) {
  Sink(text, kLogFile, IsEhtEdition() || IsMechanicsEdition() ? "LogPrint!: " : "", MSG_LOG, true, true);
}

void StatusPrint(const char *text) {
  // The mechanics back end shows status lines only at status level exactly 1, in either mode.
  if (IsMechanicsEdition() && WillStatusPrint != 1) return;
  Sink(text, kLogFile, IsNdoEdition() ? "StatusPrint: " : "StatusPrint!: ", MSG_STATUS, WillStatusPrint != 0,
       true);
}

void WarningPrint(const char *text) {
  Sink(text, ReportFile(), "Warning!: ", MSG_WARNING, true, fSendWarnings != 0 && MyNode == 0);
}

void ErrorPrint(const char *text) { Sink(text, ReportFile(), "ErrorPrint!: ", MSG_ERROR, true, true); }

void DebugPrint(const char *text) {
  // The mechanics back end's callers test the debug level themselves.
  if (debug == 0 && !IsMechanicsEdition()) return;
  Sink(text, kDebugFile, "DebugPrint!: ", MSG_DEBUG, true, true);
}

void CloseTextFiles() {
  for (OpenTextFile &t : gTextFiles) {
    if (t.file) std::fclose(t.file);
    t.file = nullptr;
    t.failed = false;
  }
}

void StartOutput() {
  if (outputfile) std::fclose(outputfile);
  outputfile = std::fopen(szLogPath, "w");
  if (!outputfile) std::fprintf(stderr, "Cannot create the batch text file %s.\n", szLogPath);
}

// A close that fails loses what the file held last: the fatal error kEmdBatchWrite.
void EndOutput() {
  if (!outputfile) return;
  errno = 0;
  FILE *f = outputfile;
  outputfile = nullptr;
  if (std::fclose(f) == 0) return;
  const int err = errno != 0 ? errno : EIO;
  ComputeMode = 0;
  _Error(kEmdBatchWrite, static_cast<const char *>(szLogPath), std::strerror(err));
}

void DebugDump(const char *text) {
  FILE *f = std::fopen(IsPelmoEdition() ? "pelmo.dmp" : "ndo.dmp", "a");
  if (!f) return;
  std::fputs(text ? text : "", f);
  std::fputc('\n', f);
  std::fclose(f);
}
