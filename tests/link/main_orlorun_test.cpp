// orlorun as a person runs it: jobs that the semi-empirical programs carry through today, and
// requests it must turn down with one line and a non-zero status. The geometry tasks run from a
// scratch directory outside the source tree with relative file names, as a chemist would, and
// are checked against MOPAC 22 (fixtures/motion_water_am1.out, fixtures/optimisation/ts_ammonia_am1.out;
// their READMEs give the commands).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

using Outcome = OrlorunOutcome;

std::string Water() {
  const std::string path = FreshDir("orlorun") + "/water.xyz";
  std::ofstream(path) << "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
  return path;
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The last "CARTESIAN COORDINATES" block of a MOPAC output (x, y, z per atom) and its final heat.
struct Mopac {
  std::vector<double> xyz;
  double heat = NAN;
};

Mopac ReadMopac(const std::string &fixture, size_t atoms) {
  const std::string path = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/" + fixture;
  return {mopac_output::FinalCoordinates(path, atoms), mopac_output::Heat(path)};
}

// The coordinates of an XYZ file orlorun wrote (empty when it cannot be read).
std::vector<double> XyzOf(const std::string &path) {
  std::vector<double> xyz;
  try {
    for (const frontend::InputAtom &a : frontend::ReadXyz(path).atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z_});
  } catch (const std::exception &) {
  }
  return xyz;
}

using mopac_output::AngleDegrees;
using mopac_output::Distance;
using mopac_output::Pyramidality;

// The number after `label` in orlorun's report.
double ReportNumber(const std::string &report, const std::string &label) {
  const size_t at = report.rfind(label);
  return at == std::string::npos ? NAN : std::atof(report.c_str() + at + label.size());
}

// MOPAC's distorted start of fixtures/motion_water_am1.mop.
const char kDistortedWater[] = "3\ndistorted water\nO 0 0 0\nH 1.05 0.08 0\nH -0.30 0.90 0.05\n";

void ExpectWaterOfMopac(const std::vector<double> &x) {
  const Mopac ref = ReadMopac("motion_water_am1.out", 3);
  ASSERT_EQ(ref.xyz.size(), 9u);
  ASSERT_EQ(x.size(), 9u);
  EXPECT_NEAR(Distance(x, 0, 1), Distance(ref.xyz, 0, 1), 0.005);
  EXPECT_NEAR(Distance(x, 0, 2), Distance(ref.xyz, 0, 2), 0.005);
  EXPECT_NEAR(AngleDegrees(x, 1, 0, 2), AngleDegrees(ref.xyz, 1, 0, 2), 0.5);
}

// A report of ammonia's inversion saddle: converged, one negative Hessian eigenvalue, the heat of
// MOPAC's saddle (within 0.1 kcal/mol: MOPAC's newer constants shift it by a few 0.01), planar,
// with MOPAC's N-H bonds, in the XYZ file written.
void ExpectAmmoniaSaddle(const Outcome &o, const std::string &xyzPath) {
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "  Search result       : converged after ")) << o.out;
  EXPECT_TRUE(Has(o.out, "  Negative eigenvalues= 1 ")) << o.out;
  const Mopac saddle = ReadMopac("optimisation/ts_ammonia_am1.out", 4);
  ASSERT_EQ(saddle.xyz.size(), 12u);
  EXPECT_NEAR(ReportNumber(o.out, "Heat of formation   ="), saddle.heat, 0.1);
  const std::vector<double> x = XyzOf(xyzPath);
  ASSERT_EQ(x.size(), 12u) << o.out;
  EXPECT_LT(Pyramidality(x), 0.01);
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(Distance(x, 0, h), Distance(saddle.xyz, 0, h), 0.005) << h;
}

}  // namespace

