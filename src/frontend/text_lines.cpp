#include "frontend/text_lines.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <unistd.h>

namespace frontend {

namespace {

constexpr size_t kReadBytes = 65536;

// Blanks and line ends are text; every other byte below 32 and DEL is not.
bool IsControl(unsigned char c) { return (c < 32 && c != '\t' && c != '\r' && c != '\v' && c != '\f') || c == 127; }

}  // namespace

TextLines::TextLines(const std::string &path, size_t maxLine, size_t maxBytes, std::string sizeRule)
    : path_(path), maxLine_(maxLine), maxBytes_(maxBytes), sizeRule_(std::move(sizeRule)) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) openError_ = std::strerror(errno);
}

TextLines::~TextLines() {
  if (fd_ >= 0) close(fd_);
}

void TextLines::Bound(size_t maxBytes, std::string sizeRule) {
  maxBytes_ = maxBytes;
  sizeRule_ = std::move(sizeRule);
}

void TextLines::Refuse(const std::string &what) const {
  throw std::runtime_error(path_ + ":" + std::to_string(number_ + 1) + ": " + what);
}

bool TextLines::Fill() {
  if (buf_.empty()) {
    // A device other than a terminal (/dev/zero, /dev/urandom, a disk) holds no text file: refused
    // before a byte is read, whatever its first bytes happen to look like.
    struct stat st {};
    if (fstat(fd_, &st) == 0 && (S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(fd_))))
      Refuse("is a device, not a text file");
    buf_.resize(kReadBytes);
  }
  for (;;) {
    const ssize_t got = read(fd_, buf_.data(), buf_.size());
    if (got >= 0) {
      pos_ = 0;
      end_ = static_cast<size_t>(got);
      return got > 0;
    }
    if (errno != EINTR) Refuse(std::string("cannot be read: ") + std::strerror(errno));
  }
}

bool TextLines::Next(std::string &line) {
  line.clear();
  bool any = false;  // a byte of this line was read: a last line without '\n' still counts
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      if (!any) return false;
      consumed_ += line.size();
      ++number_;
      return true;
    }
    any = true;
    const char *from = buf_.data() + pos_;
    const size_t left = end_ - pos_;
    const char *newline = static_cast<const char *>(std::memchr(from, '\n', left));
    const size_t take = newline ? static_cast<size_t>(newline - from) : left;
    for (size_t k = 0; k < take; ++k)
      if (IsControl(static_cast<unsigned char>(from[k]))) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(from[k]));
        Refuse(std::string("holds the control byte ") + hex + "; not a text file");
      }
    if (line.size() + take > maxLine_) Refuse("a line longer than " + std::to_string(maxLine_) + " bytes; not a file of this kind");
    if (consumed_ + line.size() + take + (newline ? 1 : 0) > maxBytes_)
      Refuse("the file runs on beyond " + std::to_string(maxBytes_) + " bytes, " + sizeRule_);
    line.append(from, take);
    pos_ += take;
    if (newline) {
      ++pos_;
      consumed_ += line.size() + 1;
      ++number_;
      return true;
    }
  }
}

}  // namespace frontend
