// The shared 20 x 20 work array of the Slater-orbital integral code: the coefficient cells of
// aTbValue and fValue (cell ab[j][i] at memory index 20j + i, cleared by aTbValue; the s-density
// Coulomb members sum their tables in extended precision of their own and only clear it), and
// the binomial table of the general reduced-overlap formula (ab[k][n] = C(n, k)). Each user
// writes the entries it needs before every use; nothing survives between uses.
#pragma once

inline double ab[20][20];

// Clears the work array (its state at process start).
inline void ResetSlaterWork() {
  for (auto &row : ab)
    for (double &v : row) v = 0.0;
}
