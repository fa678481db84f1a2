// The assembly of the force field: the unit conversion of the constants, the energy by terms of
// the single point and of the one-pass energy against Tinker's MM2 numbers, the gradient pass
// against central differences, the applied field, fixed atoms and switched-off terms; the masses,
// the dipole, the inertia report, the 3x3 diagonaliser and the export file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "frame/scratch_dir.hpp"
#include "frame/sender_fixture.hpp"
#include "frontend/results_decode.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace {

using mech_test::TermTest;

// Per-term energies (kcal/mol) of the six MM2 reference molecules: the model rows that sit
// beside Tinker 'analyze' (MM2 parameters, ring tables on, no quartic stretch). They agree with
// Tinker to 3e-6 in every term but the water stretch-bend (Tinker has none for HO-O-HO) and the
// bond-dipole energy (prefactor 9.592 here against Tinker's 9.5952).
struct Reference {
  const char *molecule;
  double total, stretch, bend, stretchBend, torsion, vdw14, vdw, electrostatic;
};
constexpr Reference kReference[] = {
    {"n-butane", 2.80767575, 0.50541830, 0.26289258, 0.03618586, 0.00887524, 2.38064740, -0.38634362, 0},
    {"cyclohexane", 7.77027587, 0.78029495, 0.28973281, 0.04395905, 2.20044207, 5.56110096, -1.10525396, 0},
    {"acetone", -0.02413984, 0.34801255, 0.02673496, -0.00072771, -1.10099984, 0.94664209, -0.24380190, 0},
    {"water", 0.14844331, 0.14825657, 0.00000351, 0.00018323, 0, 0, 0, 0},
    {"1,2-dichloroethane", 5.90342552, 0.24412188, 0.27791657, -0.01968959, 0.50256564, 1.93015594, 0, 2.96835508},
    {"cyclobutane", 32.48108115, 1.33218580, 22.08825722, -0.99820897, 7.51970055, 2.61882059, -0.07967403, 0},
};

class AssemblyTest : public TermTest {
 protected:
  void TearDown() override {
    ComputeInfo = ComputeInfoRecord{};
    mech::e_inertia = {};
    mech::et = 0;
    TermTest::TearDown();
  }
  // The energy of the single point, term by term (energy-only routines).
  static double SinglePointEnergy() {
    ComputeInfo.nCalType = 0;
    mech::SingleEnergy();
    return mech::e_results.rTotal;
  }
  // The gradient of the gradient pass (calculation type 1, so that the one-pass energy runs).
  static std::vector<double> Gradient() {
    ComputeInfo.nCalType = 1;
    mech::EDVal();
    return mech::gradient;
  }
  // Every atom's derivatives from the per-atom pass alone, the van der Waals part included.
  static std::vector<double> PerAtomGradient() {
    mech::ToDerivativeUnits();
    mech::e_ddv.cubic = 1.5 * mech::e_bond.cs;
    std::vector<double> g;
    for (int32_t i = 0; i < mech::e_molinfo.natoms; ++i) {
      mech::AtomDVal(i);
      g.insert(g.end(), {mech::e_derivatives.dx, mech::e_derivatives.dy, mech::e_derivatives.dz});
    }
    mech::ToFileUnits();
    return g;
  }
  // Moves every atom by a random displacement of up to `size` A per axis.
  static void Distort(unsigned seed, double size) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-size, size);
    for (int i = 0; i < mech::e_molinfo.natoms; ++i)
      for (int c = 0; c < 3; ++c) Coord(i, c) += d(rng);
  }
};

// ---------------------------------------------------------------------------------------------
// Unit conversion.

