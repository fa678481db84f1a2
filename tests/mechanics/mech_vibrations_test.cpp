// The vibrational analysis on the MM2 force field: frequencies of n-butane and water at Tinker's
// minimised geometries against Tinker's vibrate, the six translations and rotations shifted out,
// IR intensities against finite differences of the dipole along each normal mode, the symmetry
// labels of the modes, the rearrangement of the mode vectors and the IR sections of the export
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/sender_fixture.hpp"
#include "frontend/mm2_typing.hpp"
#include "frontend/molecule.hpp"
#include "mechanics/mech_optimisers.hpp"
#include "mechanics/mech_vibrations.hpp"
#include "mechanics/molecule_setup.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "frame/scratch_dir.hpp"

namespace {

// Minimised geometries (A) as Tinker 26.2 `minimize MOL.xyz -k mm2-terms.key 0.0001` wrote them
// (MM2 parameters, the reference molecules' atom order).
const double kButaneMin[14][3] = {
    {-0.00281992, -0.00132135, -0.00000000}, {1.53161248, -0.00151177, -0.00000000},
    {2.10340852, 1.42473877, -0.00000000},   {3.63784092, 1.42454835, 0.00000000},
    {-0.40294274, -1.04181143, 0.00000000},  {-0.40481905, 0.51610781, -0.90141930},
    {-0.40481905, 0.51610781, 0.90141930},   {4.03796374, 2.46503843, 0.00000000},
    {4.03984005, 0.90711919, -0.90141930},   {4.03984005, 0.90711919, 0.90141930},
    {1.89940850, -0.55130858, 0.89921979},   {1.89940850, -0.55130858, -0.89921979},
    {1.73561250, 1.97453558, 0.89921979},    {1.73561250, 1.97453558, -0.89921979}};
const double kWaterMin[3][3] = {
    {0.00000000, 0.00611555, 0.00000000}, {0.74482958, 0.58282423, 0.00000000}, {-0.74482958, 0.58282423, 0.00000000}};

// The 3N-6 vibrations (cm^-1) that Tinker 26.2 `vibrate MOL.xyz_2 -k mm2-terms.key` printed at those
// geometries (analytic Hessian, masses C 12.000, H 1.008, O 15.995).
const double kButaneTinker[36] = {119.334,  226.441,  256.943,  263.836,  356.456,  678.003,  708.365,  744.691,
                                  796.285,  800.211,  819.603,  917.445,  961.845,  963.934,  967.930,  986.143,
                                  1049.262, 1109.213, 1114.298, 1120.208, 1120.442, 1120.881, 1124.158, 1166.364,
                                  1202.407, 1292.663, 2819.544, 2820.589, 2844.818, 2856.452, 2912.210, 2913.182,
                                  2924.400, 2924.401, 2926.300, 2926.364};
const double kWaterTinker[3] = {1276.827, 2848.709, 2890.110};

// Wavenumber per sqrt(kcal/(mol A^2 amu)): this program's (5.3088375e-12 sqrt(6.02252e28 x
// 0.00695125), mdyn/A per kcal/(mol A^2)) over Tinker's (sqrt(418.4) / (2 pi x 0.0299792458 cm/ps)
// from its units module). The two programs' frequencies differ by this factor alone.
const double kUnitRatio = 5.3088375e-12 * std::sqrt(6.02252e28 * 0.00695125) /
                          (std::sqrt(418.4) / (2 * 3.14159265358979323846 * 0.0299792458));

class MechVibrations : public mech_test::TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    ComputeInfo = ComputeInfoRecord{};
    ComputeInfo.nCalType = 4;
    ComputeInfo.fRecalculate = 1;
    ResetVibrationState();
    ResetSpectraState();
  }
  void TearDown() override {
    ResetVibrationState();
    ResetSpectraState();
    ComputeInfo = ComputeInfoRecord{};
    TermTest::TearDown();
  }
  // The reference molecule at the given coordinates with Tinker's masses in the atom records.
  template <size_t N>
  void SetUpAt(const std::string &title, const double (&xyz)[N][3], const std::vector<double> &charges = {}) {
    LoadMm2();
    frontend::InputMolecule m = mech_test::ReferenceMolecule(title);
    ASSERT_EQ(m.atoms.size(), N);
    for (size_t i = 0; i < N; ++i) m.atoms[i].x = xyz[i][0], m.atoms[i].y = xyz[i][1], m.atoms[i].z_ = xyz[i][2];
    ASSERT_EQ(SetUpMolecule(m, charges), 0u);
    const std::map<int, double> mass = {{1, 1.008}, {6, 12.000}, {8, 15.995}};
    for (AtomWireRecord &r : mech::atom) r.mass = mass.at(r.atnum);
  }
  EMD Analyse() { return FatalOf([] { mech::VibrationAnalysis(); }); }
  static double Mass(int i) { return mech::atom[static_cast<size_t>(i)].mass; }
  // The IR sections of the export file as written.
  static std::string ExportedIRSections() {
    const std::string path = testing_support::ScratchPath("mechvib") + "/export.ext";
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    mech::ExportIRSections(f);
    std::fclose(f);
    const std::string text = mech_test::ReadWhole(path);
    std::filesystem::remove(path);
    return text;
  }
};

