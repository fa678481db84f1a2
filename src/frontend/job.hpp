// A job as orlorun and the whole-job tests describe it, and the script that plays it.
#pragma once
#include <string>

#include "frontend/molecule.hpp"
#include "frontend/peer.hpp"

namespace frontend {

// The methods a person can name, with the program that runs them and the method code it gets.
struct MethodInfo {
  const char *name;     // as orlorun takes it (any case)
  const char *program;  // the back end
  int code;             // method code (PELMO: the PELMO level; mechanics and EHT: 0)
};
const MethodInfo *FindMethod(const std::string &name);
std::string MethodNames();

struct JobRequest {
  const MethodInfo *method = nullptr;
  std::string task = "single-point";
  int charge = 0;
  int multiplicity = 1;
  bool uhf = false;
  std::string paramsDir;  // the project's parameter files ("" = data/ of the source tree)
  std::string batchDir;   // batch mode when set
  InputMolecule molecule;
};

// The blocks of the job in the order the back end pulls them.
Script BuildJob(const JobRequest &request);

}  // namespace frontend
