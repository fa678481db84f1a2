// The non-bonded terms: van der Waals (energy, per-atom derivatives, whole-molecule gradient),
// charge electrostatics and bond-dipole electrostatics, with the switched and shifted cut-offs
// and the periodic box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mechanics/nonbonded.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace mech_test {
namespace {

using mech::AtomDeriv;

constexpr int kH = 5, kC = 1, kCl = 12;  // MM2 atom types

// One atom of a hand-built molecule; bonds are 0-based and listed on both atoms by Bond().
frontend::InputAtom MakeAtom(int z, int type, double x, double y, double zc) {
  frontend::InputAtom a;
  a.z = z, a.type = type, a.x = x, a.y = y, a.z_ = zc;
  return a;
}
void Bond(frontend::InputMolecule &m, int i, int j) {
  m.atoms[static_cast<size_t>(i)].bonds.push_back(j);
  m.atoms[static_cast<size_t>(j)].bonds.push_back(i);
}
// Appends molecule b, shifted by (dx, dy, dz), to a.
void Append(frontend::InputMolecule &a, const frontend::InputMolecule &b, double dx, double dy, double dz) {
  const int base = static_cast<int>(a.atoms.size());
  for (frontend::InputAtom at : b.atoms) {
    at.x += dx, at.y += dy, at.z_ += dz;
    for (int &n : at.bonds) n += base;
    a.atoms.push_back(at);
  }
}

// An all-trans n-alkane of nC carbons (C-C 1.53 A, C-H 1.11 A, C-C-C 112 deg, H-C-H 109 deg) in the
// xy plane, carbons first, then the hydrogens of each carbon in order, coordinates rounded to 1e-6 A
// as in the typed files the large-system energies were computed from.
frontend::InputMolecule Alkane(int nC) {
  const double deg = std::acos(-1.0) / 180.0;
  const double dx = 1.53 * std::sin(56 * deg), dy = 1.53 * std::cos(56 * deg);
  const double hy = 1.11 * std::cos(54.5 * deg), hz = 1.11 * std::sin(54.5 * deg);
  const double ex = 1.11 / 1.53 * dx, ey = 1.11 / 1.53 * dy;
  frontend::InputMolecule m;
  for (int k = 0; k < nC; ++k) m.atoms.push_back(MakeAtom(6, kC, (k + 1) * dx, k % 2 == 0 ? dy : 0.0, 0.0));
  for (int k = 0; k < nC; ++k) {
    if (k > 0) Bond(m, k - 1, k);
    const frontend::InputAtom c = m.atoms[static_cast<size_t>(k)];
    const double side = k % 2 == 0 ? 1.0 : -1.0;
    const auto addH = [&](double x, double y, double z) {
      m.atoms.push_back(MakeAtom(1, kH, x, y, z));
      Bond(m, k, static_cast<int>(m.atoms.size()) - 1);
    };
    addH(c.x, c.y + side * hy, hz);
    addH(c.x, c.y + side * hy, -hz);
    if (k == 0) addH(c.x - ex, c.y - ey, 0.0);
    if (k == nC - 1) addH(c.x + ex, c.y - side * ey, 0.0);
  }
  const auto r6 = [](double v) { return std::round(v * 1e6) / 1e6; };
  for (frontend::InputAtom &a : m.atoms) a.x = r6(a.x), a.y = r6(a.y), a.z_ = r6(a.z_);
  return m;
}

class NonbondedTerms : public TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
  }
  void TearDown() override {
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    TermTest::TearDown();
  }
  // Clears the molecule, its lists and the parameter tables for the next one.
  static void NextMolecule() {
    mech::Cleanup();
    ResetParameters();
    mech::ResetRingsLists();
    mech::ResetParameterAssignment();
    ComputeInfo.fPeriodicBox = 0;
    halfBoxX = halfBoxY = halfBoxZ = 0;
  }
  static int N() { return mech::e_molinfo.natoms; }
  static bool IsH(int i) { return mech::e_molinfo.type[static_cast<size_t>(i)] == HYDROGEN; }

  // Cut-off settings as the receiver takes them (kind 0 none, 1 switched, 2 shifted).
  void SetCutoff(int kind, double inner, double outer) {
    mech::MechanicsInfoRecord m;
    m.nCutoffType = kind, m.rInnerCutoff = inner, m.rOuterCutoff = outer;
    ASSERT_EQ(FatalOf([&] { mech::ApplyMechanicsInfo(m); }), 0u);
  }
  // A periodic box; set before the atoms are stored, which wraps them into it.
  static void SetBox(double x, double y, double z) {
    ComputeInfo.fPeriodicBox = 1;
    ComputeInfo.rBoxX = x, ComputeInfo.rBoxY = y, ComputeInfo.rBoxZ = z;
    halfBoxX = 0.5 * x, halfBoxY = 0.5 * y, halfBoxZ = 0.5 * z;
  }
  static void Fix(int i) {
    mech::e_molinfo.fixed[static_cast<size_t>(i)] = 1;
    mech::atom[static_cast<size_t>(i)].fixed = 1;
  }
  // Moves every atom by a random amount of 0.05 to 0.2 A in a random direction.
  static void Distort(unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> len(0.05, 0.2);
    std::normal_distribution<double> dir(0.0, 1.0);
    for (int i = 0; i < N(); ++i) {
      double v[3] = {dir(rng), dir(rng), dir(rng)};
      const double f = len(rng) / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int c = 0; c < 3; ++c) Coord(i, c) += f * v[c];
    }
  }

  static double VdwSum() {
    double v = 0, v14 = 0;
    mech::evdw(&v, &v14);
    return v + v14;
  }
  static double ChargeEnergy() {
    double e = 0;
    mech::charge(&e);
    return e;
  }
  static double DipoleEnergy() {
    double e = 0;
    mech::EnergyDipole(&e, 0);
    return e;
  }
  // The van der Waals derivatives of atom i as the per-atom derivative pass gathers them: the atom
  // itself (scaled by f when it is a hydrogen), then each hydrogen bonded to it by 1 - f.
  static AtomDeriv VdwDerivs(int i) {
    const double f = mech::e_bond.hRelocation;
    mech::e_derivatives = {};
    mech::nonbond(i + 1, IsH(i) ? f : 1.0);
    const size_t k = static_cast<size_t>(i);
    for (int s = 0; s < mech::e_molinfo.nbonds[k]; ++s) {
      const int nb = mech::e_molinfo.neighbour[static_cast<size_t>(s)][k];
      if (IsH(nb - 1)) mech::nonbond(nb, 1.0 - f);
    }
    return mech::e_derivatives;
  }
  static AtomDeriv ChargeDerivs(int i) {
    mech::e_derivatives = {};
    mech::dcharge(i + 1);
    return mech::e_derivatives;
  }
  static AtomDeriv DipoleDerivs(int i) {
    mech::e_derivatives = {};
    mech::EDDipole(i + 1, mech::e_molinfo.nbonds[static_cast<size_t>(i)]);
    return mech::e_derivatives;
  }

  // Checks the first derivatives of every free atom against central differences of the energy,
  // and the 3x3 block against central differences of the first derivatives.
  static void CheckDerivatives(const std::function<double()> &energy, const std::function<AtomDeriv(int)> &derivs,
                               const std::string &what) {
    const double h = 1e-5;
    for (int i = 0; i < N(); ++i) {
      if (mech::e_molinfo.fixed[static_cast<size_t>(i)] != 0) continue;
      const AtomDeriv d = derivs(i);
      const double g[3] = {d.dx, d.dy, d.dz};
      const double H[3][3] = {{d.dxx, d.dxy, d.dxz}, {d.dxy, d.dyy, d.dyz}, {d.dxz, d.dyz, d.dzz}};
      for (int c = 0; c < 3; ++c) {
        const double num = Difference(energy, i, c, h);
        ASSERT_NEAR(g[c], num, 1e-6 * std::max(1.0, std::fabs(num))) << what << " atom " << i + 1 << " axis " << c;
        double &q = Coord(i, c);
        const double q0 = q;
        q = q0 + h;
        const AtomDeriv p = derivs(i);
        q = q0 - h;
        const AtomDeriv m = derivs(i);
        q = q0;
        const double row[3] = {(p.dx - m.dx) / (2 * h), (p.dy - m.dy) / (2 * h), (p.dz - m.dz) / (2 * h)};
        for (int c2 = 0; c2 < 3; ++c2)
          ASSERT_NEAR(H[c][c2], row[c2], 1e-5 * std::max(1.0, std::fabs(row[c2])))
              << what << " atom " << i + 1 << " block " << c << c2;
      }
    }
  }

  // NonbondGradient against the per-atom derivatives of every free atom (fixed rows zero).
  static void CheckWholeGradient(const std::string &what) {
    std::vector<double> g(3 * static_cast<size_t>(N()), 0.0);
    mech::NonbondGradient(g.data());
    double scale = 0;
    for (double v : g) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0) << what;
    for (int i = 0; i < N(); ++i) {
      const bool fixed = mech::e_molinfo.fixed[static_cast<size_t>(i)] != 0;
      const AtomDeriv d = fixed ? AtomDeriv{} : VdwDerivs(i);
      const double want[3] = {d.dx, d.dy, d.dz};
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(g[3 * static_cast<size_t>(i) + static_cast<size_t>(c)], want[c], 1e-12 * scale)
            << what << " atom " << i + 1 << " axis " << c;
    }
  }
};