// The force matrix from differences of step 1/120 A carries a truncation error that lowers the
// frequencies by up to 0.12 cm^-1 against Tinker's analytic Hessian; with a step of 0.001 A the
// same analysis agrees with Tinker to 0.02 cm^-1, which shows that the rest is exact.
TEST_F(MechVibrations, ButaneFrequenciesMatchTinker) {
  SetUpAt("n-butane", kButaneMin);
  const std::vector<double> x0 = mech::e_molinfo.x;
  ASSERT_EQ(Analyse(), 0u);
  EXPECT_EQ(mech::e_molinfo.x, x0);  // the working coordinates end where they started
  ASSERT_EQ(TotalCoords, 42);
  ASSERT_EQ(NumTRModes, 6);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(IRResults[k].rFrequency / kUnitRatio, kButaneTinker[k] - 0.06, 0.07) << k;
  // The translations and rotations come back near 0 at the end of the list.
  for (int k = 36; k < 42; ++k) EXPECT_LT(std::fabs(IRResults[k].rFrequency), 10.0) << k;
  // anti-Butane is C2h with 11 ag + 7 bg + 8 au + 10 bu vibrations; no intensity without
  // charges or bond dipoles on C-H.
  std::map<std::string, int> labels;
  for (int k = 0; k < 36; ++k) labels[std::string(IRResults[k].szSymLabel, 4)]++;
  const std::map<std::string, int> want = {{"AG  ", 11}, {"BG  ", 7}, {"AU  ", 8}, {"BU  ", 10}};
  EXPECT_EQ(labels, want);

  // The same analysis on a force matrix of step 0.001 A (kept matrices, fRecalculate 0).
  std::vector<double> work(2 * 42);
  mech::FormForceMatrixWithStep(format.data(), dipoles.data(), work.data(), 0.001);
  ComputeInfo.fRecalculate = 0;
  ASSERT_EQ(Analyse(), 0u);
  for (int k = 0; k < 36; ++k) EXPECT_NEAR(IRResults[k].rFrequency / kUnitRatio, kButaneTinker[k], 0.02) << k;
}

// Water: this force field's stretch-bend couples H-O-H where Tinker has no record for it (+0.00018
// kcal/mol at the start geometry); that coupling alone lowers the bend by 7.4 and the symmetric
// stretch by 5.9 cm^-1. Without it the frequencies agree with Tinker's within the step's error.
TEST_F(MechVibrations, WaterFrequenciesMatchTinker) {
  SetUpAt("water", kWaterMin);
  ASSERT_EQ(Analyse(), 0u);
  ASSERT_EQ(NumTRModes, 6);
  const double withCoupling[3] = {IRResults[0].rFrequency, IRResults[1].rFrequency, IRResults[2].rFrequency};
  // Tinker's minimum is not quite ours (the coupling), so the rotations keep a small curvature.
  for (int k = 3; k < 9; ++k) EXPECT_LT(std::fabs(IRResults[k].rFrequency), 20.0) << k;
  // C2v: the bend and the symmetric stretch share a label, the antisymmetric stretch has another.
  const std::string a(IRResults[0].szSymLabel, 4), b(IRResults[1].szSymLabel, 4), c(IRResults[2].szSymLabel, 4);
  EXPECT_EQ(a, "A1  ");
  EXPECT_EQ(b, "A1  ");
  EXPECT_EQ(c.substr(0, 1), "B");
  // The moments of inertia (rotational constants): three non-zero, as for any bent triatomic.
  for (double r : rMomentOfInertia) EXPECT_GT(r, 0);

  for (mech::BendInfo &info : mech::e_angle.bendInfo) info.sbClass = 0;
  ASSERT_EQ(Analyse(), 0u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(IRResults[k].rFrequency / kUnitRatio, kWaterTinker[k], 0.1) << k;
  EXPECT_LT(withCoupling[0] / kUnitRatio, kWaterTinker[0] - 5);
  EXPECT_LT(withCoupling[1] / kUnitRatio, kWaterTinker[1] - 5);
  EXPECT_NEAR(withCoupling[2] / kUnitRatio, kWaterTinker[2], 0.1);
}

// TINKER's vibrate at its own minima (fixtures/mm2-vibrate.tsv): the 3N-6 vibrations of each
// reference molecule, ascending.
std::vector<double> TinkerVibrations(const std::string &molecule) {
  std::istringstream in(mech_test::ReadWhole(std::string(ORLO_SOURCE_DIR) + "/tests/mechanics/fixtures/mm2-vibrate.tsv"));
  std::string line;
  std::vector<double> f;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string name, mode, freq, kind;
    if (!std::getline(row, name, '\t') || !std::getline(row, mode, '\t') || !std::getline(row, freq, '\t') ||
        !std::getline(row, kind, '\t'))
      continue;
    if (name == molecule && kind == "vib") f.push_back(std::stod(freq));
  }
  return f;
}

