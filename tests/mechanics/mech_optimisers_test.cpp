// The force-field optimisers: steepest descent, Fletcher-Reeves, Polak-Ribiere and block-diagonal
// Newton-Raphson minimise MM2 molecules from distorted starts to TINKER's minima; the Newton step
// of one atom's block, the extrapolation of the coordinate sequence, the position update, the
// line search's give-up count and the ends of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/sender_fixture.hpp"
#include "frontend/molecule.hpp"
#include "frontend/mm2_typing.hpp"
#include "mechanics/mech_optimisers.hpp"
#include "mechanics/molecule_setup.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/motion/line_search.hpp"

namespace mech_test {
namespace {

using mech::ComResults;
using mech::e_molinfo;

enum Kind { kSteepest, kFletcher, kPolak, kNewton };
constexpr Kind kAllKinds[] = {kSteepest, kFletcher, kPolak, kNewton};
const char *Name(Kind k) {
  static const char *const names[] = {"SteepestDescent", "FletcherReeves", "PolakRibiere", "BlockDiagonalNR"};
  return names[k];
}

// Runs an optimiser as the driver calls it (the Newton-Raphson optimiser reads ComputeInfo).
void Optimise(Kind kind, double limit, int32_t cycles) {
  ComputeInfo.rRmsGradientLimit = limit;
  ComputeInfo.nMaxCycles = cycles;
  switch (kind) {
    case kSteepest: mech::SteepestDescent(limit, cycles); break;
    case kFletcher: mech::FletcherReeves(limit, cycles); break;
    case kPolak: mech::PolakRibiere(limit, cycles); break;
    case kNewton: mech::BlockDiagonalNR(); break;
  }
}

class OptimiserTest : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    ComputeInfo = ComputeInfoRecord{};
    ComputeInfo.nCalType = 1;
    ComputeMode = 1;  // batch: nothing is sent
  }
  void TearDown() override {
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    ComputeMode = 0;
    mech::extrap(nullptr, nullptr, nullptr, 0, 0);
    TermTest::TearDown();
  }
  // Moves every atom by a reproducible pseudo-random displacement of up to amplitude per axis.
  static void Distort(double amplitude, uint32_t seed) {
    for (int i = 0; i < e_molinfo.natoms; ++i)
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        Coord(i, c) += amplitude * (2.0 * (seed >> 8) / double(1u << 24) - 1.0);
      }
  }
  // The driver's evaluation at the start geometry.
  void Start() { ASSERT_EQ(FatalOf([] { mech::EDVal(); }), 0u); }
  static std::vector<double> Coordinates() {
    std::vector<double> v;
    for (int i = 0; i < e_molinfo.natoms; ++i)
      for (int c = 0; c < 3; ++c) v.push_back(Coord(i, c));
    return v;
  }
  static void Fix(int i) {
    e_molinfo.fixed[static_cast<size_t>(i)] = 1;
    --mech::FreeAtoms;
  }
  static double RmsGradient() { return std::sqrt(mech::dt / (3.0 * mech::FreeAtoms)); }
  // Water with every force-field term off, atoms 1 and 2 fixed and one restraint: atom 0 moves in
  // the restraint's energy alone.
  void SetUpRestraintOnly(const RestraintRecord &r) {
    SetUpReference("water");
    mech::fUseBond = mech::fUseAngle = mech::fUseTorsion = mech::fUseNonBond = mech::fUseElectrostatic = 0;
    Fix(1);
    Fix(2);
    mech::preRestraint[static_cast<size_t>(r.kind)] = {r};
    mech::rgcNumRestraints[static_cast<size_t>(r.kind)] = 1;
  }
  // The same with a tether k r^2 of atom 0 to the point at offset -d from it; returns the point.
  std::vector<double> SetUpTether(double k, double dx, double dy, double dz) {
    RestraintRecord tether;
    tether.kind = 0;
    tether.rForceConstant = k;
    SetUpRestraintOnly(tether);
    RestraintRecord &r = mech::preRestraint[0][0];
    r.rTarget = Coord(0, 0) - dx;
    r.rTargetY = Coord(0, 1) - dy;
    r.rTargetZ = Coord(0, 2) - dz;
    return {r.rTarget, r.rTargetY, r.rTargetZ};
  }
};

