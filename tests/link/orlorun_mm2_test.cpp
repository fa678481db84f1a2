// orlorun --method MM2 as a chemist runs it: single points of the MM2 reference molecules against
// TINKER's analyze and testgrad numbers (MM2 parameters), the settings that reach the back end,
// --task none answered without any back end, and malformed settings refused with one line;
// optimisations against TINKER's minimum, vibrations against TINKER's frequencies, and the runs
// (dynamics, Langevin, Monte Carlo) with their trajectories, also from the batch snapshot file.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "frontend/trajectory.hpp"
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
  ASSERT_EQ(ref.status, 0) << ref.out;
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

// n-butane at TINKER's minimum (minimize to an RMS gradient of 1e-4 from mol0 with the MM2
// parameters; coordinates as it wrote them, 8 decimals), a TINKER typed file.
constexpr const char *kButaneMinimum =
    "    14  n-butane\n"
    "     1  C     -0.00281992   -0.00132135   -0.00000000     1     2     5     6     7\n"
    "     2  C      1.53161248   -0.00151177   -0.00000000     1     1     3    11    12\n"
    "     3  C      2.10340852    1.42473877   -0.00000000     1     2     4    13    14\n"
    "     4  C      3.63784092    1.42454835    0.00000000     1     3     8     9    10\n"
    "     5  H     -0.40294274   -1.04181143    0.00000000     5     1\n"
    "     6  H     -0.40481905    0.51610781   -0.90141930     5     1\n"
    "     7  H     -0.40481905    0.51610781    0.90141930     5     1\n"
    "     8  H      4.03796374    2.46503843    0.00000000     5     4\n"
    "     9  H      4.03984005    0.90711919   -0.90141930     5     4\n"
    "    10  H      4.03984005    0.90711919    0.90141930     5     4\n"
    "    11  H      1.89940850   -0.55130858    0.89921979     5     2\n"
    "    12  H      1.89940850   -0.55130858   -0.89921979     5     2\n"
    "    13  H      1.73561250    1.97453558    0.89921979     5     3\n"
    "    14  H      1.73561250    1.97453558   -0.89921979     5     3\n";
// TINKER minimize's final energy of n-butane (kcal/mol).
constexpr double kTinkerButaneMinimum = 2.17137991;

std::string ButaneMinimum() {
  const std::string path = Molecules() + "/butane-minimum.xyz";
  std::ofstream(path) << kButaneMinimum;
  return path;
}

