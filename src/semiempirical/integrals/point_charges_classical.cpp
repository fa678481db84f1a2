#include "semiempirical/integrals/point_charges_classical.hpp"

#include <cmath>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_nddo.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr double kE2 = 14.399651703941002;      // e^2 in eV Angstrom
constexpr double kE2Half = 7.199825851970501;
constexpr int kZs = 0;                 // ZINDO row: s Slater exponent
constexpr int kGammaMindo3 = 23;       // NDDO row: MINDO/3 one-centre gamma (eV)
constexpr double kFloor = 1e-6;        // distance below which 1/R is 1e6 and 1/R^3 1e18

bool IsClassicalCharge(const AtomRecord &a) {
  return a.unselected != 0 && std::fabs(a.charge) > 1e-5 && a.atnum >= 1 && a.atnum <= NUM_ELEMENTS;
}

// A quantum atom of the node: task position (1-based), orbital offset, orbital count, its
// first orbital's principal number and s exponent, and its rows.
struct QuantumSite {
  int position = 0;
  int offset = 0;
  int orbitals = 0;
  int spOrbitals = 0;  // orbitals of its s/p block
  int n = 0;
  double zs = 0.0;
  double core = 0.0;
  const double *r = nullptr;
  const AtomParams *par = nullptr;
};

// One classical charge as seen from a quantum atom: d = r_Q - r_C, R = |d|.
struct ChargeSite {
  int index = 0;
  double q = 0.0;
  double core = 0.0;
  double d[3] = {0, 0, 0};
  double R = 0.0;
  const AtomParams *par = nullptr;
};

template <class F>
void ForQuantumAtoms(F visit) {
  int o = 0;
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const int number = task->indexreal[static_cast<size_t>(G - 1)];
    const AtomRecord &a = atom[static_cast<size_t>(number - 1)];
    if (a.atnum < 1) continue;
    QuantumSite q;
    q.position = G;
    q.offset = o;
    q.orbitals = com_natorb[a.atnum - 1];
    q.spOrbitals = q.orbitals < 4 ? q.orbitals : 4;
    const size_t first = static_cast<size_t>(task->icolbegin - 1 + o);
    q.n = first < nc.size() ? nc[first] : 0;
    q.zs = first < mua.size() ? mua[first] : 0.0;
    q.core = com_core[a.atnum - 1];
    q.r = &datom[3 * static_cast<size_t>(number - 1)];
    q.par = &TaskAtomParam(G - 1);
    visit(q);
    o += q.orbitals;
  }
}

template <class F>
void ForCharges(const QuantumSite &q, F visit) {
  for (int j = 0; j < natoms; ++j) {
    const AtomRecord &c = atom[static_cast<size_t>(j)];
    if (!IsClassicalCharge(c)) continue;
    ChargeSite s;
    s.index = j;
    s.q = c.charge;
    s.core = com_core[c.atnum - 1];
    const double *rc = &datom[3 * static_cast<size_t>(j)];
    for (int k = 0; k < 3; ++k) s.d[k] = q.r[k] - rc[k];
    s.R = std::sqrt(s.d[0] * s.d[0] + s.d[1] * s.d[1] + s.d[2] * s.d[2]);
    s.par = &AtomParam(j);
    visit(s);
  }
}

// A charge on an atom whose element the NDDO method has no parameters for would meet the quantum
// region through a cloud of no size or of astronomical size: the parameter checks only warn about
// such rows (and replace a zero by 1e-10), which would leave the charge acting on nothing. The
// job stops instead and names the atom. Below these values the charge's cloud is wider than
// 5000 bohr: a monopole term (1/bohr) of the NDDO methods, an averaged one-centre integral (eV)
// of MINDO/3.
constexpr EMD kEmdChargeWithoutParameters = 0x6154;  // atom, atomic number, charge, method name
constexpr double kLeastMonopoleTerm = 1e-4;
constexpr double kLeastMindo3Gamma = 1e-3;

