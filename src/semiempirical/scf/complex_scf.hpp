// The SCF of CNDO and INDO in a uniform magnetic field along one coordinate axis. The field
// makes the core Hamiltonian, the Fock matrices, the orbitals and the densities complex
// Hermitian: each real slab of the ordinary SCF (s, fa, fb, pa, pb, ptot, ca, cb) gets an
// imaginary partner here. The orbital Zeeman term is an imaginary, antisymmetric one-centre
// part of the core Hamiltonian; in an unrestricted run the spin Zeeman term lowers the alpha and
// raises the beta levels. No task calls this SCF; it runs at the working geometry like scfiter.
//
// Complex slabs are pairs of T x T slabs (T = TotalOrbitals, one node holds every orbital),
// element (row r, column c) at r + c T in both parts. Densities are P(r, c) = sum over the
// occupied orbitals of w_k c_k(r) conj(c_k(c)), orbital k in column k of the coefficients;
// the Fock matrix is built from them by the same positions as the ordinary one, and the
// orbitals are the eigenvectors of that Fock matrix. Units are those of the family: hartree.
#pragma once
#include <vector>

// Field scale (the strength times this is the orbital Zeeman factor v), the electron g factor
// and the spin of the electron.
inline constexpr double kMagneticScale = 0.00364865;
inline constexpr double kElectronG = 2.0023;
inline constexpr double kSpinHalf = 0.5;
// The largest field strength accepted (in the unit of rMagneticField).
inline constexpr double kMaxMagneticField = 1e6;

// The imaginary parts of one job, kept from one SCF of a task to the next as the real ones are.
struct ComplexScfState {
  int T = 0;                                // order of the slabs below (0: none yet)
  std::vector<double> HI;                   // core Hamiltonian
  std::vector<double> faI, fbI;             // Fock matrices (fbI unrestricted only)
  std::vector<double> paI, pbI, ptotI;      // spin and total densities (pbI unrestricted only)
  std::vector<double> caI, cbI;             // orbital coefficients (cbI unrestricted only)
  std::vector<double> oldA, oldAI;          // alpha density of the previous cycle
  std::vector<double> oldB, oldBI;          // beta density of the previous cycle (unrestricted)
  std::vector<double> workR, workI;         // the Fock matrix the diagonaliser destroys
  std::vector<double> vecR, vecI, values;   // its vectors and values
};
inline ComplexScfState complexScf;

// Returns the state above to its state at process start.
void ResetComplexScfState();

// One SCF in the field of QuantumInfo.nMagneticAxis (1 x, 2 y, 3 z; another value: no orbital
// term) and QuantumInfo.rMagneticField. Method codes other than 1 and 2 return at once. Stops
// the job (_Error) for a field that is not a finite number of magnitude up to
// kMaxMagneticField, arrays the set-up did not size for the job, a Fock matrix the Hermitian
// diagonaliser cannot solve, an energy that is not a finite number, and for CI or the
// half-electron correction on orbitals that the field made complex. Returns 0.
int magscfiter();

// HI (T x T): the orbital Zeeman term of every quantum atom with p (and d) orbitals, on the
// atom's diagonal block; 0 elsewhere.
void ImaginaryCore(double *HI);

// On the first SCF of a task (NumScfIter <= 0) clears the imaginary densities and
// coefficients (pbI and cbI may be null for a restricted run).
void ImaginaryDensity(double *PtotI, double *PaI, double *PbI, double *CaI, double *CbI, int T);

// F := H with the first-SCF perturbation of the ordinary SCF; FI := HI.
void ComplexCoreHToFock(const double *H, double *F, const double *HI, double *FI, int cycle, int T);

// Adds to F + i FI the two-electron terms of the spin density P + i PI with the total density
// Ptot + i PtotI over the gamma matrix g, and, in an unrestricted run, the spin Zeeman term
// spin * 0.5 * 2.0023 * 0.00364865 * rMagneticField on the diagonal (spin -1 alpha, +1 beta).
// INDO adds the one-centre exchange corrections of both parts.
void ComplexFormFock(int spin, double *F, double *FI, const double *Ptot, const double *PtotI, const double *P,
                     const double *PI, const double *g, int T);

// The spin term of ComplexFormFock on each diagonal entry of a Fock matrix of the given spin
// (0 in a restricted run).
double SpinZeemanShift(int spin);

// *energy := 0.5 * sum over the slab of P (H + F) + PI (HI + FI): the electronic energy of one
// spin with the density P + i PI under the Fock matrix F + i FI built from it.
void ImaginaryFormLocalEnergy(const double *H, const double *F, const double *P, const double *HI,
                              const double *FI, const double *PI, double *energy, int T);

// Sorts the T orbitals (columns of C, CI) ascending by the keys `energies`, copies the sorted
// energies into `copy` and the orbital results at offset, and forms the spin density
// P + i PI with weight 2 for the nDouble lowest orbitals and the open-shell occupancy for the
// orbitals up to nOcc; a restricted run (spin density half the total) halves it. The density
// is added into ptot and PtotI (their previous contents kept).
void ImaginaryFormDensity(double *energies, double *copy, double *ptot, double *PtotI, double *P, double *PI,
                          double *C, double *CI, int nOcc, int nDouble, int offset);

// *d1 := the largest change of a diagonal entry of P, *d2 := the largest change of an entry of
// PI, against the previous density (both 99.9 before cycle 2); then Pold := P, PIold := PI.
void DensityDiff(const double *P, const double *PI, double *Pold, double *PIold, int cycle, double *d1, double *d2);

// Adds to `gradient` (hartree/bohr, row i: task position iatbegin + i) the derivative of the
// exchange energy of the imaginary densities, -1/2 sum over both spins of PI(mu, nu)^2
// gamma(mu, nu), with the gamma derivatives of the CNDO/INDO family. PbI may be null for a
// restricted run (the alpha term counts twice).
void ImagineFormMyGradient(const double *PtotI, const double *PaI, const double *PbI, int T);
