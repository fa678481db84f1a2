// Second-order searches of the semi-empirical back ends: eigenvector following for minima and
// transition states, and synchronous transit between a reactant and a product.
//
// Steps are taken in Cartesian coordinates, in the method family's working length unit (A for
// the NDDO family, bohr for CNDO, INDO and ZINDO); Hessians are in kcal/mol per squared working
// unit. Cartesian vectors hold TotalCoords = 3 * SelectedAtoms values, x, y, z per task position
// in indexreal order; Hessians are TotalCoords x TotalCoords, element (i, j) at i * TotalCoords + j;
// eigenvector k is the TotalCoords doubles from k * TotalCoords.
//
// The Z-matrix built at the start of a minimisation serves only its empirical initial Hessian.
#pragma once
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Per-run state
// ---------------------------------------------------------------------------------------------

// One internal coordinate record per real selected atom (atnum >= 1).
struct ZMatrixEntry {
  double rBondLength = 0;    // to the atom of record na, working length unit
  double rBondAngle = 0;     // atom-na-nb at na, radians, 0 to pi
  double rTorsionAngle = 0;  // atom-na-nb-nc, radians, 0 <= value < 2 pi
  int32_t na = 0;            // 1-based record numbers of the references, 0 where undefined
  int32_t nb = 0;
  int32_t nc = 0;
};

// Room for max(SelectedAtoms, 3) records; nReal = SelectedAtoms - nPhoneyAtoms are used.
inline std::vector<ZMatrixEntry> zmt;
// 0-based task position (index into indexreal) of the atom of each Z-matrix record, so that
// Cartesian blocks derived from the Z-matrix land on the atom's own task position even when
// an atom without a positive atnum stands before it.
inline std::vector<int32_t> zmtPosition;
// Selected atoms with atnum < 1 (no record).
inline int32_t nPhoneyAtoms = 0;
// Working length unit to A, for print-outs only: 1 for the NDDO family, 0.52917725 otherwise.
inline double fCon = 1.0;
// Defined internal coordinates; eigenvector following overwrites it with TotalCoords - NumTRModes.
inline int32_t nFreedoms = 0;
// G = B B^T, inverted (nFreedoms square); null outside TransformForceConstFromCarToInt.
inline std::vector<double> gMat;
// Index of the eigenvector of each eigenvalue after DiagonalHessian (identity once reordered).
inline std::vector<int32_t> eigmap;
// Set by a minimisation whose energy changes under a rigid translation or rotation of the
// moving atoms (an applied field, classical charges or fixed atoms outside them, a tether): it
// then moves along the rigid motions too, and DiagonalHessian keeps them among the modes (no
// shift, NumTRModes 0).
inline bool fSearchRigidMotions = false;

inline void ResetEigenFollowState() {
  fSearchRigidMotions = false;
  zmt = {};
  zmtPosition = {};
  nPhoneyAtoms = 0;
  fCon = 1.0;
  nFreedoms = 0;
  gMat = {};
  eigmap = {};
}

// ---------------------------------------------------------------------------------------------
// Internal coordinates (internal_coordinates.cpp)
// ---------------------------------------------------------------------------------------------

// Sets nPhoneyAtoms, fCon and zmtPosition; fills na, nb, nc of every record.
void InitialInternal();
// nFreedoms = the number of defined internal coordinates.
void DeterminenFreedoms();
// Fills bond lengths, angles and torsions from datom; may replace nc.
void XYZToInternal();
// Logs the Z-matrix (when fLogging).
void PrintIntCoords();
// Geometry of atoms given by 0-based indices into datom.
void BondLength(int a, int b, double *r);
void BondAngle(int a, int b, int c, double *angle);
void Dihedral(int a, int b, int c, int d, double *angle);
// Signed angle between the plane vectors (a1, a2) and (b1, b2).
void Dangle(double a1, double a2, double b1, double b2, double *angle);
// Adds a Cartesian step (three values per moved task atom, capping atoms skipped) to datom.
void UpdateXYZCoords(const double *step);

// ---------------------------------------------------------------------------------------------
// Wilson B matrix and force-constant transform (wilson_b.cpp)
// ---------------------------------------------------------------------------------------------

// Sparse B: per internal row 12 values (four atom slots of x, y, z) in b and 4 record numbers
// (1-based, 0 for an empty slot) in bIdx. Forms and inverts G = B B^T in gMat.
void FormBGMatrix(double *b, int32_t *bIdx);
// One row for the coordinate of record a (1-based) and its references.
void Stretchs(int a, int na, double *row, int32_t *idx);
void Bends(int a, int na, int nb, double *row, int32_t *idx);
void Torsions(int a, int na, int nb, int nc, double *row, int32_t *idx);
void aneg(int n, double *v);
// Fx (nCart x nCart) = B^T Fq B for the nInt x nInt internal force constants Fq.
void TransformForceConstFromCarToInt(const double *Fq, double *Fx, int nInt, int nCart);
// out (nCart) = sum over internal rows j of row[j] times Cartesian row j of B.
void TransformForceConstFromCarToInt1(const double *row, double *out, int nInt, int nCart, const int32_t *bIdx,
                                      const double *b);