// ---- van der Waals ----

TEST_F(NonbondedTerms, VdwEnergiesOfTheReferenceMolecules) {
  // Per-term MM2 energies of the reference molecules (the 1,4 and the further sums; their total
  // is Tinker 'analyze' "Van der Waals" with params/mm2.prm, no cut-off).
  struct Case {
    const char *title;
    double vdw14, vdw;
  };
  const Case cases[] = {{"n-butane", 2.38064740, -0.38634362},       {"cyclohexane", 5.56110096, -1.10525396},
                        {"acetone", 0.94664209, -0.24380190},        {"1,2-dichloroethane", 1.93015594, 0.0},
                        {"cyclobutane", 2.61882059, -0.07967403},    {"water", 0.0, 0.0}};
  for (const Case &c : cases) {
    SetUpReference(c.title);
    double v = -1, v14 = -1;
    mech::evdw(&v, &v14);
    EXPECT_NEAR(v14, c.vdw14, 2e-8) << c.title;
    EXPECT_NEAR(v, c.vdw, 2e-8) << c.title;
    mech::fUseNonBond = 0;
    mech::evdw(&v, &v14);
    EXPECT_EQ(v + v14, 0.0) << c.title;
    NextMolecule();
    mech::fUseNonBond = 8;
  }
}

