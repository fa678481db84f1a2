// A text file read line by line within bounds, so that a device or pipe that never ends
// (/dev/zero, /dev/urandom, a FIFO fed forever) is refused after a few kilobytes instead of
// filling the memory: no line longer than a limit, no more bytes in all than a limit, and no
// control bytes, which no text file holds.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace frontend {

// Longest line of the text files orlorun reads (molecules, restraints); generous, since a real
// line holds an atom or a restraint in well under 200 bytes.
inline constexpr size_t kMaxTextLineBytes = 4096;

class TextLines {
 public:
  // Opens path; IsOpen() tells whether it could be. sizeRule says, after "more than N bytes, ",
  // why the file may not hold more (e.g. "more than a file of 3 atoms needs").
  TextLines(const std::string &path, size_t maxLine, size_t maxBytes, std::string sizeRule);
  ~TextLines();
  TextLines(const TextLines &) = delete;
  TextLines &operator=(const TextLines &) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why the file could not be opened ("No such file or directory"), "" when it was.
  std::string OpenError() const { return openError_; }
  // The next line without its '\n'; false at the end of the file. Throws std::runtime_error with
  // one line "PATH:N: ..." when the line or the file passes its bound, the line holds a control
  // byte or the file cannot be read on.
  bool Next(std::string &line);
  // The number of the line last read, from 1.
  int Number() const { return number_; }
  // A new bound on the bytes of the whole file, counted from its start (once the file's first
  // lines say how large it can be).
  void Bound(size_t maxBytes, std::string sizeRule);

 private:
  bool Fill();
  [[noreturn]] void Refuse(const std::string &what) const;

  std::string path_;
  int fd_ = -1;
  std::string openError_;
  size_t maxLine_, maxBytes_;
  std::string sizeRule_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
  size_t consumed_ = 0;  // bytes of the lines returned, their '\n' included
  int number_ = 0;
};

}  // namespace frontend
