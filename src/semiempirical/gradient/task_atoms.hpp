// The task's atoms as the gradient terms walk them: position, record, parameter rows,
// working coordinates and orbital range.
#pragma once
#include <cstddef>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace gradient_detail {

struct TaskAtomView {
  bool owns = false;                 // the atom has orbitals (stored atomic number above 0)
  int number = 0;                    // 1-based atom number
  const AtomParams *par = nullptr;   // parameter rows (only when owns)
  const double *xyz = nullptr;       // working coordinates (A or bohr)
  int first = 0;                     // 0-based number of its first orbital (only when owns)
  int n = 0;                         // its orbital count (only when owns)
};

// The atom at 1-based task position `position`.
inline TaskAtomView TaskAtomAt(int position) {
  TaskAtomView v;
  v.number = task->indexreal[static_cast<size_t>(position - 1)];
  v.xyz = &datom[3 * static_cast<size_t>(v.number - 1)];
  if (atom[static_cast<size_t>(v.number - 1)].atnum <= 0) return v;
  v.owns = true;
  v.par = &TaskAtomParam(position - 1);
  v.first = molorb->icolb[static_cast<size_t>(position - 1)] - 1;
  v.n = molorb->icole[static_cast<size_t>(position - 1)] - v.first;
  return v;
}

inline double Distance2(const double *a, const double *b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Packed index of the orbital pair mu >= nu.
constexpr int Packed(int mu, int nu) { return mu * (mu + 1) / 2 + nu; }

}  // namespace gradient_detail
