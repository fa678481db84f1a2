// Molecular dynamics (leapfrog Verlet), Langevin dynamics (the stochastic scheme of van Gunsteren
// and Berendsen) and Metropolis Monte Carlo on the force field: every step evaluates energy and
// gradient with EDVal. All atoms take part in atom order; fixed atoms never move and keep zero
// velocity. Coordinates in A, velocities in A/ps, gradient in kcal/(mol A), times in ps.
//
// The schedule of the heating, run and cooling phases (SetSteps, Thermostat), the random numbers
// and the Langevin and Monte Carlo bookkeeping (LangevinTemp, LangevinSeed, LangevinInit,
// AtomEnergy, nAccept, nReject) are those of the semi-empirical drivers.
#pragma once
#include <cstdint>

#include "lib/util/error.hpp"

namespace mech {

inline constexpr EMD kEmdMechLargeGradient = 0x2800;  // step, RMS gradient
inline constexpr EMD kEmdVelocityBefore = 0x1020;
inline constexpr EMD kEmdVelocityAfter = 0x1030;
inline constexpr EMD kEmdAllAtomsFixed = 0xf221;      // name of the run
inline constexpr EMD kEmdDynamicsNotFinite = 0xf222;  // name of the run, step

// Gas constant (kcal/(mol K)) and three times it, as the mechanics temperatures use them.
inline constexpr double kMechGasConstant = 0.001987191682600382;
inline constexpr double kMechThreeGasConstant = 0.005961575047801147;

// Maxwell-Boltzmann velocities of the temperature (K) for every atom, the centre-of-mass
// velocity removed from the free atoms; fixed atoms get exactly zero. The seed is taken by value.
void AssignVelocity(double *velocities, double temperature, int32_t seed);
// Instantaneous temperature (K): sum of |v|^2 / im over all atoms, over FreeAtoms x 3 k.
double CalcTemperature(const double *velocities);
// Multiplies every atom's velocity triple by factor.
void ScaleVelocity(double *velocities, double factor);
// Kinetic energy (kcal/mol) of the free atoms at the temperature.
double MechKineticEnergy(double temperature);
// v -= im x h x gradient for every atom (fixed atoms have a zero gradient row).
void UpdateVelocity(double *velocities, double h);
// The two halves of a Langevin step over the atoms first .. first + count - 1.
void UpdateLangevin(int32_t first, int32_t count, double *velocities, double h);
void UpdateLangevin2(int32_t first, int32_t count, double *velocities, double h);
// One Metropolis sweep over the movable atoms.
void UpdateMonteCarlo(int32_t *reset);

// Coefficients of one Langevin step of friction x = gamma h (x > 0): E1 = exp(-x),
// f1 = (1 - E1)/x, f2 = (1 - f1)/x, and the random widths and correlation for kT/m = kTm,
// computed without cancellation for small x.
struct LangevinCoefficients {
  double e1 = 1, f1 = 1, f2 = 0.5;
  double sigmaR = 0, sigmaV = 0, rho = 0;
};
LangevinCoefficients LangevinStep(double x, double h, double kTm);

// The three runs (calculation types 2, 7 and 8).
void Verlet();
void Langevin();
void MonteCarlo();

}  // namespace mech