TEST_F(NonbondedTerms, VdwEnergiesOfLargeAlkaneSystems) {
  // Tinker 'analyze E' "Van der Waals" (MM2, no cut-off) of a C666H1334 chain and of 300 n-octanes
  // on a 5 x 6 x 10 grid (13.5 x 5 x 5 A), the geometries of the timing systems.
  LoadMm2();
  ASSERT_EQ(SetUpMolecule(Alkane(666)), 0u);
  EXPECT_NEAR(VdwSum(), 408.36413020, 2e-6);
  NextMolecule();
  LoadMm2();
  frontend::InputMolecule box;
  for (int ix = 0; ix < 5; ++ix)
    for (int iy = 0; iy < 6; ++iy)
      for (int iz = 0; iz < 10; ++iz) Append(box, Alkane(8), 13.5 * ix, 5.0 * iy, 5.0 * iz);
  ASSERT_EQ(SetUpMolecule(box), 0u);
  ASSERT_EQ(N(), 7800);
  EXPECT_NEAR(VdwSum(), -969.77598698, 2e-6);
}

TEST_F(NonbondedTerms, PairEnergyWorkedValues) {
  // Kv 0.05, Rv 3.8: the exp-6 minimum region and the hard inner form.
  EXPECT_NEAR(mech::VdwEnergy(3.8, 0.05, 3.8), 0.05 * (2.90e5 * std::exp(-12.5) - 2.25), 1e-15);
  EXPECT_NEAR(mech::VdwEnergy(3.8, 0.05, 3.8), -0.0585, 5e-5);
  EXPECT_NEAR(mech::VdwEnergy(1.0, 0.05, 3.8), 242.72, 0.005);
  // P = 3.311 exactly still takes the exp-6 form (3685.39 Kv), just above it the hard form.
  EXPECT_NEAR(mech::VdwEnergy(1.0, 1.0, 3.311), 3685.39, 0.005);
  EXPECT_NEAR(mech::VdwEnergy(1.0, 1.0, 3.3110001), 3685.40, 0.005);
  // Far pairs skip the exponential: the value is what the full formula rounds to.
  for (double r : {19.0, 20.0, 25.0, 40.0}) {
    const double full = 0.046 * (2.90e5 * std::exp(-12.5 * r / 3.34) - 2.25 * std::pow(3.34 / r, 6));
    EXPECT_DOUBLE_EQ(mech::VdwEnergy(r, 0.046, 3.34), full) << r;
  }
}

