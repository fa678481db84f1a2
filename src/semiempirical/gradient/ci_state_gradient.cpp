#include "semiempirical/gradient/ci_state_gradient.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/frame/gradient_balance.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/gradient/nddo_pair_derivatives.hpp"
#include "semiempirical/gradient/orbital_response.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/integrals/applied_fields.hpp"
#include "semiempirical/integrals/nddo_spd_pair.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/ci_gradient_seam.hpp"
#include "semiempirical/scf/ci_state_seam.hpp"
#include "semiempirical/scf/ci_window.hpp"
#include "semiempirical/scf/distribution_integrals.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_results.hpp"

using namespace gradient_detail;

namespace {

// What Finish needs from Prepare.
struct Kept {
  std::vector<double> Pci, Z;  // the CI state's density and the AO form of z (T x T)
  bool held = false;           // the solve held a direction of no curvature
  // The active space cuts a degenerate set: the response holds the orbitals of sets closer than
  // this (the family's unit) as the SCF chose them; 0 when it cuts none.
  double holdSets = 0.0;
  CIDistributions layout;
  std::vector<double> D, Q;  // distribution products of the active pairs and D times the pair cumulant
  int P = 0;
};
Kept kept;

// Orbitals closer than this (eV) form one degenerate set.
constexpr double kDegenerateSet = 1e-4;
// An energy window decides the CI's orbitals and configurations by orbital energy differences:
// the analytic route takes it where no difference lies within this (eV) of the window's width,
// far beyond what a step of 0.001 A moves an orbital energy, so that the window's choice is the
// same on both sides of the step; nearer, the displaced runs.
constexpr double kWindowEdgeMargin = 0.05;
// "The CI's active orbitals end inside a degenerate set ...".
constexpr EMD kEmdCIWindowInDegenerateSet = 0x5092;

// eV per unit of the method family's energies.
double EvPerUnit() { return IsGammaFamily(extra->method) ? kEvPerHartree : 1.0; }

// The active space as the CI takes it: first energy position, occupied and total count; m 0
// when there is none.
struct Active {
  int first = 0, o = 0, m = 0;
};
Active ActiveSpace() {
  const QuantumInfoRecord &q = QuantumInfo;
  const bool nextSinglet = q.nMultiplicity == 1 && q.fExcitedState == 1;
  const int NO = NumOpenShell - (nextSinglet ? 1 : 0), NC = NumClosedShell + (nextSinglet ? 1 : 0);
  const int T = TotalOrbitals;
  Active a;
  if (q.nCIOrbitalCriterion == 0) {
    if (NO < 1 || seigena.size() < static_cast<size_t>(T)) return a;
    const double W = q.rCIMaxExcitation / KcalPerEnergyUnit(extra->method);
    const CIWindowCounts c = WindowActiveCounts(seigena.data(), NC, NO, T, W);
    a.o = c.occupied;
    a.m = c.occupied + c.unoccupied;
  } else {
    a.o = q.nCIOccupied;
    a.m = q.nCIOccupied + q.nCIUnoccupied;
  }
  a.first = NO - a.o;
  return a;
}

// Whether an energy window's choice of orbitals and configurations could change under a small
// motion of the atoms (see kWindowEdgeMargin).
bool WindowNearItsEdge() {
  const QuantumInfoRecord &q = QuantumInfo;
  const bool nextSinglet = q.nMultiplicity == 1 && q.fExcitedState == 1;
  const int NO = NumOpenShell - (nextSinglet ? 1 : 0), NC = NumClosedShell + (nextSinglet ? 1 : 0);
  const double W = q.rCIMaxExcitation / KcalPerEnergyUnit(extra->method);
  return WindowEdgeNear(seigena.data(), NC, NO, TotalOrbitals, W, kWindowEdgeMargin / EvPerUnit());
}

// dst := C^T M C over the T x T matrices (column k of C at C + k T; M symmetric).
void ToOrbitals(const double *C, const double *M, int T, std::vector<double> &dst) {
  std::vector<double> work(static_cast<size_t>(T) * T);
  dst.assign(work.size(), 0.0);
  orbital_response::ToOrbitals(T, C, M, dst.data(), work.data());
}

// dst := sum_kl C_k A(k, l) C_l^T (A symmetric, T x T).
void ToAtomic(const double *C, const double *A, int T, std::vector<double> &dst) {
  std::vector<double> work(static_cast<size_t>(T) * T);
  dst.assign(work.size(), 0.0);
  orbital_response::ToAtomicOrbitals(T, C, A, dst.data(), work.data());
}

// G(X)(mu, nu) = sum X(lam, sig) [(mu nu|lam sig) - 1/2 (mu lam|nu sig)] for the symmetric X.
void TwoElectronFock(const double *X, int T, std::vector<double> &G) {
  G.assign(static_cast<size_t>(T) * T, 0.0);
  orbital_response::RestrictedTwoElectron(X, G.data());
}

// The gradient of the restricted SCF energy expression at the density X (gradient's layout).
std::vector<double> RestrictedGradient(const std::vector<double> &X, int T) {
  std::vector<double> p(X), a(X), b(X);
  for (double &x : a) x *= 0.5;
  for (double &x : b) x *= 0.5;
  FormMyGradient(p.data(), a.data(), b.data(), T);
  return gradient;
}

// Whether the analytic route covers the job as it stands after the SCF. It reads the SCF's
// orbitals and energies and changes nothing.
bool Covered() {
  const QuantumInfoRecord &q = QuantumInfo;
  const int method = extra->method;
  if (q.nCIMethod != 1 && q.nCIMethod != 2) return false;
  // Orbitals by count, or a singles CI's energy window where its choice holds along a step.
  const bool window = q.nCIOrbitalCriterion == 0 && q.nCIMethod == 1;
  if ((q.nCIOrbitalCriterion != 1 && !window) || q.nHFMethod != 0) return false;
  if (!gScfSeams.FormMyGradient) return false;
  if (!IsNddoFamily(method) && !(IsZindo(method) && gScfSeams.FormZINDOFock) &&
      !(IsCndoIndo(method) && gScfSeams.FormFock))
    return false;
  const int T = TotalOrbitals;
  if (task->iatbegin != 1 || task->iatend != SelectedAtoms || LocalOrbitals != T || task->icolbegin != 1) return false;
  const Active a = ActiveSpace();
  if (a.m < 1 || a.m > kMaxGradientActiveOrbitals || a.o < 1 || a.first < 0 || a.first + a.m > T) return false;
  // Every orbital below the active ones doubly occupied in the SCF.
  if (a.first > NumClosedShell) return false;
  return !window || !WindowNearItsEdge();
}

// An active space that ends inside a set of degenerate orbitals (energies eps in energy order):
// the CI energy depends on which orbitals of the set the SCF took and has no derivative.
// Displaced runs would land on other choices; the gradient instead holds the SCF's choice (no
// turns within the set): the tolerance that holds the sets, or 0 when the space cuts none.
double DegenerateSetsHeld(const std::vector<double> &eps, const Active &a) {
  const int T = static_cast<int>(eps.size());
  const double tol = kDegenerateSet / EvPerUnit();
  const auto close = [&](int k) { return std::fabs(eps[static_cast<size_t>(k)] - eps[static_cast<size_t>(k - 1)]) < tol; };
  const bool cutBelow = a.first > 0 && close(a.first);
  const bool cutAbove = a.first + a.m < T && close(a.first + a.m);
  return cutBelow || cutAbove ? tol : 0.0;
}

// The SCF's orbitals in energy order (column k of the result at k T).
std::vector<double> OrbitalsInEnergyOrder(const ScfSnapshot &scf, size_t Tn) {
  std::vector<double> C(Tn * Tn);
  for (size_t k = 0; k < Tn; ++k) {
    const size_t w = k < scf.order.size() ? static_cast<size_t>(scf.order[k]) : k;
    std::copy_n(&scf.C[w * Tn], Tn, &C[k * Tn]);
  }
  return C;
}

// Whether the CI's active orbitals are the SCF's at the positions of the active space.
bool SameActiveOrbitals(const ScfSnapshot &scf, const CIStateDensities &ci, const Active &a) {
  for (int r = 0; r < a.m; ++r) {
    const auto at = static_cast<size_t>(a.first + r);
    if (ci.column[static_cast<size_t>(r)] != (at < scf.order.size() ? scf.order[at] : a.first + r)) return false;
  }
  return true;
}

// The SCF's orbital energies and occupations in energy order, from its Fock matrix and density.
void ScfEnergiesAndOccupations(const ScfSnapshot &scf, const std::vector<double> &C, int T, std::vector<double> &eps,
                               std::vector<double> &occ) {
  const auto Tn = static_cast<size_t>(T);
  std::vector<double> G, Fscf(scf.H), FMO;
  TwoElectronFock(scf.P.data(), T, G);
  for (size_t k = 0; k < Tn * Tn; ++k) Fscf[k] += G[k];
  ToOrbitals(C.data(), Fscf.data(), T, FMO);
  eps.resize(Tn);
  for (size_t k = 0; k < Tn; ++k) eps[k] = FMO[k * Tn + k];
  ToOrbitals(C.data(), scf.P.data(), T, FMO);
  occ.resize(Tn);
  for (size_t k = 0; k < Tn; ++k) occ[k] = FMO[k * Tn + k];
}

// The CI state's one-particle density over the orbitals in energy order: the core doubly
// occupied, gamma over the active orbitals.
std::vector<double> StateDensityOverOrbitals(const CIStateDensities &ci, const Active &a, size_t Tn) {
  const auto M = static_cast<size_t>(a.m);
  std::vector<double> gam(Tn * Tn, 0.0);
  for (int k = 0; k < a.first; ++k) gam[static_cast<size_t>(k) * (Tn + 1)] = 2.0;
  for (size_t r = 0; r < M; ++r)
    for (size_t s = 0; s < M; ++s) gam[(a.first + r) * Tn + a.first + s] = ci.gamma[r * M + s];
  return gam;
}

// The one-particle part of the generalised Fock matrix over the orbitals in energy order,
// W(r, p) = sum_q F(P_CI)(r, q) gamma(q, p), P_CI the state's density in the atomic orbitals.
std::vector<double> OneParticleFockTerm(const ScfSnapshot &scf, const std::vector<double> &C,
                                        const std::vector<double> &gam, const std::vector<double> &Pci,
                                        const Active &a, int T) {
  const auto Tn = static_cast<size_t>(T);
  std::vector<double> G, Fci(scf.H), FMO;
  TwoElectronFock(Pci.data(), T, G);
  for (size_t k = 0; k < Tn * Tn; ++k) Fci[k] += G[k];
  ToOrbitals(C.data(), Fci.data(), T, FMO);
  const size_t used = static_cast<size_t>(a.first + a.m);  // the orbitals gamma reaches
  std::vector<double> W(Tn * Tn, 0.0);
  for (size_t r = 0; r < Tn; ++r)
    for (size_t p = 0; p < used; ++p) {
      double s = 0.0;
      for (size_t q = 0; q < used; ++q) s += FMO[r * Tn + q] * gam[q * Tn + p];
      W[r * Tn + p] = s;
    }
  return W;
}

// The cumulant over the active orbitals, Lambda(p, q, s, t) = Gamma - gamma gamma + 1/2 gamma
// gamma (exchange), in its pair forms: Lam2((p, q), st) summed over the orders of s, t and
// Lam1(pq, rs) over the orders of both pairs (pair st packed as s (s + 1) / 2 + t, t <= s).
void PairCumulants(const CIStateDensities &ci, int m, std::vector<double> &Lam1, std::vector<double> &Lam2) {
  const auto M = static_cast<size_t>(m);
  const auto P = static_cast<size_t>(m * (m + 1) / 2);
  const auto at4 = [M](size_t p, size_t q, size_t r, size_t s) { return ((p * M + q) * M + r) * M + s; };
  std::vector<double> Lam(M * M * M * M);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q)
      for (size_t r = 0; r < M; ++r)
        for (size_t s = 0; s < M; ++s)
          Lam[at4(p, q, r, s)] = ci.Gamma[at4(p, q, r, s)] - ci.gamma[p * M + q] * ci.gamma[r * M + s] +
                                 0.5 * ci.gamma[p * M + s] * ci.gamma[r * M + q];
  Lam2.assign(M * M * P, 0.0);
  Lam1.assign(P * P, 0.0);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q)
      for (size_t s = 0, st = 0; s < M; ++s)
        for (size_t t = 0; t <= s; ++t, ++st) {
          const double v = Lam[at4(p, q, s, t)] + (s != t ? Lam[at4(p, q, t, s)] : 0.0);
          Lam2[(p * M + q) * P + st] = v;
          Lam1[(std::max(p, q) * (std::max(p, q) + 1) / 2 + std::min(p, q)) * P + st] += v;
        }
}