// --task none hands the method's program its parameters and settings and no molecule to
// compute: the program of each edition ends cleanly and nothing comes back. (Single points of
// every method through orlorun: OrlorunAsAPerson.EveryMethodFinishesWithResultsAndLeavesNothingBehind.)
TEST(MainOrlorun, TaskNoneEndsAfterTheSettingsWithoutResults) {
  const std::string water = Water();
  const struct {
    const char *method, *program;
  } cases[] = {{"AM1", "orlondo"},    {"MINDO3", "orlondo"},  {"INDO", "orlondo"},
               {"MNDOD", "orlondo"}, {"PELMO1", "orlopelmo"}, {"PELMO3", "orlopelmo"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const Outcome o = Orlorun(std::string("--method ") + c.method + " --task none " + water);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(Has(o.out, std::string("Method ") + c.method + " on 3 atoms (" + c.program + ")\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "No results came back.\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "Ending: the back end exited with status 0\n")) << o.out;
    EXPECT_FALSE(Has(o.out, "energy")) << o.out;
  }
}

TEST(MainOrlorun, TurnsDownWhatItCannotRun) {
  const std::string water = Water();
  for (const char *args : {"--method ZINDO1 --task none", "--method AM1 --task sideways", "--method XYZ --task none",
                           "--method AM1 --task free-energy"}) {
    SCOPED_TRACE(args);
    Outcome o = Orlorun(std::string(args) + " " + water);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(CountOf(o.out, "orlorun: "), 1u) << o.out;
  }
}

// Eigenvector following, the default, reaches MOPAC's AM1 water from a distorted start; the
// final geometry is written as an XYZ file where orlorun runs, and the JSON says the same.
TEST(MainOrlorun, OptimizesWaterToMopacsGeometryAndWritesIt) {
  const std::string dir = Workspace("orlorun-opt", {{"water.xyz", kDistortedWater}});
  const Outcome o = Orlorun("--method AM1 --task optimize --gradient-limit 0.01 --output final.xyz water.xyz", dir);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "  Search              : optimisation by eigenvector following\n")) << o.out;
  EXPECT_TRUE(Has(o.out, "  Search result       : converged after ")) << o.out;
  EXPECT_TRUE(Has(o.out, "  Negative eigenvalues= 0 ")) << o.out;
  EXPECT_TRUE(Has(o.out, "FINAL GEOMETRY (Angstrom)\n")) << o.out;
  EXPECT_TRUE(Has(o.out, "Final geometry written to final.xyz\n")) << o.out;
  EXPECT_NEAR(ReportNumber(o.out, "Heat of formation   ="), ReadMopac("motion_water_am1.out", 3).heat, 0.05);
  ExpectWaterOfMopac(XyzOf(dir + "/final.xyz"));
  EXPECT_TRUE(Has(ReadFile(dir + "/final.xyz"), "AM1 optimize: final geometry, converged, heat of formation -59.2"));

  const Outcome json = Orlorun("--method AM1 --task optimize --gradient-limit 0.01 --json water.xyz", dir);
  ASSERT_EQ(json.status, 0) << json.out;
  for (const char *field : {"\"search\": \"optimisation by eigenvector following\"", "\"converged\": true",
                            "\"negative_eigenvalues\": 0", "\"final_geometry\": [{\"element\": \"O\", \"x\": ",
                            "\"output_file\": null", "\"problems\": []"})
    EXPECT_TRUE(Has(json.out, field)) << field << "\n" << json.out;
}

// In batch mode the back end sends nothing back and writes its export file into the batch
// directory (given relative here); the final geometry comes from that file.
TEST(MainOrlorun, InBatchModeTheFinalGeometryComesFromTheExportFile) {
  const std::string dir = Workspace("orlorun-batch", {{"water.xyz", kDistortedWater}});
  ASSERT_EQ(std::system(("mkdir '" + dir + "/results'").c_str()), 0);
  const Outcome o = Orlorun("--method AM1 --task optimize --gradient-limit 0.01 --batch results --output b.xyz water.xyz", dir);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(Has(o.out, "Batch mode: the results are in " + dir + "/results/Batch0.ext\n")) << o.out;
  EXPECT_TRUE(Has(o.out, "FINAL GEOMETRY (Angstrom), from " + dir + "/results/Batch0.ext\n")) << o.out;
  EXPECT_TRUE(Has(ReadFile(dir + "/results/Batch0.ext"), "[coordinates]\n"));
  EXPECT_TRUE(Has(o.out, "  Dipole moment       = ")) << o.out;
  EXPECT_TRUE(Has(o.out, "are in " + dir + "/results/Batch0.txt\n")) << o.out;
  ExpectWaterOfMopac(XyzOf(dir + "/b.xyz"));
}

