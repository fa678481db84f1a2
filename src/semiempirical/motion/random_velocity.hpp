// Random numbers of the dynamics and Monte Carlo runs (a linear congruential generator behind a
// shuffle table shared by every caller, each caller with its own seed and reset flag), the
// Maxwell-Boltzmann start velocities, the instantaneous temperature and the velocity scaling.
#pragma once
#include <cstdint>

// Fatal error of a shuffle-table index outside the table.
inline constexpr uint32_t kEmdRandomIndex = 0x6070;
inline constexpr uint32_t kEmdMechRandomIndex = 0xf050;  // the same in the mechanics back end

// Gas constant in kcal/(mol K), the factor that turns kcal/mol per amu into A^2/ps^2, and three
// times the gas constant.
inline constexpr double kGasConstant = 0.001987191682600382;
inline constexpr double kKcalPerAmuToA2Ps2 = 418.4;
inline constexpr double kThreeGasConstant = 0.005961575047801146;

// This node's task atoms that carry velocities: count triples, triple k for the 0-based task
// position first + k.
struct VelocityPacket {
  int32_t node = 0;
  int32_t first = 0;
  int32_t count = 0;
};
// The packet of this node's task (iatbegin .. iatend).
VelocityPacket TaskVelocityPacket();

// Uniform deviate in [0, 1); reseeds the shared table from *seed when *reset is non-zero or the
// table was never filled. *seed advances at every draw.
double RandomUniform(int32_t *seed, int32_t *reset);
// Sum of twelve uniform deviates minus 6, times sigma.
double Gauss(double sigma, int32_t *seed, int32_t *reset);
// Two deviates of widths sigma1 and sigma2 with correlation rho.
void Gauss2(double sigma1, double sigma2, double rho, double *out1, double *out2, int32_t *seed, int32_t *reset);
// Forgets the shared table (the state of a fresh process).
void ResetRandomState();

// Maxwell-Boltzmann velocities (A/ps) of the temperature for the packet's atoms, total momentum
// removed; capping atoms and atoms outside the selection draw zero. The seed is taken by value.
void AssignVelocity(const VelocityPacket &packet, double *velocities, double temperature, int32_t seed);
// Instantaneous temperature (K) of the velocities, normalised by FreeAtoms.
double CalcTemperature(const VelocityPacket &packet, const double *velocities);
// Multiplies the packet's velocity triples by factor.
void ScaleVelocity(const VelocityPacket &packet, double *velocities, double factor);
// Atom (0-based) at a 0-based task position.
int32_t PacketAtom(int32_t position);
// Scaled inverse mass 418.4 / mass of an atom with a positive atomic number and mass, else 0.
double ScaledInverseMass(int32_t atomIndex);
