// The files orlorun writes after a run (--output, --trajectory, --cube): checked before the run,
// so that a long job does not end in a file that cannot be written or that overwrites another.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace frontend {

// Whether two paths name one file: the same device and inode where both exist (symbolic and hard
// links included), else the same path once every symbolic link of the part that exists is
// followed. A path that exists and one that does not are different files.
bool SameFile(const std::string &a, const std::string &b);

// Refuses, with one line, an output given as a symbolic link to nothing (a dangling link), and
// any two outputs that are one file. Each entry is (option, path); empty paths are not given.
void CheckDistinctOutputs(const std::vector<std::pair<std::string, std::string>> &outputs);

// Writes text to path whole or not at all: into a new file beside it (in the same directory),
// flushed to the disc and closed, then renamed over path. A write, flush, close or rename that
// fails (a full disc, a file-size limit) removes the new file and throws std::runtime_error
// naming path and the system's reason; what path held before stays. A symbolic link is written
// through, to the file it names; a file that was there keeps its permissions, a new one gets
// those the umask leaves of 0666. SIGTERM, SIGINT and SIGHUP wait until it is done, so that a
// stop leaves no file behind.
void WriteWholeFile(const std::string &path, const std::string &text);

}  // namespace frontend
