// Molecular dynamics (leapfrog Verlet), Langevin dynamics (the stochastic scheme of van Gunsteren
// and Berendsen) and Metropolis Monte Carlo of the quantum region, one SCF per step or trial,
// with the heat / run / cool schedule and velocity rescaling shared by all three.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "semiempirical/motion/random_velocity.hpp"

inline constexpr uint32_t kEmdLargeGradient = 0x5060;
inline constexpr uint32_t kEmdHeatingTooShort = 0x5061;
inline constexpr uint32_t kEmdCoolingTooShort = 0x5062;
// The same two errors under the mechanics back end's ids.
inline constexpr uint32_t kEmdMechHeatingTooShort = 0x2810;
inline constexpr uint32_t kEmdMechCoolingTooShort = 0x2820;

// Steps of the three phases and the periods between temperature increments.
struct StepSchedule {
  int32_t nHeat = 0, nRun = 0, nCool = 0, nTotal = 0, nHeatRun = 0, nUpPeriod = 0, nDownPeriod = 0;
};
// Below this a step, a time, a temperature or a temperature difference counts as zero: 1e-12 in
// the mechanics back end (which works in A and ps throughout), 1e-6 in the others.
double DynamicsGuard();

// The temperature of the start velocities: the simulation temperature without a heating phase.
double InitialTemperature();
// The report fields of a dynamics step: fFinished, rTemperature, rTime, rPotentialEnergy,
// rKineticEnergy and rTotalEnergy (their sum).
void FillDynamicsFields(ComResultsRecord &r, double potential, bool finished, double temperature, double time,
                        double kinetic);

// Fills the schedule from ComputeInfo (Monte Carlo reads its times as sweep counts); returns the
// calculation type. A period computed as 0 is a fatal error.
int SetSteps(StepSchedule &s);
// The heating and cooling targets and increments and the run-phase bath coupling of a run, with
// its schedule (filled by SetSteps).
struct Thermostat {
  StepSchedule s;
  double tSim = 0, tFinal = 0, tHeat = 0, tCool = 0, dHeat = 0, dCool = 0, cRun = 1;
  bool bath = false;
  explicit Thermostat(const ComputeInfoRecord &ci);
  // The rescaling before step i from the current temperature t; false when none applies.
  // *bathTarget receives the bath temperature the Langevin noise then uses.
  bool Factor(long i, double t, double *factor, double *bathTarget);
  // The reported Monte Carlo temperature of sweep i, from t of the sweep before.
  double MonteCarloTemperature(long i, double t) const;
};
// Kinetic energy (kcal/mol) of the moving atoms at temperature T.
double KineticEnergyOf(double temperature);
// Velocity half-step: v -= 418.4 / mass x h x gradient for every packet atom.
void UpdateVelocity(const VelocityPacket &packet, double *velocities, double h);
// The friction factors of a stochastic step for x = gamma h > 0: e1 = exp(-x), a1 = 1 - e1,
// a2 = 1 - exp(-2x), f1 = (1 - e1)/x, f2 = (1 - f1)/x, and b = (2 - (3 - 4 e1 + e2)/x)/x, so that
// the random displacement has the variance h^2 kT/m b. Series where the closed forms cancel.
struct StochasticFactors {
  double e1 = 1, a1 = 0, a2 = 0, f1 = 1, f2 = 0.5, b = 0;
};
StochasticFactors LangevinFactors(double x);
// The two halves of a Langevin step; capping atoms keep their positions and velocities.
void UpdateLangevin(const VelocityPacket &packet, double *velocities, double h);
void UpdateLangevin2(const VelocityPacket &packet, double *velocities, double h);
// One Monte Carlo sweep; returns 1 when the last trial move was rejected.
int UpdateMonteCarlo(int32_t *reset);

void Verlet();
void Langevin();
void MonteCarlo();

// Bath temperature, seed and reset flag of the Langevin noise.
inline double LangevinTemp = 0;
inline int32_t LangevinSeed = 0;
inline int32_t LangevinInit = 0;
// Monte Carlo: energy before each atom's trial move, and the decisions of the run.
inline std::vector<double> AtomEnergy;
inline int32_t nAccept = 0, nReject = 0;
