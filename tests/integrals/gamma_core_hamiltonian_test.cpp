// Core Hamiltonians of CNDO/INDO and of ZINDO/1, ZINDO/S: one-centre terms, resonance factors,
// INDO corrections, applied fields, configuration-weighted transition metals and the core-core
// energy.
#include <cmath>

#include "gamma_test_support.hpp"
#include "semiempirical/integrals/cindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace gammatest {
namespace {

// Energies from the parameter rows are divided by this before they are compared with elements of
// H.
constexpr double E = 27.211396;

// Build sets up the molecule, then Form runs the gamma and core Hamiltonian routines of the chosen
// method. Since the overlap is made up and known, a test can predict the resonance elements from S
// alone.
class CoreHamiltonian : public GammaJob {
 protected:
  // A stand-in overlap matrix: 1 on the diagonal, 0 within an atom, distinct values elsewhere.
  std::vector<double> Overlap() const {
    std::vector<double> S = Square();
    for (int i = 0; i < T(); ++i)
      for (int j = 0; j < T(); ++j)
        S[static_cast<size_t>(i) * T() + j] = i == j ? 1.0 : Owner(i) == Owner(j) ? 0.0 : 0.05 + 0.01 * (i + j);
    return S;
  }
  static int Owner(int orbital) {
    // icolb and icole are one-based and inclusive, hence orbital + 1.
    for (int k = 0; k < SelectedAtoms; ++k)
      if (orbital + 1 >= molorb->icolb[k] && orbital + 1 <= molorb->icole[k]) return k;
    return -1;
  }
  // Gamma matrix, then H over the stand-in overlap; returns H and leaves the energy in energy_.
  std::vector<double> Form() {
    const int method = extra->method;
    // The gamma matrix has to be complete before the core Hamiltonian is formed, because the
    // attraction terms are read from it.
    g_ = Square();
    if (method == 9)
      INDOSCoulombIntegral(g_.data(), T(), T());
    else
      FormCoulombIntegral(g_.data(), T(), T());
    // H starts as the overlap and is overwritten in place, so a test that needs S afterwards must
    // call Overlap again.
    std::vector<double> H = Overlap();
    if (method == 8 || method == 9)
      FormZINDOCoreHamitonian(H.data(), g_.data(), hdiag.data(), &energy_, T(), T());
    else
      FormCoreHamitonian(H.data(), g_.data(), hdiag.data(), &energy_, T(), T());
    return H;
  }
  double G(int i, int j) const { return At(g_, i, j); }

  std::vector<double> g_;
  // Starting at -1 shows that the routine really writes the energy, even where the result is 0.
  double energy_ = -1;
};

TEST_F(CoreHamiltonian, SingleHydrogen) {
  Build(1, {{1, 0.3, 0.2, 0.1}}, CindoRows());
  const std::vector<double> H = Form();
  // The self-repulsion of a 1s Slater orbital with exponent 1.2 is 5 * 1.2 / 8 = 0.75, and (Z -
  // 1/2) = 0.5 of it is subtracted. hdiag holds the term without this attraction.
  EXPECT_DOUBLE_EQ(H[0], -7.176 / E - 0.5 * 5 * 1.2 / 8);
  EXPECT_DOUBLE_EQ(hdiag[0], -7.176 / E);
  EXPECT_EQ(energy_, 0.0);
}

TEST_F(CoreHamiltonian, ResonanceFactors) {
  Rows rows = CindoRows();
  rows.cindo[106] = rows.cindo[1];  // a capping atom in the place of a hydrogen
  const struct {
    int a, b;
    double k;
  } cases[] = {{6, 1, 0.018375597}, {6, 17, 0.01378169775}, {10, 1, 0.01378169775}, {6, 106, 0.018375597}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "-" << c.b);
    Build(1, {{c.a, 0, 0, 0}, {c.b, 0, 0, 2.1, c.b > 105 ? -1 : 0}}, rows);
    const std::vector<double> S = Overlap(), H = Form();
    const double beta = rows.cindo[c.a][kBeta] + rows.cindo[c.b][kBeta];
    const int nA = com_natorb[c.a - 1];
    for (int mu = 0; mu < nA; ++mu)
      for (int nu = nA; nu < T(); ++nu) {
        EXPECT_DOUBLE_EQ(At(H, mu, nu), -beta * c.k * At(S, mu, nu));
        EXPECT_DOUBLE_EQ(At(H, nu, mu), At(H, mu, nu));
      }
    // The overlap within an atom is 0, so no resonance term may appear there.
    for (int mu = 1; mu < nA; ++mu) EXPECT_EQ(At(H, 0, mu), 0.0);
  }
}