// What a chemist must see goes to stderr as "orlorun: warning: " lines and into the report, and
// the results stand, so the status stays 0. ZINDO/S is warned of before it runs; its water
// collapses to O-H bonds of 0.33 A, where MOPAC 22's INDO surface has its bottom too
// (fixtures/optimisation/zindos_water_linear_*.out). Three steps of steepest descent from the
// distorted start do not converge.
TEST(MainOrlorun, WarnsOfWhatAChemistMustSeeAndStillSucceeds) {
  const std::string dir = Workspace("orlorun-warnings", {{"water.xyz", kDistortedWater}});
  const Outcome zindos = Orlorun("--method ZINDOS --task optimize water.xyz", dir);
  EXPECT_EQ(zindos.status, 0) << zindos.out;
  EXPECT_EQ(zindos.out.rfind("orlorun: warning: ZINDOS is made for electronic spectra: ", 0), 0u) << zindos.out;
  for (const char *line : {"orlorun: warning: atom collapse in the final geometry (atoms closer than 0.5 A): 1 O - 2 H 0.3",
                           "\nWARNINGS\n  ZINDOS is made for electronic spectra: ", "\n  atom collapse in the final geometry",
                           ", 1 O - 3 H 0.3"})
    EXPECT_TRUE(Has(zindos.out, line)) << line << "\n" << zindos.out;

  const Outcome sd = Orlorun("--method AM1 --task optimize --optimizer sd --max-cycles 3 water.xyz", dir);
  EXPECT_EQ(sd.status, 0) << sd.out;
  EXPECT_TRUE(Has(sd.out, "orlorun: warning: the search did not converge (optimisation by steepest descent): it stopped "
                          "after 3 cycles"))
      << sd.out;
  EXPECT_FALSE(Has(sd.out, "collapse")) << sd.out;
}

// Each optimiser by its short name runs and reaches MOPAC's heat; an unknown one is refused
// before anything runs.
TEST(MainOrlorun, EveryOptimizerIsAcceptedAndAnUnknownOneRefused) {
  const std::string dir = Workspace("orlorun-optimizers", {{"water.xyz", kDistortedWater}});
  const double mopac = ReadMopac("motion_water_am1.out", 3).heat;
  const std::pair<const char *, const char *> optimizers[] = {{"sd", "steepest descent"},
                                                              {"fr", "Fletcher-Reeves"},
                                                              {"pr", "Polak-Ribiere"},
                                                              {"ef", "eigenvector following"},
                                                              {"cd", "conjugate directions"}};
  for (const auto &[name, what] : optimizers) {
    SCOPED_TRACE(name);
    const Outcome o = Orlorun(std::string("--method AM1 --task optimize --max-cycles 500 --optimizer ") + name + " water.xyz", dir);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(Has(o.out, std::string("  Search              : optimisation by ") + what + "\n")) << o.out;
    EXPECT_TRUE(Has(o.out, "  Search result       : converged after ")) << o.out;
    EXPECT_NEAR(ReportNumber(o.out, "Heat of formation   ="), mopac, 0.1);
    EXPECT_EQ(Has(o.out, "Negative eigenvalues"), std::string(name) == "ef");
  }
  const Outcome bad = Orlorun("--method AM1 --task optimize --optimizer bfgs water.xyz", dir);
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(bad.out, "orlorun: unknown optimizer 'bfgs'; known: sd, fr, pr, ef, cd, nr (MM2)\n");
}

// A search stopped by its cycle limit reports the heat and dipole moment of the geometry it writes,
// as a single point there gives them (the dipole was once left at zero by all but one optimiser).
TEST(MainOrlorun, AnUnconvergedSearchReportsTheDipoleOfItsLastGeometry) {
  const std::string dir = Workspace("orlorun-unconverged", {{"water.xyz", kDistortedWater}});
  for (const char *name : {"sd", "fr", "pr", "ef", "cd"}) {
    SCOPED_TRACE(name);
    const Outcome o = Orlorun(std::string("--method AM1 --task optimize --max-cycles 1 --output last.xyz --optimizer ") +
                                  name + " water.xyz",
                              dir);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_TRUE(Has(o.out, "  Search result       : NOT CONVERGED after 1 ")) << o.out;
    const Outcome single = Orlorun("--method AM1 last.xyz", dir);
    ASSERT_EQ(single.status, 0) << single.out;
    const double dipole = ReportNumber(single.out, "Dipole moment       =");
    EXPECT_GT(dipole, 1.0) << single.out;
    EXPECT_NEAR(ReportNumber(o.out, "Dipole moment       ="), dipole, 1e-4) << o.out;
    EXPECT_NEAR(ReportNumber(o.out, "Heat of formation   ="), ReportNumber(single.out, "Heat of formation   ="), 1e-3);
  }
}