// ---------------------------------------------------------------------------------------------
// Hessians (ef_hessian.cpp)
// ---------------------------------------------------------------------------------------------

// Diagonal empirical force constants on the Z-matrix (nFreedoms square, cleared first).
void EmpiricalHessian(double *F);
// Finite-difference Cartesian Hessian into H (TotalCoords square); work holds 3 * TotalCoords.
void CompHessianXYZ(double *H, double *work);
// Eigen-decomposition of H (overwritten) with translations and rotations shifted out: values
// ascending for the vibrational modes, translations and rotations after them; vectors
// reordered so that vector k belongs to value k, and map[k] = k.
void DiagonalHessian(double *H, double *vectors, double *values, int32_t *map);
void DiagonalHessian1(double *H, double *vectors, double *values, int32_t *map, int n);
// dir 1: kcal/mol per squared length unit to 1e5 dyn/cm; otherwise back.
void ChangeHessianUnits(double *H, int dir);
void ChangeHessianEigUnits(double *values, int dir);
// IRResults from the n eigenvalues (kcal/mol per squared length unit), intensity 10.
void PackHessianEigens(int n, const double *values, const double *vectors, const int32_t *map);
double nDot(const double *a, const double *b, int n);
void nCopy(const double *src, double *dst, int n);

// ---------------------------------------------------------------------------------------------
// Step and Hessian update (ef_step.cpp)
// ---------------------------------------------------------------------------------------------

// One eigenvector-following step d (n values) from the eigenvalues b, eigenvectors and gradient
// components F, of which the first m are used. ts non-zero: transition-state search following
// mode (1-based; 0 = the lowest at every cycle). Returns the followed mode number (also in
// *newMode); *reject is set when the previous step is to be taken back (d untouched then).
// Returns -1 (and *newMode -1) when no step can be formed: m not in 1..n, a followed mode
// outside 1..m on the first cycle (its message shown), a non-finite eigenvalue or gradient
// component among the first m, a dMax that is not positive and finite, or a non-finite step;
// d is then zero, *dNorm 0, *scale 1, both shifts 0 and *reject 0, and the caller ends the run.
int FormDir(int ts, int mode, int n, int m, int cycle, int *newMode, const double *b, const double *vectors,
            const double *F, double *prevMode, double *d, double dMax, double omin, double smallTrust, int tryNR,
            int scaleOnly, int *reject, double *scale, double *dNorm, double *lambda, double *lambda0);
// Picks the mode to follow by overlap with prevMode and keeps its vector there. On the first
// cycle a mode outside 1..m is refused: *newMode = -1, prevMode untouched.
void LargestOverlap(int mode, int n, int m, int cycle, int *newMode, int *reject, double dMax, double omin,
                    double smallTrust, const double *vectors, double *prevMode);
// kind 1 Powell, 2 BFGS, 0 nothing. w0, w1: work vectors of n doubles. Returns 1 when H was
// updated, 0 when the update was skipped (vanishing denominators or a non-finite result: H is
// then left as it was).
int UpdateHessian(int kind, int n, const double *g, const double *g0, const double *d, double dNorm, double *H,
                  double *w0, double *w1, int cycle);
// The synchronous-transit variant of FormDir: the followed mode index it (0-based) is given,
// no Newton-Raphson attempt when tryNR is 0. Returns 1 when the step was formed, 0 when it
// cannot be (it not in 0..m-1 or the other cases where FormDir returns -1; d is then as there).
int FormSynchTransitDir(int it, const double *b, const double *vectors, const double *F, double *d, int m, int n,
                         int tryNR, int scaleOnly, double dMax, double *scale, double *dNorm, double *lambda,
                         double *lambda0);

// ---------------------------------------------------------------------------------------------
// Reaction-path tangents and climbing (transit_vectors.cpp)
// ---------------------------------------------------------------------------------------------

// Linear tangent t = (P - R)/|P - R|; 0 (with its message) when the two are identical.
int LSTTandgentVector(const double *R, const double *P, double *t, int n);
// The real selected atoms' coordinates, in selection order, into X; returns 1.
int QSTCurrentX(double *X);
// Quadratic tangent through R, X and P; 0 (with its message) when X is on R or P.
int QSTTandgentVector(const double *R, const double *P, const double *X, double *t, int n);
// 1-based number of the mode to climb along among the first m eigenvectors of length n.
int FindEigenModeToFollow(const double *t, const double *vectors, int m, int n);
// Climbing step along v with eigenvalue b; 1 when formed, 0 when it cannot be.
int FormClimbDir(const double *v, const double *g, double *d, double b, double dMax, double *dNorm, int n);

// ---------------------------------------------------------------------------------------------
// The searches (eigenvector_follow.cpp, synchronous_transit.cpp)
// ---------------------------------------------------------------------------------------------

// Minimisation (calculation type 1, optimiser 4) or transition-state search (type 5).
void EigenvectorFollowMain(double limit, int maxCycles);
// Whether a minimisation step whose gradient norm rose is kept all the same: it lowered the
// energy (actual < 0) with a ratio of actual to predicted change from 0.25 to 2.
bool MinimisationStepHolds(double actual, double ratio);
// Transition-state search between geoR and geoP (calculation type 6).
void SynchTransitEigenvectorFollow(double limit, int maxCycles);
