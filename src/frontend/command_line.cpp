#include "frontend/command_line.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "frontend/mm2_job.hpp"
#include "frontend/mm2_typing.hpp"

namespace frontend {

const char *const kOrlorunUsage =
    "usage: orlorun [--program PATH] --method NAME [--task TASK] [--charge N] [--multiplicity M] [--uhf]\n"
    "               [--params DIR] [--batch DIR] [--json] [--gradients] [geometry options] [MM2 options]\n"
    "               MOLECULE.xyz\n"
    "  TASK: none, single-point (default), optimize, transition-state, transit, vibrations, dynamics,\n"
    "        langevin, monte-carlo, free-energy\n"
    "  MOLECULE.xyz: a standard XYZ file (Angstrom); with --method MM2 also a TINKER typed XYZ file,\n"
    "        whose MM2 types and bonds are used as given (a standard file's atoms are typed from it)\n"
    "  --gradients: print the gradient of every atom (kcal/(mol A)) when one came back\n"
    "geometry options:\n"
    "  --optimizer sd|fr|pr|ef|cd   optimize: steepest descent, Fletcher-Reeves, Polak-Ribiere,\n"
    "                               eigenvector following (default), conjugate directions (cd uses\n"
    "                               no gradient: its cycles are sweeps of line searches along every\n"
    "                               direction, and it converges on the energy change of a sweep)\n"
    "  --follow-mode N              transition-state: climb along Hessian mode N (default 1;\n"
    "                               0 = the lowest mode at every cycle)\n"
    "  --hessian-only               transition-state: only compute the Hessian and print its eigenvalues\n"
    "  --reactant R.xyz --product P.xyz\n"
    "                               transit: the two ends, same atoms in the same order and\n"
    "                               orientation; MOLECULE.xyz, the start, may be left out: then the\n"
    "                               search starts halfway between them\n"
    "  --tangent lst|qst            transit: linear or quadratic (default) synchronous transit\n"
    "  --gradient-limit X           the convergence limit (default 0.1): the RMS gradient in\n"
    "                               kcal/(mol A) for sd, fr, pr, ef, transition-state and transit;\n"
    "                               for cd the energy change of a sweep in kcal/mol (and at least\n"
    "                               two sweeps)\n"
    "  --max-cycles N               at most N cycles, for cd N sweeps (default 200)\n"
    "  --output FILE.xyz            write the final geometry as an XYZ file (Angstrom)\n"
    "MM2 options:\n"
    "  --terms LIST                 the energy terms computed, comma-separated (default all):\n"
    "                               stretch, bend (with stretch-bend and out-of-plane), torsion, vdw,\n"
    "                               electrostatics\n"
    "  --electrostatics dipoles|charges\n"
    "                               bond dipoles as MM2 has them (default; two dipoles on bonds of one\n"
    "                               atom do not interact) or atomic charges (needs --charges)\n"
    "  --charges FILE               atomic charges (electrons), one per atom in atom order, blank- or\n"
    "                               line-separated, '#' starts a comment; implies --electrostatics charges\n"
    "  --cutoff none|switched|shifted\n"
    "                               non-bonded cut-off (default none)\n"
    "  --cutoff-outer R             pairs beyond R Angstrom are left out (default 12)\n"
    "  --cutoff-inner R             switched: the switching starts at R Angstrom (default 8)\n"
    "  --box X,Y,Z                  periodic box edges (Angstrom); atoms outside are wrapped into it\n"
    "  --task none                  shows the atom types, rings and interaction lists; runs nothing\n";

namespace {

namespace fs = std::filesystem;

int ToInt(const std::string &opt, const std::string &value) {
  try {
    size_t used = 0;
    const int v = std::stoi(value, &used);
    if (used == value.size()) return v;
  } catch (const std::exception &) {
  }
  throw std::runtime_error(opt + " takes a whole number, not '" + value + "'");
}

double ToReal(const std::string &opt, const std::string &value) {
  try {
    size_t used = 0;
    const double v = std::stod(value, &used);
    if (used == value.size() && std::isfinite(v)) return v;
  } catch (const std::exception &) {
  }
  throw std::runtime_error(opt + " takes a finite number, not '" + value + "'");
}

// The MM2 energy terms by the names --terms takes.
struct TermName {
  const char *name;
  int bit;
};
constexpr TermName kTermNames[] = {
    {"stretch", kMm2TermStretch}, {"bend", kMm2TermBend}, {"torsion", kMm2TermTorsion},
    {"vdw", kMm2TermVdw},         {"electrostatics", kMm2TermElectrostatics},
};

// The comma-separated fields of an option's value; an empty field is refused.
std::vector<std::string> Fields(const std::string &opt, const std::string &value) {
  std::vector<std::string> out;
  for (size_t from = 0;;) {
    const size_t comma = value.find(',', from);
    out.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (out.back().empty()) throw std::runtime_error(opt + " takes a comma-separated list without empty items, not '" + value + "'");
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

int TermBits(const std::string &value) {
  int bits = 0;
  for (const std::string &f : Fields("--terms", value)) {
    int bit = 0;
    for (const TermName &t : kTermNames)
      if (f == t.name) bit = t.bit;
    if (bit == 0) throw std::runtime_error("unknown MM2 term '" + f + "'; known: stretch, bend, torsion, vdw, electrostatics");
    bits |= bit;
  }
  return bits;
}

// A length in Angstrom above 0.
double Radius(const std::string &opt, const std::string &value) {
  const double r = ToReal(opt, value);
  if (r <= 0 || r > kMaxBoxEdge) throw std::runtime_error(opt + " takes a length in Angstrom above 0 and at most 1e6, not " + value);
  return r;
}

// Atomic charges: numbers separated by blanks or lines; '#' starts a comment.
std::vector<double> ReadCharges(const std::string &path) {
  const std::string text = ReadTextFile(path);
  std::vector<double> out;
  size_t lineNo = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    for (std::string w; in >> w;) {
      char *stop = nullptr;
      const double q = std::strtod(w.c_str(), &stop);
      if (stop == w.c_str() || *stop != '\0' || !std::isfinite(q))
        throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": '" + w + "' is not a finite charge");
      out.push_back(q);
    }
  }
  return out;
}

// The options given, by name, to tell which ones a task cannot use.
struct Given {
  std::vector<std::string> names;
  bool Has(const std::string &n) const {
    for (const std::string &g : names)
      if (g == n) return true;
    return false;
  }
};

// Refuses the options of `names` that the task does not take.
void OnlyWith(const Given &given, const std::string &task, std::initializer_list<const char *> names,
              const std::string &tasks) {
  for (const char *n : names)
    if (given.Has(n)) throw std::runtime_error(std::string(n) + " goes with " + tasks + ", not with --task " + task);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string> &args) {
  CommandLine cl;
  JobRequest &req = cl.request;
  req.printLevel = 0;
  Given given;
  std::string electrostatics;  // as --electrostatics names it ("" = not given)
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      return args[++i];
    };
    if (!a.empty() && a[0] == '-') given.names.push_back(a);
    if (a == "--program") cl.program = value();
    else if (a == "--method") {
      const std::string m = value();
      req.method = FindMethod(m);
      if (!req.method) throw std::runtime_error("unknown method '" + m + "'; known: " + MethodNames());
    } else if (a == "--task") {
      req.task = value();
      CalculationType(req.task);  // refuses an unknown task
    } else if (a == "--charge") req.charge = ToInt(a, value());
    else if (a == "--multiplicity") req.multiplicity = ToInt(a, value());
    else if (a == "--uhf") req.uhf = true;
    else if (a == "--params") req.paramsDir = value();
    else if (a == "--batch") req.batchDir = value();
    else if (a == "--json") cl.json = true;
    else if (a == "--optimizer") {
      const std::string o = value();
      req.optimizer = OptimizerCode(o);
      if (req.optimizer < 0) throw std::runtime_error("unknown optimizer '" + o + "'; known: sd, fr, pr, ef, cd");
    } else if (a == "--follow-mode") req.followMode = ToInt(a, value());
    else if (a == "--hessian-only") req.hessianOnly = true;
    else if (a == "--reactant") cl.reactantFile = value();
    else if (a == "--product") cl.productFile = value();
    else if (a == "--tangent") {
      const std::string t = value();
      if (t == "lst" || t == "LST") req.tangent = kTangentLst;
      else if (t == "qst" || t == "QST") req.tangent = kTangentQst;
      else throw std::runtime_error("unknown tangent '" + t + "'; known: lst, qst");
    } else if (a == "--gradient-limit") req.gradientLimit = ToReal(a, value());
    else if (a == "--max-cycles") req.maxCycles = ToInt(a, value());
    else if (a == "--output") cl.outputFile = value();
    else if (a == "--gradients") req.showGradients = true;
    else if (a == "--terms") req.mm2.terms = TermBits(value());
    else if (a == "--electrostatics") {
      electrostatics = value();
      if (electrostatics != "dipoles" && electrostatics != "charges")
        throw std::runtime_error("unknown electrostatics '" + electrostatics + "'; known: dipoles, charges");
    } else if (a == "--charges") cl.chargesFile = value();
    else if (a == "--cutoff") {
      const std::string c = value();
      if (c == "none") req.mm2.cutoff = Mm2Cutoff::kNone;
      else if (c == "switched") req.mm2.cutoff = Mm2Cutoff::kSwitched;
      else if (c == "shifted") req.mm2.cutoff = Mm2Cutoff::kShifted;
      else throw std::runtime_error("unknown cut-off '" + c + "'; known: none, switched, shifted");
    } else if (a == "--cutoff-outer") req.mm2.outerCutoff = Radius(a, value());
    else if (a == "--cutoff-inner") req.mm2.innerCutoff = Radius(a, value());
    else if (a == "--box") {
      const std::string v = value();
      const std::vector<std::string> f = Fields(a, v);
      if (f.size() != 3) throw std::runtime_error("--box takes three edges X,Y,Z in Angstrom, not '" + v + "'");
      for (size_t k = 0; k < 3; ++k) req.mm2.box[k] = Radius(a, f[k]);
      req.mm2.periodicBox = true;
    }
    else if (a == "--help" || a == "-h") cl.help = true;
    else if (!a.empty() && a[0] == '-') {
      cl.unknownOption = true;
      throw std::runtime_error("unknown option " + a);
    } else if (cl.moleculeFile.empty()) cl.moleculeFile = a;
    else throw std::runtime_error("only one molecule file, please");
  }
  if (cl.help) return cl;
  if (!req.method) throw std::runtime_error("--method is required");
  if (req.multiplicity < 1) throw std::runtime_error("--multiplicity must be 1 or more");

