// orlorun --method MM2 as a chemist runs it: single points of the MM2 reference molecules against
// TINKER's analyze and testgrad numbers (MM2 parameters), the settings that reach the back end,
// --task none answered without any back end, and malformed settings refused with one line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support.hpp"

using namespace testing_support;

namespace {

using Outcome = OrlorunOutcome;

// The reference molecules (TINKER typed XYZ) as files in a scratch directory: mol0.xyz is
// n-butane, mol1 cyclohexane, mol2 acetone, mol3 water, mol4 1,2-dichloroethane, mol5 cyclobutane.
std::string Molecules() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = FreshDir("orlorun-mm2");
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt");
  int k = 0;
  std::string block;
  auto flush = [&] { std::ofstream(dir + "/mol" + std::to_string(k++) + ".xyz") << block; block.clear(); };
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("#", 0) == 0) continue;
    if (line == "---") flush();
    else block += line + "\n";
  }
  flush();
  return dir;
}
std::string Mol(int k) { return Molecules() + "/mol" + std::to_string(k) + ".xyz"; }

double After(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The back end of this build cannot run single points yet.
bool Unavailable(const Outcome &o) { return Has(o.out, "is not available in this build of Varmex"); }

// TINKER analyze E (MM2 parameters, digits 8, bond-quartic 0 and its ring tables switched on) per
// term, kcal/mol. Our bend includes the out-of-plane bends; the van der Waals sum the 1,4 pairs.
struct TinkerTerms {
  int molecule;
  double stretch, bend, stretchBend, torsion, vdw, dipole, total;
};
constexpr TinkerTerms kTinker[] = {
    {0, 0.50541830, 0.26289261, 0.03618587, 0.00887524, 1.99430378, 0, 2.80767579},
    {1, 0.78029495, 0.28973285, 0.04395906, 2.20044207, 4.45584700, 0, 7.77027591},
    {2, 0.34801255, 0.02673496, -0.00072771, -1.10099984, 0.70284019, 0, -0.02413984},
    {5, 1.33218580, 22.08826006, -0.99820908, 7.51970055, 2.53914655, 0, 32.48108389},
};

TEST(OrlorunMm2, SinglePointsReportEachTermAsTinkerAnalyzeDoes) {
  for (const TinkerTerms &t : kTinker) {
    SCOPED_TRACE(t.molecule);
    const Outcome o = Orlorun("--method MM2 " + Mol(t.molecule));
    if (Unavailable(o)) GTEST_SKIP() << "the mechanics back end of this build has no single point yet";
    ASSERT_EQ(o.status, 0) << o.out;
    // Agreement with TINKER to 3e-6 kcal/mol per term: its bend constant 0.02191418 is rounded
    // (0.0219141772 in full), which shows in cyclobutane's strained bends.
    EXPECT_NEAR(After(o.out, "  Bond Stretching"), t.stretch, 3e-6) << o.out;
    EXPECT_NEAR(After(o.out, "  Angle Bending"), t.bend, 3e-6);
    EXPECT_NEAR(After(o.out, "  Stretch-Bend"), t.stretchBend, 3e-6);
    EXPECT_NEAR(After(o.out, "  Torsional Angle"), t.torsion, 3e-6);
    EXPECT_NEAR(After(o.out, "  Van der Waals"), t.vdw, 3e-6);
    EXPECT_NEAR(After(o.out, "  Dipole-Dipole"), t.dipole, 3e-6);
    EXPECT_NEAR(After(o.out, "  Total Potential Energy"), t.total, 3e-6);
  }
  // n-butane: the total of MM2 evaluated by hand from its formulas in double precision.
  const Outcome o = Orlorun("--method MM2 " + Mol(0));
  EXPECT_NEAR(After(o.out, "  Total Potential Energy"), 2.80767575, 2e-8) << o.out;
}

TEST(OrlorunMm2, TheGradientOfEveryAtomAsTinkerTestgradGivesIt) {
  const Outcome o = Orlorun("--method MM2 --gradients " + Mol(0));
  if (Unavailable(o)) GTEST_SKIP() << "the mechanics back end of this build has no single point yet";
  ASSERT_EQ(o.status, 0) << o.out;
  // Tinker testgrad, analytic gradient of n-butane (kcal/(mol A)): atoms 1, 6 and 11.
  const struct {
    const char *row;
    double g[3];
  } rows[] = {{"\n      1  C ", {-9.26409337, -0.54402248, 0}},
              {"\n      6  H ", {4.18856106, -4.35351960, 7.92402286}},
              {"\n     11  H ", {-2.40762808, 3.89928492, -6.28603698}}};
  for (const auto &r : rows) {
    const size_t at = o.out.find(r.row);
    ASSERT_NE(at, std::string::npos) << o.out;
    const char *p = o.out.c_str() + at + std::string(r.row).size();
    for (double want : r.g) {
      char *end = nullptr;
      EXPECT_NEAR(std::strtod(p, &end), want, 2e-6) << r.row;
      p = end;
    }
  }
  const Outcome json = Orlorun("--method MM2 --json " + Mol(0));
  EXPECT_EQ(json.status, 0);
  for (const char *field : {"\"rStretchEnergy\"", "\"rVdwEnergy\"", "\"rRmsGradientZ\"", "\"fFinished\": 1", "\"kind\": \"gradients\""})
    EXPECT_TRUE(Has(json.out, field)) << field << json.out;
}

TEST(OrlorunMm2, SettingsReachTheBackEnd) {
  const Outcome ref = Orlorun("--method MM2 " + Mol(4));
  if (Unavailable(ref)) GTEST_SKIP() << "the mechanics back end of this build has no single point yet";
  const double total = After(ref.out, "  Total Potential Energy");
  // 1,2-dichloroethane with the stretch only: TINKER's stretch energy.
  Outcome o = Orlorun("--method MM2 --terms stretch " + Mol(4));
  EXPECT_NEAR(After(o.out, "  Total Potential Energy"), 0.24412188, 5e-7) << o.out;
  const size_t torsion = o.out.find("  Torsional Angle ");
  ASSERT_NE(torsion, std::string::npos) << o.out;
  EXPECT_EQ(o.out.substr(o.out.find('\n', torsion) - 4, 4), " off") << o.out;
  // Cut-offs beyond every pair and a box far larger than the molecule change nothing.
  for (const char *s : {"--cutoff switched --cutoff-inner 40 --cutoff-outer 45", "--cutoff shifted --cutoff-outer 1e4",
                        "--box 100,100,100"}) {
    o = Orlorun(std::string("--method MM2 ") + s + " " + Mol(4));
    SCOPED_TRACE(s);
    EXPECT_EQ(o.status, 0) << o.out;
    if (std::string(s).find("shifted") == std::string::npos) {
      EXPECT_NEAR(After(o.out, "  Total Potential Energy"), total, 1e-9) << o.out;
    }
  }
  // A shifted cut-off of 3 A leaves out the farther 1,4 pairs and damps the others.
  o = Orlorun("--method MM2 --cutoff shifted --cutoff-outer 3 " + Mol(4));
  EXPECT_LT(std::fabs(After(o.out, "  Van der Waals")), std::fabs(After(ref.out, "  Van der Waals"))) << o.out;

  // Atomic charges: a neutral set (C -0.05, Cl -0.15, H +0.1); the dipole is |sum q r| in
  // e A times 4.8032 Debye.
  const std::string q = Molecules() + "/dce-charges.txt";
  std::ofstream(q) << "-0.05 -0.05 -0.15 -0.15\n0.1 0.1 0.1 0.1\n";
  o = Orlorun("--method MM2 --charges " + q + " " + Mol(4));
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "  Charge-Charge")) << o.out;
  EXPECT_NE(After(o.out, "  Charge-Charge"), 0.0);
  const double x[8][3] = {{0, 0, 0},           {1.52, 0, 0},          {-0.612216, 1.682050, 0},
                          {2.132216, 0.630107, 1.559569}, {-0.385228, -0.515170, -0.892300}, {-0.385228, -0.515170, 0.892300},
                          {1.905228, -1.020312, -0.143396}, {1.905228, 0.634340, -0.811919}};
  const double c[8] = {-0.05, -0.05, -0.15, -0.15, 0.1, 0.1, 0.1, 0.1};
  double mu[3] = {0, 0, 0};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) mu[k] += c[i] * x[i][k];
  EXPECT_NEAR(After(o.out, "  Dipole moment"), 4.8032 * std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]), 2e-3) << o.out;
}

