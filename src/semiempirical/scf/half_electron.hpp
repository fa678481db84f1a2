// The half-electron correction of a restricted open-shell SCF and the spin density of its singly
// occupied orbitals.
#pragma once
#include <cstdint>

// Up to this many singly occupied orbitals (the set-up refuses restricted runs above
// multiplicity 6, which have five).
inline constexpr int kMaxOpenShells = 10;

// *result := the correction (method unit) from the Coulomb and exchange integrals of the singly
// occupied orbitals NumClosedShell .. NumOpenShell - 1 (columns of the coefficients C), by the
// multiplicity; spinatom := their squared coefficients per atom. `sorted`, `index` and T are not
// read.
void HalfElectronEnergyCorrect(const double *eigenvalues, const double *sorted, const double *C, const double *g,
                               const int32_t *index, double *result, int T);
