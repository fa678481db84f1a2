/*
 * Turns status messages into single printable lines and writes them either one below the other or
 * over one terminal line. In terminal mode a text first becomes the pending one, and Tick draws it
 * once the minimum interval has passed. After a failed write nothing more is written.
 */
#include "frontend/progress.hpp"

#include <cerrno>
#include <sys/ioctl.h>

#include "lib/commun/serial/link.hpp"

namespace frontend {

namespace {
constexpr auto kMinInterval = std::chrono::milliseconds(100);
constexpr size_t kDefaultWidth = 80;  // a terminal that does not tell its width
constexpr const char *kClearLine = "\r\033[K";
}  // namespace

ProgressMode ChooseProgressMode(bool asked, bool quiet, bool terminal) {
  if (quiet) return ProgressMode::kOff;
  if (asked) return ProgressMode::kLines;
  return terminal ? ProgressMode::kTerminal : ProgressMode::kOff;
}

std::string PrintableLine(const std::string &text, size_t width) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r' || c == '\t') out += ' ';
    else if (u < 0x20 || u >= 0x7f) out += '?';
    else out += c;
  }
  // Line ends are blanks by now, so they go too; a text of blanks only becomes empty, which Status
  // ignores.
  const size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  if (width > 0 && out.size() > width) out.resize(width);
  return out;
}

std::string KnownStatus(const std::string &text) {
  const std::string none = "(0 cycles 0 points) ";
  const size_t at = text.find(none);
  if (text.rfind("E=0.0000 ", 0) != 0 || at == std::string::npos) return text;
  return "SCF at the start geometry " + text.substr(at + none.size());
}

ProgressLine::ProgressLine(ProgressMode mode, std::FILE *stream, Now now) : mode_(mode), stream_(stream), now_(now) {}

size_t ProgressLine::Width() const {
  winsize ws{};
  // Requiring more than one column keeps the result at 1 or above, since PrintableLine takes 0 as
  // no limit.
  const size_t columns = ioctl(fileno(stream_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col : kDefaultWidth;
  return columns - 1;  // a line that fills the last column would wrap on some terminals
}

void ProgressLine::Flush() {
  if (std::fflush(stream_) == 0 && !std::ferror(stream_)) return;
  const int err = errno;
  // Set before the callback runs, so a Clear or Status called from it writes nothing.
  failed_ = true;
  if (err == EPIPE && onReaderGone_) onReaderGone_();
}

void ProgressLine::Show(const std::string &text) {
  errno = 0;  // what a failed write below leaves, for Flush
  std::fputs(kClearLine, stream_);
  std::fputs(text.c_str(), stream_);
  Flush();
  shown_ = true;
  last_ = now_();
}

void ProgressLine::Status(const std::string &text) {
  if (mode_ == ProgressMode::kOff || failed_) return;
  if (mode_ == ProgressMode::kLines) {
    const std::string line = PrintableLine(text, 0);
    if (line.empty()) return;
    errno = 0;
    std::fprintf(stream_, "%s\n", line.c_str());
    Flush();
    return;
  }
  const std::string line = PrintableLine(text, Width());
  if (line.empty()) return;
  // A newer text replaces the one held back: of statuses at 0, 30 and 60 ms, the first shows at
  // once and the third at the first Tick from 100 ms on.
  pending_ = line;
  Tick();
}

void ProgressLine::Tick() {
  if (failed_ || pending_.empty() || (shown_ && now_() - last_ < kMinInterval)) return;
  Show(pending_);
  pending_.clear();
}

void ProgressLine::Clear() {
  // Dropped even when nothing is shown, or a later Tick would draw an old status.
  pending_.clear();
  if (!shown_ || failed_) return;
  errno = 0;
  std::fputs(kClearLine, stream_);
  Flush();
  shown_ = false;
}

void ProgressLine::Attach(RunOptions &options) {
  if (mode_ == ProgressMode::kOff) return;
  // The handlers keep a pointer to this object, so it must outlive their use in options.
  options.onMessage = [this](const Message &m) {
    if (m.type == MSG_STATUS) Status(KnownStatus(m.Text()));
  };
  if (mode_ == ProgressMode::kTerminal) options.onQuiet = [this] { Tick(); };
}

}  // namespace frontend
