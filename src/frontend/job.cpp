/*
 * Checks a request, fills in its defaults and turns it into the ordered messages that a back end
 * pulls. BuildJob chooses the path by the method's program: extended Hueckel and the force field
 * have builders elsewhere, while the semi-empirical methods go through SemiJobOf, then
 * CheckElementParameters, then ScriptOf. SemiJobOf gathers parameters, settings, atoms and task in
 * one SemiJob, and ScriptOf only encodes it. The checks throw std::runtime_error with a message
 * worded for the command line. The order of the calls in the script functions is the order of the
 * messages, so moving one changes the protocol.
 */
#include "frontend/job.hpp"

#include "frontend/pelmo_types.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "frontend/eht_job.hpp"
#include "frontend/mm2_job.hpp"
#include "frontend/params_files.hpp"
#include "frontend/pelmo_types.hpp"

namespace frontend {

namespace {

// A code has a meaning only together with its program: CNDO and PELMO1 both have 1. The names must
// be upper case without punctuation, because FindMethod compares them with a name reduced to that
// form. It also hands out pointers into this array, which stay valid for the whole run.
const MethodInfo kMethods[] = {
    {"CNDO", "orlondo", 1},   {"INDO", "orlondo", 2},    {"MINDO3", "orlondo", 3},  {"MNDO", "orlondo", 4},
    {"AM1", "orlondo", 5},    {"RM1", "orlondo", 6},     {"PM3", "orlondo", 7},     {"ZINDO1", "orlondo", 8},
    {"ZINDOS", "orlondo", 9}, {"MNDOD", "orlondo", 10},  {"PELMO1", "orlopelmo", 1}, {"PELMO2", "orlopelmo", 2},
    {"PELMO3", "orlopelmo", 3}, {"EHT", "orloeht", 0},   {"MM2", "orlovarmex", 0},
};

// The tasks with their calculation types and the back ends that compute them. The extended-Hueckel
// back end answers every calculation type with one single point; the force field runs no
// transition-state search or transit; no back end computes free energies.
struct TaskName {
  const char *name;
  int calType;
  bool semi, mm2, eht;  // computed by the semi-empirical back ends, the force field, extended Hueckel
};
// The type -1 of "none" asks for no calculation, so a script ends after the settings.
// "free-energy" has a type but no back end: CalculationType accepts the name, while TaskRuns
// answers false for it with every method.
const TaskName kTasks[] = {
    {"none", -1, true, true, true},          {"single-point", 0, true, true, true},
    {"optimize", 1, true, true, false},      {"transition-state", 5, true, false, false},
    {"transit", 6, true, false, false},      {"vibrations", 4, true, true, false},
    {"dynamics", 2, true, true, false},      {"langevin", 7, true, true, false},
    {"monte-carlo", 8, true, true, false},   {"free-energy", 3, false, false, false},
};

// Without a method, a task counts when at least one back end computes it. A program that is
// neither the force field nor extended Hueckel is taken as semi-empirical.
bool Runs(const TaskName &t, const MethodInfo *m) {
  if (!m) return t.semi || t.mm2 || t.eht;
  const std::string program = m->program;
  return program == "orlovarmex" ? t.mm2 : program == "orloeht" ? t.eht : t.semi;
}

// Standard atomic weights (amu); mass numbers of the longest-lived isotopes where none exists.
const double kMass[105] = {
    1.008,  4.0026, 6.94,   9.0122, 10.81,  12.011, 14.007, 15.999, 18.998, 20.180, 22.990, 24.305, 26.982,
    28.085, 30.974, 32.06,  35.45,  39.948, 39.098, 40.078, 44.956, 47.867, 50.942, 51.996, 54.938, 55.845,
    58.933, 58.693, 63.546, 65.38,  69.723, 72.630, 74.922, 78.971, 79.904, 83.798, 85.468, 87.62,  88.906,
    91.224, 92.906, 95.95,  98.0,   101.07, 102.91, 106.42, 107.87, 112.41, 114.82, 118.71, 121.76, 127.60,
    126.90, 131.29, 132.91, 137.33, 138.91, 140.12, 140.91, 144.24, 145.0,  150.36, 151.96, 157.25, 158.93,
    162.50, 164.93, 167.26, 168.93, 173.05, 174.97, 178.49, 180.95, 183.84, 186.21, 190.23, 192.22, 195.08,
    196.97, 200.59, 204.38, 207.2,  208.98, 209.0,  210.0,  222.0,  223.0,  226.0,  227.0,  232.04, 231.04,
    238.03, 237.0,  244.0,  243.0,  247.0,  247.0,  251.0,  252.0,  257.0,  258.0,  259.0,  266.0,  267.0,
    268.0,
};

// Valence orbitals of an element in the semi-empirical back ends. The NDDO methods give an
// element whose row holds a d shell (Udd, betaD and zetaD all non-zero) nine orbitals.
int Orbitals(int z, const std::vector<double> &kelvo) {
  // The size test makes sure that the whole row z - 1 of 25 values lies in the table before it is
  // read. An empty table fails it for every element, and the ranges below then decide alone;
  // SemiJobOf uses this for methods that derive no d parameters.
  if (z >= 1 && static_cast<size_t>(z) * 25 <= kelvo.size()) {
    const double *row = &kelvo[static_cast<size_t>(z - 1) * 25];
    if (std::fabs(row[2]) > 1e-5 && std::fabs(row[5]) > 1e-5 && std::fabs(row[8]) > 1e-5) return 9;
  }
  if (z <= 2) return 1;
  // The ranges end at 29, 47 and 79, so zinc, cadmium and mercury fall through to four orbitals
  // here, whereas the extended-Hueckel counter gives them nine. The orbital total of the task
  // depends on this difference.
  if ((z >= 21 && z <= 29) || (z >= 39 && z <= 47) || z == 57 || (z >= 72 && z <= 79) || z == 89 || z >= 104) return 9;
  if ((z >= 58 && z <= 71) || (z >= 90 && z <= 103)) return 16;
  return 4;
}

// Drops everything but letters and digits and raises the case, so "MNDO/d" becomes "MNDOD". The
// casts to unsigned char are needed because the character functions are undefined for negative
// values, which a plain char can hold.
std::string Canonical(const std::string &s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void Append(std::vector<unsigned char> &to, const std::vector<unsigned char> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

const MethodInfo *FindMethod(const std::string &name) {
  // The other names chemists write (CNDO/2, INDO/S), compared as the names are.
  static const std::pair<const char *, const char *> kAliases[] = {{"CNDO2", "CNDO"}, {"INDOS", "ZINDOS"}};
  // The name is reduced first, then an alias is replaced, then the table is searched: "cndo/2"
  // becomes "CNDO2", then "CNDO". "INDO/S" ends as "ZINDOS" the same way, and does not match plain
  // INDO.
  std::string want = Canonical(name);
  for (const auto &[alias, method] : kAliases)
    if (want == alias) want = method;
  for (const MethodInfo &m : kMethods)
    if (want == m.name) return &m;
  // An unknown name gives null and no exception, so a caller must test the pointer before it reads
  // the method.
  return nullptr;
}

std::string MethodNames() {
  // As the literature writes them.
  return "CNDO/2, INDO, MINDO/3, MNDO, AM1, RM1, PM3, ZINDO/S, MNDO/d, PELMO1, PELMO2, PELMO3 (semi-empirical), EHT "
         "(extended Hueckel), MM2 (force field); any case, with or without the slash; ZINDO/1 too, from a parameter "
         "table of your own (--params DIR with DIR/zindo1.tsv)";
}

// The result -1 is a valid answer, that of "none", and not a sign of failure; an unknown name
// throws. Callers therefore test for calType >= 0 before they ask for a calculation.
int CalculationType(const std::string &task) {
  for (const TaskName &t : kTasks)
    if (task == t.name) return t.calType;
  throw std::runtime_error("unknown task '" + task + "'; known: " + TaskNames());
}

// Lists the tasks in table order, leaving out those the method cannot run. For EHT the result is
// "none, single-point".
std::string TaskNames(const MethodInfo *method) {
  std::string s;
  for (const TaskName &t : kTasks) {
    if (!Runs(t, method)) continue;
    if (!s.empty()) s += ", ";
    s += t.name;
  }
  return s;
}

bool TaskRuns(const MethodInfo &method, const std::string &task) {
  for (const TaskName &t : kTasks)
    if (task == t.name) return Runs(t, &method);
  return false;
}

// Only the case is ignored here, unlike in method names, where punctuation is dropped too. An
// unknown name gives -1, and it is up to the caller to report it.
int OptimizerCode(const std::string &name) {
  std::string want;
  for (char c : name) want += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const OptimizerName &o : kOptimizers)
    if (want == o.name) return o.code;
  return -1;
}

// A transition-state request that wants only the Hessian leaves the geometry as it is and so does
// not count. Dynamics and Monte Carlo are not included either; SamplesTrajectory answers for them.
bool MovesAtoms(const JobRequest &req) {
  return req.task == "optimize" || req.task == "transit" || (req.task == "transition-state" && !req.hessianOnly);
}

bool SamplesTrajectory(const JobRequest &req) {
  return req.task == "dynamics" || req.task == "langevin" || req.task == "monte-carlo";
}

namespace {

// A request without a method counts as not being a force-field one, so the defaults below fall to
// the quantum values.
bool ForceField(const JobRequest &req) { return req.method && std::string(req.method->program) == "orlovarmex"; }

// Defaults of a run: a 1 fs time step over 1 ps; Monte Carlo 1000 sweeps (10 under the quantum
// methods), moving each atom by up
// to 0.05 A per axis under the force field (about the move of a C-H stretch that costs kT at
// 300 K), 0.001 under the quantum methods.
constexpr double kDefaultTimeStep = 0.001;  // ps
constexpr double kDefaultRunTime = 1.0;     // ps
constexpr double kDefaultMm2Sweeps = 1000;
constexpr double kDefaultQuantumSweeps = 10;  // each sweep takes two SCFs per atom
constexpr double kDefaultMm2Move = 0.05;    // A
constexpr double kDefaultQuantumMove = 0.001;

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// The result has two units: ps for the time step of dynamics, A for the largest move of Monte
// Carlo. A value given by the user is returned unchecked; CheckDynamicsTask is the place that
// tests it.
double DynamicsStep(const JobRequest &req) {
  if (req.stepSize) return *req.stepSize;
  if (req.task != "monte-carlo") return kDefaultTimeStep;
  return ForceField(req) ? kDefaultMm2Move : kDefaultQuantumMove;
}

// The result is a number of sweeps for Monte Carlo and a time in ps for other tasks. Only the
// setting that belongs to the task is read, so a run time given with Monte Carlo has no effect
// here.
double RunLength(const JobRequest &req) {
  if (req.task == "monte-carlo") return req.sweeps ? *req.sweeps : ForceField(req) ? kDefaultMm2Sweeps : kDefaultQuantumSweeps;
  return req.runTime ? *req.runTime : kDefaultRunTime;
}

// Tests the values after the defaults are filled in, so it sees the same step and length that
// FillRunSettings sends. Tasks that sample no trajectory pass without a test of these settings.
void CheckDynamicsTask(const JobRequest &req) {
  if (!SamplesTrajectory(req)) return;
  const bool mc = req.task == "monte-carlo";
  const double step = DynamicsStep(req), length = RunLength(req);
  // The finite test is needed beside the comparison: NaN compares false with everything, so "step
  // <= 0" alone would let it through. The other limits in this function are built the same way.
  if (!std::isfinite(step) || step <= 0)
    throw std::runtime_error(std::string("--step must be a number above 0 (") + (mc ? "A, the largest move" : "ps, the time step") +
                             "), not " + Number(step));
  if (mc && step > 10) throw std::runtime_error("--step of Monte Carlo is the largest move of an atom per axis; at most 10 A, not " + Number(step));
  if (!std::isfinite(req.temperature) || req.temperature < 0 || req.temperature > 1e6)
    throw std::runtime_error("--temperature must be a number of kelvin from 0 to 1e6, not " + Number(req.temperature));
  if (!std::isfinite(req.friction) || req.friction < 0 || req.friction > 1e6)
    throw std::runtime_error("--friction must be a number from 0 to 1e6 (1/ps), not " + Number(req.friction));
  if (req.seed < 1) throw std::runtime_error("--seed must be a whole number from 1 to 2147483647, not " + std::to_string(req.seed));
  if (req.refresh < 1) throw std::runtime_error("--refresh must be 1 or more (steps between two frames), not " + std::to_string(req.refresh));
  if (req.refresh > kMaxRunSteps) throw std::runtime_error("--refresh must be at most 1e8, not " + std::to_string(req.refresh));
  if (mc) {
    // The sweep count travels as a double, so a fraction must be refused explicitly: 2.5 differs
    // from its floor 2 and throws, 1000 passes.
    if (!std::isfinite(length) || length < 1 || length != std::floor(length))
      throw std::runtime_error("--sweeps must be a whole number of 1 or more, not " + Number(length));
    if (length > kMaxRunSteps) throw std::runtime_error("--sweeps must be at most 1e8, not " + Number(length));
    return;
  }
  if (!std::isfinite(length) || length <= 0) throw std::runtime_error("--run-time must be a number of ps above 0, not " + Number(length));
  // The step is known to be above 0 by now, so the division is defined. With the defaults, 1 ps
  // over 0.001 ps gives 1000 steps; a run time of 0.0005 ps gives 0.5 and is refused.
  if (length / step < 1)
    throw std::runtime_error("--run-time " + Number(length) + " ps is shorter than one step of " + Number(step) + " ps");
  if (length / step > kMaxRunSteps)
    throw std::runtime_error("--run-time " + Number(length) + " ps takes more than 1e8 steps of " + Number(step) +
                             " ps; give a longer --step or a shorter --run-time");
}

namespace {

// Pairs the atoms by their index and does not superimpose the two geometries, so a shifted or
// turned copy counts as different. Surplus atoms of the longer list are ignored, which is why
// AtomMismatch has to run first.
double SquaredDistance(const InputMolecule &a, const InputMolecule &b) {
  double s = 0;
  for (size_t i = 0; i < a.atoms.size() && i < b.atoms.size(); ++i) {
    const InputAtom &p = a.atoms[i], &q = b.atoms[i];
    s += (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z_ - q.z_) * (p.z_ - q.z_);
  }
  return s;
}

// Two geometries closer than this (sum of squared displacements, A^2) count as the same.
constexpr double kSameGeometry = 1e-8;

// Why geometry b cannot stand beside a in a transit ("" when it can): the same elements in the
// same order.
std::string AtomMismatch(const InputMolecule &a, const char *aRole, const InputMolecule &b, const char *bRole) {
  const std::string tail = "; a transit needs the same atoms in the same order in the reactant, the product and the start";
  // The counts must be compared before the elements, since the loop below indexes both lists with
  // the size of the first. Atom numbers in the message start at 1.
  if (a.atoms.size() != b.atoms.size())
    return std::string(bRole) + " has " + std::to_string(b.atoms.size()) + " atoms, " + aRole + " " +
           std::to_string(a.atoms.size()) + tail;
  for (size_t i = 0; i < a.atoms.size(); ++i)
    if (a.atoms[i].z != b.atoms[i].z)
      return "atom " + std::to_string(i + 1) + " is " + ElementSymbol(a.atoms[i].z) + " in " + aRole + " but " +
             ElementSymbol(b.atoms[i].z) + " in " + bRole + tail;
  return "";
}

// Vibrational modes of a molecule: 3N - 5 when its atoms lie on a line, else 3N - 6.
int VibrationalModes(const InputMolecule &m) {
  // Draws a line from the first atom to the atom farthest from it, then tests how far every atom
  // lies off that line. The farthest atom is chosen because a short base would make the direction
  // sensitive to small errors in the coordinates.
  const size_t n = m.atoms.size();
  if (n < 2) return 0;
  const InputAtom &a = m.atoms[0];
  size_t far = 1;
  // Starting below zero makes the first candidate win even when it sits exactly on atom 0. If all
  // atoms coincide, best ends at 0, the division below is skipped and the molecule counts as
  // linear.
  double best = -1;
  for (size_t i = 1; i < n; ++i) {
    const InputAtom &b = m.atoms[i];
    const double d = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z_ - a.z_) * (b.z_ - a.z_);
    if (d > best) best = d, far = i;
  }
  const InputAtom &b = m.atoms[far];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z_ - a.z_;
  bool linear = true;
  for (const InputAtom &c : m.atoms) {
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z_ - a.z_;
    // The length of this cross product is the base length times the distance from the line, so its
    // square divided by best, the squared base length, leaves the squared distance.
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    // Distance of c from the line, squared, against 0.01 A.
    if (best > 0 && (cx * cx + cy * cy + cz * cz) / best > 1e-4) linear = false;
  }
  // Bent water gives 9 - 6 = 3 modes, linear carbon dioxide 9 - 5 = 4. CheckGeometryTask uses the
  // number as the upper limit of --follow-mode.
  return static_cast<int>(3 * n) - (linear ? 5 : 6);
}

}  // namespace

// The check comes first, so a refused request leaves the record untouched. The one temperature of
// the request fills the start, simulation and final fields alike. Other tasks get the same fields
// filled, with defaults where nothing was given, and rStepSize and rRunTime have the units that
// DynamicsStep and RunLength give them.
void FillRunSettings(const JobRequest &req, ComputeInfoRecord &c) {
  CheckDynamicsTask(req);
  c.nRandomSeed = req.seed;
  c.rStartTemperature = c.rSimulationTemperature = c.rFinalTemperature = req.temperature;
  c.rRunTime = RunLength(req);
  c.rStepSize = DynamicsStep(req);
  c.rTemperatureStep = 10.0;
  c.rFrictionCoefficient = req.friction;
  c.nRefreshCycles = req.refresh;
}

void CheckGeometryTask(const JobRequest &req) {
  const int calType = CalculationType(req.task);
  // Only optimisation (1), the transition-state search (5) and the transit (6) use these settings;
  // for other tasks even odd values pass.
  if (calType != 1 && calType != 5 && calType != 6) return;
  if (req.maxCycles < 1) throw std::runtime_error("--max-cycles must be 1 or more, not " + std::to_string(req.maxCycles));
  if (req.maxCycles > kMaxRunSteps) throw std::runtime_error("--max-cycles must be at most 1e8, not " + std::to_string(req.maxCycles));
  if (!std::isfinite(req.gradientLimit) || req.gradientLimit <= 0) {
    char value[40];
    std::snprintf(value, sizeof value, "%g", req.gradientLimit);
    // The conjugate-directions optimiser has its limit in units of energy, the others in units of
    // gradient, so the message must name the unit that fits the chosen optimiser.
    const bool energy = calType == 1 && req.optimizer == kOptimizerConjugateDirections;
    throw std::runtime_error(std::string("--gradient-limit must be a finite number above 0 (") +
                             (energy ? "kcal/mol" : "kcal/(mol A)") + "), not " + value);
  }
  // An optimisation needs nothing beyond a known optimiser, so it leaves here. The tests of modes,
  // atom count and end geometries below are for the two saddle-point tasks.
  if (calType == 1) {
    bool known = false;
    for (const OptimizerName &o : kOptimizers) known = known || o.code == req.optimizer;
    if (!known) throw std::runtime_error("unknown optimiser code " + std::to_string(req.optimizer));
    return;
  }
  const int modes = VibrationalModes(req.molecule);
  if (req.molecule.atoms.size() < 2)
    throw std::runtime_error(std::string(calType == 5 ? "a transition-state search" : "a transit") + " needs at least two atoms");
  if (calType == 5) {
    // Mode 0 is accepted as the lowest mode, and the explicit ones count from 1: water takes 0 to
    // 3. With hessianOnly no mode is followed, so only a negative number is refused.
    if (req.followMode < 0 || (!req.hessianOnly && req.followMode > modes))
      throw std::runtime_error("--follow-mode must be 0 (the lowest mode) or 1 to " + std::to_string(modes) +
                               ", the vibrational modes of this molecule, not " + std::to_string(req.followMode));
    return;
  }
  if (req.tangent != kTangentLst && req.tangent != kTangentQst)
    throw std::runtime_error("unknown tangent code " + std::to_string(req.tangent));
  if (req.reactant.atoms.empty() || req.product.atoms.empty())
    throw std::runtime_error("a transit needs --reactant R.xyz and --product P.xyz");
  // Both comparisons use the reactant as reference, so when neither finds a difference all three
  // geometries have the same elements in the same order. The distance tests below and the
  // flattened coordinates in SemiJobOf depend on that.
  for (const std::string &why : {AtomMismatch(req.reactant, "the reactant", req.product, "the product"),
                                 AtomMismatch(req.reactant, "the reactant", req.molecule, "the start geometry")})
    if (!why.empty()) throw std::runtime_error(why);
  // The limit applies to the sum over all atoms: one atom moved by 0.001 A gives 1e-6 and already
  // counts as a different geometry, one moved by 0.00001 A gives 1e-10 and does not.
  if (SquaredDistance(req.reactant, req.product) < kSameGeometry)
    throw std::runtime_error("the reactant and the product are the same geometry; a transit needs two different ones");
  // At a minimum the gradient gives the climb no direction, and the quadratic tangent is not
  // defined there: the start must lie between the two ends.
  for (const InputMolecule *end : {&req.reactant, &req.product})
    if (SquaredDistance(*end, req.molecule) < kSameGeometry)
      throw std::runtime_error(std::string("the start geometry is the ") + (end == &req.reactant ? "reactant" : "product") +
                               "; a transit needs a start between them (leave the start out for the midpoint)");
}

InputMolecule TransitMidpoint(const InputMolecule &reactant, const InputMolecule &product) {
  // This has to come before the averaging, which reads the product with the indices of the
  // reactant. It also means that the result passes the atom comparison in CheckGeometryTask.
  const std::string why = AtomMismatch(reactant, "the reactant", product, "the product");
  if (!why.empty()) throw std::runtime_error(why);
  InputMolecule m;
  m.title = "midpoint of reactant and product";
  m.atoms = reactant.atoms;
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const InputAtom &p = product.atoms[i];
    InputAtom &a = m.atoms[i];
    a.x = 0.5 * (a.x + p.x);
    a.y = 0.5 * (a.y + p.y);
    a.z_ = 0.5 * (a.z_ + p.z_);
    // The atoms start as copies of the reactant's and keep their element and mass, but its bond
    // list need not hold halfway to the product, so it is emptied.
    a.bonds.clear();
  }
  return m;
}

// An element outside 1 to 105 gives 0 and raises no error, so a caller that divides by the mass
// must test it.
double ElementMass(int z) { return z >= 1 && z <= 105 ? kMass[z - 1] : 0.0; }

// Packs three fields into 32 bits: the level in the top four, the mode in the next four, the batch
// index in the low 24. Mode 1 with index 5 gives 0x01000005. AppendSettings reads the mode back
// from bits 24 to 27, so the two must change together.
uint32_t DebugWord(int level, int mode, int batchIndex) {
  return (static_cast<uint32_t>(level & 0xF) << 28) | (static_cast<uint32_t>(mode & 0xF) << 24) |
         (static_cast<uint32_t>(batchIndex) & 0xFFFFFFu);
}

// Makes sure of a closing slash and ends the text with a zero byte: "out" becomes the five bytes
// of "out/" and its terminator. The builders call it only for a directory that is not empty.
std::vector<unsigned char> BatchDirectoryMessage(const std::string &dir) {
  std::string d = dir;
  if (d.empty() || d.back() != '/') d += '/';
  std::vector<unsigned char> out(d.begin(), d.end());
  out.push_back(0);
  return out;
}

// Cuts a block into pieces of the given size, the last one shorter if needed: 10 bytes in pieces
// of 4 give 4, 4 and 2. An empty block gives no piece and hence no message. The piece size must be
// above 0, or the loop would not advance.
std::vector<std::vector<unsigned char>> SplitBlock(const std::vector<unsigned char> &block, size_t piece) {
  std::vector<std::vector<unsigned char>> out;
  for (size_t at = 0; at < block.size(); at += piece) {
    const size_t n = std::min(piece, block.size() - at);
    out.emplace_back(block.begin() + static_cast<long>(at), block.begin() + static_cast<long>(at + n));
  }
  return out;
}

// The index i counts from 0, the number on the wire from 1. In the input atom z is the element and
// z_ the coordinate, whereas z of the wire record is the coordinate. Each atom starts as selected;
// QuantumAtomsOf clears that for point charges.
AtomWireRecord AtomWireOf(const InputAtom &in, int i) {
  AtomWireRecord a;
  a.number = i + 1;
  a.atnum = in.z;
  a.molecule = 1;
  a.selected = 1;
  // The count is tested before the copy, because the loop below writes one entry of the record for
  // each neighbour.
  if (in.bonds.size() > MAX_BONDS)
    throw std::runtime_error("atom " + std::to_string(i + 1) + " has more than 12 bonded neighbours");
  a.nbonds = static_cast<int32_t>(in.bonds.size());
  for (size_t k = 0; k < in.bonds.size(); ++k) a.bonds[k] = in.bonds[k];
  a.x = in.x;
  a.y = in.y;
  a.z = in.z_;
  // A mass given with the atom, such as that of an isotope, takes precedence; 0 or less means the
  // standard weight.
  a.mass = in.mass > 0 ? in.mass : ElementMass(in.z);
  return a;
}

// All ranges are counted from 1 and include their end. The orbital total must come from the same
// atoms as the atom count, since it sets both the last column and the size of the local matrices.
TaskMessage WholeMoleculeTask(int atoms, int orbitals, int charge, int multiplicity, int method) {
  TaskMessage t;
  t.iatbegin = 1;
  t.iatend = atoms;
  t.icolbegin = 1;
  t.icolend = orbitals;
  t.MaxLocalOrbitals = orbitals;
  t.MaxLocalAtoms = atoms;
  t.charge = charge;
  t.multip = multiplicity;
  t.method = method;
  for (int i = 1; i <= atoms; ++i) t.indexreal.push_back(i);
  return t;
}

QuantumAtoms QuantumAtomsOf(const JobRequest &req, int method, const std::function<int(int atom)> &orbitalsOf) {
  const int n = static_cast<int>(req.molecule.atoms.size());
  const bool mixed = !req.quantumAtoms.empty();
  // One charge is required for each atom, quantum atoms included, so that the list can be indexed
  // by atom number; the entries of quantum atoms are not used.
  if (mixed && req.pointCharges.size() != static_cast<size_t>(n))
    throw std::runtime_error("--charges gives " + std::to_string(req.pointCharges.size()) + " charges for " +
                             std::to_string(n) + " atoms: one per atom, please");
  // Flags by atom make the order of --qm-atoms irrelevant and count an atom named twice only once,
  // so the orbital total stays right. Without a list every atom is flagged.
  std::vector<char> quantum(static_cast<size_t>(n), mixed ? 0 : 1);
  for (int i : req.quantumAtoms) {
    if (i < 0 || i >= n) throw std::runtime_error("--qm-atoms: the molecule has no atom " + std::to_string(i + 1));
    quantum[static_cast<size_t>(i)] = 1;
  }
  QuantumAtoms out;
  int orbitals = 0, selected = 0;
  for (int i = 0; i < n; ++i) {
    AtomWireRecord a = AtomWireOf(req.molecule.atoms[static_cast<size_t>(i)], i);
    // Only quantum atoms bring orbitals. The others stay in the atom list at their own position,
    // unselected and carrying their charge, so the numbering of the molecule does not change.
    if (quantum[static_cast<size_t>(i)]) {
      orbitals += orbitalsOf(i);
      ++selected;
    } else {
      a.selected = 0;
      a.charge = req.pointCharges[static_cast<size_t>(i)];
    }
    out.atoms.push_back(a);
  }
  // The task is sized for the selected atoms only, then its index list, which would run 1, 2, 3,
  // is replaced by their real numbers. With atoms 3 and 5 as the quantum region, iatend is 2 and
  // indexreal holds 3 and 5.
  out.task = WholeMoleculeTask(selected, orbitals, req.charge, req.multiplicity, method);
  out.task.indexreal.clear();
  for (int i = 0; i < n; ++i)
    if (quantum[static_cast<size_t>(i)]) out.task.indexreal.push_back(i + 1);
  return out;
}

void AppendAtomsAndRestraints(Script &s, const std::vector<AtomWireRecord> &atoms, const RestraintLists *restraints,
                              bool f) {
  // The count goes ahead of the records, which may be spread over several messages. The piece size
  // is a whole number of records, so no atom is split between two messages.
  s.Answer(MSG_DATA, EncodeInt32(static_cast<int32_t>(atoms.size()), f), "atom count");
  for (auto &piece : SplitBlock(EncodeAtoms(atoms, f), static_cast<size_t>(ATOMS_PER_BLOCK) * ATOM_RECORD_BYTES))
    s.Answer(MSG_DATA, std::move(piece), "atoms");
  // A null pointer leaves out the whole section. Otherwise one message holds the counts of all
  // kinds, empty ones too, and the lists follow in the same order; a kind without restraints sends
  // only its zero count.
  if (restraints) {
    std::vector<unsigned char> counts;
    for (const auto &kind : *restraints) Append(counts, EncodeInt32(static_cast<int32_t>(kind.size()), f));
    s.Answer(MSG_DATA, counts, "restraint counts");
    for (const auto &kind : *restraints)
      for (auto &piece : SplitBlock(EncodeRestraints(kind, f), CHUNK_BYTES)) s.Answer(MSG_DATA, std::move(piece), "restraints");
  }
}

void AppendMolecule(Script &s, const std::vector<AtomWireRecord> &atoms, const RestraintLists *restraints,
                    const TaskMessage &task, bool f) {
  AppendAtomsAndRestraints(s, atoms, restraints, f);
  s.Answer(MSG_DATA, EncodeTaskMessage(task, f), "task");
}

// Raises level 0 to 1 for a microstates CI outside a batch and leaves higher levels alone. The
// level sent can therefore differ from the one requested.
int LogLevelSent(const JobRequest &req) {
  if (req.ciMethod == kCIMicrostates && req.batchDir.empty()) return std::max(req.printLevel, 1);
  return req.printLevel;
}

void CheckScfAndCI(const JobRequest &req) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(req.scfConvergence > 0 && req.scfConvergence <= kMaxScfConvergence))
    throw std::runtime_error("--convergence takes an energy change in kcal/mol above 0 and at most 1");
  if (req.scfConvergence < kMinScfConvergence)
    throw std::runtime_error("--convergence " + Number(req.scfConvergence) +
                             " kcal/mol is below the smallest accepted, 1e-10 (a smaller change is lost in the rounding of the energy)");
  if (req.scfCycles < 1 || req.scfCycles > kMaxScfCycles)
    throw std::runtime_error("--scf-cycles takes a number of cycles from 1 to " + std::to_string(kMaxScfCycles));
  if (req.printLevel < 0 || req.printLevel > kMaxPrintLevel)
    throw std::runtime_error("--print-level takes 0 to " + std::to_string(kMaxPrintLevel));
  // CI settings without a CI are refused, not silently ignored. A negative orbital count stands
  // for "not given", which is why the test is for 0 and above.
  if (req.ciMethod == kCINone) {
    if (req.ciOccupied >= 0 || req.ciVirtual >= 0 || req.ciWindow || req.ciRoot != 0)
      throw std::runtime_error("the active orbitals and the root of a CI go with --ci singles or --ci microstates");
    return;
  }
  if (req.ciMethod != kCISingles && req.ciMethod != kCIMicrostates) throw std::runtime_error("unknown CI method");
  if (req.uhf) throw std::runtime_error("--ci needs a restricted (RHF) calculation, not --uhf");
  if (SamplesTrajectory(req) || req.task == "vibrations" || req.task == "free-energy")
    throw std::runtime_error("--ci goes with --task single-point, optimize, transition-state or transit, not with --task " + req.task);
  if (req.ciWindow && (req.ciOccupied >= 0 || req.ciVirtual >= 0))
    throw std::runtime_error("the CI's active orbitals go by counts (--ci-occupied, --ci-virtual) or by --ci-window, not both");
  // An occupied count of 0 is refused, while --ci-virtual below accepts 0. In both, -1 means not
  // given, and SemiJobOf puts the default in its place.
  if (req.ciOccupied == 0 || req.ciOccupied < -1 || req.ciOccupied > kMaxCIOrbitals)
    throw std::runtime_error("--ci-occupied takes 1 to " + std::to_string(kMaxCIOrbitals) + " occupied orbitals");
  if (req.ciVirtual < -1 || req.ciVirtual > kMaxCIOrbitals)
    throw std::runtime_error("--ci-virtual takes 0 to " + std::to_string(kMaxCIOrbitals) + " unoccupied orbitals");
  if (req.ciWindow && !(std::isfinite(req.ciWindowMin) && std::isfinite(req.ciWindowMax) && req.ciWindowMin < req.ciWindowMax))
    throw std::runtime_error("--ci-window takes EMIN,EMAX in eV with EMIN below EMAX");
  if (req.ciRoot < 0 || req.ciRoot > kMaxCIOrbitals * kMaxCIOrbitals * 2)
    throw std::runtime_error("--ci-root takes a root number from 0 (the ground state)");
  if (req.ciRoot > 0 && (req.task != "optimize" || req.optimizer != kOptimizerConjugateDirections || req.ciMethod != kCISingles))
    throw std::runtime_error("--ci-root goes with --ci singles, --task optimize and --optimizer cd (the optimiser that follows a CI root)");
}