// From MOPAC's near-planar, distorted start (fixtures/optimisation/ts_ammonia_am1.mop) the
// Hessian already has one negative eigenvalue, and the search climbs to the planar saddle.
TEST(MainOrlorun, TransitionStateOfAmmoniaHasOneNegativeEigenvalue) {
  const std::string dir = Workspace(
      "orlorun-ts", {{"nh3.xyz", "4\nnear-planar ammonia\nN 0 0 0.08\nH 1.03 0.02 -0.02\nH -0.48 0.90 -0.05\nH -0.52 -0.86 0.01\n"}});
  const Outcome hessian = Orlorun("--method AM1 --task transition-state --hessian-only nh3.xyz", dir);
  EXPECT_EQ(hessian.status, 0) << hessian.out;
  EXPECT_TRUE(Has(hessian.out, "HESSIAN EIGENVALUES (kcal/(mol A^2)) at the start geometry: 1 negative\n")) << hessian.out;
  EXPECT_FALSE(Has(hessian.out, "FINAL GEOMETRY")) << hessian.out;

  const Outcome ts = Orlorun("--method AM1 --task transition-state --gradient-limit 0.01 --max-cycles 100 --output ts.xyz nh3.xyz", dir);
  EXPECT_TRUE(Has(ts.out, "  Search              : transition-state search along Hessian mode 1\n")) << ts.out;
  ExpectAmmoniaSaddle(ts, dir + "/ts.xyz");
}

// Synchronous transit between MOPAC's AM1 minimum of ammonia and its mirror image through the
// plane of the hydrogens, started halfway (the default) with either tangent, ends at the saddle.
TEST(MainOrlorun, TransitBetweenInvertedAmmoniaPyramidsEndsAtTheSaddle) {
  const Mopac minimum = ReadMopac("optimisation/opt_ammonia_am1.out", 4);
  ASSERT_EQ(minimum.xyz.size(), 12u);
  const std::vector<double> mirror = mopac_output::ApexReflected(minimum.xyz);
  auto xyz = [](const std::vector<double> &x) {
    char text[512];
    std::snprintf(text, sizeof text, "4\nammonia\nN %.9f %.9f %.9f\nH %.9f %.9f %.9f\nH %.9f %.9f %.9f\nH %.9f %.9f %.9f\n",
                  x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11]);
    return std::string(text);
  };
  const std::string dir = Workspace("orlorun-transit", {{"up.xyz", xyz(minimum.xyz)}, {"down.xyz", xyz(mirror)}});
  ASSERT_GT(Pyramidality(minimum.xyz), 0.3);
  for (const char *tangent : {"", "--tangent lst "}) {
    SCOPED_TRACE(tangent);
    const Outcome o = Orlorun(std::string("--method AM1 --task transit ") + tangent +
                                  "--reactant up.xyz --product down.xyz --gradient-limit 0.01 --max-cycles 100 --output ts.xyz",
                              dir);
    EXPECT_TRUE(Has(o.out, std::string("  Search              : synchronous transit, ") +
                               (*tangent ? "linear" : "quadratic") + " tangent\n"))
        << o.out;
    ExpectAmmoniaSaddle(o, dir + "/ts.xyz");
  }
}

// A total charge beyond a million either way is refused for every method with one line, before a
// back end is started (the program named cannot be started at all).
TEST(MainOrlorun, RefusesChargesBeyondAMillionForEveryMethod) {
  const std::string water = Water();
  for (const char *method : {"EHT", "AM1", "CNDO", "PELMO3"})
    for (const char *charge : {"-2147483648", "1000001"}) {
      SCOPED_TRACE(std::string(method) + " " + charge);
      const Outcome o = Orlorun(std::string("--program /nonexistent/backend --method ") + method + " --charge " + charge + " " + water);
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.out, std::string("orlorun: --charge takes a whole number from -1000000 to 1000000, not ") + charge + "\n");
    }
}

// Requests that cannot run are refused before anything runs, with one line.
TEST(MainOrlorun, RefusesGeometryRequestsThatCannotRun) {
  const std::string dir = Workspace(
      "orlorun-refusals",
      {{"water.xyz", kDistortedWater},
       {"up.xyz", "4\nup\nN 0 0 0.38\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n"},
       {"down.xyz", "4\ndown\nN 0 0 -0.38\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n"},
       {"hnh2.xyz", "4\nreordered\nH 0.94 0 0\nN 0 0 -0.38\nH -0.47 0.814 0\nH -0.47 -0.814 0\n"}});
  const std::pair<const char *, const char *> cases[] = {
      {"--task transit --reactant up.xyz --product water.xyz", "the product has 3 atoms, the reactant 4"},
      {"--task transit --reactant up.xyz --product hnh2.xyz", "atom 1 is N in the reactant but H in the product"},
      {"--task transit --reactant up.xyz --product down.xyz water.xyz", "the start geometry has 3 atoms, the reactant 4"},
      {"--task transit --reactant up.xyz --product up.xyz", "the reactant and the product are the same geometry"},
      {"--task optimize --gradient-limit 0 water.xyz", "--gradient-limit must be a finite number above 0"},
      {"--task optimize --gradient-limit nan water.xyz", "--gradient-limit takes a finite number, not 'nan'"},
      {"--task transit --gradient-limit -1 --reactant up.xyz --product down.xyz", "--gradient-limit must be a finite number"},
      {"--task optimize --max-cycles 0 water.xyz", "--max-cycles must be 1 or more, not 0"},
      {"--task transition-state --max-cycles ten water.xyz", "--max-cycles takes a whole number, not 'ten'"},
  };
  for (const auto &[args, says] : cases) {
    SCOPED_TRACE(args);
    const Outcome o = Orlorun(std::string("--method AM1 ") + args, dir);
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.out.rfind("orlorun: ", 0), 0u) << o.out;
    EXPECT_EQ(CountOf(o.out, "\n"), 1u) << o.out;
    EXPECT_TRUE(Has(o.out, says)) << o.out;
  }
}

