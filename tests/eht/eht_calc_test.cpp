// The set-up, Hamiltonian and results of the extended-Hueckel calculation in process, on small
// molecules built directly in the job's state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "eht/eht_calc.hpp"
#include "eht/eht_state.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

struct A {
  int z;
  double x, y, zc;
  int unselected = 0;
  double charge = 0;
};

// A job of the given atoms (Angstrom), every atom selected unless marked, with a parameter table
// whose rows hold plain values (s exponent 1.3, p 1.6, VSIPs -13.6, -11.4, d 2.0/-10).
class EhtCalc : public ::testing::Test {
 protected:
  void SetUp() override {
    gEdition = Edition::Eht;
    fLogging = 0;
    debug = 0;
    ComputeMode = 0;
    eht::ResetEhtState();
    eht::EHTParam.assign(static_cast<size_t>(eht::kEhtRows) * eht::kEhtWidth, 0.0);
    for (int r = 0; r < eht::kEhtRows; ++r) {
      eht::ParamRef(r, eht::kZetaS) = 1.3;
      eht::ParamRef(r, eht::kZetaP) = 1.6;
      eht::ParamRef(r, eht::kVsipS) = -13.6;
      eht::ParamRef(r, eht::kVsipP) = -11.4;
      eht::ParamRef(r, eht::kZetaD1) = 2.0;
      eht::ParamRef(r, eht::kCoefD1) = 1.0;
      eht::ParamRef(r, eht::kVsipD) = -10.0;
      eht::ParamRef(r, eht::kZetaF1) = 2.5;
      eht::ParamRef(r, eht::kCoefF1) = 1.0;
      eht::ParamRef(r, eht::kVsipF) = -9.0;
    }
    QuantumInfo = QuantumInfoRecord{};
    QuantumInfo.rHuckelConstant = 1.75;
    QuantumInfo.nMultiplicity = 1;
    ComputeInfo = ComputeInfoRecord{};
  }
  void Molecule(const std::vector<A> &atoms) {
    natoms = static_cast<int32_t>(atoms.size());
    atom.assign(atoms.size(), AtomRecord{});
    task->indexreal.clear();
    SelectedAtoms = 0;
    NumOnBoundary = 0;
    for (size_t i = 0; i < atoms.size(); ++i) {
      AtomRecord &a = atom[i];
      a.number = static_cast<int32_t>(i + 1);
      a.atnum = atoms[i].z;
      a.x = atoms[i].x, a.y = atoms[i].y, a.z = atoms[i].zc;
      a.mass = atoms[i].z == 1 ? 1.008 : 12.0;
      a.unselected = atoms[i].unselected;
      a.charge = atoms[i].charge;
      if (!a.unselected) {
        task->indexreal.push_back(static_cast<int32_t>(i + 1));
        ++SelectedAtoms;
      }
    }
    task->iatbegin = 1;
    task->iatend = SelectedAtoms;
    task->icolbegin = 1;
    extra->method = 0;
  }
  // Runs the calculation in an error frame; false when a fatal error ended it.
  bool Calculate() {
    return RunInErrorFrame("test", 0, [] { eht::OrloEHT(); });
  }
  EMD SetupError() {
    const bool ok = RunInErrorFrame("test", 0, [] { eht::molein(); });
    return ok ? 0 : ErrorID();
  }
};