namespace {

// The parameter file of a semi-empirical method and the block code whose layout it fills.
struct MethodFile {
  bool ndoEdition = true;
  // Decides which parameter table CheckElementRows reads and how ScriptOf encodes the parameter
  // block, so it has to match the file named by the stem.
  int blockCode = 0;
  std::string dir, stem;
};

// Needs a request whose method is set; both callers test that before.
MethodFile MethodFileOf(const JobRequest &req) {
  MethodFile f;
  f.ndoEdition = std::string(req.method->program) == "orlondo";
  if (f.ndoEdition) {
    f.blockCode = req.method->code;
    f.stem = ParameterFileStem(req.method->code);
    if (f.stem.empty()) throw std::runtime_error("the project has no parameters for " + std::string(req.method->name));
  } else {
    const int level = req.method->code;
    // The PELMO levels 1, 2 and 3 use block codes 1, 2 and 5, with the CNDO/2, INDO and RM1 files.
    // The code of the method cannot serve directly here, because level 3 would select the MINDO/3
    // block.
    f.blockCode = level == 1 ? 1 : level == 2 ? 2 : 5;
    f.stem = level == 1 ? "cndo2" : level == 2 ? "indo" : "rm1";
  }
  f.dir = req.paramsDir.empty() ? DefaultParamsDir() : req.paramsDir;
  // The project ships no ZINDO/1 table (ZINDO/S's it has): a folder of the user's must hold one.
  if (f.stem == "zindo1" && !std::filesystem::exists(f.dir + "/zindo1.tsv"))
    throw std::runtime_error("ZINDO1 needs a ZINDO/1 parameter table, which the project does not ship (it ships ZINDOS's): give "
                             "--params DIR with DIR/zindo1.tsv, in the format of zindos.tsv; no " + f.dir + "/zindo1.tsv");
  return f;
}

bool TransitionMetal(int z) { return (z >= 21 && z <= 29) || (z >= 39 && z <= 47); }

// Refuses an atom whose element lacks a Slater exponent the back end stops at: s for every
// quantum atom (and, in the CNDO/INDO family and ZINDO/1, for the point charges too), p from
// lithium on (in ZINDO/1 for every element), and ZINDO/1's d for the transition metals. An
// element without a row in the file has no parameters; a row that gives the exponent as 0 or less
// is refused with the value's file, line and column.
void CheckElementRows(const JobRequest &req, int blockCode, const ParameterTables &tables, const ParameterSources &sources) {
  // A pointer to member lets one loop serve three table layouts. These starting values are for the
  // NDDO table; the branches below switch to the CNDO/INDO table (12 columns, s exponent at 3) or
  // the ZINDO table (32 columns, s exponent at 0).
  std::vector<double> ParameterTables::*member = &ParameterTables::kelvo;
  size_t width = 25;
  int s = 6;  // NDDO: zeta s, zeta p and zeta d after it
  bool classicalToo = false;
  const bool zindo1 = blockCode == 8;
  if (blockCode == 1 || blockCode == 2) member = &ParameterTables::cindo, width = 12, s = 3, classicalToo = true;
  else if (blockCode == 8 || blockCode == 9) member = &ParameterTables::zindo, width = 32, s = 0, classicalToo = zindo1;
  const std::vector<double> &table = tables.*member;
  const std::string method = req.method->name;
  std::vector<char> quantum(req.molecule.atoms.size(), req.quantumAtoms.empty() ? 1 : 0);
  for (int i : req.quantumAtoms)
    if (i >= 0 && static_cast<size_t>(i) < quantum.size()) quantum[static_cast<size_t>(i)] = 1;
  for (size_t i = 0; i < req.molecule.atoms.size(); ++i) {
    const int z = req.molecule.atoms[i].z;
    if (!quantum[i] && !classicalToo) continue;
    // An element number of 0 or less is mapped to row 0 only to keep the unsigned arithmetic from
    // wrapping; the test z > 0 below still stops it from passing.
    const size_t row = static_cast<size_t>(z > 0 ? z - 1 : 0) * width;
    // The number of exponents to test, in the order s, p, d. A point charge needs 1; a quantum
    // hydrogen needs 1 in AM1 but 2 in ZINDO/1; carbon needs 2; iron needs 3 in ZINDO/1 and 2
    // elsewhere.
    const int shells = !quantum[i] ? 1 : zindo1 && TransitionMetal(z) ? 3 : z >= 3 || zindo1 ? 2 : 1;
    for (int k = 0; k < shells; ++k) {
      const size_t at = row + static_cast<size_t>(s + k);
      // The order matters: the row is known to lie inside the table before its value is read. NaN
      // fails the last comparison and is refused like 0.
      if (z > 0 && row + width <= table.size() && table[at] > 0) continue;
      // From here on the atom is refused, and the source map decides the message: no line for the
      // element, a line but no column for this exponent, or a value that is too small.
      const int line = sources.LineOf(z);
      if (line == 0) throw std::runtime_error(method + " has no parameters for " + ElementSymbol(z));
      const std::string shell(1, "spd"[k]);
      const ParameterSources::Column *column = sources.ColumnOf(member, s + k);
      if (!column)
        throw std::runtime_error(sources.file + ":" + std::to_string(sources.headerLine) + ": no column for the " + shell +
                                 " exponent, which " + method + " needs for " + ElementSymbol(z) + " (the row of line " +
                                 std::to_string(line) + ")");
      char value[32];
      std::snprintf(value, sizeof value, "%g", table[at]);
      throw std::runtime_error(sources.file + ":" + std::to_string(line) + ": column " + std::to_string(column->number) + " ('" +
                               column->name + "'): the " + shell + " exponent of " + ElementSymbol(z) + " is " + value + "; " +
                               method + " needs it above 0" + (z < 3 && k == 1 ? " for every element, hydrogen included" : ""));
    }
  }
}

}  // namespace