// The numbers of the rows of a table in a report: the lines after the one holding header, up to
// the first blank line.
std::vector<std::vector<double>> TableRows(const std::string &text, const std::string &header) {
  std::vector<std::vector<double>> rows;
  size_t at = text.find(header);
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  for (std::string line; std::getline(in, line) && line.find_first_not_of(' ') != std::string::npos;) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string w; words >> w;) row.push_back(std::strtod(w.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The frames of a multi-frame XYZ file: each its comment line and coordinates.
struct XyzFrame {
  std::string title;
  std::vector<std::array<double, 3>> xyz;
};
std::vector<XyzFrame> ReadFrames(const std::string &path) {
  std::vector<XyzFrame> out;
  std::ifstream in(path);
  for (std::string count; std::getline(in, count);) {
    XyzFrame f;
    std::getline(in, f.title);
    const int n = std::atoi(count.c_str());
    for (int i = 0; i < n; ++i) {
      std::string line, el;
      std::getline(in, line);
      std::istringstream words(line);
      std::array<double, 3> x{};
      words >> el >> x[0] >> x[1] >> x[2];
      f.xyz.push_back(x);
    }
    out.push_back(f);
  }
  return out;
}

// R in kcal/(mol K), for the kinetic energy of 3N/2 kT.
constexpr double kGasConstant = 0.0019872;

TEST(OrlorunMm2, EveryOptimiserReachesTinkersMinimumAndTheCourseShowsTheEnergy) {
  // From the reference start geometry, as TINKER minimised it.
  for (const char *optimizer : {"", "--optimizer nr ", "--optimizer ef ", "--optimizer sd ", "--optimizer fr ", "--optimizer pr "}) {
    SCOPED_TRACE(optimizer);
    const Outcome o = Orlorun(std::string("--method MM2 --task optimize --gradient-limit 0.01 --max-cycles 1000 ") + optimizer + Mol(0));
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NEAR(After(o.out, "  Total Potential Energy"), kTinkerButaneMinimum, 1e-4) << o.out;
    EXPECT_TRUE(Has(o.out, "Search result       : converged")) << o.out;
    const char *name = std::string(optimizer).find("sd") != std::string::npos   ? "steepest descent"
                       : std::string(optimizer).find("fr") != std::string::npos ? "Fletcher-Reeves"
                       : std::string(optimizer).find("pr") != std::string::npos ? "Polak-Ribiere"
                                                                                : "block-diagonal Newton-Raphson";
    EXPECT_TRUE(Has(o.out, std::string("optimisation by ") + name)) << o.out;
    // The course lists the total energy: from the start's (TINKER analyze: 2.80767579) down.
    const auto rows = TableRows(o.out, "        total energy     RMS gradient");
    ASSERT_GE(rows.size(), 2u) << o.out;
    EXPECT_FALSE(Has(o.out, "heat of formation")) << o.out;
    EXPECT_LT(rows.front()[1], 2.80767579);
    EXPECT_GT(rows.front()[1], kTinkerButaneMinimum);
    // Steepest descent keeps a step that raises the energy a little; the others only go down.
    if (std::string(optimizer).find("sd") == std::string::npos) {
      for (size_t k = 1; k < rows.size(); ++k) EXPECT_LE(rows[k][1], rows[k - 1][1] + 1e-9) << k;
    }
  }
}

// Acetone at TINKER's minimum, as kButaneMinimum.
constexpr const char *kAcetoneMinimum =
    "    10  acetone\n"
    "     1  C      0.00000000    0.00743444    0.00000000     3     2     3     4\n"
    "     2  O     -0.00000000    1.21776474    0.00000000     7     1\n"
    "     3  C      1.29061628   -0.78942243    0.00000000     1     1     5     6     7\n"
    "     4  C     -1.29061628   -0.78942243    0.00000000     1     1     8     9    10\n"
    "     5  H      2.17830262   -0.11645208    0.00000000     5     3\n"
    "     6  H      1.34085106   -1.43432804    0.90636324     5     3\n"
    "     7  H      1.34085106   -1.43432804   -0.90636324     5     3\n"
    "     8  H     -2.17830262   -0.11645208   -0.00000000     5     4\n"
    "     9  H     -1.34085106   -1.43432804   -0.90636324     5     4\n"
    "    10  H     -1.34085106   -1.43432804    0.90636324     5     4\n";

TEST(OrlorunMm2, VibrationsAsTinkerVibrateGivesThemWithLabelsAndIntensities) {
  const std::string acetone = Molecules() + "/acetone-minimum.xyz";
  std::ofstream(acetone) << kAcetoneMinimum;
  const struct {
    std::string file;
    double energy;  // TINKER minimize's final energy
    // TINKER vibrate at its minimum, the 3N - 6 vibrations (cm-1). Its masses (C 12.000, O 15.995)
    // differ a little from ours and its Hessian is analytic where ours is central differences.
    std::vector<double> tinker;
    // Modes per symmetry label from the characters of the displacements, less translations and
    // rotations. Trans n-butane (C2h, 6 atoms in the mirror plane): characters 42, 0, 0, 6 under
    // E, C2, i, sigma-h give 12 ag + 9 au + 9 bg + 12 bu, less au + 2 bu and ag + 2 bg. Acetone
    // (C2v, 2 atoms on the axis, 6 in the molecular plane): 30, -2, 6, 2 give 9 a1 and 5 a2, less
    // one translation (a1) and one rotation (a2); its b1 and b2 depend on the axes.
    std::vector<std::pair<std::string, int>> counts;
    std::vector<std::string> inactive;  // IR-inactive: no dipole change (g modes; a2 in C2v)
  } cases[] = {
      {ButaneMinimum(), kTinkerButaneMinimum,
       {119.334, 226.441, 256.943, 263.836, 356.456, 678.003, 708.365, 744.691, 796.285, 800.211, 819.603, 917.445,
        961.845, 963.934, 967.930, 986.143, 1049.262, 1109.213, 1114.298, 1120.208, 1120.442, 1120.881, 1124.158, 1166.364,
        1202.407, 1292.663, 2819.544, 2820.589, 2844.818, 2856.452, 2912.210, 2913.182, 2924.400, 2924.401, 2926.300, 2926.364},
       {{"ag", 11}, {"au", 8}, {"bg", 7}, {"bu", 10}},
       {"ag", "bg"}},
      {acetone, -0.48049096,
       {101.551, 132.105, 331.093, 408.322, 438.969, 742.745, 749.720, 767.433, 797.825, 825.008, 1045.913, 1101.785,
        1103.232, 1106.871, 1115.206, 1136.056, 1257.418, 1716.419, 2824.458, 2824.921, 2929.240, 2930.769, 2932.998, 2934.143},
       {{"a1", 8}, {"a2", 4}},
       {"a2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const Outcome o = Orlorun("--method MM2 --task vibrations " + c.file);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NEAR(After(o.out, "  Total Potential Energy"), c.energy, 1e-6) << o.out;
    const size_t at = o.out.find("   symmetry   number in it\n");
    ASSERT_NE(at, std::string::npos) << o.out;
    std::istringstream in(o.out.substr(o.out.find('\n', at) + 1));
    std::map<std::string, int> counts;
    double strongest = 0;
    for (size_t k = 0; k < c.tinker.size(); ++k) {
      int mode = 0, number = 0;
      double f = 0, intensity = -1;
      std::string label;
      in >> mode >> f >> intensity >> label >> number;
      SCOPED_TRACE(k);
      EXPECT_EQ(mode, static_cast<int>(k + 1));
      // 0.1 %, and 0.5 cm-1 for the soft methyl torsions, which the small residual gradient and
      // the finite differences move most.
      EXPECT_NEAR(f, c.tinker[k], std::max(1e-3 * c.tinker[k], 0.5));
      ++counts[label];
      EXPECT_EQ(number, counts[label]);  // the running number within the label
      EXPECT_GE(intensity, 0);
      if (std::find(c.inactive.begin(), c.inactive.end(), label) != c.inactive.end()) {
        EXPECT_LT(intensity, 1e-3) << label;
      } else {
        strongest = std::max(strongest, intensity);
      }
    }
    for (const auto &[label, n] : c.counts) EXPECT_EQ(counts[label], n) << label;
    // Butane has no bond dipole; acetone's C=O and C-C=O bends show in the spectrum.
    if (c.energy < 0) {
      EXPECT_GT(strongest, 1.0);
    }
  }
}

TEST(OrlorunMm2, DynamicsConservesEnergyAndWritesItsTrajectory) {
  const std::string dir = FreshDir("orlorun-mm2-md");
  const Outcome o = Orlorun("--method MM2 --task dynamics --run-time 0.02 --step 0.0002 --refresh 10 --trajectory " + dir +
                            "/md.xyz --output " + dir + "/last.xyz " + ButaneMinimum());
  ASSERT_EQ(o.status, 0) << o.out;
  const auto rows = TableRows(o.out, "       time/ps   temperature/K");
  ASSERT_EQ(rows.size(), 11u) << o.out;  // 100 steps, a frame every 10 and the start
  // The start: TINKER's minimum energy and the velocities at 300 K, 3N/2 kT of kinetic energy.
  EXPECT_EQ(rows[0][0], 0.0);
  EXPECT_NEAR(rows[0][1], 300.0, 1e-2);
  EXPECT_NEAR(rows[0][2], 1.5 * 14 * kGasConstant * 300, 1e-3);
  EXPECT_NEAR(rows[0][3], kTinkerButaneMinimum, 1e-6);
  // Energy flows between kinetic and potential while their sum stays (0.2 fs steps).
  double lowest = 1e9;
  for (const auto &r : rows) {
    EXPECT_NEAR(r[2] + r[3], r[4], 2e-6);
    EXPECT_NEAR(r[4], rows[0][4], 0.05) << r[0];
    lowest = std::min(lowest, r[2]);
  }
  EXPECT_LT(lowest, rows[0][2] - 3.0);
  EXPECT_NEAR(rows.back()[0], 0.02, 1e-9);

  // The trajectory: every frame with its time and energies; its last frame is the final geometry.
  const std::vector<XyzFrame> frames = ReadFrames(dir + "/md.xyz");
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_TRUE(Has(frames[3].title, "t 0.006000 ps")) << frames[3].title;
  const std::vector<XyzFrame> last = ReadFrames(dir + "/last.xyz");
  ASSERT_EQ(last.size(), 1u);
  ASSERT_EQ(last[0].xyz.size(), 14u);
  EXPECT_EQ(last[0].xyz, frames.back().xyz);
  EXPECT_NE(frames.front().xyz, frames.back().xyz);
  // A single point of the final geometry gives the potential energy of the last frame.
  const Outcome sp = Orlorun("--method MM2 " + dir + "/last.xyz");
  EXPECT_NEAR(After(sp.out, "  Total Potential Energy"), rows.back()[3], 1e-5) << sp.out;
}

TEST(OrlorunMm2, LangevinAndMonteCarloReportFramesThatASinglePointConfirms) {
  const std::string dir = FreshDir("orlorun-mm2-runs");
  struct Case {
    const char *args, *header;
    size_t frames;
    int potential;  // column of the potential energy
  } cases[] = {
      {"--task langevin --run-time 0.01 --friction 20 --refresh 5", "       time/ps   temperature/K", 3, 3},
      {"--task monte-carlo --sweeps 30 --step 0.04 --temperature 500 --seed 4711", "     sweep   temperature/K", 4, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = Orlorun(std::string("--method MM2 ") + c.args + " --trajectory " + dir + "/t.xyz --output " + dir +
                              "/last.xyz " + ButaneMinimum());
    ASSERT_EQ(o.status, 0) << o.out;
    const auto rows = TableRows(o.out, c.header);
    ASSERT_EQ(rows.size(), c.frames) << o.out;
    EXPECT_EQ(ReadFrames(dir + "/t.xyz").size(), c.frames);
    EXPECT_EQ(ReadFrames(dir + "/last.xyz")[0].xyz, ReadFrames(dir + "/t.xyz").back().xyz);
    EXPECT_NEAR(rows[0][c.potential], kTinkerButaneMinimum, 1e-6);
    // Thermal motion raises the energy above the minimum.
    EXPECT_GT(rows.back()[c.potential], kTinkerButaneMinimum + 1);
    const Outcome sp = Orlorun("--method MM2 " + dir + "/last.xyz");
    EXPECT_NEAR(After(sp.out, "  Total Potential Energy"), rows.back()[c.potential], 1e-5) << sp.out;
    if (c.potential == 2) {
      // Monte Carlo at 500 K: the bath temperature, and some moves taken, some refused.
      EXPECT_EQ(rows.back()[1], 500.0);
      EXPECT_GT(rows.back()[3], 0.05);
      EXPECT_LT(rows.back()[3], 0.95);
    }
  }
}

TEST(OrlorunMm2, BatchRunsTakeTheirTrajectoryFromTheSnapshotFile) {
  const std::string dir = FreshDir("orlorun-mm2-batch");
  const std::string run = "--method MM2 --task dynamics --run-time 0.01 --refresh 2 ";
  const Outcome live = Orlorun(run + "--trajectory " + dir + "/live.xyz " + ButaneMinimum());
  ASSERT_EQ(live.status, 0) << live.out;
  const Outcome batch = Orlorun(run + "--batch " + dir + " --trajectory " + dir + "/batch.xyz --output " + dir + "/last.xyz " +
                                ButaneMinimum());
  ASSERT_EQ(batch.status, 0) << batch.out;
  EXPECT_TRUE(Has(batch.out, "Frames              : 6, from " + dir + "/Batch0.snp")) << batch.out;
  EXPECT_TRUE(FileExists(dir + "/Batch0.snp"));
  // The same seed: the frames the file holds are those the link carried, time and energies too.
  const std::vector<XyzFrame> a = ReadFrames(dir + "/live.xyz"), b = ReadFrames(dir + "/batch.xyz");
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].title, b[k].title);
    for (size_t i = 0; i < 14; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[k].xyz[i][c], b[k].xyz[i][c], 1e-8);
  }
  EXPECT_EQ(ReadFrames(dir + "/last.xyz")[0].xyz, b.back().xyz);
  // The file as a run that was cut short leaves it: the header as first written (no frame, no
  // header bytes) and the last frame in part. The whole frames are read, and the reader says so.
  std::ifstream in(dir + "/Batch0.snp", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 16 + 336 + 4 + 14 * 120 + 6 * (14 * 48 + 400u));
  for (size_t i = 0; i < 8; ++i) bytes[i] = 0;
  bytes.resize(bytes.size() - 100);
  std::ofstream(dir + "/cut.snp", std::ios::binary) << bytes;
  const frontend::Trajectory cut = frontend::ReadSnapshotFile(dir + "/cut.snp", 14);
  EXPECT_EQ(cut.frames.size(), 5u);
  EXPECT_TRUE(Has(cut.problem, "was not finished")) << cut.problem;
  // A file of another molecule is refused.
  EXPECT_TRUE(frontend::ReadSnapshotFile(dir + "/Batch0.snp", 13).frames.empty());
}

TEST(OrlorunMm2, BadRunSettingsAreRefusedWithOneLine) {
  for (const char *args : {"--task dynamics --step 0", "--task dynamics --step -0.001", "--task langevin --temperature -1",
                           "--task dynamics --run-time abc", "--task monte-carlo --sweeps 0", "--task langevin --friction -2",
                           "--task dynamics --refresh 0", "--task dynamics --trajectory /nonexistent/t.xyz",
                           "--task optimize --output /tmp", "--task optimize --optimizer cd", "--task vibrations --step 0.001"}) {
    SCOPED_TRACE(args);
    const Outcome o = Orlorun(std::string("--method MM2 ") + args + " " + Mol(0));
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(CountOf(o.out, "orlorun: "), 1u) << o.out;
    EXPECT_EQ(CountOf(o.out, "\n"), 1u) << o.out;
  }
}

}  // namespace

namespace {

// The MM2 parameter file as a machine of the other byte order writes it: every int32 and f64
// field reversed as the file lays them out (sections {id, length, payload}; row sections: the
// count, then the int32 columns, then the f64 columns; the type section: count, masses, then
// five-byte names, which stay as they are).
std::vector<unsigned char> ByteReversedParFile(const std::vector<unsigned char> &file) {
  std::vector<unsigned char> out = file;
  const auto word = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  const auto reverse = [&](size_t at, size_t bytes) { std::reverse(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + bytes)); };
  const std::map<int32_t, std::pair<int, int>> rows = {{21, {2, 4}}, {22, {3, 4}}, {23, {3, 4}}, {24, {3, 4}},
                                                       {25, {2, 1}}, {27, {4, 3}}, {28, {4, 3}}, {29, {0, 2}}};
  reverse(0, 4);
  reverse(4, 4);
  for (size_t at = 8;;) {
    const int32_t id = word(at), length = word(at + 4);
    reverse(at, 4);
    reverse(at + 4, 4);
    if (id == 1) return out;
    const size_t p = at + 8;
    if (id == 2) reverse(p, 4);
    if (id == 31) reverse(p, 8);
    if (id == 4) {
      reverse(p, 4);
      for (int32_t t = 0; t < word(p); ++t) reverse(p + 4 + 8 * static_cast<size_t>(t), 8);
    }
    if (const auto r = rows.find(id); r != rows.end()) {
      reverse(p, 4);
      size_t q = p + 4;
      for (int32_t k = 0; k < word(p) * r->second.first; ++k, q += 4) reverse(q, 4);
      for (int32_t k = 0; k < word(p) * r->second.second; ++k, q += 8) reverse(q, 8);
    }
    at = p + static_cast<size_t>(length);
  }
}

// orlorun with the parameters of params in place of the source tree's (an option is given once).
Outcome OrlorunWithParams(const std::string &params, const std::string &args) {
  Outcome o;
  o.status = RunCommand(Program("orlorun") + " --params " + params + " " + args + " 2>&1", o.out);
  return o;
}

}  // namespace

