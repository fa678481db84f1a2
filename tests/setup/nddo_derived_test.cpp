// Derived NDDO/d parameters: the radial integrals, the MOPAC 22 numbers of every row with d
// parameters, the additive terms of every published sp row, and the rules of the derivation.
#include <cmath>

#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/slater_condon.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;

namespace {

class NddoDerived : public SetupTest {
 protected:
  // Derives from the element rows of a .tsv file under method code `code` (NDO edition, where the
  // received rows are KELVOParam); slots 20 to 24 are zeroed first so that every term is derived.
  void Derive(const TsvTable &t, int code, bool zeroMultipoles = true) {
    gEdition = Edition::Ndo;
    KELVOParam.clear();
    LoadNddoRows(t, KELVOParam);
    if (zeroMultipoles)
      for (int k = 0; k < 210; ++k)
        for (int s = kChargeSepSP; s <= kHalfInvRhoQuad; ++s) KELVOParam[static_cast<size_t>(k) * KELVO_WIDTH + s] = 0;
    extra->method = code;
    EXPECT_EQ(NDDODeriveParams(), 1);
  }
  const NddoDParamRecord &Rec(int z) { return NddoDParam[static_cast<size_t>(z - 1)]; }
  double Slot(int z, int s) { return KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + s]; }
};

TEST_F(NddoDerived, RadialIntegralsOfUnitExponentShells) {
  EXPECT_NEAR(rkn(1, 0), 5.0 / 8.0, 1e-15);
  EXPECT_NEAR(rrrr(0, 1, 0, 1.0, 1, 0, 1.0, 1, 0, 1.0, 1, 0, 1.0), 0.625, 1e-15);
  // R^k of one shell scales linearly with a common exponent.
  EXPECT_NEAR(rrrr(2, 3, 1, 2.0, 3, 1, 2.0, 3, 1, 2.0, 3, 1, 2.0), 2.0 * rkn(3, 2), 1e-13);
  // The r moment of an s function with itself: <r> = (2n + 1) / (2 z).
  EXPECT_NEAR(Amnl(2, 2, 1, 1.5, 1.5), 5.0 / 3.0, 1e-13);
  EXPECT_EQ(Factorial(-1), 0.0);
  EXPECT_EQ(Factorial(16), 20922789890000.0);
  EXPECT_NEAR(Factorial(26) / Factorial(24), 650.0, 1e-9);
}