TEST_F(AssemblyTest, TheDerivativeUnitsScaleEveryConstantAndComeBackExactly) {
  for (const char *molecule : {"cyclobutane", "acetone"}) {
    SCOPED_TRACE(molecule);
    TearDown();
    SetUp();
    SetUpReference(molecule);
    const mech::BondList bonds = mech::e_bond;
    const mech::AngleList angles = mech::e_angle;
    const mech::TorsionList torsions = mech::e_torsion;
    ASSERT_GT(bonds.numbonds, 0);
    ASSERT_GT(angles.numangles, 0);
    ASSERT_GT(torsions.numrows, 0);

    mech::ToDerivativeUnits();
    // MM2's C4-C4 bond of cyclobutane (4.40 mdyn/A), acetone's C=O (10.80 mdyn/A) and the
    // stretch-bend class 1 (0.12 mdyn/rad), by hand.
    EXPECT_NEAR(mech::e_bond.Kr[0], (std::string(molecule) == "acetone" ? 10.80 : 4.40) * 143.88, 1e-9);
    EXPECT_NEAR(mech::e_angle.Ksb[0], 0.12 * 143.88, 1e-12);
    for (int b = 0; b < bonds.numbonds; ++b) EXPECT_DOUBLE_EQ(mech::e_bond.Kr[b], bonds.Kr[b] * 143.88);
    for (int a = 0; a < angles.numangles; ++a) {
      EXPECT_DOUBLE_EQ(mech::e_angle.Kb[a], angles.Kb[a] * 143.88);
      // The radian factor of the file's convention, 0.017453292520882225, is pi/180 to 5e-11.
      EXPECT_NEAR(mech::e_angle.theta0[a], angles.theta0[a] * M_PI / 180, 2e-10);
    }
    for (size_t r = 0; r < angles.Koop.size(); ++r) EXPECT_DOUBLE_EQ(mech::e_angle.Koop[r], angles.Koop[r] * 143.88);
    for (int r = 0; r < torsions.numrows; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mech::e_torsion.V[r][k], torsions.V[r][k] / 2);

    mech::ToFileUnits();
    for (int b = 0; b < bonds.numbonds; ++b) EXPECT_DOUBLE_EQ(mech::e_bond.Kr[b], bonds.Kr[b]);
    for (int a = 0; a < angles.numangles; ++a) {
      EXPECT_DOUBLE_EQ(mech::e_angle.Kb[a], angles.Kb[a]);
      EXPECT_DOUBLE_EQ(mech::e_angle.theta0[a], angles.theta0[a]);
    }
    for (size_t r = 0; r < angles.Koop.size(); ++r) EXPECT_DOUBLE_EQ(mech::e_angle.Koop[r], angles.Koop[r]);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mech::e_angle.Ksb[k], angles.Ksb[k]);
    EXPECT_EQ(mech::e_torsion.V, torsions.V);
  }
}

TEST_F(AssemblyTest, AFatalErrorInsideTheGradientPassLeavesTheConstantsInFileUnits) {
  SetUpReference("n-butane");
  const std::vector<double> Kr = mech::e_bond.Kr;
  // The two end carbons (a 1,4 pair) on top of each other: the one-pass energy stops with
  // 0xf040 in the middle of the pass.
  for (int c = 0; c < 3; ++c) Coord(3, c) = Coord(0, c);
  ComputeInfo.nCalType = 1;
  EXPECT_EQ(FatalOf([] { mech::EDVal(); }), 0xf040u);
  EXPECT_EQ(mech::e_bond.Kr, Kr);
  // And the per-atom pass takes the van der Waals term again afterwards.
  Coord(3, 0) += 2.5;
  const std::vector<double> withVdw = PerAtomGradient();
  mech::fUseNonBond = 0;
  const std::vector<double> without = PerAtomGradient();
  double change = 0;
  for (size_t k = 0; k < withVdw.size(); ++k) change = std::max(change, std::fabs(withVdw[k] - without[k]));
  EXPECT_GT(change, 0.1);
}

// ---------------------------------------------------------------------------------------------
// Energies by term and gradients.

TEST_F(AssemblyTest, SinglePointAndOnePassEnergiesMatchTinkerTermByTerm) {
  for (const Reference &r : kReference) {
    SCOPED_TRACE(r.molecule);
    TearDown();
    SetUp();
    SetUpReference(r.molecule);
    for (int calType : {0, 1}) {
      SCOPED_TRACE(calType == 0 ? "single point" : "one-pass energy");
      ComputeInfo.nCalType = calType;
      if (calType == 0) mech::SingleEnergy();
      else mech::EDVal();
      const mech::TermEnergies &e = mech::e_results;
      EXPECT_NEAR(e.rStretch, r.stretch, 1e-6);
      EXPECT_NEAR(e.rBend, r.bend, 1e-6);
      EXPECT_NEAR(e.rStretchBend, r.stretchBend, 1e-6);
      EXPECT_NEAR(e.rTorsion, r.torsion, 1e-6);
      EXPECT_NEAR(e.rVdw14, r.vdw14, 1e-6);
      EXPECT_NEAR(e.rVdw, r.vdw, 1e-6);
      EXPECT_NEAR(e.rElectrostatic, r.electrostatic, 1e-6);
      EXPECT_NEAR(e.rTotal, r.total, 1e-6);
      if (calType == 1) {
        EXPECT_EQ(mech::et, e.rTotal);
      }
    }
  }
}

