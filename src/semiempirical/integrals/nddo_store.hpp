// The NDDO two-electron integral store of a job and its derivative twins.
//
// Layout: one block per ordered pair (A, B) of distinct atoms, nA x nB doubles (nA, nB = 1, 10
// or 45 charge distributions; a single value for MINDO/3 and for coincident atoms), row-major
// with A's distribution outer. The block of (B, A) is the transpose of that of (A, B).
// The set-up sizes `g` (CoulombBuffer doubles) and `indexg` (IndexBuffer entries); the
// core-Hamiltonian step fills both. The gradient sizes and fills `gx`, `gy`, `gz`.
#pragma once
#include <cstdint>
#include <vector>

// Two-electron integrals in eV; index 0-based.
inline std::vector<double> g;
// Starting offset (0-based index into g) of each pair's block: entry
// (node position of A - 1) * SelectedAtoms + (position of B - 1), positions 1-based.
inline std::vector<int32_t> indexg;
// Derivatives of the blocks of g with respect to the first atom's x, y, z (eV/A), same layout.
inline std::vector<double> gx, gy, gz;

// Returns the store to its state at process start.
inline void ResetNddoStore() {
  g.clear();
  indexg.clear();
  gx.clear();
  gy.clear();
  gz.clear();
}
