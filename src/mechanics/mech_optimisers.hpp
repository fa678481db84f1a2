// Geometry optimisers of the force field: steepest descent and the conjugate-gradient methods of
// Fletcher-Reeves and Polak-Ribiere on the line searches shared with the semi-empirical back
// ends, the block-diagonal Newton-Raphson optimiser with its extrapolation of the coordinate
// sequence, and the position update that they and the dynamics drivers move atoms with.
//
// Each optimiser starts from an EDVal at the start geometry (the driver's) and leaves nCycle,
// nPoints and fConverged in ComResults; the energy record, et, dt and gradient then describe
// the final geometry. Every refresh period (never with a period of 0 or less) it reports the
// intermediate results, sent in interactive mode only.
#pragma once
#include <cstdint>

#include "lib/util/error.hpp"
#include "mechanics/terms.hpp"

namespace mech {

inline constexpr EMD kEmdSteepestStepTooSmall = 0x5000;
inline constexpr EMD kEmdSteepestCycleLimit = 0x5010;  // debug
inline constexpr EMD kEmdMechEnergyRising = 0x5020;
inline constexpr EMD kEmdNRInitialEnergy = 0x2500;     // debug
inline constexpr EMD kEmdNRSweep = 0x2520;             // log: sweep, energy, movement, dt
inline constexpr EMD kEmdNRConverged = 0x2530;         // log
inline constexpr EMD kEmdNRCycleLimit = 0x2540;        // log
inline constexpr EMD kEmdFourPointExtrapolation = 0x10d0;   // debug
inline constexpr EMD kEmdThreePointExtrapolation = 0x10e0;  // debug

// Moves every non-fixed atom of first .. first + count - 1 (0-based) by factor x its triple of
// vector (one triple per atom of the range), then wraps the range into the periodic box when
// the box is on. A range reaching outside the molecule is cut to it.
void UpdatePosition(int32_t first, int32_t count, const double *vector, double factor);

// The end-of-cycle report of an optimiser: nCycle := cycle and, when cycle is a report step,
// the results record with the energy, nPoints := points, FillAnswers and, in interactive mode,
// the answers, coordinates and gradients.
void OptimiserReport(int32_t cycle, int32_t points, double energy);

// The line-search optimisers: limit is the RMS-gradient limit (kcal/(mol A)) and maxCycles the
// cycle limit. Converged when dt < 3 x FreeAtoms x limit^2; a molecule without free atoms is
// converged at once.
void SteepestDescent(double limit, int32_t maxCycles);
void FletcherReeves(double limit, int32_t maxCycles);
void PolakRibiere(double limit, int32_t maxCycles);

// Block-diagonal Newton-Raphson with the limit and cycle limit of ComputeInfo.
void BlockDiagonalNR();

// The Newton step -H^-1 g of one atom's 3x3 block by elimination with dxx, then the reduced dyy,
// as pivots. False, with step untouched, when a pivot vanishes or the step is not finite.
bool NewtonBlockStep(const AtomDeriv &d, double step[3]);

// Records the coordinates of sweep `sweep` and, when the last steps form a regular shrinking
// sequence, replaces them by its extrapolated limit. extrap(nullptr, nullptr, nullptr, 0, 0)
// releases the history.
void extrap(double *x, double *y, double *z, int32_t n, int32_t sweep);
// Sum over k < *n of (a_k - b_k)(c_k - d_k).
double sumdel(const double *a, const double *b, const double *c, const double *d, const int32_t *n);

}  // namespace mech