// The two-particle part of the generalised Fock matrix, W(r, p) += sum_qst (rq|st) Lambda(p, q,
// s, t), through the distributions of the active pairs; keeps the distribution layout, its
// products D and Q = D Lam1 for the cumulant's integral derivatives.
void AddTwoParticleFockTerm(const std::vector<double> &C, const Active &a, int T, const std::vector<double> &Lam1,
                            const std::vector<double> &Lam2, std::vector<double> &W) {
  const auto Tn = static_cast<size_t>(T);
  const int m = a.m;
  const auto M = static_cast<size_t>(m);
  const int P = m * (m + 1) / 2;
  kept.P = P;
  std::vector<double> H(Tn * M);  // active vectors
  for (size_t r = 0; r < M; ++r) std::copy_n(&C[(a.first + r) * Tn], Tn, &H[r * Tn]);
  kept.layout = MakeCIDistributions();
  const CIDistributions &l = kept.layout;
  CIDistributionProducts(l, H.data(), m, kept.D);
  const auto rows = static_cast<size_t>(l.rows);
  kept.Q.assign(rows * P, 0.0);
  std::vector<double> Md(rows * M * M, 0.0), Y;
  for (size_t d = 0; d < rows; ++d) {
    const double *Dd = &kept.D[d * P];
    for (size_t pq = 0; pq < static_cast<size_t>(P); ++pq) {
      const double x = Dd[pq];
      if (x == 0.0) continue;
      const double *row = &Lam1[pq * P];
      double *out = &kept.Q[d * P];
      for (size_t rs = 0; rs < static_cast<size_t>(P); ++rs) out[rs] += x * row[rs];
    }
    for (size_t pq = 0; pq < M * M; ++pq) {
      const double *row = &Lam2[pq * P];
      double sum = 0.0;
      for (size_t st = 0; st < static_cast<size_t>(P); ++st) sum += Dd[st] * row[st];
      Md[d * M * M + pq] = sum;
    }
  }
  ApplyDistributionIntegrals(l, g.data(), Md.data(), m * m, Y);
  // Zm(mu, p) = sum_q sum_nu on mu's atom H_q(nu) Y(d(mu, nu), (p, q)); W(r, p) += C_r . Zm(., p).
  std::vector<double> Zm(Tn * M, 0.0);
  const int S = static_cast<int>(l.count.size());
  for (int u = 0; u < S; ++u) {
    const int o = l.orbital[static_cast<size_t>(u)], n = l.count[static_cast<size_t>(u)];
    for (int mu = 0; mu < n; ++mu)
      for (int nu = 0; nu < n; ++nu) {
        const int d = l.first[static_cast<size_t>(u)] + Packed(std::max(mu, nu), std::min(mu, nu));
        const double *y = &Y[static_cast<size_t>(d) * M * M];
        for (size_t p = 0; p < M; ++p) {
          double s = 0.0;
          for (size_t q = 0; q < M; ++q) s += H[q * Tn + static_cast<size_t>(o + nu)] * y[p * M + q];
          Zm[static_cast<size_t>(o + mu) * M + p] += s;
        }
      }
  }
  for (size_t r = 0; r < Tn; ++r)
    for (size_t p = 0; p < M; ++p) {
      double s = 0.0;
      for (size_t mu = 0; mu < Tn; ++mu) s += C[r * Tn + mu] * Zm[mu * M + p];
      W[r * Tn + a.first + p] += s;
    }
}