const char *NddoMethodName(int method) {
  switch (method) {
    case 3: return "MINDO/3";
    case 4: return "MNDO";
    case 5: return IsPelmoEdition() ? "PELMO/3" : "AM1";
    case 6: return "RM1";
    case 7: return "PM3";
    case 10: return "MNDO/d";
    default: return "NDDO";
  }
}

void RequireChargeParameters(const ChargeSite &c, int slot, double least) {
  const double value = c.par->kelvo ? c.par->kelvo[slot] : 0.0;
  if (value > least) return;
  szErrorFileGlobal = "classcor";
  _Error(kEmdChargeWithoutParameters, static_cast<long>(c.index + 1),
         static_cast<long>(atom[static_cast<size_t>(c.index)].atnum), c.q, NddoMethodName(extra->method));
}

double Reciprocal(double R) { return R < kFloor ? 1e6 : 1.0 / R; }
double ReciprocalCube(double R) { return R < kFloor ? 1e18 : 1.0 / (R * R * R); }
double Floored(double R) { return R < kFloor ? kFloor : R; }

bool InMemberRange(int n) { return n >= 1 && n <= 5; }

// Radius of a Slater s shell for the distance zones: 1.5, 2.5 or 3.5 over the exponent for the
// first three shells, 0 beyond (and for a missing exponent).
double ShellRadius(int n, double z) {
  if (z <= 0.0) return 0.0;
  if (n == 1) return 1.5 / z;
  if (n == 2) return 2.5 / z;
  if (n == 3) return 3.5 / z;
  return 0.0;
}

// The gamma of a quantum shell against a classical charge in the Slater families, with its
// gradient with respect to the charge's position when asked. Zones: I (inside the cutoff, above
// 0.001 bohr) the shells' own Slater value, or 1/R for a principal number outside 1..5; II
// (from the cutoff to 100 bohr, above 0.001 bohr) the 1s-1s value of the two s exponents; III
// (everything else, coincident atoms included) 1/R.
enum class Zone { I, II, III };

Zone ZoneOf(const QuantumSite &q, int nC, double zC, double R) {
  const double rQ = ShellRadius(q.n, q.zs), rC = ShellRadius(nC, zC);
  const double cut = 6.0 * (rQ > rC ? rQ : rC);
  if (R > kGammaNearDistance && R < cut) return Zone::I;
  if (R > kGammaNearDistance && R >= cut && R < kGammaFarDistance) return Zone::II;
  return Zone::III;
}

struct SlaterPair {
  double gs = 0.0, gd = 0.0;               // gamma of the s/p shell and of the d shell
  double dgs[3] = {0, 0, 0}, dgd[3] = {0, 0, 0};  // their gradients with respect to r_C
};

// Evaluates the pair. dShell: the quantum atom's d shell takes part (principal number n - 1,
// exponent zd) when the atom has one and its principal number is 4 or 5.
SlaterPair EvaluateSlater(const QuantumSite &q, bool dShell, double zd, int nC, double zC, const ChargeSite &c,
                          bool gradient) {
  SlaterPair p;
  const double R = c.R;
  const double v[3] = {-c.d[0], -c.d[1], -c.d[2]};  // r_C - r_Q
  const double inv = Reciprocal(R), w3 = ReciprocalCube(R);
  const auto pointCharge = [&](double &value, double *grad) {
    value = inv;
    if (gradient)
      for (int k = 0; k < 3; ++k) grad[k] = c.d[k] * w3;
  };
  const auto slater = [&](int nA, double zA, int nB, double zB, double &value, double *grad) {
    value = SlaterShellCoulomb(nA, zA, nB, zB, v, R);
    if (gradient) SlaterShellCoulombGradient(nA, zA, nB, zB, v, R, grad);
  };
  const Zone zone = zC > 0.0 ? ZoneOf(q, nC, zC, R) : Zone::III;
  if (zone == Zone::I) {
    if (InMemberRange(q.n) && InMemberRange(nC))
      slater(q.n, q.zs, nC, zC, p.gs, p.dgs);
    else
      pointCharge(p.gs, p.dgs);
    if (dShell && (q.n == 4 || q.n == 5)) {
      if (InMemberRange(nC))
        slater(q.n - 1, zd, nC, zC, p.gd, p.dgd);
      else
        pointCharge(p.gd, p.dgd);
      return p;
    }
  } else if (zone == Zone::II) {
    slater(1, q.zs, 1, zC, p.gs, p.dgs);
  } else {
    pointCharge(p.gs, p.dgs);
  }
  p.gd = p.gs;
  for (int k = 0; k < 3; ++k) p.dgd[k] = p.dgs[k];
  return p;
}

