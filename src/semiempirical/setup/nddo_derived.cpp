// Derivation of the NDDO one-centre Slater-Condon values and multipole parameters.
#include "semiempirical/setup/nddo_derived.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "semiempirical/setup/slater_condon.hpp"

namespace {

constexpr double E = 27.211396;  // eV per hartree

// The received NDDO element rows of the edition, or none when no full table has arrived.
std::vector<double> &ElementRows() { return IsNdoEdition() ? KELVOParam : OLDKELVOParam; }

// A shell counts as present only when its one-electron energy, its resonance parameter and its
// exponent all exceed 1e-5 in magnitude. Signs do not matter, so negative energies pass, but a
// single zero among the three makes the whole shell absent.
bool HasShell(const double *row, int u, int beta, int zeta) {
  return std::fabs(row[u]) > 1e-5 && std::fabs(row[beta]) > 1e-5 && std::fabs(row[zeta]) > 1e-5;
}

// 1/(2 rho), or 0 when the additive term has no solution.
double HalfInverse(double rho) { return rho > 0.0 ? 0.5 / rho : 0.0; }

// The pp quadrupole additive value for F2pp (eV), half of (Gpp - Gp2) taken as at least 0.1 eV.
double QuadrupolePP(double Dpp, double F2pp) {
  // With F2pp = 25 (Gpp - Gp2) / 6, the term 3 F2pp / 25 is exactly half of Gpp - Gp2: for Gpp =
  // 11 and Gp2 = 10, F2pp is 4.1667 and the term 0.5 eV. The floor applies before the division by
  // E, so rhoA2 receives a positive value in hartree.
  return HalfInverse(rhoA2(Dpp, std::max(3.0 * F2pp / 25.0, kMinHalfGppGp2) / E));
}

// R^k(ab|cd) times E: electron 1 in orbitals a and b, electron 2 in c and d; each orbital is
// its shell and exponent.
struct Orb {
  int n;
  int l;
  double z;
};
// rrrr takes the first orbital of each electron and then the second ones, so the order passed on
// is a, c, b, d. R(1, s, p, s, p) is therefore the exchange-type value G1sp, while R(0, s, s, p,
// p) is the Coulomb-type F0sp.
double R(int k, Orb a, Orb b, Orb c, Orb d) { return E * rrrr(k, a.n, a.l, a.z, c.n, c.l, c.z, b.n, b.l, b.z, d.n, d.l, d.z); }

// True when slot index k has a d shell one below its valence shell under method code.
bool LowerDShell(int code, int k) {
  // k is Z - 1, so the ranges for codes 4 and 10 are Z 21 to 30, 39 to 48 and 57 to 80, without
  // the capping slots. The other codes take every index above 17, from Z 19 onwards, capping slots
  // included.
  if (code == 4 || code == 10) return (k >= 20 && k <= 29) || (k >= 38 && k <= 47) || (k >= 56 && k <= 79);
  return k > 17;
}

void ShowValues(const double *v, int count) {
  std::string line;
  char one[64];
  for (int i = 0; i < count; ++i) {
    FormatTo(one, sizeof one, "%10.6f", v[i]);
    if (i) line += ' ';
    line += one;
  }
  LogPrint(line.c_str());
}

void ShowRecord(int k, const NddoDParamRecord &r) {
  FormatTo(debugbuff, sizeof debugbuff, "ni = %d", k + 1);
  LogPrint(debugbuff);
  const double l1[] = {r.Uss, r.Upp, r.Udd, r.betaS, r.betaP, r.betaD, r.zetaS, r.zetaP, r.zetaD, r.alpha, r.EISOL, r.EHEAT};
  const double l2[] = {r.Gss, r.Gpp, r.Gdd, r.Gsp, r.Gp2, r.Hsp, r.F0ss, r.F0pp, r.F0dd, r.F0sp, r.F0sd, r.F0pd};
  const double l3[] = {r.F2pp, r.F2dd, r.F2pd, r.F4dd, r.G1sp, r.G1pd, r.G2sd, r.G3pd, r.R1sppd, r.R2sdpp, r.R2sddd};
  const double l4[] = {r.Dsp, r.Dpd, r.Dpp, r.Dsd, r.Ddd, r.O0ss, r.O0pp, r.O0dd, r.O1sp, r.O1pd, r.O2pp, r.O2sd, r.O2dd};
  ShowValues(l1, 12);
  ShowValues(l2, 12);
  ShowValues(l3, 11);
  ShowValues(l4, 13);
}

// Two sets of exponents are at work: the ones Zetaspd returns for Gss, Gpp and Gdd feed the
// one-centre integrals, while the received zetas feed the charge separations. Mixing them would
// change the multipole model. The row slots at the end are overwritten whatever was received,
// unlike in DeriveWithoutD.
void DeriveWithD(int k, int code, NddoDParamRecord &r, double *row) {
  // The second half of com_natorb, offset by NUM_ELEMENT_SLOTS, holds principal quantum numbers;
  // the first half holds orbital counts.
  const int n = com_natorb[k + NUM_ELEMENT_SLOTS];
  const int ns = n, np = n;
  const int nd = LowerDShell(code, k) ? n - 1 : n;
  double zs, zp, zd;
  Zetaspd(ns, np, nd, r.Gss / E, r.Gpp / E, r.Gdd / E, &zs, &zp, &zd);
  if (debug > 0) {
    FormatTo(debugbuff, sizeof debugbuff, "Slater exponents: ni = %d zeta = %15.7f %15.7f %15.7f", k + 1, zs, zp, zd);
    LogPrint(debugbuff);
  }
  const Orb s{ns, 0, zs}, p{np, 1, zp}, d{nd, 2, zd};
  r.F0ss = R(0, s, s, s, s);
  r.F0pp = R(0, p, p, p, p);
  r.F0dd = R(0, d, d, d, d);
  r.F0pd = R(0, p, p, d, d);
  r.F2pp = R(2, p, p, p, p);
  r.F2dd = R(2, d, d, d, d);
  r.F2pd = R(2, p, p, d, d);
  r.F4dd = R(4, d, d, d, d);
  r.G1pd = R(1, p, d, p, d);
  r.G3pd = R(3, p, d, p, d);
  r.R1sppd = R(1, s, p, p, d);
  r.R2sdpp = R(2, s, d, p, p);
  r.R2sddd = R(2, s, d, d, d);
  // Code 7 computes the sp values and takes the sd values from the row; the other codes do the
  // reverse. The received G2sdPM3 is one fifth of G2sd, so the division by 5 in O2sd below gives
  // it back unchanged. Likewise Hsp is one third of G1sp.
  if (code == 7) {
    r.F0sp = R(0, s, s, p, p);
    r.G1sp = R(1, s, p, s, p);
    r.F0sd = r.F0sdPM3;
    r.G2sd = 5.0 * r.G2sdPM3;
  } else {
    r.F0sp = r.Gsp;
    r.G1sp = 3.0 * r.Hsp;
    r.F0sd = R(0, s, s, d, d);
    r.G2sd = R(2, s, d, s, d);
  }
  // The divisors are the square roots of 3, 5, 5, 15 and 7. Dsp and Dpd are dipole lengths and use
  // the Amnl value directly; the three quadrupole lengths need a square root, and for Dsd the
  // divisor stands inside that root.
  r.Dsp = Amnl(ns, np, 1, r.zetaS, r.zetaP) / 1.7320508075688772;
  r.Dpd = Amnl(np, nd, 1, r.zetaP, r.zetaD) / 2.23606797749979;
  r.Dpp = std::sqrt(Amnl(np, np, 2, r.zetaP, r.zetaP)) / 2.23606797749979;
  r.Dsd = std::sqrt(Amnl(ns, nd, 2, r.zetaS, r.zetaD) / 3.872983346207417);
  r.Ddd = std::sqrt(Amnl(nd, nd, 2, r.zetaD, r.zetaD)) / 2.6457513110645907;
  // The monopole terms need no iteration, since 1/(2 rho) is simply the integral in hartree. The s
  // and p shells share one value, taken from Gss.
  r.O0ss = r.Gss / E;
  r.O0pp = r.O0ss;
  r.O0dd = r.F0dd / E;
  r.O1sp = HalfInverse(rhoA1(r.Dsp, r.G1sp / (3.0 * E)));
  r.O1pd = HalfInverse(rhoA1(r.Dpd, 4.0 * r.G1pd / (15.0 * E)));
  r.O2pp = QuadrupolePP(r.Dpp, r.F2pp);
  r.O2sd = HalfInverse(rhoA2(r.Dsd, r.G2sd / (5.0 * E)));
  r.O2dd = HalfInverse(rhoA2(r.Ddd, 3.0 * r.F2dd / (49.0 * E)));
  row[kHalfInvRhoMono] = r.O0ss;
  row[kHalfInvRhoDip] = r.O1sp;
  row[kHalfInvRhoQuad] = r.O2pp;
  row[kChargeSepSP] = r.Dsp;
  row[kChargeSepPP] = r.Dpp;
  // This inverts the relation used in DeriveWithoutD, so that Gp2 agrees with the integrals just
  // computed and not with the received value.
  row[kGp2] = r.F0pp - 2.0 * r.F2pp / 25.0;
}

void DeriveWithoutD(int k, bool hasP, NddoDParamRecord &r, double *row) {
  const int n = com_natorb[k + NUM_ELEMENT_SLOTS];
  r.F0ss = r.Gss;
  r.F0sp = r.Gsp;
  r.G1sp = 3.0 * r.Hsp;
  // Gpp and Gp2 are turned into F0 and F2: Gpp = 11 and Gp2 = 10 give F0pp = 10.3333 and F2pp =
  // 4.1667, and F0pp - 2 F2pp / 25 returns 10.
  r.F0pp = (r.Gpp + 2.0 * r.Gp2) / 3.0;
  r.F2pp = 25.0 * (r.Gpp - r.Gp2) / 6.0;
  r.O0ss = r.Gss / E;
  if (hasP) {
    r.Dsp = Amnl(n, n, 1, r.zetaS, r.zetaP) / 1.7320508075688772;
    r.Dpp = std::sqrt(Amnl(n, n, 2, r.zetaP, r.zetaP)) / 2.23606797749979;
    r.O0pp = r.O0ss;
    r.O1sp = HalfInverse(rhoA1(r.Dsp, r.G1sp / (3.0 * E)));
    r.O2pp = QuadrupolePP(r.Dpp, r.F2pp);
  }
  // Received values of 1e-4 or more in magnitude stay.
  auto complete = [&](int slot, double value) {
    // Only slots that are practically zero are filled, so a row that arrives with its own
    // multipole values keeps them.
    if (std::fabs(row[slot]) < 1e-4) row[slot] = value;
  };
  complete(kHalfInvRhoMono, r.O0ss);
  if (hasP) {
    complete(kHalfInvRhoDip, r.O1sp);
    complete(kHalfInvRhoQuad, r.O2pp);
    complete(kChargeSepSP, r.Dsp);
    complete(kChargeSepPP, r.Dpp);
    complete(kGp2, r.F0pp - 2.0 * r.F2pp / 25.0);
  }
}

}  // namespace

