#include "semiempirical/scf/convergence_aids.hpp"

#include <algorithm>
#include <cmath>

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

VECTORISE_HOT_LOOPS

void SpeedConvergence(double *P, double *old1, double *old2, int count, double *dmax, int) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const int first = task->icolbegin - 1;
  const double limit = count > 3 ? 0.05 : 1e10;
  const int r = count % 3;
  double big = 0.0, S1 = 0.0, S2 = 0.0, factor = 0.0;
  for (int c = 0; c < L; ++c) {
    const size_t d = static_cast<size_t>(c) * T + first + c;
    const double p = P[d];
    const double delta = std::fabs(p - old1[d]);
    big = std::max(big, delta);
    if (r == 0) {
      S1 += delta * delta;
      const double second = p - 2.0 * old1[d] + old2[c];
      S2 += second * second;
    }
    old2[c] = old1[d];
    old1[d] = p;
  }
  if (S2 > 0 && 100.0 * S2 > S1) factor = std::sqrt(std::fabs(S1 / S2));

  for (int c = 0; c < L; ++c) {
    const size_t col = static_cast<size_t>(c) * T;
    const int diagRow = first + c;
    for (int i = 0; i < T; ++i) {
      const size_t k = col + i;
      if (i != diagRow) {
        old1[k] = P[k] + factor * (P[k] - old1[k]);
      } else {
        const double delta = old1[k] - old2[c];
        if (std::fabs(delta) > limit)
          old1[k] = delta < 0 ? old2[c] - limit : old2[c] + limit;
        else
          old1[k] = old1[k] + factor * delta;
        if (old1[k] > 2.0)
          old1[k] = 2.0;
        else if (!(old1[k] > 0.0))
          old1[k] = 0.0;
      }
      P[k] = old1[k];
    }
  }
  *dmax = big;
  if (debug) {
    DebugPrint("Density Matrix in SpeedConvergence");
    PrintMatrix(P, T, L);
  }
}

void SerialPseudo(const double *F, double *C, const double *eps, double *fockov, double *, int nOcc) {
  if (debug) DebugPrint("got in SerialPseudo.");
  const int T = TotalOrbitals;
  const size_t Tn = static_cast<size_t>(T);
  if (nOcc <= 0 || nOcc >= T) {
    if (debug) DebugPrint("got out SerialPseudo.");
    return;
  }
  // The occupied-empty block of the Fock matrix in the orbital basis, sixteen empty orbitals at
  // a time: Y = F C(:, block), then f = C(:, m) . Y(:, k), stored empty-orbital-major.
  constexpr int kBlock = 16;
  double *Y = ScfScratch(0, Tn * kBlock);
  double fmax = 0.0;
  double *f = fockov;
  for (int k0 = nOcc; k0 < T; k0 += kBlock) {
    const int nb = std::min(kBlock, T - k0);
    std::fill(Y, Y + Tn * nb, 0.0);
    MultiplyAdd(T, nb, T, F, T, C + k0 * Tn, 1, T, Y, T);
    for (int kk = 0; kk < nb; ++kk) {
      const double *y = Y + kk * Tn;
      for (int m = 0; m < nOcc; ++m) {
        const double v = Dot(C + m * Tn, y, T);
        *f++ = v;
        fmax = std::max(fmax, std::fabs(v));
      }
    }
  }
  const double thr = 0.05 * fmax;
  f = fockov;
  for (int k = nOcc; k < T; ++k) {
    double *ck = C + k * Tn;
    for (int m = 0; m < nOcc; ++m) {
      const double fv = *f++;
      if (std::fabs(fv) < thr) continue;
      const double delta = eps[m] - eps[k];
      if (!(std::fabs(fv / delta) >= bigeps)) continue;
      double D = std::sqrt(4.0 * fv * fv + delta * delta);
      if (delta < 0) D = -D;
      const double a = std::sqrt((1.0 + delta / D) / 2.0);
      double b = std::sqrt(1.0 - a * a);
      if (fv >= 0) b = -b;
      double *cm = C + m * Tn;
      for (int i = 0; i < T; ++i) {
        const double x = cm[i], y = ck[i];
        cm[i] = a * x + b * y;
        ck[i] = a * y - b * x;
      }
    }
  }
  if (debug) DebugPrint("got out SerialPseudo.");
}