// Minimised energies (kcal/mol) printed by TINKER 26.2 `minimize MOL.xyz -k mm2-terms.key 0.0001`
// ("Final Function Value"), MM2 parameters of params/mm2.prm with the key lines bond-quartic 0.0,
// a dummy angle5 and a dummy torsion5 row (ring tables on) and digits 8; minimised to an RMS
// gradient of 3.3e-5 (n-butane) and 8.0e-5 (cyclohexane) kcal/(mol A) per atom.
//
// Near a minimum E - E_min <= g.H^-1.g / 2 <= dt / (2 lambda) with lambda the lowest vibrational
// eigenvalue of the Hessian there; lambda comes from the central-difference Hessian of the
// gradient at the minimum (translations and rotations, |eigenvalue| < 5e-6, left out). The
// energies may also lie below TINKER's by the force fields' difference in the bend term and
// TINKER's own residual gradient, both below 1e-6 kcal/mol here.
struct MinimumCase {
  const char *molecule;
  double tinkerEnergy;
  double lowestEigenvalue;  // kcal/(mol A^2)
};
const MinimumCase kMinima[] = {{"n-butane", 2.17137991, 2.253}, {"cyclohexane", 6.55097037, 7.541}};

TEST_F(OptimiserTest, EveryOptimiserReachesTinkersMinimumFromADistortedStart) {
  const double limit = 0.002;
  for (const MinimumCase &mc : kMinima) {
    for (Kind kind : kAllKinds) {
      SCOPED_TRACE(std::string(mc.molecule) + " " + Name(kind));
      mech::Cleanup();
      SetUpReference(mc.molecule);
      Distort(0.1, 12345u);
      Start();
      ASSERT_GT(mech::et, mc.tinkerEnergy + 10);
      const int32_t cycles = 20000;
      ASSERT_EQ(FatalOf([&] { Optimise(kind, limit, cycles); }), 0u);
      EXPECT_EQ(ComResults.fConverged, 1);
      EXPECT_GT(ComResults.nCycle, 10);
      EXPECT_LT(ComResults.nCycle, cycles);
      EXPECT_GE(ComResults.nPoints, ComResults.nCycle);
      EXPECT_LT(RmsGradient(), limit);
      const double allowed = mech::dt / (2 * mc.lowestEigenvalue);
      EXPECT_GT(mech::et, mc.tinkerEnergy - 1e-6);
      EXPECT_LT(mech::et, mc.tinkerEnergy + allowed + 1e-6);

      // What the run leaves describes the final geometry: a fresh evaluation there agrees.
      const double et = mech::et, dt = mech::dt;
      const std::vector<double> gradient = mech::gradient;
      Start();
      EXPECT_NEAR(mech::et, et, 1e-9);
      EXPECT_NEAR(mech::dt, dt, 1e-9 + 1e-9 * dt);
      for (size_t k = 0; k < gradient.size(); ++k) EXPECT_NEAR(mech::gradient[k], gradient[k], 1e-7) << k;
    }
  }
}

// TINKER 26.2 minimised energies of the six reference molecules ("Final Function Value" of
// `minimize MOL.xyz -k mm2-terms.key 0.0001`, mm2-minimize.tsv; the same settings as above); the
// geometries it wrote are fixtures/mm2-minimized-geometries.txt. 1,2-Dichloroethane differs by
// design: the bond-dipole prefactor is 9.592 here, 9.5952 in TINKER (0.03 % of its 2.83 kcal/mol).
struct TinkerMinimumCase {
  const char *molecule;
  double energy;
};
const TinkerMinimumCase kTinkerMinima[] = {{"n-butane", 2.17137991},          {"cyclohexane", 6.55097037},
                                           {"acetone", -0.48049096},          {"water", 0.0},
                                           {"1,2-dichloroethane", 4.80774052}, {"cyclobutane", 29.22010586}};

// Largest difference (A) between the interatomic distances of the working geometry and of m.
double LargestDistanceDifference(const frontend::InputMolecule &m) {
  double worst = 0;
  const size_t n = m.atoms.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const frontend::InputAtom &a = m.atoms[i], &b = m.atoms[j];
      const double ours = std::hypot(e_molinfo.x[i] - e_molinfo.x[j], e_molinfo.y[i] - e_molinfo.y[j],
                                     e_molinfo.z[i] - e_molinfo.z[j]);
      worst = std::max(worst, std::fabs(ours - std::hypot(a.x - b.x, a.y - b.y, a.z_ - b.z_)));
    }
  return worst;
}