TEST_F(CoreHamiltonian, DiagonalAndCoreRepulsion) {
  Build(1, {{6, 0, 0, 0}, {1, 0, 0, 2.05}, {8, 2.2, 0, 0}}, CindoRows());
  const std::vector<double> H = Form();
  // Carbon: (Z - 1/2) of its own gamma and every other core through its gamma.
  const double vC = -(4 - 0.5) * G(0, 0) - 1 * G(0, 4) - 6 * G(0, 5);
  EXPECT_DOUBLE_EQ(At(H, 0, 0), -14.051 / E + vC);
  EXPECT_DOUBLE_EQ(At(H, 3, 3), -5.572 / E + vC);
  EXPECT_NEAR(At(H, 4, 4), -7.176 / E - 0.5 * G(4, 4) - 4 * G(4, 0) - 6 * G(4, 5), 1e-15);
  const double rCO = 2.2, rCH = 2.05, rHO = std::sqrt(2.2 * 2.2 + 2.05 * 2.05);
  // The repulsion uses bare charges over distance; gamma does not enter it.
  EXPECT_NEAR(energy_, 4 * 1 / rCH + 4 * 6 / rCO + 6 * 1 / rHO, 1e-13);
  // Two cores on one spot add no repulsion.
  Build(1, {{1, 0, 0, 0}, {1, 0, 0, 0.0005}}, CindoRows());
  Form();
  EXPECT_EQ(energy_, 0.0);
}

TEST_F(CoreHamiltonian, IndoCorrectionsOfLightAtoms) {
  const std::vector<AtomSpec> atoms = {{3, 0, 0, 0}, {4, 4, 0, 0}, {6, 0, 4, 0}, {1, 0, 0, 4}, {17, 4, 4, 4}};
  Build(1, atoms, CindoRows());
  const std::vector<double> cndo = Form();
  Build(2, atoms, CindoRows());
  const std::vector<double> indo = Form();
  const Rows r = CindoRows();
  // Both runs share geometry and overlap, so subtracting CNDO from INDO removes the attraction and
  // leaves only the one-centre corrections. Lithium holds orbitals 0 to 3, beryllium 4 to 7,
  // carbon 8 to 11, hydrogen 12, and chlorine starts at 13.
  const auto diff = [&](int i) { return At(indo, i, i) - At(cndo, i, i); };
  const double g1Li = r.cindo.at(3)[kG1], g1Be = r.cindo.at(4)[kG1];
  const double g1C = r.cindo.at(6)[kG1], g2C = r.cindo.at(6)[kG2];
  EXPECT_EQ(diff(0), 0.0);
  EXPECT_NEAR(diff(1), g1Li / 12, 1e-15);
  EXPECT_NEAR(diff(4), g1Be / 12, 1e-15);
  EXPECT_NEAR(diff(6), g1Be / 4, 1e-15);
  // With core charge Z = 4, s gains (Z - 1.5) G1 / 6 = 2.5 G1 / 6, and p gains G1 / 3 + 2 (Z -
  // 2.5) / 25 = 3 / 25 of the second parameter. Lithium and beryllium follow rules of their own.
  EXPECT_NEAR(diff(8), 2.5 * g1C / 6, 1e-15);
  EXPECT_NEAR(diff(11), g1C / 3 + 3 * g2C / 25, 1e-15);
  EXPECT_EQ(diff(12), 0.0);  // hydrogen
  EXPECT_EQ(diff(13), 0.0);  // chlorine
  EXPECT_EQ(diff(16), 0.0);
}