TEST_F(AssemblyTest, TheGradientIsTheDerivativeOfTheSinglePointEnergy) {
  // Reference geometries and two random distortions each (0.05 and 0.2 A), so that compressed
  // and stretched bonds, wide and narrow angles are all met.
  for (const Reference &r : kReference) {
    for (const double size : {0.0, 0.05, 0.2}) {
      SCOPED_TRACE(std::string(r.molecule) + " distorted by " + std::to_string(size));
      TearDown();
      SetUp();
      SetUpReference(r.molecule);
      Distort(17, size);
      const std::vector<double> g = Gradient();
      double largest = 0;
      for (int i = 0; i < mech::e_molinfo.natoms; ++i)
        for (int c = 0; c < 3; ++c) {
          const double fd = Difference(SinglePointEnergy, i, c);
          const double an = g[3 * static_cast<size_t>(i) + c];
          EXPECT_NEAR(an, fd, 2e-6 * std::max(1.0, std::fabs(fd))) << "atom " << i + 1 << " axis " << c;
          largest = std::max(largest, std::fabs(fd));
        }
      EXPECT_GT(largest, size == 0.0 ? 0.5 : 5.0);  // the check saw real forces
    }
  }
}

TEST_F(AssemblyTest, TheOnePassEnergyAndTheGradientAgreeOnDrivenTorsions) {
  // A torsion row of V1 = 250 (125 halved: a driven torsion pulled toward the angle of the first
  // drive target, here cos = 0.3) and one of 700 (the second target, cos = -0.9): the gradient is
  // the central difference of the one-pass energy, in which the row counts
  // 10 * 125 * (1 - cos(omega - omega0)).
  SetUpReference("n-butane");
  Distort(11, 0.05);
  ASSERT_GE(mech::e_torsion.numrows, 2);
  mech::e_torsion.V[0] = {250, 0, 0};
  mech::e_torsion.V[1] = {700, 0, 0};
  mech::e_ddrive.cos1 = 0.3;
  mech::e_ddrive.cos2 = -0.9;
  const std::vector<double> g = Gradient();
  const auto onePass = [] {
    mech::EDVal();
    return mech::e_results.rTotal;
  };
  double largest = 0;
  for (int i = 0; i < mech::e_molinfo.natoms; ++i)
    for (int c = 0; c < 3; ++c) {
      const double fd = Difference(onePass, i, c);
      EXPECT_NEAR(g[3 * static_cast<size_t>(i) + c], fd, 2e-6 * std::max(1.0, std::fabs(fd))) << "atom " << i + 1;
      largest = std::max(largest, std::fabs(fd));
    }
  EXPECT_GT(largest, 100.0);  // the driven rows dominate
  mech::e_ddrive = {};
}

TEST_F(AssemblyTest, TheVanDerWaalsPairPassGivesThePerAtomDerivatives) {
  for (const char *molecule : {"n-butane", "cyclohexane", "1,2-dichloroethane"}) {
    SCOPED_TRACE(molecule);
    TearDown();
    SetUp();
    SetUpReference(molecule);
    Distort(5, 0.1);
    Coord(0, 0) += 0.3;  // no symmetry left
    const std::vector<double> byPairs = Gradient();
    const std::vector<double> perAtom = PerAtomGradient();
    ASSERT_EQ(byPairs.size(), perAtom.size());
    for (size_t k = 0; k < perAtom.size(); ++k) EXPECT_NEAR(byPairs[k], perAtom[k], 1e-10 * (1 + std::fabs(perAtom[k])));
    // The per-atom pass with the van der Waals term off differs: the term is really there.
    mech::fUseNonBond = 0;
    const std::vector<double> noVdw = PerAtomGradient();
    double change = 0;
    for (size_t k = 0; k < perAtom.size(); ++k) change = std::max(change, std::fabs(perAtom[k] - noVdw[k]));
    EXPECT_GT(change, 0.1);
  }
}

