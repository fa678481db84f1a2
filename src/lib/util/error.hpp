// Fatal errors and warnings. _Error shows its text once through the error sink and unwinds to
// the innermost error frame as a FatalError; Warning shows its text and returns.
//
// Error frames: an ErrorFrame object (or RunInErrorFrame) puts a frame on the chain for the
// time it lives. _Error raised with a frame on the chain throws FatalError, which only the
// frame's owner catches. _Error raised with no frame on the chain shows its text and ends
// the process with status 3 (kNoFrameExitStatus).
#pragma once
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <stdexcept>

#include "lib/util/format.hpp"

using EMD = uint32_t;

// Thrown by _Error; caught only by an error frame.
struct FatalError {
  EMD emd;
};

// Exit status of a process whose fatal error found no error frame.
inline constexpr int kNoFrameExitStatus = 3;

// Id of the fatal error shown when an allocation inside a frame fails.
inline constexpr EMD kOutOfMemoryEmd = 0x6001;
// Id of the fatal error shown for any other exception that reaches a frame.
inline constexpr EMD kFatalEmd = 0x6201;

// Source file and line of the code about to raise an error (recorded, never read).
inline const char *szErrorFileGlobal = nullptr;
inline int lin = 0;

// The id raised by failed assertions (0, which has no text, unless InitError sets another).
inline EMD emdAssert = 0;

// One error frame of the chain.
struct EHR {
  int lin = 0;
  const char *sz = nullptr;
  EHR *pehrPrev = nullptr;
  int fHandled = 0;  // set when an error has been thrown to this frame
};
// The innermost frame, none when no frame exists.
inline EHR *pehrCur = nullptr;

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

// The id of the last error raised (0 once ErrorHandled has cleared it).
EMD ErrorID();
// fAllow 0: the next error shows no text (and allows texts again).
void SetErrorMessage(int fAllow);
void SourceRefsInErrors(int fNew);
void InitError(int hins, EMD emdAssertParam);
// 1 when a frame on the chain has had an error thrown to it.
int FPreviousErrorCond();

// Pops the innermost frame inside its owner's handler. With fHandled 0 and an outer frame
// left, an error recorded against the popped frame goes on to the outer frame (throws again);
// otherwise the recorded id is cleared once no frame left has an error. With no frame on the
// chain it is an assertion failure (_Error(emdAssert)).
void ErrorHandled(int fHandled);

// Puts a frame on the chain for its lifetime; the destructor takes it off again when it is
// still the innermost frame (ErrorHandled may have taken it off already).
class ErrorFrame {
 public:
  explicit ErrorFrame(const char *sz, int line = 0);
  ~ErrorFrame();
  ErrorFrame(const ErrorFrame &) = delete;
  ErrorFrame &operator=(const ErrorFrame &) = delete;

  bool Handled() const { return ehr_.fHandled != 0; }

 private:
  EHR ehr_;
};

// Runs body inside an error frame. Returns true when body returned, false when a fatal error
// unwound to the frame (its text has been shown). An allocation failure inside body (also a
// container asked for an impossible size) becomes the fatal error 0x6001 ("This application
// has exhausted all available memory."); any other exception the fatal error 0x6201 ("Fatal
// error encountered, calculation terminating.").
template <class F>
bool RunInErrorFrame(const char *sz, int line, F &&body) {
  ErrorFrame frame(sz, line);
  try {
    try {
      body();
      return true;
    } catch (const std::bad_alloc &) {
      _Error(kOutOfMemoryEmd);
    } catch (const std::length_error &) {
      _Error(kOutOfMemoryEmd);
    } catch (const std::exception &) {
      _Error(kFatalEmd);
    }
  } catch (const FatalError &) {
  }
  return false;
}

// The text seam: the frame installs the message lookup and the sinks of its program.
// LoadString copies the format of an id into a buffer of size characters (an empty text when
// the table lacks it) and returns its length; ShowText shows a formatted text through the
// error sink (fError 1) or the warning sink (fError 0). Without a seam the texts go to the
// standard error stream.
struct TextSeam {
  int (*LoadString)(EMD emd, char *buffer, unsigned size) = nullptr;
  void (*ShowText)(int fError, const char *text) = nullptr;
};
inline TextSeam gTextSeam;

// Returns the error state to process start (no frame, no recorded error, texts allowed).
void ResetErrorState();