// From TINKER's start geometries every optimiser converges to an RMS gradient below 0.01 and
// then, tightened to 0.0005, reaches TINKER's minimum: energy within 0.01 kcal/mol (in fact a
// few 1e-5), every interatomic distance within 0.001 A. TINKER's minimum is ours too: the
// gradient there is that of TINKER's residual.
TEST_F(OptimiserTest, TheSixReferenceMoleculesReachTinkersMinimaWithEveryOptimiser) {
  for (const TinkerMinimumCase &tc : kTinkerMinima) {
    SCOPED_TRACE(tc.molecule);
    const frontend::InputMolecule tinker = mech_test::TinkerMinimum(tc.molecule);
    mech::Cleanup();
    LoadMm2();
    ASSERT_EQ(SetUpMolecule(tinker), 0u);
    Start();
    EXPECT_LT(RmsGradient(), 0.001);
    EXPECT_NEAR(mech::et, tc.energy, 0.01);
    for (Kind kind : kAllKinds) {
      SCOPED_TRACE(Name(kind));
      mech::Cleanup();
      SetUpReference(tc.molecule);
      Start();
      const double start = mech::et;
      for (double limit : {0.01, 0.0005}) {
        ASSERT_EQ(FatalOf([&] { Optimise(kind, limit, 20000); }), 0u);
        EXPECT_EQ(ComResults.fConverged, 1) << limit;
        EXPECT_LT(RmsGradient(), limit);
        EXPECT_NEAR(mech::et, tc.energy, 0.01) << limit;
        EXPECT_LE(mech::et, start);
      }
      EXPECT_LT(LargestDistanceDifference(tinker), 0.001);
    }
  }
}

// Ten more organic molecules, typed from plain XYZ files as the front end types them (hand-built
// geometries, each atom then moved by up to 0.05 A): every optimiser converges to an RMS gradient
// below 0.01 kcal/(mol A), and all four find the same minimum (energies within 0.01 kcal/mol).
struct PlainMolecule {
  const char *name, *xyz;
};
const PlainMolecule kOrganic[] = {
    {"benzene", "12\nbenzene\nC 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nH 2.4800 0.0000 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\n"},
    {"ethylene", "6\nethylene\nC -0.6650 0.0000 0.0000\nC 0.6650 0.0000 0.0000\nH -1.2300 0.9200 0.0000\nH -1.2300 -0.9200 0.0000\nH 1.2300 0.9200 0.0000\nH 1.2300 -0.9200 0.0000\n"},
    {"formamide", "6\nformamide\nC 0.0000 0.0000 0.0000\nO 0.0000 1.2200 0.0000\nN 1.1700 -0.6800 0.0000\nH -0.9400 -0.5400 0.0000\nH 1.1700 -1.6900 0.0000\nH 2.0400 -0.1800 0.0000\n"},
    {"pyridine", "11\npyridine\nN 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\n"},
    {"acetic acid", "8\nacetic acid\nC 0.0000 0.0000 0.0000\nC 1.5200 0.0000 0.0000\nO 2.1200 1.0500 0.0000\nO 2.1200 -1.1800 0.0000\nH 3.0800 -1.0500 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n"},
    {"acetonitrile", "6\nacetonitrile\nC 0.0000 0.0000 0.0000\nC 1.4600 0.0000 0.0000\nN 2.6200 0.0000 0.0000\nH -0.3638 -1.0274 0.0000\nH -0.3638 0.5137 0.8899\nH -0.3638 0.5137 -0.8899\n"},
    {"cyclopropane", "9\ncyclopropane\nC 0.8718 0.0000 0.0000\nC -0.4359 0.7550 0.0000\nC -0.4359 -0.7550 0.0000\nH 1.4018 0.0000 0.9100\nH 1.4018 0.0000 -0.9100\nH -0.7009 1.2140 0.9100\nH -0.7009 1.2140 -0.9100\nH -0.7009 -1.2140 0.9100\nH -0.7009 -1.2140 -0.9100\n"},
    {"furan", "9\nfuran\nO 1.1909 0.0000 0.0000\nC 0.3680 1.1326 0.0000\nC -0.9635 0.7000 0.0000\nC -0.9635 -0.7000 0.0000\nC 0.3680 -1.1326 0.0000\nH 0.7018 2.1598 0.0000\nH -1.8372 1.3348 0.0000\nH -1.8372 -1.3348 0.0000\nH 0.7018 -2.1598 0.0000\n"},
    {"butadiene", "10\nbutadiene\nC 0.0000 0.0000 0.0000\nC 1.3400 0.0000 0.0000\nC 2.0750 1.2730 0.0000\nC 3.4150 1.2730 0.0000\nH -0.5400 0.9400 0.0000\nH -0.5400 -0.9400 0.0000\nH 1.8800 -0.9400 0.0000\nH 1.5350 2.2130 0.0000\nH 3.9550 0.3330 0.0000\nH 3.9550 2.2130 0.0000\n"},
    {"phenol", "13\nphenol\nC 1.3900 0.0000 0.0000\nC 0.6950 1.2038 0.0000\nC -0.6950 1.2038 0.0000\nC -1.3900 0.0000 0.0000\nC -0.6950 -1.2038 0.0000\nC 0.6950 -1.2038 0.0000\nO 2.7500 0.0000 0.0000\nH 1.2400 2.1477 0.0000\nH -1.2400 2.1477 0.0000\nH -2.4800 0.0000 0.0000\nH -1.2400 -2.1477 0.0000\nH 1.2400 -2.1477 0.0000\nH 3.2300 0.8314 0.0000\n"},
};