// AM1 vibrations of acetaldehyde at MOPAC's AM1 minimum against MOPAC 22's FORCE frequencies
// (fixtures/optimisation/force_acetaldehyde_am1.out), and a short dynamics run with its trajectory,
// through the same report and trajectory code as the force field's.
TEST(MainOrlorun, VibrationsAndDynamicsOfTheQuantumMethods) {
  std::string xyz = "7\nacetaldehyde\n";
  {
    std::ifstream mop(std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/optimisation/force_acetaldehyde_am1.mop");
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(mop, line);
    for (std::string el, x, y, z, f; mop >> el >> x >> f >> y >> f >> z >> f;) xyz += el + " " + x + " " + y + " " + z + "\n";
  }
  const std::string dir = Workspace("orlorun-semi-vib", {{"ald.xyz", xyz}});
  const Outcome o = Orlorun("--method AM1 --task vibrations ald.xyz", dir);
  ASSERT_EQ(o.status, 0) << o.out;
  std::vector<double> mopac;
  double mopacZeroPoint = NAN;
  {
    std::ifstream out(std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/optimisation/force_acetaldehyde_am1.out");
    for (std::string line; std::getline(out, line);) {
      if (line.rfind(" FREQUENCY ", 0) == 0 || line.rfind("FREQUENCY ", 0) == 0)
        mopac.push_back(std::strtod(line.c_str() + line.find("FREQUENCY") + 9, nullptr));
      if (const size_t at = line.find("ZERO POINT ENERGY"); at != std::string::npos)
        mopacZeroPoint = std::strtod(line.c_str() + at + 17, nullptr);
    }
  }
  ASSERT_EQ(mopac.size(), 15u);
  // The zero-point energy, in the report and the JSON, is MOPAC's (35.391 kcal/mol).
  EXPECT_NEAR(ReportNumber(o.out, "  Zero-point energy   ="), mopacZeroPoint, 0.1) << o.out;
  const Outcome json = Orlorun("--method AM1 --task vibrations --json ald.xyz", dir);
  EXPECT_NEAR(ReportNumber(json.out, "\"zero_point_energy\": "), mopacZeroPoint, 0.1) << json.out;
  const size_t at = o.out.find("   symmetry   number in it\n");
  ASSERT_NE(at, std::string::npos) << o.out;
  std::istringstream in(o.out.substr(o.out.find('\n', at) + 1));
  int prime = 0, doublePrime = 0;
  for (size_t k = 0; k < mopac.size(); ++k) {
    int mode = 0, number = 0;
    double f = 0, intensity = 0;
    std::string label;
    in >> mode >> f >> intensity >> label >> number;
    EXPECT_NEAR(f, mopac[k], std::max(0.01 * mopac[k], 3.0)) << k;
    prime += label == "a'" ? 1 : 0;
    doublePrime += label == "a\"" ? 1 : 0;
  }
  // Cs with 5 of the 7 atoms in the plane: 13 a' + 8 a" displacements, less 3 a' + 3 a" for the
  // translations and rotations.
  EXPECT_EQ(prime, 10);
  EXPECT_EQ(doublePrime, 5);

  const Outcome md = Orlorun("--method AM1 --task dynamics --run-time 0.003 --refresh 1 --trajectory md.xyz ald.xyz", dir);
  ASSERT_EQ(md.status, 0) << md.out;
  EXPECT_TRUE(Has(md.out, "  Frames              : 4\n")) << md.out;
  std::ifstream traj(dir + "/md.xyz");
  int frames = 0;
  for (std::string line; std::getline(traj, line);) frames += line == "7" ? 1 : 0;
  EXPECT_EQ(frames, 4);
}
