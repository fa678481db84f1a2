// Eigenvector following and synchronous transit on model potentials of a few atoms whose
// minima and saddle points are known in closed form: minimisation, transition-state searches,
// the Hessian-only run, synchronous transit with both tangents, and the ways a run ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/util/error.hpp"
#include "motion/geometry_measures.hpp"
#include "motion/motion_model.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/optimisers.hpp"
#include "semiempirical/motion/search_common.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "frame/scratch_dir.hpp"

namespace motion_test {
namespace {

constexpr double kDegree = M_PI / 180.0;

using geometry_measures::Angle;
constexpr auto Dist = &geometry_measures::Distance;

// A pyramid of three Morse bonds from atom 0 with harmonic angles between them: the minimum has
// every bond 1.0 and every angle kPyramidAngle, at energy 0.
constexpr double kPyramidAngle = 107.0 * kDegree;
double PyramidEnergy(const std::vector<double> &x) {
  const double D[3] = {200, 300, 400}, alpha[3] = {1.8, 2.0, 2.2}, kAngle[3] = {8, 12, 16};
  double e = 0;
  for (int i = 0; i < 3; ++i) {
    const double m = 1 - std::exp(-alpha[i] * (Dist(x, 0, i + 1) - 1.0));
    e += D[i] * m * m;
  }
  const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
  for (int p = 0; p < 3; ++p) {
    const double d = Angle(x, pairs[p][0], 0, pairs[p][1]) - kPyramidAngle;
    e += kAngle[p] * d * d;
  }
  return e;
}

// The pyramid's minimum, scaled bond lengths and a tilt away from it when asked.
std::vector<double> PyramidGeometry(const double r[3], double tilt) {
  const double s2 = (1 - std::cos(kPyramidAngle)) / 1.5;
  const double sa = std::sqrt(s2), ca = std::sqrt(1 - s2);
  std::vector<double> x(12, 0.0);
  for (int i = 0; i < 3; ++i) {
    const double phi = 2 * M_PI * i / 3 + (i == 1 ? tilt : 0.0);
    const double u[3] = {sa * std::cos(phi), sa * std::sin(phi), ca + (i == 2 ? tilt : 0.0)};
    for (int c = 0; c < 3; ++c) x[3 * (i + 1) + c] = r[i] * u[c];
  }
  return x;
}

// Atoms 0-1-2 with r1 = |0-1|, r2 = |2-1| and the angle at 1: a double well in r1 - r2 with
// minima at r1 - r2 = +-kWell (energy 0) and the saddle at r1 = r2 = kSum / 2 (energy kBarrier),
// the angle kBend everywhere on the path.
constexpr double kBarrier = 5.0, kWell = 0.4, kSum = 2.4, kBend = 100.0 * kDegree;
double TransferEnergy(const std::vector<double> &x) {
  const double r1 = Dist(x, 0, 1), r2 = Dist(x, 2, 1), q = (r1 - r2) / kWell;
  const double s = r1 + r2 - kSum, t = Angle(x, 0, 1, 2) - kBend;
  return kBarrier * (q * q - 1) * (q * q - 1) + 150.0 * s * s + 40.0 * t * t;
}

std::vector<double> TransferGeometry(double r1, double r2, double angle) {
  return {r1, 0, 0, 0, 0, 0, r2 * std::cos(angle), r2 * std::sin(angle), 0};
}

class Search : public MotionModel {
 protected:
  void SetUp() override {
    ResetEigenFollowState();
    ResetSpectraState();
    ResetVibrationState();
    ResetErrorState();
    InstallTextSeam();
    outputfile = testing_support::ScratchFile();
  }
  void TearDown() override {
    if (outputfile) std::fclose(outputfile);
    outputfile = nullptr;
    ResetEigenFollowState();
    ResetSpectraState();
    ResetVibrationState();
    ResetErrorState();
    geoR = {};
    geoP = {};
    MotionModel::TearDown();
  }

  // n model atoms at x on energy e.
  void Place(const std::vector<double> &x, double (*e)(const std::vector<double> &)) {
    Build(static_cast<int>(x.size() / 3));
    datom = x;
    gModel.energy = e;
  }