// Principal number and s exponent of a classical atom in the CNDO/INDO and the ZINDO families.
int ChargeShell(const ChargeSite &c) { return com_natorb[atom[static_cast<size_t>(c.index)].atnum - 1 + NUM_ELEMENT_SLOTS]; }
double CindoExponent(const ChargeSite &c) { return c.par->cindo ? c.par->cindo[kXs] : 0.0; }
double ZindoExponent(const ChargeSite &c) { return c.par->zindo ? c.par->zindo[kZs] : 0.0; }
double ZindosGamma(const AtomParams &p, int k) { return p.zindos ? p.zindos[k] : 0.0; }

double *Diagonal(double *H, int nColumns, int row) {
  return H + static_cast<size_t>(row) * nColumns + (task->icolbegin - 1 + row);
}

void FinishEnergy(const char *name, const double *H, int nColumns, int nRows) {
  if (!debug) return;
  FormatTo(debugbuff, sizeof debugbuff, "Nuclear-Classical Charge Interaction Energy = %lf", NuclearEnergy);
  DebugPrint(debugbuff);
  FormatTo(debugbuff, sizeof debugbuff, "Core Hamiltonian Matrix in %s", name);
  DebugPrint(debugbuff);
  PrintMatrix(H, nColumns, nRows);
}

// Energy frame of the families whose potentials are one value for the s/p shell and one for
// the d shell (CNDO/INDO give both the same value): pair(q, c, Vs, Vd, A, B) accumulates.
template <class Pair>
void ShellPotentials(const char *name, double *H, int nColumns, int nRows, Pair pair) {
  NuclearEnergy = 0.0;
  ForQuantumAtoms([&](const QuantumSite &q) {
    double Vs = 0.0, Vd = 0.0, A = 0.0, B = 0.0;
    ForCharges(q, [&](const ChargeSite &c) { pair(q, c, Vs, Vd, A, B); });
    NuclearEnergy += q.core * (A + B);
    for (int k = 0; k < q.orbitals; ++k) *Diagonal(H, nColumns, q.offset + k) += k < 4 ? Vs : Vd;
  });
  FinishEnergy(name, H, nColumns, nRows);
}

// Gradient frame of the same families: pair(q, c, es, ed, n) accumulates the density-free
// vectors; the s/p orbitals weigh es, the d orbitals ed.
template <class Pair>
void ShellGradients(const double *P, double *Gx, double *Gy, double *Gz, Pair pair) {
  const int T = TotalOrbitals;
  ForQuantumAtoms([&](const QuantumSite &q) {
    double es[3] = {0, 0, 0}, ed[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    ForCharges(q, [&](const ChargeSite &c) { pair(q, c, es, ed, n); });
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivative of Atom(%4d)-Classical Interaction", q.position);
      DebugPrint(debugbuff);
      FormatTo(debugbuff, sizeof debugbuff, "ex = %.10f ey = %.10f ez = %.10f nx = %.10f ny = %.10f nz = %.10f",
               es[0], es[1], es[2], n[0], n[1], n[2]);
      DebugPrint(debugbuff);
    }
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < q.orbitals; ++k) {
      const double p = P[static_cast<size_t>(q.offset + k) * T + (task->icolbegin - 1 + q.offset + k)];
      const double *e = k < 4 ? es : ed;
      for (int x = 0; x < 3; ++x) sum[x] += p * e[x];
    }
    const size_t at = static_cast<size_t>(q.position - task->iatbegin);
    Gx[at] += sum[0] + q.core * n[0];
    Gy[at] += sum[1] + q.core * n[1];
    Gz[at] += sum[2] + q.core * n[2];
  });
}