void NDDOSemiParams() {
  szErrorFileGlobal = "nddoparm";
  // The allocation comes before the size check, so the table exists even when no full set of rows
  // has arrived.
  AllocJobArray(NddoDParam, NUM_ELEMENT_SLOTS);
  const std::vector<double> &rows = ElementRows();
  if (rows.size() < static_cast<size_t>(NUM_ELEMENT_SLOTS) * KELVO_WIDTH) return;
  for (int k = 0; k < NUM_ELEMENT_SLOTS; ++k) {
    const double *w = &rows[static_cast<size_t>(k) * KELVO_WIDTH];
    NddoDParamRecord &r = NddoDParam[static_cast<size_t>(k)];
    r.Uss = w[kUss];
    r.Upp = w[kUpp];
    r.Udd = w[kUdd];
    r.betaS = w[kBetaS];
    r.betaP = w[kBetaP];
    r.betaD = w[kBetaD];
    r.zetaS = w[kZetaS];
    r.zetaP = w[kZetaP];
    r.zetaD = w[kZetaD];
    r.alpha = w[kAlpha];
    r.Gss = w[kGss];
    r.Gpp = w[kGpp];
    r.Gdd = w[kGdd];
    r.Gsp = w[kGsp];
    r.Gp2 = w[kGp2];
    r.Hsp = w[kHsp];
    r.F0sdPM3 = w[kF0sdPM3];
    r.G2sdPM3 = w[kG2sdPM3];
    r.EISOL = w[kEISOL];
    r.EHEAT = w[kEHEAT];
  }
}

