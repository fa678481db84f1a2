// Eigenvector following in orlondo against MOPAC 22: minimisations of distorted small molecules
// of H, C, N, O, S and Cl with AM1 and PM3 (MOPAC: PRECISE GNORM=0.01 from the same start), the
// saddle of ammonia's inversion by a transition-state search and by synchronous transit (MOPAC:
// TS, confirmed by FORCE), and minimisations with CNDO/2 and ZINDO/S, whose working unit is the
// bohr. MOPAC uses newer physical constants than ours, so the heats of one molecule are compared
// after removing a constant offset: our heat minus MOPAC's, both at MOPAC's optimised geometry.
// The fixtures and the commands that made them: fixtures/optimisation, fixtures/README-optimisation.md.
//
// Every minimisation here stops at an RMS gradient of 0.01 kcal/(mol A). MOPAC's GNORM=0.01 bounds
// the gradient's norm, ours its RMS: our norm may reach 0.01 * sqrt(3N), 0.017 to 0.052 for 3 to 9
// atoms. A residual gradient g on a mode of force constant k leaves the energy g^2/(2k) above the
// minimum; with k at least 1 kcal/(mol A^2) (the softest methyl torsion) that is below 0.002
// kcal/mol on either side, far inside the 0.1 kcal/mol the comparison allows. The SCF runs to
// 1e-8 kcal/mol so that its gradient is far more precise than that limit.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kRmsLimit = 0.01;      // kcal/(mol A)
constexpr double kScfLimit = 1e-8;      // kcal/mol
constexpr double kHeatTolerance = 0.1;  // kcal/mol, after removing the offset

std::string FixturePath(const std::string &name) {
  return std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/optimisation/" + name;
}

using mopac_output::AngleDegrees;
using mopac_output::Distance;
using mopac_output::Geometry;
using mopac_output::Pyramidality;

Geometry ReadMop(const std::string &name) { return mopac_output::ReadInput(FixturePath(name)); }
double ReadHeat(const std::string &name) { return mopac_output::Heat(FixturePath(name)); }

struct Outcome {
  std::string failure;  // empty when the program ended cleanly
  ComResultsRecord answers;
  std::vector<double> xyz;  // final coordinates, Angstrom
  std::vector<std::string> errors, warnings;  // the back end's texts
};

// The molecule of a geometry, bonds found from covalent radii as orlorun finds them.
frontend::InputMolecule MoleculeOf(const Geometry &g) {
  frontend::InputMolecule m;
  for (int a = 0; a < g.Atoms(); ++a) {
    frontend::InputAtom in;
    in.z = g.z[a];
    in.x = g.xyz[3 * a], in.y = g.xyz[3 * a + 1], in.z_ = g.xyz[3 * a + 2];
    m.atoms.push_back(in);
  }
  frontend::FindBonds(m);
  return m;
}

// One job of orlondo on geometry g: a tight SCF, no intermediate reports, `adjust` sets the task.
Outcome RunOn(const std::string &method, const Geometry &g, const std::string &tag,
              const std::function<void(frontend::SemiJob &)> &adjust) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.printLevel = 0;
  req.molecule = MoleculeOf(g);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = kScfLimit;
  job.compute.nRefreshCycles = 100000;
  adjust(job);
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  o.timeoutSeconds = 240;
  frontend::PrepareRun(req, o);
  const frontend::RunResult run = frontend::Run(o, frontend::ScriptOf(job));
  Outcome out;
  if (!run.Exited(0)) out.failure = run.Ending();
  if (!run.Texts(MSG_ERROR).empty()) out.failure += " error text: " + run.Texts(MSG_ERROR).front();
  out.errors = run.Texts(MSG_ERROR);
  out.warnings = run.Texts(MSG_WARNING);
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), run);
  if (!d.problems.empty()) out.failure += " " + d.problems.front();
  const frontend::DecodedBlock *answers = d.Last("answers");
  if (answers) out.answers = answers->answers;
  if (!answers) out.failure += " no answers";
  if (const frontend::DecodedBlock *c = d.Last("coordinates")) out.xyz = c->values;
  return out;
}

Outcome SinglePoint(const std::string &method, const Geometry &g, const std::string &tag) {
  return RunOn(method, g, tag, [](frontend::SemiJob &job) { job.compute.nCalType = 0; });
}

