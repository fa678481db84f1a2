// Restricted open shells at an exactly degenerate level (half-electron, and a CI after it whose
// active orbitals hold the whole degenerate sets): the SCF puts one component of the level
// doubly and another singly occupied and breaks the symmetry in one of a continuum of
// orientations of nearly equal SCF energy. The reported energy then has a kink at the symmetric
// geometry, and the gradient sent must lie between its one-sided derivatives, in every family
// (the CNDO/INDO/ZINDO family sent hundreds to thousands of kcal/(mol A) there). The one-sided
// derivatives are second-order differences, (-3 E(0) + 4 E(+-h) - E(+-2h)) / +-2h, extrapolated
// to zero step from h and h / 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/gradient_jobs.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kStep = 0.01;  // A
// How well the extrapolated one-sided derivatives resolve the derivatives (kcal/(mol A)). At
// h = 0.01 A the plain ones missed them by up to 0.26 (CNDO/2 methoxy C x: 3.087, 3.282, 3.335
// and 3.354 at h = 0.01, 0.005, 0.0025 and 0.00125 A, analytic 3.347): truncation error. The
// extrapolated ones from 0.01 and 0.005 A meet the analytic values within 0.006, and in the
// three rows the plain ones missed most (CNDO/2 methoxy C x and H x, AM1 methoxy H x) move by at
// most 0.003 when taken from 0.02 and 0.01 A instead.
constexpr double kMargin = 0.05;
// Steeper than any slope of these molecules' surfaces (kcal/(mol A); they reach about 250).
constexpr double kSteepest = 1000;
// How far apart (kcal/mol) two geometries may report one state: the state is chosen among the
// orientations of a near-continuous level only to the half-electron correction's uncertainty
// (1e-3 kcal/mol) on either side (the MNDO NF3+ quartet at C3v and 1e-6 A off: 1.4e-3 apart).
constexpr double kChoiceSpread = 2e-3;

std::vector<Atom> Methoxy() {
  return {{6, 0, 0, 0}, {8, 0, 0, 1.38}, {1, 1.037, 0, -0.367}, {1, -0.5185, 0.898068, -0.367},
          {1, -0.5185, -0.898068, -0.367}};
}

// C5H5 at D5h: C-C 1.42 A, C-H 1.08 A.
std::vector<Atom> Cyclopentadienyl() {
  std::vector<Atom> atoms;
  const double ringRadius = 1.42 / (2 * std::sin(M_PI / 5)), hydrogenRadius = ringRadius + 1.08;
  for (int z : {6, 1})
    for (int k = 0; k < 5; ++k) {
      const double a = 2 * M_PI * k / 5, r = z == 6 ? ringRadius : hydrogenRadius;
      atoms.push_back({z, r * std::cos(a), r * std::sin(a), 0});
    }
  return atoms;
}

// A planar ring CnHn with C-C cc and C-H 1.08 A, carbons first.
std::vector<Atom> Ring(int n, double cc) {
  std::vector<Atom> atoms;
  const double ringRadius = cc / (2 * std::sin(M_PI / n)), hydrogenRadius = ringRadius + 1.08;
  for (int z : {6, 1})
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n, r = z == 6 ? ringRadius : hydrogenRadius;
      atoms.push_back({z, r * std::cos(a), r * std::sin(a), 0});
    }
  return atoms;
}

// NH3 at C3v, N-H 1.03 A, the hydrogens 0.4 A below the nitrogen.
std::vector<Atom> AmmoniaC3v() {
  return {{7, 0, 0, 0}, {1, 0.9491575212, 0, -0.4}, {1, -0.4745787606, 0.8219945255, -0.4},
          {1, -0.4745787606, -0.8219945255, -0.4}};
}

// NH3 at D3h, N-H 1.01 A.
std::vector<Atom> AmmoniaD3h() {
  return {{7, 0, 0, 0}, {1, 1.01, 0, 0}, {1, -0.505, 0.8746856578, 0}, {1, -0.505, -0.8746856578, 0}};
}

// CF4 at Td, C-F 1.33 A.
std::vector<Atom> TetrafluoromethaneTd() {
  const double d = 0.767875858;
  return {{6, 0, 0, 0}, {9, d, d, d}, {9, d, -d, -d}, {9, -d, d, -d}, {9, -d, -d, d}};
}

std::vector<Atom> MethylD3h() {
  return {{6, 0, 0, 0}, {1, 1.079, 0, 0}, {1, -0.5395, 0.934441, 0}, {1, -0.5395, -0.934441, 0}};
}

struct Case {
  const char *method;
  const char *molecule;
  std::vector<Atom> atoms;
  int multiplicity;
  std::vector<int> coordinates;  // atom * 3 + axis
  int ci = frontend::kCINone;
  int occupied = 0, virtuals = 0;
  double convergence = 1e-8;  // kcal/mol
  double step = kStep;        // A
  int charge = 0;
  bool uhf = false;
  int cycles = frontend::kDefaultScfCycles;  // the SCF cycle limit
};


JobOutcome RunOn(const Case &c, const std::vector<Atom> &atoms) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(c.method);
  req.multiplicity = c.multiplicity;
  req.charge = c.charge;
  req.uhf = c.uhf;
  req.scfCycles = c.cycles;
  if (c.ci != frontend::kCINone) {
    req.ciMethod = c.ci;
    req.ciOccupied = c.occupied, req.ciVirtual = c.virtuals;
  }
  SetAtoms(req, atoms);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = c.convergence;
  return RunJob(req, job, "degenerateshell");
}

// Runs the job at each shift of a line (A) and expects the reported energy to change between
// neighbouring points by no more than kSteepest and kChoiceSpread allow: a jump means one side
// reports a state the other does not reach.
void ExpectContinuous(const std::vector<double> &shifts, const std::function<JobOutcome(double)> &runAt,
                      bool converged) {
  std::vector<double> energies;
  for (double shift : shifts) {
    const JobOutcome r = runAt(shift);
    ASSERT_TRUE(r.ok) << r.ending;
    if (converged) {
      EXPECT_EQ(r.answers.fConverged, 1);
    }
    energies.push_back(r.answers.rTotalEnergy);
  }
  for (size_t k = 1; k < shifts.size(); ++k) {
    const double allowed = kSteepest * std::fabs(shifts[k] - shifts[k - 1]) + kChoiceSpread;
    EXPECT_LT(std::fabs(energies[k] - energies[k - 1]), allowed)
        << "between " << shifts[k - 1] << " and " << shifts[k] << " A";
  }
}

