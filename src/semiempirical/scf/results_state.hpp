// Results of the SCF of the current geometry: the results record, the spin densities per atom,
// the energies in kcal/mol that the optimisers and dynamics read, the corrections of the
// open-shell treatment and CI, and the dipole moment.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/commun/common/records.hpp"

// The results record sent to the front end (zero at process start).
inline ComResultsRecord ComResults;

// Alpha-minus-beta population of an atom's s orbitals and of all its orbitals.
struct AtomSpin {
  double rSpinS = 0;
  double rSpinTotal = 0;
};
// One record per atom of the molecule (natoms); outside the quantum region they stay zero.
inline std::vector<AtomSpin> spinatom;

// SCF energy with the restraint energies (kcal/mol); for dynamics and Monte Carlo the binding
// energy after the results step.
inline double et = 0;
// Sum of the squared gradient components of the non-capping atoms ((kcal/(mol A))^2).
inline double dt = 0;
// Binding energy of the last SCF (kcal/mol).
inline double TheEnergyKCal = 0;
// Correction of the SCF energy by the half-electron treatment or the CI state asked for, and
// the CI energy of the lowest state: the method's energy unit when set, kcal/mol after the
// results step.
inline double HalfElectronEnergy = 0;
inline double CIGroundEnergy = 0;

// 1 when the last SCF reached its energy limit, 0 when it stopped at its cycle limit.
inline int32_t fScfConverged = 0;

// Dipole moment (Debye): rows point charge, sp hybrid, pd hybrid, sum; columns x, y, z, length.
inline double Dipole[4][4] = {};
// Origin of the point-charge term (length unit of datom).
inline double fMassCenter[3] = {};

// Clears the fields of the results record that every job starts from: bytes 0-247 (energies to
// rRmsGradient), 272-319 (rTemperature to rTime) and 320-343 (the counters and flags).
inline void ClearJobResults() {
  ComResultsRecord &r = ComResults;
  const double x = r.rRmsGradientX, y = r.rRmsGradientY, z = r.rRmsGradientZ;
  r = ComResultsRecord{};
  r.rRmsGradientX = x;
  r.rRmsGradientY = y;
  r.rRmsGradientZ = z;
}

// Returns everything above to its state at process start.
inline void ResetResultsState() {
  ComResults = ComResultsRecord{};
  spinatom = {};
  et = dt = TheEnergyKCal = 0;
  HalfElectronEnergy = CIGroundEnergy = 0;
  fScfConverged = 0;
  std::memset(Dipole, 0, sizeof Dipole);
  std::memset(fMassCenter, 0, sizeof fMassCenter);
}