// A minimisation (calculation type 1) by optimiser kind `optimizer`.
Outcome Minimise(const std::string &method, const Geometry &g, int optimizer, int maxCycles, const std::string &tag) {
  return RunOn(method, g, tag, [&](frontend::SemiJob &job) {
    job.compute.nCalType = 1;
    job.compute.nOptimizer = optimizer;
    job.compute.nMaxCycles = maxCycles;
    job.compute.rRmsGradientLimit = kRmsLimit;
  });
}

// Bond lengths (pairs bonded by covalent radii) and the angles between two bonds of one atom.
void ExpectSameBondsAndAngles(const Geometry &g, const std::vector<double> &ours, const std::vector<double> &ref,
                              double lengthTolerance, double angleTolerance) {
  ASSERT_EQ(ours.size(), ref.size());
  const frontend::InputMolecule molecule = MoleculeOf(g);
  const std::vector<frontend::InputAtom> &atoms = molecule.atoms;
  for (int a = 0; a < g.Atoms(); ++a) {
    const std::vector<int> &n = atoms[a].bonds;
    for (size_t i = 0; i < n.size(); ++i) {
      if (n[i] > a) {
        EXPECT_NEAR(Distance(ours, a, n[i]), Distance(ref, a, n[i]), lengthTolerance) << a << "-" << n[i];
      }
      for (size_t j = i + 1; j < n.size(); ++j)
        EXPECT_NEAR(AngleDegrees(ours, n[i], a, n[j]), AngleDegrees(ref, n[i], a, n[j]), angleTolerance)
            << n[i] << "-" << a << "-" << n[j];
    }
  }
}

// ---------------------------------------------------------------------------------------------
// AM1 and PM3 minimisations against MOPAC
// ---------------------------------------------------------------------------------------------

// Fixture stems of the molecules.
const char *const kMolecules[] = {"water", "ammonia", "methane", "formaldehyde", "methanol", "hydrogen_sulfide",
                                  "methanethiol", "chloromethane", "hypochlorous_acid", "acetaldehyde", "formic_acid",
                                  "dimethyl_ether", "hydrogen_cyanide", "ethylene"};

struct MopacCase {
  const char *molecule;
  const char *method;  // "AM1" or "PM3"
};

std::vector<MopacCase> MopacCases() {
  std::vector<MopacCase> cases;
  for (const char *molecule : kMolecules)
    for (const char *method : {"AM1", "PM3"}) cases.push_back({molecule, method});
  return cases;
}

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void PrintTo(const MopacCase &c, std::ostream *os) { *os << c.molecule << " " << c.method; }

class MopacMinimisation : public ::testing::TestWithParam<MopacCase> {};

// From MOPAC's distorted start, our eigenvector following converges to MOPAC's minimum (heat within
// 0.1 kcal/mol after the offset, bonds within 0.005 A, bond angles within 0.5 degrees) with fewer
// SCF calculations than steepest descent needs on the same job.
TEST_P(MopacMinimisation, ReachesMopacMinimumInFewerPointsThanSteepestDescent) {
  const MopacCase &c = GetParam();
  const std::string stem = std::string(c.molecule) + "_" + Lower(c.method);
  const Geometry start = ReadMop("opt_" + stem + ".mop");
  const Geometry atMopacMinimum = ReadMop("sp_" + stem + ".mop");
  const double mopacMinimum = ReadHeat("opt_" + stem + ".out");
  const double mopacSinglePoint = ReadHeat("sp_" + stem + ".out");
  const std::vector<double> mopacXyz = mopac_output::FinalCoordinates(FixturePath("opt_" + stem + ".out"), start.xyz.size() / 3);
  ASSERT_GT(start.Atoms(), 2);
  ASSERT_EQ(atMopacMinimum.z, start.z);
  ASSERT_EQ(mopacXyz.size(), start.xyz.size());
  ASSERT_TRUE(std::isfinite(mopacMinimum) && std::isfinite(mopacSinglePoint));

  const Outcome sp = SinglePoint(c.method, atMopacMinimum, "optcmp-sp-" + stem);
  ASSERT_EQ(sp.failure, "");
  const double offset = sp.answers.rHeatOfFormation - mopacSinglePoint;
  // The constants alone move a heat by at most a few 0.01 kcal/mol; more would be a fault of the energy.
  EXPECT_LT(std::fabs(offset), 0.05);

  const Outcome ef = Minimise(c.method, start, 4, 200, "optcmp-ef-" + stem);
  ASSERT_EQ(ef.failure, "");
  EXPECT_EQ(ef.answers.fFinished, 1);
  EXPECT_EQ(ef.answers.fConverged, 1) << "cycles " << ef.answers.nCycle << ", points " << ef.answers.nPoints;
  EXPECT_LT(ef.answers.rRmsGradient, kRmsLimit);
  const double difference = ef.answers.rHeatOfFormation - offset - mopacMinimum;
  EXPECT_NEAR(difference, 0.0, kHeatTolerance);
  ExpectSameBondsAndAngles(start, ef.xyz, mopacXyz, 0.005, 0.5);

  const Outcome sd = Minimise(c.method, start, 0, 1000, "optcmp-sd-" + stem);
  ASSERT_EQ(sd.failure, "");
  EXPECT_LT(ef.answers.nPoints, sd.answers.nPoints);

  std::printf("[ table ] %-18s %s  MOPAC %10.5f  ours %10.5f  offset %8.5f  difference %8.5f  points %4d  "
              "steepest descent %4d%s  converged %d\n",
              c.molecule, c.method, mopacMinimum, ef.answers.rHeatOfFormation, offset, difference, ef.answers.nPoints,
              sd.answers.nPoints, sd.answers.fConverged ? "" : " (unconverged)", ef.answers.fConverged);
}