TEST_F(NonbondedTerms, CutoffFactorsAtTheirLimits) {
  double s = -1;
  EXPECT_TRUE(mech::CutoffFactor(1e6, &s));  // no cut-off
  EXPECT_EQ(s, 1.0);
  SetCutoff(1, 3.0, 5.0);
  EXPECT_TRUE(mech::CutoffFactor(9.0, &s));
  EXPECT_EQ(s, 1.0);
  EXPECT_TRUE(mech::CutoffFactor(25.0 - 1e-9, &s));
  EXPECT_NEAR(s, 0.0, 1e-12);
  EXPECT_FALSE(mech::CutoffFactor(25.0, &s));  // a pair at exactly Roff is left out
  // The switched factor at the middle of the range in s, (Roff2 - Ron2)/2 from both ends: 1/2.
  EXPECT_TRUE(mech::CutoffFactor(17.0, &s));
  EXPECT_NEAR(s, 0.5, 1e-15);
  SetCutoff(2, 0.0, 6.0);
  EXPECT_TRUE(mech::CutoffFactor(9.0, &s));  // R = Roff/2: (1 - 1/4)^2
  EXPECT_NEAR(s, 0.5625, 1e-15);
  EXPECT_FALSE(mech::CutoffFactor(36.0, &s));
  // A box of 20 x 30 x 40 A caps an outer radius of 12 at 10.
  SetBox(20, 30, 40);
  SetCutoff(2, 0.0, 12.0);
  EXPECT_TRUE(mech::CutoffFactor(99.99, &s));
  EXPECT_FALSE(mech::CutoffFactor(100.0, &s));
}

TEST_F(NonbondedTerms, VdwDerivativesMatchDifferences) {
  struct Case {
    const char *title;
    int cutoff;
    double inner, outer;
    double f;      // hydrogen relocation factor
    int fixed;     // 0-based atom fixed, -1 none
    unsigned seed; // distortion, 0 none
  };
  const Case cases[] = {
      {"n-butane", 0, 0, 0, 0.915, -1, 0},         {"n-butane", 0, 0, 0, 0.915, 2, 11},
      {"n-butane", 0, 0, 0, 1.0, -1, 12},          {"cyclohexane", 1, 2.5, 4.0, 0.915, -1, 13},
      {"cyclohexane", 2, 0.0, 4.0, 0.915, 7, 14},  {"acetone", 1, 2.0, 3.5, 0.915, -1, 15},
      {"1,2-dichloroethane", 2, 0.0, 4.5, 0.8, 4, 16},
  };
  for (const Case &c : cases) {
    const std::string what = std::string(c.title) + " cutoff " + std::to_string(c.cutoff) + " seed " + std::to_string(c.seed);
    SetCutoff(c.cutoff, c.inner, c.outer);
    SetUpReference(c.title);
    mech::e_bond.hRelocation = c.f;
    if (c.fixed >= 0) Fix(c.fixed);
    if (c.seed != 0) Distort(c.seed);
    CheckDerivatives(VdwSum, VdwDerivs, what);
    CheckWholeGradient(what);
    NextMolecule();
  }
}

