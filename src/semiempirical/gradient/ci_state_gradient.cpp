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
  CIDistributions layout;
  std::vector<double> D, Q;  // distribution products of the active pairs and D times the pair cumulant
  int P = 0;
};
Kept kept;

// Orbitals closer than this (eV) form one degenerate set.
constexpr double kDegenerateSet = 1e-4;
// The window cuts a degenerate set: the response holds the orbitals of sets closer than this
// (the family's unit) as the SCF chose them; 0 when it cuts none.
double holdSets = 0.0;
// "The CI's active orbitals end inside a degenerate set ...".
constexpr EMD kEmdCIWindowInDegenerateSet = 0x5092;

// The active space as the CI takes it: first energy position, occupied and total count.
struct Active {
  int first = 0, o = 0, m = 0;
};
Active ActiveSpace() {
  const QuantumInfoRecord &q = QuantumInfo;
  const int NO = NumOpenShell - ((q.nMultiplicity == 1 && q.fExcitedState == 1) ? 1 : 0);
  Active a;
  a.o = q.nCIOccupied;
  a.m = q.nCIOccupied + q.nCIUnoccupied;
  a.first = NO - a.o;
  return a;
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

bool Covered() {
  const QuantumInfoRecord &q = QuantumInfo;
  const int method = extra->method;
  if (q.nCIMethod != 1 && q.nCIMethod != 2) return false;
  if (q.nCIOrbitalCriterion != 1 || q.nHFMethod != 0) return false;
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
  // An active space that ends inside a set of degenerate orbitals: the CI energy depends on
  // which orbitals of the set the SCF took and has no derivative. Displaced runs would land on
  // other choices; the gradient instead holds the SCF's choice (no turns within the set).
  const std::vector<int32_t> &order = MAOResults->order;
  const auto energy = [&](int k) {
    const int w = static_cast<size_t>(k) < order.size() ? order[static_cast<size_t>(k)] : k;
    return eigena[static_cast<size_t>(w)];
  };
  const double tol = kDegenerateSet / (IsGammaFamily(method) ? kEvPerHartree : 1.0);
  const bool cutBelow = a.first > 0 && std::fabs(energy(a.first) - energy(a.first - 1)) < tol;
  const bool cutAbove = a.first + a.m < T && std::fabs(energy(a.first + a.m) - energy(a.first + a.m - 1)) < tol;
  holdSets = cutBelow || cutAbove ? tol : 0.0;
  return true;
}

bool Prepare(const ScfSnapshot &scf, const char **failure) {
  const CIStateDensities &ci = gCIStateDensities;
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  const Active a = ActiveSpace();
  *failure = "the CI left no densities of its state over the active orbitals";
  if (!ci.filled || ci.m != a.m) return false;
  const int m = a.m;
  const auto M = static_cast<size_t>(m);

  // Orbitals in energy order, their SCF occupations and the SCF Fock matrix over them.
  std::vector<double> C(Tn * Tn);
  for (size_t k = 0; k < Tn; ++k) {
    const size_t w = k < scf.order.size() ? static_cast<size_t>(scf.order[k]) : k;
    std::copy_n(&scf.C[w * Tn], Tn, &C[k * Tn]);
  }
  for (int r = 0; r < m; ++r)
    if (ci.column[static_cast<size_t>(r)] != (static_cast<size_t>(a.first + r) < scf.order.size() ? scf.order[static_cast<size_t>(a.first + r)] : a.first + r))
      return false;
  *failure = nullptr;
  std::vector<double> G, Fscf(scf.H), FMO, occ(Tn);
  TwoElectronFock(scf.P.data(), T, G);
  for (size_t k = 0; k < Tn * Tn; ++k) Fscf[k] += G[k];
  ToOrbitals(C.data(), Fscf.data(), T, FMO);
  std::vector<double> eps(Tn);
  for (size_t k = 0; k < Tn; ++k) eps[k] = FMO[k * Tn + k];
  ToOrbitals(C.data(), scf.P.data(), T, FMO);
  for (size_t k = 0; k < Tn; ++k) occ[k] = FMO[k * Tn + k];

  // The CI state's density: the core doubly occupied, gamma over the active orbitals.
  std::vector<double> gam(Tn * Tn, 0.0);
  for (int k = 0; k < a.first; ++k) gam[static_cast<size_t>(k) * (Tn + 1)] = 2.0;
  for (size_t r = 0; r < M; ++r)
    for (size_t s = 0; s < M; ++s) gam[(a.first + r) * Tn + a.first + s] = ci.gamma[r * M + s];
  ToAtomic(C.data(), gam.data(), T, kept.Pci);

  // W(r, p) = sum_q F(P_CI)(r, q) gamma(q, p) + sum_qst (rq|st) Lambda(p, q, s, t).
  std::vector<double> Fci(scf.H);
  TwoElectronFock(kept.Pci.data(), T, G);
  for (size_t k = 0; k < Tn * Tn; ++k) Fci[k] += G[k];
  ToOrbitals(C.data(), Fci.data(), T, FMO);
  std::vector<double> W(Tn * Tn, 0.0);
  for (size_t r = 0; r < Tn; ++r)
    for (size_t p = 0; p < static_cast<size_t>(a.first) + M; ++p) {
      double s = 0.0;
      for (size_t q = 0; q < static_cast<size_t>(a.first) + M; ++q) s += FMO[r * Tn + q] * gam[q * Tn + p];
      W[r * Tn + p] = s;
    }

  // The cumulant over the active orbitals and its pair forms.
  const auto at4 = [M](size_t p, size_t q, size_t r, size_t s) { return ((p * M + q) * M + r) * M + s; };
  std::vector<double> Lam(M * M * M * M);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q)
      for (size_t r = 0; r < M; ++r)
        for (size_t s = 0; s < M; ++s)
          Lam[at4(p, q, r, s)] = ci.Gamma[at4(p, q, r, s)] - ci.gamma[p * M + q] * ci.gamma[r * M + s] +
                                 0.5 * ci.gamma[p * M + s] * ci.gamma[r * M + q];
  const int P = m * (m + 1) / 2;
  kept.P = P;
  // Lam2((p, q), st) = sum over the orders of s, t; Lam1(pq, rs) over the orders of both pairs.
  std::vector<double> Lam2(M * M * static_cast<size_t>(P)), Lam1(static_cast<size_t>(P) * P, 0.0);
  for (size_t p = 0; p < M; ++p)
    for (size_t q = 0; q < M; ++q)
      for (size_t s = 0, st = 0; s < M; ++s)
        for (size_t t = 0; t <= s; ++t, ++st) {
          const double v = Lam[at4(p, q, s, t)] + (s != t ? Lam[at4(p, q, t, s)] : 0.0);
          Lam2[(p * M + q) * P + st] = v;
          Lam1[(std::max(p, q) * (std::max(p, q) + 1) / 2 + std::min(p, q)) * P + st] += v;
        }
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

  // The orbital gradient of E_CI, L(q, p) = dE/dU_qp = 2 W(q, p), by orbital number, and the
  // response of the SCF's orbitals to it.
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
  const orbital_response::ResponseResult z = orbital_response::SolveOrbitalResponse(o, L, holdSets);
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
  kept = Kept{};
  if (!ok) {
    out.clear();
    *failure = "a derivative of the two-centre integrals came in a layout it does not read";
  }
  if (ok && holdSets > 0.0) Warning(kEmdCIWindowInDegenerateSet);
  holdSets = 0.0;
  return out;
}

}  // namespace

void InstallCIStateGradient() {
  gCIGradientSeams.Covered = Covered;
  gCIGradientSeams.Prepare = Prepare;
  gCIGradientSeams.Finish = Finish;
}