// Makes the element check without building a job, by loading the parameter file itself. It can
// therefore refuse a request early; BuildJob repeats the check on the tables it really sends.
// Other programs and a missing method pass.
void CheckMethodElements(const JobRequest &req) {
  if (!req.method) return;
  const std::string program = req.method->program;
  if (program != "orlondo" && program != "orlopelmo") return;
  if (program == "orlopelmo") PelmoAtomTypes(req.molecule);
  const MethodFile file = MethodFileOf(req);
  const MethodParameters params = LoadParameterFile(file.dir, file.stem, file.blockCode);
  CheckElementRows(req, file.blockCode, params.tables, params.sources);
}

// Builds the complete job in one pass and throws at the first setting that does not fit. The
// element exponents are not tested here: a caller needs CheckElementParameters for that, as
// BuildJob does.
SemiJob SemiJobOf(const JobRequest &req) {
  if (!req.method) throw std::runtime_error("no method given");
  const std::string program = req.method->program;
  if (program != "orlondo" && program != "orlopelmo")
    throw std::runtime_error(std::string(req.method->name) + " is not a semi-empirical method");
  const int calType = CalculationType(req.task);
  if (req.molecule.atoms.empty()) throw std::runtime_error("the molecule has no atoms");

  SemiJob job;
  const MethodFile file = MethodFileOf(req);
  job.ndoEdition = file.ndoEdition;
  job.blockCode = file.blockCode;
  const int level = job.ndoEdition ? 0 : req.method->code;
  // The NDO edition sends the method's own code; the PELMO levels 1, 2 and 3 send 10, 11 and 5.
  // The same word can mean different things in the two editions, as MNDOD has code 10 as well.
  job.methodWord = job.ndoEdition ? req.method->code : level == 1 ? 10 : level == 2 ? 11 : 5;
  MethodParameters params = LoadParameterFile(file.dir, file.stem, job.blockCode);
  job.tables = std::move(params.tables);
  job.pairs = std::move(params.pairs);
  job.sources = std::move(params.sources);

  const bool batch = !req.batchDir.empty();
  job.debugWord = DebugWord(0, batch ? 1 : 0, req.batchIndex);
  if (batch) job.batchDirectory = BatchDirectoryMessage(req.batchDir);

  QuantumInfoRecord &q = job.quantum;
  q.fCalculate = calType >= 0 ? 1 : 0;
  // Has to run before the fields below are copied, since they are taken over without another test.
  CheckScfAndCI(req);
  if (req.ciWindow) throw std::runtime_error("the CI window must be turned into orbital counts (ResolveCIWindow) before the job is built");
  q.rConvergence = req.scfConvergence;
  q.nIterations = req.scfCycles;
  if (req.ciMethod != kCINone) {
    q.nCIMethod = req.ciMethod;
    q.nCIOrbitalCriterion = 1;  // by counts: a window is turned into counts before the job
    // A count that was not given is negative and becomes the default; a requested 0 for the
    // unoccupied orbitals is kept as 0.
    q.nCIOccupied = req.ciOccupied >= 0 ? req.ciOccupied : kDefaultCIOccupied;
    q.nCIUnoccupied = req.ciVirtual >= 0 ? req.ciVirtual : kDefaultCIVirtual;
    if (req.ciRoot > 0) {
      q.nOptimizedState = 2;
      q.nOptimizedCIRoot = req.ciRoot;
    }
  }
  // The flag and the lists go together: ScriptOf looks only at the flag to decide whether
  // restraints are sent.
  if (req.restrained) {
    job.compute.fRestraints = 1;
    job.restraints = req.restraints;
  }
  // A negative axis means no field. The two axis fields count differently: axis 2 is sent as 3 in
  // the first and as 2 in the second.
  if (req.fieldAxis >= 0) {
    q.rFieldStrength1 = req.fieldStrength;
    q.nFieldAxis1 = req.fieldAxis + 1;  // 1-based on the wire
  }
  if (req.fieldAxis2 >= 0) {
    q.rFieldStrength2 = req.fieldStrength2;
    q.nFieldAxis2 = req.fieldAxis2;  // 0-based on the wire
  }
  q.nTotalCharge = req.charge;
  q.nMultiplicity = req.multiplicity;
  q.nHFMethod = req.uhf ? 1 : 0;
  q.fAccelerator = 1;
  q.PrintLevel = LogLevelSent(req);
  q.rSigmaOverlapWeight = 1.267;
  q.rPiOverlapWeight = 0.585;
  q.nPelmoLevel = level;

  ComputeInfoRecord &c = job.compute;
  c.nCalType = calType >= 0 ? calType : 0;
  // Also vouches for the end geometries of a transit, which are flattened further down without a
  // test.
  CheckGeometryTask(req);
  if (calType == 1 && req.optimizer == kOptimizerNewtonRaphson)
    throw std::runtime_error("--optimizer nr (block-diagonal Newton-Raphson) goes with --method MM2");
  c.nOptimizer = req.optimizer;
  c.nMaxCycles = req.maxCycles;
  c.rRmsGradientLimit = req.gradientLimit;
  // A process runs one job and so keeps no force matrix of an earlier one: a vibrational
  // analysis computes its own.
  if (calType == 4) q.fRecalculate = 1;
  if (calType == 5) {
    // A process runs one job and so keeps no Hessian of an earlier one: the search computes its own.
    q.fComputeHessian = 1;
    q.fFollowMode = req.hessianOnly ? 0 : 1;
    q.nFollowMode = req.followMode;
  } else if (calType == 6) {
    // The field that holds the mode in a transition-state search holds the tangent code in a
    // transit, so its meaning depends on nCalType.
    q.nFollowMode = req.tangent;
    // The coordinates go out as x, y, z of each atom in turn, without element numbers. The back
    // end gets them in the same order as the atom list, which CheckGeometryTask has established.
    for (const InputAtom &a : req.reactant.atoms) job.geoR.insert(job.geoR.end(), {a.x, a.y, a.z_});
    for (const InputAtom &a : req.product.atoms) job.geoP.insert(job.geoP.end(), {a.x, a.y, a.z_});
  }
  FillRunSettings(req, c);
  c.fSendWarnings = 1;

  const int n = static_cast<int>(req.molecule.atoms.size());
  // The NDDO methods that derive d parameters: the NDO edition's 4, 5, 6, 7, 10 and PELMO/3.
  const bool derivesD = job.ndoEdition ? InMask(0x4f0u, job.blockCode) : job.blockCode == 5;
  const std::vector<double> noRows;
  // With the empty table Orbitals goes by the element alone. Both choices are named vectors, so
  // the reference binds to one of them and the parameter table is not copied.
  const std::vector<double> &nddoRows = derivesD ? job.tables.kelvo : noRows;
  // The PELMO edition reads each atom's parameters by its type in the installation's type file.
  const std::vector<int> types = job.ndoEdition ? std::vector<int>{} : PelmoAtomTypes(req.molecule);
  QuantumAtoms region = QuantumAtomsOf(req, job.ndoEdition ? req.method->code : job.blockCode, [&](int i) {
    return Orbitals(req.molecule.atoms[static_cast<size_t>(i)].z, nddoRows);
  });
  job.atoms = std::move(region.atoms);
  if (!types.empty())
    for (int i = 0; i < n; ++i) job.atoms[static_cast<size_t>(i)].type = types[static_cast<size_t>(i)];
  job.task = std::move(region.task);
  return job;
}

