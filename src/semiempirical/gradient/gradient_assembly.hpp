// The analytic Cartesian gradient of the SCF energy at the current geometry, assembled from its
// five groups of terms: resonance (overlap derivatives), core Hamiltonian, classical point
// charges (mixed models only), two-electron, core-core.
#pragma once
#include <new>

#include "lib/util/error.hpp"

namespace analytic_gradient {
// Writes dE/dx, dE/dy, dE/dz of every task position into its row of `gradient` (row i: task
// position iatbegin + i) in the family's own units: eV/A for the NDDO family and MINDO/3,
// hartree/bohr for CNDO/INDO/ZINDO; the results step converts them to kcal/mol. ptot, pa, pb are
// the converged densities (pa half of ptot and pb unread for a restricted run). With one task
// atom only the first row is set, to zero. While the gradient runs, the SCF's integral store and
// its other large work arrays make room for the three derivative stores; every released array
// is re-created, with undefined contents, before it returns. A term the job needs and this build
// lacks stops the job (0x6125) before anything is released. The last argument is not read.
void FormMyGradient(double *ptot, double *pa, double *pb, int T);

// Runs f, whose allocations are the gradient's: any failure is the gradient's out-of-memory error.
template <class F>
void Allocate(F f) {
  try {
    f();
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = "formygra";
    _Error(kOutOfMemoryEmd);
  }
}
}  // namespace analytic_gradient

// Puts FormMyGradient and EDRestraint into the SCF's table of seams.
void InstallGradient();
