// Local-frame two-centre blocks of an NDDO pair with d orbitals and their rotation to the
// molecular frame.
//
// Distributions of an atom: orbital pairs i >= j (orbitals s, px, py, pz, z2, xz, yz, x2-y2, xy)
// at index i(i + 1)/2 + j; 1, 10 or 45 of them for highest l 0, 1, 2. A local block is 45 x 45,
// row-major, row = distribution on A, column = distribution on B; rows and columns of
// distributions that an atom lacks are 0.
#pragma once

inline constexpr int kNddoBlockDim = 45;
inline constexpr int kNddoBlockSize = kNddoBlockDim * kNddoBlockDim;

// Number of distributions of an atom of highest l 0, 1, 2.
inline constexpr int kNddoDistCount[3] = {1, 10, 45};

// Assembles the local block L from the 132 multipole interactions M (values or their
// derivatives: the assembly is linear). Returns 1.
int Nddo2C2ELocInt(int lA, int lB, const double M[132], double L[2025]);

// Replaces the s and p part of L by the 22 local sp integrals ri (or their derivatives).
void IntDdexPdex(const double ri[22], double L[2025]);

// Rotates the local block L with the rotation T of the pair (block diagonal in s, p, d) and
// writes the molecular block, nDistA x nDistB values row-major, to out; *count gets its size.
// Returns 1, or 0 without writing anything when both l are 0 or either lies outside 0 to 2.
int Tr2C2EIntLocMol(const double T[81], int lA, int lB, int *count, const double L[2025],
                    double *out);

// The derivative of that rotation: from T and its derivatives Tx, Ty, Tz along the pair vector,
// the local block L and its derivative blocks Lx, Ly, Lz, writes the molecular derivative
// blocks to wx, wy, wz (nDistA x nDistB each) and their size to *count. Returns 1, or 0 under
// the same conditions as Tr2C2EIntLocMol.
int Tr2C2EDevaIntLocMol(const double T[81], const double Tx[81], const double Ty[81],
                        const double Tz[81], int lA, int lB, int *count, const double L[2025],
                        const double Lx[2025], const double Ly[2025], const double Lz[2025],
                        double *wx, double *wy, double *wz);
