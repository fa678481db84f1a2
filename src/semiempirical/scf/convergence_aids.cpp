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
  // The occupied-empty block of the Fock matrix in the orbital basis: Y = F C(:, empty), then
  // f(m, k) = C(:, m) . Y(:, k), stored empty-orbital-major (the layout of the product).
  const int nEmpty = T - nOcc;
  double *Y = ScfScratch(0, Tn * nEmpty);
  MultiplyAdd(T, nEmpty, T, StridedMatrix{F, 1, T}, StridedMatrix{C + nOcc * Tn, 1, T}, Y, T, Part::All, true);
  MultiplyAdd(nOcc, nEmpty, T, StridedMatrix{C, T, 1}, StridedMatrix{Y, 1, T}, fockov, nOcc, Part::All, true);
  const size_t pairs = static_cast<size_t>(nOcc) * nEmpty;
  double fmax = 0.0;
  for (size_t i = 0; i < pairs; ++i) fmax = std::max(fmax, std::fabs(fockov[i]));
  const double thr = 0.05 * fmax;

  // The rotations depend on the stored elements only, so they are listed first (as four doubles
  // m, k, a, b; orbital numbers are exact in a double) and then applied in their order.
  const auto passes = [&](double fv, int m, int k) {
    return !(std::fabs(fv) < thr) && std::fabs(fv / (eps[m] - eps[k])) >= bigeps;
  };
  size_t count = 0;
  const double *f = fockov;
  for (int k = nOcc; k < T; ++k)
    for (int m = 0; m < nOcc; ++m) count += passes(*f++, m, k);
  double *const rotations = ScfScratch(1, 4 * count);
  double *r = rotations;
  f = fockov;
  for (int k = nOcc; k < T; ++k)
    for (int m = 0; m < nOcc; ++m) {
      const double fv = *f++;
      if (!passes(fv, m, k)) continue;
      const double delta = eps[m] - eps[k];
      double D = std::sqrt(4.0 * fv * fv + delta * delta);
      if (delta < 0) D = -D;
      const double a = std::sqrt((1.0 + delta / D) / 2.0);
      double b = std::sqrt(1.0 - a * a);
      if (fv >= 0) b = -b;
      r[0] = m;
      r[1] = k;
      r[2] = a;
      r[3] = b;
      r += 4;
    }
  ApplyRotations(C, T, Tn, rotations, count);
  if (debug) DebugPrint("got out SerialPseudo.");
}
