// Eigenvector following and synchronous transit as whole jobs through the real orlondo: AM1
// ammonia minimised and its inversion saddle found by a transition-state search and by a linear
// transit, against MOPAC 22 (AM1 PRECISE GNORM=0.01: minimum -7.294 kcal/mol, saddle -3.052,
// barrier 4.24); the blocks each kind of search sends in both modes; and water minimised in the
// bohr working unit of CNDO/2 and ZINDO/S.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "link/support.hpp"
#include "motion/geometry_measures.hpp"

using namespace testing_support;

namespace {

using Kinds = std::vector<std::string>;

// A distorted pyramid, a near-planar ammonia, and the AM1 pyramid (N-H 0.998 A, H-N-H 109.1
// degrees) with its mirror image through the plane of the hydrogens.
const std::string kPyramid = "4\ndistorted\nN 0 0 0.38\nH 1.05 0 0\nH -0.48 0.86 0.02\nH -0.52 -0.90 -0.03\n";
const std::string kNearPlanar =
    "4\nnear planar\nN 0 0 0.08\nH 1.03 0.02 -0.02\nH -0.48 0.90 -0.05\nH -0.52 -0.86 0.01\n";
constexpr double kHeight = 0.3387, kRadius = 0.9388;
constexpr double kMopacMinimum = -7.294, kMopacSaddle = -3.052, kMopacBarrier = 4.24;

std::vector<double> Inverted(double sign) {
  std::vector<double> x = {0, 0, sign * kHeight};
  for (int k = 0; k < 3; ++k) x.insert(x.end(), {kRadius * std::cos(2 * M_PI * k / 3), kRadius * std::sin(2 * M_PI * k / 3), 0});
  return x;
}

std::string Xyz(const std::vector<double> &x) {
  std::string s = "4\nammonia\n";
  const char *symbols[] = {"N", "H", "H", "H"};
  for (int a = 0; a < 4; ++a)
    s += std::string(symbols[a]) + " " + std::to_string(x[3 * a]) + " " + std::to_string(x[3 * a + 1]) + " " +
         std::to_string(x[3 * a + 2]) + "\n";
  return s;
}

struct Outcome {
  frontend::RunResult run;
  frontend::DecodedResults results;
  std::string batchDir;
};

// A job of method on the molecule; the test sets the calculation in the records.
frontend::SemiJob JobOf(const std::string &method, const std::string &xyz, bool batch = false,
                        std::string *batchDir = nullptr) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz(xyz, "test");
  frontend::FindBonds(req.molecule);
  if (batch) {
    req.batchDir = FreshDir("ef-batch");
    req.batchIndex = 3;
    if (batchDir) *batchDir = req.batchDir;
  }
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.PrintLevel = 0;
  job.quantum.rConvergence = 1e-8;
  job.compute.rRmsGradientLimit = 0.01;
  job.compute.nMaxCycles = 100;
  job.compute.nRefreshCycles = 0;
  return job;
}

Outcome RunSemi(const frontend::SemiJob &job, const std::string &batchDir = "") {
  Outcome o;
  o.batchDir = batchDir;
  frontend::RunOptions opt;
  opt.program = Program("orlondo");
  opt.workdir = FreshDir("ef-job");
  opt.timeoutSeconds = 240;
  o.run = frontend::Run(opt, frontend::ScriptOf(job));
  o.results = frontend::DecodeResults(frontend::ContextOf(job), o.run);
  return o;
}

frontend::SemiJob Minimisation(const std::string &xyz, bool batch = false, std::string *dir = nullptr) {
  frontend::SemiJob job = JobOf("AM1", xyz, batch, dir);
  job.compute.nCalType = 1;
  job.compute.nOptimizer = 4;
  return job;
}

frontend::SemiJob TransitionState(const std::string &xyz, int computeHessian, int follow, bool batch = false,
                                  std::string *dir = nullptr) {
  frontend::SemiJob job = JobOf("AM1", xyz, batch, dir);
  job.compute.nCalType = 5;
  job.quantum.fComputeHessian = computeHessian;
  job.quantum.fFollowMode = follow;
  job.quantum.nFollowMode = 1;
  return job;
}

::testing::AssertionResult Clean(const Outcome &o) {
  if (!o.run.Exited(0)) return ::testing::AssertionFailure() << o.run.Ending();
  if (!o.run.Texts(MSG_ERROR).empty()) return ::testing::AssertionFailure() << o.run.Texts(MSG_ERROR).front();
  if (!o.results.problems.empty()) return ::testing::AssertionFailure() << o.results.problems.front();
  return ::testing::AssertionSuccess();
}