TEST_F(AssemblyTest, TheFieldAddsChargeTimesStrengthAlongItsAxisOnly) {
  LoadMm2();
  // Water with charges, the second hydrogen fixed.
  const std::vector<double> q = {-0.8, 0.4, 0.4};
  ASSERT_EQ(SetUpMolecule(mech_test::ReferenceMolecule("water"), q), 0u);
  mech::e_molinfo.fixed[2] = 1;
  mech::e_options.fCharges = 1;
  mech::e_options.nElectrostatics = 2;
  const std::vector<double> plain = Gradient();
  const double energy = mech::e_results.rTotal;
  for (int axis : {0, 1, 2, 3}) {
    SCOPED_TRACE(axis);
    ComputeInfo.fApplyField = 1;
    ComputeInfo.rFieldStrength = 0.01;
    ComputeInfo.nFieldAxis = axis;
    const std::vector<double> g = Gradient();
    EXPECT_EQ(mech::e_results.rTotal, energy);
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c) {
        // 0.01 hartree/(e bohr) = 11.858211054556862 kcal/(mol A e), by hand.
        const double want = c == axis && i != 2 ? q[static_cast<size_t>(i)] * 11.858211054556862 : 0.0;
        EXPECT_NEAR(g[3 * static_cast<size_t>(i) + c] - plain[3 * static_cast<size_t>(i) + c], want, 1e-12);
      }
  }
  // Without charge electrostatics the field does nothing.
  mech::fUseElectrostatic = 0;
  ComputeInfo.fApplyField = 0;
  const std::vector<double> off = Gradient();
  ComputeInfo.fApplyField = 1;
  ComputeInfo.nFieldAxis = 1;
  EXPECT_EQ(Gradient(), off);
}

TEST_F(AssemblyTest, SwitchedOffTermsAndFixedAtomsGiveZeros) {
  SetUpReference("1,2-dichloroethane");
  Distort(3, 0.1);
  // Every switch off.
  mech::fUseBond = mech::fUseAngle = mech::fUseTorsion = mech::fUseNonBond = mech::fUseElectrostatic = 0;
  for (double v : Gradient()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(mech::e_results.rTotal, 0.0);
  EXPECT_EQ(mech::dt, 0.0);
  mech::fUseBond = 1, mech::fUseAngle = 2, mech::fUseTorsion = 4, mech::fUseNonBond = 8, mech::fUseElectrostatic = 0x10;

  // Every atom fixed: no energy, no gradient, and an r.m.s. gradient of 0 (no free atom to
  // divide by).
  for (int32_t &f : mech::e_molinfo.fixed) f = 1;
  mech::FreeAtoms = 0;
  for (double v : Gradient()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(mech::e_results.rTotal, 0.0);
  mech::ComResults.rTotalEnergy = mech::e_results.rTotal;
  mech::FillAnswers();
  EXPECT_EQ(mech::ComResults.rRmsGradient, 0.0);
  EXPECT_EQ(mech::ComResults.rRmsGradientX, 0.0);
}

TEST_F(AssemblyTest, TheAnswersCarryTheTermsAndTheRootMeanSquareGradients) {
  SetUpReference("cyclohexane");
  mech::e_molinfo.fixed[3] = 1;
  mech::FreeAtoms = mech::e_molinfo.natoms - 1;
  ComputeInfo.nRandomSeed = 4711;
  SinglePointEnergy();
  mech::ComResults.rTotalEnergy = mech::e_results.rTotal;
  mech::FillAnswers();
  const ComResultsRecord &r = mech::ComResults;
  EXPECT_EQ(r.rVdwEnergy, mech::e_results.rVdw + mech::e_results.rVdw14);
  EXPECT_EQ(r.rStretchEnergy, mech::e_results.rStretch);
  EXPECT_EQ(r.rRandomSeed, 4711.0);
  // The r.m.s. values by hand from the gradient array, over the 17 free atoms.
  double s[3] = {0, 0, 0};
  for (size_t i = 0; i < 18; ++i)
    for (int c = 0; c < 3; ++c) s[c] += mech::gradient[3 * i + c] * mech::gradient[3 * i + c];
  EXPECT_EQ(mech::gradient[9], 0.0);
  EXPECT_NEAR(r.rRmsGradient, std::sqrt((s[0] + s[1] + s[2]) / 51), 1e-12);
  EXPECT_NEAR(r.rRmsGradientX, std::sqrt(s[0] / 51), 1e-12);
  EXPECT_NEAR(r.rRmsGradientZ, std::sqrt(s[2] / 51), 1e-12);
  EXPECT_NEAR(r.rRmsGradientX * r.rRmsGradientX + r.rRmsGradientY * r.rRmsGradientY +
                  r.rRmsGradientZ * r.rRmsGradientZ,
              r.rRmsGradient * r.rRmsGradient, 1e-12);
}

TEST_F(AssemblyTest, NumbersThatAreNotFiniteNeverPassAsResults) {
  SetUpReference("n-butane");
  Gradient();
  mech::gradient[7] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FatalOf([] { mech::CheckFiniteEnergyAndGradient(); }), mech::kEmdMechNotFiniteResult);
  ASSERT_FALSE(mech_test::gShown.empty());
  EXPECT_EQ(mech_test::gShown.back(), "E:The gradient of atom 3 is not a finite number; the calculation stops here.");
  // A coordinate that is not a number reaches the energy: the pass stops instead of reporting
  // (a term may stop it first, taking the atom for one on top of another).
  Coord(2, 1) = std::numeric_limits<double>::quiet_NaN();
  const EMD e = FatalOf([] { SinglePointEnergy(); });
  EXPECT_TRUE(e == mech::kEmdMechNotFiniteResult || e == 0xf040) << std::hex << e;
  mech::ComResults.rTotalEnergy = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FatalOf([] { mech::FillAnswers(); }), mech::kEmdMechNotFiniteResult);
}