TEST_F(EhtCalc, OccupationsByMultiplicity) {
  // CH3: 7 electrons; CH2: 6; C2: 8 electrons in 8 orbitals.
  const struct {
    std::vector<A> atoms;
    int mult, closed, bound;
    double openOcc;
  } cases[] = {
      {{{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.94, 0}, {1, -0.54, -0.94, 0}}, 2, 3, 4, 1},
      {{{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.94, 0}}, 3, 2, 4, 1},
      {{{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.94, 0}}, 0, 3, 3, 0},
      {{{6, 0, 0, 0}, {6, 1.3, 0, 0}, {1, 0, 1, 0}, {1, 0, 2, 0}}, 7, 2, 8, 1},
  };
  for (const auto &c : cases) {
    Molecule(c.atoms);
    QuantumInfo.nMultiplicity = c.mult;
    ASSERT_TRUE(Calculate());
    EXPECT_EQ(NumClosedShell, c.closed) << c.mult;
    EXPECT_EQ(NumOpenShell, c.bound) << c.mult;
    EXPECT_EQ(molorb->rOpenShellOccupancy, c.openOcc);
    for (int i = 0; i < TotalOrbitals; ++i)
      EXPECT_EQ(MAOResults->occupancies[static_cast<size_t>(i)], i < c.closed ? 2.0 : i < c.bound ? 1.0 : 0.0);
  }
}

TEST_F(EhtCalc, ElectronAndMultiplicityErrors) {
  const std::vector<A> water = {{8, 0, 0, 0}, {1, 0.76, 0.59, 0}, {1, -0.76, 0.59, 0}};
  const struct {
    int mult, charge;
    EMD emd;
  } cases[] = {{2, 0, 0x6035}, {3, 1, 0x6036}, {8, 0, 0x603a}, {1, 10, 0x6030}, {1, -6, 0x6032}, {7, 4, 0x6031}, {7, 1, 0x603e}, {7, 0, 0x603d}};
  for (const auto &c : cases) {
    Molecule(water);
    QuantumInfo.nMultiplicity = c.mult;
    QuantumInfo.nTotalCharge = c.charge;
    EXPECT_EQ(SetupError(), c.emd) << c.mult << " " << c.charge;
  }
  Molecule({{0, 0, 0, 0}});
  EXPECT_EQ(SetupError(), 0x6050u);
  Molecule({{1, 0, 0, 0}});
  eht::ParamRef(0, eht::kZetaS) = 0;
  EXPECT_EQ(SetupError(), 0x6020u);
}

TEST_F(EhtCalc, DoubleZetaRenormalisedOncePerElement) {
  // Two Ti atoms: N = 1.0002 is renormalised, N = 0.99995 left alone.
  const int r = 21;
  const double z1 = 4.55, z2 = 1.4, s12 = std::pow(2 * std::sqrt(z1 * z2) / (z1 + z2), 7);
  auto coefficientsFor = [&](double N) {
    // c1 = c2 = c with c^2 (2 + 2 s12) = N^2.
    const double c = N / std::sqrt(2 + 2 * s12);
    eht::ParamRef(r, eht::kZetaD1) = z1;
    eht::ParamRef(r, eht::kZetaD2) = z2;
    eht::ParamRef(r, eht::kCoefD1) = c;
    eht::ParamRef(r, eht::kCoefD2) = c;
    return c;
  };
  Molecule({{22, 0, 0, 0}, {22, 2.5, 0, 0}});
  double c = coefficientsFor(0.99995);
  EXPECT_EQ(SetupError(), 0u);
  EXPECT_EQ(eht::Param(r, eht::kCoefD1), c);
  Molecule({{22, 0, 0, 0}, {22, 2.5, 0, 0}});
  c = coefficientsFor(1.0002);
  EXPECT_EQ(SetupError(), 0u);
  EXPECT_NEAR(eht::Param(r, eht::kCoefD1), c / 1.0002, 1e-15);
  EXPECT_NEAR(eht::Param(r, eht::kCoefD2), c / 1.0002, 1e-15);
}

