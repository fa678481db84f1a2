// What orlorun prints of a finished job: for a person, or every block by name as JSON.
#pragma once
#include <string>
#include <vector>

#include "frontend/job.hpp"

namespace frontend {

struct DecodedResults;

// The geometry a task that moves the atoms ended with: the coordinates sent with the finished
// results (interactive), or the "[coordinates]" of the batch export file (batch); for a run
// (dynamics, Langevin, Monte Carlo) its last frame.
struct FinalGeometry {
  InputMolecule molecule;  // the request's elements at the final coordinates (A); no atoms when none came
  std::string source;      // "results" or the export file's path
  std::string problem;     // why there is none ("" when there is one or the task moves no atom)
  bool Present() const { return !molecule.atoms.empty(); }
};
FinalGeometry FinalGeometryOf(const JobRequest &req, const RunResult &r);

// What a person must be told beside the numbers, one line each; orlorun shows them on stderr
// after "orlorun: warning: " and the reports list them. Before the run: a geometry task with a
// method whose energy surface has no chemical minimum.
std::vector<std::string> MethodWarnings(const JobRequest &req);
// The version of these programs, as orlorun --version and its reports name it.
inline constexpr char kOrlorunVersion[] = "0.1.0";
// After the run: a search that ended unconverged, a transition-state search or transit that ended
// with other than one negative Hessian eigenvalue, and atoms closer than 0.5 A in the final geometry.
std::vector<std::string> ResultWarnings(const JobRequest &req, const RunResult &r);

// Why the job brought no results, one line for a person: the back end's first error text (with
// how it ended, when that was not normally), or how it ended when it could not start, hung, was
// killed, exited with a non-zero status or the link failed; "" when it ended normally without an
// error text. The report of such a job shows no results.
std::string JobFailure(const RunResult &r);

// Whether results of the job came back: its answers, orbital information, charges or spectrum.
bool ResultsCameBack(const DecodedResults &d);

// outputFile names the XYZ file the final geometry was written to, trajectoryFile the one a run's
// frames were written to ("" when none); program the back end that ran ("" = the method's own).
std::string ReportText(const JobRequest &req, const RunResult &r, const std::string &outputFile = "",
                       const std::string &trajectoryFile = "", const std::string &program = "");
std::string ReportJson(const JobRequest &req, const RunResult &r, const std::string &outputFile = "",
                       const std::string &trajectoryFile = "", const std::string &program = "");

}  // namespace frontend
