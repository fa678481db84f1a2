// Pieces of the overlap-block code shared by the overlap matrix and its derivatives.
#pragma once

#include "semiempirical/integrals/overlap.hpp"

namespace overlap_detail {

// Molecular functions K of each shell, in the order the block assembly walks them.
inline constexpr int kShellSize[3] = {1, 3, 5};
inline constexpr int kShellFunctions[3][5] = {{2, 0, 0, 0, 0}, {3, 1, 2, 0, 0}, {4, 3, 2, 1, 0}};

// Block position (0-based) of molecular function K of shell l: s 0; px 1, py 2, pz 3;
// d x2-y2 4, xz 5, z2 6, yz 7, xy 8.
constexpr int BlockPosition(int K, int l) {
  return l == 0 ? 0 : l == 1 ? (K == 3 ? 1 : K == 1 ? 2 : 3) : 8 - K;
}

// Highest shell of an atom that owns orbitals of it (min(n, 3) shells by principal number).
int HighestShell(const OverlapShells &a);

// Clears and fills the reduced table (and, when dred is given, its R-derivative) of a pair by
// the closed forms or the general formula.
void FillReducedTable(const OverlapShells &a, const OverlapShells &b, double R, double red[27],
                      double dred[27], double A[20], double B[20]);

// Block elements of shells 0..la of A and 0..lb of B from the reduced table and direction matrix.
void AssembleBlock(int la, int lb, const double red[27], const double T[75], double block[81]);

// Merges U into S under a double-zeta flag (1 sets, 2 to 6 add the elements the flag names).
void MergeDoubleZeta(int flag, double ca, double cb, const double U[81], double S[81]);
// The log line that opens the debug print-out of a merge.
void DoubleZetaDebugHeader(int flag, double ca, double cb);

bool OverlapAtomValid(const OverlapAtom &atom);
void AtomPositionBohr(const OverlapSystem &sys, const OverlapAtom &atom, double pos[3]);

// ZINDO weighting of the p-p overlaps: whether it applies, and W = wp I + (ws - wp) e e^T for
// e = (B - A) / R (1/R taken as 1000 below R = 0.001).
bool ZindoWeighted(const OverlapSystem &sys);
void WeightMatrix(const OverlapSystem &sys, const double posA[3], const double posB[3], double e[3],
                  double &invR, double W[3][3]);

// One atom of a pair: its shell sets (set2 with the second d exponent), d coefficients, whether
// its d function is double-zeta, and its position in bohr.
struct PairAtom {
  OverlapShells set1, set2;
  double c1 = 1.0, c2 = 0.0;
  bool doubleZeta = false;
  double pos[3] = {0.0, 0.0, 0.0};
};

// Calls f(atomA, a, atomB, b) for each atom A of the node's range and each atom B before it in
// the task's list, both owning orbitals.
template <class F>
void ForEachOverlapPair(const OverlapSystem &sys, F f) {
  PairAtom a, b;
  for (int ia = sys.nodeBegin; ia < sys.nodeEnd; ++ia) {
    const OverlapAtom &atomA = sys.atoms[ia];
    if (!OverlapAtomValid(atomA)) continue;
    OverlapShellsOf(sys.method, atomA, a.set1, a.set2, a.c1, a.c2, a.doubleZeta);
    AtomPositionBohr(sys, atomA, a.pos);
    for (int ib = 0; ib < ia; ++ib) {
      const OverlapAtom &atomB = sys.atoms[ib];
      if (!OverlapAtomValid(atomB) || &atomB == &atomA) continue;
      OverlapShellsOf(sys.method, atomB, b.set1, b.set2, b.c1, b.c2, b.doubleZeta);
      AtomPositionBohr(sys, atomB, b.pos);
      f(atomA, a, atomB, b);
    }
  }
}

// The blocks of a pair with double-zeta d functions and their merge flags:
// merge(shells of A, shells of B, flag, ca, cb); flag 0 when neither atom is double-zeta and the
// single block stands alone.
template <class Merge>
void ForEachDoubleZetaBlock(const PairAtom &a, const PairAtom &b, Merge merge) {
  if (a.doubleZeta && b.doubleZeta) {
    merge(a.set1, b.set1, 1, a.c1, b.c1);
    merge(a.set1, b.set2, 5, a.c1, b.c2);
    merge(a.set2, b.set1, 5, a.c2, b.c1);
    merge(a.set2, b.set2, 2, a.c2, b.c2);
  } else if (b.doubleZeta) {
    merge(a.set1, b.set1, 1, 1.0, b.c1);
    merge(a.set1, b.set2, 3, 1.0, b.c2);
  } else if (a.doubleZeta) {
    merge(a.set1, b.set1, 1, a.c1, 1.0);
    merge(a.set2, b.set1, 4, a.c2, 1.0);
  } else {
    merge(a.set1, b.set1, 0, 1.0, 1.0);
  }
}

}  // namespace overlap_detail