  // Every line the sinks wrote during the test.
  std::string Texts() {
    std::fflush(outputfile);
    std::rewind(outputfile);
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, outputfile)) > 0) text.append(buf, got);
    return text;
  }

  void Minimise(double limit, int cycles) {
    ComputeInfo.nCalType = 1;
    ComputeInfo.nOptimizer = 4;
    EigenvectorFollowMain(limit, cycles);
  }
  void TransitionState(int mode, double limit, int cycles, int computeHessian = 1, int follow = 1) {
    ComputeInfo.nCalType = 5;
    QuantumInfo.fComputeHessian = computeHessian;
    QuantumInfo.fFollowMode = follow;
    QuantumInfo.nFollowMode = mode;
    EigenvectorFollowMain(limit, cycles);
  }
  void Transit(int tangent, double limit, int cycles) {
    ComputeInfo.nCalType = 6;
    QuantumInfo.nFollowMode = tangent;
    SynchTransitEigenvectorFollow(limit, cycles);
  }

  void ExpectAtTransferSaddle() {
    EXPECT_NEAR(Dist(datom, 0, 1), kSum / 2, 1e-3);
    EXPECT_NEAR(Dist(datom, 2, 1), kSum / 2, 1e-3);
    EXPECT_NEAR(Angle(datom, 0, 1, 2), kBend, 1e-3);
    EXPECT_NEAR(et, kBarrier, 1e-5);
    EXPECT_EQ(ComResults.nNegativeEigenvalues, 1);
  }
};

TEST_F(Search, MinimisationReachesThePyramidInFarFewerCalculationsThanSteepestDescent) {
  const double r[3] = {1.15, 0.92, 1.05};
  const std::vector<double> start = PyramidGeometry(r, 0.12);
  Place(start, PyramidEnergy);
  Minimise(0.01, 100);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_EQ(FinalOutput, 1);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(Dist(datom, 0, i), 1.0, 1e-3) << i;
  EXPECT_NEAR(Angle(datom, 1, 0, 2), kPyramidAngle, 2e-3);
  EXPECT_NEAR(Angle(datom, 2, 0, 3), kPyramidAngle, 2e-3);
  EXPECT_NEAR(et, 0.0, 1e-4);
  EXPECT_DOUBLE_EQ(et, PyramidEnergy(datom));  // the final calculation is at the final geometry
  // nPoints counts the calculations before the final one.
  EXPECT_EQ(ComResults.nPoints, gModel.calls - 1);
  const int efCalls = gModel.calls;

  Place(start, PyramidEnergy);
  ModelScf();
  SteepestDescent(0.01, 20000);
  ASSERT_EQ(ComResults.fConverged, 1);
  EXPECT_LT(efCalls, 40);
  EXPECT_LT(3 * efCalls, gModel.calls);
}

// Atom 0 tethered to the origin and atom 1 to (1, 0, 0): the minimum (energy 0) is the
// pyramid's, moved and turned so that both atoms sit on their points. From a start displaced and
// turned away from it only a search along the rigid motions gets there.
double TetheredPyramidEnergy(const std::vector<double> &x) {
  const double p1[3] = {1, 0, 0};
  double e = PyramidEnergy(x);
  for (int c = 0; c < 3; ++c) e += 20.0 * (x[c] * x[c] + (x[3 + c] - p1[c]) * (x[3 + c] - p1[c]));
  return e;
}

TEST_F(Search, MinimisationMovesAndTurnsTheMoleculeWhenTethersHoldIt) {
  const double r[3] = {1.1, 0.95, 1.05};
  std::vector<double> start = PyramidGeometry(r, 0.1);
  for (size_t q = 0; q < start.size(); ++q) start[q] += q % 3 == 0 ? 0.4 : q % 3 == 1 ? -0.3 : 0.2;
  Place(start, TetheredPyramidEnergy);
  for (int a : {0, 1}) {
    RestraintRecord t;
    t.kind = kTether;
    t.atoms[0] = a;
    t.rTarget = a;
    t.rForceConstant = 20.0;
    preRestraint[kTether].push_back(t);
  }
  rgcNumRestraints[kTether] = 2;
  Minimise(0.01, 200);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_NEAR(et, 0.0, 1e-4);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(datom[c], 0.0, 2e-3) << c;
    EXPECT_NEAR(datom[3 + c], c == 0 ? 1.0 : 0.0, 2e-3) << c;
  }
  EXPECT_LT(gModel.calls, 80);
  preRestraint[kTether].clear();
  rgcNumRestraints[kTether] = 0;
}

