// Pieces shared by the non-bonded terms (van der Waals, charges, bond dipoles): the cut-off
// switching factor with its radial derivatives, the Buckingham pair energy with its radial
// derivatives, and the text gate of the energy tables.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lib/util/error.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "semiempirical/frame/job_globals.hpp"

namespace mech {

inline constexpr EMD kEmdSamePosition = 0xf040;

// Squared distances are raised to this floor in the derivative passes, so that two atoms (or two
// dipole midpoints) at one place give large but finite derivatives.
inline constexpr double kMinPairR2 = 1e-12;

// Cut-off kinds of MechanicsInfo.nCutoffType. Any value other than 0 drops the pairs at or
// beyond Roff; only 1 and 2 scale the pairs inside.
inline constexpr int32_t kCutoffNone = 0, kCutoffSwitched = 1, kCutoffShifted = 2;

// The switching factor S of a pair at squared distance r2 below Roff2, with S1 = (1/R) dS/dR and
// S2 = d2S/dR2 (all three 1 / 0 / 0 where the pair is not scaled).
struct Switch {
  double s = 1, s1 = 0, s2 = 0;
};

inline Switch SwitchAt(int32_t kind, double r2) {
  Switch w;
  if (kind == kCutoffSwitched) {
    if (r2 > Ron2) {
      const double t = Roff2 - r2, u = Roff2Less3Ron2 + 2.0 * r2;
      w.s = t * t * u * InvRange3;
      w.s1 = (t * t - t * u) * FourInvRange3;
      w.s2 = (t * t - t * u + 2.0 * r2 * u - 8.0 * r2 * t) * FourInvRange3;
    }
  } else if (kind == kCutoffShifted) {
    w.s = 1.0 + r2 * (r2 * InvRoff4 - TwoInvRoff2);
    w.s1 = r2 * FourInvRoff4 - FourInvRoff2;
    w.s2 = 3.0 * r2 * FourInvRoff4 - FourInvRoff2;
  }
  return w;
}

// A radial pair energy E with E1 = (1/R) dE/dR and E2 = d2E/dR2.
struct Radial {
  double e = 0, e1 = 0, e2 = 0;
};

// E times the switching factor, by the product rule (r2 = R^2).
inline Radial Switched(const Radial &p, const Switch &w, double r2) {
  return {p.e * w.s, w.s * p.e1 + p.e * w.s1, w.s * p.e2 + 2.0 * r2 * w.s1 * p.e1 + p.e * w.s2};
}

// Buckingham pair: above P = Rv/R = 3.311 the exp-6 form turns over, and 336.176 Kv P^2 replaces it.
inline constexpr double kVdwA = 2.90e5, kVdwB = 2.25, kVdwC = 12.50, kVdwHard = 336.176;
inline constexpr double kVdwHardP = 3.311, kVdwHardP2 = 10.962721;
// Below P^2 = 0.0361 (P = 0.19, R > 5.26 Rv) the exponential part of E, E1 and E2 is less than
// 2^-54 of the P^-6 part, so it cannot change their rounded values: it is not computed there.
inline constexpr double kVdwNoExpP2 = 0.0361;

// The pair energy at squared distance s (s > 0) with 1/s given.
inline double VdwEnergyS(double s, double inv, double kv, double rv) {
  const double p2 = rv * rv * inv;
  if (p2 > kVdwHardP2) return kVdwHard * kv * p2;
  const double b = kVdwB * kv * p2 * p2 * p2;
  if (p2 < kVdwNoExpP2) return -b;
  return kVdwA * kv * std::exp(-kVdwC * std::sqrt(s) / rv) - b;
}

// The pair energy at distance r (r > 0).
inline double VdwEnergy(double r, double kv, double rv) { return VdwEnergyS(r * r, 1.0 / (r * r), kv, rv); }

// The pair energy with E1 = (1/R) dE/dR and, when Second, E2 = d2E/dR2, at squared distance s
// (s > 0) with 1/s given.
template <bool Second>
inline Radial VdwPair(double s, double inv, double kv, double rv) {
  const double p2 = rv * rv * inv;
  Radial r;
  if (p2 > kVdwHardP2) {
    r.e = kVdwHard * kv * p2;
    r.e1 = -2.0 * r.e * inv;
    if constexpr (Second) r.e2 = 6.0 * r.e * inv;
    return r;
  }
  const double b = kVdwB * kv * p2 * p2 * p2;
  if (p2 < kVdwNoExpP2) {
    r.e = -b;
    r.e1 = 6.0 * b * inv;
    if constexpr (Second) r.e2 = -42.0 * b * inv;
    return r;
  }
  const double R = std::sqrt(s), k = -kVdwC / rv;
  const double a = kVdwA * kv * std::exp(k * R);
  r.e = a - b;
  r.e1 = k * a / R + 6.0 * b * inv;
  if constexpr (Second) r.e2 = k * k * a - 42.0 * b * inv;
  return r;
}

// Kv of two atoms of ordinary classes: the geometric mean of their well depths (0 when a
// parameter file gives either a depth below 0, which has no meaning).
inline double MeanWell(double ei, double ej) { return ei > 0 && ej > 0 ? std::sqrt(ei * ej) : 0.0; }

// Pair classes that interact: 4, 5, 14 and 15.
inline bool NonBondedClass(int32_t c) { return static_cast<uint32_t>(c) < 16u && ((0xC030u >> c) & 1u) != 0; }

// The type name of a 0-based atom ("" for a type outside the type table).
inline const char *AtomTypeName(size_t i) {
  const int32_t t = e_molinfo.type[i];
  return t >= 0 && static_cast<size_t>(t) < typ.size() ? typ[static_cast<size_t>(t)].data() : "";
}

// The two van der Waals sums (beyond 1,4 and 1,4) exactly as evdw gives them, without its table:
// the pair pass of the total energy can take them from here. Two positions at one place are fatal.
void VdwEnergySums(double *vdw, double *vdw14);

// True when Log writes its lines in this back end (logging on, or any batch job).
inline bool LogWrites() { return fLogging != 0 || ComputeMode == 1; }

}  // namespace mech
