// Per-job state of the extended-Hueckel back end: the parameter table as received and the
// per-orbital arrays of the basis. Everything else (atoms, task, orbital map, orbital results,
// matrices, results record) is the semi-empirical frame's per-job state, shared with its
// receivers and senders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eht {

// One row of the parameter table: 14 doubles, row Z - 1 for element Z, row |Z| + 104 for a
// capping atom of element |Z|.
enum EhtField {
  kZetaS, kZetaP, kZetaD1, kZetaF1, kVsipS, kVsipP, kVsipD, kVsipF,
  kCoefD1, kZetaD2, kCoefD2, kCoefF1, kZetaF2, kCoefF2,
};
inline constexpr int kEhtWidth = 14;
inline constexpr int kEhtRows = 210;
inline constexpr int kEhtTableBytes = kEhtRows * kEhtWidth * 8;  // 23520

inline std::vector<double> EHTParam;  // kEhtRows x kEhtWidth, row by row

inline double Param(int row, EhtField f) { return EHTParam[static_cast<size_t>(row) * kEhtWidth + f]; }
inline double &ParamRef(int row, EhtField f) { return EHTParam[static_cast<size_t>(row) * kEhtWidth + f]; }

// Per orbital (T entries): VSIP (eV), first and second exponent, first and second coefficient,
// owning atom (1-based atom number), orbital type 1-16, principal quantum number.
inline std::vector<double> vsip, mua, mud, cd1, cd2;
inline std::vector<int32_t> OwnerAtom, orbtyp, nc;

// The Hamiltonian (then X H X, then S P) and the transformation X = S^(-1/2), T x T each,
// column-major.
inline std::vector<double> h, x;

// Orbital count of a stored atomic number in this back end (1, 4, 9, 16; capping atoms 4 up to
// element 88, else 0; 0 outside the table).
int EhtNatorb(int atnum);
// Valence electrons of a stored atomic number in this back end: the element table's core charge,
// except for the atoms whose basis holds a filled d or f shell (Zn, Cd, Hg 12; Lu, Lr 17), which
// needs that shell's row of the parameter table to have a non-zero coefficient; the capping rows
// as in the table; 0 outside the table. The electron count and the net charges use it.
double EhtCoreCharge(int atnum);
// Valence principal quantum number of a stored atomic number (0 outside the table).
int EhtPrincipal(int atnum);
// Si, P, S and Cl with five d orbitals (from QuantumInfo.fSiClDOrbitals for the job).
inline bool gSiClD = false;

void ResetEhtState();

}  // namespace eht
