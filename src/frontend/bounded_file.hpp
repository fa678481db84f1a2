// Whole files read within bounds: the parameter files orlorun sends are regular files of known
// size, so a device (/dev/zero), a FIFO or a directory given in their place is refused at once,
// by name, instead of being read without end or blocking the run before it starts.
#pragma once
#include <cstddef>
#include <string>

namespace frontend {

// Largest parameter table of a method (a few kilobytes in practice).
inline constexpr size_t kMaxParameterTableBytes = size_t{1} << 22;

// The bytes of path, which must be a regular file of at most maxBytes. Throws std::runtime_error
// with one line "PATH: ..." for anything else; `what` names the file's kind ("the parameter file").
std::string ReadRegularFile(const std::string &path, size_t maxBytes, const std::string &what);

// The last maxBytes of the regular file at path (all of it when it is smaller); "" when there is
// no regular file there. A batch text file of a long run reaches tens of megabytes; its last
// texts are at its end.
std::string ReadFileTail(const std::string &path, size_t maxBytes);

// The first line of the regular file at path that holds phrase, without its line end ("" when
// none, or when there is no regular file there). Reads in pieces of fixed size, so neither a file
// of gigabytes nor a line without end fills the memory: a file above scanBytes is searched in its
// first and its last scanBytes / 2 only, and of a line only its first kMaxScannedLineBytes count.
std::string FirstLineHolding(const std::string &path, const std::string &phrase, size_t scanBytes);
inline constexpr size_t kMaxScannedLineBytes = 4096;

// Whether something is at path (links followed), of any kind; looks without opening it, so a
// FIFO never blocks.
bool PathExists(const std::string &path);

}  // namespace frontend
