// Progress of a running job for a person: the back end's status lines on stderr, as lines of
// their own or as one line of a terminal that each new status overwrites.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "frontend/peer.hpp"

namespace frontend {

enum class ProgressMode { kOff, kLines, kTerminal };

// --progress asks for every status as a line of its own, also on a terminal; --quiet for none;
// without either a terminal gets the updating line and anything else nothing.
ProgressMode ChooseProgressMode(bool asked, bool quiet, bool terminal);

// A text of the back end as one printable line: line ends and trailing blanks go, other control
// and non-ASCII bytes become blanks or '?', and it is cut to at most width characters (0: no limit).
std::string PrintableLine(const std::string &text, size_t width);

// A search's status as far as it is known: before its first energy the back end reports the
// energy and gradient as 0 ("E=0.0000 Grad=0.000 Conv=NO(0 cycles 0 points) [Iter=3 Diff=4.2]");
// such a line becomes "SCF at the start geometry [Iter=3 Diff=4.2]". Other lines are kept.
std::string KnownStatus(const std::string &text);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = Clock::time_point (*)();  // the clock the ten-a-second limit reads (tests set their own)
  explicit ProgressLine(ProgressMode mode = ProgressMode::kOff, std::FILE *stream = stderr, Now now = Clock::now);

  // A status text of the back end: a line of its own, or the terminal's line, updated at most
  // ten times a second (a text held back shows at the next Tick once its time has come).
  void Status(const std::string &text);
  void Tick();
  // Clears the terminal's line, so that what is printed next starts on a clean line.
  void Clear();
  // Hands the status messages of a run, and its quiet moments, to this line.
  void Attach(RunOptions &options);
  // Called once when a write finds the stream's reader gone (EPIPE); nothing is written after it.
  void OnReaderGone(std::function<void()> callback) { onReaderGone_ = std::move(callback); }

 private:
  void Show(const std::string &text);
  // Flushes the stream; a failed write stops all further output, and a reader that has gone is told.
  void Flush();
  size_t Width() const;

  ProgressMode mode_;
  std::FILE *stream_;
  Now now_;
  bool shown_ = false;    // the terminal's line holds a status
  std::string pending_;   // a status held back ("" none)
  Clock::time_point last_{};
  bool failed_ = false;  // a write failed: the stream takes no more
  std::function<void()> onReaderGone_;
};

}  // namespace frontend
