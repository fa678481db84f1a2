/*
 * Gives the node all basis orbitals, cut into two halves, and offers a separate scan for quantum
 * atoms that lie too close together. orbtask reads TotalOrbitals, so the orbital tables must be
 * built before it runs; its results stay in the shared node job, LocalOrbitals and the task's
 * icolend. The distance scan changes no coordinates and only reports.
 */
#include "semiempirical/setup/node_split.hpp"

#include <cmath>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {
template <class... A>
void Debug(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}
}  // namespace

void orbtask() {
  LocalOrbitals = MaxLocalOrbitals = TotalOrbitals;
  task->icolend = TotalOrbitals;
  NodeJob &j = *myjob;
  j.m = LocalOrbitals;
  j.mb = j.m / 2;
  j.ma = j.m - j.mb;
  j.indexm = j.indexa = task->icolbegin;
  j.indexb = j.indexa + j.ma;
  // Rounds up to an even width: with 7 orbitals ma is 4, mb is 3, vaoff is 8 and vboff is 7; with
  // 6 both offsets are 6.
  j.vaoff = (MaxLocalOrbitals / 2 + MaxLocalOrbitals % 2) * 2;
  j.vboff = MaxLocalOrbitals;
  if (debug > 0) {
    Debug("m=%ld", j.m);
    Debug("ma=%ld", j.ma);
    Debug("mb=%ld", j.mb);
    Debug("indexa=%ld", j.indexa);
    Debug("indexb=%ld", j.indexb);
    Debug("vaoff=%ld", j.vaoff);
    Debug("vboff=%ld", j.vboff);
  }
}

void CheckAtomDistances() {
  const size_t count = task->indexreal.size();
  for (size_t i = 0; i < count; ++i) {
    const int32_t ai = task->indexreal[i];
    if (ai < 1 || ai > natoms || atom[static_cast<size_t>(ai - 1)].atnum < 1) continue;
    // An atom number is 1-based and needs three coordinates, so atom 4 requires at least 12
    // entries in datom.
    if (static_cast<size_t>(ai) * 3 > datom.size()) continue;
    for (size_t j = 0; j < i; ++j) {
      const int32_t aj = task->indexreal[j];
      if (aj < 1 || aj > natoms || atom[static_cast<size_t>(aj - 1)].atnum < 1) continue;
      if (static_cast<size_t>(aj) * 3 > datom.size()) continue;
      const double *p = &datom[static_cast<size_t>(ai - 1) * 3];
      const double *q = &datom[static_cast<size_t>(aj - 1) * 3];
      const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
      if (d < 0.001) {
        FormatTo(debugbuff, sizeof debugbuff, "The distance between atoms %d and %d (%.10f) is too small.", ai, aj, d);
        ErrorPrint(debugbuff);
      }
    }
  }
}