TEST_F(NonbondedTerms, VdwDerivativesAtCloseAndFarContacts) {
  // Two butanes: one hydrogen pushed to 0.7 A of a hydrogen of the other molecule (the hard inner
  // form), and a third butane 17 to 25 A away (pairs on both sides of the skipped exponential).
  LoadMm2();
  frontend::InputMolecule m = ReferenceMolecule("n-butane");
  const frontend::InputMolecule one = m;
  Append(m, one, 0.0, 0.0, 2.481);
  Append(m, one, 19.0, 4.0, 0.0);
  ASSERT_EQ(SetUpMolecule(m), 0u);
  const double r = std::sqrt(std::pow(Coord(6, 0) - Coord(19, 0), 2) + std::pow(Coord(6, 1) - Coord(19, 1), 2) +
                             std::pow(Coord(6, 2) - Coord(19, 2), 2));
  ASSERT_NEAR(r, 0.7, 1e-3);  // H7 and the second molecule's H6 (0.85 A once both are moved)
  CheckDerivatives(VdwSum, VdwDerivs, "close and far");
  CheckWholeGradient("close and far");
}

TEST_F(NonbondedTerms, VdwInAPeriodicBox) {
  // A butane in a box of 7 x 8 x 9 A: its hydrogens meet their images across the faces.
  for (int cutoff : {0, 1, 2}) {
    SetBox(7.0, 8.0, 9.0);
    SetCutoff(cutoff, 2.0, 3.5);
    SetUpReference("n-butane");
    Distort(30 + static_cast<unsigned>(cutoff));
    Fix(0);
    const std::string what = "box cutoff " + std::to_string(cutoff);
    CheckDerivatives(VdwSum, VdwDerivs, what);
    CheckWholeGradient(what);
    NextMolecule();
  }
  // The box changes the energy: it is not the one of the isolated molecule.
  SetBox(7.0, 8.0, 9.0);
  SetCutoff(0, 0, 0);
  SetUpReference("n-butane");
  EXPECT_GT(std::fabs(VdwSum() - 1.99430378), 0.01);
}

TEST_F(NonbondedTerms, FixedPairsAndAllFixed) {
  SetUpReference("n-butane");
  const double whole = VdwSum();
  for (int i = 0; i < N(); ++i) Fix(i);
  EXPECT_EQ(VdwSum(), 0.0);
  std::vector<double> g(3 * static_cast<size_t>(N()), 0.0);
  mech::NonbondGradient(g.data());
  EXPECT_EQ(*std::max_element(g.begin(), g.end()), 0.0);
  EXPECT_EQ(*std::min_element(g.begin(), g.end()), 0.0);
  // Freeing one carbon brings back exactly its pairs (and those of its hydrogens' moved positions).
  mech::e_molinfo.fixed[0] = 0;
  EXPECT_GT(std::fabs(VdwSum()), 0.0);
  EXPECT_LT(std::fabs(VdwSum()), std::fabs(whole) + 10);
}

