/*
 * Turns the argument list into a checked CommandLine and then loads the molecules and per-atom
 * files it names. ParseCommandLine walks the words once, storing values and noting which options
 * appeared; combinations are judged only after that walk, so the order of the options does not
 * matter. ReadMolecules has to follow it, because it picks the file reader by the method and needs
 * the file names and the task. The small helpers before them each convert or check one kind of
 * value and report a refusal as a std::runtime_error whose text names the option or file at fault.
 */
#include "frontend/command_line.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

#include "frontend/electrons.hpp"
#include "frontend/mm2_job.hpp"
#include "frontend/mm2_typing.hpp"
#include "frontend/output_paths.hpp"
#include "frontend/restraint_file.hpp"
#include "frontend/text_lines.hpp"

namespace frontend {

// The text is kept by hand: defaults, ranges and names quoted here are not derived from the
// constants and tables that the parser uses, so a change there needs one here too.
// OrlorunShortUsage searches this text for the line that describes --program.
const char *const kOrlorunUsage =
    "usage: orlorun [--program PATH] --method NAME [--task TASK] [--charge N] [--multiplicity M] [--uhf]\n"
    "               [--params DIR] [--batch DIR] [--json] [--gradients] [--progress|--quiet]\n"
    "               [--stall-limit SECONDS] [plot options] [geometry options] [run options]\n"
    "               [SCF and CI options] [MM2 options] MOLECULE.xyz\n"
    "  every option that takes a value also takes it as --option=value; an option given twice must\n"
    "  have one value\n"
    "  --method NAME: CNDO/2, INDO, MINDO/3, MNDO, AM1, RM1, PM3, ZINDO/S, MNDO/d, PELMO1, PELMO2, PELMO3\n"
    "        (semi-empirical), EHT (extended Hueckel) or MM2 (force field); any case, with or without the\n"
    "        slash (CNDO2, mndod); ZINDO/1 from a table of your own, DIR/zindo1.tsv with --params DIR\n"
    "  --program PATH: the back end to run (default: the method's, orlondo, orlopelmo, orloeht or\n"
    "        orlovarmex, from beside orlorun)\n"
    "  --charge N: the total charge in electrons, -1000000 to 1000000 (default 0); semi-empirical methods\n"
    "        and EHT (MM2 takes atomic charges with --charges FILE)\n"
    "  --multiplicity M: the spin multiplicity 2S+1 (default 1, a singlet; 2 doublet, 3 triplet, ... up to 7,\n"
    "        PELMO up to 6); it must fit the valence electrons (a radical with an odd count: 2); semi-empirical\n"
    "        methods and EHT\n"
    "  --uhf: an unrestricted (UHF) wavefunction instead of the restricted one (closed-shell RHF, or the\n"
    "        half-electron open shell for a multiplicity above 1); semi-empirical methods\n"
    "  --json: the results as one JSON object on stdout instead of the report: every field of the results\n"
    "        record and every block that came back, by name\n"
    "  --params DIR: the parameter files (default: the data folder's parameters; the data folder is\n"
    "        $ORLO_DATA, else share/quenvale/data beside the installed bin/, else the source tree's data/);\n"
    "        MM2 reads DIR/mm2.par, else DIR/../mm2/mm2.par (the data folder's layout)\n"
    "  --batch DIR: batch mode, the export file BatchN.ext and texts BatchN.txt go to DIR (an existing\n"
    "        directory; a relative one is taken from the current directory)\n"
    "  TASK: none, single-point (default), optimize (or optimise), transition-state, transit, vibrations,\n"
    "        dynamics, langevin, monte-carlo; EHT runs single-point only, MM2 all but transition-state and\n"
    "        transit\n"
    "  MOLECULE.xyz: a standard XYZ file (Angstrom): the count, a title, then per atom an element (O,\n"
    "        a label such as O1, or 8; D is deuterium) and x, y, z; with --method MM2 also a TINKER typed\n"
    "        XYZ file, whose MM2 types and bonds are used as given (a standard file's atoms are typed from it)\n"
    "  --gradients: print the gradient of every atom (kcal/(mol A)); not with EHT or MM2's vibrations\n"
    "  --progress: every status line of the back end (SCF cycles, force-matrix columns, optimisation\n"
    "        cycles, dynamics steps) on stderr as it comes, one per line; without it a terminal shows\n"
    "        them on one updating line and anything else gets none\n"
    "  --quiet: no status lines, not even on a terminal\n"
    "  --stall-limit SECONDS: stop the back end when it has used SECONDS of processor time without\n"
    "        progress, that is without sending a message (status lines count) and, with --batch, without\n"
    "        adding to its batch files; the job then fails (default: no limit, as a long step such as\n"
    "        MM2's force matrix of a thousand atoms sends nothing for minutes)\n"
    "  --version: the version of orlorun and its back ends\n"
    "plot options (semi-empirical methods, single-point or optimize; EHT, all but potential):\n"
    "  --plot KIND [N]              after the job, a Gaussian cube file of KIND on a grid around the\n"
    "                               molecule: density (total valence electron density, electrons\n"
    "                               per bohr^3), orbital N (amplitude of orbital N, counted from 1 in\n"
    "                               energy order; without N the highest occupied one), orbital2 N (its\n"
    "                               square), spin (spin density), potential (electrostatic potential\n"
    "                               of the nuclei and valence electrons, hartree per unit charge);\n"
    "                               the densities hold the one-centre terms of the density matrix\n"
    "                               (EHT: every term, over its non-orthogonal basis)\n"
    "  --cube FILE                  where the cube file goes (default plot.cube)\n"
    "  --plot-spacing A             grid spacing in Angstrom, 0.01 to 2 (default 0.2)\n"
    "  --plot-margin A              the grid reaches A Angstrom beyond the outermost atoms, 0 to 50\n"
    "                               (default 4); at most 8000000 points in all\n"
    "  --beta                       orbital, orbital2: the beta orbital of an --uhf job\n"
    "geometry options:\n"
    "  --optimizer sd|fr|pr|ef|cd|nr\n"
    "                               optimize: steepest descent, Fletcher-Reeves, Polak-Ribiere,\n"
    "                               eigenvector following (default), conjugate directions (cd uses\n"
    "                               no gradient: its cycles are sweeps of line searches along every\n"
    "                               direction, and it converges on the energy change of a sweep);\n"
    "                               MM2: sd, fr, pr or nr, block-diagonal Newton-Raphson (default;\n"
    "                               ef is taken as nr)\n"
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
    "  --output FILE.xyz            write the final geometry as an XYZ file (Angstrom); also after\n"
    "                               dynamics, langevin and monte-carlo\n"
    "SCF and CI options (semi-empirical methods):\n"
    "  --convergence X              the SCF has converged when the energy changes by less than X\n"
    "                               kcal/mol between two cycles, above 0 and at most 1 (default 0.00001)\n"
    "  --scf-cycles N               at most N SCF cycles in each calculation, 1 to 100000 (default 500);\n"
    "                               the first SCF of an NDDO-family open shell searches for its state\n"
    "                               with 500 a run, unless N is below 100 and its run from the guess\n"
    "                               does not converge within N\n"
    "  --restrain FILE              restraints, one per line: tether ATOM X Y Z K, distance A B R K,\n"
    "                               angle A B C DEG K (B the vertex), torsion A B C D DEG K; atoms\n"
    "                               from 1, Angstrom and degrees, K in kcal/(mol A^2) or\n"
    "                               kcal/(mol rad^2) for the energy K (x - x0)^2 (semi-empirical\n"
    "                               methods and MM2; default none)\n"
    "  --qm-atoms LIST              a mixed model: only the atoms of LIST (numbers from 1 and ranges,\n"
    "                               e.g. 1-6,9) are quantum, whole molecules only; every other atom is\n"
    "                               a classical point charge from --charges FILE (one charge per atom\n"
    "                               in atom order, electrons; those of LIST unused); semi-empirical\n"
    "                               methods and EHT (default: every atom is quantum)\n"
    "  --field AXIS=F               a uniform electric field along x, y or z of the molecule's\n"
    "                               frame, F in atomic units (1 a.u. = 51.4 V/A), at most 1 in\n"
    "                               magnitude (default none); semi-empirical methods, and MM2 with\n"
    "                               --charges (a force on each charged atom, no energy term); once per\n"
    "                               axis: the semi-empirical methods take two axes, MM2 one\n"
    "  --print-level N              how much the back end logs, 0 (only the results, default) to 8;\n"
    "                               1 adds the final orbitals, 5 to 8 the CI's microstates and vectors\n"
    "  --ci singles|microstates     configuration interaction after the SCF (RHF; single-point,\n"
    "                               optimize, transition-state, transit): single excitations, whose\n"
    "                               UV transitions are printed, or every microstate of the active orbitals\n"
    "                               (its lowest states printed with their energies and spins)\n"
    "  --ci-occupied N              the N highest occupied orbitals are active, 1 to 100 (default 2)\n"
    "  --ci-virtual N               the N lowest unoccupied orbitals are active, 0 to 100 (default 2)\n"
    "  --ci-window EMIN,EMAX        instead of the counts: the orbitals with energies from EMIN to EMAX\n"
    "                               eV are active (taken from a calculation without CI at the start\n"
    "                               geometry)\n"
    "  --ci-root N                  --task optimize --optimizer cd with --ci singles: minimise the\n"
    "                               energy of CI root N (0, the default, is the ground state); the\n"
    "                               heat, energies, gradient, dipole moment and net charges reported\n"
    "                               are then that root's, the orbitals the reference SCF's\n"
    "run options (dynamics, langevin, monte-carlo):\n"
    "  --temperature K              dynamics: start temperature (velocities drawn from Maxwell-Boltzmann,\n"
    "                               then constant energy); langevin and monte-carlo: bath (default 300)\n"
    "  --run-time PS                dynamics, langevin: length of the run in ps (default 1)\n"
    "  --sweeps N                   monte-carlo: sweeps, each a trial move of every atom (default 1000\n"
    "                               with MM2, 10 with the quantum methods)\n"
    "  --step X                     dynamics, langevin: time step in ps (default 0.001);\n"
    "                               monte-carlo: largest move of an atom per axis in Angstrom\n"
    "                               (default 0.05 with MM2, 0.001 with the quantum methods)\n"
    "  --friction G                 langevin: friction coefficient in 1/ps (default 5)\n"
    "  --seed N                     seed of the random numbers, 1 to 2147483647 (default 150889)\n"
    "  --refresh N                  a report, and a frame of the trajectory, every N steps or sweeps\n"
    "                               and at the end (default 10)\n"
    "  --trajectory FILE.xyz        write the frames as a multi-frame XYZ file (Angstrom), the time,\n"
    "                               temperature and energies in each frame's comment line; in batch\n"
    "                               mode (MM2) read from the snapshot file BatchN.snp\n"
    "MM2 options:\n"
    "  --terms LIST                 the energy terms computed, comma-separated (default all):\n"
    "                               stretch, bend (with stretch-bend and out-of-plane), torsion, vdw,\n"
    "                               electrostatics\n"
    "  --electrostatics dipoles|charges\n"
    "                               bond dipoles as MM2 has them (default; two dipoles on bonds of one\n"
    "                               atom do not interact) or atomic charges (needs --charges)\n"
    "  --charges FILE               atomic charges (electrons), one per atom in atom order, blank- or\n"
    "                               line-separated, '#' starts a comment; implies --electrostatics charges\n"
    "                               (with --qm-atoms: the point charges of a mixed model)\n"
    "  --cutoff none|switched|shifted\n"
    "                               non-bonded cut-off (default none)\n"
    "  --cutoff-outer R             pairs beyond R Angstrom are left out (default 12)\n"
    "  --cutoff-inner R             switched: the switching starts at R Angstrom (default 8)\n"
    "  --box X,Y,Z                  periodic box edges (Angstrom); atoms outside are wrapped into it\n"
    "  --task none                  shows the atom types, rings and interaction lists; runs nothing\n";

// Returns the synopsis, the note on --option=value and the list of methods, that is everything
// ahead of the --program entry. The two blanks in the search text matter: the synopsis itself
// holds [--program PATH], preceded by a bracket, and would otherwise match first. If that entry is
// reworded or moved, the cut moves with it, and when nothing matches the whole usage text comes
// back.
std::string OrlorunShortUsage() {
  const std::string usage = kOrlorunUsage;
  return usage.substr(0, usage.find("  --program PATH")) + "orlorun --help describes every option\n";
}

namespace {

namespace fs = std::filesystem;

// Parses with std::stoi and then insists that the whole text was used. Two failures end in the
// plain message at the bottom: text that does not start with a number, swallowed by the second
// handler, and text with something left over, such as 12x, where stoi returns 12 but has used only
// 2 of 3 characters.
int ToInt(const std::string &opt, const std::string &value) {
  try {
    size_t used = 0;
    const int v = std::stoi(value, &used);
    if (used == value.size()) return v;
  } catch (const std::out_of_range &) {
    // This handler has to stand before the one for std::exception, from which std::out_of_range
    // derives; the other way round a number that is too large would get the general message
    // without the range.
    throw std::runtime_error(opt + " takes a whole number, not '" + value + "', which is beyond -2147483648 to 2147483647");
  } catch (const std::exception &) {
  }
  throw std::runtime_error(opt + " takes a whole number, not '" + value + "'");
}

// A number whose magnitude lies below the smallest normal double is still a number: it comes back
// as it rounds (the option's own range then says what is wrong with it), and only a value that
// rounds to 0 from a text that is not 0 is refused here. A finite text beyond the largest double
// is refused as such.
double ToReal(const std::string &opt, const std::string &value) {
  const char *text = value.c_str();
  char *end = nullptr;
  // strtod reports a range error through errno but does not reset it on success, so a value left
  // by an earlier call would be mistaken for one of this conversion.
  errno = 0;
  // strtod skips leading blanks, so a text that starts with one is turned away before the call. In
  // that case, and for an empty text, end stays null, which the next test reads as a failure.
  const double v = value.empty() || std::isspace(static_cast<unsigned char>(value[0])) ? NAN : std::strtod(text, &end);
  // Infinity has two sources and errno tells them apart: the word inf leaves it at 0 and is
  // refused here as not being a finite number, while 1e999 sets ERANGE and goes on to the next
  // line, which names the limit.
  if (end == nullptr || end == text || *end != '\0' || std::isnan(v) || (std::isinf(v) && errno != ERANGE))
    throw std::runtime_error(opt + " takes a finite number, not '" + value + "'");
  if (std::isinf(v)) throw std::runtime_error(opt + " takes a finite number; " + value + " is beyond the largest one (about 1.8e308)");
  // A plain 0 leaves errno at 0 and passes. 1e-310 is tiny but not 0 and passes as well, whereas
  // 1e-400 rounds to 0 with ERANGE and is refused.
  if (v == 0 && errno == ERANGE) throw std::runtime_error(opt + " takes a number; " + value + " is too close to 0 to be told from 0");
  return v;
}

// An orbital count of a CI. The request keeps -1 for "not given", so a negative count is refused
// here rather than taken as the default.
int CIOrbitalCount(const std::string &opt, const std::string &value, int least, const char *what) {
  const int v = ToInt(opt, value);
  // The lower bound differs between the two callers: it is 1 for occupied orbitals and 0 for
  // unoccupied ones, so --ci-virtual 0 is a valid request while --ci-occupied 0 is refused.
  if (v < least || v > kMaxCIOrbitals)
    throw std::runtime_error(opt + " takes " + std::to_string(least) + " to " + std::to_string(kMaxCIOrbitals) + " " + what + ", not " + value);
  return v;
}

// The MM2 energy terms by the names --terms takes.
struct TermName {
  const char *name;
  // Must not be 0, because TermBits takes 0 to mean that no name matched.
  int bit;
};
// A term added here also has to be added to the list of known names in TermBits' error message and
// to the usage text, since neither is built from this table.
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
    // Tested on each field as it is cut, which also catches a comma at the end: for "bend," the
    // second round starts at position 5, the length of the text, where substr still yields an
    // empty string instead of throwing.
    if (out.back().empty()) throw std::runtime_error(opt + " takes a comma-separated list without empty items, not '" + value + "'");
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

int TermBits(const std::string &value) {
  int bits = 0;
  for (const std::string &f : Fields("--terms", value)) {
    // Reset for every field, so an unknown name cannot pass on the strength of the one before it.
    // Naming a term twice does no harm, as its bit is simply set again.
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
  // NaN needs no test of its own here because ToReal has refused it. The limit 1e6 is written out
  // in the message, so it has to be kept in step with kMaxBoxEdge. Besides the two cut-off radii,
  // the three edges of --box go through this check.
  if (r <= 0 || r > kMaxBoxEdge) throw std::runtime_error(opt + " takes a length in Angstrom above 0 and at most 1e6, not " + value);
  return r;
}

// Atomic charges for a molecule of `atoms` atoms: numbers separated by blanks or lines; '#'
// starts a comment. The file is bounded by the atom count (a line may hold every charge).
std::vector<double> ReadCharges(const std::string &path, size_t atoms) {
  // The same bound serves as the limit for one line and for the whole file.
  const size_t bound = kMoleculeHeaderBytes + atoms * kMoleculeBytesPerAtom;
  TextLines in(path, bound, bound, "more than the charges of " + std::to_string(atoms) + " atoms need");
  if (!in.IsOpen()) throw std::runtime_error(path + ": cannot be read: " + in.OpenError());
  std::vector<double> out;
  for (std::string line; in.Next(line);) {
    // Cutting the line at the hash before it is split into words drops the comment even when no
    // blank precedes it: "0.4#O" gives the charge 0.4.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      char *stop = nullptr;
      const double q = std::strtod(w.c_str(), &stop);
      // The conversion must have used the whole word: "0.3e" stops at the e and is refused, and so
      // is "0.3,0.4" at its comma. The finiteness test adds nan, inf and overflowing numbers,
      // which strtod itself accepts.
      if (stop == w.c_str() || *stop != '\0' || !std::isfinite(q))
        throw std::runtime_error(path + ":" + std::to_string(in.Number()) + ": '" + w + "' is not a finite charge");
      out.push_back(q);
    }
  }
  // The number of charges found is not compared with the atom count here; an empty file or one
  // with comments alone gives an empty vector. ReadMolecules makes the comparison for a mixed
  // model.
  return out;
}

// A list of atom numbers from 1, such as 1-6,9,12-14, as 0-based atoms in ascending order; each
// atom at most once, every number within the molecule's count.
std::vector<int> AtomList(const std::string &option, const std::string &text, size_t atoms) {
  // One flag per atom does two jobs: it reveals an atom that is listed twice, and reading the
  // flags in index order at the end gives the ascending result without a sort.
  std::vector<char> seen(atoms, 0);
  size_t at = 0;
  // Builds the exception without throwing it, so the throw stands at each place that uses it and
  // the shared first half of the message is written once.
  auto bad = [&](const std::string &why) {
    return std::runtime_error(option + " takes atom numbers from 1 to " + std::to_string(atoms) +
                              " and ranges such as 1-6,9: " + why);
  };
  auto number = [&](size_t from, size_t to) {
    const std::string w = text.substr(from, to - from);
    // The test for digits refuses signs and blanks, which std::stol would accept. Nine digits at
    // most keep the value at 999999999 or below, which fits a long even where that has 32 bits, so
    // stol cannot throw an out_of_range of its own.
    if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos) throw bad("'" + w + "' is not an atom number");
    const long v = std::stol(w);
    // Checked before the subtraction below: atom 0 would otherwise wrap to a huge index, and
    // anything beyond the count would write outside the flags.
    if (v < 1 || static_cast<size_t>(v) > atoms) throw bad("the molecule has no atom " + w);
    return static_cast<size_t>(v - 1);
  };
  // The comparison includes the end of the text on purpose. In "1-6," the position after the comma
  // equals the length 4, and one more round finds an empty number and refuses it; an empty text
  // fails the same way. After a last item without a comma the position is one past the length and
  // the loop stops.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const size_t dash = text.find('-', at);
    size_t first, last;
    // The search for a dash runs over the rest of the text, so a dash counts only if it lies
    // before this item's end. In "3,5-7" the first item ends at 1 and the dash is at 3: it belongs
    // to the next item, and 3 is a single atom.
    if (dash != std::string::npos && dash < end) {
      first = number(at, dash);
      last = number(dash + 1, end);
      if (last < first) throw bad("the range " + text.substr(at, end - at) + " runs backwards");
    } else {
      first = last = number(at, end);
    }
    // Ranges include both ends. For "1-3,3" the first item sets flags 0 to 2, and the second meets
    // flag 2 already set and reports atom 3, counted from 1 as the user wrote it.
    for (size_t i = first; i <= last; ++i) {
      if (seen[i]) throw bad("atom " + std::to_string(i + 1) + " is listed twice");
      seen[i] = 1;
    }
    at = end + 1;
  }
  // A list such as 9,1-2 comes back as 0, 1, 8.
  std::vector<int> out;
  for (size_t i = 0; i < atoms; ++i)
    if (seen[i]) out.push_back(static_cast<int>(i));
  return out;
}