// ---------------------------------------------------------------------------------------------
// Masses, dipole, inertia.

TEST_F(AssemblyTest, MassesComeFromTheTypeElseTheElement) {
  SetUpReference("water");
  EXPECT_NEAR(mech::GetMass(0), 15.995, 1e-12);  // type 6 O2 of the MM2 file
  EXPECT_NEAR(mech::GetMass(1), 1.008, 1e-12);
  EXPECT_NEAR(mech::GetScaledInvMass(1), 418.4 / 1.008, 1e-9);
  // A type without a mass falls back to the element; no mass at all divides by 1e-12.
  TypeScaledInvMass[static_cast<size_t>(mech::e_molinfo.type[0])] = 0;
  EXPECT_NEAR(mech::GetMass(0), 418.4 / AtomScaledInvMass[8], 1e-12);
  AtomScaledInvMass[8] = 0;
  EXPECT_NEAR(mech::GetMass(0), 418.4e12, 1);
}

TEST_F(AssemblyTest, ThePrincipalMomentsOfWaterAreTheHandComputedOnes) {
  SetUpReference("water");
  const double x0 = Coord(0, 0);
  mech::ixyz();
  // O 15.995 at the origin, H 1.008 at (+-0.75695, 0.585882, 0): centre of mass at
  // y = 0.0655787; moments (amu A^2) / 6.0228, ascending.
  EXPECT_NEAR(mech::e_inertia[0], 0.1020372663603647, 1e-12);
  EXPECT_NEAR(mech::e_inertia[1], 0.19179022677824267, 1e-12);
  EXPECT_NEAR(mech::e_inertia[2], 0.29382749313860734, 1e-12);
  EXPECT_EQ(Coord(0, 0), x0);  // the working coordinates stay
  // Turned and moved, the molecule has the same moments.
  for (int i = 0; i < 3; ++i) {
    const double y = Coord(i, 1), z = Coord(i, 2);
    Coord(i, 1) = 0.6 * y - 0.8 * z + 3;
    Coord(i, 2) = 0.8 * y + 0.6 * z - 1;
  }
  mech::ixyz();
  EXPECT_NEAR(mech::e_inertia[2], 0.29382749313860734, 1e-12);
  EXPECT_NEAR(mech::e_inertia[0], 0.1020372663603647, 1e-12);
}

