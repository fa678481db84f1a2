// Message-table texts: lookup, formatting into the shared buffers, and the hand-over to the
// sinks.
#include "semiempirical/frame/texts.hpp"

#include <cstring>

#include "lib/util/edition.hpp"

namespace {

// The format as looked up and the formatted text handed to the sink; every call overwrites
// both. A formatted text is cut at 799 characters.
char szFormat[400];
char szMessage[800];

// Looks the format of emd up and formats it into szMessage. The format buffer is cleared
// first, so a text that does not fit gives an empty line rather than the previous format.
const char *FormatMessageText(EMD emd, std::span<const FmtArg> args) {
  szFormat[0] = 0;
  LoadString(hinsThis, emd, szFormat, sizeof szFormat);
  FormatArgsTo(szMessage, sizeof szMessage, szFormat, args);
  return szMessage;
}

int LoadForLibrary(EMD emd, char *buffer, unsigned size) { return LoadString(hinsThis, emd, buffer, size); }

}  // namespace

void InstallTextSeam() {
  gTextSeam.LoadString = LoadForLibrary;
  gTextSeam.ShowText = ShowMessage;
}

void ShowMessage(int fError, const char *text) {
  if (fError) ErrorPrint(text);
  else WarningPrint(text);
}

void LogArgs(EMD emd, std::span<const FmtArg> args) {
  // The mechanics back end also logs every line in batch mode.
  if (fLogging > 0 || (IsMechanicsEdition() && (fLogging != 0 || ComputeMode == 1)))
    LogPrint(FormatMessageText(emd, args));
}

void StatusArgs(EMD emd, std::span<const FmtArg> args) { StatusPrint(FormatMessageText(emd, args)); }

int DebugEmdArgs(EMD emd, std::span<const FmtArg> args) {
  if (debug == 0) return 0;
  DebugPrint(FormatMessageText(emd, args));
  return 0;
}
