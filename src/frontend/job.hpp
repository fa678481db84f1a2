// A job as orlorun and the whole-job tests describe it, and the script that plays it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/molecule.hpp"
#include "frontend/params_files.hpp"
#include "frontend/peer.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"

namespace frontend {

// The methods a person can name, with the program that runs them and the method code it gets.
struct MethodInfo {
  const char *name;     // as orlorun takes it (any case)
  const char *program;  // the back end
  int code;             // method code (PELMO: the PELMO level; mechanics and EHT: 0)
};
const MethodInfo *FindMethod(const std::string &name);
std::string MethodNames();

// Optimisers by the short names orlorun takes, with their codes.
struct OptimizerName {
  const char *name;
  int code;
  const char *what;
};
inline constexpr int kOptimizerEigenvectorFollowing = 4;
// Uses no gradient: it converges on the energy change of a sweep (kcal/mol), and its cycles are
// sweeps of line searches along every direction.
inline constexpr int kOptimizerConjugateDirections = 5;
// The force field's own: Newton-Raphson steps on the 3x3 diagonal blocks of the Hessian (MM2 only).
inline constexpr int kOptimizerNewtonRaphson = 6;
inline constexpr OptimizerName kOptimizers[] = {
    {"sd", 0, "steepest descent"},          {"fr", 1, "Fletcher-Reeves"},
    {"pr", 2, "Polak-Ribiere"},             {"ef", kOptimizerEigenvectorFollowing, "eigenvector following"},
    {"cd", kOptimizerConjugateDirections, "conjugate directions"},
    {"nr", kOptimizerNewtonRaphson, "block-diagonal Newton-Raphson"},
};
// The code of an optimiser name (any case), -1 when unknown.
int OptimizerCode(const std::string &name);
// Tangents of a synchronous transit: linear or quadratic.
inline constexpr int kTangentLst = 0;
inline constexpr int kTangentQst = 1;

// Settings of a molecular-mechanics job a person can change.
inline constexpr int kMm2TermStretch = 0x1;  // bond stretching
inline constexpr int kMm2TermBend = 0x2;     // angle bending with stretch-bend and out-of-plane bending
inline constexpr int kMm2TermTorsion = 0x4;
inline constexpr int kMm2TermVdw = 0x8;
inline constexpr int kMm2TermElectrostatics = 0x10;
inline constexpr int kMm2AllTerms = 0x1f;
enum class Mm2Electrostatics { kBondDipoles, kCharges };
enum class Mm2Cutoff { kNone = 0, kSwitched = 1, kShifted = 2 };
struct Mm2Settings {
  int terms = kMm2AllTerms;  // kMm2Term* bits
  Mm2Electrostatics electrostatics = Mm2Electrostatics::kBondDipoles;
  std::vector<double> charges;  // one per atom (electrons) with kCharges
  Mm2Cutoff cutoff = Mm2Cutoff::kNone;
  double innerCutoff = 8.0;   // A, where the switched cut-off starts to act
  double outerCutoff = 12.0;  // A, beyond which pairs are left out
  bool periodicBox = false;
  double box[3] = {0, 0, 0};  // edges, A
};

inline constexpr double kDefaultScfConvergence = 0.00001;  // kcal/mol
inline constexpr int kDefaultScfCycles = 500;
inline constexpr int kCINone = 0, kCISingles = 1, kCIMicrostates = 2;
// Active orbitals when only --ci is given: HOMO-1, HOMO, LUMO, LUMO+1 (fewer when the molecule has fewer).
inline constexpr int kDefaultCIOccupied = 2, kDefaultCIVirtual = 2;

inline constexpr double kMaxFieldStrength = 1.0;

using RestraintLists = std::array<std::vector<RestraintRecord>, NUM_RESTRAINT_KINDS>;

struct JobRequest {
  const MethodInfo *method = nullptr;
  // none (settings only, nothing computed), single-point, optimize, dynamics, free-energy,
  // vibrations, transition-state, transit, langevin, monte-carlo
  std::string task = "single-point";
  int charge = 0;
  int multiplicity = 1;
  bool uhf = false;
  std::string paramsDir;  // the project's parameter files ("" = DefaultParamsDir())
  std::string batchDir;   // batch mode when set
  int batchIndex = 0;
  // The back end's print level: 1 logs the final orbitals, 0 only the results. orlorun asks for
  // 0, since it prints the results itself and a large molecule's orbitals run to millions of lines.
  int printLevel = 1;
  InputMolecule molecule;  // the start geometry of the geometry tasks

  // Geometry tasks (optimize, transition-state, transit).
  int optimizer = kOptimizerEigenvectorFollowing;  // optimize: one of kOptimizers' codes
  int followMode = 1;        // transition-state: Hessian mode climbed, from 1; 0 the lowest at every cycle
  bool hessianOnly = false;  // transition-state: compute and show the Hessian's eigenvalues, no search
  int tangent = kTangentQst; // transit: kTangentLst or kTangentQst
  int maxCycles = 200;
  // At convergence: the RMS gradient, kcal/(mol A); for conjugate directions the energy change of
  // a sweep, kcal/mol.
  double gradientLimit = 0.1;
  InputMolecule reactant, product;  // transit: the two ends, same atoms in the same order

