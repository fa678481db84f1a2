// The receivers of a mechanics job: the parameter file, the compute and mechanics settings, the
// atoms, the restraints and the start velocities, each pulled from the front end and turned into
// this back end's own forms. Everything that would size an allocation, index a table or bound a
// loop is checked first; what cannot be used is refused with a fatal error.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "mechanics/mechanics_state.hpp"

namespace mech {

// Pulls the length message and the pieces of the parameter file into buffer; returns its length.
// A length of 0 or less is fatal 0xf090, one above kMaxParFileBytes fatal 0xf207.
int32_t RecvParameterBuffer(std::vector<unsigned char> &buffer);
// Pulls the parameter file and reads it into the force-field tables; its mark settles the byte
// order of the job.
void RecvParameters();

// Pulls ComputeInfo (the frame's receiver), then ApplyComputeInfo.
void RecvComputeInfo();
// The periodic box check, the term switches and the 0-based field axis.
void ApplyComputeInfo();

// Pulls the 172-byte MechanicsInfo, then ApplyMechanicsInfo.
void RecvMechanicsInfo();
// The logging switches and the cut-off constants from the received settings.
void ApplyMechanicsInfo(const MechanicsInfoRecord &received);
// Fills e_options from MechanicsInfo.
void GetOptions();

// Pulls the atom count and the atom records, then StoreAtoms.
void RecvAtoms();
// Checks the records (element rows, neighbour counts and numbers, finite reals) and fills
// e_molinfo: sorted neighbours with their bond types, the fixed flags, FreeAtoms and maxangles;
// wraps the atoms into the box when it is on and sets the hybridisations. Keeps the records as
// `atom`.
void StoreAtoms(std::vector<AtomWireRecord> records);
// The hybridisation of every atom from its element's valence count, its neighbour count and its
// bond types, then the sp3-next-to-unsaturated correction.
void CalcHybridization();

// Pulls the four restraint counts and the restraint lists, then CheckRestraints.
void RecvRestraints();
// Refuses restraints whose atoms lie outside the molecule or whose reals are not finite.
void CheckRestraints();

// Pulls one velocity triple per atom (A/ps) into velocities (3 * natoms doubles).
void RecvVelocity(double *velocities);

// The whole job as the front end sends it, up to the calculation: the parameter file, debug
// settings, batch output, compute and mechanics settings, options, the molecule and, when asked
// for, its restraints.
void ReceiveJob();

}  // namespace mech