// Every quantity of every row with d parameters against the numbers of the check table: the
// value of an independent Python derivation tightly, and for MNDO/d the value MOPAC 22 prints.
TEST_F(NddoDerived, RowsWithDParametersAgreeWithTheCheckTable) {
  TsvTable check = ReadTsv(FixturePath("nddo-d-derived-check.tsv"));
  struct Set {
    const char *method;
    const char *file;
    int code;
  };
  const Set sets[] = {{"mndod", "nddo-mndod.tsv", 10}, {"am1", "nddo-am1.tsv", 5}, {"rm1", "nddo-rm1.tsv", 6}};
  std::ifstream f(FixturePath("nddo-d-derived-check.tsv"));
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("method", 0) == 0) continue;
    std::vector<std::string> c;
    std::stringstream ss(line);
    std::string v;
    while (std::getline(ss, v, '\t')) c.push_back(v);
    lines.push_back(c);
  }
  ASSERT_GT(lines.size(), 500u);
  int compared = 0;
  for (const Set &set : sets) {
    Derive(ReadTsv(FixturePath(set.file)), set.code);
    for (const auto &c : lines) {
      if (c[0] != set.method) continue;
      const int z = std::atoi(c[1].c_str());
      const std::string &q = c[3];
      const double model = std::atof(c[4].c_str()), mopac = std::atof(c[5].c_str());
      const NddoDParamRecord &r = Rec(z);
      const std::map<std::string, double> got = {
          {"F0dd", r.F0dd},   {"F2dd", r.F2dd},   {"F4dd", r.F4dd}, {"F0sd", r.F0sd}, {"G2sd", r.G2sd},
          {"F0pd", r.F0pd},   {"F2pd", r.F2pd},   {"G1pd", r.G1pd}, {"G3pd", r.G3pd}, {"Dsp", r.Dsp},
          {"Dpp", r.Dpp},     {"Dsd", r.Dsd},     {"Dpd", r.Dpd},   {"Ddd", r.Ddd},   {"O0ss", r.O0ss},
          {"O1sp", r.O1sp},   {"O2pp", r.O2pp},   {"O2sd", r.O2sd}, {"O1pd", r.O1pd}, {"O2dd", r.O2dd},
          {"O0dd", r.O0dd},   {"Gp2_slot15", Slot(z, kGp2)}};
      auto it = got.find(q);
      if (it == got.end()) continue;  // the primed exponents are not kept
      SCOPED_TRACE(std::string(set.method) + " " + c[2] + " " + q);
      EXPECT_NEAR(it->second, model, 2e-8 * std::max(1.0, std::fabs(model)));
      if (set.code == 10) {
        EXPECT_NEAR(it->second, mopac, 1e-4 * std::max(1.0, std::fabs(mopac)));
      }
      ++compared;
    }
    for (const auto &[z, row] : ReadTsv(FixturePath(set.file)).rows) {
      if (std::fabs(Rec(z).Udd) <= 1e-5 || std::fabs(Rec(z).zetaD) <= 1e-5) continue;
      SCOPED_TRACE(z);
      EXPECT_EQ(com_natorb[z - 1], 9);
      EXPECT_EQ(Slot(z, kChargeSepSP), Rec(z).Dsp);
      EXPECT_EQ(Slot(z, kHalfInvRhoQuad), Rec(z).O2pp);
    }
    ResetElementTables();
  }
  EXPECT_GT(compared, 400);
}

// Every published row gives finite, positive additive terms; the rows where half of (Gpp - Gp2)
// is below 0.1 eV (flagged in the notes) get the term for 0.1 eV, as MOPAC computes it.
TEST_F(NddoDerived, EveryPublishedSpRowGivesAPositiveQuadrupoleTerm) {
  struct Set {
    const char *file;
    int code;
  };
  const Set sets[] = {{"nddo-mndo.tsv", 4}, {"nddo-am1.tsv", 5}, {"nddo-pm3.tsv", 7}, {"nddo-rm1.tsv", 6}, {"nddo-mndod.tsv", 10}};
  int flagged = 0;
  for (const Set &set : sets) {
    TsvTable t = ReadTsv(FixturePath(set.file));
    Derive(t, set.code);
    for (const auto &[z, row] : t.rows) {
      SCOPED_TRACE(std::string(set.file) + " Z=" + std::to_string(z));
      const NddoDParamRecord &r = Rec(z);
      ASSERT_EQ(r.fDerived, 1);
      for (double v : {r.O0ss, r.Dsp, r.Dpp, r.O1sp, r.O2pp}) EXPECT_TRUE(std::isfinite(v));
      if (std::fabs(r.zetaP) > 1e-5 && std::fabs(r.Upp) > 1e-5) {
        EXPECT_GT(r.O2pp, 0.0);
        EXPECT_GT(r.O1sp, 0.0);
      }
      const std::string notes = t.Text(z, "notes");
      const size_t at = notes.find("MOPAC uses 1/(2rho)=");
      if (at == std::string::npos) continue;
      const double mopac = std::atof(notes.c_str() + at + 20);
      EXPECT_NEAR(r.O2pp, mopac, 1e-5 * mopac);
      ++flagged;
    }
    ResetElementTables();
  }
  EXPECT_EQ(flagged, 33);
}

TEST_F(NddoDerived, AdditiveTermsWithoutSolutionAreZeroNotInfinite) {
  EXPECT_EQ(rhoA1(1.0, 0.0), 0.0);
  EXPECT_EQ(rhoA2(1.0, -0.01), 0.0);
  EXPECT_EQ(rhoA2(0.0, 0.3), 0.0);
  // A term whose fixed-point iteration does not settle is found by bisection on its equation.
  const double D = 1.8, G = 0.1 / 27.211396;
  const double x = rhoA2(D, G);
  ASSERT_GT(x, 0.0);
  EXPECT_NEAR(1 / x - 2 / std::sqrt(x * x + D * D) + 1 / std::sqrt(x * x + 2 * D * D), 8 * G, 1e-10);
}