TEST_F(OptimiserTest, TenMoreOrganicMoleculesConvergeWithEveryOptimiser) {
  for (const PlainMolecule &pm : kOrganic) {
    SCOPED_TRACE(pm.name);
    frontend::InputMolecule m = frontend::ParseXyz(pm.xyz, pm.name);
    frontend::AssignMm2Types(m);
    std::vector<double> energies;
    for (Kind kind : kAllKinds) {
      SCOPED_TRACE(Name(kind));
      mech::Cleanup();
      LoadMm2();
      ASSERT_EQ(SetUpMolecule(m), 0u);
      Distort(0.05, 2024u);
      Start();
      const double start = mech::et;
      ASSERT_EQ(FatalOf([&] { Optimise(kind, 0.01, 20000); }), 0u);
      EXPECT_EQ(ComResults.fConverged, 1);
      EXPECT_LT(RmsGradient(), 0.01);
      EXPECT_LT(mech::et, start);
      energies.push_back(mech::et);
    }
    for (double e : energies) EXPECT_NEAR(e, energies[3], 0.01);
  }
}

// Newton steps -H^-1 g of blocks whose solutions were worked out by hand.
TEST(NewtonBlockStep, SolvesThreeByThreeBlocksAndRefusesAVanishingPivot) {
  struct Case {
    mech::AtomDeriv d;
    double expected[3];
  };
  // [[4,1,0],[1,3,1],[0,1,2]] s = (1,2,3): y = 1/9 from 9y + 7 = 8, x = (1 - y)/4 = 2/9,
  // z = (3 - y)/2 = 13/9.
  // [[2,1,1],[1,3,2],[1,2,4]] s = (3,2,7) has s = (1,-1,2): 2-1+2 = 3, 1-3+4 = 2, 1-2+8 = 7.
  // A diagonal block divides each component by its own curvature.
  const Case cases[] = {
      {{1, 2, 3, 4, 1, 0, 3, 1, 2}, {-2.0 / 9, -1.0 / 9, -13.0 / 9}},
      {{3, 2, 7, 2, 1, 1, 3, 2, 4}, {-1, 1, -2}},
      {{-5, 0.5, 8, 10, 0, 0, 0.25, 0, 400}, {0.5, -2, -0.02}},
  };
  for (const Case &c : cases) {
    double step[3] = {0, 0, 0};
    ASSERT_TRUE(mech::NewtonBlockStep(c.d, step));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(step[k], c.expected[k], 1e-14) << k;
  }
  // No pivot search: a zero dxx (or a zero reduced dyy, or a block of zeros) gives no Newton step,
  // although the first block is regular.
  const mech::AtomDeriv refused[] = {{1, 1, 1, 0, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 0, 1, 0, 1}, {1, 1, 1, 0, 0, 0, 0, 0, 0}};
  for (const mech::AtomDeriv &d : refused) {
    double step[3] = {7, 7, 7};
    EXPECT_FALSE(mech::NewtonBlockStep(d, step));
    EXPECT_EQ(step[0], 7);
  }
}

