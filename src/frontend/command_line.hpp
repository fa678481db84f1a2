// orlorun's command line: the options a person gives, read into a job request, and the molecule
// files they name read in.
#pragma once
#include <string>
#include <vector>

#include "frontend/cube_file.hpp"
#include "frontend/job.hpp"

namespace frontend {

extern const char *const kOrlorunUsage;
// The head of the usage, the synopsis and the methods, for orlorun run without arguments.
std::string OrlorunShortUsage();

struct CommandLine {
  JobRequest request;
  std::string program;       // --program ("" = beside orlorun)
  std::string moleculeFile;  // the positional MOLECULE.xyz ("" = none given)
  std::string reactantFile, productFile;
  std::string outputFile;    // --output: the final geometry as an XYZ file
  std::string trajectoryFile;  // --trajectory: the frames of a run as a multi-frame XYZ file
  std::string chargesFile;   // --charges: atomic charges, one per atom (MM2; point charges of --qm-atoms)
  std::string quantumAtoms;  // --qm-atoms: the list as given ("" = every atom is quantum)
  std::string restraintFile;  // --restrain: restraints, one per line
  bool plot = false;          // --plot: the planes of a finished job as a cube file
  PlotRequest plotRequest;
  bool json = false;
  bool progress = false;  // --progress: every status line of the back end on stderr
  bool quiet = false;     // --quiet: no status lines, not even on a terminal
  double stallSeconds = 0;  // --stall-limit: processor seconds without progress (0: no limit)
  bool help = false;
  bool version = false;
  bool unknownOption = false;  // the refusal names an unknown option: point to --help
};

// Reads the arguments (without the program name). Throws std::runtime_error with one line for a
// person when an option, a value or a combination of them cannot be run.
CommandLine ParseCommandLine(const std::vector<std::string> &args);

// Refuses, with one line, a path orlorun cannot write a file to (a directory, a file or directory
// without write permission, a directory that does not exist). what names the option.
void CheckWritablePath(const std::string &what, const std::string &path);

// Reads the molecule files the command line names into its request, finds their bonds and, for
// a transit without a start geometry, starts halfway between reactant and product. Throws
// std::runtime_error with one line.
void ReadMolecules(CommandLine &line);

}  // namespace frontend
