#include "lib/util/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A format is read into 256 characters; the formatted text may take up to 799.
constexpr unsigned kFormatSize = 256;
constexpr size_t kTextSize = 800;

EMD emdLast = 0;          // id of the last error raised
int fErrorMessage = 1;    // 0: the next error shows no text
bool fShowing = false;    // _Error is showing a message (its own frame is set)
int fWantSourceRef = 1;   // kept for the interface; never read

std::string FormatMessage(EMD emd, std::span<const FmtArg> args) {
  char format[kFormatSize] = "";
  if (gTextSeam.LoadString) gTextSeam.LoadString(emd, format, kFormatSize);
  return FormatArgs(format, args, kTextSize);
}

void Show(int fError, const char *text) {
  if (gTextSeam.ShowText) {
    gTextSeam.ShowText(fError, text);
  } else {
    std::fprintf(stderr, "%s%s\n", fError ? "Error: " : "Warning: ", text);
  }
}

// Unwinds: marks the innermost frame handled and throws to _Error's own frame while a message
// is being shown, else to the innermost frame. With no frame at all the process ends.
[[noreturn]] void ThrowUp(EMD emd) {
  if (pehrCur) pehrCur->fHandled = 1;
  if (fShowing || pehrCur) throw FatalError{emd};
  std::fflush(nullptr);
  std::exit(kNoFrameExitStatus);
}

}  // namespace

void ErrorArgs(EMD emd, std::span<const FmtArg> args) {
  if (!fShowing) {
    fShowing = true;
    emdLast = emd;
    try {
      if (fErrorMessage) {
        std::string text = FormatMessage(emd, args);
        Show(1, text.c_str());
      } else {
        fErrorMessage = 1;
      }
    } catch (const FatalError &) {
      // An error raised while this one was being shown: no second text.
    } catch (const std::bad_alloc &) {
      // No memory to show the text; the error still unwinds.
    }
    fShowing = false;
  }
  ThrowUp(emd);
}

int WarningArgs(EMD emd, std::span<const FmtArg> args) {
  std::string text = FormatMessage(emd, args);
  Show(0, text.c_str());
  return 0;
}

EMD ErrorID() { return emdLast; }
void SetErrorMessage(int fAllow) { fErrorMessage = fAllow; }
void SourceRefsInErrors(int fNew) { fWantSourceRef = fNew; }
void InitError(int, EMD emdAssertParam) { emdAssert = emdAssertParam; }

int FPreviousErrorCond() {
  for (EHR *p = pehrCur; p; p = p->pehrPrev)
    if (p->fHandled) return 1;
  return 0;
}

void ErrorHandled(int fHandled) {
  if (!pehrCur) {
    szErrorFileGlobal = __FILE__;
    lin = __LINE__;
    _Error(emdAssert);
  }
  EHR *popped = pehrCur;
  pehrCur = popped->pehrPrev;
  if (!pehrCur || fHandled) {
    if (!fShowing && !FPreviousErrorCond()) emdLast = 0;
    return;
  }
  if (emdLast != 0 && popped->fHandled && !pehrCur->fHandled) ThrowUp(emdLast);
}

ErrorFrame::ErrorFrame(const char *sz, int line) {
  ehr_.lin = line;
  ehr_.sz = sz;
  ehr_.pehrPrev = pehrCur;
  ehr_.fHandled = 0;
  pehrCur = &ehr_;
}

ErrorFrame::~ErrorFrame() {
  if (pehrCur == &ehr_) pehrCur = ehr_.pehrPrev;
}

void ResetErrorState() {
  pehrCur = nullptr;
  emdLast = 0;
  fErrorMessage = 1;
  fShowing = false;
  fWantSourceRef = 1;
  emdAssert = 0;
  szErrorFileGlobal = nullptr;
  lin = 0;
}
