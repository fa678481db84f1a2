#include "semiempirical/gradient/orbital_response.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/gradient_balance.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/integrals/applied_fields.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/scf/two_electron_fock.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace orbital_response {

namespace {

using analytic_gradient::Allocate;

size_t Square(int T) { return static_cast<size_t>(T) * static_cast<size_t>(T); }

// The SCF's method for the time of one gradient evaluation: unrestricted when the evaluation
// carries a spin density.
class HartreeFockMethod {
 public:
  explicit HartreeFockMethod(int method) : before_(QuantumInfo.nHFMethod) { QuantumInfo.nHFMethod = method; }
  ~HartreeFockMethod() { QuantumInfo.nHFMethod = before_; }
  HartreeFockMethod(const HartreeFockMethod &) = delete;
  HartreeFockMethod &operator=(const HartreeFockMethod &) = delete;

 private:
  int32_t before_;
};

// One pair of orbitals (q, p) of different occupation blocks, n_q < n_p.
struct Pair {
  int q, p;
  double weight;  // n_p - n_q
  double diag;    // (eps_q - eps_p) / (n_p - n_q)
};

// CNDO's molecular-orbital integrals, and so the half-electron correction, take one-centre
// integrals over s and p with G1 = F2 = kCndoSlaterCondon, which its Fock matrix leaves out:
// K[D]_{mu lam} gains their part, sum (mu nu|lam sig) D_{nu sig} less the F0 terms,
//   K_ss += X sum_p D_pp,  K_sp = K_ps += X D_sp,  K_pp += X D_ss + 4Y D_pp + 3Y sum_{p' != p} D_p'p',
//   K_pp' += Y D_pp',  with X = G1 / 3 and Y = F2 / 25.
void AddCndoOneCentreExchange(const double *D, double *K) {
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  constexpr double X = kCndoSlaterCondon / 3, Y = kCndoSlaterCondon / 25;
  const int first = task->iatbegin, count = task->iatend - task->iatbegin + 1;
  for (int i = 0; i < count; ++i) {
    const int k = first - 1 + i;
    if (k < 0 || k >= SelectedAtoms) continue;
    const AtomRecord &a = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)];
    const int o = molorb->icolb[static_cast<size_t>(k)] - 1;
    if (a.atnum < 1 || o < 0 || molorb->icole[static_cast<size_t>(k)] - o < 4 || o + 4 > T) continue;
    const auto at = [&](const double *M, int r, int c) { return M[static_cast<size_t>(o + c) * Tn + o + r]; };
    const auto add = [&](int r, int c, double v) { K[static_cast<size_t>(o + c) * Tn + o + r] += v; };
    add(0, 0, X * (at(D, 1, 1) + at(D, 2, 2) + at(D, 3, 3)));
    for (int p = 1; p <= 3; ++p) {
      add(p, 0, X * at(D, p, 0));
      add(0, p, X * at(D, 0, p));
      double diagonal = X * at(D, 0, 0) + 4 * Y * at(D, p, p);
      for (int q = 1; q <= 3; ++q) {
        if (q == p) continue;
        diagonal += 3 * Y * at(D, q, q);
        add(p, q, Y * at(D, p, q));
      }
      add(p, p, diagonal);
    }
  }
}

}  // namespace

void TwoElectronFock(const double *Dtot, const double *Dspin, double *G) {
  Allocate([&] { ::TwoElectronFock(Dtot, Dspin, G); });
}

void RestrictedTwoElectron(const double *D, double *G) {
  const size_t N = Square(TotalOrbitals);
  std::vector<double> half;
  Allocate([&] { half.resize(N); });
  for (size_t k = 0; k < N; ++k) half[k] = 0.5 * D[k];
  TwoElectronFock(D, half.data(), G);
}

void ExchangeMatrix(const double *D, double *K) {
  const size_t N = Square(TotalOrbitals);
  std::vector<double> zero;
  Allocate([&] { zero.assign(N, 0.0); });
  TwoElectronFock(zero.data(), D, K);
  for (size_t k = 0; k < N; ++k) K[k] = -K[k];
  if (extra->method == 1) AddCndoOneCentreExchange(D, K);
}