TEST_F(AssemblyTest, TheDipoleOfTheChargesAboutTheCentreOfMassOfTheFreeAtoms) {
  LoadMm2();
  frontend::InputMolecule water = mech_test::ReferenceMolecule("water");
  ASSERT_EQ(SetUpMolecule(water, {-0.8, 0.4, 0.4}), 0u);
  mech::CalcMolecularDipole();
  // mu = 0.8 * 0.585882 e A along +y; in Debye 0.4687056 / 0.5291771 * 2.5418; components
  // reported with the opposite sign.
  const double D = 0.8 * 0.585882 / 0.5291771 * 2.5418;
  EXPECT_NEAR(mech::ComResults.rDipoleTotal, D, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleY, -D, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleX, 0, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleZ, 0, 1e-12);

  // A net charge makes the origin matter: the centre of mass of the free atoms is the one.
  // Hydrogen 2 fixed: O and H1 remain, centre at x = 1.008*0.75695/17.003, y = 1.008*0.585882/17.003.
  mech::e_molinfo.fixed[2] = 1;
  mech::e_molinfo.charge = {-0.5, 0.8, 0.4};
  mech::CalcMolecularDipole();
  const double cx = 1.008 * 0.756950 / 17.003, cy = 1.008 * 0.585882 / 17.003;
  const double mx = -0.5 * -cx + 0.8 * (0.756950 - cx), my = -0.5 * -cy + 0.8 * (0.585882 - cy);
  EXPECT_NEAR(mech::ComResults.rDipoleX, -mx / 0.5291771 * 2.5418, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleY, -my / 0.5291771 * 2.5418, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleTotal, std::hypot(mx, my) / 0.5291771 * 2.5418, 1e-12);

  // Only fixed charged atoms: no moment.
  mech::e_molinfo.fixed = {1, 1, 1};
  mech::CalcMolecularDipole();
  EXPECT_EQ(mech::ComResults.rDipoleTotal, 0.0);
  EXPECT_EQ(mech::ComResults.rDipoleX, 0.0);
}

// ---------------------------------------------------------------------------------------------
// The 3x3 diagonaliser.

// Roots of the characteristic polynomial of a symmetric 3x3 matrix, ascending, by the
// trigonometric solution of the cubic.
std::array<double, 3> CharacteristicRoots(const double a[9]) {
  const double q = (a[0] + a[4] + a[8]) / 3;
  const double p1 = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
  const double p2 = (a[0] - q) * (a[0] - q) + (a[4] - q) * (a[4] - q) + (a[8] - q) * (a[8] - q) + 2 * p1;
  const double p = std::sqrt(p2 / 6);
  if (p == 0) return {q, q, q};
  double b[9];
  for (int k = 0; k < 9; ++k) b[k] = (a[k] - (k % 4 == 0 ? q : 0)) / p;
  const double det = b[0] * (b[4] * b[8] - b[5] * b[7]) - b[1] * (b[3] * b[8] - b[5] * b[6]) +
                     b[2] * (b[3] * b[7] - b[4] * b[6]);
  const double phi = std::acos(std::clamp(det / 2, -1.0, 1.0)) / 3;
  const double l1 = q + 2 * p * std::cos(phi), l3 = q + 2 * p * std::cos(phi + 2 * M_PI / 3);
  std::array<double, 3> r = {l1, 3 * q - l1 - l3, l3};
  std::sort(r.begin(), r.end());
  return r;
}

// Q D Q^T for a rotation Q made from three random angles.
void Rotated(const double d[3], std::mt19937 &rng, double a[9]) {
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  const double x = angle(rng), y = angle(rng), z = angle(rng);
  const double Rx[9] = {1, 0, 0, 0, std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x)};
  const double Ry[9] = {std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y)};
  const double Rz[9] = {std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1};
  double t[9], Q[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      t[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) t[3 * i + j] += Rx[3 * i + k] * Ry[3 * k + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Q[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) Q[3 * i + j] += t[3 * i + k] * Rz[3 * k + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      a[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) a[3 * i + j] += Q[3 * i + k] * d[k] * Q[3 * j + k];
    }
}

// hdiag's answer for a: eigenvalues on the diagonal, orthonormal eigenvectors in the rows of V
// with a v = lambda v, the values sorted equal to want. The sweeps stop once every off-diagonal
// element is below 1e-8 of the first off-diagonal norm: vectors are good to about that, values
// (second order) to rounding.
void ExpectEigenSolution(const double a[9], const std::array<double, 3> &want, double tol) {
  const double scale = std::max({1.0, std::fabs(want[0]), std::fabs(want[2])});
  double A[9], V[9];
  std::copy(a, a + 9, A);
  mech::hdiag(A, V);
  std::array<double, 3> got = {A[0], A[4], A[8]};
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      const double dot = V[3 * k] * V[3 * l] + V[3 * k + 1] * V[3 * l + 1] + V[3 * k + 2] * V[3 * l + 2];
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
    }
    for (int i = 0; i < 3; ++i) {
      const double av = a[3 * i] * V[3 * k] + a[3 * i + 1] * V[3 * k + 1] + a[3 * i + 2] * V[3 * k + 2];
      EXPECT_NEAR(av, got[k] * V[3 * k + i], 1e-7 * scale);
    }
  }
  EXPECT_NEAR(std::fabs(A[1]) + std::fabs(A[2]) + std::fabs(A[5]), 0, 1e-7 * scale);
  std::sort(got.begin(), got.end());
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], tol);
}