TEST_F(Search, AMoleculeThatBecomesLinearKeepsAllItsVibrations) {
  // Two Morse bonds and a bend whose minimum is linear: from a bent start the minimum has four
  // vibrations, one more than the start had.
  Place(TransferGeometry(1.1, 0.95, 150 * kDegree), [](const std::vector<double> &x) {
    const double m1 = 1 - std::exp(-2.0 * (Dist(x, 0, 1) - 1.0)), m2 = 1 - std::exp(-2.0 * (Dist(x, 2, 1) - 1.2));
    return 150.0 * m1 * m1 + 200.0 * m2 * m2 + 30.0 * (1 + std::cos(Angle(x, 0, 1, 2)));
  });
  Minimise(0.01, 100);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_NEAR(Dist(datom, 0, 1), 1.0, 1e-3);
  EXPECT_NEAR(Dist(datom, 2, 1), 1.2, 1e-3);
  EXPECT_GT(Angle(datom, 0, 1, 2), 179.0 * kDegree);
  EXPECT_EQ(NumTRModes, 5);
}

TEST_F(Search, AConvergedStartMakesOneCalculationAndTheFinalOne) {
  const double r[3] = {1, 1, 1};
  Place(PyramidGeometry(r, 0.0), PyramidEnergy);
  Minimise(0.1, 50);
  EXPECT_EQ(gModel.calls, 2);
  EXPECT_EQ(ComResults.nPoints, 1);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_EQ(ComResults.nCycle, 0);
  EXPECT_EQ(FinalOutput, 1);
}

TEST_F(Search, CycleLimitEndsUnconvergedWithAFinalCalculation) {
  const double r[3] = {1.15, 0.92, 1.05};
  struct Case {
    bool ts;
    int cycles;
  };
  for (const Case &c : {Case{false, 2}, Case{false, 0}, Case{true, 2}, Case{true, -1}}) {
    SCOPED_TRACE(std::to_string(c.ts) + " " + std::to_string(c.cycles));
    if (c.ts) Place(TransferGeometry(1.3, 1.1, 95 * kDegree), TransferEnergy);
    else Place(PyramidGeometry(r, 0.12), PyramidEnergy);
    const std::vector<double> start = datom;
    if (c.ts) TransitionState(1, 1e-6, c.cycles);
    else Minimise(1e-6, c.cycles);
    EXPECT_EQ(ComResults.fConverged, 0);
    EXPECT_EQ(FinalOutput, 1);
    EXPECT_EQ(ComResults.nCycle, std::max(c.cycles, 0));
    EXPECT_DOUBLE_EQ(et, ModelEnergy(datom));
    // No cycle: the start, the final calculation, and no Hessian.
    if (c.cycles <= 0) {
      EXPECT_EQ(gModel.calls, 2);
      EXPECT_EQ(datom, start);
    }
  }
}

TEST_F(Search, TransitionStateSearchReachesTheSaddleFollowingEitherModeChoice) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Place(TransferGeometry(1.27, 1.16, 94 * kDegree), TransferEnergy);
    TransitionState(mode, 0.01, 60);
    EXPECT_EQ(ComResults.fConverged, 1);
    ExpectAtTransferSaddle();
    // Every calculation counts but the final one and the 18 of the central-difference Hessian.
    EXPECT_EQ(ComResults.nPoints, gModel.calls - 1 - 18);
    // The finite-difference Hessian stays for a later search.
    EXPECT_EQ(format.size(), 81u);
  }
}

TEST_F(Search, TheHessianOnlyRunMovesNothingAndKeepsItsEigenvalues) {
  Place(TransferGeometry(kSum / 2, kSum / 2, kBend), TransferEnergy);
  const std::vector<double> start = datom;
  TransitionState(7, 0.01, 0, 1, 0);
  EXPECT_EQ(datom, start);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(ComResults.nPoints, 1);
  ASSERT_EQ(IRResults.size(), 9u);
  // Vibrations ascending, exactly one of them negative.
  EXPECT_LT(IRResults[0].rFrequency, -1.0);
  EXPECT_GT(IRResults[1].rFrequency, 1.0);
  EXPECT_LE(IRResults[1].rFrequency, IRResults[2].rFrequency);
  // The eigenvalues sum to the trace of the Hessian, here by second differences of the energy.
  double trace = 0, sum = 0;
  const double h = 1e-4;
  for (size_t q = 0; q < 9; ++q) {
    std::vector<double> x = start;
    x[q] += h;
    const double ep = TransferEnergy(x);
    x[q] -= 2 * h;
    trace += (ep - 2 * TransferEnergy(start) + TransferEnergy(x)) / (h * h);
  }
  for (const IRModeRecord &m : IRResults) {
    sum += m.rFrequency;
    EXPECT_EQ(m.rIntensity, 10.0);
  }
  EXPECT_NEAR(sum, trace, 1e-3 * std::fabs(trace));

  // A diatomic at the top of a double well: the stretch eigenvalue of the unweighted Cartesian
  // Hessian is twice the curvature along the bond, 2 (-4 a / w^2).
  Place({0, 0, 0, 0, 0, 1.1}, [](const std::vector<double> &x) {
    const double q = (Dist(x, 0, 1) - 1.1) / kWell;
    return kBarrier * (q * q - 1) * (q * q - 1);
  });
  TransitionState(0, 0.01, 10, 1, 0);
  ASSERT_EQ(IRResults.size(), 6u);
  EXPECT_NEAR(IRResults[0].rFrequency, -8 * kBarrier / (kWell * kWell), 0.05);
  for (size_t i = 1; i < 6; ++i) EXPECT_NEAR(IRResults[i].rFrequency, 0.0, 0.05) << i;
}