// The heat of formation orlorun reports for the XYZ text `xyz` written to a file in `dir`, with
// `options`, as a person runs it.
double PersonHeat(const std::string &dir, const std::string &options, const std::string &xyz) {
  std::ofstream(dir + "/m.xyz") << xyz;
  const PersonRun r = Person(options + " --json m.xyz", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return NumberAfter(r.out, "\"heat_of_formation\": ");
}

class DegenerateShellGradient : public ::testing::TestWithParam<Case> {};

TEST_P(DegenerateShellGradient, LiesBetweenTheOneSidedDerivatives) {
  const Case &c = GetParam();
  const JobOutcome base = RunOn(c, c.atoms);
  ASSERT_TRUE(base.ok) << base.ending;
  // The CNDO/INDO/ZINDO SCF settles on a stationary orientation (the CNDO/INDO methyl quartet
  // drifted along it for its 500 cycles and sent the gradient of no state).
  if (GammaFamily(c.method)) {
    EXPECT_EQ(base.answers.fConverged, 1);
  }
  ASSERT_GE(base.gradients.size(), 3 * c.atoms.size());
  const double perAngstrom = PerAngstrom(c.method);
  for (int q : c.coordinates) {
    const auto energyAt = [&](double shift) {
      const JobOutcome r = RunOn(c, Moved(c.atoms, q, shift));
      EXPECT_TRUE(r.ok) << r.ending;
      return r.answers.rTotalEnergy;
    };
    const double e0 = base.answers.rTotalEnergy;
    // The one-sided derivative at step h towards sign, and its extrapolation to zero step from
    // h and h / 2, which removes the h^2 term of its truncation error.
    const auto oneSided = [&](double sign, double h) {
      return sign * (-3 * e0 + 4 * energyAt(sign * h) - energyAt(sign * 2 * h)) / (2 * h);
    };
    const auto extrapolated = [&](double sign) {
      return (4 * oneSided(sign, c.step / 2) - oneSided(sign, c.step)) / 3;
    };
    const double forward = extrapolated(1), backward = extrapolated(-1);
    const double analytic = base.gradients[static_cast<size_t>(q)] * perAngstrom;
    std::printf("[ table ] %-6s %-18s CI %d coordinate %2d: analytic %9.3f, one-sided %9.3f and %9.3f kcal/(mol A)\n",
                c.method, c.molecule, c.ci, q, analytic, backward, forward);
    // A jump in the energy through the symmetric point (a state its neighbours do not reach) shows
    // as one-sided derivatives of thousands, which may bracket any gradient.
    EXPECT_LT(std::max(std::fabs(forward), std::fabs(backward)), kSteepest) << "coordinate " << q;
    EXPECT_GE(analytic, std::min(forward, backward) - kMargin) << "coordinate " << q;
    EXPECT_LE(analytic, std::max(forward, backward) + kMargin) << "coordinate " << q;
  }
}

std::string Name(const ::testing::TestParamInfo<Case> &info) {
  std::string n = std::string(info.param.method) + "_" + info.param.molecule +
                  (info.param.ci == frontend::kCIMicrostates ? "_microstates"
                   : info.param.ci == frontend::kCISingles  ? "_singles"
                                                            : "") +
                  (info.param.uhf ? "_uhf" : "");
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return n;
}

// The NDDO family for contrast: its SCF keeps a mirror plane there.
INSTANTIATE_TEST_SUITE_P(
    Families, DegenerateShellGradient,
    ::testing::Values(Case{"CNDO", "methoxy C3v", Methoxy(), 2, {0, 6}},
                      Case{"INDO", "methoxy C3v", Methoxy(), 2, {0, 6}},
                      Case{"ZINDOS", "methoxy C3v", Methoxy(), 2, {0, 6}},
                      Case{"AM1", "methoxy C3v", Methoxy(), 2, {0, 6}},
                      // The active orbitals: the doubly and the singly occupied component of the
                      // level, and the three lowest unoccupied, the last two another such level.
                      Case{"INDO", "methoxy C3v", Methoxy(), 2, {0, 6}, frontend::kCIMicrostates, 2, 3},
                      // Singles over the same orbitals: the displaced SCFs stopped on saddles of
                      // the orientation, and H along x was 3 to 5 outside.
                      Case{"INDO", "methoxy C3v", Methoxy(), 2, {0, 6}, frontend::kCISingles, 2, 3},
                      Case{"CNDO", "methoxy C3v", Methoxy(), 2, {0, 6}, frontend::kCISingles, 2, 3},
                      Case{"CNDO", "cyclopentadienyl", Cyclopentadienyl(), 2, {0}},
                      // One component of e' doubly, the other singly occupied with a1' and a2''.
                      // CNDO/INDO: the symmetric geometry also holds an orientation 0.16 kcal/mol
                      // lower in reported energy that no geometry near it keeps (a maximum of the
                      // SCF energy, stationary by symmetry alone); the one reported there was
                      // that, and the differences had to be taken within 2.5e-6 A.
                      Case{"CNDO", "methyl quartet D3h", MethylD3h(), 4, {0, 1, 4}, frontend::kCINone, 0, 0, 1e-8,
                           1e-3},
                      Case{"INDO", "methyl quartet D3h", MethylD3h(), 4, {0, 1, 4}, frontend::kCINone, 0, 0, 1e-8,
                           1e-3},
                      Case{"ZINDOS", "methyl quartet D3h", MethylD3h(), 4, {0, 1, 4}},
                      Case{"INDO", "cyclopentadienyl", Cyclopentadienyl(), 2, {0}},
                      Case{"AM1", "cyclopentadienyl", Cyclopentadienyl(), 2, {0}},
                      // MINDO/3, with integrals and a gradient of its own.
                      Case{"MINDO3", "methoxy C3v", Methoxy(), 2, {0, 6}},
                      Case{"MINDO3", "cyclopentadienyl", Cyclopentadienyl(), 2, {0}},
                      // A degenerate level with one electron (e'' of the cyclopropenyl radical): the
                      // SCF breaks the symmetry and its images under the symmetry have one energy
                      // at the symmetric geometry. The geometries
                      // around it reach the image their distortion lowers; the state reported
                      // there was one whose gradient along C2 x was 92 kcal/(mol A) above both
                      // one-sided derivatives in AM1.
                      Case{"AM1", "cyclopropenyl", Ring(3, 1.38), 2, {1, 3, 4}, frontend::kCINone, 0, 0, 1e-10, 1e-3},
                      Case{"MNDO", "cyclopropenyl", Ring(3, 1.38), 2, {3}, frontend::kCINone, 0, 0, 1e-10, 1e-3},
                      Case{"MINDO3", "cyclopropenyl", Ring(3, 1.38), 2, {3}, frontend::kCINone, 0, 0, 1e-10, 1e-3},
                      Case{"CNDO", "cyclopropenyl", Ring(3, 1.38), 2, {3}, frontend::kCINone, 0, 0, 1e-10, 1e-3},
                      // The cation's singly occupied eg level has two orientations at D4h, the
                      // one of lower SCF energy higher in the energy reported.
                      Case{"MINDO3", "cyclobutadiene cation", Ring(4, 1.40), 2, {13}, frontend::kCINone, 0, 0, 1e-10,
                           1e-4, 1},
                      Case{"PM3", "cyclobutadiene cation", Ring(4, 1.40), 2, {5}, frontend::kCINone, 0, 0, 1e-10, 1e-3,
                           1},
                      // Unrestricted: the quartet cation breaks the C3v symmetry, its images one
                      // energy there. With exchanges alone the points 1e-4 A off on one side
                      // stayed on an image the distortion raises (MNDO N x: -160.1 against 320.2
                      // on both sides).
                      Case{"MNDO", "ammonia cation quartet", AmmoniaC3v(), 4, {0, 9}, frontend::kCINone, 0, 0, 1e-10,
                           1e-4, 1, true},
                      // Restricted, at D3h: one displaced SCF of the check at the symmetric point
                      // stopped just short of its limit, and the gradient of the state in hand was
                      // sent unchecked (N x: -85.5 against 171.0 on both sides).
                      Case{"MINDO3", "ammonia cation quartet D3h", AmmoniaD3h(), 4, {0, 3}, frontend::kCINone, 0, 0,
                           1e-8, 1e-4, 1},
                      // The CF4 cation's hole in a fluorine lone pair: the orientation of the pair
                      // is a near-continuum of solutions along which the cycles stop wherever
                      // their steps become small, up to 0.005 kcal/mol above its bottom, and the
                      // points off Td reported such states (ZINDO/S, C x: -31.6 against one-sided
                      // differences of -0.01 and 5.8 at 1e-4 A; F y: 480.4 against 446.7 and 469.0).
                      Case{"ZINDOS", "tetrafluoromethane cation", TetrafluoromethaneTd(), 2, {0, 4},
                           frontend::kCINone, 0, 0, 1e-10, 1e-4, 1, true}),
    Name);

// At the symmetric point itself a level whose orientation is nearly a continuum (the E x e level
// of cyclopentadienyl) has orientations a few 0.001 kcal/mol apart, and from about 1e-5 A off it
// each distortion turns the orientation its own way: the reported energy has no derivative
// there, and the analytic gradient of the orientation in hand is that of none its neighbours
// report (AM1, C2 x: 52.4 kcal/(mol A) against one-sided differences of 19.6 and -42.8 at
// 1e-4 A; CNDO/2, C2 x: 1018 against 171 and -140). The gradient sent lies between the plain
// one-sided differences at 1e-4 A, in every coordinate of the table, and like the gradient of
// any energy of the molecule's shape alone it has no net torque (the gradient taken between the
// differences with no net force alone had 18.5 kcal/mol in AM1).
// The job of c, converged, and at +-1e-4 A along each of c.coordinates: each gradient component
// sent lies within the plain one-sided differences of the reported energy, or outside them by no
// more than `allowance` kcal/(mol A); the gradient has no net torque.
void ExpectSentWithinOneSidedDifferences(const Case &c, double allowance,
                                         const std::function<void(const JobOutcome &)> &alsoAtThePoint = {}) {
  const JobOutcome base = RunOn(c, c.atoms);
  ASSERT_TRUE(base.ok) << base.ending;
  EXPECT_EQ(base.answers.fConverged, 1);
  ASSERT_GE(base.gradients.size(), 3 * c.atoms.size());
  if (alsoAtThePoint) alsoAtThePoint(base);
  double centre[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
  for (const Atom &a : c.atoms)
    for (int k = 0; k < 3; ++k) centre[k] += (k == 0 ? a.x : k == 1 ? a.y : a.zz) / static_cast<double>(c.atoms.size());
  for (size_t i = 0; i < c.atoms.size(); ++i) {
    const double r[3] = {c.atoms[i].x - centre[0], c.atoms[i].y - centre[1], c.atoms[i].zz - centre[2]};
    const double *g = &base.gradients[3 * i];
    for (int k = 0; k < 3; ++k)
      torque[k] += (r[(k + 1) % 3] * g[(k + 2) % 3] - r[(k + 2) % 3] * g[(k + 1) % 3]) * PerAngstrom(c.method);
  }
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(torque[k], 0.0, 0.01) << c.method << " torque axis " << k;
  constexpr double h = 1e-4;
  for (int q : c.coordinates) {
    const JobOutcome plus = RunOn(c, Moved(c.atoms, q, h)), minus = RunOn(c, Moved(c.atoms, q, -h));
    ASSERT_TRUE(plus.ok && minus.ok) << plus.ending << minus.ending;
    const double forward = (plus.answers.rTotalEnergy - base.answers.rTotalEnergy) / h;
    const double backward = (base.answers.rTotalEnergy - minus.answers.rTotalEnergy) / h;
    const double sent = base.gradients[static_cast<size_t>(q)] * PerAngstrom(c.method);
    std::printf("[ table ] %-6s %-18s coordinate %d: sent %9.3f, one-sided %9.3f and %9.3f kcal/(mol A)\n",
                c.method, c.molecule, q, sent, backward, forward);
    EXPECT_GE(sent, std::min(forward, backward) - allowance) << c.method << " coordinate " << q;
    EXPECT_LE(sent, std::max(forward, backward) + allowance) << c.method << " coordinate " << q;
  }
}

TEST(DegenerateShellGradient, AtANearContinuousLevelLiesBetweenTheOneSidedDifferences) {
  for (const char *method : {"AM1", "CNDO"})
    ExpectSentWithinOneSidedDifferences(
        {method, "cyclopentadienyl", Ring(5, 1.40), 2, {0, 1, 3, 4}, frontend::kCINone, 0, 0, 1e-10}, kMargin);
}

// The cycloheptatrienyl radical's e2'' level at D7h: the analytic gradient of the orientation in
// hand missed the one-sided differences by less than a quarter of their spread and was sent, but
// by as much at every step (AM1, C7 x: -36.5 kcal/(mol A) against -26.4 and 72.3 at 1e-5 A, -28.0
// and 72.3 at 1e-4 A, -27.4 and 71.5 at 1e-3 A): it is the derivative of no branch the neighbours
// reach, where the curvature of a branch moves its differences in proportion to the step.
// The job's spins are those of its own state, not of the last displaced geometry the check ran
// (the hydrogen of the last coordinate, moved out of the plane, took a spin of 1e-13): in the
// plane the hydrogens' s orbitals lie in the node of the odd electron's pi level, and carry none.
TEST(DegenerateShellGradient, AtASevenFoldRingLiesBetweenTheOneSidedDifferences) {
  ExpectSentWithinOneSidedDifferences(
      {"AM1", "cycloheptatrienyl", Ring(7, 1.40), 2, {18}, frontend::kCINone, 0, 0, 1e-10}, kMargin,
      [](const JobOutcome &point) {
        ASSERT_EQ(point.spins.size(), 14u);
        for (size_t i = 7; i < 14; ++i) EXPECT_LT(std::fabs(point.spins[i]), 1e-20) << "hydrogen " << i;
      });
}

// The CF3 quartet at D3h holds its hole on one fluorine; 1e-4 A off, the lowest state is either
// the continuation of that one or an image with the hole on another fluorine. The runs from the
// images had converged to the symmetric state 19 kcal/mol above (the Fock matrix read the
// populations of the state they were imaged from), so the neighbours along a fluorine's x both
// stayed on the image the distortion raises, and the gradient sent at D3h lay 69 (AM1) and 7.1
// (MNDO) kcal/(mol A) outside their differences. The branches are curved over 1e-4 A (up to
// 1.3 kcal/(mol A) between the plain difference and the derivative): kCurvature allows for it.
TEST(DegenerateShellGradient, AtAnAx3QuartetLiesBetweenTheOneSidedDifferences) {
  constexpr double kCurvature = 1.0;
  const double y = 1.32 * std::sin(M_PI / 3);
  for (const char *method : {"AM1", "MNDO"})
    ExpectSentWithinOneSidedDifferences({method, "CF3 quartet D3h",
                                         {{6, 0, 0, 0}, {9, 1.32, 0, 0}, {9, -0.66, y, 0}, {9, -0.66, -y, 0}}, 4,
                                         {6, 9}, frontend::kCINone, 0, 0, 1e-10},
                                        kCurvature);
}

// The MNDO NF3+ quartet at C3v (N-F 1.37 A, 15 degrees out of the plane), from geometry files as
// a person runs them, shares its spin between two fluorines. 1e-4 A off along the nitrogen's x
// the lowest state is an image of it whose cycles, started from the image, swung about the
// saddle beside it for their 250 cycles without converging, and that neighbour stayed on another
// image: the nitrogen's x gradient sent (31.6 kcal/(mol A)) lay 94 outside the differences of
// the two neighbours (-63.1 and -63.4). The branches curve over the step (kCurvature).
TEST(DegenerateShellGradient, AtAC3vQuartetLiesBetweenTheOneSidedDifferences) {
  constexpr double kCurvature = 3.5, h = 1e-4;
  const std::string dir = FreshDir("nf3q");
  const auto Run = [&](double shift, bool gradients) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "4\nNF3+\nN %.12f 0 0\nF 1.323318382016 0 -0.354582091790\n"
                  "F -0.661659191008 1.146027336121 -0.354582091790\n"
                  "F -0.661659191008 -1.146027336121 -0.354582091790\n",
                  shift);
    std::ofstream(dir + "/nf3.xyz") << text;
    const PersonRun r = Person(std::string("--method MNDO --charge 1 --multiplicity 4 --json ") +
                                   (gradients ? "--gradients " : "") + "nf3.xyz",
                               dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  const std::string point = Run(0.0, true);
  const double heat = NumberAfter(point, "\"heat_of_formation\": ");
  const double sent = NumberAfter(point, "\"atoms\": [[");
  const double forward = (NumberAfter(Run(h, false), "\"heat_of_formation\": ") - heat) / h;
  const double backward = (heat - NumberAfter(Run(-h, false), "\"heat_of_formation\": ")) / h;
  EXPECT_GE(sent, std::min(forward, backward) - kCurvature) << forward << " " << backward;
  EXPECT_LE(sent, std::max(forward, backward) + kCurvature) << forward << " " << backward;
}

// The reported energy of the methyl quartet along a line through D3h, at 0, +-1e-6, +-1e-5,
// +-1e-4 and +-1e-3 A: between neighbouring points it changes by no more than the steepest slope
// of the surface allows. The one-sided derivatives of the table above, at 1e-3 A, reach 490
// kcal/(mol A); the solution the SCF reported at D3h lay 0.16 kcal/mol below the one it reached
// 1e-6 A away, a slope of 1.6e5 over that interval, and 0.06 kcal/mol jumps within 2e-5 A near
// 1e-4 A were a slope of 3e3.
TEST(DegenerateShellEnergy, IsContinuousThroughTheSymmetricGeometry) {
  const std::vector<double> shifts{-1e-3, -1e-4, -1e-5, -1e-6, 0.0, 1e-6, 1e-5, 1e-4, 1e-3};
  for (const char *method : {"CNDO", "INDO", "ZINDOS"})
    for (int q : {0, 1, 4}) {
      SCOPED_TRACE(std::string(method) + " coordinate " + std::to_string(q));
      const Case c{method, "methyl quartet D3h", MethylD3h(), 4, {q}};
      ExpectContinuous(shifts, [&](double shift) { return RunOn(c, Moved(c.atoms, q, shift)); }, false);
    }
}

// The cyclopropenyl radical (e'' with one electron) along C2 x through D3h, at the default limit
// and at 1e-10: the CNDO/INDO/ZINDO rule (the orientation of lowest SCF energy) gives one branch
// on both sides. The orientation with the electron on one carbon is a maximum of the SCF energy
// along the level's orientation, stationary by symmetry alone: INDO reported it at D3h, 0.49
// kcal/mol below the orientation with a node through one carbon that every point 1e-6 A away
// reached, and ZINDO/S at +1e-6 A, 0.70 below its neighbours.
struct RingScan {
  const char *method;
  int members, charge, q;
  std::vector<double> shifts;
  double limit;
};

std::vector<RingScan> RingScans() {
  const std::vector<double> near{-1e-4, -1e-5, -1e-6, 0.0, 1e-6, 1e-5, 1e-4};
  std::vector<RingScan> scans;
  for (double limit : {1e-5, 1e-10}) {
    for (const char *method : {"CNDO", "INDO", "ZINDOS"}) scans.push_back({method, 3, 0, 3, near, limit});  // C2 x
    // The NDDO family: the MNDO cyclobutadiene anion 1e-3 A off D4h settled the orientation of
    // lower reported energy, a saddle of the SCF energy, into the other one, 0.15 kcal/mol higher.
    scans.push_back({"MNDO", 4, -1, 3, {-1.1e-3, -1e-3, -9e-4, -8e-4}, limit});
    // The benzene cation along C1 y: its pure pi hole at D6h is a saddle of the SCF energy that the
    // symmetry holds, beside the lower solution whose hole is shared with a sigma orbital (0.07
    // kcal/mol lower in SCF energy; with the correction 1.6 higher in CNDO/2). Turns whose cycles
    // passed the saddle on their way were stopped there: CNDO/2 reported the saddle from D6h to
    // 1e-5 A off it and the other solution at 1e-4 A, 1.57 kcal/mol apart; INDO jumped by 0.078
    // between 1e-6 and 1e-5 A.
    for (const char *method : {"CNDO", "INDO"}) scans.push_back({method, 6, 1, 1, near, limit});
    // Along C3 x in INDO the two lie 1.3e-4 kcal/mol apart in SCF energy, 0.08 with the
    // correction, and the saddle's gradient is zero by symmetry (the ring's plane): the settling
    // left it where rounding put that gradient above its tolerance, at D6h, and not 1e-5 A off.
    scans.push_back({"INDO", 6, 1, 6, {0.0, 1e-5}, limit});
  }
  return scans;
}

class RingRadicalEnergy : public ::testing::TestWithParam<RingScan> {};

TEST_P(RingRadicalEnergy, IsContinuousThroughTheSymmetricGeometry) {
  const RingScan &scan = GetParam();
  Case c{scan.method, "ring", Ring(scan.members, scan.members == 3 ? 1.38 : 1.40), 2, {scan.q}};
  c.convergence = scan.limit;
  c.charge = scan.charge;
  ExpectContinuous(scan.shifts, [&](double shift) { return RunOn(c, Moved(c.atoms, scan.q, shift)); }, true);
}

INSTANTIATE_TEST_SUITE_P(Rings, RingRadicalEnergy, ::testing::ValuesIn(RingScans()),
                         [](const ::testing::TestParamInfo<RingScan> &info) {
                           const RingScan &s = info.param;
                           return std::string(s.method) + "_C" + std::to_string(s.members) + "_charge" +
                                  (s.charge < 0 ? "m" : "") + std::to_string(std::abs(s.charge)) +
                                  "_q" + std::to_string(s.q) + (s.limit < 1e-6 ? "_limit1e10" : "_limit1e5");
                         });

// The solution an open shell reports does not depend on the SCF limit: the default limit and
// 1e-10 kcal/mol report the same converged state. Chosen at the job's limit, they differed: the
// CNDO/2 benzene cation at D6h by 1.6 kcal/mol (the pure pi hole, a saddle of the SCF energy, at
// the default limit) and the ZINDO/S NH3+ quartet at D3h by 0.041. With CI in the NDDO family the
// cycles drift along a nearly continuous orientation of the level, and the loose limit stopped
// them on the way: the AM1 cycloheptatrienyl radical 1e-3 A off D7h, singles CI, 59.46 kcal/mol
// at the default limit, 61.20 at 1e-10; every microstate, 53.89 and 57.12.
TEST(DegenerateShellEnergy, DoesNotDependOnTheLimit) {
  const std::vector<Atom> cycloheptatrienyl = Moved(Ring(7, 1.40), 18, -1e-3);
  const std::vector<Case> cases{
      {"CNDO", "benzene cation D6h", Ring(6, 1.40), 2, {}, frontend::kCINone, 0, 0, 1e-8, kStep, 1},
      {"ZINDOS", "NH3+ quartet D3h", {{7, 0, 0, 0}, {1, 0, 1.03, 0}, {1, -0.8920061659, -0.515, 0}, {1, 0.8920061659, -0.515, 0}}, 4, {}, frontend::kCINone, 0, 0, 1e-8, kStep, 1},
      {"AM1", "cycloheptatrienyl singles CI", cycloheptatrienyl, 2, {}, frontend::kCISingles, 2, 2},
      {"AM1", "cycloheptatrienyl microstate CI", cycloheptatrienyl, 2, {}, frontend::kCIMicrostates, 2, 2},
      // Within 0.01 A of a mirror plane: the state continued from the symmetric geometry's was
      // converged at the job's limit and reached 46.44 kcal/mol at the default limit only.
      {"MNDOD", "CF3 quartet near a mirror plane",
       {{6, 0, 0, 0}, {9, -0.5540225648, 1.2709365838, -0.0602147227}, {9, -0.8338083254, -1.0468019577, -0.0421931595},
        {9, 1.3703279821, -0.2343750002, -0.0253905635}},
       4, {}}};
  for (Case c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.molecule);
    double energies[2], heats[2];
    for (int k = 0; k < 2; ++k) {
      c.convergence = k == 0 ? 1e-5 : 1e-10;
      const JobOutcome r = RunOn(c, c.atoms);
      ASSERT_TRUE(r.ok) << r.ending;
      EXPECT_EQ(r.answers.fConverged, 1);
      energies[k] = r.answers.rTotalEnergy;
      heats[k] = r.answers.rHeatOfFormation;
    }
    EXPECT_NEAR(energies[1], energies[0], 0.005);
    EXPECT_NEAR(heats[1], heats[0], 0.005);
  }
}

// A tighter limit reports no higher state than a looser one: where the solution chosen cannot be
// converged to 1e-10 kcal/mol (an MNDO/d CF3 quartet near planarity, at 47.54 kcal/mol),
// it is reported unconverged, with the warning; the search run again at 1e-10 reached 71.40,
// unconverged too.
TEST(DegenerateShellEnergy, ATighterLimitReportsNoHigherState) {
  Case c{"MNDOD", "CF3 quartet",
         {{6, 0, 0, 0}, {9, 0.8630712622, 0.9800887854, 0.0703795332}, {9, -1.2949798691, 0.0828405364, -0.0213471148},
          {9, 0.4110872779, -1.2675780390, -0.0000134299}},
         4, {}};
  double heats[2];
  for (int k = 0; k < 2; ++k) {
    c.convergence = k == 0 ? 1e-5 : 1e-10;
    const JobOutcome r = RunOn(c, c.atoms);
    ASSERT_TRUE(r.ok) << r.ending;
    heats[k] = r.answers.rHeatOfFormation;
  }
  EXPECT_LE(heats[1], heats[0] + 0.01);
}

// The MNDO CF3 quartet (C-F 1.32 A) along the x of one fluorine through D3h, at both limits.
// Its lowest solution has the spin on one fluorine (1.08 electrons), some 15 kcal/mol below the
// one shared over the three; the search did not reach it, and 2e-4 to 3e-4 A off D3h, on one side
// of it or the other, landed on a nearly C2v solution 2.8 kcal/mol above its neighbours'.
TEST(DegenerateShellEnergy, Ax3QuartetIsContinuousThroughTheSymmetricGeometry) {
  const double y = 0.66 * std::sqrt(3.0);
  Case c{"MNDO", "CF3 quartet D3h", {{6, 0, 0, 0}, {9, 1.32, 0, 0}, {9, -0.66, y, 0}, {9, -0.66, -y, 0}}, 4, {6}};
  for (double limit : {1e-5, 1e-10}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    c.convergence = limit;
    ExpectContinuous({-4e-4, -3e-4, -2e-4, -1e-4, 0.0, 2e-4, 3e-4, 5e-4},
                     [&](double shift) { return RunOn(c, Moved(c.atoms, 6, shift)); }, true);
  }
}

// The CCl3 quartet (C-Cl 1.76 A) along the y of one chlorine through D3h. Its lowest solution
// known has the spin on one chlorine. AM1 reported at D3h one with the spin shared by two
// chlorines, 9.0 kcal/mol higher, which the points 1e-5 and 1e-4 A away left (the search's lowest
// first round led no lower); MNDO reported the spin on one chlorine at D3h and, at 1e-5 and 1e-4
// A, the one shared over the three, 6.4 kcal/mol higher (which solutions the search's trials
// reach turned with the orientation the distortion gives the nearly degenerate levels).
TEST(DegenerateShellEnergy, ChlorineQuartetIsContinuousThroughTheSymmetricGeometry) {
  const double y = 0.88 * std::sqrt(3.0);
  for (const char *method : {"AM1", "MNDO"}) {
    SCOPED_TRACE(method);
    const Case c{method, "CCl3 quartet D3h", {{6, 0, 0, 0}, {17, 1.76, 0, 0}, {17, -0.88, y, 0}, {17, -0.88, -y, 0}}, 4, {4}};
    ExpectContinuous({-1e-4, -1e-5, -1e-6, 0.0, 1e-6, 1e-5, 1e-4},
                     [&](double shift) { return RunOn(c, Moved(c.atoms, 4, shift)); }, true);
  }
}

// The MNDO SiF3 quartet (Si-F 1.60 A) through D3h along the x of one fluorine, from geometry files
// as a person runs them: the search at D3h ended on the spin shared by two fluorines, 1.86 kcal/mol
// above the spin on one fluorine that the point 1e-6 A off reached.
TEST(DegenerateShellEnergy, SiliconFluorideQuartetIsNoHigherThanItsNeighbours) {
  const std::string dir = FreshDir("sif3");
  const auto HeatAt = [&](double shift) {
    char text[256];
    std::snprintf(text, sizeof text, "4\nSiF3\nSi 0 0 0\nF 1.6 0 0\nF %.12f 1.385640646055 0\nF -0.8 -1.385640646055 0\n",
                  -0.8 + shift);
    return PersonHeat(dir, "--method MNDO --multiplicity 4", text);
  };
  const double point = HeatAt(0.0);
  for (double shift : {-1e-6, 1e-6, -1e-5}) EXPECT_NEAR(HeatAt(shift), point, 0.01) << shift << " A";
}

// The AM1 GeF4 triplet (Ge-F 1.70 A) 1e-6 A off Td along the y of one fluorine: the search there
// did not converge, and the state continued from it lay 12.7 kcal/mol above the point and the
// geometry 1e-4 A further on, whose search settled the orientation this one swung among.
TEST(DegenerateShellEnergy, UnconvergedSearchNearTdStillReachesTheNeighboursState) {
  const std::string dir = FreshDir("gef4");
  const auto HeatAt = [&](double shift) {
    const double a = 0.9814954576223638;
    char text[320];
    std::snprintf(text, sizeof text, "5\nGeF4\nGe 0 0 0\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\n",
                  a, a + shift, a, -a, -a, a, -a, a, -a, a, -a, -a);
    return PersonHeat(dir, "--method AM1 --multiplicity 3", text);
  };
  EXPECT_NEAR(HeatAt(1e-6), HeatAt(1e-4), 0.05);
}

// The AM1 CF3+ triplet (C-F 1.33 A, 15 degrees out of the plane: C3v) along the y of one
// fluorine: its lowest state known shares the spin between two fluorines (206.19 kcal/mol), which
// the search at the symmetric geometry reached from one of its five orientation starts, and only
// at the rounding of the geometry nearest the point 1e-6 A to one side: the point and the other
// side reported the spin spread over all three (208.12).
TEST(DegenerateShellEnergy, CarbonFluorideCationTripletIsContinuousThroughC3v) {
  const double t = 15.0 * std::acos(-1.0) / 180.0, r = 1.33;
  const double x = r * std::cos(t), y = x * std::sqrt(3.0) / 2, z = -r * std::sin(t);
  Case c{"AM1", "CF3+ triplet C3v", {{6, 0, 0, 0}, {9, x, 0, z}, {9, -x / 2, y, z}, {9, -x / 2, -y, z}}, 3, {4}};
  c.charge = 1;
  std::vector<double> heats;
  for (double shift : {-1e-6, 0.0, 1e-6}) {
    const JobOutcome r = RunOn(c, Moved(c.atoms, 4, shift));
    ASSERT_TRUE(r.ok) << r.ending;
    EXPECT_EQ(r.answers.fConverged, 1);
    heats.push_back(r.answers.rHeatOfFormation);
  }
  for (double heat : heats) EXPECT_NEAR(heat, 206.19, 0.05);
}

// ZINDO/S tetrafluoride cation doublets at Td along the y of one fluorine. CF4+ (C-F 1.32 A): at
// Td and 1e-6 A to one side the SCF stayed on a saddle of its energy that symmetry holds (the
// orientation of the hole in the t1 level), whose settling to the minimum beside it ran out of
// steps; 1e-6 A to the other side it reached that minimum, 0.164 kcal/mol above with the
// half-electron correction. SiF4+ (Si-F 1.50 A): the turns of the hole within its t1 level were
// not tried, and only +1e-6 A reached an orientation lower in SCF energy (0.039 kcal/mol lower
// with the correction).
TEST(DegenerateShellEnergy, ZindoTetrafluorideCationDoubletsAreContinuousThroughTd) {
  const struct {
    int centre;
    double bond;
  } molecules[] = {{6, 1.32}, {14, 1.50}};
  for (const auto &m : molecules) {
    SCOPED_TRACE(m.centre);
    const double d = m.bond / std::sqrt(3.0);
    Case c{"ZINDOS", "AF4+ doublet Td", {{m.centre, 0, 0, 0}, {9, d, d, d}, {9, -d, -d, d}, {9, -d, d, -d}, {9, d, -d, -d}}, 2, {4}};
    c.charge = 1;
    ExpectContinuous({-1e-6, 0.0, 1e-6}, [&](double shift) { return RunOn(c, Moved(c.atoms, 4, shift)); }, true);
  }
}

// The ZINDO/S CF4+ doublet (C-F 1.33 A) at Td along the y of one fluorine: the orientations of
// its hole within the t1 level hold several minima of the SCF energy within 0.003 kcal/mol, and
// the point kept one that the turns from it, whose cycles swung without converging, did not leave,
// 0.019 kcal/mol below the state both neighbours reached.
TEST(DegenerateShellEnergy, ZindoCarbonFluorideCationDoubletReachesItsNeighboursStateAtTd) {
  const double d = 1.33 / std::sqrt(3.0);
  Case c{"ZINDOS", "CF4+ doublet Td", {{6, 0, 0, 0}, {9, d, d, d}, {9, -d, -d, d}, {9, -d, d, -d}, {9, d, -d, -d}}, 2, {4}};
  c.charge = 1;
  ExpectContinuous({-1e-6, 0.0, 1e-6}, [&](double shift) { return RunOn(c, Moved(c.atoms, 4, shift)); }, true);
}

// The ZINDO/S SiCl4+ doublet (Si-Cl 2.0806 A) through Td. Along the y of one chlorine: at Td and
// 1e-6 A to one side the SCF stopped on a saddle of its energy along the turns of the hole within
// its t1 level, from which the cycles of every turn swung without converging; 1e-6 A to the other
// side a turn's cycles reached the minimum beside it, 0.62 kcal/mol lower. With the silicon 1e-5
// A along y the first run swung about a state 50 kcal/mol higher until its cycle limit, and was
// reported unconverged. At Td with a limit of 130 cycles, the direct minimisation that takes such
// turns to the minimum (about 95 energies) left too few cycles to converge, and the saddle was
// reported, converged.
TEST(DegenerateShellEnergy, ZindoSiliconChlorideCationDoubletIsContinuousThroughTd) {
  const double d = 2.0806 / std::sqrt(3.0);
  Case c{"ZINDOS", "SiCl4+ doublet Td", {{14, 0, 0, 0}, {17, d, d, d}, {17, -d, -d, d}, {17, -d, d, -d}, {17, d, -d, -d}}, 2, {}};
  c.charge = 1;
  const struct {
    int coordinate;
    std::vector<double> shifts;
  } lines[] = {{4, {-1e-6, 0.0, 1e-6}}, {1, {0.0, 1e-5}}};
  std::optional<JobOutcome> full;  // the Td point at the default limit, from the first line
  for (const auto &line : lines) {
    SCOPED_TRACE(line.coordinate);
    ExpectContinuous(line.shifts, [&](double shift) {
      JobOutcome r = RunOn(c, Moved(c.atoms, line.coordinate, shift));
      if (shift == 0.0 && !full) full = r;
      return r;
    }, true);
  }
  ASSERT_TRUE(full && full->ok);
  Case capped = c;
  capped.cycles = 130;
  const JobOutcome cut = RunOn(capped, c.atoms);
  ASSERT_TRUE(cut.ok) << cut.ending;
  EXPECT_EQ(cut.answers.fConverged, 1);
  EXPECT_NEAR(cut.answers.rTotalEnergy, full->answers.rTotalEnergy, kChoiceSpread);
}

// The MNDO CF4 triplet at Td: runs of its search creep or swing until the cycle limit, and what
// the search made of where they stopped hung on the limit: -46990.133 kcal/mol with 130 cycles,
// -46990.036 with the default 500.
TEST(DegenerateShellEnergy, OneStateWhateverTheCycleLimit) {
  const Case c{"MNDO", "CF4 triplet Td", TetrafluoromethaneTd(), 3, {}};
  Case capped = c;
  capped.cycles = 130;
  const JobOutcome full = RunOn(c, c.atoms), cut = RunOn(capped, c.atoms);
  ASSERT_TRUE(full.ok && cut.ok) << full.ending << cut.ending;
  EXPECT_EQ(full.answers.fConverged, 1);
  EXPECT_EQ(cut.answers.fConverged, 1);
  EXPECT_NEAR(cut.answers.rTotalEnergy, full.answers.rTotalEnergy, kChoiceSpread);
}

// The NF3+ quartet (N-F 1.37 A, 15 degrees out of the plane: C3v) along the x of the third atom
// and the y of the second. Its lowest solution known shares the spin between two fluorines, 0.68
// kcal/mol below the spin on one, which the search at C3v chose: every trial started from a state
// that breaks the mirror those two fluorines share, and 1e-6 to 1e-4 A off C3v (MNDO at +1e-4 A
// along the x, MNDO/d at -1e-6 A along the y) the search reached the lower one.
TEST(DegenerateShellEnergy, NitrogenFluorideCationQuartetIsContinuousThroughC3v) {
  const double t = 15.0 * std::acos(-1.0) / 180.0, r = 1.37;
  const double x = r * std::cos(t), y = x * std::sqrt(3.0) / 2, z = -r * std::sin(t);
  const std::vector<Atom> atoms{{7, 0, 0, 0}, {9, x, 0, z}, {9, -x / 2, y, z}, {9, -x / 2, -y, z}};
  const struct {
    const char *method;
    int coordinate;
  } lines[] = {{"MNDO", 6}, {"MNDO/d", 4}};
  for (const auto &line : lines) {
    SCOPED_TRACE(line.method);
    Case c{line.method, "NF3+ quartet C3v", atoms, 4, {line.coordinate}};
    c.charge = 1;
    ExpectContinuous({-1e-4, -1e-6, 0.0, 1e-6, 1e-4},
                     [&](double shift) { return RunOn(c, Moved(c.atoms, line.coordinate, shift)); }, true);
  }
}

// The state an open shell reports at a symmetric geometry is the molecule's, wherever the file
// puts it: the search there swings among the orientations of the degenerate level, and which state
// it settled on turned with the rounding (the MINDO/3 CF4 triplet at Td: -179.11 kcal/mol from one
// file, -177.37 with every atom moved by 4e-6 A along z) and with the frame (the MNDO/d CCl4
// cation: 234.64 with the chlorines on the diagonals of a cube, 235.38 with one on z).
TEST(DegenerateShellEnergy, OneStateWhereverTheFilePutsTheMolecule) {
  const struct {
    const char *options;
    const char *first, *second;
  } cases[] = {
      {"--method MINDO/3 --multiplicity 3",
       "5\nCF4\nC 0 0 0\nF 0.762102355330 0.762102355330 0.762102355330\n"
       "F -0.762102355330 -0.762102355330 0.762102355330\nF -0.762102355330 0.762102355330 -0.762102355330\n"
       "F 0.762102355330 -0.762102355330 -0.762102355330\n",
       "5\nCF4 moved\nC 0 0 0.000004\nF 0.762102355330 0.762102355330 0.762106355330\n"
       "F -0.762102355330 -0.762102355330 0.762106355330\nF -0.762102355330 0.762102355330 -0.762098355330\n"
       "F 0.762102355330 -0.762102355330 -0.762098355330\n"},
      {"--method MNDO/d --charge 1 --multiplicity 2",
       "5\nCCl4+\nC 0 0 0\nCl 1.021909976466 1.021909976466 1.021909976466\n"
       "Cl -1.021909976466 -1.021909976466 1.021909976466\nCl -1.021909976466 1.021909976466 -1.021909976466\n"
       "Cl 1.021909976466 -1.021909976466 -1.021909976466\n",
       "5\nCCl4+ turned\nC 0 0 0\nCl 0 0 1.770000000001\nCl 1.668772003601 0 -0.59\n"
       "Cl -0.834386001800 1.445198948243 -0.59\nCl -0.834386001800 -1.445198948243 -0.59\n"},
  };
  const std::string dir = FreshDir("wherever");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_NEAR(PersonHeat(dir, c.options, c.first), PersonHeat(dir, c.options, c.second), 1e-4);
  }
}