TEST_F(EhtCalc, OrbitalCountsAndPrincipalNumbers) {
  eht::gSiClD = false;
  EXPECT_EQ(eht::EhtNatorb(14), 4);
  eht::gSiClD = true;
  EXPECT_EQ(eht::EhtNatorb(14), 9);
  EXPECT_EQ(eht::EhtNatorb(30), 9);   // Zn
  EXPECT_EQ(eht::EhtNatorb(58), 16);  // Ce
  EXPECT_EQ(eht::EhtNatorb(1 + 105), 4);   // capping H
  EXPECT_EQ(eht::EhtNatorb(89 + 105), 0);
  Molecule({{58, 0, 0, 0}, {14, 2.5, 0, 0}});
  ASSERT_EQ(SetupError(), 0u);
  ASSERT_EQ(TotalOrbitals, 25);
  eht::fillorbs();
  EXPECT_EQ(eht::nc[0], 6);   // Ce s
  EXPECT_EQ(eht::nc[4], 5);   // Ce d: n - 1
  EXPECT_EQ(eht::nc[9], 4);   // Ce f: n - 2
  EXPECT_EQ(eht::nc[16 + 4], 3);  // Si d: n
  EXPECT_EQ(eht::orbtyp[15], 16);
  EXPECT_EQ(eht::OwnerAtom[16], 2);
}

TEST_F(EhtCalc, WolfsbergHelmholzElements) {
  Molecule({{1, 0, 0, 0}, {1, 0.74, 0, 0}});
  ASSERT_TRUE(Calculate());
  const int T = 2;
  s.assign(4, 1.0);
  s[1] = s[2] = 0.5;
  eht::FormSlaterHamiltonian();
  EXPECT_NEAR(eht::h[1 + T * 0], -11.9, 1e-12);
  EXPECT_EQ(eht::h[0], -13.6);
  // Weighted with H_ii = -10, H_jj = -20.
  eht::vsip = {-10.0, -20.0};
  QuantumInfo.fWeightedHuckel = 1;
  eht::FormSlaterHamiltonian();
  const double delta = -1.0 / 3.0, kappa = (1.75 + delta * delta + std::pow(delta, 4) * (1 - 1.75)) / 2;
  EXPECT_NEAR(eht::h[0 + T * 1], kappa * 0.5 * -30.0, 1e-12);
  EXPECT_NEAR(eht::h[1 + T * 0], eht::h[0 + T * 1], 0);
}

