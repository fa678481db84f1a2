// What the SCF calls of the subsystems built on it (gradient, symmetry, CI, the CNDO/INDO/ZINDO
// integrals and the classical point charges): one table of functions that those subsystems
// fill when their program starts. A slot left empty gives the neutral result named at it, so
// that the SCF runs and tests on its own; where a job asks for a result that only the missing
// subsystem can give (CI, restraints, the integrals of the half-electron correction), the job
// stops with the fatal error that names the missing step.
#pragma once
#include <vector>
#include <cstdint>

struct ScfSeams {
  // Analytic gradient of the SCF energy into `gradient` (method unit per length unit).
  // Empty: the gradient is zero.
  void (*FormMyGradient)(double *ptot, double *pa, double *pb, int T) = nullptr;
  // Restraint energies into the results record and `et`, their gradient into `gradient`.
  // Empty: a job with restraints stops.
  void (*EDRestraint)() = nullptr;
  // Point group and orbital symmetry labels. Empty: no labels.
  void (*SymmetrizeMolOrbsVibs)(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs,
                                int fBuildAtoms, int fFreeAtoms) = nullptr;
  // Singly excited and microstate CI after the SCF. Empty: a job that asks for CI stops.
  void (*SinglyExcitedCI)(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E,
                          double Ecore, double *HalfElectron, double *CIGround, int T) = nullptr;
  void (*MicrostateCI)(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E,
                       double Ecore, double *HalfElectron, double *CIGround, int T) = nullptr;
  // The two-electron integral (pq|rs) over four molecular-orbital vectors, by family, for the
  // half-electron correction. Empty: a restricted open-shell job stops.
  void (*MyCIIntegrals)(const double *p, const double *q, const double *r, const double *s, const double *g,
                        double *out) = nullptr;
  void (*CIIntegrals)(const double *p, const double *q, const double *r, const double *s, const double *g,
                      double *out, int T) = nullptr;
  void (*ZINDOCIIntegrals)(const double *p, const double *q, const double *r, const double *s, const double *g,
                           double *out, int T) = nullptr;
  // Classical point charges acting on the quantum region of the NDDO family and MINDO/3: add
  // their attraction to H and leave their core energy in *nuclearEnergy. Empty: none.
  void (*NNDOClassicalCore)(double *H, int T, int L, double *nuclearEnergy) = nullptr;
  void (*MINDO3ClassicalCore)(double *H, int T, int L, double *nuclearEnergy) = nullptr;
  // The CNDO/INDO/ZINDO family: gamma matrices, core Hamiltonians with their core-core energy,
  // Fock matrices and the first-cycle guesses. A run of that family needs all of them; while
  // any is empty such a job stops with the text that names the missing step.
  void (*FormCoulombIntegral)(double *g, int T, int L) = nullptr;
  void (*INDOSCoulombIntegral)(double *g, int T, int L) = nullptr;
  void (*FormCoreHamitonian)(double *s, double *g, double *hdiag, double *Ecore, int T, int L) = nullptr;
  void (*FormZINDOCoreHamitonian)(double *s, double *g, double *hdiag, double *Ecore, int T, int L) = nullptr;
  void (*FormFock)(double *F, const double *ptot, const double *P, const double *g) = nullptr;
  void (*GuessFock)(const double *hdiag, double *F) = nullptr;
  void (*FormZINDOFock)(double *F, const double *ptot, const double *P, const double *g, int T) = nullptr;
  void (*GuessZINDOFock)(const double *hdiag, double *F, int T) = nullptr;
  void (*PerturbFockAB)(double *Falpha, double *Fbeta, int cycle) = nullptr;
  // The analytic gradient of the half-electron correction of a restricted open shell. The first,
  // after the SCF has converged and before its closing steps, solves the response of the orbitals
  // and keeps what the gradient needs (false: the response did not converge); the second, after
  // the SCF's gradient, adds the correction's derivative to `gradient`. Empty: the derivative
  // comes from differences of displaced SCFs.
  bool (*SolveHalfElectronResponse)() = nullptr;
  void (*AddHalfElectronGradient)(double *ptot) = nullptr;
  // A Newton step of a restricted SCF's energy between occupation blocks (see
  // orbital_response::InterBlockStep; residue and probe may be null). Empty: none is taken.
  bool (*InterBlockStep)(double tolerance, std::vector<double> &dP, double *residue, bool *probe) = nullptr;
};
inline ScfSeams gScfSeams;

// Written by the subsystems behind the seams and read by the SCF's results and status line.
// The energy at the current point of the conjugate-direction optimiser (kcal/mol).
inline double ConjDirEnergy = 0;
// The point group found by the symmetry code (4 characters) and whether one was found.
inline char MolSymmetry[4] = {};
inline int32_t MolsSymmetry = 0;

// The calls of the SCF through the table, with the neutral results of empty slots.
void FormMyGradient(double *ptot, double *pa, double *pb, int T);
void EDRestraint();
void SymmetrizeMolOrbsVibs(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms);
void SinglyExcitedCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                     double *HalfElectron, double *CIGround, int T);
void MicrostateCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                  double *HalfElectron, double *CIGround, int T);
// (pq|rs) of the job's method family (0 for a method outside the families).
double OrbitalPairIntegral(const double *p, const double *q, const double *r, const double *s, const double *g);
// True when every function of the CNDO/INDO/ZINDO family is present.
bool GammaFamilyAvailable(int method);

inline void ResetScfSeamState() {
  ConjDirEnergy = 0;
  MolSymmetry[0] = MolSymmetry[1] = MolSymmetry[2] = MolSymmetry[3] = 0;
  MolsSymmetry = 0;
}