// The block-diagonal optimiser on one atom in a restraint's energy, where every step is known in
// closed form.
TEST_F(OptimiserTest, NewtonRaphsonStepsInARestraintsEnergy) {
  // Tether k r^2 to the point: gradient 2k d, block 2k I, so the Newton step lands on the point;
  // the second sweep finds a zero gradient.
  const std::vector<double> p = SetUpTether(50, -0.06, 0.05, -0.04);
  Start();
  Optimise(kNewton, 1e-6, 10);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(Coord(0, c), p[c], 1e-12);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_EQ(ComResults.nCycle, 2);
  EXPECT_NEAR(mech::et, 0.0, 1e-20);

  // The same from 0.6 A (|dx| + |dy| + |dz|) away: the first step is cut to 0.25 along -d.
  const double start[3] = {p[0] - 0.3, p[1] + 0.2, p[2] - 0.1};
  for (int c = 0; c < 3; ++c) Coord(0, c) = start[c];
  Start();
  Optimise(kNewton, 1e-6, 1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(Coord(0, c), start[c] + (p[c] - start[c]) * 0.25 / 0.6, 1e-12) << c;
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(ComResults.nCycle, 1);
}

TEST_F(OptimiserTest, NewtonRaphsonTakesAGradientStepWhereTheBlockHasANegativeEigenvalue) {
  // k (r - r0)^2 with r = 1 < r0 = 2: gradient m d with m = 2k (r - r0)/r = -20 and the block
  // m I + (2k - m)/r^2 d d^T, whose eigenvalue m across the bond is negative: the step is
  // -0.001 g = 0.02 d, away from the partner.
  RestraintRecord distance;
  distance.kind = 1;
  distance.atoms[0] = 0;
  distance.atoms[1] = 1;
  distance.rForceConstant = 10;
  distance.rTarget = 2.0;
  SetUpRestraintOnly(distance);
  const double d[3] = {0.6, 0.0, 0.8};
  for (int c = 0; c < 3; ++c) Coord(0, c) = Coord(1, c) + d[c];
  Start();
  Optimise(kNewton, 1e-6, 1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(Coord(0, c) - Coord(1, c), 1.02 * d[c], 1e-12) << c;
}

// The first steepest-descent move is -t g with t = (E + 0.1 FreeAtoms)/(0.05 dt), held to 0.0005.
TEST_F(OptimiserTest, SteepestDescentFirstStepIsHeldToItsLargestFactor) {
  // Tether of k = 100 at 0.3 A: E = 9, dt = 3600, t = 9.1 / 180 > 0.0005; the move is
  // -0.0005 x 2k x 0.3 = -0.03 along the offset.
  SetUpTether(100, 0.3, 0, 0);
  const double x0 = Coord(0, 0);
  Start();
  ASSERT_NEAR(mech::et, 9.0, 1e-12);
  Optimise(kSteepest, 1e-6, 1);
  EXPECT_NEAR(Coord(0, 0), x0 - 0.03, 1e-13);
  EXPECT_NEAR(mech::et, 100 * 0.27 * 0.27, 1e-10);
  EXPECT_EQ(ComResults.nCycle, 1);
  EXPECT_EQ(ComResults.fConverged, 0);
}

// With a limit of 0 the adaptive step shrinks with the distance left to the minimum until it falls
// below 1e-12: the run ends unconverged with its warning.
TEST_F(OptimiserTest, SteepestDescentStopsWithItsWarningWhenTheStepVanishes) {
  SetUpTether(100, 0.3, -0.1, 0);
  Start();
  gShown.clear();
  Optimise(kSteepest, 0.0, 100000);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_LT(ComResults.nCycle, 100000);
  EXPECT_EQ(ComResults.nPoints, ComResults.nCycle);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0], "W:Steepest Descent Optimization:\nStep size too small, optimization stopped.");
  EXPECT_LT(mech::et, 1e-12);
}

TEST_F(OptimiserTest, AMoleculeWithEveryAtomFixedIsConvergedWithoutAMove) {
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(Name(kind));
    mech::Cleanup();
    SetUpReference("acetone");
    Distort(0.1, 7u);
    for (int i = 0; i < e_molinfo.natoms; ++i) Fix(i);
    ASSERT_EQ(mech::FreeAtoms, 0);
    Start();
    const std::vector<double> before = Coordinates();
    ASSERT_EQ(FatalOf([&] { Optimise(kind, 0.01, 50); }), 0u);
    EXPECT_EQ(Coordinates(), before);
    EXPECT_EQ(ComResults.fConverged, 1);
    EXPECT_EQ(ComResults.nCycle, kind == kSteepest || kind == kNewton ? 1 : 0);
    EXPECT_TRUE(std::isfinite(mech::et));
  }
}