// Every reference molecule at TINKER's minimum: each of the 3N-6 frequencies within 1 % (or
// 5 cm^-1) of TINKER's. The residual differences are the step of the force matrix, the unit
// factors (0.03 %), and by design water's H-O-H stretch-bend and 1,2-dichloroethane's dipole
// prefactor. The six translations and rotations end up near 0 (below 20 cm^-1; the step of the
// differences gives the rotations a little curvature, most for light water).
TEST_F(MechVibrations, ReferenceMoleculesMatchTinkersFrequencies) {
  double worst = 0;  // relative
  for (const char *molecule : {"n-butane", "cyclohexane", "acetone", "water", "1,2-dichloroethane", "cyclobutane"}) {
    SCOPED_TRACE(molecule);
    LoadMm2();
    ASSERT_EQ(SetUpMolecule(mech_test::TinkerMinimum(molecule)), 0u);
    const std::map<int, double> mass = {{1, 1.008}, {6, 12.000}, {8, 15.995}, {17, 34.969}};
    for (AtomWireRecord &r : mech::atom) r.mass = mass.at(r.atnum);
    ASSERT_EQ(Analyse(), 0u);
    const std::vector<double> tinker = TinkerVibrations(molecule);
    const int M = TotalCoords - NumTRModes;
    ASSERT_EQ(NumTRModes, 6);
    ASSERT_EQ(static_cast<int>(tinker.size()), M);
    for (int k = 0; k < M; ++k) {
      const double f = IRResults[k].rFrequency, d = std::fabs(f - tinker[k]);
      EXPECT_LE(d, std::max(0.01 * tinker[k], 5.0)) << k;
      worst = std::max(worst, d / tinker[k]);
    }
    double rigid = 0;
    for (int k = M; k < TotalCoords; ++k) rigid = std::max(rigid, std::fabs(IRResults[k].rFrequency));
    EXPECT_LT(rigid, 20.0);
    ResetVibrationState();
    mech::Cleanup();
  }
  EXPECT_LT(worst, 0.006);  // water's bend, by its stretch-bend: 0.56 %; acetone's lowest 0.35 %, the rest 0.2 %
}

// Gauche 1,2-dichloroethane (C2) at TINKER's minimum has two accidental near-degeneracies
// (0.04 and 0.01 cm^-1 apart) whose modes mix A and B; only those four stay unlabelled, every
// other mode gets a label, and the labels never exceed the 10 A + 8 B of C2 (4 atom pairs off
// the axis: 12 A + 12 B, less Tz, Rz and Tx, Ty, Rx, Ry).
TEST_F(MechVibrations, AMixedNearDegeneratePairLeavesOnlyItsOwnModesUnlabelled) {
  LoadMm2();
  ASSERT_EQ(SetUpMolecule(mech_test::TinkerMinimum("1,2-dichloroethane")), 0u);
  ASSERT_EQ(Analyse(), 0u);
  const int M = TotalCoords - NumTRModes;
  ASSERT_EQ(M, 18);
  int a = 0, b = 0;
  for (int k = 0; k < M; ++k) {
    const std::string label(IRResults[k].szSymLabel, 3);
    const double f = IRResults[k].rFrequency;
    const bool isolated = (k == 0 || f - IRResults[k - 1].rFrequency > 1) &&
                          (k == M - 1 || IRResults[k + 1].rFrequency - f > 1);
    if (label[0] == 'A') ++a;
    if (label[0] == 'B') ++b;
    if (isolated) {
      EXPECT_TRUE(label[0] == 'A' || label[0] == 'B') << k << " " << f << " '" << label << "'";
    }
  }
  EXPECT_LE(a, 10);
  EXPECT_LE(b, 8);
  EXPECT_GE(a + b, 14);
  ResetVibrationState();
  mech::Cleanup();
}