// Unrestricted open shells along a line through a symmetric geometry, at 0, +-1e-6, +-1e-5,
// +-1e-4 and +-1e-3 A: between neighbouring points the reported energy changes by no more than
// the steepest slope of the surface allows. The odd electron of a degenerate level takes either
// component, two solutions apart by kcal/mol; which one the cycles from the guess reach changed
// with the smallest distortion (the AM1 cyclopropenyl radical, C1 moved outwards by 1e-6 A,
// reached the one with the spin on C1, 1.77 kcal/mol above the one reported at D3h, a slope of
// 1.8e6 over that interval).
struct UnrestrictedLine {
  const char *method;
  const char *molecule;
  std::vector<Atom> atoms;
  int charge, multiplicity;
  int coordinate;  // atom * 3 + axis
};

class UnrestrictedShellEnergy : public ::testing::TestWithParam<UnrestrictedLine> {};

// AX4 at Td, A-X r, A first.
std::vector<Atom> TetrahedralAx4(int a, int x, double r) {
  const double d = r / std::sqrt(3.0);
  return {{a, 0, 0, 0}, {x, d, d, d}, {x, d, -d, -d}, {x, -d, d, -d}, {x, -d, -d, d}};
}

TEST_P(UnrestrictedShellEnergy, IsContinuousThroughTheSymmetricGeometry) {
  const UnrestrictedLine &l = GetParam();
  const std::vector<double> shifts{-1e-3, -1e-4, -1e-5, -1e-6, 0.0, 1e-6, 1e-5, 1e-4, 1e-3};
  ExpectContinuous(
      shifts,
      [&](double shift) {
        frontend::JobRequest req;
        req.method = frontend::FindMethod(l.method);
        req.charge = l.charge;
        req.multiplicity = l.multiplicity;
        req.uhf = true;
        SetAtoms(req, Moved(l.atoms, l.coordinate, shift));
        return RunJob(req, frontend::SemiJobOf(req), "unrestrictedshell");
      },
      true);
}

