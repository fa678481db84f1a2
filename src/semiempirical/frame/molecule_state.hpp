// Per-job molecule of the semi-empirical back ends: the atoms in their memory form, the
// quantum region and its capping atoms, the node's task, the restraints and the geometries of
// a synchronous transit. Filled by the receivers; read by the set-up and every computation.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"

// The node's share of the job.
struct NodeTask {
  int32_t iatbegin = 0;   // first position in indexreal handled by this node (1-based)
  int32_t iatend = 0;     // last position (1-based, inclusive; capping atoms included)
  int32_t icolbegin = 0;  // first orbital (1-based)
  int32_t icolend = 0;    // last orbital (1-based)
  // 1-based atom numbers of the quantum-region atoms in task order, the capping atoms
  // appended; SelectedAtoms entries once the task has arrived.
  std::vector<int32_t> indexreal;
};

// Charge, multiplicity and method code of the job.
struct ExtraInfo {
  int32_t charge = 0;
  int32_t multip = 0;
  int32_t method = 0;  // 1 CNDO ... 10 MNDO/d; PELMO edition: from the PELMO level
};

inline NodeTask e_task;
inline ExtraInfo e_extra;
inline NodeTask *const task = &e_task;
inline ExtraInfo *const extra = &e_extra;

// Atoms received and their records in memory form (index = 0-based atom number).
inline int32_t natoms = 0;
inline std::vector<AtomRecord> atom;
// Atoms of the quantum region; the task adds the capping atoms.
inline int32_t SelectedAtoms = 0;
// Capping atoms (unselected atoms bonded to the quantum region once).
inline int32_t NumOnBoundary = 0;
// Quantum-region and capping atoms, or all atoms when none is selected.
inline int32_t FreeAtoms = 0;
// Sum of the charges that the quantum-region and capping atoms carried as received.
inline double ExtraCharge = 0;
// Per atom: -1 outside the quantum region, else its 1-based position in indexreal.
inline std::vector<int32_t> AtomIndex;
// Largest per-node orbital and atom counts.
inline int32_t MaxLocalOrbitals = 0;
inline int32_t MaxLocalAtoms = 0;
// Cartesian gradient, 3 doubles per task position (SelectedAtoms rows, capping atoms last).
inline std::vector<double> gradient;
// Reactant and product geometries of a synchronous transit, 3 doubles per atom (Angstrom).
inline std::vector<double> geoR;
inline std::vector<double> geoP;
// Restraints by kind (tether, distance, angle, torsion) and their counts.
inline int32_t rgcNumRestraints[NUM_RESTRAINT_KINDS] = {};
inline std::array<std::vector<RestraintRecord>, NUM_RESTRAINT_KINDS> preRestraint;

// Releases the atoms, the task's atom list, AtomIndex, the gradient and the restraints (the
// part of a previous job that the clean-up of a new one frees).
inline void ReleaseMolecule() {
  atom = {};
  e_task.indexreal = {};
  AtomIndex = {};
  gradient = {};
  for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k) {
    preRestraint[k] = {};
    rgcNumRestraints[k] = 0;
  }
}

// Returns everything above to its state at process start.
inline void ResetMoleculeState() {
  ReleaseMolecule();
  e_task = NodeTask{};
  e_extra = ExtraInfo{};
  natoms = SelectedAtoms = NumOnBoundary = FreeAtoms = 0;
  ExtraCharge = 0;
  MaxLocalOrbitals = MaxLocalAtoms = 0;
  geoR = {};
  geoP = {};
}