void FinishGradient(const double *Gx, const double *Gy, const double *Gz) {
  if (!debug) return;
  DebugPrint("Derivative of Interaction between Quantum and Classical");
  DebugPrint("Atom      de/dx        de/dy        de/dz");
  for (int k = 1; k <= task->iatend - task->iatbegin + 1; ++k) {
    FormatTo(debugbuff, sizeof debugbuff, "  %4d    %.10f   %.10f   %.10f", k, Gx[k - 1], Gy[k - 1], Gz[k - 1]);
    DebugPrint(debugbuff);
  }
}

// The core term shared by the Slater and Mataga-Nishimoto families: the charge's core seen as
// 1/R, its cloud through the s/p gamma.
void CoreTerms(const ChargeSite &c, double gs, double &A, double &B) {
  A += c.core * Reciprocal(c.R);
  B += -(c.core - c.q) * gs;
}
void CoreGradient(const ChargeSite &c, const double *dgs, double *n) {
  const double w3 = ReciprocalCube(c.R);
  for (int k = 0; k < 3; ++k) n[k] += (c.core - c.q) * dgs[k] - c.core * w3 * c.d[k];
}

struct MatagaPair {
  double gs, gd, dgs[3], dgd[3];
};
MatagaPair EvaluateMataga(const QuantumSite &q, const ChargeSite &c) {
  MatagaPair m;
  const double R = Floored(c.R);
  const double gassC = ZindosGamma(*c.par, 0);
  const double Gs = (ZindosGamma(*q.par, 0) + gassC) / kEvPerHartree;
  const double Gd = (ZindosGamma(*q.par, 2) + gassC) / kEvPerHartree;
  m.gs = MatagaNishimoto(R, Gs);
  m.gd = MatagaNishimoto(R, Gd);
  const double ss = -MatagaNishimotoSlope(R, Gs) / R, sd = -MatagaNishimotoSlope(R, Gd) / R;
  for (int k = 0; k < 3; ++k) {
    m.dgs[k] = ss * c.d[k];
    m.dgd[k] = sd * c.d[k];
  }
  return m;
}

struct Mindo3Charge {
  double gamma, M, R, f, alpha;
};
Mindo3Charge EvaluateMindo3(const QuantumSite &q, const ChargeSite &c) {
  Mindo3Charge m;
  m.R = Floored(c.R);
  const double gq = q.par->kelvo ? q.par->kelvo[kGammaMindo3] : 0.0;
  const double gc = c.par->kelvo ? c.par->kelvo[kGammaMindo3] : 0.0;
  const double rho = (gq != 0.0 ? kE2Half / gq : 0.0) + (gc != 0.0 ? kE2Half / gc : 0.0);
  m.M = std::sqrt(m.R * m.R + rho * rho);
  m.gamma = kE2 / m.M;
  const double *rec = Mindo3PairRecord(q.par->slot, c.par->slot);
  m.alpha = rec ? rec[0] : 0.0;
  m.f = std::exp(-m.alpha * m.R);
  return m;
}

}  // namespace

// ---- energies ----

void ClassicalCore(double *H, int nColumns, int nRows) {
  ShellPotentials("ClassicalCore", H, nColumns, nRows,
                  [](const QuantumSite &q, const ChargeSite &c, double &Vs, double &Vd, double &A, double &B) {
                    const SlaterPair p = EvaluateSlater(q, false, 0.0, ChargeShell(c), CindoExponent(c), c, false);
                    Vs += -c.q * p.gs;
                    Vd = Vs;
                    CoreTerms(c, p.gs, A, B);
                  });
}