TEST_F(CoreHamiltonian, AppliedFields) {
  const std::vector<AtomSpec> atoms = {{6, 0.1, -0.3, 0.7}, {1, 0.2, 0.4, 2.6}};
  Build(1, atoms, CindoRows());
  const std::vector<double> H0 = Form(), h0 = hdiag;
  const double E0 = energy_;
  // Field 1 along z, field 2 along x, with their own strengths.
  Build(1, atoms, CindoRows());
  HybridParam->sp[5] = 1.9;
  QuantumInfo.rFieldStrength1 = 0.01, QuantumInfo.nFieldAxis1 = 2;
  QuantumInfo.rFieldStrength2 = -0.004, QuantumInfo.nFieldAxis2 = 0;
  const std::vector<double> H = Form();
  // Each orbital shifts by minus field times coordinate, summed over both fields. Carbon gets
  // -0.007 + 0.0004 = -0.0066 and hydrogen -0.026 + 0.0008 = -0.0252.
  const double shiftC = -0.01 * 0.7 + 0.004 * 0.1, shiftH = -0.01 * 2.6 + 0.004 * 0.2;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(hdiag[i] - h0[i], shiftC, 1e-15);
  EXPECT_NEAR(hdiag[4] - h0[4], shiftH, 1e-15);
  EXPECT_NEAR(At(H, 0, 0) - At(H0, 0, 0), shiftC, 1e-15);
  // Cores carry the opposite charge, so their energy rises where the orbitals fall: 4 * 0.0066 +
  // 0.0252 = 0.0516.
  EXPECT_NEAR(energy_ - E0, 4 * (0.01 * 0.7 - 0.004 * 0.1) + 1 * (0.01 * 2.6 - 0.004 * 0.2), 1e-15);
  // Only the p orbital along a field couples to s. Field 1 reaches pz (orbital 3) and field 2
  // reaches px (orbital 1), while py stays at 0. The sp table is indexed by atomic number minus
  // one, so 5 is carbon.
  EXPECT_NEAR(At(H, 0, 3), -0.01 * 1.9 / (2 * 2.5416), 1e-16);
  EXPECT_NEAR(At(H, 3, 0), At(H, 0, 3), 0.0);
  EXPECT_NEAR(At(H, 0, 1), 0.004 * 1.9 / (2 * 2.5416), 1e-16);
  EXPECT_EQ(At(H, 0, 2), 0.0);
  EXPECT_EQ(At(H, 1, 2), 0.0);
}

TEST_F(CoreHamiltonian, ClassicalChargesOnlyInAMixedModel) {
  Build(1, {{6, 0, 0, 0}, {1, 0, 0, 2.05}}, CindoRows());
  // The marker value shows whether the classical routine ran, because that routine replaces it.
  NuclearEnergy = 123.0;
  Form();
  const double quantumOnly = energy_;
  EXPECT_EQ(NuclearEnergy, 123.0);  // no point charges: not called, not added
  Build(1, {{6, 0, 0, 0}, {1, 0, 0, 2.05}, {8, 0, 5, 0, 1, -0.4}}, CindoRows());
  Form();
  EXPECT_NE(NuclearEnergy, 123.0);
  // The quantum atoms are unchanged, so the classical energy must be the whole difference.
  EXPECT_DOUBLE_EQ(energy_, quantumOnly + NuclearEnergy);
}

// ---- ZINDO ----

