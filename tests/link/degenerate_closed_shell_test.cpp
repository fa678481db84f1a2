// A closed shell whose highest occupied orbital belongs to a degenerate level shared with empty
// orbitals: B12H12 2- in MINDO/3 at Ih (tests/link/fixtures/closed_shell, with MOPAC 7's heat).
// Its SCF cycles wander among densities that break the symmetry, the energy creeping or rising
// by 1e-4 to 1e-2 kcal/mol a cycle, and stopped at the 500-cycle limit at the exact geometry and
// at most geometries within 0.001 A of it, 0.1 to 0.5 kcal/mol above the minimum they circle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/closed_shell/";

// The atoms of the MOPAC input, "element x 1 y 1 z 1" after three header lines.
struct Atom {
  std::string element;
  double x[3];
};

std::vector<Atom> MopacAtoms(const std::string &path) {
  std::ifstream f(path);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(f, line);
  std::vector<Atom> atoms;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    Atom a;
    int flag = 0;
    if (s >> a.element >> a.x[0] >> flag >> a.x[1] >> flag >> a.x[2]) atoms.push_back(a);
  }
  return atoms;
}

double MopacHeat(const std::string &path) {
  std::ifstream f(path);
  std::string line;
  const std::string key = "FINAL HEAT OF FORMATION =";
  while (std::getline(f, line))
    if (const size_t at = line.find(key); at != std::string::npos) return std::stod(line.substr(at + key.size()));
  return NAN;
}

// The XYZ file of the atoms, each coordinate moved by up to `amplitude` A (a linear congruential
// sequence from seed), in dir; its path.
std::string XyzFile(const std::string &dir, const std::vector<Atom> &atoms, uint32_t seed, double amplitude) {
  std::ostringstream xyz;
  xyz.precision(12);
  xyz << atoms.size() << "\nB12H12 2-\n";
  uint32_t r = seed;
  for (const Atom &a : atoms) {
    xyz << a.element;
    for (double v : a.x) {
      r = r * 1664525u + 1013904223u;
      xyz << ' ' << v + amplitude * (2.0 * (r >> 8) / 16777216.0 - 1.0);
    }
    xyz << "\n";
  }
  const std::string path = dir + "/b12h12_" + std::to_string(seed) + ".xyz";
  std::ofstream(path) << xyz.str();
  return path;
}

JobOutcome RunDianion(const std::string &path, double limit) {
  frontend::JobRequest req = RequestFor("MINDO3", path);
  req.charge = -2;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = limit;
  return RunJob(req, job, "closed-shell", 600);
}

// At the exact geometry and at three within 0.001 A of it, at the default limit and at 1e-8 (the
// cycles alone stopped at their limit in all eight runs, 0.13 to 0.40 kcal/mol above the heats
// now found): every run converges without a warning, the two limits agree, and every heat is at
// or below MOPAC 7's at Ih.
TEST(DegenerateClosedShell, CyclesThatWanderAmongBrokenSymmetriesConverge) {
  const std::vector<Atom> atoms = MopacAtoms(kFixtures + "b12h12_mindo3.dat");
  ASSERT_EQ(atoms.size(), 24u);
  const double mopac = MopacHeat(kFixtures + "b12h12_mindo3.out");
  ASSERT_NEAR(mopac, -250.18672, 1e-5);
  const std::string dir = FreshDir("closed-shell");
  for (uint32_t seed : {0u, 1u, 2u, 5u}) {
    const std::string path = XyzFile(dir, atoms, seed, seed == 0 ? 0.0 : 1e-3);
    double heats[2] = {0, 0};
    const double limits[2] = {1e-5, 1e-8};
    for (int k = 0; k < 2; ++k) {
      const JobOutcome o = RunDianion(path, limits[k]);
      ASSERT_TRUE(o.ok) << o.ending;
      EXPECT_EQ(o.answers.fConverged, 1) << "seed " << seed << " limit " << limits[k];
      EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
      heats[k] = o.answers.rHeatOfFormation;
      ASSERT_TRUE(std::isfinite(heats[k]));
    }
    std::printf("[ table ] seed %u: %.6f (1e-5), %.6f (1e-8) kcal/mol; MOPAC 7 at Ih %.5f\n", seed, heats[0],
                heats[1], mopac);
    EXPECT_NEAR(heats[0], heats[1], 2e-4) << "seed " << seed;
    EXPECT_LE(heats[1], mopac + 1e-3) << "seed " << seed;
  }
}

}  // namespace