ResponseOrbitals ScfResponseOrbitals() {
  ResponseOrbitals o;
  const int T = TotalOrbitals;
  const size_t N = Square(T);
  o.T = T;
  std::vector<double> F, work;
  Allocate([&] {
    o.C.assign(ca.begin(), ca.begin() + static_cast<std::ptrdiff_t>(std::min(N, ca.size())));
    o.C.resize(N, 0.0);
    o.eps.assign(static_cast<size_t>(T), 0.0);
    o.occ.assign(static_cast<size_t>(T), 0.0);
    o.order.resize(static_cast<size_t>(T));
    F.resize(N);
    work.resize(N);
  });
  const std::vector<int32_t> &order = MAOResults->order;
  for (int k = 0; k < T; ++k) {
    const int l = static_cast<size_t>(k) < order.size() ? order[static_cast<size_t>(k)] : k;
    o.order[static_cast<size_t>(k)] = l >= 0 && l < T ? l : k;
  }
  for (int k = 0; k < T; ++k) {
    const double n = k < NumClosedShell ? 2.0 : k < NumOpenShell ? 1.0 : 0.0;
    o.occ[static_cast<size_t>(o.order[static_cast<size_t>(k)])] = n;
  }
  // eps_k = c_k^T (H + G[P]) c_k.
  RestrictedTwoElectron(ptot.data(), F.data());
  for (size_t k = 0; k < N; ++k) F[k] += s[k];
  for (int k = 0; k < T; ++k) {
    const double *c = o.C.data() + static_cast<size_t>(k) * T;
    double e = 0.0;
    for (int b = 0; b < T; ++b) {
      const double *Fb = F.data() + static_cast<size_t>(b) * T;
      double t = 0.0;
      for (int a = 0; a < T; ++a) t += Fb[a] * c[a];
      e += t * c[b];
    }
    o.eps[static_cast<size_t>(k)] = e;
  }
  return o;
}

