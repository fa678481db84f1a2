// The working arrays of a CI run and the pieces both CI methods share: reference occupations,
// bare orbital energies, the reference energy, Hamiltonian matrix elements between determinants
// (Slater's rules over the active orbitals), the spin of the states, and the dipole operator
// between determinants.
//
// A determinant is an alpha row and a beta row of m ints (1 = spin-orbital occupied). Signs count
// spin-orbitals in the order of ascending active index, alpha before beta within one orbital.
// Integrals are read from the cache CIijkl (ci_integrals.hpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/setup/electron_state.hpp"

// The active orbitals (m vectors of TotalOrbitals), their energies (bare energies once
// BareEnergies has run) and reference occupations per spin.
inline std::vector<double> HFVector, HFEigen, CIocup;
// Configurations: NumConfig rows of m ints each.
inline std::vector<int32_t> CImicroa, CImicrob;
inline std::vector<double> CISpin, CIDiagon, CIEigenv;
inline std::vector<int32_t> CIeigmap;
// Spin partners: column t holds in row 0 the partner count plus 1, in rows 1.. the partners.
inline std::vector<int32_t> CIab;
// The CI matrix (element (t, u) at t * N + u) and its eigenvectors (vector k from k * N).
inline std::vector<double> CIMatrix, CIVector;
// Electrons per spin in every configuration and the energy of the reference.
inline int CINa = 0, CINb = 0;
inline double CIEref = 0;

// (ij|kl) over active orbitals from the cache.
double CIInt(int i, int j, int k, int l);

// Reference occupations for o occupied of m active orbitals; NO and NC as they stand during the CI.
void ReferenceOccupations(int o, int m, int NO, int NC, int multiplicity, int excited);
// Replaces HFEigen by the bare one-electron energies and sets CIEref.
void BareEnergies(int m);

void DiagonalElement(const int32_t *a, const int32_t *b, const double *eps, int m, double *out);
double aababc(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);
double babbbc(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);
double aabacd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);
double babbcd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);
double aabbcd(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);
int aabbcdSpin(const int32_t *aI, const int32_t *bI, const int32_t *aJ, const int32_t *bJ, int m);

// Number of places where two rows of m ints differ.
int RowDifference(const int32_t *x, const int32_t *y, int m);
// <I|H|J> for configurations I and J of CImicroa/CImicrob (CIDiagon[I] when I == J).
double CIElement(int I, int J, int m);
// CIDiagon[t] := DiagonalElement - CIEref for all N configurations.
void DiagonalElements(int N, int m);
// The N x N CI matrix into CIMatrix (cleared first); a long CI shows its progress (CIProgress).
void AssembleCIMatrix(int N, int m);
// A CI of at least this many configurations runs long enough (seconds to minutes) that it shows
// status lines while its matrix is built and diagonalised, in every run, so that a front end
// waiting on the link sees it working.
inline constexpr int kCIProgressConfigurations = 2000;
// Status line 0x2107 "Computing the CI matrix: done %ld%%." when `done` of `total` units of
// work cross the next tenth; last holds the tenth shown last (-1 at the start).
void CIProgress(int N, double done, double total, long &last);
// CISpin and the spin-partner table CIab (N x N ints).
void SpinPartners(int N, int m);
// S(S+1) of the state with coefficients c.
double StateSpinSquared(const double *c, int N);
double SpinFromSquared(double x);

// Target S(S+1) of a multiplicity (-0.5 matches nothing) and the unit factors of a method.
double TargetSpinSquared(int multiplicity);
double KcalPerUnit(int method);

// The dipole operator between the N configurations into dx, dy, dz (N x N, atomic units) and
// the dipole of the core charges into core[3] and of the electrons outside the active space
// into frozen[3]; eig and seig are the orbital energies by orbital and ascending, C the SCF
// orbitals, H the m active orbitals, NO the occupied count, o the occupied active count.
int TwoSlaterExpect(const double *eig, const double *seig, const double *C, const double *H, const int32_t *a,
                    const int32_t *b, int m, int N, double *dx, double *dy, double *dz, int T, int NO, int o,
                    double core[3], double frozen[3]);
// The non-zero elements of the three N x N dipole matrices, row by row (configurations couple only
// when they differ by at most one moved electron, so most elements are zero).
struct DipoleElements {
  std::vector<size_t> rowStart;  // N + 1 entries
  std::vector<int32_t> column;
  std::vector<double> x, y, z;
};
DipoleElements NonZeroDipoles(const double *dx, const double *dy, const double *dz, int N);
// x, y, z := sum_ij c1_i c2_j d(i, j); flag 0 adds core (the dipole of a state).
void OscillatorStrength(const double *c1, const double *c2, const DipoleElements &d, int N, double *x, double *y,
                        double *z, int flag, const double core[3]);

