// What a CI run leaves for the analytic gradient of its state's energy: the active orbitals and
// the state's one- and two-particle densities over them (spin-summed). The CI fills it when
// `wanted` is set before it runs; the gradient reads it afterwards.
#pragma once
#include <cstdint>
#include <vector>

struct CIStateDensities {
  bool wanted = false;  // set by the SCF driver before the CI runs
  bool filled = false;  // set by the CI once the fields below hold the reported state
  int m = 0;            // active orbitals
  std::vector<int32_t> column;  // per active orbital, its column of the SCF's orbital matrix
  // gamma(p, q) = <a+_p a_q> at p * m + q; Gamma(p, q, r, s) = <a+_p a+_r a_s a_q> at
  // ((p * m + q) * m + r) * m + s, both summed over spins.
  std::vector<double> gamma, Gamma;
};
inline CIStateDensities gCIStateDensities;

inline void ResetCIStateDensities() { gCIStateDensities = CIStateDensities{}; }

// The largest active space whose two-particle density the CI forms (determinants as bit masks):
// beyond every active space whose integrals fit the CI's memory budget.
inline constexpr int kMaxGradientActiveOrbitals = 128;