Rows ZindoRows() {
  // Elements 26 and 44 share every number except the configuration weights and the zindos values,
  // so a difference in their expected one-centre terms comes from the rules for the two metal
  // rows.
  Rows r;
  auto row = [](double zs, double zd, double hs, double hp, double hd, double bs, double bp, double bd) {
    std::vector<double> v(32, 0.0);
    v[kZindoZs] = v[kZindoZp] = zs, v[kZindoZd] = zd, v[9] = zd, v[10] = 1.0;
    v[kZindoHs] = hs, v[kZindoHp] = hp, v[kZindoHd] = hd;
    v[kZindoBetaS] = bs, v[kZindoBetaP] = bp, v[kZindoBetaD] = bd;
    v[kZindoHc1] = 1.0;
    return v;
  };
  r.zindo[1] = row(1.2, 0, 13.06, 0, 0, 12, 0, 0);
  r.zindo[4] = row(0.975, 0, 9.33, 5.88, 0, 13, 13, 0);
  r.zindo[4][kZindoF2pp] = 0.0976, r.zindo[4][kZindoG1sp] = 0.1407;
  r.zindo[6] = row(1.625, 0, 19.42, 10.7, 0, 17, 17, 0);
  r.zindo[6][kZindoF2pp] = 0.1657, r.zindo[6][kZindoG1sp] = 0.2535;
  r.zindo[26] = row(1.37, 2.4, 8.57, 5.42, 12.31, 1, 1, 23);
  std::vector<double> &fe = r.zindo[26];
  fe[kZindoF2pp] = 0.034, fe[kZindoG1sp] = 0.074, fe[kZindoF2pd] = 0.023, fe[kZindoF2dd] = 0.278;
  fe[kZindoF4dd] = 0.175, fe[kZindoG1pd] = 0.011, fe[kZindoG2sd] = 0.030, fe[kZindoG3pd] = 0.016;
  fe[kZindoHs2] = 7.27, fe[kZindoHp2] = 4.08, fe[kZindoHd2] = 8.53;
  fe[kZindoHc1] = 0.3143, fe[kZindoHc2] = 0.6857, fe[kZindoHc3] = 0.0;
  r.zindo[44] = fe;  // a second-row metal with the same numbers but a d^n s^0 share
  r.zindo[44][kZindoHc1] = 0.2, r.zindo[44][kZindoHc2] = 0.55, r.zindo[44][kZindoHc3] = 0.25;
  for (int z : {1, 4, 6, 26, 44}) r.zindos[z] = {10.0 + z / 10.0, 11.0, z > 20 ? 12.0 : 0.0};
  return r;
}