void INDO1ClassicalCore(double *H, int nColumns, int nRows) {
  ShellPotentials("INDO1ClassicalCore", H, nColumns, nRows,
                  [](const QuantumSite &q, const ChargeSite &c, double &Vs, double &Vd, double &A, double &B) {
                    const SlaterPair p = EvaluateSlater(q, q.orbitals > 4, GammaDExponent(*q.par, 8), ChargeShell(c),
                                                        ZindoExponent(c), c, false);
                    Vs += -c.q * p.gs;
                    Vd += -c.q * p.gd;
                    CoreTerms(c, p.gs, A, B);
                  });
}

void INDOSClassicalCore(double *H, int nColumns, int nRows) {
  ShellPotentials("INDOSClassicalCore", H, nColumns, nRows,
                  [](const QuantumSite &q, const ChargeSite &c, double &Vs, double &Vd, double &A, double &B) {
                    const MatagaPair m = EvaluateMataga(q, c);
                    Vs += -c.q * m.gs;
                    Vd += -c.q * m.gd;
                    CoreTerms(c, m.gs, A, B);
                  });
}

void MINDO3ClassicalCore(double *H, int nColumns, int nRows) {
  ShellPotentials("MINDO3ClassicalCore", H, nColumns, nRows,
                  [](const QuantumSite &q, const ChargeSite &c, double &Vs, double &Vd, double &A, double &B) {
                    RequireChargeParameters(c, kGammaMindo3, kLeastMindo3Gamma);
                    const Mindo3Charge m = EvaluateMindo3(q, c);
                    Vs += -c.q * m.gamma;
                    Vd = Vs;
                    A += c.core * (m.gamma + (kE2 * Reciprocal(c.R) - m.gamma) * m.f);
                    B += -(c.core - c.q) * m.gamma;
                  });
}

void NNDOClassicalCore(double *H, int nColumns, int nRows) {
  NuclearEnergy = 0.0;
  ForQuantumAtoms([&](const QuantumSite &q) {
    double V[10] = {}, A = 0.0, B = 0.0;
    ForCharges(q, [&](const ChargeSite &c) {
      RequireChargeParameters(c, kHalfInvRhoMono, kLeastMonopoleTerm);
      if (!q.par->kelvo) return;
      double d[3] = {c.d[0], c.d[1], c.d[2]}, I[10], fac = 0.0;
      NNDOGammaMuB(*q.par, *c.par, d, Floored(c.R), I, &fac);
      for (int k = 0; k < 10; ++k) V[k] += -c.q * I[k];
      A += c.core * I[0] * fac;
      B += -(c.core - c.q) * I[0];
    });
    NuclearEnergy += q.core * (A + B);
    for (int mu = 0; mu < q.spOrbitals; ++mu)
      for (int nu = 0; nu < q.spOrbitals; ++nu) {
        const int hi = mu > nu ? mu : nu, lo = mu > nu ? nu : mu;
        H[static_cast<size_t>(q.offset + mu) * nColumns + (task->icolbegin - 1 + q.offset + nu)] +=
            V[hi * (hi + 1) / 2 + lo];
      }
  });
  FinishEnergy("NNDOClassicalCore", H, nColumns, nRows);
}

// ---- gradients ----

void ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz) {
  ShellGradients(P, Gx, Gy, Gz, [](const QuantumSite &q, const ChargeSite &c, double *es, double *ed, double *n) {
    const SlaterPair p = EvaluateSlater(q, false, 0.0, ChargeShell(c), CindoExponent(c), c, true);
    for (int k = 0; k < 3; ++k) es[k] += c.q * p.dgs[k], ed[k] = es[k];
    CoreGradient(c, p.dgs, n);
  });
  FinishGradient(Gx, Gy, Gz);
}

void INDO1ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz) {
  ShellGradients(P, Gx, Gy, Gz, [](const QuantumSite &q, const ChargeSite &c, double *es, double *ed, double *n) {
    const SlaterPair p = EvaluateSlater(q, q.orbitals > 4, GammaDExponent(*q.par, 8), ChargeShell(c),
                                        ZindoExponent(c), c, true);
    for (int k = 0; k < 3; ++k) es[k] += c.q * p.dgs[k], ed[k] += c.q * p.dgd[k];
    CoreGradient(c, p.dgs, n);
  });
  FinishGradient(Gx, Gy, Gz);
}

void INDOSClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz) {
  ShellGradients(P, Gx, Gy, Gz, [](const QuantumSite &q, const ChargeSite &c, double *es, double *ed, double *n) {
    const MatagaPair m = EvaluateMataga(q, c);
    for (int k = 0; k < 3; ++k) es[k] += c.q * m.dgs[k], ed[k] += c.q * m.dgd[k];
    CoreGradient(c, m.dgs, n);
  });
  FinishGradient(Gx, Gy, Gz);
}

void MINDO3ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz) {
  ShellGradients(P, Gx, Gy, Gz, [](const QuantumSite &q, const ChargeSite &c, double *es, double *ed, double *n) {
    RequireChargeParameters(c, kGammaMindo3, kLeastMindo3Gamma);
    const Mindo3Charge m = EvaluateMindo3(q, c);
    const double w3 = ReciprocalCube(c.R);
    const double M3 = m.M * m.M * m.M, R3 = m.R * m.R * m.R;
    const double Y = -kE2 * c.core * w3 * m.f * (1.0 - R3 / M3 + m.alpha * m.R * (1.0 - m.R / m.M));
    for (int k = 0; k < 3; ++k) {
      const double u = -kE2 * c.d[k] / M3;
      es[k] -= c.q * u;
      ed[k] = es[k];
      n[k] += c.q * u + Y * c.d[k];
    }
  });
  FinishGradient(Gx, Gy, Gz);
}

void NNDOClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz) {
  const int T = TotalOrbitals;
  ForQuantumAtoms([&](const QuantumSite &q) {
    double E[40] = {}, n[3] = {0, 0, 0}, D[40] = {};
    bool any = false;
    ForCharges(q, [&](const ChargeSite &c) {
      RequireChargeParameters(c, kHalfInvRhoMono, kLeastMonopoleTerm);
      if (!q.par->kelvo) return;
      double d[3] = {c.d[0], c.d[1], c.d[2]}, F[4];
      NNDOGammaMuBDerivative(*q.par, *c.par, d, c.R, D, F);
      any = true;
      for (int m = 0; m < 40; ++m) E[m] -= c.q * D[m];
      for (int i = 0; i < 3; ++i)
        n[i] += c.core * (D[10 + 10 * i] * F[0] + D[0] * F[1 + i]) - (c.core - c.q) * D[10 + 10 * i];
    });
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivative of Atom(%4d)-Classical Interaction", q.position);
      DebugPrint(debugbuff);
      for (int k = 0; any && k < 10; ++k) {
        FormatTo(debugbuff, sizeof debugbuff, " %3d   %13.6f  %13.6f  %13.6f", k, D[k], D[10 + k], D[20 + k]);
        DebugPrint(debugbuff);
      }
    }
    double sum[3] = {0, 0, 0};
    const auto Pq = [&](int mu, int nu) {
      return P[static_cast<size_t>(q.offset + mu) * T + (task->icolbegin - 1 + q.offset + nu)];
    };
    for (int i = 0; i < 3; ++i) {
      const double *e = E + 10 + 10 * i;
      for (int mu = 0; mu < q.spOrbitals; ++mu) {
        for (int nu = 0; nu < mu; ++nu) sum[i] += 2.0 * Pq(mu, nu) * e[mu * (mu + 1) / 2 + nu];
        sum[i] += Pq(mu, mu) * e[mu * (mu + 1) / 2 + mu];
      }
    }
    const size_t at = static_cast<size_t>(q.position - task->iatbegin);
    Gx[at] += sum[0] + q.core * n[0];
    Gy[at] += sum[1] + q.core * n[1];
    Gz[at] += sum[2] + q.core * n[2];
  });
  FinishGradient(Gx, Gy, Gz);
}