INSTANTIATE_TEST_SUITE_P(SmallMolecules, MopacMinimisation, ::testing::ValuesIn(MopacCases()),
                         [](const ::testing::TestParamInfo<MopacCase> &i) {
                           return std::string(i.param.molecule) + "_" + i.param.method;
                         });

// ---------------------------------------------------------------------------------------------
// The saddle of ammonia's inversion
// ---------------------------------------------------------------------------------------------

// The heat MOPAC's saddle would have with our constants, and MOPAC's saddle geometry.
struct Saddle {
  double heat;
  Geometry geometry;
};

Saddle MopacSaddle() {
  Saddle s;
  s.geometry = ReadMop("ts_ammonia_am1_force.mop");
  const Outcome sp = SinglePoint("AM1", s.geometry, "optcmp-sp-ammonia-ts");
  EXPECT_EQ(sp.failure, "");
  const double offset = sp.answers.rHeatOfFormation - ReadHeat("ts_ammonia_am1_force.out");
  EXPECT_LT(std::fabs(offset), 0.05);
  s.heat = ReadHeat("ts_ammonia_am1.out") + offset;
  return s;
}

void ExpectMopacSaddle(const Outcome &r, const Saddle &mopac) {
  EXPECT_EQ(r.answers.fFinished, 1);
  EXPECT_EQ(r.answers.fConverged, 1) << "cycles " << r.answers.nCycle << ", points " << r.answers.nPoints;
  EXPECT_EQ(r.answers.nNegativeEigenvalues, 1);
  EXPECT_NEAR(r.answers.rHeatOfFormation, mopac.heat, kHeatTolerance);
  ASSERT_EQ(r.xyz.size(), 12u);
  EXPECT_LT(Pyramidality(r.xyz), 0.01);
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(Distance(r.xyz, 0, h), Distance(mopac.geometry.xyz, 0, h), 0.005) << h;
}

// From a near-planar start, following the lowest mode of a finite-difference Hessian uphill ends at
// MOPAC's planar saddle (MOPAC's FORCE finds one imaginary frequency there, -830.5 cm-1).
TEST(AmmoniaInversion, TransitionStateSearchFindsMopacSaddle) {
  const Saddle mopac = MopacSaddle();
  const Outcome ts = RunOn("AM1", ReadMop("ts_ammonia_am1.mop"), "optcmp-ts", [](frontend::SemiJob &job) {
    job.compute.nCalType = 5;
    job.compute.nMaxCycles = 100;
    job.compute.rRmsGradientLimit = kRmsLimit;
    job.quantum.fComputeHessian = 1;
    job.quantum.fFollowMode = 1;
    job.quantum.nFollowMode = 1;
  });
  ASSERT_EQ(ts.failure, "");
  ExpectMopacSaddle(ts, mopac);
  std::printf("[ table ] ammonia saddle (TS)  MOPAC+offset %10.5f  ours %10.5f  points %d\n", mopac.heat,
              ts.answers.rHeatOfFormation, ts.answers.nPoints);
}