TEST_F(Search, TheFiniteDifferenceHessianLeavesTheResultsOfTheUndisplacedGeometry) {
  Place(TransferGeometry(1.27, 1.16, 94 * kDegree), TransferEnergy);
  SetSearchCoordinates();
  ModelScf();
  const double e = et, g2 = dt;
  const std::vector<double> start = datom, g = gradient;
  std::vector<double> H;
  FiniteDifferenceHessian(H);
  EXPECT_EQ(gModel.calls, 1 + 18);
  EXPECT_EQ(et, e);
  EXPECT_EQ(dt, g2);
  EXPECT_EQ(ComResults.rTotalEnergy, e);
  EXPECT_EQ(gradient, g);
  EXPECT_EQ(datom, start);
  EXPECT_EQ(H, format);
}

TEST_F(Search, AModeBeyondTheFreedomsStopsBeforeAnyCalculation) {
  for (int mode : {4, -1}) {
    SCOPED_TRACE(mode);
    Place(TransferGeometry(1.27, 1.16, 94 * kDegree), TransferEnergy);
    const std::vector<double> start = datom;
    EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [&] { TransitionState(mode, 0.01, 20); }));
    EXPECT_EQ(ErrorID(), kEmdFollowModeRange);
    EXPECT_EQ(gModel.calls, 0);
    EXPECT_EQ(datom, start);
    EXPECT_TRUE(zmt.empty());
  }
  EXPECT_NE(Texts().find("The mode (4) to be followed is greater than the degree of freedoms (3)."), std::string::npos);
}

TEST_F(Search, WithoutAHessianTheSearchEndsAtTheStart) {
  // None kept: the text, and no final calculation.
  Place(TransferGeometry(1.27, 1.16, 94 * kDegree), TransferEnergy);
  const std::vector<double> start = datom;
  TransitionState(1, 0.01, 20, 0);
  EXPECT_EQ(gModel.calls, 1);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(datom, start);
  EXPECT_NE(Texts().find("The Hessian doesn't exist.  Please use the Compute/Transition State menu item and try again."),
            std::string::npos);

  // A kept one that is not finite never forms a step.
  Place(start, TransferEnergy);
  format.assign(81, 1.0);
  format[40] = NAN;
  TransitionState(1, 0.01, 20, 0);
  EXPECT_EQ(gModel.calls, 2);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(datom, start);
  EXPECT_NE(Texts().find("the Hessian holds a value that is not a finite number"), std::string::npos);
}

TEST_F(Search, CalculationsWithoutFiniteResultsAreRejectedLikeOvershoots) {
  // A stiff Morse bond whose energy is undefined just beyond its minimum: the first steps from
  // the soft empirical Hessian overshoot into it and are taken back.
  static int undefined = 0;
  undefined = 0;
  Place({0, 0, 0, 0.95, 0, 0}, [](const std::vector<double> &x) {
    const double r = Dist(x, 0, 1);
    if (r > 1.02) {
      ++undefined;
      return std::nan("");
    }
    const double m = 1 - std::exp(-2.5 * (r - 1.0));
    return 400.0 * m * m;
  });
  Minimise(0.01, 50);
  EXPECT_GT(undefined, 0);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_NEAR(Dist(datom, 0, 1), 1.0, 1e-4);
  EXPECT_TRUE(std::isfinite(et));
}

