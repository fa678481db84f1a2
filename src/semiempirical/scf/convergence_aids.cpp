#include "semiempirical/scf/convergence_aids.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
  double big = 0.0, S1 = 0.0, S2 = 0.0, S12 = 0.0, factor = 0.0;
  for (int c = 0; c < L; ++c) {
    const size_t d = static_cast<size_t>(c) * T + first + c;
    const double p = P[d];
    const double delta = std::fabs(p - old1[d]);
    big = std::max(big, delta);
    if (r == 0) {
      S1 += delta * delta;
      const double second = p - 2.0 * old1[d] + old2[c];
      S2 += second * second;
      S12 += (p - old1[d]) * (old1[d] - old2[c]);
    }
    old2[c] = old1[d];
    old1[d] = p;
  }
  // The factor extrapolates along the last step. Its size, |d| / |d - d'| for the last two
  // steps d and d' of the diagonal, is that of Aitken's extrapolation to the limit of a geometric
  // sequence; its sign must be that of the ratio d / d' too. A density that oscillates (the steps
  // point in opposite directions) is then drawn back toward the middle of its swing instead of
  // being pushed further out, which would feed the oscillation into a lasting cycle.
  if (S2 > 0 && 100.0 * S2 > S1) factor = std::sqrt(std::fabs(S1 / S2));
  if (S12 < 0) factor = -factor;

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

double SpinNorm(const double *Pa, const double *Pb) {
  const size_t N = static_cast<size_t>(TotalOrbitals) * LocalOrbitals;
  double sum = 0.0;
  for (size_t i = 0; i < N; ++i) sum += (Pa[i] - Pb[i]) * (Pa[i] - Pb[i]);
  return std::sqrt(sum);
}

void SetSpinDensity(double *Pa, double *Pb, const double *Ptot, double scale, int seed) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  const size_t N = static_cast<size_t>(T) * L;
  if (seed) {
    // Half the total density for each spin, and a spin density on the diagonal whose entries
    // are spread evenly over [-scale, scale] in a fixed scrambled order (a linear congruential
    // sequence), so that it has a part along every mode of the spin density.
    uint32_t x = 12345u;
    for (size_t i = 0; i < N; ++i) Pa[i] = Pb[i] = 0.5 * Ptot[i];
    const int first = task->icolbegin - 1;
    for (int c = 0; c < L; ++c) {
      x = x * 1664525u + 1013904223u;
      const double s = scale * (2.0 * (x >> 8) / 16777216.0 - 1.0);
      const size_t d = static_cast<size_t>(c) * T + first + c;
      Pa[d] += 0.5 * s;
      Pb[d] -= 0.5 * s;
    }
    return;
  }
  // The spin density Pa - Pb scaled so that its largest element is `scale` (0: removed).
  double big = 0.0;
  for (size_t i = 0; i < N; ++i) big = std::max(big, std::fabs(Pa[i] - Pb[i]));
  const double k = big > 0.0 ? scale / big : 0.0;
  for (size_t i = 0; i < N; ++i) {
    const double s = k * (Pa[i] - Pb[i]);
    Pa[i] = 0.5 * (Ptot[i] + s);
    Pb[i] = 0.5 * (Ptot[i] - s);
  }
}

void UpdateDensityFlags(double dPa, double dPb, int *fAccelerate, int *fDensityConverged, int *fDensityTight,
                        int *fDensityReady) {
  const bool below01 = dPa < 0.1 && dPb < 0.1;
  *fAccelerate = (below01 && *fDensityReady) || *fAccelerate;
  *fDensityConverged = dPa < 0.001 && dPb < 0.001;
  *fDensityTight = below01 && *fDensityReady;
  if (dPa < 0.1 * 0.33333 && dPb < 0.1 * 0.33333) *fDensityReady = 1;
}

double EndingDensityChangeBound(double limit) {
  constexpr double kScale = 10.0, kCap = 0.2;
  return std::min(kScale * std::sqrt(limit), kCap);
}

double LargestChange(const double *now, const double *before, std::size_t n, double scale) {
  double largest = 0.0;
  bool finite = true;
  for (std::size_t k = 0; k < n; ++k) {
    const double d = scale * std::fabs(now[k] - before[k]);
    finite = finite && std::isfinite(d);
    largest = std::max(largest, d);
  }
  return finite ? largest : HUGE_VAL;
}