int NDDODeriveParams() {
  NDDOSemiParams();
  std::vector<double> &rows = ElementRows();
  if (rows.size() < static_cast<size_t>(NUM_ELEMENT_SLOTS) * KELVO_WIDTH) return 1;
  const int code = extra->method;
  for (int k = 0; k < NUM_ELEMENT_SLOTS; ++k) {
    double *row = &rows[static_cast<size_t>(k) * KELVO_WIDTH];
    NddoDParamRecord &r = NddoDParam[static_cast<size_t>(k)];
    const bool hasP = HasShell(row, kUpp, kBetaP, kZetaP);
    const bool hasD = HasShell(row, kUdd, kBetaD, kZetaD);
    // The count is raised before the s shell is tested, and it is what BuildOrbitalTables and
    // fillorbs later use to give the atom a d block.
    if (hasD) com_natorb[k] = 9;
    // Without a usable s shell there is nothing to derive: the record keeps its copied fields and
    // fDerived is not set.
    if (!HasShell(row, kUss, kBetaS, kZetaS)) continue;
    if (hasD) DeriveWithD(k, code, r, row);
    else DeriveWithoutD(k, hasP, r, row);
    r.fDerived = 1;
    if (debug > 0) ShowRecord(k, r);
  }
  return 1;
}
