// Whole jobs of any method for the orbital symmetry labels: one job's orbital block and texts,
// and the labels of an orbital block counted ("a1:2 t2:6").
#pragma once
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/eht_job.hpp"
#include "link/support.hpp"
#include "properties/noisy_molecules.hpp"

namespace testing_support {

// Ferrocene with planar rings 1.66 A above and below Fe, C-C 1.43 A and C-H 1.08 A; the lower
// ring turned by `turn` degrees (0 eclipsed, D5h; 36 staggered, D5d).
inline std::string FerroceneXyz(const std::string &dir, double turn) {
  const double pi = 3.14159265358979323846;
  const double r = 1.43 / (2 * std::sin(pi / 5)), rh = r + 1.08, h = 1.66;
  std::ostringstream s;
  s << "21\nferrocene\nFe 0 0 0\n";
  s.precision(10);
  for (int ring = 0; ring < 2; ++ring)
    for (const char *el : {"C", "H"})
      for (int k = 0; k < 5; ++k) {
        const double a = (72.0 * k + (ring ? turn : 0.0)) * pi / 180.0, d = el[0] == 'C' ? r : rh;
        s << el << ' ' << d * std::cos(a) << ' ' << d * std::sin(a) << ' ' << (ring ? -h : h) << '\n';
      }
  const std::string path = dir + "/ferrocene.xyz";
  std::ofstream(path) << s.str();
  return path;
}

// The atoms as an XYZ file name.xyz in dir; its path.
inline std::string WriteXyz(const std::string &dir, const std::string &name, const std::vector<noisy::Atom> &atoms) {
  std::ostringstream s;
  s.precision(10);
  s << atoms.size() << "\n" << name << "\n";
  for (const noisy::Atom &a : atoms) s << a.element << ' ' << a.r[0] << ' ' << a.r[1] << ' ' << a.r[2] << '\n';
  const std::string path = dir + "/" + name + ".xyz";
  std::ofstream(path) << s.str();
  return path;
}

inline std::string Label(const std::array<char, 4> &l) {
  std::string s(l.data(), 4);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// "a1:2 t2:6": the labels of the orbitals for which keep(position) holds, counted.
template <class Keep>
std::string Counted(const OrbitalInfoBlock &b, Keep keep) {
  std::map<std::string, int> n;
  for (size_t p = 0; p < b.labels.size(); ++p)
    if (keep(p)) ++n[Label(b.labels[p])];
  std::string out;
  for (const auto &[label, count] : n) out += (out.empty() ? "" : " ") + label + ":" + std::to_string(count);
  return out;
}

struct Outcome {
  frontend::RunResult run;
  OrbitalInfoBlock orbitals;
  bool ok = false;
};

inline Outcome Decoded(const frontend::JobRequest &req, frontend::RunResult r) {
  Outcome o;
  o.run = std::move(r);
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), o.run);
  const frontend::DecodedBlock *info = d.Last("orbital-info");
  o.ok = o.run.Exited(0) && o.run.Texts(MSG_ERROR).empty() && info;
  if (info) o.orbitals = info->orbitals;
  return o;
}

inline Outcome RunMethod(const std::string &method, const std::string &xyz, const std::string &tag) {
  frontend::JobRequest req = RequestFor(method, xyz);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  if (method == "EHT")
    return Decoded(req, RunIn(FreshDir(tag), "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req))));
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  frontend::PrepareRun(req, o);
  return Decoded(req, frontend::Run(o, frontend::ScriptOf(frontend::SemiJobOf(req))));
}

}  // namespace testing_support