// The solution reported does not depend on the SCF limit: at the symmetric geometry and 1e-4 A
// along the line, the default limit and 1e-10 kcal/mol report the same converged state. With the
// searches among the solutions run at the job's own limit, a ZINDO/S benzene anion job ended
// unconverged.
TEST_P(UnrestrictedShellEnergy, DoesNotDependOnTheLimit) {
  const UnrestrictedLine &l = GetParam();
  for (double shift : {0.0, 1e-4}) {
    double energies[2];
    for (int k = 0; k < 2; ++k) {
      frontend::JobRequest req;
      req.method = frontend::FindMethod(l.method);
      req.charge = l.charge;
      req.multiplicity = l.multiplicity;
      req.uhf = true;
      if (k == 1) req.scfConvergence = 1e-10;
      SetAtoms(req, Moved(l.atoms, l.coordinate, shift));
      const JobOutcome r = RunJob(req, frontend::SemiJobOf(req), "unrestrictedlimit");
      ASSERT_TRUE(r.ok) << r.ending;
      EXPECT_EQ(r.answers.fConverged, 1);
      energies[k] = r.answers.rTotalEnergy;
    }
    EXPECT_NEAR(energies[0], energies[1], 0.01) << "at " << shift << " A";
  }
}

std::string LineName(const ::testing::TestParamInfo<UnrestrictedLine> &info) {
  std::string n = std::string(info.param.method) + "_" + info.param.molecule + "_" +
                  std::to_string(info.param.coordinate);
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return n;
}