TEST_F(CoreHamiltonian, ZindoMainGroupOneCentreTerms) {
  for (int method : {8, 9}) {
    SCOPED_TRACE(method);
    const Rows r = ZindoRows();
    Build(method, {{1, 0, 0, 0}, {4, 0, 0, 2.5}, {6, 2.4, 0, 0}}, r);
    // Orbital 0 is hydrogen, 1 to 4 are beryllium and 5 to 8 are carbon. The same expectations
    // serve both methods because they are written in terms of the gamma matrix that each method
    // produces.
    const std::vector<double> H = Form();
    // Hydrogen: one electron, no repulsion of its own.
    EXPECT_NEAR(At(H, 0, 0), -13.06 / E - 2 * G(0, 1) - 4 * G(0, 5), 1e-14);
    // Beryllium (core 2): (ns, np) = (2, 0).
    const double gss = G(1, 1), f2 = r.zindo.at(4)[kZindoF2pp], g1 = r.zindo.at(4)[kZindoG1sp];
    const double attraction = 1 * G(1, 0) + 4 * G(1, 5);
    EXPECT_NEAR(At(H, 1, 1), -9.33 / E - attraction - gss, 1e-14);
    // A p electron meets np - 1 others in its own shell. Beryllium has np = 0, so the factor is -1
    // and the p-p term turns positive. The two s electrons contribute -2 (gss - G1 / 6).
    EXPECT_NEAR(At(H, 2, 2), -5.88 / E - (1 * G(2, 0) + 4 * G(2, 5)) + (gss - f2 / 12.5) - 2 * (gss - g1 / 6), 1e-14);
    // Carbon (core 4): (ns, np) = (2, 2).
    const double c = G(5, 5), f2c = r.zindo.at(6)[kZindoF2pp], g1c = r.zindo.at(6)[kZindoG1sp];
    // The general pattern is Us = -(ns - 1) gss - np (gss - G1 / 6) and Up = -(np - 1) (gss - F2 /
    // 12.5) - ns (gss - G1 / 6), here with ns = np = 2.
    const double Us = -(2 - 1) * c - 2 * (c - g1c / 6), Up = -(2 - 1) * (c - f2c / 12.5) - 2 * (c - g1c / 6);
    EXPECT_NEAR(At(H, 5, 5), -19.42 / E - (1 * G(5, 0) + 2 * G(5, 1)) + Us, 1e-14);
    EXPECT_NEAR(At(H, 8, 8), -10.7 / E - (1 * G(8, 0) + 2 * G(8, 1)) + Up, 1e-14);
    // hdiag keeps the bare one-centre energy of each orbital, without attraction or repulsion
    // terms.
    for (int i = 0; i < T(); ++i) EXPECT_EQ(hdiag[i], i == 0 ? -13.06 / E : i == 1 || i == 5 ? -r.zindo.at(i == 1 ? 4 : 6)[kZindoHs] / E : -r.zindo.at(i < 5 ? 4 : 6)[kZindoHp] / E);
    // Resonance: the betas of each orbital's own kind, no heavy-element factor.
    const std::vector<double> S = Overlap();
    EXPECT_DOUBLE_EQ(At(H, 0, 6), -0.018375597 * (12 + 17) * At(S, 0, 6));
    // Core-core: Z Z / R for ZINDO/1, Z Z gamma_ss for ZINDO/S.
    const double rBeC = std::sqrt(2.5 * 2.5 + 2.4 * 2.4);
    const double expected = method == 8 ? 2 / 2.5 + 4 / 2.4 + 8 / rBeC : 2 * G(0, 1) + 4 * G(0, 5) + 8 * G(1, 5);
    EXPECT_NEAR(energy_, expected, 1e-13);
  }
  // ZINDO/1 cores closer than 0.001 bohr repel as at 0.001 bohr.
  Build(8, {{1, 0, 0, 0}, {1, 0, 0, 0.0005}}, ZindoRows());
  Form();
  EXPECT_DOUBLE_EQ(energy_, 1.0 / 0.001);
}