TEST_F(NonbondedTerms, CoincidentAtomsStopTheEnergyAndStayFiniteInDerivatives) {
  SetUpReference("n-butane");
  // H5 onto H8 (a 1,5 pair of the two methyl groups).
  for (int c = 0; c < 3; ++c) Coord(4, c) = Coord(7, c);
  mech::e_bond.hRelocation = 1.0;  // no relocation: the two positions coincide exactly
  double v = 0, v14 = 0;
  EXPECT_EQ(FatalOf([&] { mech::evdw(&v, &v14); }), mech::kEmdSamePosition);
  for (int i : {4, 7}) {
    const AtomDeriv d = VdwDerivs(i);
    for (double x : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz}) EXPECT_TRUE(std::isfinite(x));
  }
  std::vector<double> g(3 * static_cast<size_t>(N()), 0.0);
  mech::NonbondGradient(g.data());
  for (double x : g) EXPECT_TRUE(std::isfinite(x));
}

// ---- charges ----

TEST_F(NonbondedTerms, TwoChargesAndTheirCutoff) {
  // Two unbonded chlorine atoms carrying +1 and -1, 3 A apart.
  LoadMm2();
  frontend::InputMolecule m;
  m.atoms = {MakeAtom(17, kCl, 0, 0, 0), MakeAtom(17, kCl, 3, 0, 0)};
  mech::e_options.nElectrostatics = 2, mech::e_options.fCharges = 1;
  ASSERT_EQ(SetUpMolecule(m, {1.0, -1.0}), 0u);
  EXPECT_NEAR(ChargeEnergy(), -332.05382372751603 / 3, 1e-12);
  EXPECT_NEAR(ChargeEnergy(), -110.685, 5e-4);
  SetCutoff(2, 0.0, 6.0);  // R = Roff/2: S = 0.5625
  EXPECT_NEAR(ChargeEnergy(), -0.5625 * 332.05382372751603 / 3, 1e-12);
  SetCutoff(1, 2.0, 3.0);  // exactly at Roff: left out
  EXPECT_EQ(ChargeEnergy(), 0.0);
  mech::fUseElectrostatic = 0;
  SetCutoff(0, 0, 0);
  EXPECT_EQ(ChargeEnergy(), 0.0);
  // The same place: fatal for the energy, finite derivatives.
  mech::fUseElectrostatic = 0x10;
  Coord(1, 0) = 0;
  EXPECT_EQ(FatalOf([] { ChargeEnergy(); }), mech::kEmdSamePosition);
  const AtomDeriv d = ChargeDerivs(0);
  for (double x : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz}) EXPECT_TRUE(std::isfinite(x));
  // A zero charge at that place adds nothing and stops nothing.
  mech::e_molinfo.charge[1] = 0;
  EXPECT_EQ(ChargeEnergy(), 0.0);
}

TEST_F(NonbondedTerms, ChargeDerivativesMatchDifferences) {
  struct Case {
    int cutoff;
    double inner, outer;
    bool box;
  };
  for (const Case &c : {Case{0, 0, 0, false}, Case{1, 2.0, 4.0, false}, Case{2, 0, 4.0, false}, Case{1, 2.0, 3.5, true}}) {
    const std::string what = "cutoff " + std::to_string(c.cutoff) + (c.box ? " box" : "");
    if (c.box) SetBox(7.0, 8.0, 9.0);
    SetCutoff(c.cutoff, c.inner, c.outer);
    LoadMm2();
    mech::e_options.nElectrostatics = 2, mech::e_options.fCharges = 1;
    // Butane with alternating charges on carbons and hydrogens (one zero).
    const std::vector<double> q = {-0.3, 0.25, -0.2, 0.35, 0.1, 0.05, 0.12, 0.08, 0.0, 0.11, -0.06, 0.07, 0.09, 0.1};
    ASSERT_EQ(SetUpMolecule(ReferenceMolecule("n-butane"), q), 0u);
    Distort(40 + static_cast<unsigned>(c.cutoff));
    Fix(5);
    ASSERT_NE(ChargeEnergy(), 0.0);
    CheckDerivatives(ChargeEnergy, ChargeDerivs, what);
    NextMolecule();
  }
}

