// The extended-Hueckel calculation of one job: set-up of the basis and the electrons, the
// overlap matrix, the Hamiltonian in the Loewdin-orthogonalised basis, its solution, and the
// results (energy, Mulliken populations, net charges, dipole, log report).
#pragma once
#include <vector>

namespace eht {

inline constexpr const char *kEhtArch = "Linux/i386";
inline constexpr const char *kEhtVersion = "8.0";

// Refusals of parameters and results that would give no numbers, and the degenerate-level note.
inline constexpr unsigned kEmdExponentTooLarge = 0x6022;      // atom, Z, shell
inline constexpr unsigned kEmdParameterNotFinite = 0x6023;    // atom, Z, shell
inline constexpr unsigned kEmdShellWithoutFunction = 0x6024;  // atom, Z, shell
inline constexpr unsigned kEmdResultsNotFinite = 0x6060;
inline constexpr unsigned kEmdDegenerateLevel = 0x5003;       // orbitals, energy, electrons each
inline constexpr unsigned kEmdSuperposedAtoms = 0x6102;       // atom, earlier atom, distance (Angstrom)
// Levels closer than this (eV) count as one degenerate level.
inline constexpr double kDegenerateLevels = 1e-4;

// Per-job start: this program's orbital counts in the element table (Si to Cl with d orbitals
// on request), restricted and without CI whatever the settings say.
void CleanUp();
// Checks, coordinates to bohr, d renormalisation, orbital ranges, electrons, occupation counts.
void molein();
// Per-orbital arrays of the basis and the orbital occupancies.
void fillorbs();
void EhtMOOccupancies();
// The T x T overlap matrix into s (unit diagonal).
void FormMyOverlapIntegral();
// The diagonal shift of the point charges outside the selection (eV) added to hdiag (T values).
void PointCharges(double *hdiag);
// Hamiltonian from S and the VSIPs into h (T x T, column-major); seigena gets H_ii.
void FormSlaterHamiltonian();
// The T x T matrix v (column-major) set to the unit columns of the node's orbital range.
void InitializeVector(double *v);
// M := M^T (T x T).
void TransposeMatrix(double *M);
// U (eigenvectors of S, eigenvalues lambda) becomes X = S^(-1/2); D and W are T x T scratch.
void TransMatrix(const double *lambda, double *U, double *D, double *W);
// h := X H X plus the perturbation, H from S and the VSIPs (FormSlaterHamiltonian).
void FormHamiltonian();
// C := X C.
void FormSC(const double *X, double *C);
// Orbital energies into seigena and the orbital results (identity order), occupancies (a
// degenerate level shared equally) into the orbital results, density P into ptot.
void FormEhtDensity();
// Per-orbital weights w (in the order of seigena) made equal over each degenerate level by their
// mean, with the warning when warn is set and a level changed.
void ShareDegenerateLevels(std::vector<double> &w, bool warn);
// R := S P.
void FormPS(const double *P, const double *S, double *R);
// The whole solution: X = S^(-1/2), H' = X H X, C = X C', density P, R = S P.
void SolveEht();
// Energy, populations, net charges, dipole, status line and log report.
void FormResults();
void Dipole();
// The overlap (kind 0), Hamiltonian (1), density (2) or product S P (3) matrix in the log.
void PrintHaFoDeMatrix(const double *M, int rows, int columns, int kind);
// Export file of the job at path; returns 1.
int EhtExportFileSz(const char *path);
// The whole calculation of the received job.
void OrloEHT();

// The small perturbation added to S and to H' before each diagonalisation (element (r, c)).
double Perturbation(int r, int c);

}  // namespace eht
