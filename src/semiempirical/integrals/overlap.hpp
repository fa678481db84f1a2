// The overlap matrix of the Slater valence orbitals of a molecule, built from diatomic blocks.
//
// Diatomic block: 81 doubles, element [9b + a] for orbital a (0 to 8) of atom A and orbital b of
// atom B. Block order of the orbitals: s, px, py, pz, then d x2-y2, xz, z2, yz, xy;
// ReorderDiatomicOverlap turns the d functions into the molecule's order z2, xz, yz, x2-y2, xy.
// Distances in bohr, exponents in inverse bohr.
#pragma once

#include "semiempirical/frame/params.hpp"

// The shells of one atom as the diatomic block sees them.
struct OverlapShells {
  int slot = 0;    // element slot: light pairs (both slots up to 18) use the closed forms
  int natorb = 0;  // orbitals of the atom: 1, 4 or 9 (more than 8 selects the general formula)
  int n = 0;       // principal quantum number of the s and p shells; 0: no overlap at all
  int nd = 0;      // principal quantum number of the d shell
  double zeta[3] = {0.0, 0.0, 0.0};  // s, p and d exponents
};

// One atom of the task's atom list as the overlap code reads it.
struct OverlapAtom {
  const AtomParams *par = nullptr;  // none, or a slot of 0 or less: the atom owns no orbitals
  int n = 0;                        // valence principal quantum number (com_natorb, second half)
  int first = 0;                    // 0-based index of the atom's first orbital (icolb - 1)
  const double *xyz = nullptr;      // coordinates: A for the NDDO family, bohr otherwise
};

// What the overlap matrix and its derivatives read of a job.
struct OverlapSystem {
  const OverlapAtom *atoms = nullptr;  // the task's atom list, in task order
  int count = 0;                       // atoms in the list
  int nodeBegin = 0, nodeEnd = 0;      // the node's atom range [nodeBegin, nodeEnd), 0-based
  int firstColumn = 0;                 // 0-based index of the node's first orbital (icolbegin - 1)
  int total = 0;                       // TotalOrbitals: the length of a row of s
  int method = 0;                      // method code of the job
  double sigmaWeight = 1.0;            // QuantumInfo rSigmaOverlapWeight (ZINDO)
  double piWeight = 1.0;               // QuantumInfo rPiOverlapWeight (ZINDO)
};

// True for the NDDO family of the running edition (3, 4, 5, 7, 10; the NDO edition adds 6).
bool IsNddoMethod(int method);

// Principal quantum number of the d shell of an atom with valence number n under a method.
int DShellPrincipal(int method, int slot, int n);

// The shells of an atom under the job's method; set 2 takes the second d exponent of a
// double-zeta d function. c1, c2 are its d coefficients, doubleZeta whether both exceed 1e-5.
void OverlapShellsOf(int method, const OverlapAtom &atom, OverlapShells &set1, OverlapShells &set2,
                     double &c1, double &c2, bool &doubleZeta);

// Direction matrix (75 doubles, see overlap_frame.hpp) of the pair vector B - A with length R;
// nA, nB are principal quantum numbers: p entries when max > 1, d entries when max >= 3.
void OverlapTransformMatrix(const double posA[3], const double posB[3], double R, int nA, int nB,
                            double T[75]);

// The overlap block of two atoms in the molecular frame, d functions in block order. Zero when
// a principal number is 0, R >= 100 or R < 0.001. A, B are scratch tables.
void DiatomOverlapIntegrals(const OverlapShells &a, const OverlapShells &b, const double posA[3],
                            const double posB[3], double block[81], double A[20], double B[20]);

// Merges block U into S by flag (1 to 6) with the d coefficients ca (A) and cb (B).
void DoubleZetaOverlap(int flag, double ca, double cb, const double U[81], double S[81]);

// Permutes the d rows and columns of a block from block order to the molecule's order.
void ReorderDiatomicOverlap(double block[81]);

// Fills s (count rows of sys.total doubles; row i is the node's local orbital i) with the
// overlap matrix: 1 on the diagonal, the symmetric off-diagonal blocks from the atom pairs.
void FormMyOverlapIntegral(const OverlapSystem &sys, double *s, int count);