TEST_F(OptimiserTest, AConvergedStartMovesNothing) {
  for (Kind kind : kAllKinds) {
    SCOPED_TRACE(Name(kind));
    mech::Cleanup();
    SetUpReference("n-butane");
    Start();
    const std::vector<double> before = Coordinates();
    Optimise(kind, 1e3, 50);
    EXPECT_EQ(Coordinates(), before);
    EXPECT_EQ(ComResults.fConverged, 1);
    EXPECT_EQ(ComResults.nCycle, kind == kFletcher || kind == kPolak ? 0 : 1);
    EXPECT_EQ(ComResults.nPoints, 1);
  }
}

// A limit of 0 never converges a molecule with a gradient: the cycle limit ends every run, and a
// limit of 0 or below runs no cycle at all.
TEST_F(OptimiserTest, TheCycleLimitEndsEveryRun) {
  for (Kind kind : kAllKinds) {
    for (int32_t cycles : {3, 0, -4}) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(cycles));
      mech::Cleanup();
      SetUpReference("cyclohexane");
      Distort(0.1, 99u);
      Start();
      const std::vector<double> before = Coordinates();
      const double e0 = mech::et;
      Optimise(kind, 0.0, cycles);
      EXPECT_EQ(ComResults.fConverged, 0);
      EXPECT_EQ(ComResults.nCycle, std::max(cycles, 0));
      if (cycles > 0) EXPECT_LT(mech::et, e0);
      else EXPECT_EQ(Coordinates(), before);
    }
  }
}

// The intermediate report overwrites the results record; with a refresh period of 0 or below only
// the final report (the driver's) remains.
TEST_F(OptimiserTest, RefreshPeriodZeroOrNegativeGivesOnlyTheFinalReport) {
  for (Kind kind : kAllKinds) {
    for (int32_t period : {0, -2, 1}) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(period));
      mech::Cleanup();
      SetUpReference("n-butane");
      Distort(0.05, 3u);
      Start();
      ComputeInfo.nRefreshCycles = period;
      ComResults.fFinished = 7;
      ComResults.rTotalEnergy = -1;
      Optimise(kind, 0.5, 4);
      const bool reported = period == 1;
      EXPECT_EQ(ComResults.fFinished, reported ? 0 : 7);
      if (reported) EXPECT_GT(ComResults.rTotalEnergy, 0);
      else EXPECT_EQ(ComResults.rTotalEnergy, -1);
    }
  }
}