// Jumps on the old code: AM1 cyclopropenyl 1.77 kcal/mol, PM3 cyclopropenyl cation triplet 3.15
// (the lowest solution two exchanges away from the one the guess reaches), MNDO
// cyclopentadienyl 0.99, ZINDO/S benzene anion 1.49; with exchanges only (no half turns), AM1
// cyclobutadiene cation along C2 x 3.93 (at +1e-6 A), INDO cyclobutadiene anion along C1 x 7.69
// (at D4h), PM3 CF4+ along C x 8.4.
INSTANTIATE_TEST_SUITE_P(
    Uhf, UnrestrictedShellEnergy,
    ::testing::Values(UnrestrictedLine{"AM1", "cyclopropenyl", Ring(3, 1.38), 0, 2, 0},
                      UnrestrictedLine{"PM3", "cyclopropenyl cation triplet", Ring(3, 1.38), 1, 3, 0},
                      UnrestrictedLine{"MNDO", "cyclopentadienyl", Ring(5, 1.40), 0, 2, 0},
                      UnrestrictedLine{"ZINDOS", "benzene anion", Ring(6, 1.40), -1, 2, 0},
                      UnrestrictedLine{"AM1", "cyclobutadiene cation", Ring(4, 1.40), 1, 2, 3},
                      UnrestrictedLine{"INDO", "cyclobutadiene anion", Ring(4, 1.40), -1, 2, 0},
                      UnrestrictedLine{"PM3", "tetrafluoromethane cation", TetrahedralAx4(6, 9, 1.33), 1, 2, 0}),
    LineName);