TEST_F(CoreHamiltonian, ZindoFieldsOnANineOrbitalAtom) {
  const std::vector<AtomSpec> atoms = {{26, 0.3, 0.2, 0.5}};
  Build(9, atoms, ZindoRows());
  const std::vector<double> H0 = Form(), h0 = hdiag;
  const double E0 = energy_;
  // Pairs are collected row by row, so the expected list below must be sorted the same way.
  // Without a field the elements between different orbitals of this atom are 0, because its
  // overlap there is 0.
  const auto changed = [&](const std::vector<double> &H) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j)
        if (i != j && At(H, i, j) != At(H0, i, j)) out.emplace_back(i, j);
    return out;
  };
  const double c = 0.7 * 0.02 / 2.5416, csp = 1.3 * 0.02 / (2 * 2.5416);
  // Along z: (px, dxz), (py, dyz), (pz, dz2) and (s, pz), both triangles.
  Build(9, atoms, ZindoRows());
  HybridParam->sp[25] = 1.3, HybridParam->pd[25] = 0.7;
  QuantumInfo.rFieldStrength1 = 0.02, QuantumInfo.nFieldAxis1 = 2;
  std::vector<double> H = Form();
  const std::vector<std::pair<int, int>> z = {{0, 3}, {1, 5}, {2, 6}, {3, 0}, {3, 4}, {4, 3}, {5, 1}, {6, 2}};
  EXPECT_EQ(changed(H), z);
  // The dz2 orbital is elongated along z, so its coupling to pz has twice the size and the
  // opposite sign of its coupling to px under a field along x: 1.1547005 / 2 = 0.5773503.
  EXPECT_NEAR(At(H, 3, 4), -1.1547005 * c / 2, 1e-16);
  EXPECT_NEAR(At(H, 0, 3), -csp, 1e-16);
  EXPECT_NEAR(hdiag[6] - h0[6], -0.02 * 0.5, 1e-16);
  // Iron enters with a core charge of 8, giving 8 * 0.5 * 0.02 = 0.08.
  EXPECT_NEAR(energy_ - E0, 8 * 0.5 * 0.02, 1e-15);
  // Only field 2, along x.
  Build(9, atoms, ZindoRows());
  HybridParam->sp[25] = 1.3, HybridParam->pd[25] = 0.7;
  QuantumInfo.rFieldStrength2 = 0.02, QuantumInfo.nFieldAxis2 = 0;
  H = Form();
  EXPECT_NEAR(At(H, 1, 4), 0.5773503 * c / 2, 1e-16);
  EXPECT_NEAR(At(H, 4, 1), 0.5773503 * c / 2, 1e-16);
  EXPECT_NEAR(At(H, 0, 1), -csp, 1e-16);
  EXPECT_NEAR(At(H, 1, 7), -c / 2, 1e-16);
  // An active field on no axis adds nothing anywhere.
  Build(9, atoms, ZindoRows());
  HybridParam->sp[25] = 1.3, HybridParam->pd[25] = 0.7;
  // The axes are 0, 1 and 2 for x, y and z. The field 2 set above must be cleared by Build,
  // otherwise H would still change here.
  QuantumInfo.rFieldStrength1 = 0.02, QuantumInfo.nFieldAxis1 = 3;
  H = Form();
  EXPECT_TRUE(changed(H).empty());
  EXPECT_EQ(hdiag, h0);
  EXPECT_EQ(energy_, E0);
}

