#include "frontend/job.hpp"

#include <cctype>

namespace frontend {

namespace {

const MethodInfo kMethods[] = {
    {"CNDO", "orlondo", 1},   {"INDO", "orlondo", 2},    {"MINDO3", "orlondo", 3},  {"MNDO", "orlondo", 4},
    {"AM1", "orlondo", 5},    {"RM1", "orlondo", 6},     {"PM3", "orlondo", 7},     {"ZINDO1", "orlondo", 8},
    {"ZINDOS", "orlondo", 9}, {"MNDOD", "orlondo", 10},  {"PELMO1", "orlopelmo", 1}, {"PELMO2", "orlopelmo", 2},
    {"PELMO3", "orlopelmo", 3}, {"EHT", "orloeht", 0},   {"MM2", "orlovarmex", 0},
};

std::string Canonical(const std::string &s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const MethodInfo *FindMethod(const std::string &name) {
  std::string want = Canonical(name);
  for (const MethodInfo &m : kMethods)
    if (want == m.name) return &m;
  return nullptr;
}

std::string MethodNames() {
  std::string s;
  for (const MethodInfo &m : kMethods) {
    if (!s.empty()) s += ", ";
    s += m.name;
  }
  return s;
}

Script BuildJob(const JobRequest &) {
  // The job's blocks are added as the back ends learn to receive them.
  return Script{};
}

}  // namespace frontend