// Tests the tables already in the job, so what is checked is exactly what ScriptOf encodes, and
// the file is not read again.
void CheckElementParameters(const JobRequest &req, const SemiJob &job) {
  CheckElementRows(req, job.blockCode, job.tables, job.sources);
}

void AppendSettings(Script &s, uint32_t debugWord, const std::vector<unsigned char> &batchDirectory,
                    const QuantumInfoRecord &quantum, const ComputeInfoRecord &compute, bool f) {
  // The debug word is pushed, while everything after it is queued as an answer. The directory
  // follows only in batch mode: 0x01000005 has mode 1 and sends it, 0x00000005 does not.
  s.Push(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(debugWord), f), "debug word");
  if (((debugWord >> 24) & 0xF) == 1) s.Answer(MSG_CONTROL, batchDirectory, "batch directory");
  s.Answer(MSG_DATA, EncodeToBytes(kQuantumInfoWire, quantum, f), "QuantumInfo");
  s.Answer(MSG_DATA, EncodeToBytes(kComputeInfoWire, compute, f), "ComputeInfo");
}

// The probe goes first, ahead of the values whose byte order it reveals; with foreign set, it is
// encoded in the other order like the rest.
Script ScriptOf(const SemiJob &job) {
  const bool f = job.foreign;
  Script s;
  s.Answer(MSG_DATA, EncodeInt32(job.probe, f), "byte-order probe");
  s.Answer(MSG_DATA, EncodeInt32(job.methodWord, f), "method word");
  if (job.blockCode != 0)
    s.Answer(MSG_DATA, EncodeParameterBlock(job.blockCode, job.ndoEdition, job.tables, f), "parameter block");
  // Only MINDO/3 has parameters for pairs of elements. Their count goes first, as the number of
  // pairs varies with the file.
  if (job.blockCode == 3) {
    s.Answer(MSG_DATA, EncodeInt32(static_cast<int32_t>(job.pairs.size()), f), "MINDO/3 pair count");
    s.Answer(MSG_DATA, EncodeMindo3Pairs(job.pairs, f), "MINDO/3 pairs");
  }
  AppendSettings(s, job.debugWord, job.batchDirectory, job.quantum, job.compute, f);
  // Nothing is calculated for the task "none", so neither atoms nor a task follow the settings.
  if (job.quantum.fCalculate == 0) return s;

  AppendMolecule(s, job.atoms, job.compute.fRestraints != 0 ? &job.restraints : nullptr, job.task, f);
  if (job.compute.nCalType == 6) {
    s.Answer(MSG_DATA, EncodeDoubleArray(job.geoR, f), "reactant geometry");
    s.Answer(MSG_DATA, EncodeDoubleArray(job.geoP, f), "product geometry");
  }
  // Each atom takes 24 bytes, three doubles, so a piece boundary falls between atoms. Without
  // velocities no message is sent.
  if (!job.velocities.empty())
    for (auto &piece : SplitBlock(EncodeDoubleArray(job.velocities, f), static_cast<size_t>(XYZ_PER_BLOCK) * 24))
      s.Answer(MSG_DATA, std::move(piece), "velocities");
  return s;
}

// A request without a method fits neither special case and reaches SemiJobOf, which refuses it.
// For the semi-empirical methods the exponents are tested between building and encoding, so an
// unusable element stops the run before a script exists.
Script BuildJob(const JobRequest &request) {
  if (request.method && std::string(request.method->program) == "orloeht") return EhtScriptOf(EhtJobOf(request));
  if (request.method && std::string(request.method->program) == "orlovarmex") return Mm2ScriptOf(Mm2JobOf(request));
  SemiJob job = SemiJobOf(request);
  CheckElementParameters(request, job);
  // The report computes a UHF wavefunction's <S^2> from its orbitals (a plot, built apart, sends
  // its planes last instead).
  job.quantum.fSendEigenvectors = request.uhf ? 1 : 0;
  return ScriptOf(job);
}

}  // namespace frontend