// Linear and quadratic synchronous transit between MOPAC's pyramidal minimum and its mirror image
// through the plane of the hydrogens end at the same saddle. They start 30% of the way from the
// reactant: at the minimum itself the gradient vanishes, and the first climbing step, whose sign
// follows the gradient, may go either way along the umbrella mode.
TEST(AmmoniaInversion, SynchronousTransitFindsMopacSaddle) {
  const Saddle mopac = MopacSaddle();
  const Geometry reactant = ReadMop("sp_ammonia_am1.mop");
  ASSERT_EQ(reactant.Atoms(), 4);
  const std::vector<double> &x = reactant.xyz;
  const std::vector<double> product = mopac_output::ApexReflected(x);
  ASSERT_NEAR(Pyramidality(product), Pyramidality(x), 1e-9);
  ASSERT_GT(Pyramidality(x), 0.3);
  Geometry start = reactant;
  for (size_t k = 0; k < start.xyz.size(); ++k) start.xyz[k] += 0.3 * (product[k] - x[k]);

  for (int tangent : {0, 1}) {
    SCOPED_TRACE(tangent ? "QST" : "LST");
    const Outcome st = RunOn("AM1", start, "optcmp-st", [&](frontend::SemiJob &job) {
      job.compute.nCalType = 6;
      job.compute.nMaxCycles = 100;
      job.compute.rRmsGradientLimit = kRmsLimit;
      job.quantum.nFollowMode = tangent;
      job.geoR = x;
      job.geoP = product;
    });
    ASSERT_EQ(st.failure, "");
    ExpectMopacSaddle(st, mopac);
    std::printf("[ table ] ammonia saddle (%s) MOPAC+offset %10.5f  ours %10.5f  points %d\n", tangent ? "QST" : "LST",
                mopac.heat, st.answers.rHeatOfFormation, st.answers.nPoints);
  }
}

