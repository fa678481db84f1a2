#include "frontend/output_paths.hpp"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>

namespace frontend {

namespace fs = std::filesystem;

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa {}, sb {};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  std::error_code ea, eb;
  const fs::path ra = fs::weakly_canonical(fs::absolute(a), ea), rb = fs::weakly_canonical(fs::absolute(b), eb);
  if (ea || eb) return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
  return ra == rb;
}

void CheckDistinctOutputs(const std::vector<std::pair<std::string, std::string>> &outputs) {
  for (const auto &[option, path] : outputs) {
    if (path.empty()) continue;
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    // A link to nothing would be written through after the run, wherever it points then.
    if (fs::is_symlink(link) && !fs::exists(fs::status(path, ec))) {
      const fs::path target = fs::read_symlink(path, ec);
      throw std::runtime_error(option + " " + path + ": a symbolic link to " + target.string() + ", which does not exist");
    }
  }
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      const auto &[oi, pi] = outputs[i];
      const auto &[oj, pj] = outputs[j];
      if (!pi.empty() && !pj.empty() && SameFile(pi, pj))
        throw std::runtime_error(oi + " and " + oj + " name the same file, " + (pi == pj ? pi : pi + " and " + pj));
    }
}

}  // namespace frontend