// ---- bond dipoles ----

TEST_F(NonbondedTerms, DipoleEnergyOfDichloroethane) {
  SetUpReference("1,2-dichloroethane");
  ASSERT_EQ(mech::e_bond.numdipoles, 2);
  double e = 0;
  EXPECT_EQ(mech::EnergyDipole(&e, 1), &e);
  EXPECT_NEAR(e, 2.96835508, 2e-8);
  // Tinker 'analyze' (MM2) prints 2.96934941 with its prefactor of 9.595213 kcal/mol per D^2/A^3
  // (7 digits) for the dielectric constant 1.5: the two differ by the ratio of the prefactors alone.
  EXPECT_NEAR(e / 2.96934941, 9.592 / 9.595213, 5e-8);
  mech::fUseElectrostatic = 0;
  mech::ComResults.rDipoleTotal = 7;
  EXPECT_EQ(mech::EnergyDipole(&e, 1), nullptr);
  EXPECT_EQ(e, 0.0);
  EXPECT_EQ(mech::ComResults.rDipoleTotal, 7.0);  // untouched when the term is off
}

// Chloromethane along +x (C at the origin), or with a second chlorine: one or two C-Cl dipoles.
frontend::InputMolecule Chloromethane(bool second) {
  frontend::InputMolecule m;
  m.atoms = {MakeAtom(6, kC, 0, 0, 0), MakeAtom(17, kCl, 1.78, 0, 0), MakeAtom(1, kH, -0.37, 1.05, 0),
             MakeAtom(1, kH, -0.37, -0.52, 0.9)};
  m.atoms.push_back(second ? MakeAtom(17, kCl, -0.6, -0.85, -1.45) : MakeAtom(1, kH, -0.37, -0.52, -0.9));
  for (int i = 1; i < 5; ++i) Bond(m, 0, i);
  return m;
}

TEST_F(NonbondedTerms, MolecularDipoleOfOneBondDipole) {
  // The C-Cl moment of MM2 (1.94 D from C to Cl) along +x reports x = -1.94, total 1.94.
  LoadMm2();
  ASSERT_EQ(SetUpMolecule(Chloromethane(false)), 0u);
  ASSERT_EQ(mech::e_bond.numdipoles, 1);
  double e = -1;
  mech::EnergyDipole(&e, 0);
  EXPECT_EQ(e, 0.0);
  EXPECT_NEAR(mech::ComResults.rDipoleTotal, 1.94, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleX, -1.94, 1e-12);
  EXPECT_NEAR(mech::ComResults.rDipoleY, 0.0, 1e-12);
  // Fixed atoms and cut-offs leave the molecular dipole alone.
  Fix(0), Fix(1);
  SetCutoff(2, 0, 1.0);
  mech::EnergyDipole(&e, 0);
  EXPECT_NEAR(mech::ComResults.rDipoleX, -1.94, 1e-12);
}

TEST_F(NonbondedTerms, DipolePairsSharingAnAtom) {
  // Dichloromethane: the two C-Cl dipoles share the carbon; they interact only with the setting 1.
  LoadMm2();
  mech::e_options.nElectrostatics = 0;
  ASSERT_EQ(SetUpMolecule(Chloromethane(true)), 0u);
  ASSERT_EQ(mech::e_bond.numdipoles, 2);
  EXPECT_EQ(DipoleEnergy(), 0.0);
  // |M| = 1.94 |u1 + u2| with u1 = +x and u2 along (-0.6, -0.85, -1.45).
  EXPECT_NEAR(mech::ComResults.rDipoleTotal, 1.94 * std::sqrt(2.0 - 1.2 / std::sqrt(3.185)), 1e-12);
  mech::e_options.nElectrostatics = 1;
  EXPECT_NE(DipoleEnergy(), 0.0);
}