// Quadratic transit started at the product: at the first cycle the tangent cannot be formed (the
// product's text, then the tangent's); the search goes on, forms the tangent again once the atoms
// have moved, and ends converged, with a warning among its results that says in how many of its
// cycles it went on without a tangent. (From a minimum the first step may go either way: this one
// ends at a saddle of one negative eigenvalue, not at the inversion saddle of the test above.)
// Linear transit with reactant and product the same geometry never has a tangent and says so too.
TEST(AmmoniaInversion, TransitWithoutATangentGoesOnAndSaysSo) {
  const Geometry reactant = ReadMop("sp_ammonia_am1.mop");
  ASSERT_EQ(reactant.Atoms(), 4);
  Geometry product = reactant;
  product.xyz = mopac_output::ApexReflected(reactant.xyz);
  // A transit from `from` between r and p with tangent 0 (LST) or 1 (QST).
  auto transit = [&](const Geometry &from, const std::vector<double> &r, const std::vector<double> &p, int tangent,
                     int cycles, const char *tag) {
    return RunOn("AM1", from, tag, [&](frontend::SemiJob &job) {
      job.compute.nCalType = 6;
      job.compute.nMaxCycles = cycles;
      job.compute.rRmsGradientLimit = kRmsLimit;
      job.quantum.nFollowMode = tangent;
      job.geoR = r;
      job.geoP = p;
    });
  };
  const Outcome st = transit(product, reactant.xyz, product.xyz, 1, 100, "optcmp-qstp");
  const std::vector<std::string> texts = {
      "Current geometry if so close to the product, but transition state still isn't found; please choose LST and try "
      "it again.",
      "Error in forming QST tangent vector."};
  // The texts go out as they are; the results are there all the same.
  EXPECT_EQ(st.failure, " error text: " + texts[0]);
  EXPECT_EQ(st.errors, texts);
  EXPECT_EQ(st.answers.fConverged, 1);
  EXPECT_EQ(st.answers.nNegativeEigenvalues, 1);
  ASSERT_EQ(st.warnings.size(), 1u);
  EXPECT_EQ(st.warnings[0], "The tangent to the reaction path could not be formed in 1 of the " +
                                std::to_string(st.answers.nCycle) +
                                " cycles; the search went on there along the Hessian mode chosen from the last tangent "
                                "formed (mode 1 before any), and its results stand.");

  // The same geometry as reactant and product: no tangent at any cycle, every cycle counted.
  Geometry start = reactant;
  for (size_t k = 0; k < start.xyz.size(); ++k) start.xyz[k] += 0.3 * (product.xyz[k] - reactant.xyz[k]);
  const Outcome lst = transit(start, reactant.xyz, reactant.xyz, 0, 3, "optcmp-lstsame");
  EXPECT_EQ(lst.failure, " error text: Both geometries of the reactant and product are identical; please define two "
                         "different geometries.");
  ASSERT_EQ(lst.warnings.size(), 1u);
  EXPECT_EQ(lst.warnings[0].rfind("The tangent to the reaction path could not be formed in 3 of the 3 cycles", 0), 0u)
      << lst.warnings[0];
  EXPECT_EQ(lst.errors.size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// CNDO/2 and ZINDO/S, whose steps are taken in bohr
// ---------------------------------------------------------------------------------------------
//
// ZINDO/S repels the cores by Z_A Z_B gamma_AB, which stays finite as the atoms meet, so its
// surfaces collapse: the minimum of water is linear with O-H 0.33 A, ammonia's planar with N-H
// 0.41 A, and formaldehyde has none at all (its energy falls on as C-O shortens; methanol,
// ethylene, HCN and formic acid fall apart the same way). MOPAC 22's INDO, the same Hamiltonian,
// does the same (README-optimisation.md); its single points zindos_water_linear_* bracket the
// bottom of water's surface.

struct GammaCase {
  const char *method;
  const char *molecule;
};

void PrintTo(const GammaCase &c, std::ostream *os) { *os << c.method << " " << c.molecule; }

class GammaMinimisation : public ::testing::TestWithParam<GammaCase> {};

// Eigenvector following converges and ends where Polak-Ribiere's conjugate gradients end from the
// same start (same heat within 0.01 kcal/mol, bonds within 0.002 A, bond angles within 0.3 degrees).
TEST_P(GammaMinimisation, ConvergesToTheConjugateGradientMinimum) {
  const GammaCase &c = GetParam();
  const Geometry start = ReadMop(std::string("opt_") + c.molecule + "_am1.mop");
  const std::string tag = std::string("optcmp-") + c.molecule + "-" + c.method;
  const Outcome ef = Minimise(c.method, start, 4, 200, tag + "-ef");
  ASSERT_EQ(ef.failure, "");
  EXPECT_EQ(ef.answers.fConverged, 1) << "cycles " << ef.answers.nCycle << ", points " << ef.answers.nPoints;
  EXPECT_LT(ef.answers.rRmsGradient, kRmsLimit);
  const Outcome cg = Minimise(c.method, start, 2, 1000, tag + "-cg");
  ASSERT_EQ(cg.failure, "");
  ASSERT_EQ(cg.answers.fConverged, 1);
  EXPECT_NEAR(ef.answers.rHeatOfFormation, cg.answers.rHeatOfFormation, 0.01);
  ExpectSameBondsAndAngles(start, ef.xyz, cg.xyz, 0.002, 0.3);
  std::printf("[ table ] %-12s %-7s ours %12.5f  conjugate gradients %12.5f  points %d (%d)\n", c.molecule, c.method,
              ef.answers.rHeatOfFormation, cg.answers.rHeatOfFormation, ef.answers.nPoints, cg.answers.nPoints);
}

INSTANTIATE_TEST_SUITE_P(BohrFamily, GammaMinimisation,
                         ::testing::Values(GammaCase{"CNDO", "water"}, GammaCase{"CNDO", "formaldehyde"},
                                           GammaCase{"ZINDOS", "water"}, GammaCase{"ZINDOS", "ammonia"}),
                         [](const ::testing::TestParamInfo<GammaCase> &i) {
                           return std::string(i.param.method) + "_" + i.param.molecule;
                         });

// ZINDO/S water ends linear at the bottom of MOPAC's surface: the vertex of the parabola through
// MOPAC's heats at O-H 0.32, 0.33 and 0.34 A (about 0.3292 A).
TEST(ZindosWater, EndsAtTheBottomOfMopacsSurface) {
  const double e1 = ReadHeat("zindos_water_linear_032.out"), e2 = ReadHeat("zindos_water_linear_033.out"),
               e3 = ReadHeat("zindos_water_linear_034.out");
  ASSERT_LT(e2, e1);
  ASSERT_LT(e2, e3);
  const double h = 0.01;
  const double bottom = 0.33 - h * (e3 - e1) / (2 * (e1 - 2 * e2 + e3));
  const Outcome ef = Minimise("ZINDOS", ReadMop("opt_water_am1.mop"), 4, 200, "optcmp-zindos-water");
  ASSERT_EQ(ef.failure, "");
  EXPECT_EQ(ef.answers.fConverged, 1);
  ASSERT_EQ(ef.xyz.size(), 9u);
  EXPECT_NEAR(Distance(ef.xyz, 0, 1), bottom, 0.001);
  EXPECT_NEAR(Distance(ef.xyz, 0, 2), bottom, 0.001);
  EXPECT_GT(AngleDegrees(ef.xyz, 1, 0, 2), 179.0);
}

}  // namespace
