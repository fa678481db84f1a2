// The direction matrix of a diatomic overlap block, written once for plain numbers and for
// numbers that carry their gradient with respect to the pair vector B - A (Dual3).
//
// T has 75 entries [15c + 3K + l]: for shell l (0 s, 1 p, 2 d) and molecular function K, the
// coefficient of local component c (2 sigma; 1, 3 pi; 0, 4 delta). Molecular K: s 2; p 3 px,
// 1 py, 2 pz; d 4 x2-y2, 3 xz, 2 z2, 1 yz, 0 xy. The local frame has z' along B - A.
#pragma once
#include "semiempirical/integrals/dual3.hpp"

inline constexpr double kHalfSqrt3Overlap = 0.8660254037841;

inline constexpr int TIndex(int c, int K, int l) { return 15 * c + 3 * K + l; }

// Fills T (cleared by the caller) from the angles of B - A: cos/sin of phi and theta. The s entry
// is always set, p entries when pShells, d entries when dShells.
template <class N>
void FillDirectionMatrix(const N &cf, const N &sf, const N &ct, const N &st, bool pShells,
                         bool dShells, N *T) {
  const double k = kHalfSqrt3Overlap;
  T[TIndex(2, 2, 0)] = N(1.0);
  if (pShells) {
    T[TIndex(1, 3, 1)] = -sf;
    T[TIndex(2, 3, 1)] = cf * st;
    T[TIndex(3, 3, 1)] = cf * ct;
    T[TIndex(1, 1, 1)] = cf;
    T[TIndex(2, 1, 1)] = sf * st;
    T[TIndex(3, 1, 1)] = sf * ct;
    T[TIndex(2, 2, 1)] = ct;
    T[TIndex(3, 2, 1)] = -st;
  }
  if (dShells) {
    const N c2f = N(2.0) * cf * cf - N(1.0);
    const N s2f = N(2.0) * cf * sf;
    const N c2t = N(2.0) * ct * ct - N(1.0);
    const N s2t = N(2.0) * ct * st;
    const N ct2 = ct * ct, st2 = st * st;
    // x2 - y2
    T[TIndex(0, 4, 2)] = -ct * s2f;
    T[TIndex(1, 4, 2)] = -st * s2f;
    T[TIndex(2, 4, 2)] = N(k) * st2 * c2f;
    T[TIndex(3, 4, 2)] = c2f * s2t / N(2.0);
    T[TIndex(4, 4, 2)] = ct2 * c2f + st2 * c2f / N(2.0);
    // xz
    T[TIndex(0, 3, 2)] = st * sf;
    T[TIndex(1, 3, 2)] = -ct * sf;
    T[TIndex(2, 3, 2)] = N(k) * s2t * cf;
    T[TIndex(3, 3, 2)] = cf * c2t;
    T[TIndex(4, 3, 2)] = -s2t * cf / N(2.0);
    // z2
    T[TIndex(2, 2, 2)] = ct2 - st2 / N(2.0);
    T[TIndex(3, 2, 2)] = -N(k) * s2t;
    T[TIndex(4, 2, 2)] = st2 * N(0.5773502691894) * N(1.5);
    // yz
    T[TIndex(0, 1, 2)] = -cf * st;
    T[TIndex(1, 1, 2)] = cf * ct;
    T[TIndex(2, 1, 2)] = N(k) * s2t * sf;
    T[TIndex(3, 1, 2)] = sf * c2t;
    T[TIndex(4, 1, 2)] = -s2t * sf / N(2.0);
    // xy
    T[TIndex(0, 0, 2)] = ct * c2f;
    T[TIndex(1, 0, 2)] = st * c2f;
    T[TIndex(2, 0, 2)] = N(k) * st2 * s2f;
    T[TIndex(3, 0, 2)] = s2t * s2f / N(2.0);
    T[TIndex(4, 0, 2)] = ct2 * s2f + st2 * s2f / N(2.0);
  }
}

// The same matrix from the three local axes: e (z', sigma), xp (x', pi c = 3) and yp (y', pi
// c = 1), each given by its molecular components x, y, z. Equal to FillDirectionMatrix for the
// frame of the angles; any right-handed frame around e gives the same overlap block.
template <class N>
void FillDirectionMatrixFromAxes(const N *e, const N *xp, const N *yp, bool pShells, bool dShells,
                                 N *T) {
  const double k = kHalfSqrt3Overlap;
  T[TIndex(2, 2, 0)] = N(1.0);
  // Molecular p functions: K = 3 x, 1 y, 2 z.
  constexpr int kP[3] = {3, 1, 2};
  if (pShells) {
    for (int i = 0; i < 3; ++i) {
      T[TIndex(2, kP[i], 1)] = e[i];
      T[TIndex(3, kP[i], 1)] = xp[i];
      T[TIndex(1, kP[i], 1)] = yp[i];
    }
  }
  if (!dShells) return;
  // Each local d function is a quadratic form in the local axes; its coefficients on the
  // molecular d functions (xy, xz, yz, z2, x2-y2) follow from that form's components.
  auto put = [&](int c, const N &xy, const N &xz, const N &yz, const N &z2, const N &x2y2) {
    T[TIndex(c, 0, 2)] = xy;
    T[TIndex(c, 3, 2)] = xz;
    T[TIndex(c, 1, 2)] = yz;
    T[TIndex(c, 2, 2)] = z2;
    T[TIndex(c, 4, 2)] = x2y2;
  };
  // sigma: (3 z'2 - r2) / 2
  put(2, N(2.0 * k) * e[0] * e[1], N(2.0 * k) * e[0] * e[2], N(2.0 * k) * e[1] * e[2],
      (N(3.0) * e[2] * e[2] - N(1.0)) / N(2.0), N(k) * (e[0] * e[0] - e[1] * e[1]));
  // pi: x'z' (c = 3) and y'z' (c = 1)
  auto pi = [&](int c, const N *u) {
    put(c, u[0] * e[1] + e[0] * u[1], u[0] * e[2] + e[0] * u[2], u[1] * e[2] + e[1] * u[2],
        N(2.0 * k) * u[2] * e[2], u[0] * e[0] - u[1] * e[1]);
  };
  pi(3, xp);
  pi(1, yp);
  // delta: x'y' (c = 0) and x'2 - y'2 (c = 4)
  put(0, xp[0] * yp[1] + yp[0] * xp[1], xp[0] * yp[2] + yp[0] * xp[2],
      xp[1] * yp[2] + yp[1] * xp[2], N(2.0 * k) * xp[2] * yp[2],
      xp[0] * yp[0] - xp[1] * yp[1]);
  put(4, xp[0] * xp[1] - yp[0] * yp[1], xp[0] * xp[2] - yp[0] * yp[2],
      xp[1] * xp[2] - yp[1] * yp[2], N(k) * (xp[2] * xp[2] - yp[2] * yp[2]),
      (xp[0] * xp[0] - xp[1] * xp[1] - yp[0] * yp[0] + yp[1] * yp[1]) / N(2.0));
}