TEST_F(EhtCalc, PerturbationSigns) {
  // Diagonal +, +, -, -, +, +; symmetric; alternating down a column.
  const double d[6] = {1, 1, -1, -1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(eht::Perturbation(i, i), 1e-8 * d[i]);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(eht::Perturbation(r, c), eht::Perturbation(c, r));
  EXPECT_EQ(eht::Perturbation(1, 4), -eht::Perturbation(0, 4));
}

TEST_F(EhtCalc, PointChargesShiftTheDiagonal) {
  // H2 with a charge of +1 outside the selection 2 A from the first atom along x.
  Molecule({{1, 0, 0, 0}, {1, 0.74, 0, 0}, {1, -2.0, 0, 0, 1, 1.0}});
  QuantumInfo.rPointChargeScale = 0.5;
  ASSERT_TRUE(Calculate());
  const double b = 1.889725985;
  EXPECT_NEAR(seigena.size(), 2u, 0);
  std::vector<double> diag = {0.0, 0.0};
  eht::PointCharges(diag.data());
  EXPECT_NEAR(diag[0], -1.0 / (2.0 * b) * 0.5 * 27.211396, 1e-12);
  EXPECT_NEAR(diag[1], -1.0 / (2.74 * b) * 0.5 * 27.211396, 1e-12);
  // A positive point charge lowers the near atom's levels and draws electrons to it.
  EXPECT_LT(atom[0].charge, 0.0);
  EXPECT_GT(atom[1].charge, 0.0);
  EXPECT_EQ(atom[2].charge, 1.0);  // outside the selection: as received
}

TEST_F(EhtCalc, EnergyOfClosedAndOpenShells) {
  Molecule({{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.94, 0}, {1, -0.54, -0.94, 0}});
  QuantumInfo.nMultiplicity = 2;
  ASSERT_TRUE(Calculate());
  MyNode = 0;  // the node that reports the energy
  const double eps[4] = {-20, -15, -12, -11};
  for (int i = 0; i < 4; ++i) seigena[static_cast<size_t>(i)] = eps[i];
  eht::FormResults();
  EXPECT_NEAR(ComResults.rTotalEnergy, -105 * 23.061, 1e-9);
  NumClosedShell = NumOpenShell = 4;
  eht::FormResults();
  EXPECT_NEAR(ComResults.rTotalEnergy, -2675.076, 1e-9);
}

TEST_F(EhtCalc, HydrogenMoleculeClosedForm) {
  Molecule({{1, 0, 0, 0}, {1, 0, 0, 0.74}});
  ASSERT_TRUE(Calculate());
  const double p = 1.3 * 0.74 * 1.889725985, S = std::exp(-p) * (1 + p + p * p / 3);
  EXPECT_NEAR(s[1], S, 1e-13);
  // The 1e-8 perturbations move the eigenvalues by a few 1e-7 eV.
  EXPECT_NEAR(MAOResults->eigenvalues[0], -13.6 * (1 + 1.75 * S) / (1 + S), 1e-6);
  EXPECT_NEAR(MAOResults->eigenvalues[1], -13.6 * (1 - 1.75 * S) / (1 - S), 1e-6);
  EXPECT_NEAR(atom[0].charge, 0.0, 1e-7);
  EXPECT_NEAR(ComResults.rDipoleTotal, 0.0, 1e-6);
}

// Valence electrons per atom: the electrons outside the preceding noble-gas core and outside any
// filled 3d10, 4d10, 5d10 (from Zn, Cd, Hg on) or 4f14, 5f14 (from Lu, Lr on) sub-shell, except
// where this back end's basis holds that filled shell (Zn, Cd, Hg d10; Lu, Lr f14) and the table
// gives it; a capping atom counts as a one-bond pseudo-halogen with seven.
int ValenceElectrons(int z, bool filledShellsInBasis) {
  int noble = 0;
  for (int core : {2, 10, 18, 36, 54, 86})
    if (z > core) noble = core;
  const bool filledD = (z >= 30 && z <= 36) || (z >= 48 && z <= 54) || (z >= 80 && z <= 86);
  const bool filledF = (z >= 71 && z <= 86) || z >= 103;
  int n = z - noble - (filledD ? 10 : 0) - (filledF ? 14 : 0);
  if (filledShellsInBasis && (z == 30 || z == 48 || z == 80)) n += 10;
  if (filledShellsInBasis && (z == 71 || z == 103)) n += 14;
  return n;
}

TEST(EhtCoreCharges, FilledShellsCountOnlyWhereTheBasisHoldsThem) {
  EXPECT_EQ(ValenceElectrons(26, false), 8);   // Fe 3d6 4s2
  EXPECT_EQ(ValenceElectrons(35, false), 7);   // Br 4s2 4p5
  EXPECT_EQ(ValenceElectrons(64, false), 10);  // Gd 4f7 5d1 6s2
  EXPECT_EQ(ValenceElectrons(82, false), 4);   // Pb 6s2 6p2
  for (bool shells : {true, false}) {
    eht::EHTParam.assign(static_cast<size_t>(eht::kEhtRows) * eht::kEhtWidth, 0.0);
    for (int r = 0; r < eht::kEhtRows && shells; ++r) {
      eht::ParamRef(r, eht::kCoefD1) = 1;
      eht::ParamRef(r, eht::kCoefF1) = 1;
    }
    for (int z = 1; z <= NUM_ELEMENT_SLOTS; ++z) {
      SCOPED_TRACE(z);
      EXPECT_EQ(eht::EhtCoreCharge(z), z <= NUM_ELEMENTS ? ValenceElectrons(z, shells) : 7);
    }
  }
  // A d shell given by its second coefficient alone counts too.
  eht::ParamRef(29, eht::kCoefD2) = 0.6;
  EXPECT_EQ(eht::EhtCoreCharge(30), 12);
  EXPECT_EQ(eht::EhtCoreCharge(0), 0);
  EXPECT_EQ(eht::EhtCoreCharge(NUM_ELEMENT_SLOTS + 1), 0);
  eht::EHTParam.clear();
}

}  // namespace
