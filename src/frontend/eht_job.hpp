// The job of the extended-Hueckel back end as the front end sends it: one fixed table of
// element parameters, the settings, the atoms and the task.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "frontend/job.hpp"

namespace frontend {

struct EhtJob {
  bool foreign = false;  // bodies in the other byte order
  int32_t probe = BYTE_ORDER_PROBE;
  int32_t methodWord = 0;
  std::vector<double> table;  // 210 rows x 14 (rows Z - 1; rows Z + 104 for capping atoms)
  uint32_t debugWord = 0;
  std::vector<unsigned char> batchDirectory;
  QuantumInfoRecord quantum;
  ComputeInfoRecord compute;
  std::vector<AtomWireRecord> atoms;
  std::array<std::vector<RestraintRecord>, NUM_RESTRAINT_KINDS> restraints;  // sent when compute.fRestraints
  TaskMessage task;
};

// The parameter table from "eht.tsv" in dir (Z, symbol, 14 values per line); capping rows take
// the s and p values of their element. Throws std::runtime_error when the file cannot be read.
std::vector<double> LoadEhtTable(const std::string &dir);
// The directory of the project's extended-Hueckel parameters for a parameters directory.
std::string EhtParamsDir(const std::string &paramsDir);

// The job of a request (K = 1.75, weighted formula, no d orbitals on Si to Cl).
EhtJob EhtJobOf(const JobRequest &request);
// The messages of the job in the order the back end pulls them.
Script EhtScriptOf(const EhtJob &job);

}  // namespace frontend
