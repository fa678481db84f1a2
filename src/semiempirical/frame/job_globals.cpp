/*
 * Puts the job's text-output state back to its start values; the batch file is closed before its
 * pointer is cleared, while the handle is still known.
 */
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"

#include "lib/util/error.hpp"
#include "semiempirical/frame/printout.hpp"

void ResetTextState() {
  if (outputfile) std::fclose(outputfile);
  outputfile = nullptr;
  CloseTextFiles();
  debug = 0;
  ComputeMode = 0;
  BatchIndex = 0;
  szLogPath[0] = szExtPath[0] = szSnpPath[0] = 0;
  WillLogPrint = WillStatusPrint = fLogging = 0;
  fSendWarnings = 0;
  gPrint = PrintContext{};
  ResetErrorState();
}