ResponseResult SolveOrbitalResponse(const ResponseOrbitals &o, const std::vector<double> &L, double holdWithin,
                                    bool holdFlat) {
  ResponseResult result;
  const int T = o.T;
  const auto Tn = static_cast<size_t>(T);
  const size_t N = Square(T);
  const double *C = o.C.data();
  std::vector<double> W, A, B, work;  // MO and AO T x T matrices
  std::vector<Pair> pairs;
  Allocate([&] {
    W.assign(N, 0.0);
    A.assign(N, 0.0);
    B.assign(N, 0.0);
    work.assign(N, 0.0);
    result.Z.assign(N, 0.0);
  });
  double scale = 0.0;
  for (size_t k = 0; k < std::min(N, L.size()); ++k) scale = std::max(scale, std::fabs(L[k]));
  if (!(scale > 0.0) || L.size() < N) {
    result.converged = std::isfinite(scale);
    return result;
  }
  const auto l = [&](int q, int p) { return L[static_cast<size_t>(q) * Tn + p] - L[static_cast<size_t>(p) * Tn + q]; };

  // Pairs within one block: the canonical condition alone, U_qp = -(F^x + G[P'])_qp / (eps_q -
  // eps_p). Their part of the derivative is F^x . Y + P' . G[Y] with Y the AO form of
  // w_qp = -l_qp / (eps_q - eps_p); the second term moves into the right-hand side below.
  bool within = false;
  for (int q = 0; q < T; ++q)
    for (int p = 0; p < q; ++p) {
      if (o.occ[static_cast<size_t>(q)] != o.occ[static_cast<size_t>(p)]) continue;
      const double lqp = l(q, p);
      if (!(std::fabs(lqp) > 1e-10 * scale)) continue;
      const double gap = o.eps[static_cast<size_t>(q)] - o.eps[static_cast<size_t>(p)];
      if (holdWithin > 0.0 && std::fabs(gap) < std::max(holdWithin, kDegenerateLevels)) continue;  // held
      if (std::fabs(gap) < kDegenerateLevels) {
        result.degenerate = true;
        return result;
      }
      W[static_cast<size_t>(p) * Tn + q] = W[static_cast<size_t>(q) * Tn + p] = -0.5 * lqp / gap;
      within = true;
    }
  std::vector<double> GY, Ymo;
  if (within) {
    Allocate([&] {
      GY.assign(N, 0.0);
      Ymo = W;
    });
    ToAtomicOrbitals(T, C, W.data(), A.data(), work.data());
    RestrictedTwoElectron(A.data(), B.data());
    ToOrbitals(T, C, B.data(), GY.data(), work.data());
  }

  // The coupled pairs and the symmetric form of their transposed equations:
  //   (diag (eps_q - eps_p) / (n_p - n_q) + g) z = l' / (n_p - n_q),
  //   g_{(qp),(st)} = c_q^T G[c_s c_t^T + c_t c_s^T] c_p,  l'_qp = l_qp + 2 (n_p - n_q) (C^T G[Y] C)_qp.
  double largestDiag = 0.0;
  for (int q = 0; q < T; ++q)
    for (int p = 0; p < T; ++p) {
      const double nq = o.occ[static_cast<size_t>(q)], np = o.occ[static_cast<size_t>(p)];
      if (!(np > nq)) continue;
      const double weight = np - nq;
      const double d = (o.eps[static_cast<size_t>(q)] - o.eps[static_cast<size_t>(p)]) / weight;
      Allocate([&] { pairs.push_back(Pair{q, p, weight, d}); });
      largestDiag = std::max(largestDiag, std::fabs(d));
    }
  const size_t n = pairs.size();
  std::vector<double> rhs, z, r, pv, Ap, prec, h;
  Allocate([&] {
    for (std::vector<double> *v : {&rhs, &z, &r, &pv, &Ap, &prec, &h}) v->assign(n, 0.0);
  });
  const double floor = 1e-3 * largestDiag;
  for (size_t k = 0; k < n; ++k) {
    const Pair &x = pairs[k];
    double lk = l(x.q, x.p);
    if (within) lk += 2.0 * x.weight * GY[static_cast<size_t>(x.p) * Tn + x.q];
    rhs[k] = lk / x.weight;
    prec[k] = 1.0 / std::max(x.diag, floor);
  }
  // v -> (diag + g) v: one restricted two-electron build of the AO form of v.
  const auto Apply = [&](const std::vector<double> &v, std::vector<double> &out) {
    std::fill(W.begin(), W.end(), 0.0);
    for (size_t k = 0; k < n; ++k) {
      const Pair &x = pairs[k];
      W[static_cast<size_t>(x.p) * Tn + x.q] = W[static_cast<size_t>(x.q) * Tn + x.p] = v[k];
    }
    ToAtomicOrbitals(T, C, W.data(), A.data(), work.data());
    RestrictedTwoElectron(A.data(), B.data());
    ToOrbitals(T, C, B.data(), W.data(), work.data());
    for (size_t k = 0; k < n; ++k) {
      const Pair &x = pairs[k];
      out[k] = x.diag * v[k] + W[static_cast<size_t>(x.p) * Tn + x.q];
    }
  };
  const auto Dot = [n](const std::vector<double> &a, const std::vector<double> &b) {
    double t = 0.0;
    for (size_t k = 0; k < n; ++k) t += a[k] * b[k];
    return t;
  };
  constexpr double kTolerance = 1e-11;
  const int maxIterations = static_cast<int>(std::min<size_t>(1000, 2 * n + 50));

  // Directions held out of the response (orthonormal): v -> v - sum u (u . v).
  std::vector<std::vector<double>> held;
  const auto Project = [&](std::vector<double> &v) {
    for (const std::vector<double> &u : held) {
      const double t = Dot(u, v);
      for (size_t k = 0; k < n; ++k) v[k] -= t * u[k];
    }
  };
  const auto ApplyHeld = [&](const std::vector<double> &v, std::vector<double> &out) {
    Apply(v, out);
    Project(out);
  };

  // Solves (diag + g) z = rhs within the complement of the held directions.
  const auto Solve = [&](std::vector<double> b) {
    Project(b);
    std::fill(z.begin(), z.end(), 0.0);
    const double bNorm = std::sqrt(Dot(b, b));
    bool solved = !(bNorm > 0.0);
    result.residual = 0.0;
    // Preconditioned conjugate gradients: the matrix is the SCF's orbital Hessian scaled by the
    // occupation differences, positive definite at a minimum of the SCF energy.
    if (!solved) {
      r = b;
      for (size_t k = 0; k < n; ++k) h[k] = prec[k] * r[k];
      Project(h);
      pv = h;
      double rh = Dot(r, h);
      for (int it = 1; it <= maxIterations; ++it) {
        ApplyHeld(pv, Ap);
        const double pAp = Dot(pv, Ap);
        result.iterations += 1;
        if (!(pAp > 0.0)) break;  // not positive definite here: the normal equations below
        const double alpha = rh / pAp;
        for (size_t k = 0; k < n; ++k) z[k] += alpha * pv[k], r[k] -= alpha * Ap[k];
        const double rn = std::sqrt(Dot(r, r));
        result.residual = rn / bNorm;
        if (rn <= kTolerance * bNorm) {
          solved = true;
          break;
        }
        for (size_t k = 0; k < n; ++k) h[k] = prec[k] * r[k];
        Project(h);
        const double rhNew = Dot(r, h);
        const double beta = rhNew / rh;
        rh = rhNew;
        for (size_t k = 0; k < n; ++k) pv[k] = h[k] + beta * pv[k];
      }
    }
    // An SCF at a saddle point of its energy: conjugate gradients on the normal equations
    // (A^2 z = A rhs), which hold for any regular matrix.
    if (!solved) {
      std::fill(z.begin(), z.end(), 0.0);
      std::vector<double> s2, q2;
      Allocate([&] {
        s2.assign(n, 0.0);
        q2.assign(n, 0.0);
      });
      r = b;              // residual of A z = rhs
      ApplyHeld(r, s2);   // A r
      pv = s2;
      double ss = Dot(s2, s2);
      for (int it = 1; it <= 4 * maxIterations && ss > 0.0; ++it) {
        ApplyHeld(pv, q2);
        const double qq = Dot(q2, q2);
        result.iterations += 1;
        if (!(qq > 0.0)) break;
        const double alpha = ss / qq;
        for (size_t k = 0; k < n; ++k) z[k] += alpha * pv[k], r[k] -= alpha * q2[k];
        const double rn = std::sqrt(Dot(r, r));
        result.residual = rn / bNorm;
        if (rn <= kTolerance * bNorm) {
          solved = true;
          break;
        }
        ApplyHeld(r, s2);
        const double ssNew = Dot(s2, s2);
        const double beta = ssNew / ss;
        ss = ssNew;
        for (size_t k = 0; k < n; ++k) pv[k] = s2[k] + beta * pv[k];
      }
    }
    return solved;
  };

  // A direction of (nearly) no curvature of the SCF energy: at an open shell whose singly and
  // doubly occupied orbitals share a degenerate level, the SCF breaks the symmetry in one of a
  // continuum of orientations of (nearly) equal energy, and which one it took is a choice, as
  // for the orbitals of a degenerate set within one block. The correction need not be the same
  // for every orientation, and its response along that direction is its change over the
  // continuum divided by a curvature of nothing: a solution dominated by one direction whose
  // curvature, on the scale of the diagonal, is below kFlatDirection is held as the SCF chose
  // it, and the equations are solved again without it. A small curvature that is real is kept:
  // just off a symmetric geometry the orientation settled by the SCF can be one that the
  // geometry turns (INDO methoxy with a hydrogen 2e-4 A off C3v: 1.6e-5, falling to 1e-6 where
  // the turn ends), and the CI state's gradient along that geometry is mostly the turn's
  // (-59.4 kcal/(mol A) with it, -28.4 held).
  constexpr double kFlatDirection = 1e-8;
  constexpr size_t kMostHeld = 8;
  bool done = Solve(rhs);
  std::vector<double> v, Av, first;
  Allocate([&] {
    v.assign(n, 0.0);
    Av.assign(n, 0.0);
  });
  // v := z / |z|; its curvature on the scale of the diagonal, or -1 when z is 0.
  const auto Curvature = [&] {
    const double zz = Dot(z, z);
    if (!(zz > 0.0) || !std::isfinite(zz)) return -1.0;
    double scaleSq = 0.0;
    for (size_t k = 0; k < n; ++k) {
      v[k] = z[k] / std::sqrt(zz);
      scaleSq += v[k] * v[k] / prec[k];
    }
    ApplyHeld(v, Av);
    return std::fabs(Dot(v, Av)) / scaleSq;
  };
  while (holdFlat && held.size() < kMostHeld) {
    // A solution far from dominated by one soft direction costs one more build.
    const double c = Curvature();
    if (!(c >= 0.0 && c < 1e-2)) break;
    Allocate([&] { first = z; });
    const bool firstDone = done;
    const double firstResidual = result.residual;
    // Two steps of inverse iteration sharpen the direction.
    for (int step = 0; step < 2; ++step) {
      Solve(v);
      if (!(Curvature() >= 0.0)) break;
    }
    const double flat = Curvature();
    Project(v);
    const double vv = std::sqrt(Dot(v, v));
    if (!(flat >= 0.0 && flat < kFlatDirection) || !(vv > 0.5)) {
      z.swap(first);
      done = firstDone;
      result.residual = firstResidual;
      break;
    }
    for (double &x : v) x /= vv;
    Allocate([&] { held.push_back(v); });
    done = Solve(rhs);
  }
  result.converged = done;
  result.held = static_cast<int>(held.size());

  // Z = Y - sum over the coupled pairs of z_qp (c_q c_p^T + c_p c_q^T) / 2.
  if (within)
    W.swap(Ymo);
  else
    std::fill(W.begin(), W.end(), 0.0);
  for (size_t k = 0; k < n; ++k) {
    const Pair &x = pairs[k];
    W[static_cast<size_t>(x.p) * Tn + x.q] = W[static_cast<size_t>(x.q) * Tn + x.p] = -0.5 * z[k];
  }
  ToAtomicOrbitals(T, C, W.data(), result.Z.data(), work.data());
  for (int a = 0; a < T; ++a)
    for (int b = 0; b < a; ++b) {
      double &x = result.Z[static_cast<size_t>(a) * Tn + b], &y = result.Z[static_cast<size_t>(b) * Tn + a];
      x = y = 0.5 * (x + y);
    }
  for (double v : result.Z)
    if (!std::isfinite(v)) result.converged = false;
  return result;
}

