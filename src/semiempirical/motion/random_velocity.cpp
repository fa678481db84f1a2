/*
 * Draws uniform and Gaussian deviates from a shuffled congruential generator and uses them to
 * start, measure and scale atomic velocities. RandomUniform feeds Gauss, and AssignVelocity calls
 * Gauss for each velocity component, with widths from ScaledInverseMass. The shuffle table is one
 * global shared by every caller, while the seed belongs to the caller, so a sequence is
 * reproducible only if it begins with a reset.
 */
#include "semiempirical/motion/random_velocity.hpp"

#include <cmath>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

constexpr int32_t kModulus = 714025;
constexpr int32_t kMultiplier = 1366;
constexpr int32_t kIncrement = 150889;
constexpr int kTableLength = 97;

struct Generator {
  int32_t table[kTableLength] = {};
  int32_t y = 0;
  int initialised = 0;
};
Generator gGenerator;

// Needs a seed in 0..714024: the largest intermediate value, 1366 x 714024 + 150889 = 975507673,
// then fits in 32 bits.
int32_t Next(int32_t seed) { return (kMultiplier * seed + kIncrement) % kModulus; }

}  // namespace

void ResetRandomState() { gGenerator = Generator{}; }

double RandomUniform(int32_t *seed, int32_t *reset) {
  Generator &g = gGenerator;
  // The mechanics back end rebuilds the table only on request (its callers always ask first).
  if (*reset != 0 || (g.initialised == 0 && !IsMechanicsEdition())) {
    // Brings a positive seed below 150889 so that the difference formed next is positive; 150890
    // becomes 1 and then 150888. Zero and negative seeds already give a non-negative difference.
    if (*seed > 0) *seed %= kIncrement;
    // In 64 bits: a seed near the most negative int would overflow 150889 - seed.
    *seed = static_cast<int32_t>((int64_t{kIncrement} - *seed) % kModulus);
    for (int k = 0; k < kTableLength; ++k) {
      *seed = Next(*seed);
      g.table[k] = *seed;
    }
    *seed = Next(*seed);
    g.y = *seed;
    *reset = 0;
    g.initialised = 1;
  }
  // y < 714025, so y * 97 stays below 2^31.
  const int32_t j = (g.y * kTableLength) / kModulus;
  if (j > kTableLength - 1 || j < 0) {
    szErrorFileGlobal = "random";
    _Error(IsMechanicsEdition() ? kEmdMechRandomIndex : kEmdRandomIndex);
  }
  // The entry drawn is both the result and the index source of the next call, and its slot is
  // refilled from the caller's seed. For example y = 357012 selects slot 48.
  g.y = g.table[j];
  const double result = g.y / 714025.0;
  *seed = Next(*seed);
  g.table[j] = *seed;
  return result;
}

double Gauss(double sigma, int32_t *seed, int32_t *reset) {
  double sum = 0;
  // Twelve uniform deviates have mean 6 and variance 12 x 1/12 = 1, so no scaling but sigma is
  // needed. The result cannot leave -6 sigma..6 sigma, and twelve draws are used even when sigma
  // is 0.
  for (int k = 0; k < 12; ++k) sum += RandomUniform(seed, reset);
  return (sum - 6.0) * sigma;
}

void Gauss2(double sigma1, double sigma2, double rho, double *out1, double *out2, int32_t *seed, int32_t *reset) {
  // Sharing a between both outputs creates the correlation. With rho = 0.6 the second is 0.8 b +
  // 0.6 a, still of unit variance (0.64 + 0.36); rho must lie in -1..1 for the square root to be
  // real.
  const double a = Gauss(1.0, seed, reset);
  const double b = Gauss(1.0, seed, reset);
  *out1 = sigma1 * a;
  *out2 = sigma2 * (std::sqrt(1.0 - rho * rho) * b + rho * a);
}

VelocityPacket TaskVelocityPacket() {
  VelocityPacket p;
  p.node = RingNode;
  p.first = task->iatbegin - 1;
  p.count = task->iatend - task->iatbegin + 1;
  if (p.count < 0) p.count = 0;
  return p;
}

int32_t PacketAtom(int32_t position) { return task->indexreal[static_cast<size_t>(position)] - 1; }

double ScaledInverseMass(int32_t a) {
  const AtomRecord &r = atom[static_cast<size_t>(a)];
  if (r.atnum < 1 || !(r.mass > 0)) return 0;
  return kKcalPerAmuToA2Ps2 / r.mass;
}

// Walks all atoms rather than just the packet's, so the random sequence and the total momentum do
// not depend on how atoms are split into packets; the packet only selects which velocities are
// stored. The reset makes the result a function of the seed, not of earlier draws.
void AssignVelocity(const VelocityPacket &packet, double *v, double temperature, int32_t seed) {
  const double kT = temperature * kGasConstant;
  int32_t reset = 1;
  double weight = 0, momentum[3] = {0, 0, 0};
  for (int32_t a = 0; a < natoms; ++a) {
    const AtomRecord &r = atom[static_cast<size_t>(a)];
    if (r.atnum <= 0) continue;
    double sigma = 0, w = 0;
    if (r.unselected == 0) {
      const double im = ScaledInverseMass(a);
      if (im > 0) {
        sigma = std::sqrt(kT * im);
        w = 1.0 / im;
        weight += w;
      }
    }
    double drawn[3];
    // Atoms with sigma 0 draw as well, so excluding an atom does not shift the random numbers of
    // those after it.
    for (double &x : drawn) x = Gauss(sigma, &seed, &reset);
    for (int k = 0; k < 3; ++k) momentum[k] += w * drawn[k];
    for (int32_t q = 0; q < packet.count; ++q) {
      if (PacketAtom(packet.first + q) != a) continue;
      for (int k = 0; k < 3; ++k) v[3 * q + k] = drawn[k];
      if (debug != 0) {
        FormatTo(debugbuff, sizeof debugbuff, "Vel x,y,z for atom %ld %f %f %f", long(packet.first + q + 1),
                 drawn[0], drawn[1], drawn[2]);
        DebugPrint(debugbuff);
      }
    }
  }
  // Without any weighted atom there is no momentum to remove.
  double centre[3] = {0, 0, 0};
  if (weight > 0)
    for (int k = 0; k < 3; ++k) centre[k] = momentum[k] / weight;
  for (int32_t q = 0; q < packet.count; ++q) {
    for (int k = 0; k < 3; ++k) v[3 * q + k] -= centre[k];
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "Vel in bottom x,y,z for atom %ld %f %f %f", long(packet.first + q + 1),
               v[3 * q], v[3 * q + 1], v[3 * q + 2]);
      DebugPrint(debugbuff);
    }
  }
}

double CalcTemperature(const VelocityPacket &packet, const double *v) {
  double s = 0;
  for (int32_t q = 0; q < packet.count; ++q) {
    const double im = ScaledInverseMass(PacketAtom(packet.first + q));
    if (im <= 0) continue;
    const double *u = v + 3 * q;
    s += (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) / im;
  }
  // Dividing by im above gave mass x v^2 in kcal/mol, and 3 R per free atom turns that into
  // kelvin. The sum covers the packet only, whereas the divisor is FreeAtoms whatever the packet's
  // size.
  if (FreeAtoms <= 0) return 0;
  return s / (FreeAtoms * kThreeGasConstant);
}

// The temperature goes with the square of the velocities, so reaching T2 from T1 takes a factor of
// sqrt(T2 / T1).
void ScaleVelocity(const VelocityPacket &packet, double *v, double factor) {
  for (int32_t k = 0; k < 3 * packet.count; ++k) v[k] *= factor;
}