using geometry_measures::Distance;
using geometry_measures::Pyramidality;

// The final report of a search: converged, at the inversion saddle, its heat as MOPAC's.
void ExpectAtSaddle(const Outcome &o) {
  const ComResultsRecord &a = o.results.Last("answers")->answers;
  EXPECT_EQ(a.fFinished, 1);
  EXPECT_EQ(a.fConverged, 1);
  EXPECT_EQ(a.nNegativeEigenvalues, 1);
  EXPECT_NEAR(a.rHeatOfFormation, kMopacSaddle, 0.05);
  // The search's own calculations, not the 24 of the finite-difference Hessian.
  EXPECT_GT(a.nPoints, a.nCycle);
  EXPECT_LT(a.nPoints, a.nCycle + 5);
  const std::vector<double> &x = o.results.Last("coordinates")->values;
  EXPECT_LT(Pyramidality(x), 0.01);
  for (int h = 2; h <= 3; ++h) EXPECT_NEAR(Distance(x, 0, h), Distance(x, 0, 1), 0.002) << h;
}

const Kinds kIntermediate = {"answers", "coordinates", "charges", "spins", "gradients"};
const Kinds kFinal = {"answers", "coordinates", "charges", "spins", "gradients", "orbital-info"};

double MinimumHeat() {
  static double heat = NAN;
  if (std::isnan(heat)) {
    const Outcome o = RunSemi(Minimisation(kPyramid));
    if (Clean(o) && o.results.Last("answers")->answers.fConverged == 1) heat = o.results.Last("answers")->answers.rHeatOfFormation;
  }
  return heat;
}

TEST(EigenvectorFollowJobs, MinimisationReportsEveryRefreshPeriodAndReachesMopacsMinimum) {
  frontend::SemiJob job = Minimisation(kPyramid);
  job.compute.nRefreshCycles = 2;
  const Outcome o = RunSemi(job);
  ASSERT_TRUE(Clean(o));
  // hello, one group per due cycle, then the final group.
  const Kinds kinds = o.results.Kinds();
  ASSERT_GE(kinds.size(), 1 + kIntermediate.size() + kFinal.size());
  ASSERT_EQ((kinds.size() - 1 - kFinal.size()) % kIntermediate.size(), 0u);
  EXPECT_EQ(kinds[0], "hello");
  const size_t reports = (kinds.size() - 1 - kFinal.size()) / kIntermediate.size();
  for (size_t r = 0; r < reports; ++r)
    EXPECT_EQ(Kinds(kinds.begin() + 1 + r * 5, kinds.begin() + 6 + r * 5), kIntermediate) << r;
  EXPECT_EQ(Kinds(kinds.end() - 6, kinds.end()), kFinal);

  const std::vector<const frontend::DecodedBlock *> answers = o.results.All("answers");
  ASSERT_EQ(answers.size(), reports + 1);
  int previousPoints = 0;
  for (size_t r = 0; r < reports; ++r) {
    const ComResultsRecord &a = answers[r]->answers;
    EXPECT_EQ(a.fFinished, 0);
    EXPECT_EQ(a.fConverged, 0);
    EXPECT_EQ(a.nCycle, static_cast<int>(2 * (r + 1)));
    EXPECT_GT(a.nPoints, previousPoints);
    previousPoints = a.nPoints;
  }
  const ComResultsRecord &last = answers.back()->answers;
  EXPECT_EQ(last.fFinished, 1);
  EXPECT_EQ(last.fConverged, 1);
  EXPECT_LT(last.rRmsGradient, 0.01);
  EXPECT_GE(last.nPoints, previousPoints);
  EXPECT_LT(last.nPoints, 40);
  EXPECT_NEAR(last.rHeatOfFormation, kMopacMinimum, 0.05);
  const std::vector<double> &x = o.results.Last("coordinates")->values;
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(Distance(x, 0, h), 0.998, 0.003) << h;
  EXPECT_GT(Pyramidality(x), 0.3);
}

// From 0.02 A above planarity the way down to the pyramid curves: the gradient norm grows on
// the way while the energy falls as the model predicts. Such steps are kept, so the run reaches
// the minimum instead of halving its trust radius to nothing near the saddle.
TEST(EigenvectorFollowJobs, MinimisationFromNearThePlanarSaddleReachesThePyramid) {
  const Outcome o = RunSemi(Minimisation("4\nammonia\nN 0 0 0.02\nH 0 1.00 0\nH 0.866 -0.50 0\nH -0.866 -0.50 0\n"));
  ASSERT_TRUE(Clean(o));
  const ComResultsRecord &a = o.results.Last("answers")->answers;
  EXPECT_EQ(a.fConverged, 1);
  EXPECT_NEAR(a.rHeatOfFormation, kMopacMinimum, 0.05);
  EXPECT_LT(a.nPoints, 40);
  EXPECT_GT(Pyramidality(o.results.Last("coordinates")->values), 0.3);
}

