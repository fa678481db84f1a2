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
// The bytes of a file; throws std::runtime_error when it cannot be read.
std::vector<unsigned char> ReadFileBytes(const std::string &path);

// The wire record of input atom i: its MM2 type, and bond words with the neighbour in the low
// and the bond type (1 single when not given) in the high 16 bits. Throws for an atom without
// a type.
AtomWireRecord Mm2AtomWireOf(const InputAtom &in, int i);

// The job of a request: all energy terms but hydrogen bonds, bond-dipole electrostatics, no
// cut-off. Throws std::runtime_error with a line for a person.
Mm2Job Mm2JobOf(const JobRequest &request);
// The messages of the job in the order the back end pulls them.
Script Mm2ScriptOf(const Mm2Job &job);

}  // namespace frontend