// The orbital gradient of E_CI, L(q, p) = dE/dU_qp = 2 W(q, p), by orbital number, and the
// response of the SCF's orbitals to it; false with what failed in `failure`.
bool SolveStateResponse(const ScfSnapshot &scf, const std::vector<double> &eps, const std::vector<double> &occ,
                        const std::vector<double> &W, int T, const char **failure) {
  const auto Tn = static_cast<size_t>(T);
  orbital_response::ResponseOrbitals o;
  o.T = T;
  o.C = scf.C;
  o.eps.assign(Tn, 0.0);
  o.occ.assign(Tn, 0.0);
  o.order.resize(Tn);
  std::vector<size_t> column(Tn);
  for (size_t k = 0; k < Tn; ++k) {
    column[k] = k < scf.order.size() ? static_cast<size_t>(scf.order[k]) : k;
    o.order[k] = static_cast<int>(column[k]);
    o.eps[column[k]] = eps[k];
    o.occ[column[k]] = std::round(occ[k]);
  }
  std::vector<double> L(Tn * Tn, 0.0);
  for (size_t q = 0; q < Tn; ++q)
    for (size_t p = 0; p < Tn; ++p) L[column[q] * Tn + column[p]] = 2.0 * W[q * Tn + p];
  const orbital_response::ResponseResult z = orbital_response::SolveOrbitalResponse(o, L, kept.holdSets);
  if (z.degenerate) {
    *failure = "its orbital response has no solution: two orbitals of one occupation have one energy, and the "
               "state's energy depends on how they turn into each other";
    return false;
  }
  if (!z.converged) {
    *failure = "the equations of its orbital response did not converge";
    return false;
  }
  kept.Z = z.Z;
  kept.held = z.held > 0;
  return true;
}