TEST_F(Search, AStartWithoutAFiniteGradientFormsNoStepAndEndsThere) {
  // Only the first calculation has no finite result: no step can be formed from its gradient,
  // so the run ends at the start with its final calculation instead of stepping on by nothing.
  Place({0, 0, 0, 0.95, 0, 0}, [](const std::vector<double> &x) {
    return gModel.calls == 1 ? std::nan("") : 100.0 * (Dist(x, 0, 1) - 1.0) * (Dist(x, 0, 1) - 1.0);
  });
  const std::vector<double> start = datom;
  Minimise(0.01, 50);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(datom, start);
  EXPECT_EQ(gModel.calls, 2);
  EXPECT_NE(Texts().find("No step can be formed from the Hessian, the optimization terminates."), std::string::npos);
}

TEST_F(Search, AnEnergyThatRisesAtEveryCalculationEndsTheRunAtTheSmallestTrustRadius) {
  Place({0, 0, 0, 1.2, 0, 0}, [](const std::vector<double> &x) { return 10.0 * gModel.calls + x[0]; });
  Minimise(0.01, 1000);
  EXPECT_EQ(ComResults.fConverged, 0);
  // Each rejection at least halves the radius: 0.2 falls below 0.00001 within 15.
  EXPECT_LE(gModel.calls, 2 + 16);
  EXPECT_NE(Texts().find("The trust radius now is less than 0.00001, the optimization terminates."), std::string::npos);
}

TEST_F(Search, TrustRadiusFollowsTheRatioOfActualToPredictedChange) {
  struct Case {
    bool ts;
    double ratio, predicted, gnorm, dNorm, dMax, want;
  };
  const Case cases[] = {
      // A minimisation step at the radius with ratio 1.05 grows it by sqrt 2 twice, up to 0.5.
      {false, 1.05, -1.0, 10, 0.2, 0.2, 0.4},
      {false, 1.05, -1.0, 10, 0.3, 0.3, 0.5},
      // A good ratio grows the radius only for a step that reached it.
      {false, 1.3, -1.0, 10, 0.2 - 1e-7, 0.2, 0.2 * std::sqrt(2.0)},
      {false, 1.3, -1.0, 10, 0.1, 0.2, 0.2},
      // A poor ratio in a transition-state search halves the shorter of step and radius.
      {true, 0.05, -1.0, 10, 0.1, 0.2, 0.05},
      {true, 3.5, -1.0, 10, 0.3, 0.2, 0.1},
      // Tiny changes near a stationary point keep at least 0.1.
      {true, 0.0, -0.001, 1, 0.01, 0.02, 0.1},
  };
  for (const Case &c : cases) {
    TrustRadius t{c.dMax, c.ts ? 0.3 : 0.5, 0.00001};
    UpdateTrustRadius(c.ts, c.ratio, c.predicted, c.ratio * c.predicted, c.gnorm, c.dNorm, t);
    EXPECT_NEAR(t.dMax, c.want, 1e-12) << c.ts << " " << c.ratio;
  }
  // A rejection halves the shorter of step and radius, also when the step length is no number.
  TrustRadius t{0.2, 0.5, 0.00001};
  EXPECT_TRUE(HalveTrustRadius(NAN, t));
  EXPECT_DOUBLE_EQ(t.dMax, 0.1);
  EXPECT_TRUE(HalveTrustRadius(0.03, t));
  EXPECT_DOUBLE_EQ(t.dMax, 0.015);
  t.dMax = 0.000015;
  EXPECT_FALSE(HalveTrustRadius(1.0, t));
}

TEST_F(Search, AStepThatIsNotFiniteOrWouldLeaveFiniteCoordinatesIsRefused) {
  Build(2);
  TotalCoords = 6;
  const std::vector<double> start = datom;
  const double nanStep[6] = {0, 0, NAN, 0, 0, 0}, hugeStep[6] = {0, 0, 0, 1e308, 0, 0};
  datom[3] = 1e308;
  const std::vector<double> big = datom;
  EXPECT_FALSE(MoveAtoms(nanStep));
  EXPECT_FALSE(MoveAtoms(hugeStep));
  EXPECT_EQ(datom, big);
  const double step[6] = {0.1, 0, 0, 0, 0, -0.1};
  datom = start;
  EXPECT_TRUE(MoveAtoms(step));
  EXPECT_DOUBLE_EQ(datom[0], start[0] + 0.1);
  EXPECT_DOUBLE_EQ(datom[5], start[5] - 0.1);
  EXPECT_NE(Texts().find("the step holds a value that is not a finite number"), std::string::npos);
}