TEST_F(OptimiserTest, UpdatePositionMovesFreeAtomsOfTheRangeAndWrapsThemIntoTheBox) {
  SetUpReference("water");
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) Coord(i, c) = 0.5 * i + 0.1 * c;
  Fix(1);
  const double v[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Atoms 1 and 2 from the vector's first two triples; fixed atom 1 stays; the range is cut to the
  // molecule.
  mech::UpdatePosition(1, 5, v, 0.5);
  EXPECT_EQ(Coord(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(Coord(1, 2), 0.7);
  EXPECT_DOUBLE_EQ(Coord(2, 0), 1.0 + 2.0);
  EXPECT_DOUBLE_EQ(Coord(2, 1), 1.1 + 2.5);
  EXPECT_DOUBLE_EQ(Coord(2, 2), 1.2 + 3.0);

  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 4.0;
  halfBoxX = halfBoxY = halfBoxZ = 2.0;
  mech::UpdatePosition(0, 3, v, 0.5);  // atom 0 to (0.5, 1.1, 1.7); atom 2 to (6.5, 7.6, 8.7)
  EXPECT_DOUBLE_EQ(Coord(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(Coord(0, 2), 1.7);
  EXPECT_NEAR(Coord(2, 0), 6.5 - 8.0, 1e-12);
  EXPECT_NEAR(Coord(2, 1), 7.6 - 8.0, 1e-12);
  EXPECT_NEAR(Coord(2, 2), 8.7 - 8.0, 1e-12);
  EXPECT_DOUBLE_EQ(Coord(1, 0), 0.5);
}

// extrap on two atoms whose coordinates follow a known sequence X_k = X + sum_j r_j^k v_j.
class Extrapolation : public ::testing::Test {
 protected:
  void TearDown() override { mech::extrap(nullptr, nullptr, nullptr, 0, 0); }
  double x[2] = {}, y[2] = {}, z[2] = {};
  static constexpr double kLimit[6] = {1.0, -2.0, 0.5, 3.0, 0.25, -1.5};  // x0 x1 y0 y1 z0 z1
  // Sets the coordinates to term k of the sequence with ratios r1, r2 and directions u, w.
  void Term(int k, double r1, const double u[6], double r2, const double w[6]) {
    double *c[6] = {&x[0], &x[1], &y[0], &y[1], &z[0], &z[1]};
    for (int q = 0; q < 6; ++q) *c[q] = kLimit[q] + std::pow(r1, k) * u[q] + std::pow(r2, k) * w[q];
  }
  bool AtLimit(double tol) const {
    const double c[6] = {x[0], x[1], y[0], y[1], z[0], z[1]};
    for (int q = 0; q < 6; ++q)
      if (std::fabs(c[q] - kLimit[q]) > tol) return false;
    return true;
  }
};

TEST_F(Extrapolation, AGeometricSequenceIsTakenToItsLimitAtTheThirdSweep) {
  const double u[6] = {0.3, -0.1, 0.2, 0.05, -0.4, 0.1}, none[6] = {};
  for (int k = 0; k < 3; ++k) {
    Term(k, 0.5, u, 0, none);
    mech::extrap(x, y, z, 2, k + 1);
    EXPECT_EQ(AtLimit(1e-12), k == 2) << k;
  }
  // The count starts again: the next extrapolation comes three sweeps later at the earliest.
  for (int k = 0; k < 3; ++k) {
    Term(k, 0.5, u, 0, none);
    mech::extrap(x, y, z, 2, k + 4);
    EXPECT_EQ(AtLimit(1e-12), k == 2) << k;
  }
}

TEST_F(Extrapolation, TwoRatiosInDifferentDirectionsNeedTheFourPointForm) {
  // r1 = 0.6 along u, r2 = 0.2 along w: the last two steps are 30 degrees apart (cosine 0.87),
  // so the three-point form refuses; d1 = 0.8 d2 - 0.12 d3 exactly, whose roots 0.6 and 0.2 the
  // four-point form sums to the limit.
  const double u[6] = {0.5, 0, 0, 0.5, 0, 0}, w[6] = {0, 0.5, 0.5, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    Term(k, 0.6, u, 0.2, w);
    mech::extrap(x, y, z, 2, k + 1);
    EXPECT_EQ(AtLimit(1e-12), k == 3) << k;
  }
}

TEST_F(Extrapolation, VanishingStepsEndTheExtrapolationNotTheJob) {
  // Sequences of sets (as terms of 0.5^k along u and 0.3^k along w) with a step of length 0:
  // everywhere (one geometry throughout), as the oldest of four (d3 = 0 while d1 and d2 are not
  // parallel) and as the older of three (d2 = 0).
  const double u[6] = {0.3, -0.1, 0.2, 0.05, -0.4, 0.1}, w[6] = {-0.2, 0.3, 0.1, 0.0, 0.2, 0.3};
  const std::vector<std::vector<int>> sequences = {{0, 0, 0, 0, 0}, {0, 0, 1, 2}, {0, 0, 1}};
  ErrorFrame frame("test");
  for (const std::vector<int> &terms : sequences) {
    for (size_t k = 0; k < terms.size(); ++k) {
      Term(terms[k], 0.5, u, 0.3, w);
      const double before[6] = {x[0], x[1], y[0], y[1], z[0], z[1]};
      EXPECT_NO_THROW(mech::extrap(x, y, z, 2, static_cast<int32_t>(k + 1)));
      const double after[6] = {x[0], x[1], y[0], y[1], z[0], z[1]};
      for (int q = 0; q < 6; ++q) EXPECT_EQ(after[q], before[q]) << k;
    }
  }
}

TEST(Sumdel, SumsProductsOfDifferences) {
  const double a[3] = {1, 2, 3}, b[3] = {0, 1, 1}, c[3] = {4, 4, 4}, d[3] = {1, 2, 3};
  const int32_t n = 3;
  EXPECT_DOUBLE_EQ(mech::sumdel(a, b, c, d, &n), 1 * 3 + 1 * 2 + 2 * 1);
}

// The shared line search on a V-shaped energy |x - 1| along one axis: the slope is never small
// at a trial point, so no interpolated point is ever accepted and the line search gives up after
// the rule's number of trial points.
class VShapedHost final : public LineSearchHost {
 public:
  double x = 0;
  int evaluations = 0;
  std::vector<int> gaveUp;
  double g[3] = {0, 0, 0};
  VShapedHost() { Evaluate(); }
  size_t Components() const override { return 3; }
  const double *Gradient() const override { return g; }
  double Energy() const override { return std::fabs(x - 1); }
  double GradientSquared() const override { return g[0] * g[0]; }
  void Move(const double *v, double factor) override { x += factor * v[0]; }
  void Evaluate() override {
    ++evaluations;
    g[0] = x > 1 ? 1.0 : -1.0;
  }
  void CycleReport(int, int, double) override {}
  void EnergyRising() override {}
  void TooManyInterpolations(int count) override { gaveUp.push_back(count); }
  void StepTooSmall() override {}
};

TEST(LineSearch, GivesUpAfterTheRulesNumberOfInterpolations) {
  for (int most : {6, 10}) {
    VShapedHost host;
    const ConjugateGradientRules rules{.threshold = 1e-6,
                                       .alpha0 = 0.25,
                                       .energyFloor = -1,
                                       .estimateFactor = 0.05,
                                       .slopeTolerance = 0.1,
                                       .decreaseTolerance = 0.05,
                                       .safeguardFraction = 0.01,
                                       .maxInterpolations = most,
                                       .memoryError = 0xf030};
    const ConjugateGradientResult r = ConjugateGradientSearch(host, rules, 1);
    ASSERT_EQ(host.gaveUp.size(), 1u);
    EXPECT_EQ(host.gaveUp[0], most);
    EXPECT_EQ(r.points, host.evaluations);
    EXPECT_NEAR(host.x, 1.0, 0.1);
  }
}

// Interactive runs over a link to ourselves: every report sends the answers, the coordinates and
// the gradient, in this order; a refresh period of 0 sends nothing during the run.
class OptimiserSend : public sender_test::SenderTest {};

TEST_F(OptimiserSend, EachReportSendsAnswersCoordinatesAndGradient) {
  for (Kind kind : kAllKinds) {
    for (int32_t period : {1, 0}) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(period));
      TearDown();
      SetUp();
      MoleculeSetUp m;
      m.SetUp();
      m.SetUpReference("water");
      ComputeMode = 0;
      ComputeInfo = ComputeInfoRecord{};
      ComputeInfo.nCalType = 1;
      ComputeInfo.nRefreshCycles = period;
      mech::e_molinfo.x[1] += 0.1;
      mech::e_molinfo.y[2] -= 0.15;
      mech::EDVal();
      Optimise(kind, 1e-3, 3);
      ASSERT_EQ(ComResults.fConverged, 0);
      const std::vector<frontend::Message> msg = Results();
      if (period == 0) {
        EXPECT_TRUE(msg.empty());
      } else {
        ASSERT_EQ(msg.size(), 9u);
        for (size_t r = 0; r < 3; ++r) {
          ASSERT_EQ(msg[3 * r].body.size(), 424u);
          EXPECT_EQ(msg[3 * r + 1].body.size(), 72u);
          EXPECT_EQ(msg[3 * r + 2].body.size(), 72u);
          ComResultsRecord back;
          DecodeRecord(kComResultsWire, msg[3 * r].body.data(), &back);
          EXPECT_EQ(back.fFinished, 0);
          EXPECT_EQ(back.nCycle, static_cast<int32_t>(r + 1));
          EXPECT_EQ(back.rTotalEnergy, back.rPotentialEnergy);
        }
        // The last report is of the final geometry.
        const std::vector<double> xyz = sender_test::Doubles(msg[7].body);
        EXPECT_EQ(xyz[3], mech::e_molinfo.x[1]);
        ComResultsRecord last;
        DecodeRecord(kComResultsWire, msg[6].body.data(), &last);
        EXPECT_NEAR(last.rTotalEnergy, mech::et, 1e-12);
      }
      ComputeInfo = ComputeInfoRecord{};
      m.TearDown();
    }
  }
}

}  // namespace
}  // namespace mech_test