bool Prepare(const ScfSnapshot &scf, const char **failure) {
  const CIStateDensities &ci = gCIStateDensities;
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  const Active a = ActiveSpace();
  kept = Kept{};
  *failure = "the CI left no densities of its state over the active orbitals";
  if (!ci.filled || ci.m != a.m) return false;
  const std::vector<double> C = OrbitalsInEnergyOrder(scf, Tn);
  if (!SameActiveOrbitals(scf, ci, a)) return false;
  *failure = nullptr;
  std::vector<double> eps, occ;
  ScfEnergiesAndOccupations(scf, C, T, eps, occ);
  kept.holdSets = DegenerateSetsHeld(eps, a);
  const std::vector<double> gam = StateDensityOverOrbitals(ci, a, Tn);
  ToAtomic(C.data(), gam.data(), T, kept.Pci);
  std::vector<double> W = OneParticleFockTerm(scf, C, gam, kept.Pci, a, T);
  std::vector<double> Lam1, Lam2;
  PairCumulants(ci, a.m, Lam1, Lam2);
  AddTwoParticleFockTerm(C, a, T, Lam1, Lam2, W);
  return SolveStateResponse(scf, eps, occ, W, T, failure);
}

// The cumulant's value between the distributions d and e (rows of D).
double CumulantAt(int d, int e) {
  const int P = kept.P;
  const double *q = &kept.Q[static_cast<size_t>(d) * P], *dd = &kept.D[static_cast<size_t>(e) * P];
  double s = 0.0;
  for (int k = 0; k < P; ++k) s += q[k] * dd[k];
  return s;
}