// A word of the command line: an option's name and, for --option=value, the value attached.
struct OptionWord {
  std::string name;
  // No value and an empty value are different things: --batch leaves this unset and the next word
  // is used, while --batch= holds an empty string, which the parser refuses.
  std::optional<std::string> attached;
};
OptionWord SplitOptionWord(const std::string &word) {
  // The first equals sign splits the word, so --field=x=0.01 becomes --field with the value
  // x=0.01.
  const size_t eq = word.find('=');
  // Only words that begin with two dashes are split. A molecule file called a=b.xyz, or a value
  // with an equals sign in it, stays whole.
  if (word.rfind("--", 0) != 0 || eq == std::string::npos) return {word, std::nullopt};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

// The options given, by name, to tell which ones a task cannot use.
struct Given {
  // Names as typed but without an attached value, so --charge=1 and --charge 1 both appear as
  // --charge. An option used twice appears twice.
  std::vector<std::string> names;
  bool Has(const std::string &n) const {
    for (const std::string &g : names)
      if (g == n) return true;
    return false;
  }
};

// The value each option was given, to refuse one given twice with different values: a later
// value would otherwise silently replace the earlier one.
struct GivenValues {
  struct Value {
    // The first is a key and may be narrower than an option's name, as with "--field x", which
    // lets each axis have its own strength. The second decides whether two uses agree; the third
    // is the user's own spelling and serves the message alone.
    std::string option, compared, shown;
  };
  std::vector<Value> values;
  // Repeating an option with an equal value is allowed and merely adds another entry. The new
  // value is compared with all earlier entries of the same key before it is stored.
  void Once(const std::string &option, const std::string &compared, const std::string &shown) {
    for (const Value &v : values)
      if (v.option == option && v.compared != compared)
        throw std::runtime_error(option + " is given twice with different values, " + v.shown + " and " + shown + "; give it once");
    values.push_back({option, compared, shown});
  }
};

// A value as compared between two uses of one option: a number by its value (1, +1 and 1.0 are
// one charge), any other text as written.
std::string ComparedValue(const std::string &value) {
  char *end = nullptr;
  const double v = value.empty() ? NAN : std::strtod(value.c_str(), &end);
  // Text that is not wholly a finite number, such as a path, a list or the word inf, is returned
  // as it stands and compared letter by letter.
  if (end == nullptr || *end != '\0' || !std::isfinite(v)) return value;
  char buf[40];
  // Seventeen significant digits are enough to tell any two doubles apart, so different numbers do
  // not merge, while 1, +1 and 1.0 all print as 1.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Refuses the options of `names` that the task does not take.
void OnlyWith(const Given &given, const std::string &task, std::initializer_list<const char *> names,
              const std::string &tasks) {
  // The names are matched exactly against those recorded during parsing. The last argument
  // completes the phrase "goes with", so callers pass either a list of tasks or words such as "a
  // calculation".
  for (const char *n : names)
    if (given.Has(n)) throw std::runtime_error(std::string(n) + " goes with " + tasks + ", not with --task " + task);
}

// Refuses a task the method's back end does not compute, before anything runs: the extended-
// Hueckel back end would answer it with a single point, the force field with nothing.
void CheckTaskOfMethod(const MethodInfo &method, const std::string &task) {
  // The job kind exists on the link, but no back end computes it.
  if (task == "free-energy") throw std::runtime_error("--task free-energy: no back end computes free energies");
  // From here on the task is refused in any case; the remaining lines only choose the message that
  // helps most.
  if (TaskRuns(method, task)) return;
  const std::string name = method.name, runs = TaskNames(&method);
  try {
    // Called for its exception alone, its result is dropped: a throw means the task's name is
    // unknown to the program, as opposed to known but not offered by this method.
    CalculationType(task);
  } catch (const std::exception &) {
    throw std::runtime_error("unknown task '" + task + "'; " + name + " runs " + runs);
  }
  // The advice names MM2 only if the force field runs the task, so a refused transit points to the
  // semi-empirical methods alone. The result of FindMethod is dereferenced at once, which requires
  // the method table to hold an entry called MM2.
  const std::string others = TaskRuns(*FindMethod("MM2"), task) ? "a semi-empirical method or MM2" : "a semi-empirical method";
  if (std::string(method.program) == "orloeht")
    throw std::runtime_error("EHT computes single points only: --task " + task + " needs " + others);
  // The wording knows two cases, transit and the transition-state search. A task that other
  // methods than EHT come to lack would need its own phrase here, or it would be reported as a
  // transition-state search.
  throw std::runtime_error(name + " has no " + (task == "transit" ? "synchronous transit" : "transition-state search") +
                           ": --task " + task + " needs " + others + " (" + name + " runs " + runs + ")");
}

}  // namespace

// After the loop the checks run in a deliberate order: help and version return first, then method
// and task are settled, then options are held against the method's back end, then against the
// task, and file paths come last. Later stages lean on earlier ones, for they dereference the
// method and assume a task it can run. When several things are wrong, the first one met in this
// order is reported.
CommandLine ParseCommandLine(const std::vector<std::string> &args) {
  CommandLine cl;
  JobRequest &req = cl.request;
  // Set here so that the command line starts at the quietest level whatever a fresh JobRequest
  // holds; --print-level overrides it.
  req.printLevel = 0;
  Given given;
  GivenValues once;
  // --field by axis (x, y, z), in the order given.
  std::vector<std::pair<int, double>> fields;
  std::string electrostatics;  // as --electrostatics names it ("" = not given)
  for (size_t i = 0; i < args.size(); ++i) {
    // --option=value is --option value.
    const OptionWord word = SplitOptionWord(args[i]);
    const std::string &a = word.name;
    bool valueTaken = false;
    // Fetches the value of the current option and, unless it was attached, moves the loop index
    // past the word it took. A branch may therefore call it only once: a second call would swallow
    // another word. The flag it sets is how the end of the loop recognises options that took no
    // value.
    auto value = [&]() -> std::string {
      valueTaken = true;
      if (!word.attached && i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      // The next word is taken whatever it begins with, which is what lets --charge -1 work
      // without an equals sign.
      const std::string v = word.attached ? *word.attached : args[++i];
      // An empty value is no value: --batch= must not run without batch mode. (An empty method
      // is refused below with the list of methods.)
      if (v.empty() && a != "--method") throw std::runtime_error(a + " needs a value, not an empty one");
      // These compare what their values mean: a method by name, a task by its spelling, a
      // field per axis, a plot with its orbital.
      if (a != "--method" && a != "--task" && a != "--field" && a != "--plot") once.Once(a, ComparedValue(v), v);
      return v;
    };
    // Noted for everything that starts with a dash, because the request's fields cannot tell an
    // option that was given from one left at its default. The checks after the loop depend on this
    // list.
    if (!a.empty() && a[0] == '-') given.names.push_back(a);
    if (a == "--program") cl.program = value();
    else if (a == "--method") {
      const std::string m = value();
      req.method = FindMethod(m);
      if (!req.method) throw std::runtime_error("unknown method '" + m + "'; known: " + MethodNames());
      // Compares the name of the entry found, not the text typed, so two spellings that lead to
      // the same method do not count as a contradiction. The typed text is kept for the message.
      once.Once(a, req.method->name, m);
    } else if (a == "--task") {
      const std::string t = value();
      // The British spelling is replaced before anything is stored or compared, so the rest of the
      // program needs to know only "optimize", and giving both spellings is not a conflict.
      req.task = t == "optimise" ? "optimize" : t;
      once.Once(a, req.task, t);
    } else if (a == "--charge") {
      req.charge = ToInt(a, value());
      // The back ends refuse a total charge beyond a million either way.
      if (req.charge < -1000000 || req.charge > 1000000)
        throw std::runtime_error("--charge takes a whole number from -1000000 to 1000000, not " + std::to_string(req.charge));
    } else if (a == "--multiplicity") req.multiplicity = ToInt(a, value());
    else if (a == "--uhf") req.uhf = true;
    else if (a == "--params") req.paramsDir = value();
    else if (a == "--batch") req.batchDir = value();
    else if (a == "--json") cl.json = true;
    else if (a == "--progress") cl.progress = true;
    else if (a == "--quiet") cl.quiet = true;
    else if (a == "--stall-limit") {
      cl.stallSeconds = ToReal(a, value());
      // Zero is refused rather than read as "no limit"; leaving the option out is the way to have
      // none.
      if (!(cl.stallSeconds > 0)) throw std::runtime_error("--stall-limit takes a number of seconds above 0");
    }
    else if (a == "--optimizer") {
      const std::string o = value();
      req.optimizer = OptimizerCode(o);
      // OptimizerCode answers a name it does not know with a negative number. Whether a known
      // optimizer suits the method is decided after the loop, as --method may still follow.
      if (req.optimizer < 0) throw std::runtime_error("unknown optimizer '" + o + "'; known: sd, fr, pr, ef, cd, nr (MM2)");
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
    else if (a == "--trajectory") cl.trajectoryFile = value();
    else if (a == "--temperature") req.temperature = ToReal(a, value());
    else if (a == "--run-time") req.runTime = ToReal(a, value());
    else if (a == "--sweeps") req.sweeps = ToReal(a, value());
    else if (a == "--step") req.stepSize = ToReal(a, value());
    else if (a == "--friction") req.friction = ToReal(a, value());
    else if (a == "--seed") req.seed = ToInt(a, value());
    else if (a == "--refresh") req.refresh = ToInt(a, value());
    else if (a == "--gradients") req.showGradients = true;
    else if (a == "--convergence") req.scfConvergence = ToReal(a, value());
    else if (a == "--scf-cycles") req.scfCycles = ToInt(a, value());
    else if (a == "--print-level") req.printLevel = ToInt(a, value());
    else if (a == "--field") {
      // AXIS=STRENGTH, AXIS one of x, y, z.
      const std::string v = value();
      const size_t eq = v.find('=');
      // Without an equals sign the axis becomes empty and the test below throws. The later uses of
      // eq + 1 depend on that: they are reached only with a position that was really found.
      const std::string axis = eq == std::string::npos ? "" : v.substr(0, eq);
      if (axis != "x" && axis != "y" && axis != "z")
        throw std::runtime_error("--field takes AXIS=STRENGTH with AXIS x, y or z, not '" + v + "'");
      const double strength = ToReal(a, v.substr(eq + 1));
      if (!std::isfinite(strength) || std::fabs(strength) > kMaxFieldStrength)
        throw std::runtime_error("--field takes a finite strength of at most 1 atomic unit in magnitude");
      // Fields along different axes add up to one field; one axis takes one strength.
      once.Once("--field " + axis, ComparedValue(v.substr(eq + 1)), v);
      // The letters x, y and z follow one another, so the subtraction gives 0, 1 and 2.
      const int k = axis[0] - 'x';
      bool known = false;
      // An axis may be repeated with an equal strength, as in x=0.01 and x=0.010, which the check
      // above lets through. Keeping only the first entry leaves one per axis, so the later limit
      // of two counts axes and not uses of the option.
      for (const auto &f : fields) known = known || f.first == k;
      if (!known) fields.emplace_back(k, strength);
    }
    else if (a == "--ci") {
      const std::string c = value();
      if (c == "singles") req.ciMethod = kCISingles;
      else if (c == "microstates") req.ciMethod = kCIMicrostates;
      else throw std::runtime_error("unknown CI '" + c + "'; known: singles, microstates");
    } else if (a == "--ci-occupied") req.ciOccupied = CIOrbitalCount(a, value(), 1, "occupied orbitals");
    else if (a == "--ci-virtual") req.ciVirtual = CIOrbitalCount(a, value(), 0, "unoccupied orbitals");
    else if (a == "--ci-window") {
      const std::string v = value();
      const std::vector<std::string> f = Fields(a, v);
      if (f.size() != 2) throw std::runtime_error("--ci-window takes EMIN,EMAX in eV, not '" + v + "'");
      // The window is only recorded here. Turning it into orbital counts takes a run of the back
      // end, which ResolveCIWindow does later.
      req.ciWindow = true;
      req.ciWindowMin = ToReal(a, f[0]);
      req.ciWindowMax = ToReal(a, f[1]);
    } else if (a == "--ci-root") req.ciRoot = ToInt(a, value());
    else if (a == "--terms") req.mm2.terms = TermBits(value());
    else if (a == "--electrostatics") {
      // Kept in a local string instead of the request, because whether it agrees with --charges
      // can be judged only when all words have been read. Empty means the option was not used.
      electrostatics = value();
      if (electrostatics != "dipoles" && electrostatics != "charges")
        throw std::runtime_error("unknown electrostatics '" + electrostatics + "'; known: dipoles, charges");
    } else if (a == "--charges") cl.chargesFile = value();
    else if (a == "--qm-atoms") cl.quantumAtoms = value();
    else if (a == "--restrain") cl.restraintFile = value();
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
      // Set after all three edges have passed Radius, so the flag stands for a complete box.
      req.mm2.periodicBox = true;
    }
    else if (a == "--plot") {
      const std::string k = value();
      cl.plot = true;
      cl.plotRequest.type = PlotTypeOf(k);
      if (cl.plotRequest.type < 0) throw std::runtime_error("unknown plot '" + k + "'; known: density, orbital N, orbital2 N, spin, potential");
      // An orbital's number may follow.
      if ((k == "orbital" || k == "orbital2") && i + 1 < args.size() && !args[i + 1].empty() &&
          args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
        // A following word is taken as the orbital's number only if it consists of digits: "--plot
        // orbital 5" uses the 5, while in "--plot orbital 5.xyz" the word is left for the next
        // round as the molecule file. The index moves on here because this extra word is not
        // fetched through value().
        cl.plotRequest.orbital = ToInt(a, args[++i]);
        if (cl.plotRequest.orbital < 1) throw std::runtime_error("--plot orbital takes an orbital number from 1");
        // Kind and number are compared together, so orbital 5 followed by orbital 6 is a
        // contradiction although the kind is the same.
        once.Once(a, k + " " + std::to_string(cl.plotRequest.orbital), k + " " + args[i]);
      } else {
        // For an orbital plot without a number, the request's orbital field is not touched and
        // keeps what it held.
        once.Once(a, k, k);
      }
    } else if (a == "--cube") cl.plotRequest.cubePath = value();
    else if (a == "--plot-spacing") cl.plotRequest.spacing = ToReal(a, value());
    else if (a == "--plot-margin") cl.plotRequest.margin = ToReal(a, value());
    else if (a == "--beta") cl.plotRequest.beta = true;
    else if (a == "--help" || a == "-h") cl.help = true;
    else if (a == "--version") cl.version = true;
    else if (!a.empty() && a[0] == '-') {
      cl.unknownOption = true;
      throw std::runtime_error("unknown option " + args[i]);
    } else if (cl.moleculeFile.empty()) cl.moleculeFile = a;
    else throw std::runtime_error("only one molecule file, please");
    // Can be tested only after the branches above, since each decides for itself whether it takes
    // a value. A flag written as --json=1 sets its field and is then refused here.
    if (word.attached && !valueTaken) throw std::runtime_error(a + " takes no value, not '" + args[i] + "'");
  }
  // Leaves before the combination checks, so --help works without a method or a molecule file.
  // Mistakes in single words, such as an unknown option ahead of it, have already been thrown by
  // the loop.
  if (cl.help || cl.version) return cl;
  // The quantum settings carry two fields, each along one axis.
  if (fields.size() > 2) throw std::runtime_error("--field takes at most two axes (the job carries two fields), not x, y and z");
  // The order on the command line decides which field is the first and which the second. With one
  // axis given, the second pair in the request keeps its defaults.
  if (!fields.empty()) std::tie(req.fieldAxis, req.fieldStrength) = fields[0];
  if (fields.size() > 1) std::tie(req.fieldAxis2, req.fieldStrength2) = fields[1];
  if (cl.progress && cl.quiet) throw std::runtime_error("--progress and --quiet ask for opposite things; give one");
  // The code below dereferences the method freely, so this test must stay ahead of it.
  if (!req.method) throw std::runtime_error("--method is required");
  // Placed before the option checks so that a mistyped task is reported as unknown, and not as an
  // option that does not go with it.
  CheckTaskOfMethod(*req.method, req.task);
  // Only the lower bound can be judged without the atoms. CheckMultiplicity gets the request again
  // at the end of ReadMolecules, when the molecule is loaded.
  if (req.multiplicity < 1) throw std::runtime_error("--multiplicity must be 1 or more");

  const std::string &task = req.task;
  // Here and below, families of methods are told apart by the back end they run on and not by
  // their own names, so a method added to an existing back end falls under the same rules.
  const bool mm2 = std::string(req.method->program) == "orlovarmex";
  if (mm2) {
    for (const char *q : {"--charge", "--multiplicity", "--uhf"})
      if (given.Has(q))
        throw std::runtime_error(std::string(q) + " goes with the quantum methods; MM2 takes atomic charges with --charges FILE");
    // Giving --charges alone passes this test and the next, because the string is then empty, and
    // the line after them switches to atomic charges. Only an explicit "dipoles" contradicts the
    // file.
    if (electrostatics == "dipoles" && !cl.chargesFile.empty())
      throw std::runtime_error("--charges goes with --electrostatics charges, not dipoles");
    if (electrostatics == "charges" && cl.chargesFile.empty())
      throw std::runtime_error("--electrostatics charges needs the atomic charges: --charges FILE");
    if (!cl.chargesFile.empty()) req.mm2.electrostatics = Mm2Electrostatics::kCharges;
    // The test looks at the resulting cut-off and not at whether --cutoff was given, so a radius
    // on its own is refused as long as the setting is none.
    if (req.mm2.cutoff == Mm2Cutoff::kNone) OnlyWith(given, "--cutoff none", {"--cutoff-outer", "--cutoff-inner"}, "--cutoff switched or shifted");
    if (req.mm2.cutoff == Mm2Cutoff::kShifted) OnlyWith(given, "--cutoff shifted", {"--cutoff-inner"}, "--cutoff switched");
    // --task none lists types, rings and interactions without running the back end: what it
    // would compute or write is refused (how it would run, --program or --stall-limit, is not).
    if (task == "none")
      OnlyWith(given, task, {"--gradients", "--terms", "--electrostatics", "--charges", "--cutoff", "--cutoff-outer", "--cutoff-inner",
                             "--box", "--field", "--restrain", "--print-level", "--batch"},
               "a calculation");
    // The force field's own optimiser is its default; eigenvector following is taken as it.
    if (!given.Has("--optimizer") || req.optimizer == kOptimizerEigenvectorFollowing) req.optimizer = kOptimizerNewtonRaphson;
    // Limited to optimize because any other task rejects --optimizer itself further down, with a
    // message that names the right task.
    if (task == "optimize" && req.optimizer == kOptimizerConjugateDirections)
      throw std::runtime_error("MM2 optimizes with sd, fr, pr or nr (block-diagonal Newton-Raphson, the default), not cd");
  } else {
    if (req.optimizer == kOptimizerNewtonRaphson)
      throw std::runtime_error("--optimizer nr (block-diagonal Newton-Raphson) goes with --method MM2");
    for (const char *q : {"--terms", "--electrostatics", "--cutoff", "--cutoff-outer", "--cutoff-inner", "--box"})
      if (given.Has(q)) throw std::runtime_error(std::string(q) + " goes with --method MM2");
    // Comparing the two flags for inequality catches exactly one of them being given. Both or
    // neither is fine, and which one is present selects the message.
    if (given.Has("--charges") != given.Has("--qm-atoms"))
      throw std::runtime_error(given.Has("--charges") ? "--charges goes with --qm-atoms LIST (the point charges of the other atoms) or --method MM2"
                                                      : "--qm-atoms needs the point charges of the other atoms: --charges FILE");
  }
  // --task none computes nothing: no gradient and no CI come back.
  if (task == "none") OnlyWith(given, task, {"--gradients", "--ci"}, "a calculation");
  if (mm2 && given.Has("--qm-atoms")) throw std::runtime_error("--qm-atoms goes with the semi-empirical methods and EHT, not with MM2");
  // The SCF and the CI belong to the semi-empirical back ends.
  if (std::string(req.method->program) == "orloeht" && given.Has("--restrain"))
    throw std::runtime_error("--restrain goes with the semi-empirical methods and MM2, not with EHT");
  // The extended-Hueckel back end computes one set of orbitals for both spins.
  if (std::string(req.method->program) == "orloeht" && given.Has("--uhf"))
    throw std::runtime_error("--uhf goes with the semi-empirical methods, not with EHT (extended Hueckel has one set of orbitals for both spins)");
  if (std::string(req.method->program) == "orloeht" && given.Has("--field"))
    throw std::runtime_error("--field goes with the semi-empirical methods and MM2, not with EHT");
  // Neither the extended-Hueckel program nor the force field's vibrational analysis sends a gradient.
  if (std::string(req.method->program) == "orloeht" && given.Has("--gradients"))
    throw std::runtime_error("--gradients goes with the semi-empirical methods and MM2, not with EHT");
  if (mm2 && task == "vibrations")
    OnlyWith(given, task, {"--gradients"}, "MM2's --task single-point, optimize, dynamics, langevin or monte-carlo");
  // Written as an exclusion, so a further back end gets none of the SCF and CI options until it is
  // named here.
  if (std::string(req.method->program) != "orlondo" && std::string(req.method->program) != "orlopelmo")
    for (const char *q : {"--convergence", "--scf-cycles", "--ci", "--ci-occupied", "--ci-virtual", "--ci-window", "--ci-root"})
      if (given.Has(q)) throw std::runtime_error(std::string(q) + " goes with the semi-empirical methods, not with " + req.method->name);
  // Comes after the test above, so an option the method does not take is reported as such before
  // its value is examined.
  CheckScfAndCI(req);
  // The tasks an option goes with, as far as the method runs them: "--task a, b or c".
  auto Tasks = [&](std::initializer_list<const char *> tasks) {
    // Filtering by what the method runs keeps the advice usable: a message never suggests a task
    // that the chosen method would refuse in turn.
    std::vector<std::string> runs;
    for (const char *t : tasks)
      if (TaskRuns(*req.method, t)) runs.push_back(t);
    // With MM2 and --tangent nothing is left of the list, and the message then says that the
    // option goes with other methods than MM2.
    if (runs.empty()) return std::string("other methods than ") + req.method->name;
    std::string out = "--task ";
    // The first name gets no separator, the last one " or ", those between a comma: three tasks
    // read "--task dynamics, langevin or monte-carlo", two read "--task dynamics or langevin".
    for (size_t k = 0; k < runs.size(); ++k) out += (k == 0 ? "" : k + 1 == runs.size() ? " or " : ", ") + runs[k];
    return out;
  };
  // This and the following lines ask which options were typed, not what the request holds, since
  // its fields have defaults for every task and would not show a misplaced option.
  if (task != "optimize") OnlyWith(given, task, {"--optimizer"}, Tasks({"optimize"}));
  if (task != "transition-state") OnlyWith(given, task, {"--follow-mode", "--hessian-only"}, Tasks({"transition-state"}));
  if (task != "transit") OnlyWith(given, task, {"--reactant", "--product", "--tangent"}, Tasks({"transit"}));
  if (task != "optimize" && task != "transition-state" && task != "transit")
    OnlyWith(given, task, {"--gradient-limit", "--max-cycles"}, Tasks({"optimize", "transition-state", "transit"}));
  if (task != "optimize" && task != "transition-state" && task != "transit" && !SamplesTrajectory(req))
    OnlyWith(given, task, {"--output"}, Tasks({"optimize", "transition-state", "transit", "dynamics", "langevin", "monte-carlo"}));
  if (!SamplesTrajectory(req))
    OnlyWith(given, task, {"--temperature", "--step", "--seed", "--refresh", "--trajectory"}, Tasks({"dynamics", "langevin", "monte-carlo"}));
  if (task != "dynamics" && task != "langevin") OnlyWith(given, task, {"--run-time"}, Tasks({"dynamics", "langevin"}) + " (monte-carlo counts --sweeps)");
  if (task != "langevin") OnlyWith(given, task, {"--friction"}, Tasks({"langevin"}));
  if (task != "monte-carlo") OnlyWith(given, task, {"--sweeps"}, Tasks({"monte-carlo"}));
  // Called once the options foreign to the task have been refused, so a value that has no bearing
  // on the task is not complained about for its range.
  CheckDynamicsTask(req);
  // Only the Hessian at the start geometry is computed: no mode is followed, no atom moves.
  if (req.hessianOnly)
    OnlyWith(given, "transition-state --hessian-only", {"--follow-mode", "--output", "--gradient-limit", "--max-cycles"}, "a search");
  if (task == "transit" && (cl.reactantFile.empty() || cl.productFile.empty()))
    throw std::runtime_error("--task transit needs --reactant R.xyz and --product P.xyz");
  // Only transit may go without a start geometry: ReadMolecules then builds one from the two ends,
  // which the test above has made sure of.
  if (cl.moleculeFile.empty() && task != "transit") throw std::runtime_error("no molecule file given");

  if (cl.plot) {
    const std::string program = req.method->program;
    if (program != "orlondo" && program != "orlopelmo" && program != "orloeht")
      throw std::runtime_error("--plot goes with the semi-empirical methods and EHT");
    // The types compared in this block are the codes PlotTypeOf returns. As the messages show, 0
    // is the potential, 4 the spin density, and 2 and 3 are the two orbital plots.
    if (program == "orloeht" && cl.plotRequest.type == 0)
      throw std::runtime_error("--plot potential is not available with EHT (the extended-Hueckel method has no electrostatic potential)");
    if (task != "single-point" && task != "optimize") throw std::runtime_error("--plot goes with --task single-point or optimize");
    if (!req.batchDir.empty()) throw std::runtime_error("--plot needs an interactive job, not --batch");
    // A restricted singlet pairs every electron: its spin density is zero everywhere.
    if (cl.plotRequest.type == 4 && req.multiplicity == 1 && !req.uhf)
      throw std::runtime_error("--plot spin needs an open shell: with multiplicity 1 and no --uhf every electron is paired and the "
                               "spin density is zero everywhere");
    // Separate beta orbitals exist only in an unrestricted wavefunction, so both the --uhf flag
    // and an orbital type are required.
    if (cl.plotRequest.beta && (!req.uhf || (cl.plotRequest.type != 2 && cl.plotRequest.type != 3)))
      throw std::runtime_error("--beta goes with --plot orbital or orbital2 of an --uhf job");
    // Filled in before the path checks below, so the default name is tested for being writable and
    // for clashing with another output just like one the user gave.
    if (cl.plotRequest.cubePath.empty()) cl.plotRequest.cubePath = "plot.cube";
  } else {
    OnlyWith(given, task, {"--cube", "--plot-spacing", "--plot-margin", "--beta"}, "--plot");
  }
  // The files orlorun writes after the run: refused now rather than after a long run.
  if (!cl.outputFile.empty()) CheckWritablePath("--output", cl.outputFile);
  if (cl.plot) CheckWritablePath("--cube", cl.plotRequest.cubePath);
  if (!cl.trajectoryFile.empty()) CheckWritablePath("--trajectory", cl.trajectoryFile);
  // An empty path stands for an output that was not asked for. The comparison includes the default
  // cube name, so --output plot.cube together with a plot is seen here as well.
  CheckDistinctOutputs({{"--output", cl.outputFile}, {"--trajectory", cl.trajectoryFile}, {"--cube", cl.plot ? cl.plotRequest.cubePath : ""}});

  // The back end runs in a working directory of its own: every path it is handed is absolute.
  if (!cl.program.empty()) cl.program = fs::absolute(cl.program).string();
  if (!req.batchDir.empty()) {
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing, which leaves the message to this line.
    if (!fs::is_directory(req.batchDir, ec)) throw std::runtime_error("--batch " + req.batchDir + ": no such directory");
    // As the system resolves it: "link/.." is the link target's parent, not the directory holding the link.
    const std::string given = req.batchDir;
    req.batchDir = fs::canonical(given, ec).string();
    if (ec) throw std::runtime_error("--batch " + given + ": " + ec.message());
    // The back end builds each batch file's path in 256 bytes: the directory, its separator,
    // "Batch", up to 8 digits of the index, a 4-character extension and the terminating zero.
    constexpr size_t kBatchPathBytes = 256, kBatchNameBytes = 5 + 8 + 4;
    // The fixed part is 5 + 8 + 4 = 17 bytes, plus one for the separator and one for the
    // terminating zero, so 237 bytes are left for the directory: 237 + 1 + 17 + 1 = 256 is
    // accepted, 238 is refused. The resolved path is measured, so a short link to a deep directory
    // can fail.
    if (req.batchDir.size() + 1 + kBatchNameBytes + 1 > kBatchPathBytes)
      throw std::runtime_error("--batch " + given + ": the directory's path " + req.batchDir + " is " +
                               std::to_string(req.batchDir.size()) + " bytes long; the back end takes at most " +
                               std::to_string(kBatchPathBytes - kBatchNameBytes - 2));
  }
  return cl;
}

// Tests whether a file could be written without creating or changing anything. The answer holds
// only for this moment: the directory can vanish or the permissions change during a long run, so
// whoever writes the file later still has to handle a failure.
void CheckWritablePath(const std::string &what, const std::string &path) {
  std::error_code ec;
  const fs::path p(path);
  if (fs::is_directory(p, ec)) throw std::runtime_error(what + " " + path + ": is a directory");
  // For an existing file its own permission decides, and the directory is not examined, since
  // overwriting in place adds no entry to it.
  if (fs::exists(p, ec)) {
    if (access(path.c_str(), W_OK) != 0) throw std::runtime_error(what + " " + path + ": cannot be written");
    return;
  }
  // A bare name such as out.xyz has an empty parent path, which stands for the current directory
  // but would itself fail the directory test.
  const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(dir, ec)) throw std::runtime_error(what + " " + path + ": no such directory " + dir.string());
  if (access(dir.c_str(), W_OK) != 0) throw std::runtime_error(what + " " + path + ": the directory " + dir.string() + " cannot be written");
}

// Expects a CommandLine that ParseCommandLine has accepted. The order matters: the geometries come
// first, then bonds or atom types, then the files whose length depends on the atom count, and the
// checks of the whole request at the end. A throw part of the way leaves the request partly
// filled.
void ReadMolecules(CommandLine &cl) {
  JobRequest &req = cl.request;
  // The force field also takes TINKER's typed XYZ files (told apart by their content) and needs
  // MM2 atom types; the other methods read standard XYZ files and use elements and coordinates.
  const bool mm2 = req.method && std::string(req.method->program) == "orlovarmex";
  auto read = [mm2](const std::string &path) { return mm2 ? ReadMoleculeFile(path) : ReadXyz(path); };
  if (!cl.reactantFile.empty()) req.reactant = read(cl.reactantFile);
  if (!cl.productFile.empty()) req.product = read(cl.productFile);
  // The two ends are read before this point because the halfway geometry is computed from both of
  // them.
  if (!cl.moleculeFile.empty()) req.molecule = read(cl.moleculeFile);
  else if (req.task == "transit") req.molecule = TransitMidpoint(req.reactant, req.product);
  if (mm2) {
    // The force field's masses come with its atom types, and its hydrogen types weigh 1.008.
    for (size_t i = 0; i < req.molecule.atoms.size(); ++i)
      if (req.molecule.atoms[i].mass > 0 && req.molecule.atoms[i].type == 0)
        throw std::runtime_error("atom " + std::to_string(i + 1) + " is deuterium (D), which MM2 does not take from an XYZ file: write H");
    // Has to run after the deuterium test above, which looks for atoms whose type is still 0.
    AssignMm2Types(req.molecule);
  } else {
    // The test for cut bonds in a mixed model, further down, reads the bond lists and therefore
    // needs this step first.
    FindBonds(req.molecule);
  }
  // One option feeds two places: the force field's atomic charges with MM2, and the classical
  // point charges of a mixed model with the other methods.
  if (!cl.chargesFile.empty()) (mm2 ? req.mm2.charges : req.pointCharges) = ReadCharges(cl.chargesFile, req.molecule.atoms.size());
  if (!cl.quantumAtoms.empty()) {
    req.quantumAtoms = AtomList("--qm-atoms", cl.quantumAtoms, req.molecule.atoms.size());
    // The counts must agree exactly because charges are matched to atoms by position. Quantum
    // atoms need an entry too, although its value is unused; leaving theirs out would shift the
    // charges of the atoms after them.
    if (req.pointCharges.size() != req.molecule.atoms.size())
      throw std::runtime_error("--charges " + cl.chargesFile + " gives " + std::to_string(req.pointCharges.size()) +
                               " charges for " + std::to_string(req.molecule.atoms.size()) +
                               " atoms: one per atom, in atom order (those of the quantum atoms are not used)");
    // A cut bond would make its outer atom a capping atom, for which the project has no
    // parameters of its own: the quantum region must be whole molecules.
    std::vector<char> quantum(req.molecule.atoms.size(), 0);
    // AtomList has limited every index to the molecule, so the flags can be indexed directly.
    for (int i : req.quantumAtoms) quantum[static_cast<size_t>(i)] = 1;
    // For a water molecule with oxygen as atom 1 and hydrogens as 2 and 3, the list 1-2 is
    // refused: atom 1 is bonded to atom 3, which carries no flag. Only the bonds of quantum atoms
    // are followed, which finds every cut as long as each bond is listed with both of its atoms.
    for (int i : req.quantumAtoms)
      for (int j : req.molecule.atoms[static_cast<size_t>(i)].bonds)
        if (!quantum[static_cast<size_t>(j)])
          throw std::runtime_error("--qm-atoms cuts the bond between atom " + std::to_string(i + 1) + " (" +
                                   ElementSymbol(req.molecule.atoms[static_cast<size_t>(i)].z) + ") and atom " +
                                   std::to_string(j + 1) + " (" + ElementSymbol(req.molecule.atoms[static_cast<size_t>(j)].z) +
                                   "): the quantum region must be whole molecules");
  }
  if (!cl.restraintFile.empty()) {
    req.restraints = ReadRestraintFile(cl.restraintFile, req.molecule.atoms.size());
    // Follows from the option having been given, not from how many restraints were read.
    req.restrained = true;
  }
  // These checks see the finished request, so anything that alters atoms, types, charges or
  // restraints has to be placed ahead of them.
  if (mm2) CheckMm2Settings(req);
  CheckGeometryTask(req);
  CheckMethodElements(req);
  // The file name goes along with the request; when a transit search starts from the computed
  // midpoint there is no molecule file, and the reactant's name takes its place.
  CheckMultiplicity(req, cl.moleculeFile.empty() ? cl.reactantFile : cl.moleculeFile);
}

}  // namespace frontend
