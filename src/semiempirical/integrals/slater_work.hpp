// The shared 20 x 20 work array of the Slater-orbital integral code. The s-density Coulomb
// integrals keep their expansion coefficients in it (cell ab[j][i] at memory index 20j + i), the
// general reduced-overlap formula its binomial table (ab[k][n] = C(n, k)). Each user writes the
// entries it needs before every use; nothing survives between uses.
#pragma once

inline double ab[20][20];

// Clears the work array (its state at process start).
inline void ResetSlaterWork() {
  for (auto &row : ab)
    for (double &v : row) v = 0.0;
}