// The CNDO/INDO/ZINDO family: sum over orbitals mu, lam of different atoms of
// d gamma(mu, lam)/dX of mu's atom times the cumulant between (mu mu) and (lam lam).
bool GammaCumulantGradient(std::vector<double> &out) {
  const int T = TotalOrbitals, S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(T);
  const CIDistributions &l = kept.layout;
  std::vector<double> gx(Tn * Tn, 0.0), gy(Tn * Tn, 0.0), gz(Tn * Tn, 0.0), ax(static_cast<size_t>(S) + 1),
      ay(static_cast<size_t>(S) + 1), az(static_cast<size_t>(S) + 1);
  const auto term = extra->method == 9 ? gGradientSeams.INDOSCoreDerivatives : gGradientSeams.CoreDerivatives;
  if (!term) return false;
  term(kept.Pci.data(), ax.data(), ay.data(), az.data(), gx.data(), gy.data(), gz.data());
  for (int u = 1; u <= S; ++u) {
    const TaskAtomView A = TaskAtomAt(u);
    if (!A.owns) continue;
    for (int R = 1; R <= S; ++R) {
      const TaskAtomView B = TaskAtomAt(R);
      if (R == u || !B.owns || B.number == A.number) continue;
      for (int mu = 0; mu < A.n; ++mu)
        for (int la = 0; la < B.n; ++la) {
          const double x = CumulantAt(l.first[static_cast<size_t>(u - 1)] + Packed(mu, mu),
                                      l.first[static_cast<size_t>(R - 1)] + Packed(la, la));
          const size_t k = static_cast<size_t>(A.first + mu) * Tn + static_cast<size_t>(B.first + la);
          out[3 * static_cast<size_t>(u - 1)] += gx[k] * x;
          out[3 * static_cast<size_t>(u - 1) + 1] += gy[k] * x;
          out[3 * static_cast<size_t>(u - 1) + 2] += gz[k] * x;
        }
    }
  }
  return true;
}