TEST_F(NddoDerived, RulesOfTheSpDerivation) {
  TsvTable t = ReadTsv(FixturePath("nddo-mndo.tsv"));
  gEdition = Edition::Ndo;
  LoadNddoRows(t, KELVOParam);
  auto at = [&](int z, int s) -> double & { return KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + s]; };
  at(1, kHalfInvRhoMono) = 0;           // hydrogen: only slot 22 can change, when practically zero
  at(6, kChargeSepSP) = 1.2;            // carbon keeps a received separation
  at(7, kChargeSepSP) = 0.00005;        // nitrogen's is practically zero: derived
  at(8, kUss) = 0;                      // oxygen without s parameters: nothing derived
  at(8, kUdd) = -5, at(8, kBetaD) = -1, at(8, kZetaD) = 1;  // ... but its d triple gives 9 orbitals
  const double oxygenSlot20 = at(8, kChargeSepSP);
  extra->method = 4;
  NDDODeriveParams();
  const NddoDParamRecord &h = Rec(1);
  EXPECT_EQ(h.F0ss, h.Gss);
  EXPECT_EQ(h.Dsp, 0.0);
  EXPECT_EQ(h.Dpp, 0.0);
  EXPECT_NEAR(h.O0ss, h.Gss / 27.211396, 1e-15);
  EXPECT_EQ(h.O0pp + h.O1sp + h.O2pp, 0.0);
  EXPECT_NEAR(at(1, kHalfInvRhoMono), h.Gss / 27.211396, 1e-15);
  EXPECT_EQ(at(6, kChargeSepSP), 1.2);
  EXPECT_NEAR(at(7, kChargeSepSP), Rec(7).Dsp, 1e-15);
  EXPECT_GT(Rec(7).Dsp, 0.1);
  EXPECT_EQ(Rec(8).fDerived, 0);
  EXPECT_EQ(at(8, kChargeSepSP), oxygenSlot20);
  EXPECT_EQ(com_natorb[7], 9);
  EXPECT_EQ(com_natorb[5], 4);
}

// The d shell lies one below the valence shell by element range under codes 4 and 10, and from
// element 19 on under every other code; code 7 takes F0sd and G2sd from the row.
TEST_F(NddoDerived, DShellAndPm3OneCentreTermsByMethod) {
  TsvTable t = ReadTsv(FixturePath("nddo-mndod.tsv"));
  auto give = [&](int z) {  // a d row for element z borrowed from sulphur's values
    for (int k = 0; k < KELVO_WIDTH; ++k) KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + k] = t.Value(16, kKelvoColumns[k]);
    KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + kF0sdPM3] = 4.25;
    KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + kG2sdPM3] = 0.5;
  };
  gEdition = Edition::Ndo;
  struct Case {
    int code, z;
    bool lower;
  };
  const Case cases[] = {{4, 21, true}, {10, 21, true}, {5, 21, true}, {4, 19, false}, {5, 19, true}, {10, 35, false}, {7, 35, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.z));
    ResetElementTables();
    KELVOParam.assign(210 * KELVO_WIDTH, 0.0);
    give(c.z);
    extra->method = c.code;
    NDDODeriveParams();
    const NddoDParamRecord &r = Rec(c.z);
    // The d-d separation of a lower d shell is that of shell n - 1 with the same exponent.
    const int n = com_natorb[c.z - 1 + 210];
    const int nd = c.lower ? n - 1 : n;
    EXPECT_NEAR(r.Ddd, std::sqrt(Amnl(nd, nd, 2, r.zetaD, r.zetaD)) / 2.6457513110645907, 1e-14);
    if (c.code == 7) {
      EXPECT_EQ(r.F0sd, 4.25);
      EXPECT_EQ(r.G2sd, 2.5);
    } else {
      EXPECT_NE(r.F0sd, 4.25);
    }
  }
}

}  // namespace