// Restricted open shells at or within 1e-4 A of Td whose cycles swing among the orientations of
// the partly filled t2 level without converging, from geometry files as a person runs them: the
// state of a geometry just off it, whose cycles settle, continued there. Unconverged, the PM3 CF4+
// doublet at Td reported 168.46 kcal/mol, 7.6 above its neighbours 1e-4 A away; MINDO/3 CCl4+
// 239.60, 4.2 above; the MINDO/3 CCl4 triplet with the carbon 1e-4 A off, 36.37, 7.6 above Td.
TEST(DegenerateShellEnergy, UnconvergedNearTdTakesTheStateOfAGeometryJustOff) {
  const std::string dir = FreshDir("ax4");
  const struct {
    const char *options;
    const char *x;
    double r;
    int atom;  // moved along x by 1e-4 A in the job (the neighbour's other way), or -1
  } cases[] = {{"--method PM3 --charge 1 --multiplicity 2", "F", 1.32, 1},
               {"--method MINDO/3 --charge 1 --multiplicity 2", "Cl", 1.77, 1},
               {"--method MINDO/3 --multiplicity 3", "Cl", 1.77, 0}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.options);
    const double d = k.r / std::sqrt(3.0);
    const auto Run = [&](int atom, double shift, const char *limit, bool *converged) {
      const double at[5][3] = {{0, 0, 0}, {d, d, d}, {-d, -d, d}, {-d, d, -d}, {d, -d, -d}};
      std::string text = "5\nAX4\n";
      for (int i = 0; i < 5; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%s %.12f %.12f %.12f\n", i == 0 ? "C" : k.x, at[i][0] + (i == atom ? shift : 0.0),
                      at[i][1], at[i][2]);
        text += line;
      }
      std::ofstream(dir + "/ax4.xyz") << text;
      const PersonRun r = Person(std::string(k.options) + " --convergence " + limit + " --json ax4.xyz", dir);
      EXPECT_EQ(r.status, 0) << r.err;
      *converged = r.out.find("did not converge") == std::string::npos;
      return NumberAfter(r.out, "\"heat_of_formation\": ");
    };
    for (const char *limit : {"1e-5", "1e-10"}) {
      SCOPED_TRACE(std::string("limit ") + limit);
      bool converged = false, neighbourConverged = false;
      const double heat = k.atom == 1 ? Run(-1, 0.0, limit, &converged) : Run(k.atom, 1e-4, limit, &converged);
      const double neighbour =
          k.atom == 1 ? Run(1, -1e-4, limit, &neighbourConverged) : Run(-1, 0.0, limit, &neighbourConverged);
      EXPECT_TRUE(converged);
      EXPECT_TRUE(neighbourConverged);
      EXPECT_NEAR(heat, neighbour, 0.01);
    }
  }
}