// sum over pairs A != B of the derivative blocks contracted with the cumulant's AO pair blocks.
// False when a derivative block has a layout other than the distributions'.
bool CumulantGradient(std::vector<double> &out) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  const CIDistributions &l = kept.layout;
  const int P = kept.P;
  std::vector<double> wx(2025), wy(2025), wz(2025), block;
  AttractionDerivatives e;
  double ri[22], drix[22], driy[22], driz[22];
  for (int u = 1; u <= S; ++u) {
    const TaskAtomView A = TaskAtomAt(u);
    if (!A.owns) continue;
    const int cA = l.first[static_cast<size_t>(u)] - l.first[static_cast<size_t>(u - 1)];
    for (int R = u + 1; R <= S; ++R) {
      const TaskAtomView B = TaskAtomAt(R);
      if (!B.owns || B.number == A.number || !(Distance2(A.xyz, B.xyz) > 1e-6)) continue;
      const int cB = l.first[static_cast<size_t>(R)] - l.first[static_cast<size_t>(R - 1)];
      // The cumulant's block between the distributions of A and B.
      block.assign(static_cast<size_t>(cA) * cB, 0.0);
      for (int d = 0; d < cA; ++d) {
        const double *q = &kept.Q[static_cast<size_t>(l.first[static_cast<size_t>(u - 1)] + d) * P];
        for (int f = 0; f < cB; ++f) {
          const double *dd = &kept.D[static_cast<size_t>(l.first[static_cast<size_t>(R - 1)] + f) * P];
          double s = 0.0;
          for (int k = 0; k < P; ++k) s += q[k] * dd[k];
          block[static_cast<size_t>(d) * cB + f] = s;
        }
      }
      int count = 0;
      if (A.par->natorb <= 8 && B.par->natorb <= 8) {
        CoulombDerivative(method, *A.par, *B.par, A.xyz, B.xyz, wx.data(), wy.data(), wz.data(), &count, e, ri, drix,
                          driy, driz, 1e10, -1);
      } else {
        double e6[6][45];
        NddoD2C2EDerivative(*A.par, *B.par, A.xyz, B.xyz, &count, e6[0], e6[1], e6[2], e6[3], e6[4], e6[5], wx.data(),
                            wy.data(), wz.data(), -1);
      }
      double c[3] = {0.0, 0.0, 0.0};
      if (method == MethodMINDO3) {
        // One gamma for every pair of orbitals of the two atoms.
        double sum = 0.0;
        for (int mu = 0; mu < A.n; ++mu)
          for (int la = 0; la < B.n; ++la) sum += block[static_cast<size_t>(Packed(mu, mu)) * cB + Packed(la, la)];
        c[0] = wx[0] * sum;
        c[1] = wy[0] * sum;
        c[2] = wz[0] * sum;
      } else {
        // The stored block may be wider than the atoms' distributions (45 for an spd atom): its
        // rows start with A's distributions, each row sB long.
        int sB = cB;
        if (count != cA * cB && count != 45 * cB) {
          if (count == cA * 45 || count == 45 * 45) sB = 45;
          else return false;
        }
        for (int d = 0; d < cA; ++d)
          for (int f = 0; f < cB; ++f) {
            const double x = block[static_cast<size_t>(d) * cB + f];
            const size_t k = static_cast<size_t>(d) * sB + f;
            c[0] += wx[k] * x;
            c[1] += wy[k] * x;
            c[2] += wz[k] * x;
          }
      }
      for (int k = 0; k < 3; ++k) {
        out[3 * static_cast<size_t>(u - 1) + k] += c[k];
        out[3 * static_cast<size_t>(R - 1) + k] -= c[k];
      }
    }
  }
  return true;
}