// A diatomic molecule at its bond length: one vibration, 5 translations and rotations, and a
// frequency of 5.3088375e-12 sqrt(6.02252e28 k / mu) cm^-1 for the force constant
// k = 2 x 71.94 Ks kcal/(mol A^2) = 143.88 x 0.00695125 Ks mdyn/A. MM2's C-H bond (types 1 and
// 5): Ks 4.600 mdyn/A, r0 1.1130 A; masses 12.000 and 1.008.
TEST_F(MechVibrations, ADiatomicVibratesAtItsClosedFormFrequency) {
  LoadMm2();
  frontend::InputMolecule m;
  m.title = "CH";
  m.atoms.resize(2);
  m.atoms[0].z = 6, m.atoms[0].type = 1;
  m.atoms[1].z = 1, m.atoms[1].type = 5;
  // Along an axis, so that the differences of step 1/120 A along the bond are exact for the
  // quadratic gradient (across the bond they lengthen it to second order, which bends the two
  // rotations by a few cm^-1 and, off the axes, the stretch by 1e-5 relative).
  m.atoms[1].z_ = 1.1130;
  m.atoms[0].bonds = {1}, m.atoms[1].bonds = {0};
  m.atoms[0].bondTypes = {1}, m.atoms[1].bondTypes = {1};
  ASSERT_EQ(SetUpMolecule(m), 0u);
  mech::atom[0].mass = 12.000, mech::atom[1].mass = 1.008;
  ASSERT_EQ(Analyse(), 0u);
  EXPECT_EQ(NumTRModes, 5);
  EXPECT_EQ(rMomentOfInertia[0], 0.0);
  const double mu = 12.000 * 1.008 / 13.008, k = 143.88 * 0.00695125 * 4.600;
  const double closed = 5.3088375e-12 * std::sqrt(6.02252e28 * k / mu);
  EXPECT_NEAR(IRResults[0].rFrequency, closed, 1e-7 * closed);
  for (int k2 = 1; k2 < 6; ++k2) EXPECT_LT(std::fabs(IRResults[k2].rFrequency), 10.0) << k2;
}

// Staggered ethane (D3d) at its minimum: 3 A1g + 1 A1u + 2 A2u + 3 Eg + 3 Eu, the E modes in
// pairs of equal frequency, the A modes single (the central differences along the Cartesian axes
// split a pair by up to 0.06 cm^-1).
TEST_F(MechVibrations, EthaneModesCarryTheLabelsOfD3d) {
  LoadMm2();
  frontend::InputMolecule m = frontend::ParseXyz(
      "8\nethane\nC 0 0 0.7680\nC 0 0 -0.7680\nH 1.0192 0 1.1573\nH -0.5096 0.8826 1.1573\nH -0.5096 -0.8826 1.1573\n"
      "H -1.0192 0 -1.1573\nH 0.5096 -0.8826 -1.1573\nH 0.5096 0.8826 -1.1573\n",
      "ethane");
  frontend::AssignMm2Types(m);
  ASSERT_EQ(SetUpMolecule(m), 0u);
  ComputeInfo.rRmsGradientLimit = 1e-5;
  ComputeInfo.nMaxCycles = 1000;
  ASSERT_EQ(FatalOf([] {
              mech::EDVal();
              mech::BlockDiagonalNR();
            }),
            0u);
  ASSERT_EQ(mech::ComResults.fConverged, 1);
  // The labels are found from the atom records' coordinates: the minimum's.
  for (size_t i = 0; i < 8; ++i)
    mech::atom[i].x = mech::e_molinfo.x[i], mech::atom[i].y = mech::e_molinfo.y[i], mech::atom[i].z = mech::e_molinfo.z[i];
  ASSERT_EQ(Analyse(), 0u);
  ASSERT_EQ(TotalCoords - NumTRModes, 18);
  std::map<std::string, int> labels;
  for (int k = 0; k < 18; ++k) {
    const std::string label(IRResults[k].szSymLabel, 4);
    labels[label]++;
    const bool degenerate = (k > 0 && std::fabs(IRResults[k].rFrequency - IRResults[k - 1].rFrequency) < 0.1) ||
                            (k < 17 && std::fabs(IRResults[k].rFrequency - IRResults[k + 1].rFrequency) < 0.1);
    EXPECT_EQ(degenerate, label[0] == 'E') << k << " " << label << " " << IRResults[k].rFrequency;
    EXPECT_GT(IRResults[k].rFrequency, 100.0);
  }
  const std::map<std::string, int> want = {{"A1G ", 3}, {"A1U ", 1}, {"A2U ", 2}, {"EG  ", 6}, {"EU  ", 6}};
  EXPECT_EQ(labels, want);
}

