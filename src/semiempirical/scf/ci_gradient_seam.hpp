// The seam through which the SCF driver reaches the analytic gradient of a CI state's energy
// (gradient/ci_state_gradient.cpp fills it).
#pragma once
#include <cstdint>
#include <vector>

// The SCF at the geometry in hand, taken before the CI's closing steps change it.
struct ScfSnapshot {
  std::vector<double> C, P, H;  // orbitals by column, total density, core Hamiltonian
  std::vector<int32_t> order;        // energy position -> column
};

struct CIGradientSeams {
  // Whether the analytic route covers the job as it stands after the SCF (else the displaced one).
  bool (*Covered)() = nullptr;
  // After the CI: the orbital gradient and its Z-vector, from the snapshot and the CI's densities,
  // while the SCF's integrals are in hand. False when the solve failed, with what failed in
  // `failure` (a phrase for the job's warning).
  bool (*Prepare)(const ScfSnapshot &scf, const char **failure) = nullptr;
  // After the gradient of the SCF energy is in `gradient`: the correction, 3 per task position;
  // empty when it could not be formed, with what failed in `failure`.
  std::vector<double> (*Finish)(const ScfSnapshot &scf, const char **failure) = nullptr;
};
inline CIGradientSeams gCIGradientSeams;