// Steps shared by the two CI drivers.
// NumOpenShell and NumClosedShell as they stood before the CI changed them for the next-lowest
// singlet, put back by Restore and however the run ends.
struct CIShellCountsGuard {
  int32_t no = NumOpenShell, nc = NumClosedShell;
  void Restore() const {
    NumOpenShell = no;
    NumClosedShell = nc;
  }
  ~CIShellCountsGuard() { Restore(); }
};
// Sizes v to n entries of x; a failed allocation is fatal error 0x6001 naming `source`.
template <class V>
void CIAllocate(V &v, size_t n, typename V::value_type x, const char *source) {
  try {
    v.assign(n, x);
  } catch (const std::exception &) {  // bad_alloc, or a size beyond the vector's reach
    v = {};
    szErrorFileGlobal = source;
    _Error(0x6001);
  }
}
// The counts of the active space against the orbitals as they stand during the CI (NO occupied
// of T): at least one occupied orbital, none beyond the occupied and the unoccupied ones; the
// set-up's fatal errors 0x6050 to 0x6053. Once they pass, o + v <= T.
void CheckActiveCounts(int64_t o, int64_t v, int NO, int T);
// A CI run of `method` (1 singles, 2 microstates) over m active orbitals and N configurations
// beyond the memory budget of ci_limits.hpp is fatal error 0x6001 naming `source`, raised before
// anything is allocated for it.
void CheckCIMemory(int method, int64_t m, int64_t N, int T, const char *source);
// The fatal error for an orbital criterion other than 0 and 1.
[[noreturn]] void RefuseCICriterion(int32_t criterion);
// The m active orbitals (energy positions NO - o to NO + v - 1) into HFVector and HFEigen,
// sorted by energy.
void LoadActiveOrbitals(const double *eig, const double *C, int NO, int o, int v, int T);
// MO1..MO4, the cache cleared to "not computed" and every integral of the active space
// transformed; `progress` shows the integral status line.
void FillIntegralCache(int m, const double *g, bool progress, const char *source);
// The determinants (PrintMicroStates) and the CI vectors with their energies (PrintCIVectors)
// into the log; NO is the occupied count during the CI, o the occupied active count.
void PrintCIMicroStates(int m, int N, int NO, int o);
void PrintCIStates(int N);
// Diagonalises the N x N CIMatrix into CIVector and CIEigenv, the work vectors sized to N during
// the solution and back to T after it.
void DiagonaliseCI(int N, int T);
// The same, solved spin by spin when the configurations are closed under S^2, so that every
// eigenvector is an eigenfunction of S^2 (spin_sectors.cpp); a failed allocation is fatal error
// 0x6001 naming `source`.
void DiagonaliseCIBySpin(int N, int m, int T, const char *source);
// Appends to the configurations (alpha and beta rows of m ints, Na alpha electrons each) every
// determinant missing from the spin sets they belong to: for each spatial occupation present,
// every arrangement of the open-shell spins, in the order of the occupations' first appearance.
// Returns the number added; none for a set that is closed under S^2.
int CompleteSpinSets(std::vector<int32_t> &alpha, std::vector<int32_t> &beta, int m, int Na);

// The CI routines behind the SCF's seams.
void SinglyExcitedCIRun(double *eig, double *seig, double *C, double *g, int32_t *indexg, double Eel, double Enuc,
                        double *outState, double *outGround, int T);
void MicrostateCIRun(double *eig, double *seig, double *C, double *g, int32_t *indexg, double Eel, double Enuc,
                     double *outState, double *outGround, int T);
// Every pattern of k ones among m places, in ascending lexicographic order, as rows of m ints.
void Permutation(std::vector<int32_t> &rows, int k, int m, int *count);
// Density, natural orbitals and spin density of the CI state c (microstate CI). On entry ca holds
// the SCF orbitals and ptot their density; H holds the m active ones, the SCF orbitals
// firstActive to firstActive + m - 1 in energy order (from 0).
int TotalDensityCICorrect(const double *c, const double *H, int m, int N, int T, int firstActive);

// Puts both CI methods into the SCF's table of seams.
void InstallCI();

inline void ResetCIState() {
  HFVector = HFEigen = CIocup = {};
  CImicroa = CImicrob = {};
  CISpin = CIDiagon = CIEigenv = {};
  CIeigmap = CIab = {};
  CIMatrix = CIVector = {};
  CINa = CINb = 0;
  CIEref = 0;
}
