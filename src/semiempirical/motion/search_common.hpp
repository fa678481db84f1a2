// What eigenvector following and synchronous transit share: the coordinate globals of a run,
// the trust radius, the finite-difference Hessian with the results of the undisplaced geometry
// kept, checked moves of the atoms, the predicted energy change, the periodic report and the
// final calculation. Vectors are TotalCoords long (x, y, z per task position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/frame/gradient_balance.hpp"  // RigidMotionChangesEnergy

// Fatal errors of the searches whose texts the searches show themselves: a followed mode the
// Hessian does not have, reactant and product geometries that do not fit the molecule, and a
// transition-state search of a partial selection.
inline constexpr EMD kEmdFollowModeRange = 0x6127;
// A transition-state search of a single atom.
inline constexpr EMD kEmdSingleAtomSearch = 0x6047;
inline constexpr EMD kEmdTransitGeometry = 0x6128;
inline constexpr EMD kEmdTransitSelection = 0x6129;
// Warning of a transit that went on without a path tangent at some cycles: cycles without one,
// cycles run.
inline constexpr EMD kEmdTransitWithoutTangent = 0x6160;

// Trust radius of a run, in the working length unit.
struct TrustRadius {
  double dMax;     // current
  double largest;  // upper bound after growth
  double dMin;     // the run ends when a rejection takes dMax below it
};

// Sets TotalCoords (3 per task position), the single-node coordinate split and NumTRModes (5 for
// a linear selection by its mass-weighted moments of inertia, else 6); returns VibrationalModes().
// Clears fSearchRigidMotions; a search that sets it afterwards gets NumTRModes 0 from its first
// Hessian decomposition on, so that every Cartesian coordinate is searched.
int SetSearchCoordinates();
// Adds k u u^T to the Cartesian matrix H (TotalCoords square) for each vector u of an orthonormal
// basis of the rigid translations and rotations of the atoms with a positive atnum (rotations
// about their centroid; a linear arrangement has two).
void AddRigidMotionCurvature(double *H, double k);
// TotalCoords - NumTRModes, or 0 when that is negative (a single atom). Each diagonalisation of
// a Hessian sets NumTRModes again from the current geometry, so a molecule that becomes linear
// on the way (or stops being linear) gets the vibrational modes it has there.
int VibrationalModes();

// Euclidean length of n values.
double VectorNorm(const double *v, size_t n);
bool AllFinite(const double *v, size_t n);

// Debug sink print-outs of a vector (one value a line) and a row-major matrix (rows of values),
// after a title line; nothing at debug level 0.
void DebugVector(const char *title, const double *v, int n);
void DebugMatrix(const char *title, const double *m, int rows, int columns);

// Finite-difference Hessian of the current geometry into format (sized TotalCoords squared) and
// H. The displaced calculations print no final report, and the energy, gradient sum and results
// record of the undisplaced geometry are kept, so that the step that follows starts from them.
void FiniteDifferenceHessian(std::vector<double> &H);

// Eigen-decomposition of a copy Hc of H into the eigenvalues b, `vector` and `eigmap`; m and
// nFreedoms become the vibrational modes of the current geometry. False, with the warning
// shown, when the decomposition is not finite: the run ends.
bool DecomposeHessian(const std::vector<double> &H, std::vector<double> &Hc, std::vector<double> &b, int &m);

// Zeroes the first m eigenvalues below 1e-6 in magnitude and counts the negative ones.
int CountNegativeEigenvalues(double *b, int m);
// F_i = v_i . g for the vibrational modes (below TotalCoords - NumTRModes) whose eigenvalue
// exceeds 1e-6 in magnitude, 0 for the others.
void GradientComponents(const double *vectors, const double *b, const double *g, double *F, int n);

// Predicted energy change sum_i (F_i c_i + b_i c_i^2 / 2) over the first m modes, with
// c_i = scale F_i / (lambda_i - b_i); lambda_i is lambda0 for mode `followed` (-1: none) and
// lambda for the others. When |lambda_i - b_i| is below `tiny` the coefficient is 0
// (clampSmall false) or the division is by tiny with the sign of lambda_i - b_i (clampSmall true).
// With logTerms every term goes to the debug sink.
double PredictedChange(const double *F, const double *b, int m, int followed, double lambda, double lambda0,
                       double scale, double tiny, bool clampSmall, bool logTerms);
// Actual over predicted change; 1 when both are 0.
double ChangeRatio(double actual, double predicted);

// Trust radius after an accepted step (ts: the transition-state rules, else the minimisation
// rules), with the gradient norm at the start of the cycle.
void UpdateTrustRadius(bool ts, double ratio, double predicted, double actual, double gnorm0, double dNorm,
                       TrustRadius &t);
// dMax = min(dNorm, dMax) / 2 after a rejected step. False, with the warning shown, when it falls
// below dMin: the run ends.
bool HalveTrustRadius(double dNorm, TrustRadius &t);

// Moves the atoms by the step d (TotalCoords values) unless a component of d, or a coordinate it
// would give, is not a finite number; then the warning says why and false is returned.
bool MoveAtoms(const double *d);
// Takes the step d back.
void TakeStepBack(const double *d);

// The warning that ends a run at the current geometry, with its reason ("the Hessian", "the
// step", ...).
void StopAtCurrentGeometry(const char *what);

// The warning that ends a run whose Hessian decomposition gives no step.
void StopWithoutStep();

// After the atoms moved, before the SCF of cycle k: nCycle, nNegativeEigenvalues and, every
// refresh period, the intermediate report with nPoints = points (with atomLines and debug set,
// first the coordinates of the real atoms to the debug sink).
void SearchCycleReport(int k, int nNeg, int points, bool atomLines);

// One step of cycle k: moves the atoms by d, reports (as SearchCycleReport), runs the SCF and
// counts it in points. False when the step is refused: the run has then ended with its final
// calculation.
bool StepAndCalculate(const double *d, int k, int nNeg, int &points, bool atomLines);

// The end of a run: FinalOutput set, fConverged and nPoints written, and the final, fully
// reported SCF at the final geometry (which leaves nPoints as written).
void FinishSearch(bool converged, int points);
