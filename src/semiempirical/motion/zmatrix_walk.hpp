// The walk over the internal coordinates that the Z-matrix defines, shared by the coordinate
// count, the empirical force constants and the Wilson B matrix so that row k means the same
// coordinate in all three.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"

enum class InternalKind { Stretch, Bend, Torsion };

// Records in use: SelectedAtoms - nPhoneyAtoms, never more than the arrays hold.
inline int ZMatrixRecords() {
  const long n = static_cast<long>(SelectedAtoms) - nPhoneyAtoms;
  const long room = static_cast<long>(std::min(zmt.size(), zmtPosition.size()));
  return static_cast<int>(std::clamp(n, 0L, room));
}

// 0-based atom index (into datom and atom) of the atom of Z-matrix record r (1-based).
inline int ZMatrixAtom(int r) {
  return task->indexreal[static_cast<size_t>(zmtPosition[static_cast<size_t>(r - 1)])] - 1;
}

// Calls visit(row, kind, k) for every defined coordinate in Z-matrix order: for the records
// k = 1, 2, ... (0-based) the stretch, then the bend, then the torsion, each only where the
// record has its reference. Returns the number of rows.
template <class Visit>
int ForEachInternalCoordinate(Visit &&visit) {
  const int n = ZMatrixRecords();
  int row = 0;
  for (int k = 1; k < n; ++k) {
    const ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    if (z.na > 0) visit(row++, InternalKind::Stretch, k);
    if (k >= 2 && z.nb > 0) visit(row++, InternalKind::Bend, k);
    if (k >= 3 && z.nc > 0) visit(row++, InternalKind::Torsion, k);
  }
  return row;
}