// The parameter file of the other byte order, which orlorun reads as well, gives every job the
// results of the file in this order: orlorun sends the job in one byte order (before, the back
// end took the file's order for the molecule too and refused an atom count of 50331648).
TEST(OrlorunMm2, AParameterFileOfTheOtherByteOrderGivesTheSameResults) {
  const std::string nativePath = std::string(ORLO_SOURCE_DIR) + "/data/mm2/mm2.par";
  std::ifstream in(nativePath, std::ios::binary);
  const std::vector<unsigned char> native((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(native.size(), 8u);
  const std::vector<unsigned char> reversed = ByteReversedParFile(native);
  ASSERT_EQ(reversed.size(), native.size());
  EXPECT_EQ(std::vector<unsigned char>(reversed.begin() + 4, reversed.begin() + 8), (std::vector<unsigned char>{0, 0, 0, 8}));
  EXPECT_NE(reversed, native);
  const std::string params = FreshDir("mm2-reversed");
  std::ofstream(params + "/mm2.par", std::ios::binary).write(reinterpret_cast<const char *>(reversed.data()), static_cast<long>(reversed.size()));
  const std::string acetone = Molecules() + "/acetone-for-vibrations.xyz";
  std::ofstream(acetone) << kAcetoneMinimum;
  for (const std::string &args : {"--gradients " + Mol(0), "--gradients " + Mol(1), "--gradients " + Mol(2), "--gradients " + Mol(3),
                                 "--gradients " + Mol(4), "--gradients " + Mol(5), "--task optimize " + Mol(5),
                                 "--task vibrations " + acetone, "--task dynamics --run-time 0.05 " + Mol(0)}) {
    SCOPED_TRACE(args);
    const Outcome a = Orlorun("--method MM2 " + args);
    const Outcome b = OrlorunWithParams(params, "--method MM2 " + args);
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_EQ(WithoutJobTime(b.out), WithoutJobTime(a.out));
  }
}

// A damaged file of the other byte order is refused by the conversion with one line naming it,
// never read beyond its end: every cut of it, and a section length that reaches beyond it.
TEST(OrlorunMm2, ADamagedParameterFileOfTheOtherByteOrderIsRefusedByName) {
  std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/data/mm2/mm2.par", std::ios::binary);
  const std::vector<unsigned char> reversed =
      ByteReversedParFile(std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  for (size_t cut = 8; cut < reversed.size(); cut += 61) {
    std::vector<unsigned char> f(reversed.begin(), reversed.begin() + static_cast<long>(cut));
    try {
      frontend::ToNativeParFile(f, "cut.par");
      ADD_FAILURE() << "a cut at " << cut << " passed";
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind("cut.par: the MM2 parameter file (of the other byte order) ", 0), 0u) << e.what();
    }
  }
  std::vector<unsigned char> f = reversed;
  f[12] = 0x7f;  // the first section's length, high byte first
  EXPECT_THROW(frontend::ToNativeParFile(f, "long.par"), std::runtime_error);
  // Through orlorun: one line, naming the file.
  const std::string params = FreshDir("mm2-reversed-cut");
  std::ofstream(params + "/mm2.par", std::ios::binary).write(reinterpret_cast<const char *>(reversed.data()), 20000);
  const Outcome o = OrlorunWithParams(params, "--method MM2 " + Mol(3));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "orlorun: " + params + "/mm2.par: the MM2 parameter file (of the other byte order) has section 22 reaching beyond its end\n");
}