// CNDO/INDO/ZINDO shells of several singly occupied orbitals next to a symmetric geometry, whose
// search there reached a state far above the point's or did not converge: the CNDO/2 NF3+ quartet
// (D3h, N-F 1.37 A) with the second atom 1e-6 A along y, 40.5 kcal/mol above the point; INDO
// 1e-4 A the other way, 58.5 above; the INDO C5H5- triplet (D5h, C-C 1.40 A) 1e-4 A along y,
// unconverged 14,900 kcal/mol above.
TEST(DegenerateShellEnergy, CndoFamilyShellsOfSeveralSinglyOccupiedOrbitalsTakeThePointsStateNearIt) {
  const std::vector<Atom> nf3{{7, 0, 0, 0}, {9, 1.37, 0, 0}, {9, -0.685, 1.186454803185, 0}, {9, -0.685, -1.186454803185, 0}};
  const struct {
    Case c;
    double shift;
  } lines[] = {{{"CNDO/2", "NF3+ quartet D3h", nf3, 4, {4}, frontend::kCINone, 0, 0, 1e-8, kStep, 1}, 1e-6},
               {{"INDO", "NF3+ quartet D3h", nf3, 4, {4}, frontend::kCINone, 0, 0, 1e-8, kStep, 1}, -1e-4},
               {{"INDO", "C5H5- triplet D5h", Ring(5, 1.40), 3, {4}, frontend::kCINone, 0, 0, 1e-8, kStep, -1}, 1e-4}};
  for (const auto &line : lines) {
    SCOPED_TRACE(std::string(line.c.method) + " " + line.c.molecule);
    ExpectContinuous({0.0, line.shift}, [&](double shift) { return RunOn(line.c, Moved(line.c.atoms, 4, shift)); }, true);
  }
}

// The RM1 CCl3 quartet 15 degrees out of the plane (C3v, C-Cl 1.77 A) along the y of the second
// atom. Which state the search at a symmetric geometry reaches hung on the orientation the
// eigensolver gave the degenerate levels, set by rounding: at the point it reached the spin on
// one chlorine, and at the symmetric geometry nearest the point 1e-6 A below it (3e-7 A from the
// first) a state 3.7 kcal/mol higher, which that point then reported.
TEST(DegenerateShellEnergy, SearchAtASymmetricGeometryDoesNotHangOnTheRounding) {
  // As a geometry file with twelve decimals holds it.
  const double x = 1.709688712532, y = 1.480633857616, z = -0.458109709831;
  Case c{"RM1", "CCl3 quartet C3v", {{6, 0, 0, 0}, {17, x, 0, z}, {17, -x / 2, y, z}, {17, -x / 2, -y, z}}, 4, {4}};
  c.convergence = 1e-5;
  ExpectContinuous({-1e-6, 0.0, 1e-6}, [&](double shift) { return RunOn(c, Moved(c.atoms, 4, shift)); }, true);
}

// The MNDO SiF4 triplet at Td (Si-F 1.56 A): its neighbours 1e-4 A off reach other states, 9
// kcal/mol below and above it, and the one-sided differences behind the check of the gradient at
// the symmetric point are jumps, not slopes; the gradient built between them had components of
// 1.2e5 kcal/(mol A) (RMS 96,432) and was sent with the converged SCF.
TEST(DegenerateShellGradient, AtAPointWhoseNeighboursJumpIsNoSteeperThanASurface) {
  const std::string dir = FreshDir("sif4");
  const double d = 1.56 / std::sqrt(3.0);
  char text[512];
  std::snprintf(text, sizeof text, "5\nSiF4\nSi 0 0 0\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\nF %.12f %.12f %.12f\n",
                d, d, d, -d, -d, d, -d, d, -d, d, -d, -d);
  std::ofstream(dir + "/sif4.xyz") << text;
  const PersonRun r = Person("--method MNDO --multiplicity 3 --gradients --json sif4.xyz", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("did not converge"), std::string::npos);
  EXPECT_LT(NumberAfter(r.out, "\"rms_gradient\": "), kSteepest);
}

