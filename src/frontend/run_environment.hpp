// What a job's program needs beyond its blocks: a working directory of its own and, for the
// PELMO edition, the installation's atom-type and parameter files.
#pragma once
#include <string>

#include "frontend/job.hpp"

namespace frontend {

// The project's data folder, absolute (DefaultDataDir: ORLO_DATA, the installation, the source tree).
std::string DataDir();

// Sets what options need for this job: the PELMO edition's run-file directory (ORLO_RUNFILE_DIR,
// unless the caller's environment names one) and, for PELMO/3, its parameter file copied into
// options.workdir, which must exist. Throws std::runtime_error when a file is missing.
void PrepareRun(const JobRequest &request, RunOptions &options);

// A new directory under the system's temporary folder, held by this process until RemoveTree
// removes it or the process ends; first removes those that processes which died without removing
// theirs left behind (this user's only).
std::string MakeTempDir(const std::string &tag);
void RemoveTree(const std::string &dir);

}  // namespace frontend