// The dipole derivative along each normal mode, from the force-matrix pass (Cartesian differences
// projected onto the mode), against a central difference of the dipole along the mode itself:
// x = x0 + e L / sqrt(m). Water with atomic charges, acetone with bond dipoles.
TEST_F(MechVibrations, IntensitiesMatchDifferencesOfTheDipoleAlongEachMode) {
  for (const std::string title : {"water", "acetone"}) {
    SCOPED_TRACE(title);
    const bool charges = title == "water";
    mech::e_options.fCharges = charges ? 1 : 0;
    if (charges) {
      SetUpAt("water", kWaterMin, {-0.66, 0.33, 0.33});
    } else {
      LoadMm2();
      ASSERT_EQ(SetUpMolecule(mech_test::ReferenceMolecule(title)), 0u);
      const std::map<int, double> mass = {{1, 1.008}, {6, 12.000}, {8, 15.995}};
      for (AtomWireRecord &r : mech::atom) r.mass = mass.at(r.atnum);
    }
    mech::e_options.fCharges = charges ? 1 : 0;
    ASSERT_EQ(Analyse(), 0u);
    const int T = TotalCoords, n = T / 3, M = T - NumTRModes;
    auto dipole = [&](double out[3]) {
      mech::EDVal();
      if (charges) mech::CalcMolecularDipole();
      out[0] = mech::ComResults.rDipoleX, out[1] = mech::ComResults.rDipoleY, out[2] = mech::ComResults.rDipoleZ;
    };
    double strongest = 0;
    for (int p = 0; p < M; ++p) {
      const IRModeRecord &r = IRResults[p];
      const double *L = &vector[static_cast<size_t>(r.nModeIndex) * T];
      const double e = 1e-4;
      double mu[2][3];
      for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < 3; ++c) Coord(i, c) += (s == 0 ? e : -2 * e) * L[3 * i + c] / std::sqrt(Mass(i));
        dipole(mu[s]);
      }
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) Coord(i, c) += e * L[3 * i + c] / std::sqrt(Mass(i));
      const double d[3] = {(mu[0][0] - mu[1][0]) / (2 * e), (mu[0][1] - mu[1][1]) / (2 * e),
                           (mu[0][2] - mu[1][2]) / (2 * e)};
      const double got[3] = {r.rIntensityX, r.rIntensityY, r.rIntensityZ};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], d[c], 1e-4 + 1e-4 * std::fabs(d[c])) << p << " " << c;
      EXPECT_NEAR(r.rIntensity, 18.354488 * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-3 * r.rIntensity + 1e-6);
      strongest = std::max(strongest, r.rIntensity);
    }
    EXPECT_GT(strongest, 1.0);  // something is infrared-active
    ResetVibrationState();
  }
}

// A lone atom has nothing to vibrate: five translation and rotation modes by the zero moments,
// no band, and the export file says 0 bands and three zero moments.
TEST_F(MechVibrations, ALoneAtomHasNoVibration) {
  LoadMm2();
  frontend::InputMolecule m = mech_test::ReferenceMolecule("water");
  m.atoms.resize(1);
  m.atoms[0].bonds.clear();
  m.atoms[0].bondTypes.clear();
  ASSERT_EQ(SetUpMolecule(m), 0u);
  ASSERT_EQ(Analyse(), 0u);
  EXPECT_EQ(TotalCoords, 3);
  EXPECT_EQ(NumTRModes, 5);
  for (double r : rMomentOfInertia) EXPECT_EQ(r, 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(IRResults[k].rFrequency));
  const std::string text = ExportedIRSections();
  EXPECT_EQ(text.rfind("[ir-band-count]\n0\n", 0), 0u) << text;
  EXPECT_NE(text.find("[moments-of-inertia]\n0.000000, 0.000000, 0.000000\n"), std::string::npos) << text;
}