// Just off C3v along H x, the INDO methoxy SCF keeps a component of the e level that no mirror
// plane of the distorted molecule fixes, and its orientation turns with the geometry: by 4.3e-4 A
// it has reached the orientation the remaining mirror plane holds (the spin density on the moved
// H goes from 0.063 to 0.084, the other two from -0.004 and 0.063 to 0.019 each). The SCF energy
// is stationary in that turn and the CI state's is not, so the CI gradient there needs the
// orientation's response, whose curvature is small but real (1.6e-5 on the scale of the
// diagonal at 2e-4 A). The gradient sent held the orientation fixed: -29.2, -28.4 and -27.7
// kcal/(mol A) at 1e-4, 2e-4 and 3e-4 A, where the reported energy falls by 48.4, 59.4 and 67.2
// per A. Against the fourth-order central difference (8 [E(h) - E(-h)] - [E(2h) - E(-2h)]) / 12h
// at h = 2e-5 A, inside the turning range; at 2e-4 A its second-order counterpart agrees with it
// within 0.02. At 4.2e-4 A, 1e-5 A before the turn ends, its curvature has fallen between 1e-8
// and 1e-6 and is still real: the gradient with it is -74.9, the energy falls by 74.9 per A, and
// with the orientation held the gradient was -27.0; h = 2e-6 A keeps the differences inside the
// range.
TEST(DegenerateShellTurningOrientation, CIGradientIsTheDerivativeOfTheReportedEnergy) {
  const Case c{"INDO", "methoxy C3v", Methoxy(), 2, {6}, frontend::kCIMicrostates, 2, 3};
  constexpr int q = 6;
  const std::pair<double, double> points[] = {{1e-4, 2e-5}, {2e-4, 2e-5}, {3e-4, 2e-5}, {4.2e-4, 2e-6}};
  for (const auto &[at, h] : points) {
    SCOPED_TRACE("H x moved by " + std::to_string(at) + " A");
    const std::vector<Atom> start = Moved(c.atoms, q, at);
    const JobOutcome base = RunOn(c, start);
    ASSERT_TRUE(base.ok) << base.ending;
    ASSERT_GE(base.gradients.size(), 3 * c.atoms.size());
    const auto energyAt = [&](double shift) {
      const JobOutcome r = RunOn(c, Moved(start, q, shift));
      EXPECT_TRUE(r.ok) << r.ending;
      return r.answers.rTotalEnergy;
    };
    const double differences = (8 * (energyAt(h) - energyAt(-h)) - (energyAt(2 * h) - energyAt(-2 * h))) / (12 * h);
    const double analytic = base.gradients[static_cast<size_t>(q)] * kBohrPerAngstrom;
    std::printf("[ table ] INDO methoxy microstates H x %+.1e A: analytic %9.3f, differences %9.3f kcal/(mol A)\n",
                at, analytic, differences);
    EXPECT_NEAR(analytic, differences, 2.0);
  }
}

}  // namespace

namespace {

// CNDO/2 open shells off every symmetry element, against the fourth-order central difference
// (8 [E(h) - E(-h)] - [E(2h) - E(-2h)]) / 12h of the reported energy at h = 0.002 A, whose
// truncation and SCF errors stay below 1e-5 kcal/(mol A) here (closed shells agree to that). The
// half-electron correction's one-centre integrals carry CNDO's small G1 and F2, which the
// gradient missed by 0.0012 kcal/(mol A) along the C-C bonds.
struct OpenShell {
  const char *name;
  std::vector<Atom> atoms;
  int multiplicity;
  std::vector<int> coordinates;
};

class CndoOpenShellGradient : public ::testing::TestWithParam<OpenShell> {};

TEST_P(CndoOpenShellGradient, IsTheCentralDifferenceOfTheReportedEnergy) {
  const OpenShell &m = GetParam();
  Case c{"CNDO", m.name, m.atoms, m.multiplicity, m.coordinates};
  c.convergence = 1e-10;
  const auto run = [&](const std::vector<Atom> &atoms) { return RunOn(c, atoms); };
  const JobOutcome base = run(m.atoms);
  ASSERT_TRUE(base.ok) << base.ending;
  ASSERT_GE(base.gradients.size(), 3 * m.atoms.size());
  constexpr double h = 0.002;
  for (int q : m.coordinates) {
    const auto energyAt = [&](double shift) {
      std::vector<Atom> moved = m.atoms;
      Atom &a = moved[static_cast<size_t>(q / 3)];
      (q % 3 == 0 ? a.x : q % 3 == 1 ? a.y : a.zz) += shift;
      const JobOutcome r = run(moved);
      EXPECT_TRUE(r.ok) << r.ending;
      return r.answers.rTotalEnergy;
    };
    const double differences = (8 * (energyAt(h) - energyAt(-h)) - (energyAt(2 * h) - energyAt(-2 * h))) / (12 * h);
    EXPECT_NEAR(base.gradients[static_cast<size_t>(q)] * kBohrPerAngstrom, differences, 2e-4) << "coordinate " << q;
  }
}

std::string OpenShellName(const ::testing::TestParamInfo<OpenShell> &info) {
  std::string n = info.param.name;
  std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(
    Cndo, CndoOpenShellGradient,
    ::testing::Values(OpenShell{"ethylidyne quartet",
                                {{6, 0, 0, 0}, {6, 0.03, 0.02, 1.48}, {1, 1.02, 0.05, -0.38}, {1, -0.50, 0.90, -0.33},
                                 {1, -0.55, -0.88, -0.40}},
                                4,
                                {5, 10}},
                      OpenShell{"methylcarbene triplet",
                                {{6, 0, 0, 0}, {6, 1.50, 0.03, 0.02}, {1, -0.38, 1.02, 0.05}, {1, -0.36, -0.50, 0.90},
                                 {1, -0.40, -0.52, -0.88}, {1, 1.95, 0.98, -0.05}},
                                3,
                                {0, 3}}),
    OpenShellName);

}  // namespace

namespace {

// An optimisation started at the exact C3v geometry of the methoxy radical, where the SCF breaks
// the symmetry in an orientation of its choosing, finishes at the minimum that a start 0.02 A
// off C3v reaches (INDO from C3v stopped 1.0 kcal/mol above it with an RMS gradient of 12, its
// trial steps landing on another self-consistent solution down to steps of 3e-5 A).
double FinalEnergy(const std::string &method, const char *molecule, const std::string &options = "") {
  const std::string dir = Workspace("degenerate-start", {{"m.xyz", molecule}});
  const PersonRun r = Person("--quiet --method " + method + " --multiplicity 2 " + options + "--task optimize m.xyz", dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Search result       : converged"), std::string::npos) << r.out;
  const size_t at = r.out.find("Total energy        =");
  if (at == std::string::npos) return NAN;
  return std::stod(r.out.substr(at + 21));
}

TEST(DegenerateStart, OptimisationFromC3vReachesTheMinimumOfAStartOffIt) {
  const char *const symmetric =
      "5\n\nC 0 0 0\nO 0 0 1.38\nH 1.037 0 -0.367\nH -0.5185 0.898068 -0.367\nH -0.5185 -0.898068 -0.367\n";
  const char *const off =
      "5\n\nC 0 0 0\nO 0 0 1.38\nH 1.037 0.02 -0.367\nH -0.5185 0.898068 -0.367\nH -0.5185 -0.898068 -0.367\n";
  for (const char *method : {"INDO", "CNDO/2"}) {
    SCOPED_TRACE(method);
    const double fromSymmetric = FinalEnergy(method, symmetric), fromOff = FinalEnergy(method, off);
    std::printf("[ table ] %-6s methoxy optimised from C3v %.6f, from off C3v %.6f kcal/mol\n", method, fromSymmetric,
                fromOff);
    EXPECT_NEAR(fromSymmetric, fromOff, 1e-3);
  }
}

// The CCl4 cation from Td, its file written in two frames: the lowest state at Td breaks the
// symmetry in an orientation that follows the frame, and an optimisation from it must not. From the
// orientation the eigensolver gave the degenerate t2 level, MNDO reached the Jahn-Teller minimum
// (251.74 kcal/mol) with one chlorine on each body diagonal and stopped unconverged at 276.39 with
// one on z.
TEST(DegenerateStart, OptimisationFromTdEndsAtOneMinimumInEitherFrame) {
  const double d = 1.77 / std::sqrt(3.0), r = 1.77, c = -1.0 / 3.0, s = std::sqrt(1 - c * c);
  char diagonals[512], onZ[512];
  std::snprintf(diagonals, sizeof diagonals,
                "5\n\nC 0 0 0\nCl %.12f %.12f %.12f\nCl %.12f %.12f %.12f\nCl %.12f %.12f %.12f\nCl %.12f %.12f %.12f\n",
                d, d, d, -d, -d, d, -d, d, -d, d, -d, -d);
  std::snprintf(onZ, sizeof onZ,
                "5\n\nC 0 0 0\nCl 0 0 %.12f\nCl %.12f 0 %.12f\nCl %.12f %.12f %.12f\nCl %.12f %.12f %.12f\n", r, r * s,
                r * c, -r * s / 2, r * s * std::sqrt(3.0) / 2, r * c, -r * s / 2, -r * s * std::sqrt(3.0) / 2, r * c);
  const double first = FinalEnergy("MNDO", diagonals, "--charge 1 "), second = FinalEnergy("MNDO", onZ, "--charge 1 ");
  std::printf("[ table ] MNDO CCl4+ optimised from Td: %.6f and %.6f kcal/mol\n", first, second);
  EXPECT_NEAR(first, second, 0.01);
}

}  // namespace
