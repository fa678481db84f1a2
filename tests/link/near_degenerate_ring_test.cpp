// The benzene cation doublet (restricted, half-electron) with CNDO/INDO at geometries within
// 0.001 A of D6h, converged to 1e-8 kcal/mol. Its singly occupied orbital is one of the nearly
// degenerate e1g pair, and next to the lower solution lies a self-consistent saddle at which the
// Pulay extrapolation held the cycles, the energy creeping by 1e-7 to 1e-5 kcal/mol a cycle,
// until the 500-cycle limit. The geometries: fixtures/near_degenerate (each coordinate of D6h,
// C-C 1.40 A and C-H 1.08 A, moved by a random amount of up to 0.001 A).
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

struct RingCase {
  const char *method;
  const char *geometry;  // fixture stem
};

class NearDegenerateRing : public ::testing::TestWithParam<RingCase> {};

void PrintTo(const RingCase &c, std::ostream *os) { *os << c.method << " " << c.geometry; }

TEST_P(NearDegenerateRing, HalfElectronScfConvergesAtTheTightLimit) {
  const RingCase &c = GetParam();
  frontend::JobRequest req =
      RequestFor(c.method, std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/near_degenerate/" + c.geometry + ".xyz");
  req.charge = 1;
  req.multiplicity = 2;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-8;
  const JobOutcome o = RunJob(req, job, "near-degenerate", 600);
  ASSERT_TRUE(o.ok) << o.ending;
  EXPECT_EQ(o.answers.fConverged, 1);
  EXPECT_TRUE(std::isfinite(o.answers.rTotalEnergy));
}

INSTANTIATE_TEST_SUITE_P(BenzeneCation, NearDegenerateRing,
                         ::testing::Values(RingCase{"INDO", "benzene_cation_a"}, RingCase{"INDO", "benzene_cation_b"}),
                         [](const ::testing::TestParamInfo<RingCase> &i) {
                           return std::string(i.param.method) + "_" + i.param.geometry;
                         });

// The same rings built here: benzene cation (D6h, C-C 1.40 A, C-H 1.08 A) and cyclopentadienyl
// (D5h, C-C 1.42 A, C-H 1.08 A), exact and with every coordinate moved by up to 1e-4 A, the amounts
// drawn from a linear congruential sequence of a fixed seed. At both geometries the half-electron
// SCF must converge at 1e-8 kcal/mol without a warning (it stopped at its cycle limit, or reported
// a saddle 5 kcal/mol above the solution), and the energies must agree: at 1e-4 A the energy moves
// by at most 0.11 kcal/mol here (forces of a few hundred kcal/(mol A) on the unrelaxed ring and the
// kink of the degenerate level, sampled over 32 such displacements), while the other
// self-consistent solutions lie 0.25 kcal/mol and more away.
struct DisplacedCase {
  const char *method;
  const char *molecule;  // "benzene cation" or "cyclopentadienyl"
  uint32_t seed;
};

class DisplacedRing : public ::testing::TestWithParam<DisplacedCase> {};

void PrintTo(const DisplacedCase &c, std::ostream *os) { *os << c.method << " " << c.molecule << " " << c.seed; }

// The ring's XYZ file in dir, each coordinate moved by up to `amplitude` A; its path.
std::string RingFile(const std::string &dir, const DisplacedCase &c, double amplitude) {
  const bool benzene = std::string(c.molecule) == "benzene cation";
  const int n = benzene ? 6 : 5;
  const double ring = benzene ? 1.40 : 1.42 / (2 * std::sin(M_PI / 5)), hydrogen = ring + 1.08;
  uint32_t x = c.seed;
  std::ostringstream xyz;
  xyz.precision(12);
  xyz << 2 * n << "\n" << c.molecule << "\n";
  for (const char *element : {"C", "H"})
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n, r = element[0] == 'C' ? ring : hydrogen;
      double p[3] = {r * std::cos(a), r * std::sin(a), 0.0};
      for (double &v : p) {
        x = x * 1664525u + 1013904223u;
        v += amplitude * (2.0 * (x >> 8) / 16777216.0 - 1.0);
      }
      xyz << element << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << "\n";
    }
  const std::string path = dir + "/ring" + (amplitude > 0 ? "_displaced" : "") + ".xyz";
  std::ofstream(path) << xyz.str();
  return path;
}

// The doublet (the benzene cation charged, cyclopentadienyl neutral) on the ring in path,
// converged to limit kcal/mol.
JobOutcome RunRing(const char *method, const char *molecule, const std::string &path, double limit) {
  frontend::JobRequest req = RequestFor(method, path);
  req.charge = std::string(molecule) == "benzene cation" ? 1 : 0;
  req.multiplicity = 2;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = limit;
  return RunJob(req, job, "ring", 600);
}

