#include "semiempirical/gradient/half_electron_gradient.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/orbital_response.hpp"
#include "semiempirical/scf/half_electron.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace half_electron_gradient {

namespace {

// The correction's derivative has no value at this geometry.
constexpr EMD kEmdNotDifferentiable = 0x612b;
constexpr EMD kEmdOutOfMemory = 0x6001;

// What the gradient needs from the solve: Z and the spin densities of the explicit part.
struct Pending {
  bool ready = false;
  bool held = false;  // the solve held a direction of no curvature
  std::vector<double> Z, minus, plus;
};
Pending pending;

}  // namespace

// The correction is r = sum_ij R_ij X(a_i, a_j) over the singly occupied orbitals in the order of
// their energies, a_i = c_i c_i^T and X(A, B) = sum (mu nu|lam sig) A_{mu lam} B_{nu sig}, so that
// X(a_i, a_j) = (ij|ij): R_ij = -1/4 over the first min(M - 1, count) of them for multiplicity
// M >= 2 (r = -1/4 sum_ij (ij|ij)), and R = [[-1/4, 3/4], [3/4, -1/4]] over the two of the
// next-lowest singlet. Its orbital gradient is L[q, i] = 2 c_q^T W_i c_i with
// W_i = dr/da_i = 2 sum_j R_ij K[a_j]; its derivative at fixed orbitals is
// -X^x(dMinus, dMinus) / 2 + X^x(dPlus, dPlus) / 2 with dMinus = P_open / sqrt 2 (high spin), or
// dMinus = a_0 - a_1, dPlus = (a_0 + a_1) / sqrt 2 (the singlet).
bool SolveHalfElectronResponse() {
  pending = Pending{};
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  const size_t N = Tn * Tn;
  const int M = QuantumInfo.nMultiplicity;
  const bool singlet = M == 1 && QuantumInfo.fExcitedState == 1;
  orbital_response::ResponseOrbitals o = orbital_response::ScfResponseOrbitals();
  std::vector<int> open;
  for (int k = NumClosedShell; k < NumOpenShell && k < T && static_cast<int>(open.size()) < kMaxOpenShells; ++k)
    open.push_back(o.order[static_cast<size_t>(k)]);
  const int count = static_cast<int>(open.size());
  int m = 0;
  if (singlet && count >= 2) m = 2;
  else if (M >= 2) m = std::min(M - 1, count);
  if (m == 0) return true;
  const auto R = [&](int i, int j) { return singlet && i != j ? 0.75 : -0.25; };

  std::vector<std::vector<double>> a(static_cast<size_t>(m)), K(static_cast<size_t>(m));
  std::vector<double> L, Wi, t;
  try {
    for (int i = 0; i < m; ++i) {
      a[static_cast<size_t>(i)].resize(N);
      K[static_cast<size_t>(i)].resize(N);
    }
    L.assign(N, 0.0);
    Wi.resize(N);
    t.resize(Tn);
  } catch (const std::bad_alloc &) {
    _Error(kEmdOutOfMemory);
  }
  for (int i = 0; i < m; ++i) {
    const double *c = o.C.data() + static_cast<size_t>(open[static_cast<size_t>(i)]) * Tn;
    std::vector<double> &ai = a[static_cast<size_t>(i)];
    for (int x = 0; x < T; ++x)
      for (int y = 0; y < T; ++y) ai[static_cast<size_t>(x) * Tn + y] = c[x] * c[y];
    orbital_response::ExchangeMatrix(ai.data(), K[static_cast<size_t>(i)].data());
  }
  for (int i = 0; i < m; ++i) {
    std::fill(Wi.begin(), Wi.end(), 0.0);
    for (int j = 0; j < m; ++j) {
      const double f = 2.0 * R(i, j);
      const std::vector<double> &Kj = K[static_cast<size_t>(j)];
      for (size_t k = 0; k < N; ++k) Wi[k] += f * Kj[k];
    }
    // t = W_i c_i, L[q, i] = 2 c_q^T t.
    const int col = open[static_cast<size_t>(i)];
    const double *ci = o.C.data() + static_cast<size_t>(col) * Tn;
    for (int x = 0; x < T; ++x) {
      double sum = 0.0;
      for (int y = 0; y < T; ++y) sum += Wi[static_cast<size_t>(y) * Tn + x] * ci[y];
      t[static_cast<size_t>(x)] = sum;
    }
    for (int q = 0; q < T; ++q) {
      const double *cq = o.C.data() + static_cast<size_t>(q) * Tn;
      double sum = 0.0;
      for (int x = 0; x < T; ++x) sum += cq[x] * t[static_cast<size_t>(x)];
      L[static_cast<size_t>(q) * Tn + col] = 2.0 * sum;
    }
  }

  orbital_response::ResponseResult z = orbital_response::SolveOrbitalResponse(o, L);
  if (z.degenerate) {
    char text[200];
    FormatTo(text, sizeof text,
             "The gradient of the half-electron energy is not defined here: its singly occupied orbitals have "
             "the same energy. The calculation stops here.");
    StopWithText(kEmdNotDifferentiable, text);
  }
  if (!z.converged) return false;

  try {
    pending.Z = std::move(z.Z);
    pending.held = z.held > 0;
    pending.minus.assign(N, 0.0);
    if (singlet) pending.plus.assign(N, 0.0);
  } catch (const std::bad_alloc &) {
    _Error(kEmdOutOfMemory);
  }
  const double root2 = std::sqrt(2.0);
  for (size_t k = 0; k < N; ++k) {
    if (singlet) {
      pending.minus[k] = a[0][k] - a[1][k];
      pending.plus[k] = (a[0][k] + a[1][k]) / root2;
    } else {
      double sum = 0.0;
      for (int i = 0; i < m; ++i) sum += a[static_cast<size_t>(i)][k];
      pending.minus[k] = sum / root2;
    }
  }
  pending.ready = true;
  return true;
}

void AddHalfElectronGradient(double *ptot) {
  if (!pending.ready) return;
  Pending p = std::move(pending);
  pending = Pending{};
  orbital_response::AddResponseGradient(ptot, p.Z.data(), p.minus.empty() ? nullptr : p.minus.data(),
                                        p.plus.empty() ? nullptr : p.plus.data(), p.held);
}

}  // namespace half_electron_gradient

void InstallHalfElectronGradient() {
  gScfSeams.SolveHalfElectronResponse = half_electron_gradient::SolveHalfElectronResponse;
  gScfSeams.AddHalfElectronGradient = half_electron_gradient::AddHalfElectronGradient;
  gScfSeams.InterBlockStep = orbital_response::InterBlockStep;
}