  const std::string &task = req.task;
  const bool mm2 = std::string(req.method->program) == "orlovarmex";
  if (mm2) {
    for (const char *q : {"--charge", "--multiplicity", "--uhf"})
      if (given.Has(q))
        throw std::runtime_error(std::string(q) + " goes with the quantum methods; MM2 takes atomic charges with --charges FILE");
    if (electrostatics == "dipoles" && !cl.chargesFile.empty())
      throw std::runtime_error("--charges goes with --electrostatics charges, not dipoles");
    if (electrostatics == "charges" && cl.chargesFile.empty())
      throw std::runtime_error("--electrostatics charges needs the atomic charges: --charges FILE");
    if (!cl.chargesFile.empty()) req.mm2.electrostatics = Mm2Electrostatics::kCharges;
    if (req.mm2.cutoff == Mm2Cutoff::kNone) OnlyWith(given, "--cutoff none", {"--cutoff-outer", "--cutoff-inner"}, "--cutoff switched or shifted");
    if (req.mm2.cutoff == Mm2Cutoff::kShifted) OnlyWith(given, "--cutoff shifted", {"--cutoff-inner"}, "--cutoff switched");
    if (task == "none") OnlyWith(given, task, {"--gradients", "--terms", "--electrostatics", "--charges", "--cutoff", "--cutoff-outer", "--cutoff-inner", "--box"}, "a calculation");
  } else {
    for (const char *q : {"--terms", "--electrostatics", "--charges", "--cutoff", "--cutoff-outer", "--cutoff-inner", "--box"})
      if (given.Has(q)) throw std::runtime_error(std::string(q) + " goes with --method MM2");
  }
  // The extended-Hueckel back end computes a single point whatever the task.
  if (std::string(req.method->program) == "orloeht" && (task == "optimize" || task == "transition-state" || task == "transit"))
    throw std::runtime_error("EHT computes single points only: --task " + task + " needs a semi-empirical method");
  if (task != "optimize") OnlyWith(given, task, {"--optimizer"}, "--task optimize");
  if (task != "transition-state") OnlyWith(given, task, {"--follow-mode", "--hessian-only"}, "--task transition-state");
  if (task != "transit") OnlyWith(given, task, {"--reactant", "--product", "--tangent"}, "--task transit");
  if (task != "optimize" && task != "transition-state" && task != "transit")
    OnlyWith(given, task, {"--gradient-limit", "--max-cycles", "--output"}, "--task optimize, transition-state or transit");
  // Only the Hessian at the start geometry is computed: no mode is followed, no atom moves.
  if (req.hessianOnly) OnlyWith(given, "transition-state --hessian-only", {"--follow-mode", "--output"}, "a search");
  if (task == "transit" && (cl.reactantFile.empty() || cl.productFile.empty()))
    throw std::runtime_error("--task transit needs --reactant R.xyz and --product P.xyz");
  if (cl.moleculeFile.empty() && task != "transit") throw std::runtime_error("no molecule file given");