TEST_P(DisplacedRing, ConvergesToTheEnergyOfTheSymmetricRing) {
  const DisplacedCase &c = GetParam();
  const std::string dir = FreshDir("displaced-ring");
  double energies[2] = {0, 0};
  for (int displaced = 0; displaced < 2; ++displaced) {
    const JobOutcome o = RunRing(c.method, c.molecule, RingFile(dir, c, displaced ? 1e-4 : 0.0), 1e-8);
    ASSERT_TRUE(o.ok) << o.ending;
    EXPECT_EQ(o.answers.fConverged, 1) << (displaced ? "displaced" : "exact");
    EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
    ASSERT_TRUE(std::isfinite(o.answers.rTotalEnergy));
    energies[displaced] = o.answers.rTotalEnergy;
  }
  std::printf("[ table ] %-6s %-16s seed %u: exact %.6f, displaced %.6f kcal/mol\n", c.method, c.molecule, c.seed,
              energies[0], energies[1]);
  EXPECT_NEAR(energies[1], energies[0], 0.2);
}

INSTANTIATE_TEST_SUITE_P(Rings, DisplacedRing,
                         ::testing::Values(DisplacedCase{"INDO", "benzene cation", 1},
                                           DisplacedCase{"INDO", "benzene cation", 2},
                                           DisplacedCase{"CNDO", "benzene cation", 1},
                                           DisplacedCase{"CNDO", "benzene cation", 2},
                                           DisplacedCase{"INDO", "cyclopentadienyl", 3},
                                           DisplacedCase{"CNDO", "cyclopentadienyl", 3}),
                         [](const ::testing::TestParamInfo<DisplacedCase> &i) {
                           std::string n = std::string(i.param.method) + "_" + i.param.molecule + "_" +
                                           std::to_string(i.param.seed);
                           for (char &ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// The NDDO family at geometries within 0.001 A of the symmetric rings (fixtures/near_degenerate,
// each coordinate moved by Python's random.Random(seed).uniform(-0.001, 0.001)), converged to
// 1e-8 or 1e-10 kcal/mol. Their cycles creep towards a self-consistent saddle by 1e-8 to 1e-7
// kcal/mol a cycle, past the 500-cycle limit; the minimum beside it is the other answer, 0.15
// kcal/mol away with the half-electron correction. The reference is the energy the plain cycles
// reach on their own at 1e-6 kcal/mol, before any stall handling (orlorun --method M --charge Q
// --multiplicity 2 --convergence 1e-6 on the fixture, at commit 59e8298); at 1e-5 and 1e-6 those
// cycles stop up to 0.002 kcal/mol apart, the first-order motion of the correction along the flat
// valley. The symmetric ring, whose energy lies within 0.13 kcal/mol of each displaced one (the
// forces on the unrelaxed ring times 0.001 A, and the kink of the degenerate level), is the
// nearby geometry.
struct TightCase {
  const char *method;
  const char *molecule;  // "benzene cation" or "cyclopentadienyl"
  const char *geometry;  // fixture stem
  double limit;          // kcal/mol
  double reference;      // kcal/mol, total energy
};

class NddoNearDegenerateRing : public ::testing::TestWithParam<TightCase> {};

void PrintTo(const TightCase &c, std::ostream *os) { *os << c.method << " " << c.geometry << " " << c.limit; }

TEST_P(NddoNearDegenerateRing, ConvergesToTheSolutionThePlainCyclesApproach) {
  const TightCase &c = GetParam();
  const std::string dir = FreshDir("nddo-ring");
  const std::string fixture = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/near_degenerate/" + c.geometry + ".xyz";
  double energies[2] = {0, 0};
  for (int symmetric = 0; symmetric < 2; ++symmetric) {
    const JobOutcome o = RunRing(
        c.method, c.molecule, symmetric ? RingFile(dir, DisplacedCase{c.method, c.molecule, 0}, 0.0) : fixture, c.limit);
    ASSERT_TRUE(o.ok) << o.ending;
    EXPECT_EQ(o.answers.fConverged, 1) << (symmetric ? "symmetric" : "displaced");
    EXPECT_TRUE(o.warnings.empty()) << o.warnings.front();
    ASSERT_TRUE(std::isfinite(o.answers.rTotalEnergy));
    energies[symmetric] = o.answers.rTotalEnergy;
  }
  EXPECT_NEAR(energies[0], c.reference, 0.005);
  EXPECT_NEAR(energies[0], energies[1], 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, NddoNearDegenerateRing,
    ::testing::Values(TightCase{"AM1", "benzene cation", "benzene_cation_c", 1e-8, -19392.104199},
                      TightCase{"PM3", "benzene cation", "benzene_cation_c", 1e-8, -18292.590926},
                      TightCase{"MNDO", "benzene cation", "benzene_cation_d", 1e-10, -19424.945300},
                      TightCase{"AM1", "cyclopentadienyl", "cyclopentadienyl_a", 1e-10, -16287.802408},
                      TightCase{"MNDO", "cyclopentadienyl", "cyclopentadienyl_b", 1e-10, -16320.273273}),
    [](const ::testing::TestParamInfo<TightCase> &i) {
      return std::string(i.param.method) + "_" + i.param.geometry + (i.param.limit < 1e-9 ? "_1e10" : "_1e8");
    });

}  // namespace