bool InterBlockStep(double tolerance, std::vector<double> &dP, double *residue, bool *probe) {
  const ResponseOrbitals o = ScfResponseOrbitals();
  const int T = o.T;
  const auto Tn = static_cast<size_t>(T);
  const size_t N = Square(T);
  std::vector<double> F, M, work, L;
  Allocate([&] {
    F.resize(N);
    M.resize(N);
    work.resize(N);
    L.assign(N, 0.0);
  });
  RestrictedTwoElectron(ptot.data(), F.data());
  for (size_t k = 0; k < N; ++k) F[k] += s[k];
  ToOrbitals(T, o.C.data(), F.data(), M.data(), work.data());
  // The SCF energy's orbital gradient is 2 (n_p - n_q) F_qp on each pair of different blocks;
  // the Newton step z = (n_p - n_q) U_qp solves (diag + g) z = -F_qp, the equations of the
  // response with L_qp = -(n_p - n_q) F_qp.
  double largest = 0.0;
  for (int q = 0; q < T; ++q)
    for (int p = 0; p < T; ++p) {
      const double nq = o.occ[static_cast<size_t>(q)], np = o.occ[static_cast<size_t>(p)];
      if (!(np > nq)) continue;
      const double f = M[static_cast<size_t>(p) * Tn + q];
      largest = std::max(largest, std::fabs(f));
      L[static_cast<size_t>(q) * Tn + p] = -(np - nq) * f;
    }
  if (residue) *residue = largest;
  // The density change sum z_qp (c_q c_p^T + c_p c_q^T) is -2 Z. Its turns are first order only:
  // the largest is kept to kLargestTurn (radians), so that a step along a direction of little
  // curvature does not overshoot into another orientation.
  // Where the equations have a direction of negative curvature that the step follows (it then
  // climbs: its first-order change z . F is positive), the step goes the other way, downhill.
  constexpr double kLargestTurn = 0.1, kSettledTurn = 1e-3;
  // Solves the equations for right-hand side L and forms the step into dP, if there is one.
  const auto Step = [&](bool probing) {
    const ResponseResult z = SolveOrbitalResponse(o, L, 0.0, false);
    if (!z.converged || z.degenerate) return false;
    ToOrbitals(T, o.C.data(), z.Z.data(), M.data(), work.data());
    double turn = 0.0, rise = 0.0;
    for (int q = 0; q < T; ++q)
      for (int p = 0; p < T; ++p) {
        const double nq = o.occ[static_cast<size_t>(q)], np = o.occ[static_cast<size_t>(p)];
        if (!(np > nq)) continue;
        const double zqp = -2.0 * M[static_cast<size_t>(p) * Tn + q];
        turn = std::max(turn, std::fabs(zqp) / (np - nq));
        rise += zqp * L[static_cast<size_t>(q) * Tn + p] / -(np - nq);
      }
    // A step that climbs is dominated by a direction of negative curvature: the SCF is at or near
    // a maximum along it (a saddle of its energy, which the cycles converge as readily as a
    // minimum), and leaves it by a full turn downhill however small the gradient.
    double factor = 0.0;
    if (probing && !(rise > 0.0)) return false;
    if (rise > 0.0 && turn > 0.0)
      factor = -kLargestTurn / turn;
    else if (turn > kSettledTurn)
      factor = turn > kLargestTurn ? kLargestTurn / turn : 1.0;
    else
      return false;
    Allocate([&] { dP.resize(N); });
    for (size_t k = 0; k < N; ++k) dP[k] = -2.0 * factor * z.Z[k];
    for (double v : dP)
      if (!std::isfinite(v)) return false;
    return true;
  };
  if (largest > tolerance && Step(false)) return true;
  if (!probe || !*probe) return false;
  *probe = false;
  // A probe, where the steps stop, solves the same equations for a fixed right-hand side b with
  // no pattern among its components in place of the gradient: its `rise` is then -b.z = -z.(Az),
  // positive only where z has negative curvature (never at a minimum), and either way along z
  // descends from a stationary point (a saddle whose gradient symmetry holds at zero too).
  for (int q = 0; q < T; ++q)
    for (int p = 0; p < T; ++p)
      if (o.occ[static_cast<size_t>(p)] > o.occ[static_cast<size_t>(q)])
        L[static_cast<size_t>(q) * Tn + p] = 1e-6 * std::sin(1.7 * q + 2.3 * p + 0.5);
  return Step(true);
}