// The mode vectors reach the front end in atom order without atoms of element 0; a column longer
// than what is copied keeps its tail.
TEST_F(MechVibrations, ReorderingLeavesOutAtomsWithoutElement) {
  SetUpAt("water", kWaterMin);
  TotalCoords = 9;
  SelectedAtoms = 3;
  ComputeInfo.nCalType = 4;
  mech::e_molinfo.atnum[1] = 0;
  std::vector<double> src(18), dst(18, -1.0);
  for (int k = 0; k < 18; ++k) src[k] = k;
  mech::ReOrderingAtoms(src.data(), dst.data(), 2);
  const std::vector<double> want = {0, 1, 2, 6, 7, 8, -1, -1, -1, 9, 10, 11, 15, 16, 17, -1, -1, -1};
  EXPECT_EQ(dst, want);
}

// The IR sections of the export file after an analysis of water: 3 bands, each normal mode with
// 9 values, the moments of inertia largest first.
TEST_F(MechVibrations, ExportFileIRSections) {
  SetUpAt("water", kWaterMin);
  ASSERT_EQ(Analyse(), 0u);
  const std::string text = ExportedIRSections();
  EXPECT_EQ(text.rfind("[ir-band-count]\n3\n[ir-frequency]\n", 0), 0u) << text;
  for (const char *s : {"[ir-intensity]\n", "[ir-intensity-components]\n", "[ir-normal-mode]\n", "; IR transition #3:\n",
                        "[moments-of-inertia]\n"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  const std::string modes = text.substr(text.find("; IR transition #3:\n"));
  const std::string values = modes.substr(modes.find('\n') + 1, modes.find("[moments") - modes.find('\n') - 1);
  EXPECT_EQ(std::count(values.begin(), values.end(), ','), 8);
  double I[3];
  ASSERT_EQ(std::sscanf(text.c_str() + text.find("[moments-of-inertia]\n") + 21, "%lf, %lf, %lf", &I[0], &I[1], &I[2]), 3);
  // Water's principal moments (amu A^2) from its geometry, largest first.
  EXPECT_GT(I[0], I[1]);
  EXPECT_GT(I[1], I[2]);
  EXPECT_NEAR(I[0], I[1] + I[2], 1e-3);  // a planar molecule
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The IR block and the normal-mode block over a link to ourselves.

namespace {

class MechIRSend : public sender_test::SenderTest {};

TEST_F(MechIRSend, WaterSendsThreeModesAndTheirVectors) {
  mech_test::MoleculeSetUp m;
  m.SetUp();
  m.SetUpReference("water");
  ComputeInfo = ComputeInfoRecord{};
  ComputeInfo.nCalType = 4;
  ComputeInfo.fRecalculate = 1;
  ResetVibrationState();
  mech::VibrationAnalysis();
  mech::SendIRSpectrum();
  const std::vector<frontend::Message> msg = Results();
  ASSERT_EQ(msg.size(), 4u);
  ASSERT_EQ(msg[0].body.size(), 4u);
  EXPECT_EQ(msg[0].Int(0), 3);
  ASSERT_EQ(msg[1].body.size(), 3u * 56u);
  EXPECT_EQ(msg[2].Int(0), 3);
  ASSERT_EQ(msg[3].body.size(), 3u * 9u * 8u);
  const std::vector<double> modes = sender_test::Doubles(msg[3].body);
  for (int r = 0; r < 3; ++r) {
    IRModeRecord rec;
    DecodeRecord(kIRModeWire, msg[1].body.data() + 56 * r, &rec);
    EXPECT_EQ(rec.rFrequency, IRResults[r].rFrequency);
    EXPECT_EQ(rec.rIntensity, IRResults[r].rIntensity);
    EXPECT_EQ(std::string(rec.szSymLabel, 4), std::string(IRResults[r].szSymLabel, 4));
    // The record names its vector among the three sent, which is the mode's own column.
    ASSERT_GE(rec.nModeIndex, 0);
    ASSERT_LT(rec.nModeIndex, 3);
    const double *own = &vector[static_cast<size_t>(IRResults[r].nModeIndex) * 9];
    for (int k = 0; k < 9; ++k) EXPECT_EQ(modes[9 * static_cast<size_t>(rec.nModeIndex) + k], own[k]);
  }
  ResetVibrationState();
  ComputeInfo = ComputeInfoRecord{};
  m.TearDown();
}

}  // namespace