// Synchronous transit between the two minima of the double well, started off the midpoint.
TEST_F(Search, TransitWithEitherTangentReachesTheSaddle) {
  const std::vector<double> R = TransferGeometry(kSum / 2 - kWell / 2, kSum / 2 + kWell / 2, kBend);
  const std::vector<double> P = TransferGeometry(kSum / 2 + kWell / 2, kSum / 2 - kWell / 2, kBend);
  for (int tangent : {0, 1}) {
    SCOPED_TRACE(tangent);
    std::vector<double> start(9);
    for (size_t q = 0; q < 9; ++q) start[q] = 0.65 * R[q] + 0.35 * P[q];
    start[7] += 0.05;
    Place(start, TransferEnergy);
    geoR = R;
    geoP = P;
    Transit(tangent, 0.01, 60);
    EXPECT_EQ(ComResults.fConverged, 1);
    ExpectAtTransferSaddle();
    // Every calculation counts but the final one and the 18 of the central-difference Hessian.
    EXPECT_EQ(ComResults.nPoints, gModel.calls - 1 - 18);
    EXPECT_TRUE(geoR.empty());
    EXPECT_TRUE(geoP.empty());
  }
}

TEST_F(Search, TransitRefusesGeometriesThatDoNotFitAndPartialSelections) {
  const std::vector<double> R = TransferGeometry(1.0, 1.4, kBend), P = TransferGeometry(1.4, 1.0, kBend);
  struct Case {
    const char *what;
    std::vector<double> r, p;
    bool partial;
    EMD id;
  };
  std::vector<double> bad = P;
  bad[4] = INFINITY;
  const Case cases[] = {
      {"missing product", R, {}, false, kEmdTransitGeometry},
      {"short reactant", std::vector<double>(R.begin(), R.end() - 3), P, false, kEmdTransitGeometry},
      {"infinite product", R, bad, false, kEmdTransitGeometry},
      {"partial selection", R, P, true, kEmdTransitSelection},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Place(TransferGeometry(1.2, 1.2, kBend), TransferEnergy);
    geoR = c.r;
    geoP = c.p;
    if (c.partial) {
      // A fourth atom outside the quantum region.
      atom.push_back(AtomRecord{});
      atom.back().unselected = 1;
      atom.back().atnum = 1;
      natoms = 4;
      datom.resize(12, 5.0);
      geoR.resize(12, 5.0);
      geoP.resize(12, 5.0);
    }
    EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [&] { Transit(0, 0.01, 20); }));
    EXPECT_EQ(ErrorID(), c.id);
    EXPECT_EQ(gModel.calls, 0);
    EXPECT_TRUE(geoR.empty());
  }
  EXPECT_NE(Texts().find("Sorry, mixed model isn't available for searching transition states"), std::string::npos);
}

TEST_F(Search, TransitGeometriesArriveInAngstromAndAreComparedInTheWorkingUnit) {
  // A method of the bohr family, the start equal to the reactant: the quadratic tangent finds
  // the current geometry on the reactant only once the reactant is in bohr.
  const std::vector<double> R = TransferGeometry(1.0, 1.4, kBend), P = TransferGeometry(1.4, 1.0, kBend);
  std::vector<double> start = R;
  for (double &v : start) v *= 1.889725985;
  Place(start, TransferEnergy);
  extra->method = 1;
  geoR = R;
  geoP = P;
  Transit(1, 0.01, 1);
  EXPECT_NE(Texts().find("Current geometry if so close to the reactant, but transition state still isn't found; please "
                         "choose LST and try it again."),
            std::string::npos);
}

TEST(MinimisationStep, AStepWhoseGradientRoseIsKeptWhenItLoweredTheEnergyByAQuarterOfThePrediction) {
  // The trust-region acceptance bound: at least 1/4 of the predicted lowering; beyond twice the
  // prediction the quadratic model no longer describes the step.
  const struct {
    double actual, ratio;
    bool kept;
  } cases[] = {{-1e-3, 0.25, true},  {-1e-3, 0.3, true},   {-1e-3, 1.0, true},   {-1e-3, 2.0, true},
               {-1e-3, 0.249, false}, {-1e-3, 2.01, false}, {1e-3, 1.0, false},   {0.0, 1.0, false},
               {-1e-3, std::nan(""), false}};
  for (const auto &c : cases)
    EXPECT_EQ(MinimisationStepHolds(c.actual, c.ratio), c.kept) << c.actual << " " << c.ratio;
}

}  // namespace
}  // namespace motion_test