TEST_F(AssemblyTest, TheJacobiDiagonaliserAgreesWithTheCharacteristicPolynomial) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int n = 0; n < 200; ++n) {
    SCOPED_TRACE(n);
    double a[9];
    a[0] = u(rng), a[4] = u(rng), a[8] = u(rng);
    a[1] = a[3] = u(rng), a[2] = a[6] = u(rng), a[5] = a[7] = u(rng);
    if (n % 4 == 1) a[2] = a[6] = 0;  // some zeros off the diagonal
    if (n % 4 == 2) a[1] = a[3] = 1e-9;
    ExpectEigenSolution(a, CharacteristicRoots(a), 1e-9);
  }
}

TEST_F(AssemblyTest, TheJacobiDiagonaliserOnKnownAndDegenerateSpectra) {
  std::mt19937 rng(7);
  const std::array<double, 3> spectra[] = {{2, 2, 5}, {-1, 3, 3}, {4, 4, 4}, {0, 0, 1e-3}, {-7, 0.5, 1e4}, {1, 1 + 1e-10, 2}};
  for (const auto &d : spectra) {
    for (int n = 0; n < 20; ++n) {
      SCOPED_TRACE(std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]));
      double a[9];
      Rotated(d.data(), rng, a);
      ExpectEigenSolution(a, d, 1e-9 * std::max(1.0, std::fabs(d[2])));
    }
  }
  // A diagonal matrix: nothing to do, V stays the identity.
  double A[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2}, V[9];
  mech::hdiag(A, V);
  EXPECT_EQ(std::vector<double>(V, V + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(A[4], -1.0);
  // Numbers that are not finite end at once instead of sweeping for ever.
  double B[9] = {1, std::nan(""), 0, std::nan(""), 1, 0, 0, 0, 1};
  mech::hdiag(B, V);
  double C[9] = {1, std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0, 0, 1};
  mech::hdiag(C, V);
}

// ---------------------------------------------------------------------------------------------
// The export file.

TEST_F(AssemblyTest, TheExportFileHoldsEnergyDipoleAndForAnOptimisationTheCoordinates) {
  ScratchDir scratch;
  scratch.Enter("mm-export");
  SetUpReference("water");
  mech::ComResults.rTotalEnergy = -12.345678;
  mech::ComResults.rDipoleTotal = 1.85;
  mech::ComResults.rDipoleX = 0.25, mech::ComResults.rDipoleY = -1.5, mech::ComResults.rDipoleZ = 0;
  for (int calType : {0, 1}) {
    SCOPED_TRACE(calType);
    ComputeInfo.nCalType = calType;
    ASSERT_EQ(mech::ExportFileSz("out.ext"), 1);
    const std::string text = mech_test::ReadWhole("out.ext");
    EXPECT_EQ(text.rfind("[Quenvale begin]\n", 0), 0u);
    EXPECT_NE(text.find("[total-energy]\n-12.345678\n[dipole-moment]\n1.850000\n"
                        "[dipole-moment-components]\n0.250000, -1.500000, 0.000000\n[Quenvale end]\n"),
              std::string::npos)
        << text;
    const std::vector<double> xyz = frontend::ExportSection(text, "[coordinates]");
    if (calType == 0) {
      EXPECT_TRUE(xyz.empty());
      continue;
    }
    // "x,y,z," per atom, the list broken after the first comma beyond column 72.
    EXPECT_NE(text.find("[coordinates]\n0.000000,0.000000,0.000000,0.756950,0.585882,0.000000,-0.756950,0.585882,\\\n"
                        "0.000000,\n[total-energy]"),
              std::string::npos)
        << text;
    EXPECT_EQ(xyz, (std::vector<double>{0, 0, 0, 0.75695, 0.585882, 0, -0.75695, 0.585882, 0}));
  }
  // No path, or one that cannot be written: a fatal error, not a crash.
  EXPECT_EQ(FatalOf([] { mech::ExportFileSz(""); }), kEmdExportFile);
  EXPECT_EQ(FatalOf([] { mech::ExportFileSz("no-such-dir/out.ext"); }), kEmdExportFile);
  scratch.Leave();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The senders, over a link to ourselves.

namespace {

class MechanicsSendTest : public sender_test::SenderTest {
 protected:
  void SetUp() override {
    SenderTest::SetUp();
    gEdition = Edition::Mechanics;
    mech::ResetMechanicsState();
  }
  void TearDown() override {
    mech::ResetMechanicsState();
    ComputeInfo = ComputeInfoRecord{};
    SenderTest::TearDown();
  }
  // A molecule of atoms at the given x (y = z = 0) with the given 0-based neighbours.
  static void Atoms(const std::vector<double> &x, const std::vector<std::vector<int>> &bonds = {}) {
    mech::MolInfo &m = mech::e_molinfo;
    const size_t n = x.size();
    m.natoms = static_cast<int32_t>(n);
    m.x = x;
    m.y.assign(n, 0.0);
    m.z.assign(n, 0.0);
    m.nbonds.assign(n, 0);
    m.fixed.assign(n, 0);
    for (auto &slot : m.neighbour) slot.assign(n, 0);
    for (size_t i = 0; i < bonds.size(); ++i) {
      m.nbonds[i] = static_cast<int32_t>(bonds[i].size());
      for (size_t k = 0; k < bonds[i].size(); ++k) m.neighbour[k][i] = bonds[i][k] + 1;
    }
  }
  // The x of every triple in the messages.
  static std::vector<double> Xs(const std::vector<frontend::Message> &m) {
    std::vector<double> x;
    for (const frontend::Message &msg : m) {
      const std::vector<double> d = sender_test::Doubles(msg.body);
      for (size_t k = 0; k < d.size(); k += 3) x.push_back(d[k]);
    }
    return x;
  }
};

TEST_F(MechanicsSendTest, TriplesGoInPiecesOf682AtomsAndTheAnswersInTheFrontEndsOrder) {
  std::vector<double> x(683);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  Atoms(x);
  mech::gradient.assign(3 * x.size(), 1.5);
  std::vector<double> v(3 * x.size(), -2.0);
  mech::SendCoords();
  mech::SendGradients();
  mech::SendVelocity(v.data());
  // The answers twice in the other byte order: the same bytes, the record left as it was.
  fByteOrder = 1;
  mech::ComResults.rTotalEnergy = -3.25;
  mech::SendAnswers();
  mech::SendAnswers();
  EXPECT_EQ(mech::ComResults.rTotalEnergy, -3.25);
  const std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 8u);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(m[k].body.size(), k % 2 == 0 ? 16368u : 24u);
  EXPECT_EQ(Xs({m[0], m[1]}), x);
  EXPECT_EQ(sender_test::Doubles(m[3].body)[2], 1.5);
  EXPECT_EQ(sender_test::Doubles(m[5].body)[1], -2.0);
  EXPECT_EQ(m[6].body, m[7].body);
  ComResultsRecord back;
  DecodeRecord(kComResultsWire, m[6].body.data(), &back, true);
  EXPECT_EQ(back.rTotalEnergy, -3.25);
}

TEST_F(MechanicsSendTest, InAPeriodicBoxASinglyBondedAtomIsSentBesideItsNeighbour) {
  // Box edge 10: water O at 0.5 with one hydrogen across the face at 9.5 and one inside; a
  // diatomic fragment 5-6 across the face (only the later atom moves); a lone atom.
  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 10.0;
  halfBoxX = halfBoxY = halfBoxZ = 5.0;
  Atoms({0.5, 9.5, 1.2, 3.0, 0.6, 9.7, 7.0}, {{1, 2}, {0}, {0}, {}, {5}, {4}, {}});
  mech::SendCoords();
  const std::vector<double> sent = Xs(Results()), want = {0.5, -0.5, 1.2, 3.0, 0.6, -0.3, 7.0};
  ASSERT_EQ(sent.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(sent[i], want[i], 1e-12) << "atom " << i + 1;
  // The working coordinates stay in the box.
  EXPECT_EQ(mech::e_molinfo.x[1], 9.5);
}

}  // namespace