TEST(EigenvectorFollowJobs, BatchMinimisationSendsNothingAndWritesTheExportFile) {
  std::string dir;
  frontend::SemiJob job = Minimisation(kPyramid, true, &dir);
  job.compute.nRefreshCycles = 1;
  const Outcome o = RunSemi(job, dir);
  ASSERT_TRUE(Clean(o));
  EXPECT_EQ(o.results.Kinds(), Kinds{"hello"});
  const std::string ext = ReadFile(dir + "/Batch3.ext");
  EXPECT_EQ(ext.rfind("[Quenvale begin]\n", 0), 0u);
  EXPECT_NE(ext.find("[coordinates]"), std::string::npos);
  EXPECT_NE(ext.find("[Quenvale end]"), std::string::npos);
}

TEST(EigenvectorFollowJobs, TransitionStateSearchReachesThePlanarSaddle) {
  frontend::SemiJob job = TransitionState(kNearPlanar, 1, 1);
  job.compute.nRefreshCycles = 3;
  const Outcome o = RunSemi(job);
  ASSERT_TRUE(Clean(o));
  ExpectAtSaddle(o);
  const Kinds kinds = o.results.Kinds();
  EXPECT_EQ(Kinds(kinds.end() - 6, kinds.end()), kFinal);
  // Intermediate reports at the refresh period only.
  const std::vector<const frontend::DecodedBlock *> answers = o.results.All("answers");
  ASSERT_GE(answers.size(), 2u);
  for (size_t r = 0; r + 1 < answers.size(); ++r) {
    EXPECT_EQ(answers[r]->answers.fFinished, 0);
    EXPECT_EQ(answers[r]->answers.nCycle % 3, 0);
  }
  EXPECT_NEAR(o.results.Last("answers")->answers.rHeatOfFormation - MinimumHeat(), kMopacBarrier, 0.05);
}

TEST(EigenvectorFollowJobs, LinearTransitBetweenTheTwoPyramidsReachesTheSameSaddle) {
  const std::vector<double> R = Inverted(1), P = Inverted(-1);
  std::vector<double> start(12);
  for (size_t q = 0; q < 12; ++q) start[q] = 0.7 * R[q] + 0.3 * P[q];
  start[4] += 0.02;
  frontend::SemiJob job = JobOf("AM1", Xyz(start));
  job.compute.nCalType = 6;
  job.quantum.nFollowMode = 0;
  job.geoR = R;
  job.geoP = P;
  const Outcome o = RunSemi(job);
  ASSERT_TRUE(Clean(o));
  EXPECT_EQ(o.results.Kinds(), (Kinds{"hello", "answers", "coordinates", "charges", "spins", "gradients", "orbital-info"}));
  ExpectAtSaddle(o);
}

