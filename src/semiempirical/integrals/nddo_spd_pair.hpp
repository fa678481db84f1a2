// The NDDO pair drivers for atom pairs of which at least one has d orbitals: the molecular-frame
// block of two-centre two-electron integrals with the electron-core attraction vectors and the
// core-core repulsion, and the derivatives of the block and of the attraction vectors with
// respect to the first atom's coordinates. Coordinates in angstrom, energies in eV.
//
// Blocks: nDistA x nDistB values (1, 10 or 45 distributions for 1, 4 or 9 orbitals), row-major
// with A's distribution outer. The local frame has z along (A - B) / R.
#pragma once

#include "semiempirical/frame/params.hpp"

// The pair (A, B) under the method code. Writes the block at destination (room for 2025 values)
// and advances *offset by its size; sets *coreCore; fills e1b (A's distributions attracted by
// B's core) and e2a (B's by A's core), 45 entries each, zero beyond the atoms' distributions;
// interactions receives the 132 multipole interactions (eV) when the block is computed. A
// reverseOffset of 0 or more is the offset in g of the block stored for (B, A), which is then
// copied transposed. Both atoms need their derived record (AtomParams::nddoD). Coincident atoms
// (R2 < 1e-6 A2), an atom whose orbital count is not 1, 4 or 9 or that lacks its record, and two
// s-only atoms store a block of zeros of the pair's full size (at least one value), no
// repulsion and zero attraction vectors.
void NDDO2Cen2EleSPD(int method, const AtomParams &A, const AtomParams &B, const double xyzA[3],
                     const double xyzB[3], int *offset, double *coreCore, double e1b[45],
                     double e2a[45], double *destination, double interactions[132],
                     int reverseOffset);

// Derivatives (eV/A) of the block of the pair (A, B) with respect to A's x, y, z, written at
// wx, wy, wz (room for 2025 values each; *count advances by the block size), and of the
// attraction vectors (e1b from column 0 of the block times -Z_B, e2a from row 0 times -Z_A; 45
// entries each, zero beyond the distributions). A reuse offset of 0 or more copies the negated
// transpose of the block stored at that offset of gx, gy, gz for (B, A). Skipped and failed pairs
// store zero blocks of the full size as NDDO2Cen2EleSPD does.
void NddoD2C2EDerivative(const AtomParams &A, const AtomParams &B, const double posA[3],
                         const double posB[3], int *count, double e1bx[45], double e1by[45],
                         double e1bz[45], double e2ax[45], double e2ay[45], double e2az[45],
                         double *wx, double *wy, double *wz, int reuse);
