// What orlorun prints of a finished job: for a person, or every block by name as JSON.
#pragma once
#include <string>

#include "frontend/job.hpp"

namespace frontend {

// The geometry a task that moves the atoms ended with: the coordinates sent with the finished
// results (interactive), or the "[coordinates]" of the batch export file (batch).
struct FinalGeometry {
  InputMolecule molecule;  // the request's elements at the final coordinates (A); no atoms when none came
  std::string source;      // "results" or the export file's path
  std::string problem;     // why there is none ("" when there is one or the task moves no atom)
  bool Present() const { return !molecule.atoms.empty(); }
};
FinalGeometry FinalGeometryOf(const JobRequest &req, const RunResult &r);

// outputFile names the XYZ file the final geometry was written to ("" when none).
std::string ReportText(const JobRequest &req, const RunResult &r, const std::string &outputFile = "");
std::string ReportJson(const JobRequest &req, const RunResult &r, const std::string &outputFile = "");

}  // namespace frontend