std::vector<double> Finish(const ScfSnapshot &scf, const char **failure) {
  const int T = TotalOrbitals;
  const std::vector<double> G0 = gradient;
  std::vector<double> out = RestrictedGradient(kept.Pci, T);
  out.resize(G0.size(), 0.0);
  // The applied fields: each orbital's core energy moves with its atom, a term the gradient takes
  // from the job's density ptot (the CI state's after a microstate CI, else the SCF's); the
  // CI density's difference from it adds to it.
  const double fieldFactor = IsNddoFamily(extra->method) ? kFieldAuToEvPerAngstrom : 1.0;
  for (int u = 1; u <= SelectedAtoms; ++u) {
    const TaskAtomView A = TaskAtomAt(u);
    if (!A.owns || 3 * static_cast<size_t>(u) > out.size()) continue;
    double population = 0.0;
    for (int k = A.first; k < A.first + A.n; ++k)
      population += kept.Pci[static_cast<size_t>(k) * (T + 1)] - ptot[static_cast<size_t>(k) * (T + 1)];
    AddFieldGradient(&out[3 * static_cast<size_t>(u - 1)], -population, fieldFactor);
  }
  // The response: gradient := G0 + sum F^x Z.
  gradient = G0;
  orbital_response::AddResponseGradient(scf.P.data(), kept.Z.data(), nullptr, nullptr);
  for (size_t k = 0; k < out.size(); ++k) out[k] += gradient[k] - 2.0 * G0[k];
  const bool ok = IsNddoFamily(extra->method) ? CumulantGradient(out) : GammaCumulantGradient(out);
  if (ok && kept.held) RemoveTurn(out);
  gradient = G0;
  const bool heldSets = kept.holdSets > 0.0;
  kept = Kept{};
  if (!ok) {
    out.clear();
    *failure = "a derivative of the two-centre integrals came in a layout it does not read";
  }
  if (ok && heldSets) Warning(kEmdCIWindowInDegenerateSet);
  return out;
}

}  // namespace

void InstallCIStateGradient() {
  gCIGradientSeams.Covered = Covered;
  gCIGradientSeams.Prepare = Prepare;
  gCIGradientSeams.Finish = Finish;
}
