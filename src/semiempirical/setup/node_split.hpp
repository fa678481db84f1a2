// The node's share of orbital-indexed work. One node owns everything: orbtask gives it all
// TotalOrbitals orbitals; the CI, eigenvector-following and frequency code call it again after
// using the node job for another count.
#pragma once
#include <cstdint>

struct NodeJob {
  int32_t m = 0;       // entries handled by this node
  int32_t ma = 0;      // first half of the share: m - mb
  int32_t mb = 0;      // second half: m / 2
  int32_t indexm = 0;  // first global index of the share (1-based)
  int32_t indexa = 0;  // first index of the first half (1-based)
  int32_t indexb = 0;  // first index of the second half: indexa + ma
  int32_t vaoff = 0;   // slab width: vboff rounded up to even (columns of fa, ca, fockov, fb, cb)
  int32_t vboff = 0;   // largest share of any node
  int32_t reserved = 0;
};

inline NodeJob e_myjob;
inline NodeJob *const myjob = &e_myjob;
// Orbitals of this node (all of them).
inline int32_t LocalOrbitals = 0;

// LocalOrbitals = MaxLocalOrbitals = TotalOrbitals, the task's icolend = TotalOrbitals, and the
// node job of the orbitals; at debug level above 0 its seven lines.
void orbtask();
// Reports through the error sink every pair of quantum atoms closer than 0.001 (working units of
// datom); no back end calls it.
void CheckAtomDistances();

inline void ResetNodeSplit() {
  e_myjob = NodeJob{};
  LocalOrbitals = 0;
}
