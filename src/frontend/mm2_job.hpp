// The job of the molecular-mechanics back end as the front end sends it: the MM2 parameter file
// in pieces, the debug word, the compute and mechanics settings, the atoms with their MM2 types
// and bond types, the restraints and, for a dynamics restart, the start velocities.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "mechanics/mechanics_info.hpp"

namespace frontend {

struct Mm2Job {
  bool foreign = false;  // settings and molecule in the other byte order (the file carries its own mark)
  std::vector<unsigned char> parFile;  // the parameter file, byte for byte
  uint32_t debugWord = 0;
  std::vector<unsigned char> batchDirectory;
  ComputeInfoRecord compute;
  mech::MechanicsInfoRecord mechanics;
  std::vector<AtomWireRecord> atoms;
  RestraintLists restraints;      // sent when compute.fRestraints
  std::vector<double> velocities;  // natoms triples (A/ps), sent last when not empty
};

// The MM2 parameter file for a parameters directory: "mm2.par" in it, else in "../mm2" beside it.
std::string Mm2ParFilePath(const std::string &paramsDir);
// The bytes of a parameter file; throws std::runtime_error when it cannot be read or holds more
// than the back end takes (so that a device that never ends is not read on).
std::vector<unsigned char> ReadFileBytes(const std::string &path);
// Converts a parameter file whose mark word says it has the other byte order to this machine's
// order, field by field (integers by 4 bytes, reals by 8, type names as they are), since the
// back end takes the file's order for everything after it. A file in this order, or without a
// mark the back end knows, is left alone. Throws std::runtime_error with one line naming path
// when the file's sections do not fit it.
void ToNativeParFile(std::vector<unsigned char> &file, const std::string &path);

// The wire record of input atom i: its MM2 type, and bond words with the neighbour in the low
// and the bond type (1 single when not given) in the high 16 bits. Throws for an atom without
// a type.
AtomWireRecord Mm2AtomWireOf(const InputAtom &in, int i);

// Most atoms of an MM2 job: the mechanics back end's pair lists hold at most 2^27 pairs, so it
// takes no more (well below the 65,536 neighbours a 16-bit bond word can name).
inline constexpr size_t kMaxMm2Atoms = 16384;

// Largest atomic charge (electrons) and box edge (A) taken.
inline constexpr double kMaxAtomicCharge = 10.0;
inline constexpr double kMaxBoxEdge = 1e6;

// Refuses, with one line for a person, settings the molecule cannot run with: charges not one
// finite value per atom, cut-off radii out of order, a box with an edge not above 0, with an
// outer cut-off radius or a bond not shorter than half its smallest edge.
void CheckMm2Settings(const JobRequest &request);

// The job of a request: the energy terms, electrostatics (bond dipoles or atomic charges),
// cut-off and periodic box of request.mm2 (no hydrogen-bond term). Throws std::runtime_error
// with a line for a person.
Mm2Job Mm2JobOf(const JobRequest &request);
// The messages of the job in the order the back end pulls them.
Script Mm2ScriptOf(const Mm2Job &job);

}  // namespace frontend
