// Line-search optimisers of the semi-empirical back ends: steepest descent with an adaptive
// step, the conjugate-gradient methods of Fletcher-Reeves and Polak-Ribiere, and Powell's
// conjugate directions. Each expects one SCF at the start geometry, reports every refresh period
// and ends a converged run with one final, fully reported SCF.
#pragma once
#include <cstdint>

inline constexpr uint32_t kEmdEnergyRising = 0x5051;
inline constexpr uint32_t kEmdStepTooSmall = 0x5052;
inline constexpr uint32_t kEmdCIRootTooHigh = 0x6062;

int SteepestDescent(double limit, int maxCycles);
void FletcherReeves(double limit, int maxCycles);
void PolakRibiere(double limit, int maxCycles);
int ConjugateDirection(double limit, int maxCycles);

// Powell's parabolic line search along xi from p (n components): p becomes the best point found,
// *energy its energy and *step the largest component moved (or the trial step).
void newmin(double *p, const double *xi, int n, double *energy, double *step);
// Trial step of newmin, 1 at the start of a conjugate-direction run.
inline double lambda = 1;
// Energy of the last conjugate-direction evaluation relative to the isolated atoms.
inline double ConjDirEnergy = 0;