  // Dynamics, Langevin dynamics and Monte Carlo. Left empty, the default of the task and method
  // (DynamicsStep, RunLength).
  double temperature = 300.0;      // K: start temperature of the dynamics, bath of Langevin and Monte Carlo
  std::optional<double> runTime;   // dynamics, langevin: ps (default 1)
  std::optional<double> sweeps;    // monte-carlo: sweeps over every atom (default 1000)
  std::optional<double> stepSize;  // dynamics, langevin: time step, ps; monte-carlo: largest move per axis, A
  double friction = 5.0;       // langevin: 1/ps
  int seed = 150889;           // random numbers of the start velocities, the noise and the moves
  int refresh = 10;            // steps (sweeps) between two reports, each a frame of the trajectory

  // Mixed model (--qm-atoms): the 0-based atoms of the quantum region, ascending; every other atom
  // is a classical point charge, pointCharges[i] (electrons, one per atom). Empty: all atoms are quantum.
  std::vector<int> quantumAtoms;
  std::vector<double> pointCharges;

  // Restraints (--restrain), sent when restrained is set: 0-based atoms, angles in radians.
  bool restrained = false;
  RestraintLists restraints;

  // An applied uniform electric field along one molecular axis (0 x, 1 y, 2 z; -1 none), in
  // atomic units, at most kMaxFieldStrength in magnitude; the quantum back ends add a second one
  // along another axis (fieldAxis2, -1 none), the force field takes the first only.
  int fieldAxis = -1;
  double fieldStrength = 0;
  int fieldAxis2 = -1;
  double fieldStrength2 = 0;

  // The SCF of the semi-empirical methods.
  double scfConvergence = kDefaultScfConvergence;  // kcal/mol: the change of energy between two cycles at convergence
  int scfCycles = kDefaultScfCycles;               // most SCF cycles of one calculation

  // Configuration interaction (semi-empirical methods, RHF): kCINone, kCISingles or kCIMicrostates,
  // over ciOccupied occupied and ciVirtual unoccupied orbitals; with ciWindow those counts are the
  // orbitals whose energies lie in [ciWindowMin, ciWindowMax] eV (ResolveCIWindow).
  int ciMethod = 0;
  int ciOccupied = -1, ciVirtual = -1;  // -1: not given
  bool ciWindow = false;
  double ciWindowMin = 0, ciWindowMax = 0;  // eV
  int ciRoot = 0;  // the CI root a conjugate-directions optimisation minimises (0: the ground state)