  // The back end runs in a working directory of its own: every path it is handed is absolute.
  if (!cl.program.empty()) cl.program = fs::absolute(cl.program).string();
  if (!req.batchDir.empty()) {
    std::error_code ec;
    if (!fs::is_directory(req.batchDir, ec)) throw std::runtime_error("--batch " + req.batchDir + ": no such directory");
    req.batchDir = fs::absolute(req.batchDir).lexically_normal().string();
  }
  return cl;
}

void ReadMolecules(CommandLine &cl) {
  JobRequest &req = cl.request;
  // The force field also takes TINKER's typed XYZ files (told apart by their content) and needs
  // MM2 atom types; the other methods read standard XYZ files and use elements and coordinates.
  const bool mm2 = req.method && std::string(req.method->program) == "orlovarmex";
  auto read = [mm2](const std::string &path) { return mm2 ? ReadMoleculeFile(path) : ReadXyz(path); };
  if (!cl.reactantFile.empty()) req.reactant = read(cl.reactantFile);
  if (!cl.productFile.empty()) req.product = read(cl.productFile);
  if (!cl.moleculeFile.empty()) req.molecule = read(cl.moleculeFile);
  else if (req.task == "transit") req.molecule = TransitMidpoint(req.reactant, req.product);
  if (mm2) AssignMm2Types(req.molecule);
  else FindBonds(req.molecule);
  if (!cl.chargesFile.empty()) req.mm2.charges = ReadCharges(cl.chargesFile);
  if (mm2) CheckMm2Settings(req);
  CheckGeometryTask(req);
}

}  // namespace frontend
