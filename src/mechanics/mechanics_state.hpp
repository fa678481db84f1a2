// Per-job state of the molecular-mechanics back end: the mechanics settings as received, the
// values derived from them and from the compute settings, the molecule in this back end's own
// form, the restraints and the gradient. ResetMechanicsState() returns all of it to the state at
// process start, so that a test can run many jobs in one process.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/commun/common/wire.hpp"
#include "mechanics/mechanics_info.hpp"
#include "lib/util/error.hpp"

namespace mech {

// ---------------------------------------------------------------------------------------------
// Fatal errors and warnings of this back end (texts in its message table and its supplement).
inline constexpr EMD kEmdMechMemory = 0xf000;
inline constexpr EMD kEmdMechTooLarge = 0xf030;
inline constexpr EMD kEmdNoAtoms = 0xf070;
inline constexpr EMD kEmdMechRestraintMemory = 0xf080;
inline constexpr EMD kEmdInvalidAtomType = 0x3000;  // a log line
inline constexpr EMD kEmdStartBanner = 0x1035;
inline constexpr EMD kEmdInnerCutoff = 0x4000;      // warning
inline constexpr EMD kEmdOuterCutoff = 0x4010;      // warning
inline constexpr EMD kEmdBadBox = 0xf200;           // x, y, z edges
inline constexpr EMD kEmdMechAtomCount = 0xf201;    // count, limit
inline constexpr EMD kEmdMechTooManyBonds = 0xf202; // atom, nbonds
inline constexpr EMD kEmdMechBondOutside = 0xf203;  // atom, neighbour, natoms (1-based atoms)
inline constexpr EMD kEmdMechAtomType = 0xf204;     // atom, type, maxtypes - 1
inline constexpr EMD kEmdMechRestraintCount = 0xf205;  // count, kind name, limit
inline constexpr EMD kEmdMechRestraintAtom = 0xf206;   // record, kind name, atom, natoms
inline constexpr EMD kEmdParFileTooLarge = 0xf207;     // length, limit
inline constexpr EMD kEmdMechNotFinite = 0xf209;       // atom
inline constexpr EMD kEmdMechElement = 0xf20a;         // atom, atnum
inline constexpr EMD kEmdMechCutoff = 0xf20b;          // inner, outer
inline constexpr EMD kEmdMechRestraintValue = 0xf20c;  // record, kind name
inline constexpr EMD kEmdMechVelocity = 0xf20d;        // atom
inline constexpr EMD kEmdMechRestraintRepeated = 0xf20f;  // record, kind name, atom
inline constexpr EMD kEmdMechMass = 0xf211;            // atom, mass, lowest, highest
inline constexpr EMD kEmdNothingToRun = 0x4100;        // warning: calculation type
inline constexpr EMD kEmdNoSuchDynamics = 0x4101;      // warning: dynamics kind

// Largest counts and sizes taken from the front end before anything is allocated for them.
// The pair classes (one int32 per atom pair, rings_lists.hpp) bound the atoms at 16,384; a larger
// count is refused on arrival by its range, before the atom records are allocated.
inline constexpr int32_t kMaxMechAtoms = 16384;
inline constexpr int32_t kMaxMechRestraints = 1000000;
inline constexpr int32_t kMaxParFileBytes = 64 * 1024 * 1024;
// Masses an atom record may carry (amu) besides 0, which takes the element's.
inline constexpr double kMinAtomMass = 1e-3;
inline constexpr double kMaxAtomMass = 1e4;

// ---------------------------------------------------------------------------------------------
// Settings as received (MechanicsInfo with PrintLevel replaced by the log level when logging).
inline MechanicsInfoRecord MechanicsInfo;

// Term switches: nTermFlags masked with each term's bit, so a set switch holds the bit's value.
inline int32_t fUseBond = 0, fUseAngle = 0, fUseTorsion = 0, fUseNonBond = 0, fUseElectrostatic = 0,
               fUseHBond = 0;

// Non-bonded cut-off constants (Angstrom), set only when a cut-off is asked for.
inline double Roff = 0, Roff2 = 0, Ron2 = 0, Roff2Less3Ron2 = 0, InvRange3 = 0, FourInvRange3 = 0;
inline double TwoInvRoff2 = 0, FourInvRoff2 = 0, InvRoff4 = 0, FourInvRoff4 = 0;

// Term options derived from the mechanics settings.
struct MechOptions {
  int32_t fRings = 0;           // 1: ring search before the interaction lists
  int32_t fCharges = 0;         // 1: charge electrostatics, 0: bond dipoles
  int32_t nElectrostatics = 0;  // copy of MechanicsInfo.nElectrostatics
};
inline MechOptions e_options;

// The molecule in this back end's own form; per-atom arrays indexed by the 0-based atom number.
inline constexpr int kMaxNeighbours = 12;
inline constexpr int32_t kEmptyBondType = 99;
struct MolInfo {
  int32_t natoms = 0;
  std::vector<int32_t> hybrid;  // 0 none, 1 sp, 2 sp2, 3 sp3, 4 aromatic, 5 other
  std::vector<int32_t> atnum;   // row of the element table
  std::vector<int32_t> type;    // 1-based atom type number
  std::vector<int32_t> nbonds;  // at most 12
  std::vector<int32_t> fixed;   // 1 fixed, 0 free
  // Slot k of atom i: neighbour[k][i] is a 1-based atom number (0 in an empty slot), slots in
  // ascending order; bondType[k][i] 1 single, 2 double, 3 triple, 4 aromatic, 99 empty.
  std::array<std::vector<int32_t>, kMaxNeighbours> neighbour;
  std::array<std::vector<int32_t>, kMaxNeighbours> bondType;
  std::vector<double> charge, x, y, z, mass;
};
inline MolInfo e_molinfo;

// The received atom records in their wire form (the fixed word at +16 is what the derivative
// code tests).
inline std::vector<AtomWireRecord> atom;
// Atoms whose fixed word is 0; the capacity of the angle list.
inline int32_t FreeAtoms = 0;
inline int32_t maxangles = 0;

// Restraint lists by kind (tether, distance, angle, torsion) and their counts.
inline std::array<int32_t, NUM_RESTRAINT_KINDS> rgcNumRestraints{};
inline std::array<std::vector<RestraintRecord>, NUM_RESTRAINT_KINDS> preRestraint;

// Gradient, three doubles per atom (kcal/(mol A)); the sum of squared gradient components.
inline std::vector<double> gradient;
inline double dt = 0;

// The results record sent to the front end.
inline ComResultsRecord ComResults;

// Set by Suicide(): the job is over.
inline int32_t fGotQuit = 0;

// Returns every value above to its state at process start.
void ResetMechanicsState();

}  // namespace mech
