// The molecule set-up: checks the received molecule against the method, resolves every atom's
// parameter rows, checks those rows, builds the orbital tables and reference energies, counts the
// electrons and decides the occupations. Fatal checks end the job through _Error.
#pragma once
#include <cstdint>

#include "lib/commun/common/records.hpp"
#include "lib/util/error.hpp"

// The platform and version texts of the start banner.
inline constexpr const char *kArch = "LINUX/i386";
inline constexpr const char *kVersion = "8.0";

// Fatal error of a microstate CI whose occupied orbitals cannot hold the singly occupied levels.
inline constexpr EMD kEmdCIActiveSpace = 0x6124;

// The whole set-up of the molecule, phases in order.
void molein();

// Phase 1: settings report, multiplicity, real atoms, masses, unit conversion of the CNDO/INDO/
// ZINDO family, element ranges, supported orbital counts and atom types.
void CheckMolecule();
// Phase 2: parameter checks of every atom's rows for the job's method (some zero values are
// replaced by 1e-10 after their warning).
void CheckParameters();
// Phase 3: orbital ranges, TotalOrbitals, reference energies and, for the NDDO family, the
// one-electron terms and initial populations. Returns the sum of the core charges.
double BuildOrbitalTables();
// Phase 4: electron counts, occupation, CI size, reports, start banner, run flags.
void CountElectrons(double coreSum);

// Method families of the running edition as bit sets over 1 << code.
uint32_t NddoFamilyMask();   // PELMO: 3, 4, 5, 7; NDO: 3, 4, 5, 6, 7, 10
inline constexpr uint32_t kGammaFamilyMask = 0x306;  // 1, 2, 8, 9

// The atom at 0-based task position k (none when the entry names no atom).
AtomRecord *TaskAtom(int k);