TEST(OrlorunMm2, TaskNoneShowsTypesRingsAndListsWithoutABackEnd) {
  // The program named does not exist: the answer cannot come from a back end.
  const Outcome o = Orlorun("--program /nonexistent/orlovarmex --method MM2 --task none " + Mol(5));
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "      1  C            1  C4\n")) << o.out;
  EXPECT_TRUE(Has(o.out, "      5  H            5  H\n")) << o.out;
  EXPECT_TRUE(Has(o.out, "RINGS: 1 (one 4-membered)\n  4-membered:    1 2 3 4\n")) << o.out;
  // TINKER analyze's counts for cyclobutane: 12 stretches, 24 bends, 36 torsions, 32 vdW pairs.
  EXPECT_EQ(After(o.out, "  bonds (stretch)"), 12);
  EXPECT_EQ(After(o.out, "  angles (bend)"), 24);
  EXPECT_EQ(After(o.out, "  torsions"), 36);
  EXPECT_EQ(After(o.out, "  van der Waals pairs"), 32);
  const Outcome json = Orlorun("--program /nonexistent/orlovarmex --method MM2 --task none --json " + Mol(2));
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_TRUE(Has(json.out, "{\"atom\": 2, \"element\": \"O\", \"type\": 7, \"name\": \"O=\"}")) << json.out;
  EXPECT_TRUE(Has(json.out, "\"out_of_plane_bends\": 3")) << json.out;  // TINKER: oop=3 for acetone
}

TEST(OrlorunMm2, MalformedSettingsAreRefusedWithOneLine) {
  for (const char *args : {"--cutoff switched --cutoff-inner 12 --cutoff-outer 10", "--box 1,1,1", "--box 10,10",
                           "--terms stretch,spin", "--charges /nonexistent/q.txt", "--electrostatics charges"}) {
    SCOPED_TRACE(args);
    const Outcome o = Orlorun(std::string("--method MM2 ") + args + " " + Mol(0));
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(CountOf(o.out, "orlorun: "), 1u) << o.out;
    EXPECT_EQ(CountOf(o.out, "\n"), 1u) << o.out;
  }
}

}  // namespace