// 1,1,2-trichloroethane from the dichloroethane geometry: H5 on C1 becomes a chlorine.
frontend::InputMolecule Trichloroethane() {
  frontend::InputMolecule m = ReferenceMolecule("1,2-dichloroethane");
  frontend::InputAtom &h = m.atoms[4];
  const double scale = 1.78 / std::sqrt(h.x * h.x + h.y * h.y + h.z_ * h.z_);  // C1 at the origin
  h.x *= scale, h.y *= scale, h.z_ *= scale;
  h.z = 17, h.type = kCl;
  return m;
}

TEST_F(NonbondedTerms, DipoleDerivativesMatchDifferences) {
  struct Case {
    const char *name;
    int setting;  // nElectrostatics
    int cutoff;
    double inner, outer;
    bool box;
    unsigned seed;
  };
  const Case cases[] = {{"dichloroethane", 0, 0, 0, 0, false, 0},    {"dichloroethane", 0, 1, 1.0, 3.0, false, 51},
                        {"dichloroethane", 0, 2, 0, 3.5, false, 52}, {"trichloroethane", 0, 0, 0, 0, false, 53},
                        {"trichloroethane", 1, 0, 0, 0, false, 54},  {"trichloroethane", 1, 1, 1.0, 3.0, false, 55},
                        {"dichloromethane", 1, 2, 0, 3.0, false, 56}, {"trichloroethane", 1, 1, 1.0, 3.0, true, 57}};
  for (const Case &c : cases) {
    const std::string what = std::string(c.name) + " setting " + std::to_string(c.setting) + " cutoff " +
                             std::to_string(c.cutoff) + (c.box ? " box" : "");
    if (c.box) SetBox(5.0, 6.0, 7.0);
    SetCutoff(c.cutoff, c.inner, c.outer);
    LoadMm2();
    mech::e_options.nElectrostatics = c.setting;
    const std::string name = c.name;
    const frontend::InputMolecule m = name == "dichloroethane"    ? ReferenceMolecule("1,2-dichloroethane")
                                      : name == "trichloroethane" ? Trichloroethane()
                                                                  : Chloromethane(true);
    ASSERT_EQ(SetUpMolecule(m), 0u);
    if (c.seed != 0) Distort(c.seed);
    ASSERT_NE(DipoleEnergy(), 0.0) << what;
    CheckDerivatives(DipoleEnergy, DipoleDerivs, what);
    NextMolecule();
  }
}

TEST_F(NonbondedTerms, ZeroLengthPolarBondAndCoincidentMidpoints) {
  SetUpReference("1,2-dichloroethane");
  // Cl3 onto C1: the bond has no direction.
  for (int c = 0; c < 3; ++c) Coord(2, c) = Coord(0, c);
  EXPECT_EQ(FatalOf([] { DipoleEnergy(); }), mech::kEmdSamePosition);
  for (int i = 0; i < N(); ++i) {
    const AtomDeriv d = DipoleDerivs(i);
    for (double x : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz}) EXPECT_TRUE(std::isfinite(x));
  }
  // Two C-Cl bonds crossing at their common midpoint: finite energy and derivatives.
  NextMolecule();
  SetUpReference("1,2-dichloroethane");
  const double m[3] = {0.76, 0.3, 0.2};
  const double u[2][3] = {{0.89, 0.0, 0.0}, {0.0, 0.89, 0.0}};
  for (int c = 0; c < 3; ++c) {
    Coord(0, c) = m[c] - u[0][c], Coord(2, c) = m[c] + u[0][c];
    Coord(1, c) = m[c] - u[1][c], Coord(3, c) = m[c] + u[1][c];
  }
  double e = 0;
  ASSERT_EQ(FatalOf([&] { mech::EnergyDipole(&e, 0); }), 0u);
  EXPECT_TRUE(std::isfinite(e));
  for (int i = 0; i < N(); ++i) {
    const AtomDeriv d = DipoleDerivs(i);
    for (double x : {d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz}) EXPECT_TRUE(std::isfinite(x));
  }
}

}  // namespace
}  // namespace mech_test