  // Molecular mechanics (MM2).
  Mm2Settings mm2;
  // Print the gradient of every atom in the report (when the back end sent one).
  bool showGradients = false;
};

// The tasks that move the atoms and report a final geometry.
bool MovesAtoms(const JobRequest &request);
// Dynamics, Langevin dynamics and Monte Carlo: runs that report a trajectory, frame by frame.
bool SamplesTrajectory(const JobRequest &request);
// The time step (ps) or, for Monte Carlo, the largest move (A) of a run: the request's, else the
// default of its task and method.
double DynamicsStep(const JobRequest &request);
// ps of a dynamics or Langevin run, sweeps of a Monte Carlo run: the request's, else the default.
double RunLength(const JobRequest &request);
// Refuses, with one line for a person, run settings out of range: a step not above 0, a negative
// temperature or friction, a refresh period below 1, a seed below 1, a run of no step or of more
// than kMaxRunSteps.
void CheckDynamicsTask(const JobRequest &request);
inline constexpr double kMaxRunSteps = 1e8;
// The run settings of the compute record (seed, temperatures, run time, step, friction, refresh
// period) from a request; refuses as CheckDynamicsTask does.
void FillRunSettings(const JobRequest &request, ComputeInfoRecord &compute);
// Refuses, with one line for a person, SCF, print and CI settings out of range or that the task,
// the Hartree-Fock kind or one another cannot take.
void CheckScfAndCI(const JobRequest &request);
inline constexpr double kMaxScfConvergence = 1.0;  // kcal/mol
// A smaller change between two cycles is lost in the rounding of a total energy of some
// thousands of kcal/mol (about 1e-12 of it), so the SCF could never meet it.
inline constexpr double kMinScfConvergence = 1e-10;  // kcal/mol
inline constexpr int kMaxScfCycles = 100000;
inline constexpr int kMaxPrintLevel = 8;
// The log level the back end is asked for: the request's, but at least 1 for an interactive
// microstate CI, whose states the back end gives only as a table in its log (the report shows
// them and leaves the rest of that log out when the request asked for level 0).
int LogLevelSent(const JobRequest &request);
inline constexpr int kMaxCIOrbitals = 100;
// Refuses, with one line for a person, what a geometry task cannot run: limits out of range, a
// follow mode beyond the molecule's coordinates, and for a transit ends that do not match the
// start geometry atom for atom or that coincide.
void CheckGeometryTask(const JobRequest &request);
// The start of a transit when none is given: halfway between reactant and product.
InputMolecule TransitMidpoint(const InputMolecule &reactant, const InputMolecule &product);

// Calculation type of a task name; -1 for "none" (nothing calculated); throws for an unknown one.
int CalculationType(const std::string &task);
// The tasks that the method's back end computes, comma-separated (without a method: those some
// back end computes).
std::string TaskNames(const MethodInfo *method = nullptr);
// Whether the method's back end computes the task (false for an unknown one).
bool TaskRuns(const MethodInfo &method, const std::string &task);

// Everything a semi-empirical back end receives in one job, as records. SemiJobOf fills it
// from a request; tests change any field before ScriptOf turns it into messages.
struct SemiJob {
  bool ndoEdition = true;      // the edition the parameter block is laid out for
  bool foreign = false;        // bodies in the other byte order (headers stay ours)
  int32_t probe = BYTE_ORDER_PROBE;
  int32_t methodWord = 0;
  int32_t blockCode = 0;       // method code whose block layout is sent (0: no block)
  ParameterTables tables;      // rows by element slot - 1
  ParameterSources sources;    // the file, lines and columns the element rows were read from
  std::vector<Mindo3Pair> pairs;  // sent after the block when blockCode is 3
  uint32_t debugWord = 0;
  std::vector<unsigned char> batchDirectory;  // answered in batch mode (mode 1), as is
  QuantumInfoRecord quantum;
  ComputeInfoRecord compute;
  std::vector<AtomWireRecord> atoms;
  std::array<std::vector<RestraintRecord>, NUM_RESTRAINT_KINDS> restraints;  // sent when compute.fRestraints
  TaskMessage task;
  std::vector<double> geoR, geoP;  // sent after the task for calculation type 6
  std::vector<double> velocities;  // natoms triples, sent last when not empty
};

// The job of a request; throws std::runtime_error with a line for a person.
SemiJob SemiJobOf(const JobRequest &request);
// The messages of a job in the order the back end pulls them.
Script ScriptOf(const SemiJob &job);
// Refuses, with one line for a person ("AM1 has no parameters for Ti"), an atom whose element has
// no Slater exponents in the parameters the job sends: the back end would stop at it.
void CheckElementParameters(const JobRequest &request, const SemiJob &job);
// The same for a semi-empirical request before its job is built, its method's parameter file read
// for it, after the PELMO methods' atom types: the elements' faults before any other of the job.
void CheckMethodElements(const JobRequest &request);

// The blocks of the job in the order the back end pulls them.
Script BuildJob(const JobRequest &request);

// The wire record of input atom i (0-based): selected, molecule 1, the element's mass.
// Throws for more bonded neighbours than a record holds.
AtomWireRecord AtomWireOf(const InputAtom &in, int i);
// The task of one node over every atom of the molecule: positions 1 to atoms, orbitals 1 to
// orbitals.
TaskMessage WholeMoleculeTask(int atoms, int orbitals, int charge, int multiplicity, int method);
// The atom records and the task of a quantum job: every atom in the quantum region, or with
// request.quantumAtoms only those, the others unselected and carrying request.pointCharges (the
// back end makes a classical atom bonded to the region a capping atom). orbitalsOf gives an atom's
// orbital count; the task covers the quantum atoms' orbitals.
struct QuantumAtoms {
  std::vector<AtomWireRecord> atoms;
  TaskMessage task;
};
QuantumAtoms QuantumAtomsOf(const JobRequest &request, int method, const std::function<int(int atom)> &orbitalsOf);
// The atom count, atom blocks and the restraint counts and blocks (when restraints is given).
void AppendAtomsAndRestraints(Script &s, const std::vector<AtomWireRecord> &atoms, const RestraintLists *restraints,
                              bool foreign);
// The same followed by the task message, as the back ends with a task pull them.
void AppendMolecule(Script &s, const std::vector<AtomWireRecord> &atoms, const RestraintLists *restraints,
                    const TaskMessage &task, bool foreign);
// The blocks after the parameters, as every back end with quantum settings takes them: the
// pushed debug word, the batch directory in batch mode, QuantumInfo and ComputeInfo.
void AppendSettings(Script &s, uint32_t debugWord, const std::vector<unsigned char> &batchDirectory,
                    const QuantumInfoRecord &quantum, const ComputeInfoRecord &compute, bool foreign);

// Pieces of a block as the back ends pull them: at most `piece` bytes each.
std::vector<std::vector<unsigned char>> SplitBlock(const std::vector<unsigned char> &block, size_t piece);
// The debug word: level (bits 28-31), mode (24-27), batch index (0-23).
uint32_t DebugWord(int level, int mode, int batchIndex);
// The batch directory message: the path, a separator when it lacks one, and the zero.
std::vector<unsigned char> BatchDirectoryMessage(const std::string &dir);
// Atomic mass (amu) of element z, 0 outside 1-105.
double ElementMass(int z);

}  // namespace frontend