void AddResponseGradient(const double *P, const double *Z, const double *dMinus, const double *dPlus, bool held) {
  const int T = TotalOrbitals;
  const size_t N = Square(T);
  const bool spin = dMinus || dPlus;
  std::vector<double> base, plus, pt, spinA, spinB;
  Allocate([&] {
    base = gradient;
    pt.resize(N);
    spinA.resize(N);
    spinB.resize(N);
  });
  // The SCF gradient at total density P + sign Z and spin densities (P + sign Z) / 2 +- d.
  const auto Evaluate = [&](double sign, const double *d) {
    for (size_t k = 0; k < N; ++k) {
      pt[k] = P[k] + sign * Z[k];
      const double dk = d ? d[k] : 0.0;
      spinA[k] = 0.5 * pt[k] + dk;
      spinB[k] = 0.5 * pt[k] - dk;
    }
    const HartreeFockMethod method(spin ? 1 : 0);
    analytic_gradient::FormMyGradient(pt.data(), spinA.data(), spinB.data(), T);
  };
  Evaluate(1.0, dMinus);
  Allocate([&] { plus = gradient; });
  Evaluate(-1.0, dPlus);
  const size_t rows = std::min({base.size(), plus.size(), gradient.size()});
  for (size_t k = 0; k < rows; ++k) gradient[k] = base[k] + 0.5 * (plus[k] - gradient[k]);
  // A held orientation turns with the molecule, and the SCF's own gradient carries what is left
  // of its energy's slope along that direction (its convergence test, on the energy, cannot
  // settle a direction of no curvature): the gradient keeps no net torque.
  if (held) RemoveTurn(gradient);

  // The applied fields: each orbital's core energy moves with its atom by -strength (in the
  // gradient's unit), so Z adds -strength times its population of the atom.
  const int method = extra->method;
  const double fieldFactor = IsNddoFamily(method) ? kFieldAuToEvPerAngstrom : 1.0;
  const int first = task->iatbegin, count = task->iatend - task->iatbegin + 1;
  for (int i = 0; i < count; ++i) {
    const int k = first - 1 + i;
    if (k < 0 || k >= SelectedAtoms || 3 * static_cast<size_t>(i) + 2 >= rows) continue;
    const AtomRecord &a = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)];
    if (a.atnum < 1) continue;
    double population = 0.0;
    for (int c = molorb->icolb[static_cast<size_t>(k)] - 1; c < molorb->icole[static_cast<size_t>(k)]; ++c)
      if (c >= 0 && c < T) population += Z[static_cast<size_t>(c) * T + c];
    AddFieldGradient(&gradient[3 * static_cast<size_t>(i)], -population, fieldFactor);
  }
}

void ToOrbitals(int T, const double *C, const double *A, double *M, double *work) {
  MultiplyAdd(T, T, T, StridedMatrix{A, 1, T}, StridedMatrix{C, 1, T}, work, T, Part::All, true);
  MultiplyAdd(T, T, T, StridedMatrix{C, T, 1}, StridedMatrix{work, 1, T}, M, T, Part::All, true);
}

void ToAtomicOrbitals(int T, const double *C, const double *V, double *A, double *work) {
  MultiplyAdd(T, T, T, StridedMatrix{C, 1, T}, StridedMatrix{V, 1, T}, work, T, Part::All, true);
  MultiplyAdd(T, T, T, StridedMatrix{work, 1, T}, StridedMatrix{C, T, 1}, A, T, Part::All, true);
}

}  // namespace orbital_response