TEST_F(CoreHamiltonian, TransitionMetalConfigurations) {
  const Rows r = ZindoRows();
  // Iron's row also serves for ruthenium below, since the two differ only in the weights, which
  // are read from zm.
  const std::vector<double> &z = r.zindo.at(26);
  const double Zc = 8;  // iron and ruthenium cores
  double Us, Up, Ud;
  for (int metal : {26, 44}) {
    SCOPED_TRACE(metal);
    Build(9, {{metal, 0, 0, 0}, {1, 0, 0, 3.0}}, r);
    const std::vector<double> H = Form();
    const AtomParams &p = TaskAtomParam(0);
    // Every call overwrites the same Us, Up and Ud, so the needed value has to be copied before
    // the next call.
    const auto U = [&](double ns, double np, double nd) { UUssppdd(p, ns, np, nd, 0, g_.data(), &Us, &Up, &Ud, T()); };
    const std::vector<double> &zm = r.zindo.at(metal);
    const double w1 = zm[kZindoHc1], w2 = zm[kZindoHc2], w3 = zm[kZindoHc3];
    // The five occupations each hold all 8 electrons. The s and d terms come from (2, 0, 6) and
    // (1, 0, 7); the p terms come from the same configurations with one s electron promoted to p,
    // (1, 1, 6) and (0, 1, 7). The last has d electrons only.
    U(2, 0, Zc - 2);
    const double s1 = Us, d1 = Ud;
    U(1, 0, Zc - 1);
    const double s2 = Us, d2 = Ud;
    U(1, 1, Zc - 2);
    const double p1 = Up;
    U(0, 1, Zc - 1);
    const double p2 = Up;
    U(0, 0, Zc);
    const double d3 = Ud;
    // Iron mixes two sets of ionisation energies by weight, 0.3143 * 8.57 + 0.6857 * 7.27 = 7.6786
    // for s. Ruthenium uses its first set alone.
    const double hs = metal == 26 ? w1 * z[kZindoHs] + w2 * z[kZindoHs2] : z[kZindoHs];
    const double hd = metal == 26 ? w1 * z[kZindoHd] + w2 * z[kZindoHd2] : z[kZindoHd];
    // Ruthenium's third configuration has no s electron, so its s and p terms are averaged over
    // the other two only, whose weights add up to 0.75. Its d term uses all three weights and
    // needs no division.
    const double norm = metal == 26 ? 1.0 : w1 + w2;
    EXPECT_NEAR(At(H, 0, 0), -hs / E - G(0, 9) + (w1 * s1 + w2 * s2) / norm, 1e-14);
    EXPECT_NEAR(At(H, 2, 2), -(metal == 26 ? w1 * z[kZindoHp] + w2 * z[kZindoHp2] : z[kZindoHp]) / E - G(2, 9) +
                                 (w1 * p1 + w2 * p2) / norm,
                1e-14);
    EXPECT_NEAR(At(H, 6, 6), -hd / E - G(6, 9) + w1 * d1 + w2 * d2 + w3 * d3, 1e-14);
    // Hydrogen sees the metal core split between its d and s shells by configuration.
    const double vH = w1 * (2 * G(9, 0) + (Zc - 2) * G(9, 4)) + w2 * (G(9, 0) + (Zc - 1) * G(9, 4)) + w3 * Zc * G(9, 4);
    EXPECT_NEAR(At(H, 9, 9), -13.06 / E - vH, 1e-14);
    // The one-centre corrections of the d shell: F0dd, F2dd, F4dd and the s-d exchange.
    const double gss = G(0, 0), gsd = G(0, 4), gdd = G(4, 4);
    U(1, 1, 6);
    // With (1, 1, 6) a d electron meets five others in its shell, one s and one p electron. The
    // s-p and p-d repulsions use gss and gsd, because p shares the gamma of s.
    EXPECT_NEAR(Ud, -5 * (gdd - z[kZindoF2dd] / 31.5 - z[kZindoF4dd] / 31.5) - (gsd - z[kZindoG2sd] / 10) -
                        (gsd - z[kZindoG1pd] / 15 - 3 * z[kZindoG3pd] / 70),
                1e-15);
    // The only s electron has no partner in its shell, so the s-s term drops out and six d
    // electrons and one p electron remain.
    EXPECT_NEAR(Us, -6 * (gsd - z[kZindoG2sd] / 10) - (gss - z[kZindoG1sp] / 6), 1e-15);
  }
}

// A d^n s^0 metal of the second row (no weight on the configurations with s electrons) takes
// the s and p terms of its only configuration instead of dividing by a zero weight.
TEST_F(CoreHamiltonian, SecondRowMetalWithoutSConfigurations) {
  Rows r = ZindoRows();
  r.zindo[46] = r.zindo[44];
  r.zindo[46][kZindoHc1] = r.zindo[46][kZindoHc2] = 0.0, r.zindo[46][kZindoHc3] = 1.0;
  r.zindos[46] = r.zindos[44];
  Build(9, {{46, 0, 0, 0}, {1, 0, 0, 3.0}}, r);
  const std::vector<double> H = Form();
  double Us, Up, Ud;
  // The core of 10 sits entirely in the d shell, so s and p are evaluated as empty orbitals above
  // ten d electrons, and all three terms come from this single call.
  UUssppdd(TaskAtomParam(0), 0, 0, 10, 0, g_.data(), &Us, &Up, &Ud, T());
  const std::vector<double> &z = r.zindo.at(46);
  EXPECT_TRUE(std::isfinite(At(H, 0, 0)) && std::isfinite(At(H, 1, 1)));
  EXPECT_NEAR(At(H, 0, 0), -z[kZindoHs] / E - G(0, 9) + Us, 1e-14);
  EXPECT_NEAR(At(H, 3, 3), -z[kZindoHp] / E - G(3, 9) + Up, 1e-14);
  EXPECT_NEAR(At(H, 7, 7), -z[kZindoHd] / E - G(7, 9) + Ud, 1e-14);
}

}  // namespace
}  // namespace gammatest
