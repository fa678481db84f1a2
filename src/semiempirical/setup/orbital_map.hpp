// The orbital map of the quantum region (orbital ranges per task position, occupation counts and
// the NDDO initial-density data) and the isolated-atom reference energies.
#pragma once
#include <cstdint>
#include <vector>

struct OrbitalMap {
  // Per task position (0-based; SelectedAtoms entries): first orbital, last s or p orbital, last
  // orbital, all 1-based. Entries of atoms without orbitals (atnum <= 0) are not written.
  std::vector<int32_t> icolb, icolsp, icole;
  int32_t nheavy = 0;   // selected atoms with p orbitals, d atoms included (NDDO family)
  int32_t ndheavy = 0;  // selected atoms with a d block (NDDO family; the NDO edition's ndatoms)
  int32_t nOccupiedAlpha = 0;
  int32_t nDoubleAlpha = 0;
  int32_t nOccupiedBeta = 0;
  int32_t nDoubleBeta = 0;
  // Per orbital (0-based index = orbital number - 1), NDDO family: one-centre one-electron term
  // (eV) and population in the initial density.
  std::vector<double> uterm, popinit;
  double rAlphaFraction = 0;
  double rBetaFraction = 0;
  double rSpinFactor = 0;
  double rOpenShellOccupancy = 0;
};

inline OrbitalMap e_molorb;
inline OrbitalMap *const molorb = &e_molorb;

// Basis orbitals of the quantum region.
inline int32_t TotalOrbitals = 0;
// 23.061 x the sum of the isolated-atom energies (kcal/mol), and the sum of the atomic heats of
// formation minus that (kcal/mol).
inline double AtomTotalEnergy = 0;
inline double AtomHeatFormation = 0;

inline void ResetOrbitalMap() {
  e_molorb = OrbitalMap{};
  TotalOrbitals = 0;
  AtomTotalEnergy = AtomHeatFormation = 0;
}