// The blocks a transition-state search sends, by mode and the two flags; the search itself is
// cut short, since what is sent does not depend on where it ends.
TEST(EigenvectorFollowJobs, TransitionStateSearchSendsByModeAndFlags) {
  struct Case {
    const char *what;
    bool batch;
    int hessian, follow;
    Kinds sent;
    bool exported, missingHessian;
  };
  const Kinds results = {"hello", "answers", "charges", "spins", "gradients", "orbital-info"};
  Kinds withIr = results;
  withIr.push_back("ir-spectrum");
  const Case cases[] = {
      {"batch search", true, 1, 1, results, true, false},
      {"Hessian only", false, 1, 0, withIr, false, false},
      // The Hessian's results go over the link although the mode is batch.
      {"batch Hessian only", true, 1, 0, withIr, false, false},
      {"no Hessian", false, 0, 1, {"hello", "answers", "coordinates", "charges", "spins", "gradients", "orbital-info"}, false, true},
      {"batch, no Hessian", true, 0, 1, {"hello"}, true, true},
      {"batch, nothing asked", true, 0, 0, {"hello"}, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir;
    frontend::SemiJob job = TransitionState(kNearPlanar, c.hessian, c.follow, c.batch, &dir);
    job.compute.nMaxCycles = 2;
    const Outcome o = RunSemi(job, dir);
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    EXPECT_TRUE(o.results.problems.empty()) << o.results.problems.front();
    EXPECT_EQ(o.results.Kinds(), c.sent);
    EXPECT_EQ(c.batch && FileExists(dir + "/Batch3.ext"), c.exported);
    const std::string missing = "The Hessian doesn't exist.  Please use the Compute/Transition State menu item and try again.";
    if (c.batch) {
      EXPECT_TRUE(o.run.Texts(MSG_ERROR).empty());
      EXPECT_EQ(ReadFile(dir + "/Batch3.txt").find(missing) != std::string::npos, c.missingHessian);
    } else {
      EXPECT_EQ(o.run.Texts(MSG_ERROR), c.missingHessian ? std::vector<std::string>{missing} : std::vector<std::string>{});
    }
    if (const frontend::DecodedBlock *a = o.results.Last("answers")) {
      EXPECT_EQ(a->answers.fFinished, 1);
      EXPECT_EQ(a->answers.fConverged, 0);
    }
    if (const frontend::DecodedBlock *ir = o.results.Last("ir-spectrum")) {
      // The vibrational eigenvalues of the Hessian, ascending; near planarity the umbrella
      // mode alone is negative.
      ASSERT_GE(ir->modes.size(), 6u);
      EXPECT_LT(ir->modes[0].rFrequency, 0.0);
      for (size_t i = 1; i < 6; ++i) {
        EXPECT_GT(ir->modes[i].rFrequency, 0.0) << i;
        EXPECT_LE(ir->modes[i - 1].rFrequency, ir->modes[i].rFrequency) << i;
      }
    }
  }
}

// A transit that starts at the midpoint of the two pyramids starts at the planar saddle itself:
// the gradient along the umbrella mode vanishes there, so the climbing step has no length. The
// search must stay at the saddle that the transition-state search finds from near planarity.
TEST(EigenvectorFollowJobs, TransitFromTheMidpointStaysAtThePlanarSaddle) {
  const auto Molecule = [](double z) {
    return frontend::ParseXyz("4\nammonia\nN 0 0 " + std::to_string(z) +
                                  "\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n",
                              "ammonia");
  };
  const auto Run = [](frontend::JobRequest req) {
    req.method = frontend::FindMethod("AM1");
    req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
    frontend::FindBonds(req.molecule);
    // The SCF converged as orlorun converges it: its gradients carry noise that an update from
    // a step of no length would magnify.
    frontend::SemiJob job = frontend::SemiJobOf(req);
    job.quantum.PrintLevel = 0;
    job.compute.nRefreshCycles = 0;
    return RunSemi(job);
  };
  frontend::JobRequest ts;
  ts.task = "transition-state";
  ts.gradientLimit = 0.01;
  ts.molecule = Molecule(0.1);
  const Outcome saddle = Run(ts);
  ASSERT_TRUE(Clean(saddle));
  ExpectAtSaddle(saddle);
  for (int tangent : {frontend::kTangentLst, frontend::kTangentQst}) {
    SCOPED_TRACE(tangent);
    frontend::JobRequest req;
    req.task = "transit";
    req.tangent = tangent;
    req.gradientLimit = 0.01;
    req.reactant = Molecule(0.38);
    req.product = Molecule(-0.38);
    req.molecule = frontend::TransitMidpoint(req.reactant, req.product);
    const Outcome o = Run(req);
    ASSERT_TRUE(Clean(o));
    ExpectAtSaddle(o);
    EXPECT_NEAR(o.results.Last("answers")->answers.rHeatOfFormation,
                saddle.results.Last("answers")->answers.rHeatOfFormation, 0.01);
    const std::vector<double> &x = o.results.Last("coordinates")->values;
    for (int h = 1; h <= 3; ++h) EXPECT_LT(Distance(x, 0, h), 1.1) << h;
  }
}

// Surfaces whose energy changes under a rigid motion of the moving atoms: a water among fixed
// point charges (the second water of a dimer, TIP3P charges), water in an applied field, and
// water with one atom tethered to a point. Eigenvector following must move along the rigid
// motions too and reach the minimum that Polak-Ribiere finds.
TEST(EigenvectorFollowJobs, MinimisationsThatRigidMotionsChangeReachThePolakRibiereMinimum) {
  const std::string water = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
  const std::string dimer =
      "6\ndimer\nO -1.551007 -0.114520 0\nH -1.934259 0.762503 0\nH -0.599677 0.040712 0\n"
      "O 1.350625 0.111469 0\nH 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n";
  struct Case {
    const char *what;
    std::string xyz;
    void (*set)(frontend::JobRequest &);
  };
  const Case cases[] = {
      {"point charges", dimer,
       [](frontend::JobRequest &r) {
         r.quantumAtoms = {0, 1, 2};
         r.pointCharges = {-0.834, 0.417, 0.417, -0.834, 0.417, 0.417};
       }},
      {"field", water,
       [](frontend::JobRequest &r) {
         r.fieldAxis = 0;
         r.fieldStrength = 0.01;
       }},
      {"tether", water,
       [](frontend::JobRequest &r) {
         RestraintRecord t;
         t.kind = kTether;
         t.atoms[0] = 0;
         t.rTarget = 0.5;
         t.rForceConstant = 10.0;
         r.restrained = true;
         r.restraints[kTether].push_back(t);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto Optimise = [&](int optimizer) {
      frontend::JobRequest req;
      req.method = frontend::FindMethod("AM1");
      req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
      req.molecule = frontend::ParseXyz(c.xyz, "test");
      frontend::FindBonds(req.molecule);
      req.task = "optimize";
      req.optimizer = optimizer;
      req.gradientLimit = 0.01;
      req.maxCycles = 500;
      c.set(req);
      frontend::SemiJob job = frontend::SemiJobOf(req);
      job.quantum.PrintLevel = 0;
      job.compute.nRefreshCycles = 0;
      return RunSemi(job);
    };
    const Outcome ef = Optimise(frontend::kOptimizerEigenvectorFollowing), pr = Optimise(2);
    ASSERT_TRUE(Clean(ef));
    ASSERT_TRUE(Clean(pr));
    const ComResultsRecord &a = ef.results.Last("answers")->answers, &b = pr.results.Last("answers")->answers;
    ASSERT_EQ(b.fConverged, 1);
    EXPECT_EQ(a.fConverged, 1);
    EXPECT_LT(a.rRmsGradient, 0.01);
    EXPECT_NEAR(a.rHeatOfFormation, b.rHeatOfFormation, 0.01);
    EXPECT_TRUE(ef.run.Texts(MSG_WARNING).empty()) << ef.run.Texts(MSG_WARNING).front();
  }
}

// Water in the bohr working unit of the CNDO/INDO/ZINDO family, against steepest descent on the
// same surface. ZINDO/S takes its core-core repulsion from the s-s gamma, which saturates at short
// range: its water collapses to a nearly linear molecule with 0.33 A bonds, so there the surface
// carries distance restraints that hold the bonds near their usual lengths.
TEST(EigenvectorFollowJobs, GammaFamilyMinimisationsOfWaterAgreeWithSteepestDescent) {
  const std::string water = "3\nwater\nO 0 0 0\nH 1.02 0.05 0\nH -0.30 0.92 0.03\n";
  for (const char *method : {"CNDO", "ZINDOS"}) {
    SCOPED_TRACE(method);
    const auto Optimise = [&](int optimizer, int cycles) {
      frontend::SemiJob job = JobOf(method, water);
      job.compute.nCalType = 1;
      job.compute.nOptimizer = optimizer;
      job.compute.nMaxCycles = cycles;
      job.compute.rRmsGradientLimit = 0.05;
      if (std::string(method) == "ZINDOS") {
        job.compute.fRestraints = 1;
        const double targets[3][3] = {{0, 1, 0.96}, {0, 2, 0.96}, {1, 2, 1.52}};
        for (const auto &t : targets) {
          RestraintRecord r;
          r.kind = 1;
          r.atoms[0] = static_cast<int32_t>(t[0]);
          r.atoms[1] = static_cast<int32_t>(t[1]);
          r.rForceConstant = 2000.0;
          r.rTarget = t[2];
          job.restraints[1].push_back(r);
        }
      }
      return RunSemi(job);
    };
    const Outcome ef = Optimise(4, 100), sd = Optimise(0, 5000);
    ASSERT_TRUE(Clean(ef));
    ASSERT_TRUE(Clean(sd));
    const ComResultsRecord &a = ef.results.Last("answers")->answers, &b = sd.results.Last("answers")->answers;
    EXPECT_EQ(a.fConverged, 1);
    ASSERT_EQ(b.fConverged, 1);
    EXPECT_LT(a.rRmsGradient, 0.05);
    EXPECT_LT(3 * a.nPoints, b.nPoints);
    EXPECT_NEAR(a.rTotalEnergy, b.rTotalEnergy, 0.01);
    const std::vector<double> &x = ef.results.Last("coordinates")->values, &y = sd.results.Last("coordinates")->values;
    for (int p = 0; p < 3; ++p)
      for (int q = p + 1; q < 3; ++q) EXPECT_NEAR(Distance(x, p, q), Distance(y, p, q), 3e-3) << p << q;
    EXPECT_NEAR(Distance(x, 0, 1), Distance(x, 0, 2), 2e-3);
  }
}

}  // namespace
