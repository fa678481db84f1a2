#include "frontend/report.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "frontend/mm2_lists.hpp"
#include "frontend/mode_group.hpp"
#include "frontend/molecule.hpp"
#include "frontend/results_decode.hpp"
#include "frontend/trajectory.hpp"
#include "frontend/transition_symmetry.hpp"

namespace frontend {

namespace {

const char *TextKind(int type) {
  switch (type) {
    case MSG_LOG: return "log";
    case MSG_STATUS: return "status";
    case MSG_WARNING: return "warning";
    case MSG_ERROR: return "error";
    case MSG_DEBUG: return "debug";
    default: return nullptr;
  }
}

// A four-character label as sent (point group or orbital symmetry), without the blanks and
// zero bytes that pad it.
std::string LabelText(const char *p) {
  std::string t;
  for (int i = 0; i < 4 && p[i]; ++i) t += p[i];
  const size_t a = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  return a == std::string::npos ? "" : t.substr(a, e - a + 1);
}

// v, or 0 when it shows as zero at `decimals` decimals: no "-0.000" for a tiny negative value.
double Shown(double v, int decimals) {
  return std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
}

std::string Fixed(double v, int decimals = 6) {
  v = Shown(v, decimals);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%16.*f", decimals, v);
  return buf;
}

std::string Plain(double v) {
  v = Shown(v, 6);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

std::string JsonReal(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string JsonList(const std::vector<std::string> &items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonQuoted(items[i]);
  return out + "]";
}

bool Says(const RunResult &r, const char *phrase) {
  for (int type : {MSG_WARNING, MSG_LOG, MSG_ERROR})
    for (const std::string &t : r.Texts(type))
      if (t.find(phrase) != std::string::npos) return true;
  return false;
}

bool SaysScfFailed(const RunResult &r) { return Says(r, "The SCF did not converge"); }

// The SCF converged, but a run at a displaced geometry behind the gradient of the open-shell or
// CI correction did not: the back end then clears the converged flag as well.
bool SaysGradientScfFailed(const RunResult &r) { return Says(r, "displaced for the derivative of the"); }

// The SCF converged, but the analytic gradient of the CI state's or the half-electron energy could
// not be formed (its orbital response failed): the back end clears the converged flag as well.
bool SaysResponseFailed(const RunResult &r) { return Says(r, "The SCF converged, but the analytic gradient of the "); }

const char *OptimizerWhat(int code) {
  for (const OptimizerName &o : kOptimizers)
    if (o.code == code) return o.what;
  return "an unknown optimiser";
}

// The search a task that moves the atoms runs, as a person names it.
std::string SearchName(const JobRequest &req) {
  if (req.task == "optimize") return std::string("optimisation by ") + OptimizerWhat(req.optimizer);
  if (req.task == "transition-state")
    return "transition-state search along " +
           (req.followMode == 0 ? std::string("the lowest Hessian mode") : "Hessian mode " + std::to_string(req.followMode));
  return std::string("synchronous transit, ") + (req.tangent == kTangentLst ? "linear" : "quadratic") + " tangent";
}

// Eigenvector following, the transition-state search and the transit count the Hessian's
// negative eigenvalues; the other optimisers keep no Hessian.
bool CountsNegativeEigenvalues(const JobRequest &req) {
  return MovesAtoms(req) && (req.task != "optimize" || req.optimizer == kOptimizerEigenvectorFollowing);
}

// The count is of a Hessian formed in a cycle: a minimisation that starts converged forms none.
bool HasNegativeEigenvalueCount(const JobRequest &req, const ComResultsRecord &final) {
  return CountsNegativeEigenvalues(req) && final.nCycle > 0;
}

bool ConjugateDirections(const JobRequest &req) {
  return req.task == "optimize" && req.optimizer == kOptimizerConjugateDirections;
}

bool SearchesSaddle(const JobRequest &req) { return req.task == "transition-state" || req.task == "transit"; }

// The test that ends the search, with the request's limit. Conjugate directions use no gradient:
// they stop when a sweep (a line search along every direction) changes the energy by less than
// the limit, and never after the first sweep.
std::string ConvergenceTest(const JobRequest &req) {
  char line[160];
  if (ConjugateDirections(req))
    std::snprintf(line, sizeof line, "energy change of a sweep below %g kcal/mol, after at least two sweeps (no gradient test)",
                  req.gradientLimit);
  else
    std::snprintf(line, sizeof line, "RMS gradient below %g kcal/(mol A)", req.gradientLimit);
  return line;
}

// The CNDO/INDO/ZINDO family works in bohr, the NDDO family in Angstrom.
const char *LengthUnit(const JobRequest &req) {
  if (!req.method) return "A";
  const std::string program = req.method->program;
  const int code = req.method->code;
  const bool bohr = (program == "orlondo" && InMask(kCindoMask | kZindoMask, code)) || (program == "orlopelmo" && code <= 2);
  return bohr ? "bohr" : "A";
}

// The Hessian eigenvalues a transition-state search without a search sends in place of the IR
// frequencies, ascending.
std::vector<double> HessianEigenvalues(const JobRequest &req, const DecodedResults &d) {
  std::vector<double> out;
  if (req.task != "transition-state" || !req.hessianOnly) return out;
  if (const DecodedBlock *ir = d.Last("ir-spectrum"))
    for (const IRModeRecord &m : ir->modes) out.push_back(m.rFrequency);
  return out;
}

// Below this magnitude an eigenvalue counts as zero, as the searches count them.
constexpr double kZeroEigenvalue = 1e-6;

int NegativeCount(const std::vector<double> &values) {
  int n = 0;
  for (double v : values) n += v < -kZeroEigenvalue ? 1 : 0;
  return n;
}

// The last results record with the finished flag; none when the search was cut short.
const DecodedBlock *FinishedAnswers(const DecodedResults &d) {
  const DecodedBlock *last = nullptr;
  for (const DecodedBlock *a : d.All("answers"))
    if (a->answers.fFinished) last = a;
  return last;
}

// The last results record with the finished flag, else the last one.
const DecodedBlock *FinalAnswers(const DecodedResults &d) {
  const std::vector<const DecodedBlock *> all = d.All("answers");
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->answers.fFinished) return *it;
  return all.empty() ? nullptr : all.back();
}

bool ReadText(const std::string &path, std::string &text) {
  std::ifstream f(path);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  text = ss.str();
  return true;
}

bool ForceField(const JobRequest &req) { return req.method && std::string(req.method->program) == "orlovarmex"; }

// A heat of formation and a binding energy need the isolated atoms' energies and heats of
// formation. The CNDO/2, INDO and ZINDO/S parameter sets publish none: there the back end's "heat
// of formation" and "binding energy" are the total energy again, and the report leaves them out.
bool HasHeatOfFormation(const JobRequest &req, const ComResultsRecord &a) {
  if (!req.method) return false;
  const std::string program = req.method->program;
  if (program == "orlopelmo") return true;
  if (program != "orlondo") return false;
  return !InMask(kCindoMask | kZindoMask, req.method->code) || a.rIsolatedAtomEnergy != 0;
}

bool QuantumChemistry(const JobRequest &req) {
  if (!req.method) return false;
  const std::string program = req.method->program;
  return program == "orlondo" || program == "orlopelmo";
}

// An open shell: unpaired electrons, or a UHF calculation that lets the spins part.
bool OpenShell(const JobRequest &req) { return QuantumChemistry(req) && (req.multiplicity > 1 || req.uhf); }

const char *MultiplicityName(int m) {
  const char *names[] = {"singlet", "doublet", "triplet", "quartet", "quintet", "sextet", "septet"};
  return m >= 1 && m <= 7 ? names[m - 1] : "";
}

// The wavefunction a quantum job computes, with its charge and multiplicity ("" for the other
// back ends).
std::string WavefunctionName(const JobRequest &req) {
  if (!QuantumChemistry(req)) return "";
  const char *kind = req.uhf                  ? "UHF (unrestricted Hartree-Fock)"
                     : req.multiplicity > 1   ? "restricted open shell, half-electron RHF"
                                              : "closed-shell RHF";
  std::string out = std::string(kind) + ", charge " + std::to_string(req.charge) + ", multiplicity " + std::to_string(req.multiplicity);
  const char *name = MultiplicityName(req.multiplicity);
  return *name ? out + " (" + name + ")" : out;
}

// <S^2> of a UHF wavefunction from its orbitals, in the orthogonal basis of the ZDO methods:
// Sz(Sz + 1) + N(beta) - sum over occupied alpha i and beta j of <i|j>^2. NAN when the orbitals
// did not come back.
double SpinSquared(const DecodedResults &d) {
  const DecodedBlock *o = d.Last("orbital-info"), *ca = d.Last("eigenvectors-alpha"), *cb = d.Last("eigenvectors-beta");
  if (!o || !ca || !cb) return NAN;
  const std::vector<double> &occ = o->orbitals.occupancies;
  const size_t T = occ.size() / 2;
  if (T == 0 || ca->values.size() != T * T || cb->values.size() != T * T) return NAN;
  double na = 0, nb = 0, overlap = 0;
  for (size_t i = 0; i < T; ++i) na += std::fabs(occ[i]);
  for (size_t j = 0; j < T; ++j) nb += std::fabs(occ[T + j]);
  for (size_t i = 0; i < T; ++i) {
    const double wi = std::fabs(occ[i]);
    if (wi == 0) continue;
    for (size_t j = 0; j < T; ++j) {
      const double wj = std::fabs(occ[T + j]);
      if (wj == 0) continue;
      double s = 0;
      for (size_t k = 0; k < T; ++k) s += ca->values[i * T + k] * cb->values[j * T + k];
      overlap += wi * wj * s * s;
    }
  }
  const double sz = (na - nb) / 2;
  return sz * (sz + 1) + nb - overlap;
}

// PELMO/1 and PELMO/2 rest on CNDO/2 and INDO: their heats of formation come from isolated-atom
// energies of those models and are far from measured heats.
bool HeatIsOnlyNominal(const JobRequest &req) {
  return req.method && std::string(req.method->program) == "orlopelmo" && req.method->code <= 2;
}

// A text of several report lines as one line.
std::string OneLine(std::string text) {
  for (size_t at; (at = text.find("\n   ")) != std::string::npos;) text.replace(at, 4, " ");
  return text;
}

std::string NominalHeatNote() {
  return "PELMO1 and PELMO2 rest on CNDO/2 and INDO, whose parameters are not fitted to heats of formation:\n"
         "   their heats of formation and binding energies are far from measured ones (formaldehyde: PELMO1 -486,\n"
         "   PELMO2 -440, measured -26 kcal/mol): compare only energies of one method";
}

// The energy a search reports per cycle: the force field's total (potential) energy, the quantum
// methods' heat of formation where there is one, else their total energy.
bool SearchReportsHeat(const JobRequest &req, const DecodedResults &d);
const char *SearchEnergyName(const JobRequest &req, const DecodedResults &d) {
  return SearchReportsHeat(req, d) ? "heat of formation" : "total energy";
}
double SearchEnergy(const JobRequest &req, const DecodedResults &d, const ComResultsRecord &a) {
  return SearchReportsHeat(req, d) ? a.rHeatOfFormation : a.rTotalEnergy;
}
bool SearchReportsHeat(const JobRequest &req, const DecodedResults &d) {
  if (ForceField(req)) return false;
  const DecodedBlock *last = d.Last("answers");
  return last && HasHeatOfFormation(req, last->answers);
}

// The geometry a run ended with: its last frame, when the run finished.
FinalGeometry RunFinalGeometry(const JobRequest &req, const Trajectory &t) {
  FinalGeometry g;
  g.source = t.source;
  if (t.frames.empty()) {
    g.problem = t.problem.empty() ? "no frames came back" : t.problem;
    return g;
  }
  const TrajectoryFrame &last = t.frames.back();
  if (!last.results.fFinished) {
    g.problem = "the run did not finish" + (t.problem.empty() ? std::string() : ": " + t.problem);
    return g;
  }
  g.molecule = FrameMolecule(req, last);
  g.molecule.title += ", final geometry";
  return g;
}

FinalGeometry FinalGeometryFrom(const JobRequest &req, const DecodedResults &d) {
  FinalGeometry g;
  if (SamplesTrajectory(req)) return RunFinalGeometry(req, TrajectoryOf(req, d));
  if (!MovesAtoms(req)) return g;
  const size_t n = req.molecule.atoms.size();
  std::vector<double> xyz;
  if (req.batchDir.empty()) {
    // The coordinates that follow the finished results record.
    for (size_t i = 1; i < d.blocks.size(); ++i)
      if (d.blocks[i].kind == "coordinates" && d.blocks[i - 1].kind == "answers" && d.blocks[i - 1].answers.fFinished)
        xyz = d.blocks[i].values;
    g.source = "results";
    if (xyz.empty()) g.problem = "no final coordinates came back";
  } else {
    g.source = BatchExportPath(req.batchDir, req.batchIndex);
    std::string text;
    try {
      if (!ReadText(g.source, text)) g.problem = g.source + " cannot be read";
      else if ((xyz = ExportSection(text, "[coordinates]")).empty()) g.problem = g.source + " holds no [coordinates]";
    } catch (const std::exception &e) {
      g.problem = e.what();
    }
  }
  if (!g.problem.empty()) return g;
  if (xyz.size() != 3 * n) {
    g.problem = "the final coordinates hold " + std::to_string(xyz.size()) + " values, not 3 for each of " +
                std::to_string(n) + " atoms";
    return g;
  }
  for (double v : xyz)
    if (!std::isfinite(v)) {
      g.problem = "the final coordinates are not finite";
      return g;
    }
  g.molecule.title = std::string(req.method ? req.method->name : "") + " " + req.task + ": final geometry";
  if (const DecodedBlock *a = FinalAnswers(d)) {
    char more[128];
    std::snprintf(more, sizeof more, ", %s, %s %.6f kcal/mol", a->answers.fConverged ? "converged" : "NOT converged",
                  SearchEnergyName(req, d), SearchEnergy(req, d, a->answers));
    g.molecule.title += more;
  }
  g.molecule.atoms = req.molecule.atoms;
  for (size_t i = 0; i < n; ++i) {
    InputAtom &a = g.molecule.atoms[i];
    a.x = xyz[3 * i];
    a.y = xyz[3 * i + 1];
    a.z_ = xyz[3 * i + 2];
    a.bonds.clear();
  }
  return g;
}

// What a batch job's export file holds of the results. It has the total energy and the dipole
// moment but no heat of formation, convergence flag or cycle count; the back end's texts, its
// status lines among them, go to the batch text file.
struct ExportSummary {
  std::string path, logPath;
  std::vector<double> totalEnergy, dipole, dipoleComponents;  // as the sections hold them; empty when absent
  std::vector<std::string> problems;
};

ExportSummary ReadExportSummary(const JobRequest &req) {
  ExportSummary s;
  s.path = BatchExportPath(req.batchDir, req.batchIndex);
  s.logPath = BatchLogPath(req.batchDir, req.batchIndex);
  std::string text;
  if (!ReadText(s.path, text)) {
    s.problems.push_back(s.path + " cannot be read");
    return s;
  }
  auto section = [&](const char *name, std::vector<double> &to) {
    try {
      to = ExportSection(text, name);
    } catch (const std::exception &e) {
      s.problems.push_back(e.what());
    }
  };
  section("[total-energy]", s.totalEnergy);
  section("[dipole-moment]", s.dipole);
  section("[dipole-moment-components]", s.dipoleComponents);
  return s;
}

// What the results of a job that follows CI root `root` belong to: the heat, energies, gradient,
// dipole moment and net charges to that state (from its CI density), the orbitals to the SCF
// whose orbitals the CI took; its lines are joined by `lineBreak`.
std::string FollowedRootNote(int root, const std::string &lineBreak) {
  return "CI root " + std::to_string(root) + ", whose energy was minimised; the energies, the gradient, the dipole moment" +
         lineBreak + "and the net charges are that state's (from its CI density); the orbital energies and" + lineBreak +
         "occupations are the reference SCF's, whose orbitals the CI took";
}

std::string BatchText(const JobRequest &req) {
  const ExportSummary s = ReadExportSummary(req);
  std::string out = "Batch mode: the results are in " + s.path + "\n";
  for (const std::string &p : s.problems) out += "  " + p + "\n";
  if (s.totalEnergy.size() == 1) out += "  Total energy        = " + Fixed(s.totalEnergy[0]) + " kcal/mol\n";
  if (s.dipole.size() == 1) {
    out += "  Dipole moment       = " + Fixed(s.dipole[0]) + " Debye";
    if (s.dipoleComponents.size() == 3)
      out += "  (x " + Plain(s.dipoleComponents[0]) + ", y " + Plain(s.dipoleComponents[1]) + ", z " +
             Plain(s.dipoleComponents[2]) + ")";
    out += "\n";
  }
  if (req.ciRoot > 0) out += "  Followed            : " + FollowedRootNote(req.ciRoot, "\n" + std::string(24, ' ')) + "\n";
  out += MovesAtoms(req) ? "  The export file holds no heat of formation, convergence flag or cycle count;\n"
                         : "  The export file holds no heat of formation;\n";
  return out + "  the back end's texts, its status lines among them, are in " + s.logPath + "\n";
}

std::string BatchJson(const JobRequest &req) {
  const ExportSummary s = ReadExportSummary(req);
  auto one = [](const std::vector<double> &v) { return v.size() == 1 ? JsonReal(v[0]) : std::string("null"); };
  std::string out = "{\"file\": " + JsonQuoted(s.path) + ", \"log_file\": " + JsonQuoted(s.logPath) +
                    ", \"total_energy\": " + one(s.totalEnergy) + ", \"dipole_moment\": " + one(s.dipole) +
                    ", \"dipole_components\": ";
  const std::vector<double> &c = s.dipoleComponents;
  out += c.size() == 3 ? "[" + JsonReal(c[0]) + ", " + JsonReal(c[1]) + ", " + JsonReal(c[2]) + "]" : std::string("null");
  return out + ", \"problems\": " + JsonList(s.problems) + "}";
}

// Closer than this two atoms have collapsed onto each other: every bond is longer (H2's, the
// shortest, is 0.74 A).
constexpr double kCollapseDistance = 0.5;  // A
constexpr size_t kCollapsedPairsNamed = 8;

// The pairs of atoms of m closer than kCollapseDistance and not closer than floor, named (""
// when none); where says which geometry m is.
std::string CollapseWarning(const InputMolecule &m, const std::string &where, double floor = 0) {
  std::string pairs;
  size_t count = 0;
  const std::vector<InputAtom> &atoms = m.atoms;
  for (size_t i = 0; i < atoms.size(); ++i)
    for (size_t j = i + 1; j < atoms.size(); ++j) {
      const InputAtom &a = atoms[i], &b = atoms[j];
      const double r = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z_ - b.z_) * (a.z_ - b.z_));
      if (!(r < kCollapseDistance) || r < floor || ++count > kCollapsedPairsNamed) continue;
      char pair[96];
      std::snprintf(pair, sizeof pair, "%s%zu %s - %zu %s %.3f A", count > 1 ? ", " : "", i + 1, ElementSymbol(a.z), j + 1,
                    ElementSymbol(b.z), r);
      pairs += pair;
    }
  if (count == 0) return "";
  if (count > kCollapsedPairsNamed) pairs += ", and " + std::to_string(count - kCollapsedPairsNamed) + " more pairs";
  return "atom collapse in " + where + " (atoms closer than 0.5 A): " + pairs;
}

// The SCF of a quantum job that did not converge: the back end says so in a text, or, for a
// single point, its results record.
bool ScfFailed(const JobRequest &req, const RunResult &r, const DecodedResults &d) {
  if (!req.method || std::string(req.method->program) == "orloeht" || ForceField(req)) return false;
  const DecodedBlock *answers = d.Last("answers");
  return SaysScfFailed(r) || (answers && req.task == "single-point" && answers->answers.fConverged == 0 &&
                               !SaysGradientScfFailed(r) && !SaysResponseFailed(r));
}

// Orbitals closer than this (eV) are taken as one degenerate set.
constexpr double kDegenerateOrbitals = 0.01;

// A CI whose active orbitals end inside a degenerate set: its states lose the set's degeneracy
// (benzene with 3 occupied orbitals takes one of a pair). "" when the active space ends between sets.
std::string CICutWarning(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *o = d.Last("orbital-info");
  if (req.ciMethod == kCINone || req.uhf || !o) return "";
  const OrbitalInfoBlock &b = o->orbitals;
  std::vector<std::pair<double, bool>> levels;  // energy, occupied
  for (size_t i = 0; i < b.eigenvalues.size(); ++i)
    levels.emplace_back(b.eigenvalues[i], i < b.occupancies.size() && b.occupancies[i] > 0);
  std::stable_sort(levels.begin(), levels.end());
  size_t homo = 0;  // occupied orbitals
  while (homo < levels.size() && levels[homo].second) ++homo;
  if (req.ciMethod == kCIMicrostates) {
    // After a microstate CI the occupations are those of its natural orbitals, small but not zero
    // above the active space: the occupied levels follow from the electrons and the multiplicity.
    double electrons = 0;
    for (double n : b.occupancies) electrons += n;
    const double levelsOccupied = std::round((electrons + req.multiplicity - 1) / 2);
    if (!(levelsOccupied > 0 && levelsOccupied <= static_cast<double>(levels.size()))) return "";
    homo = static_cast<size_t>(levelsOccupied);
  }
  const long occupied = req.ciOccupied >= 0 ? req.ciOccupied : kDefaultCIOccupied;
  const long virtuals = req.ciVirtual >= 0 ? req.ciVirtual : kDefaultCIVirtual;
  auto splits = [&](long below) {  // the active set's edge lies between levels below-1 and below
    return below > 0 && static_cast<size_t>(below) < levels.size() &&
           levels[below].first - levels[below - 1].first < kDegenerateOrbitals;
  };
  std::string cut;
  char line[200];
  if (occupied < static_cast<long>(homo) && splits(static_cast<long>(homo) - occupied)) {
    std::snprintf(line, sizeof line, "--ci-occupied %ld takes one orbital of a degenerate set at %.4f eV", occupied,
                  levels[homo - occupied].first);
    cut = line;
  }
  if (splits(static_cast<long>(homo) + virtuals)) {
    std::snprintf(line, sizeof line, "%s--ci-virtual %ld takes part of a degenerate set at %.4f eV", cut.empty() ? "" : "; ",
                  virtuals, levels[homo + virtuals].first);
    cut += line;
  }
  if (cut.empty()) return "";
  return cut + ": the CI states lose that degeneracy (pairs of states split); take the whole set or none of it";
}

// MINDO/3's element-pair parameters: the back end warns once per atom pair and parameter whose
// alpha(AB) or beta(AB) is not above 0 (naming its own table file). The element pairs of such a
// warning text, lighter element first, with the parameter; false for any other text.
bool MissingPairParameter(const std::string &text, int &za, int &zb, std::string &parameter) {
  static const std::regex kPair(
      "^The bond parameter between (?:capping )?atom [0-9]+ \\(element ([0-9]+)\\) and (?:capping )?atom [0-9]+ "
      "\\(element ([0-9]+)\\), (alpha\\(AB\\)|beta\\(AB\\)) is less than or equal to zero");
  std::smatch m;
  if (!std::regex_search(text, m, kPair)) return false;
  za = std::atoi(m[1].str().c_str());
  zb = std::atoi(m[2].str().c_str());
  if (za > zb) std::swap(za, zb);
  parameter = m[3].str();
  return true;
}

// One warning for the back end's warnings of missing pair parameters: the element pairs and what
// that leaves of the results ("" when there are none).
std::string MissingPairsWarning(const JobRequest &req, const RunResult &r) {
  std::vector<std::pair<std::pair<int, int>, std::string>> pairs;  // elements, parameters
  size_t count = 0;
  for (const Message &m : r.messages) {
    int za = 0, zb = 0;
    std::string parameter;
    if (m.type != MSG_WARNING || !MissingPairParameter(m.Text(), za, zb, parameter)) continue;
    ++count;
    auto at = std::find_if(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == std::pair{za, zb}; });
    if (at == pairs.end()) at = pairs.insert(pairs.end(), {{za, zb}, ""});
    if (at->second.find(parameter) == std::string::npos) at->second += (at->second.empty() ? "" : " and ") + parameter;
  }
  if (pairs.empty()) return "";
  std::sort(pairs.begin(), pairs.end());
  std::string named;
  for (size_t k = 0; k < pairs.size(); ++k)
    named += std::string(k ? ", " : "") + ElementSymbol(pairs[k].first.first) + "-" + ElementSymbol(pairs[k].first.second) + " (" +
             pairs[k].second + ")";
  const std::string method = req.method ? req.method->name : "the method";
  return method + " has no parameters for the element pair" + (pairs.size() > 1 ? "s " : " ") + named +
         ": their values in its pair table (mindo3-pairs.tsv) are not above 0, so the energies, the heat of formation "
         "and everything computed from them are not meaningful (the back end warned " + std::to_string(count) +
         " times, once per atom pair and parameter)";
}

std::vector<std::string> ResultWarningsFrom(const JobRequest &req, const RunResult &r, const DecodedResults &d) {
  std::vector<std::string> out;
  if (const std::string pairs = MissingPairsWarning(req, r); !pairs.empty()) out.push_back(pairs);
  // A vibrational analysis names its own SCF failures below.
  if (req.task != "vibrations" && ScfFailed(req, r, d))
    out.push_back("the SCF did not converge in " + std::to_string(req.scfCycles) + (req.scfCycles == 1 ? " cycle" : " cycles") +
                  ": the results are those of its last cycle and are not reliable (raise --scf-cycles)");
  if (req.task != "vibrations" && !SaysScfFailed(r) && SaysGradientScfFailed(r))
    out.push_back(std::string("the SCF converged, but SCF runs at displaced geometries behind the gradient of the ") +
                  (req.ciMethod == 0 ? "half-electron" : "CI") +
                  " correction did not: the energy and the charges stand, the gradient is not reliable (more "
                  "--scf-cycles seldom help: the open shell has states of nearly one energy, as a radical with a "
                  "degenerate singly occupied orbital has; " +
                  (req.ciMethod == 0 ? "--uhf computes it without that correction"
                                     : "an active space that cuts no degenerate set of orbitals may converge") + ")");
  if (req.task != "vibrations" && !SaysScfFailed(r) && SaysResponseFailed(r))
    out.push_back(std::string("the SCF converged, but the analytic gradient of the ") +
                  (req.ciMethod == 0 ? "half-electron" : "CI state's") +
                  " energy could not be formed (the back end's warning says why): the energy and the charges stand, "
                  "the gradient is not reliable; more --scf-cycles do not help" +
                  (req.ciMethod == 0 ? " (--uhf computes it without that correction)" : ""));
  if (const std::string cut = CICutWarning(req, d); !cut.empty()) out.push_back(cut);
  // A vibrational analysis of the quantum methods sends its answers unconverged when an SCF behind
  // the force matrix did not converge (the back end's texts name each one).
  const bool quantum = req.method && (std::string(req.method->program) == "orlondo" || std::string(req.method->program) == "orlopelmo");
  if (quantum && req.task == "vibrations")
    if (const DecodedBlock *a = d.Last("answers"); a && !a->answers.fConverged)
      out.push_back("the vibrational spectrum is not reliable: SCF calculations behind the force matrix did not "
                    "converge (see the back end's warnings; raise --scf-cycles)");
  if (!MovesAtoms(req)) return out;
  char line[400];
  const char *goal = req.task == "optimize" ? "a minimum" : "a transition state";
  if (const DecodedBlock *finished = FinishedAnswers(d)) {
    const ComResultsRecord &f = finished->answers;
    if (!f.fConverged) {
      if (ConjugateDirections(req))
        std::snprintf(line, sizeof line,
                      "the search did not converge (%s): it stopped after %d sweeps without a sweep changing the "
                      "energy by less than %g kcal/mol; the final geometry is not %s",
                      SearchName(req).c_str(), f.nCycle, req.gradientLimit, goal);
      else
        std::snprintf(line, sizeof line,
                      "the search did not converge (%s): it stopped after %d cycles with an RMS gradient of %.4f "
                      "kcal/(mol A), limit %g; the final geometry is not %s",
                      SearchName(req).c_str(), f.nCycle, f.rRmsGradient, req.gradientLimit, goal);
      out.push_back(line);
    }
    if (SearchesSaddle(req) && HasNegativeEigenvalueCount(req, f) && f.nNegativeEigenvalues != 1) {
      std::snprintf(line, sizeof line,
                    "not a transition state: the Hessian at the last cycle has %d negative eigenvalues, where a "
                    "transition state has exactly 1",
                    f.nNegativeEigenvalues);
      out.push_back(line);
    }
  }
  const FinalGeometry g = FinalGeometryFrom(req, d);
  if (g.Present()) {
    const std::string collapse = CollapseWarning(g.molecule, "the final geometry");
    if (!collapse.empty()) out.push_back(collapse);
  }
  return out;
}

std::vector<std::string> AllWarnings(const JobRequest &req, const RunResult &r, const DecodedResults &d) {
  std::vector<std::string> out = MethodWarnings(req);
  for (std::string &w : ResultWarningsFrom(req, r, d)) out.push_back(std::move(w));
  return out;
}

std::string WarningsText(const std::vector<std::string> &warnings) {
  if (warnings.empty()) return "";
  std::string out = "\nWARNINGS\n";
  for (const std::string &w : warnings) out += "  " + w + "\n";
  return out;
}

std::string FinalGeometryText(const FinalGeometry &g, const std::string &outputFile) {
  if (!g.Present()) return "\nFINAL GEOMETRY: " + g.problem + "\n";
  std::string out = "\nFINAL GEOMETRY (Angstrom)";
  out += g.source == "results" ? "\n" : ", from " + g.source + "\n";
  char line[200];
  for (size_t i = 0; i < g.molecule.atoms.size(); ++i) {
    const InputAtom &a = g.molecule.atoms[i];
    std::snprintf(line, sizeof line, "  %4zu  %-2s %s %s %s\n", i + 1, ElementSymbol(a.z), Fixed(a.x).c_str(),
                  Fixed(a.y).c_str(), Fixed(a.z_).c_str());
    out += line;
  }
  if (!outputFile.empty()) out += "Final geometry written to " + outputFile + "\n";
  return out;
}

const char *RunName(const JobRequest &req) {
  return req.task == "monte-carlo" ? "Monte Carlo" : req.task == "langevin" ? "Langevin dynamics" : "molecular dynamics";
}

// The frames of a run, one row each, and the geometry it ended with.
std::string RunText(const JobRequest &req, const DecodedResults &d, const std::string &outputFile,
                    const std::string &trajectoryFile) {
  const Trajectory t = TrajectoryOf(req, d);
  const bool mc = req.task == "monte-carlo";
  char line[240];
  std::string out = std::string("\nRUN (") + RunName(req) + ")\n";
  if (mc)
    std::snprintf(line, sizeof line, "  %g sweeps at %g K, moves up to %g A per axis, seed %d; a frame every %d sweeps\n",
                  RunLength(req), req.temperature, DynamicsStep(req), req.seed, req.refresh);
  else if (req.task == "langevin")
    std::snprintf(line, sizeof line, "  %g ps in steps of %g ps, bath %g K, friction %g/ps, seed %d; a frame every %d steps\n",
                  RunLength(req), DynamicsStep(req), req.temperature, req.friction, req.seed, req.refresh);
  else
    std::snprintf(line, sizeof line,
                  "  %g ps in steps of %g ps at constant energy, start velocities at %g K (seed %d); a frame every %d steps\n",
                  RunLength(req), DynamicsStep(req), req.temperature, req.seed, req.refresh);
  out += line;
  out += "  Frames              : " + std::to_string(t.frames.size()) + (t.source == "results" || t.source.empty() ? "" : ", from " + t.source) + "\n";
  if (!t.problem.empty()) out += "  Problem             : " + t.problem + "\n";
  if (!t.frames.empty()) {
    out += mc ? "\n     sweep   temperature/K      potential energy   acceptance\n"
              : "\n       time/ps   temperature/K    kinetic energy  potential energy      total energy   (kcal/mol)\n";
    for (const TrajectoryFrame &f : t.frames) {
      const ComResultsRecord &r = f.results;
      if (mc)
        std::snprintf(line, sizeof line, "  %8.0f  %14.2f  %20.6f  %11.4f\n", r.rTime, r.rTemperature, r.rPotentialEnergy,
                      r.rAcceptanceRatio);
      else
        std::snprintf(line, sizeof line, "  %12.4f  %14.2f  %16.6f  %16.6f  %16.6f\n", r.rTime, r.rTemperature, r.rKineticEnergy,
                      r.rPotentialEnergy, r.rTotalEnergy);
      out += line;
    }
  }
  out += FinalGeometryText(RunFinalGeometry(req, t), outputFile);
  if (!trajectoryFile.empty()) out += "Trajectory (" + std::to_string(t.frames.size()) + " frames) written to " + trajectoryFile + "\n";
  return out;
}

// The search's course, its end and the geometry it ended with; a run's frames.
std::string GeometryText(const JobRequest &req, const DecodedResults &d, const std::string &outputFile,
                         const std::string &trajectoryFile = "") {
  std::string out;
  char line[200];
  const std::vector<double> eigen = HessianEigenvalues(req, d);
  if (req.task == "transition-state" && req.hessianOnly) {
    std::snprintf(line, sizeof line, "\nHESSIAN EIGENVALUES (kcal/(mol %s^2)) at the start geometry: %d negative\n",
                  LengthUnit(req), NegativeCount(eigen));
    out += line;
    if (eigen.empty()) out += "  none came back\n";
    for (size_t i = 0; i < eigen.size(); ++i) {
      std::snprintf(line, sizeof line, "  %4zu %s\n", i + 1, Fixed(eigen[i], 4).c_str());
      out += line;
    }
    return out;
  }
  if (SamplesTrajectory(req)) return out + RunText(req, d, outputFile, trajectoryFile);
  if (!MovesAtoms(req)) return out;

  // A rejected step is taken back and formed again within its cycle, and every try is reported:
  // a cycle's row shows its last report.
  std::vector<const DecodedBlock *> reports;
  for (const DecodedBlock *a : d.All("answers")) {
    if (a->answers.fFinished) continue;
    if (!reports.empty() && reports.back()->answers.nCycle == a->answers.nCycle) reports.back() = a;
    else reports.push_back(a);
  }
  if (!reports.empty()) {
    out += "\nCOURSE (reports during the search)\n";
    out += ConjugateDirections(req) ? "     sweep" : "     cycle";
    out += SearchReportsHeat(req, d) ? "   heat of formation     RMS gradient" : "        total energy     RMS gradient";
    out += CountsNegativeEigenvalues(req) ? "   negative eigenvalues\n" : "\n";
    for (const DecodedBlock *a : reports) {
      std::snprintf(line, sizeof line, "  %8d  %s  %s", a->answers.nCycle, Fixed(SearchEnergy(req, d, a->answers)).c_str(),
                    Fixed(a->answers.rRmsGradient).c_str());
      out += line;
      if (CountsNegativeEigenvalues(req)) out += "   " + std::to_string(a->answers.nNegativeEigenvalues);
      out += "\n";
    }
  }

  return out + FinalGeometryText(FinalGeometryFrom(req, d), outputFile);
}

bool Mechanics(const JobRequest &req) { return req.method && std::string(req.method->program) == "orlovarmex"; }

// The interaction counts of the molecule's bond graph, as the mechanics back end lists them;
// none when its neighbour lists cannot be listed.
bool InteractionsOf(const JobRequest &req, Mm2Interactions &counts) {
  try {
    counts = CountMm2Interactions(req.molecule, Mm2TypeTables{}, false);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

std::string Mm2SettingsLine(const Mm2Settings &s) {
  char line[300];
  std::string cut = "none";
  if (s.cutoff == Mm2Cutoff::kSwitched) {
    std::snprintf(line, sizeof line, "switched from %g to %g A", s.innerCutoff, s.outerCutoff);
    cut = line;
  } else if (s.cutoff == Mm2Cutoff::kShifted) {
    std::snprintf(line, sizeof line, "shifted, %g A", s.outerCutoff);
    cut = line;
  }
  std::string box = "none";
  if (s.periodicBox) {
    std::snprintf(line, sizeof line, "%g x %g x %g A", s.box[0], s.box[1], s.box[2]);
    box = line;
  }
  return std::string("  Electrostatics      : ") +
         (s.electrostatics == Mm2Electrostatics::kCharges ? "atomic charges" : "bond dipoles") +
         "\n  Non-bonded cut-off  : " + cut + "\n  Periodic box        : " + box + "\n";
}

// One line per energy term of a mechanics results record, as TINKER's analyze lists them, with
// the interactions of each term where the bond graph gives their number.
struct Mm2Term {
  const char *name;
  double ComResultsRecord::*field;
  int bit;           // the --terms bit that switches it (0: restraints, shown when not zero)
  int64_t count;     // interactions (-1: not counted)
};

std::vector<Mm2Term> Mm2Terms(const JobRequest &req, bool counted, const Mm2Interactions &c) {
  const bool charges = req.mm2.electrostatics == Mm2Electrostatics::kCharges;
  auto n = [&](int64_t v) { return counted ? v : int64_t{-1}; };
  return {
      {"Bond Stretching", &ComResultsRecord::rStretchEnergy, kMm2TermStretch, n(c.bonds)},
      {"Angle Bending", &ComResultsRecord::rBendEnergy, kMm2TermBend, n(c.angles)},
      {"Stretch-Bend", &ComResultsRecord::rStretchBendEnergy, kMm2TermBend, -1},
      {"Torsional Angle", &ComResultsRecord::rTorsionEnergy, kMm2TermTorsion, n(c.torsions)},
      // Under a cut-off only the pairs inside it count, which the bond graph cannot tell.
      {"Van der Waals", &ComResultsRecord::rVdwEnergy, kMm2TermVdw, req.mm2.cutoff == Mm2Cutoff::kNone ? n(c.VdwPairs()) : -1},
      {charges ? "Charge-Charge" : "Dipole-Dipole", &ComResultsRecord::rElectrostaticEnergy, kMm2TermElectrostatics, -1},
      {"Tether Restraints", &ComResultsRecord::rTetherRestraintEnergy, 0, -1},
      {"Distance Restraints", &ComResultsRecord::rStretchRestraintEnergy, 0, -1},
      {"Angle Restraints", &ComResultsRecord::rBendRestraintEnergy, 0, -1},
      {"Torsion Restraints", &ComResultsRecord::rTorsionRestraintEnergy, 0, -1},
  };
}

// The potential energy of a mechanics results record: a run's records carry it apart from the
// kinetic energy; the record of a vibrational analysis leaves the total at 0, so there it is the
// sum of the terms.
double Mm2PotentialEnergy(const JobRequest &req, const ComResultsRecord &a) {
  if (SamplesTrajectory(req)) return a.rPotentialEnergy;
  if (req.task != "vibrations") return a.rTotalEnergy;
  double sum = 0;
  for (const Mm2Term &t : Mm2Terms(req, false, Mm2Interactions{})) sum += a.*t.field;
  return sum;
}

std::string Mm2ResultsText(const JobRequest &req, const ComResultsRecord &a) {
  Mm2Interactions c;
  const bool counted = InteractionsOf(req, c);
  std::string out = std::string("\nRESULTS (MM2 force field") + (SamplesTrajectory(req) ? ", at the last frame of the run" : "") +
                    ")\n" + Mm2SettingsLine(req.mm2);
  out += "\n  Energy Component Breakdown             kcal/mol    Interactions\n";
  char line[200];
  for (const Mm2Term &t : Mm2Terms(req, counted, c)) {
    const double v = a.*t.field;
    if (t.bit == 0 && v == 0) continue;
    const bool off = t.bit != 0 && (req.mm2.terms & t.bit) == 0;
    std::snprintf(line, sizeof line, "  %-28s %18s", t.name, off ? "off" : Fixed(v, 8).c_str());
    out += line;
    if (t.count >= 0 && !off) {
      std::snprintf(line, sizeof line, "  %12lld", static_cast<long long>(t.count));
      out += line;
    }
    out += "\n";
  }
  auto total = [&](const char *label, double v, const std::string &unit) {
    std::snprintf(line, sizeof line, "  %-28s %18s %s\n", label, Fixed(v, 8).c_str(), unit.c_str());
    out += line;
  };
  // A run's records carry the potential and kinetic energy, and their sum as the total.
  const bool run = SamplesTrajectory(req);
  total("Total Potential Energy", Mm2PotentialEnergy(req, a), "kcal/mol");
  // Monte Carlo moves no velocities: its kinetic energy is only that of its temperature.
  const bool velocities = run && req.task != "monte-carlo";
  if (velocities || (!run && a.rKineticEnergy != 0)) total("Kinetic Energy", a.rKineticEnergy, "kcal/mol");
  if (velocities) total("Total Energy", a.rTotalEnergy, "kcal/mol");
  total("RMS gradient", a.rRmsGradient,
        "kcal/(mol A)  (x " + Plain(a.rRmsGradientX) + ", y " + Plain(a.rRmsGradientY) + ", z " + Plain(a.rRmsGradientZ) + ")");
  if (req.mm2.electrostatics == Mm2Electrostatics::kCharges)
    total("Dipole moment", a.rDipoleTotal,
          "Debye  (x " + Plain(a.rDipoleX) + ", y " + Plain(a.rDipoleY) + ", z " + Plain(a.rDipoleZ) + ")");
  return out;
}

// The gradient of every atom in kcal/(mol A), from the last gradient block. The CNDO/INDO/ZINDO
// family sends it per bohr (its RMS gradient is per A already).
std::vector<double> GradientPerAngstrom(const JobRequest &req, const DecodedBlock &g) {
  constexpr double kBohrPerAngstrom = 1.889725985;
  const double factor = std::string(LengthUnit(req)) == "bohr" ? kBohrPerAngstrom : 1.0;
  std::vector<double> out = g.values;
  for (double &v : out) v *= factor;
  return out;
}

// The gradient of every atom, when the request asks for it.
std::string GradientsText(const JobRequest &req, const DecodedResults &d) {
  if (!req.showGradients) return "";
  const DecodedBlock *g = d.Last("gradients");
  if (!g) return "\nGRADIENT: none came back\n";
  const std::vector<double> v = GradientPerAngstrom(req, *g);
  std::string out = "\nGRADIENT (kcal/(mol A))\n   atom  el              dE/dx            dE/dy            dE/dz\n";
  char line[200];
  for (size_t i = 0; 3 * i + 2 < v.size(); ++i) {
    const int z = i < req.molecule.atoms.size() ? req.molecule.atoms[i].z : 0;
    std::snprintf(line, sizeof line, "  %5zu  %-2s %s %s %s\n", i + 1, ElementSymbol(z), Fixed(v[3 * i], 8).c_str(),
                  Fixed(v[3 * i + 1], 8).c_str(), Fixed(v[3 * i + 2], 8).c_str());
    out += line;
  }
  return out;
}

// The same for --json, with its unit; the "gradients" block keeps the numbers as sent.
std::string GradientsJson(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *g = d.Last("gradients");
  if (!g) return "null";
  const std::vector<double> v = GradientPerAngstrom(req, *g);
  std::string out = "{\"unit\": \"kcal/(mol A)\", \"atoms\": [";
  for (size_t i = 0; 3 * i + 2 < v.size(); ++i)
    out += std::string(i ? ", " : "") + "[" + JsonReal(v[3 * i]) + ", " + JsonReal(v[3 * i + 1]) + ", " + JsonReal(v[3 * i + 2]) + "]";
  return out + "]}";
}

// The MM2 settings, terms by name and interaction counts, for --json.
std::string Mm2Json(const JobRequest &req) {
  const Mm2Settings &s = req.mm2;
  std::string out = "{\"electrostatics\": " + JsonQuoted(s.electrostatics == Mm2Electrostatics::kCharges ? "charges" : "dipoles");
  out += ", \"cutoff\": " + JsonQuoted(s.cutoff == Mm2Cutoff::kSwitched ? "switched" : s.cutoff == Mm2Cutoff::kShifted ? "shifted" : "none");
  if (s.cutoff != Mm2Cutoff::kNone) out += ", \"cutoff_outer\": " + JsonReal(s.outerCutoff);
  if (s.cutoff == Mm2Cutoff::kSwitched) out += ", \"cutoff_inner\": " + JsonReal(s.innerCutoff);
  out += ", \"box\": " + (s.periodicBox ? "[" + JsonReal(s.box[0]) + ", " + JsonReal(s.box[1]) + ", " + JsonReal(s.box[2]) + "]" : std::string("null"));
  out += ", \"terms_on\": [";
  bool first = true;
  for (const auto &[name, bit] : {std::pair{"stretch", kMm2TermStretch}, {"bend", kMm2TermBend}, {"torsion", kMm2TermTorsion},
                                  {"vdw", kMm2TermVdw}, {"electrostatics", kMm2TermElectrostatics}})
    if (s.terms & bit) {
      out += std::string(first ? "" : ", ") + "\"" + name + "\"";
      first = false;
    }
  out += "]";
  Mm2Interactions c;
  const bool counted = InteractionsOf(req, c);
  if (counted)
    out += ", \"interactions\": {\"bonds\": " + std::to_string(c.bonds) + ", \"angles\": " + std::to_string(c.angles) +
           ", \"torsions\": " + std::to_string(c.torsions) + ", \"vdw_pairs_listed\": " + std::to_string(c.VdwPairs()) + "}";
  return out + "}";
}

// A term's name as a JSON key: "Van der Waals" is "van_der_waals".
std::string SnakeCase(const std::string &name) {
  std::string out;
  for (char ch : name) out += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch))) : '_';
  return out;
}

// "unit" is the energies'; the two other numbers of "energies" name theirs.
const char kOtherUnitsJson[] = ", \"dipole_moment_unit\": \"Debye\", \"rms_gradient_unit\": \"kcal/(mol A)\"";

// The mechanics energies by name, as the quantum methods' "energies" are named.
std::string Mm2EnergiesJson(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *last = d.Last("answers");
  if (!last) return "null";
  const ComResultsRecord &a = last->answers;
  std::string out = "{";
  for (const Mm2Term &t : Mm2Terms(req, false, Mm2Interactions{})) out += "\"" + SnakeCase(t.name) + "\": " + JsonReal(a.*t.field) + ", ";
  const double potential = Mm2PotentialEnergy(req, a);
  const bool run = SamplesTrajectory(req);
  out += "\"total_potential_energy\": " + JsonReal(potential) + ", \"kinetic_energy\": " + JsonReal(a.rKineticEnergy) +
         ", \"total_energy\": " + JsonReal(run ? a.rTotalEnergy : potential) + ", \"dipole_moment\": " +
         (req.mm2.electrostatics == Mm2Electrostatics::kCharges ? JsonReal(a.rDipoleTotal) : std::string("null")) +
         ", \"rms_gradient\": " + JsonReal(a.rRmsGradient) + ", \"unit\": \"kcal/mol\"" + kOtherUnitsJson + "}";
  return out;
}

// How a search ended: the optimiser, the convergence test, cycles and energy evaluations ("" for
// a task that runs no search).
std::string SearchSummaryText(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *final = FinalAnswers(d);
  if (!MovesAtoms(req) || !final) return "";
  const ComResultsRecord &f = final->answers;
  const char *ended = f.fConverged ? "converged" : "NOT CONVERGED";
  char line[200];
  std::string out = "  Search              : " + SearchName(req) + "\n";
  out += "  Convergence test    : " + ConvergenceTest(req) + "\n";
  // Conjugate directions count sweeps, not energy evaluations.
  if (ConjugateDirections(req))
    std::snprintf(line, sizeof line, "  Search result       : %s after %d sweeps\n", ended, f.nCycle);
  else
    std::snprintf(line, sizeof line, "  Search result       : %s after %d cycles, %d energy evaluations\n", ended, f.nCycle,
                  f.nPoints);
  out += line;
  if (SearchesSaddle(req)) out += "                        (not counting the calculations of the finite-difference Hessian)\n";
  if (req.ciRoot > 0) out += "  Followed            : " + FollowedRootNote(req.ciRoot, "\n" + std::string(24, ' ')) + "\n";
  if (HasNegativeEigenvalueCount(req, f)) {
    std::snprintf(line, sizeof line, "  Negative eigenvalues= %d (of the updated Hessian at the last cycle, an estimate)\n",
                  f.nNegativeEigenvalues);
    out += line;
    // The update keeps the symmetry of the start: a symmetric start can end on a saddle point.
    if (req.task == "optimize")
      out += "                        a symmetric start can converge on a saddle point: run --task vibrations on the\n"
             "                        final geometry to confirm a minimum (no imaginary frequency)\n";
  }
  return out;
}

// The label of a mode without padding ("?" when it has none). The quantum back ends send the
// characters of a mode's label in reverse order, the padding first ("  1a" for a1, " g1b" for
// b1g); the force field sends "AU  ", in reading order with the padding last. Every method's
// label is shown in the quantum back ends' lower case.
std::string ModeLabel(const JobRequest &, const IRModeRecord &m) {
  std::string s;
  for (char c : m.szSymLabel)
    if (c != '\0' && c != ' ' && c != '?') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (m.szSymLabel[0] == ' ') s.assign(s.rbegin(), s.rend());
  return s.empty() ? "?" : s;
}

// Imaginary frequencies smaller than this (cm-1) are those of a soft mode at a geometry that is
// not quite converged, rather than of a saddle point.
constexpr double kSoftImaginaryFrequency = 50;

// The zero-point energy (kcal/mol) of vibrations of these wavenumbers (cm-1): half a quantum,
// h c N_A = 2.859144e-3 kcal/mol per cm-1, of each real mode.
double ZeroPointEnergy(const std::vector<double> &wavenumbers) {
  double sum = 0;
  for (double f : wavenumbers)
    if (f > 0) sum += f;
  return 0.5 * 2.859144e-3 * sum;
}

std::vector<double> Wavenumbers(const std::vector<IRModeRecord> &modes) {
  std::vector<double> out;
  for (const IRModeRecord &m : modes) out.push_back(m.rFrequency);
  return out;
}

std::string ZeroPointLine(const std::vector<double> &wavenumbers) {
  char line[120];
  std::snprintf(line, sizeof line, "  Zero-point energy   = %.2f kcal/mol (half a quantum of each real mode)\n", ZeroPointEnergy(wavenumbers));
  return line;
}

// The back end's IR intensity is decadic, 18.354488 |d mu / dQ|^2 (Debye^2 / (A^2 amu)), about
// 1 / ln 10 of the integrated band intensity in km/mol that other programs print, 42.2561
// |d mu / dQ|^2; the report and --json show the latter.
double IrIntensityKmPerMol(double decadic) { return decadic * (42.2561 / 18.354488); }

// The vibrational modes: frequencies, IR intensities (km/mol) and symmetry labels; in batch mode
// the frequencies and intensities of the export file (which holds no labels).
std::string VibrationsText(const JobRequest &req, const DecodedResults &d) {
  if (req.task != "vibrations") return "";
  char line[200];
  std::string out = "\nVIBRATIONS\n";
  if (!req.batchDir.empty()) {
    const std::string path = BatchExportPath(req.batchDir, req.batchIndex);
    std::string text;
    std::vector<double> freq, intensity;
    try {
      if (ReadText(path, text)) {
        freq = ExportSection(text, "[ir-frequency]");
        intensity = ExportSection(text, "[ir-intensity]");
      }
    } catch (const std::exception &e) {
      return out + "  " + e.what() + "\n";
    }
    if (freq.empty()) return out + "  " + path + " holds no [ir-frequency]\n";
    out += "  from " + path + " (no symmetry labels there)\n      mode   frequency/cm-1   IR intensity/(km/mol)\n";
    for (size_t i = 0; i < freq.size(); ++i) {
      std::snprintf(line, sizeof line, "  %8zu  %15.2f  %22.4f\n", i + 1, freq[i], IrIntensityKmPerMol(i < intensity.size() ? intensity[i] : 0.0));
      out += line;
    }
    return out + ZeroPointLine(freq);
  }
  const DecodedBlock *ir = d.Last("ir-spectrum");
  if (!ir) return out + "  none came back\n";
  std::vector<IRModeRecord> modes = ir->modes;
  std::stable_sort(modes.begin(), modes.end(), [](const IRModeRecord &a, const IRModeRecord &b) { return a.rFrequency < b.rFrequency; });
  int imaginary = 0;
  for (const IRModeRecord &m : modes) imaginary += m.rFrequency < 0 ? 1 : 0;
  out += "  " + std::to_string(modes.size()) + " modes (translations and rotations left out); a negative frequency is imaginary\n";
  std::string molecule;
  if (const std::string lower = ModesPointGroupBelowMolecule(req.molecule, &molecule); !lower.empty())
    out += "  Point group of the modes: " + lower + " (the isotopes' masses lower the molecule's " + molecule + ")\n";
  out += "      mode   frequency/cm-1   IR intensity/(km/mol)   symmetry   number in it\n";
  for (size_t i = 0; i < modes.size(); ++i) {
    const IRModeRecord &m = modes[i];
    std::snprintf(line, sizeof line, "  %8zu  %15.2f  %22.4f   %-8s   %12d\n", i + 1, m.rFrequency, IrIntensityKmPerMol(m.rIntensity),
                  ModeLabel(req, m).c_str(), m.nSymNumber);
    out += line;
  }
  out += ZeroPointLine(Wavenumbers(modes));
  if (imaginary > 0) {
    out += "  " + std::to_string(imaginary) + (imaginary == 1 ? " imaginary frequency: " : " imaginary frequencies: ");
    // Sorted: the first is the most imaginary. A soft mode (a methyl rotor) comes out slightly
    // imaginary at a geometry optimized to the default gradient limit; a saddle point gives more.
    if (modes.front().rFrequency > -kSoftImaginaryFrequency)
      out += std::string(imaginary == 1 ? "it is" : "all are") + " above -50 cm-1, as a soft mode gives at a geometry optimized " +
             "to a loose --gradient-limit (the default is 0.1): optimize with --gradient-limit 0.01 and run the vibrations again\n";
    else
      out += "the geometry is not a minimum (optimize it first)\n";
  }
  return out;
}

// The transitions of a singly excited CI from its UV block: record 0 is the reference state (its
// wavelength field holds its absolute energy in eV), the others one transition each. A microstate
// CI gives its states only in its log table, with energies and spins: no transition dipole, so no
// oscillator strength, polarization or symmetry (NAN, no dipole, "").
struct UvTransition {
  int state = 0;
  double energyEv = 0, wavelengthNm = 0, strength = 0, spin = 0;
  bool hasDipole = true;
  double dipole[3] = {0, 0, 0};  // transition dipole, Debye
  std::string polarization;      // the axes the transition dipole points along; "" when it has none
  std::string symmetry;          // of the excited state, for an allowed transition from a singlet; "" when not told
  std::string symmetryMissing;   // why an allowed transition's symmetry is not told ("" when told or forbidden)
};

// An axis names a transition's polarization when it carries at least this share of |mu|^2 (a
// dipole 18 degrees off an axis names that axis alone).
constexpr double kPolarizationShare = 0.1;

struct UvSpectrum {
  bool present = false;
  bool microstates = false;  // the states of a microstate CI's log table, from the lowest state
  double referenceEv = 0;
  std::vector<UvTransition> transitions;
};

// The CNDO/INDO/ZINDO family works in hartree (219470 1/cm, 27.211396 eV), the NDDO family in eV
// (8066 1/cm): the back end turns excitation energies into wavenumbers with these.
double CmPerEv(const JobRequest &req) {
  if (std::string(LengthUnit(req)) == "bohr") return 219470.0 / 27.211396;
  return 8066.0;
}

// A state's spin by the name of its multiplicity 2S + 1 as the header names it (singlet to
// septet); beyond those, or between them, the number.
std::string SpinName(double S) {
  const double twice = 2 * S;
  const long k = std::lround(twice);
  if (std::fabs(twice - static_cast<double>(k)) < 0.02 && k >= 0 && k < 7) return MultiplicityName(static_cast<int>(k) + 1);
  char buf[32];
  std::snprintf(buf, sizeof buf, "S=%.2f", S);
  return buf;
}

// kcal/mol per eV as the back end converts the method's energies: 23.061 for the NDDO family's
// eV, 627.509551577 per hartree of 27.211396 eV for the CNDO/INDO/ZINDO family.
double KcalPerEv(const JobRequest &req) {
  if (std::string(LengthUnit(req)) == "bohr") return 627.509551577 / 27.211396;
  return 23.061;
}

// The microstate CI's states after the lowest, as transitions from it: state k of the back end's
// table (from 1) is transition k - 1.
UvSpectrum MicrostateSpectrumOf(const JobRequest &req, const DecodedResults &d) {
  UvSpectrum u;
  if (req.ciMethod != kCIMicrostates || d.microstates.empty()) return u;
  u.present = u.microstates = true;
  u.referenceEv = d.microstates[0].absolute / KcalPerEv(req);
  for (size_t k = 1; k < d.microstates.size(); ++k) {
    const MicrostateCIState &s = d.microstates[k];
    UvTransition t;
    t.state = s.state - 1;
    t.energyEv = s.relative / KcalPerEv(req);
    // A state as low as the lowest absorbs at no wavelength.
    t.wavelengthNm = t.energyEv > 0 ? 1e7 / (t.energyEv * CmPerEv(req)) : NAN;
    t.strength = NAN;
    t.spin = s.spin;
    t.hasDipole = false;
    u.transitions.push_back(t);
  }
  return u;
}

UvSpectrum UvSpectrumOf(const JobRequest &req, const DecodedResults &d) {
  UvSpectrum u;
  const DecodedBlock *b = d.Last("uv-spectrum");
  if (!b || b->states.empty()) return MicrostateSpectrumOf(req, d);
  u.present = true;
  u.referenceEv = b->states[0].rWavelength;
  const DecodedBlock *o = d.Last("orbital-info");
  const std::string group = o ? LabelText(o->orbitals.pointgroup) : "";
  for (size_t k = 1; k < b->states.size(); ++k) {
    const UVStateRecord &r = b->states[k];
    UvTransition t;
    t.state = r.nState;
    t.wavelengthNm = r.rWavelength;
    t.energyEv = r.rWavelength != 0 ? 1e7 / r.rWavelength / CmPerEv(req) : 0.0;
    t.strength = r.rOscillatorStrength;
    t.spin = r.rSpin;
    t.dipole[0] = r.rTransitionDipoleX;
    t.dipole[1] = r.rTransitionDipoleY;
    t.dipole[2] = r.rTransitionDipoleZ;
    const double len = std::sqrt(t.dipole[0] * t.dipole[0] + t.dipole[1] * t.dipole[1] + t.dipole[2] * t.dipole[2]);
    // A transition whose strength shows as zero is forbidden: the rounding noise of its dipole
    // names no axis.
    if (len > 1e-6 && Shown(t.strength, 6) != 0)
      for (int c = 0; c < 3; ++c)
        if (t.dipole[c] * t.dipole[c] >= kPolarizationShare * len * len) t.polarization += static_cast<char>('x' + c);
    // From a closed-shell singlet, which is totally symmetric, an allowed transition reaches a state
    // of the symmetry of its transition dipole.
    if (!t.polarization.empty()) {
      if (std::fabs(b->states[0].rSpin) >= 0.01 || std::fabs(t.spin) >= 0.01)
        t.symmetryMissing = "not told for a transition from an open-shell reference state";
      else if (group.empty())
        t.symmetryMissing = "no point group came back";
      else
        t.symmetry = TransitionSymmetry(req.molecule, group, t.dipole, &t.symmetryMissing);
    }
    u.transitions.push_back(t);
  }
  return u;
}

std::string UvText(const JobRequest &req, const DecodedResults &d) {
  const UvSpectrum u = UvSpectrumOf(req, d);
  if (!u.present) return "";
  char line[200];
  std::string out;
  if (u.microstates) {
    std::snprintf(line, sizeof line, "\nCI STATES (microstate CI) above the lowest state (state 0) at %.6f eV\n", u.referenceEv);
    out = line;
    out += "  the back end lists its 20 lowest states at most; the microstate CI computes no transition\n"
           "  dipoles, so no oscillator strength, symmetry or polarization is told (-)\n";
  } else {
    std::snprintf(line, sizeof line, "\nUV TRANSITIONS (singly excited CI) from the reference state at %.6f eV\n", u.referenceEv);
    out = line;
    out += "  a transition without a transition dipole is forbidden: spin-forbidden (a triplet from a singlet) or\n"
           "  forbidden by symmetry, and its state's symmetry is not told (-); an allowed transition whose state's\n"
           "  symmetry is not told shows ? (why, below the table); the polarization names the axes that carry at\n"
           "  least 10% of the transition dipole's square (the frame of the input coordinates)\n";
  }
  out += "   state    energy/eV   wavelength/nm   oscillator strength   spin       symmetry   polarization\n";
  auto column = [](double v, int width, int decimals) {
    char buf[64];
    if (std::isfinite(v)) std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    else std::snprintf(buf, sizeof buf, "%*s", width, "-");
    return std::string(buf);
  };
  // Each reason for an untold symmetry once, with the states it holds for.
  std::vector<std::pair<std::string, std::string>> untold;  // reason, its states ("3, 5")
  for (const UvTransition &t : u.transitions) {
    const char *symmetry = !t.symmetry.empty() ? t.symmetry.c_str() : t.symmetryMissing.empty() ? "-" : "?";
    std::snprintf(line, sizeof line, "  %6d  %11.6f  %s  %s   %-9s  %-9s  %s\n", t.state, t.energyEv,
                  column(t.wavelengthNm, 14, 2).c_str(), column(t.strength, 20, 6).c_str(), SpinName(t.spin).c_str(),
                  symmetry, t.polarization.empty() ? "-" : t.polarization.c_str());
    out += line;
    if (t.symmetryMissing.empty()) continue;
    auto at = std::find_if(untold.begin(), untold.end(), [&](const auto &e) { return e.first == t.symmetryMissing; });
    if (at == untold.end()) at = untold.insert(untold.end(), {t.symmetryMissing, ""});
    at->second += (at->second.empty() ? "" : ", ") + std::to_string(t.state);
  }
  for (const auto &[reason, states] : untold)
    out += std::string("  symmetry ? of state") + (states.find(',') == std::string::npos ? " " : "s ") + states + ": " + reason + "\n";
  return out;
}

std::string UvJson(const JobRequest &req, const DecodedResults &d) {
  const UvSpectrum u = UvSpectrumOf(req, d);
  if (!u.present) return "null";
  auto real = [](double v) { return std::isfinite(v) ? JsonReal(v) : std::string("null"); };
  std::string out = "{\"ci\": " + std::string(u.microstates ? "\"microstates\"" : "\"singles\"") +
                    ", \"reference_energy_ev\": " + JsonReal(u.referenceEv) + ", \"transitions\": [";
  for (size_t i = 0; i < u.transitions.size(); ++i) {
    const UvTransition &t = u.transitions[i];
    out += std::string(i ? ", " : "") + "{\"state\": " + std::to_string(t.state) + ", \"energy_ev\": " + JsonReal(t.energyEv) +
           ", \"wavelength_nm\": " + real(t.wavelengthNm) + ", \"oscillator_strength\": " + real(t.strength) +
           ", \"spin\": " + JsonReal(t.spin) + ", \"spin_name\": " + JsonQuoted(SpinName(t.spin)) + ", \"transition_dipole\": " +
           (t.hasDipole ? "[" + JsonReal(t.dipole[0]) + ", " + JsonReal(t.dipole[1]) + ", " + JsonReal(t.dipole[2]) + "]"
                        : std::string("null")) +
           ", \"polarization\": " + (t.polarization.empty() ? std::string("null") : JsonQuoted(t.polarization)) +
           ", \"symmetry\": " + (t.symmetry.empty() ? std::string("null") : JsonQuoted(t.symmetry)) +
           ", \"symmetry_not_told\": " + (t.symmetryMissing.empty() ? std::string("null") : JsonQuoted(t.symmetryMissing)) + "}";
  }
  return out + "]}";
}

// The energies of a quantum results record by name, as the text report shows them; null fields
// the method does not have.
std::string EnergiesJson(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *a = d.Last("answers");
  if (!a || ForceField(req)) return "null";
  const ComResultsRecord &r = a->answers;
  const bool heat = HasHeatOfFormation(req, r);
  const bool eht = std::string(req.method->program) == "orloeht";
  auto opt = [](bool has, double v) { return has ? JsonReal(v) : std::string("null"); };
  // A run's "total_energy" is its potential plus kinetic energy (kept so for callers); the named
  // ones say which is which.
  const std::string run = SamplesTrajectory(req) ? ", \"potential_energy\": " + JsonReal(r.rPotentialEnergy) +
                                                       ", \"kinetic_energy\": " + JsonReal(r.rKineticEnergy) +
                                                       ", \"potential_plus_kinetic_energy\": " + JsonReal(r.rTotalEnergy)
                                                 : std::string();
  return "{\"heat_of_formation\": " + opt(heat, r.rHeatOfFormation) + ", \"total_energy\": " + JsonReal(r.rTotalEnergy) +
         ", \"scf_total_energy\": " + opt(!eht, r.rElectronicEnergy + r.rCoreCoreEnergy) + run +
         ", \"electronic_energy\": " + opt(!eht, r.rElectronicEnergy) + ", \"core_core_energy\": " + opt(!eht, r.rCoreCoreEnergy) +
         ", \"binding_energy\": " + opt(heat, r.rBindingEnergy) + ", \"dipole_moment\": " + JsonReal(r.rDipoleTotal) +
         ", \"rms_gradient\": " + opt(!eht, r.rRmsGradient) + ", \"unit\": \"kcal/mol\"" + kOtherUnitsJson +
         (heat && HeatIsOnlyNominal(req) ? ", \"heat_of_formation_note\": " + JsonQuoted(OneLine(NominalHeatNote())) : std::string()) +
         "}";
}

// A run's energies at its last frame: the potential energy its atoms move on (with any
// half-electron or CI correction, less the isolated atoms' energies where the method has them),
// the kinetic energy, and their sum, the run's total ("" for other tasks).
std::string RunEnergiesText(const JobRequest &req, const ComResultsRecord &a, bool heat) {
  if (!SamplesTrajectory(req)) return "";
  std::string out = "  Potential energy    = " + Fixed(a.rPotentialEnergy) + " kcal/mol  (" +
                    (heat ? "the binding energy" : "the SCF total energy") + ": what the run moves the atoms on)\n";
  out += "  Kinetic energy      = " + Fixed(a.rKineticEnergy) + " kcal/mol" +
         (req.task == "monte-carlo" ? "  (that of the bath temperature: Monte Carlo moves no velocities)\n" : "\n");
  out += "  Potential + kinetic = " + Fixed(a.rTotalEnergy) + " kcal/mol  (the run's total energy)\n";
  return out;
}

// One number per atom, a line each with the atom's number and element.
std::string PerAtomText(const JobRequest &req, const std::vector<double> &values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    const int z = i < req.molecule.atoms.size() ? req.molecule.atoms[i].z : 0;
    char line[96];
    std::snprintf(line, sizeof line, "  %4zu  %-2s %s\n", i + 1, ElementSymbol(z), Fixed(values[i]).c_str());
    out += line;
  }
  return out;
}

// The results of the job for a person: energies, dipole, convergence, charges and orbitals.
std::string ResultsText(const JobRequest &req, const RunResult &r, const DecodedResults &d, const std::string &outputFile,
                        const std::string &trajectoryFile) {
  std::string out;
  for (const std::string &p : d.problems) out += "Undecoded results: " + p + "\n";
  const DecodedBlock *answers = d.Last("answers");
  // The extended-Hueckel back end has no SCF: its results carry no convergence flag.
  const bool noScf = req.method && std::string(req.method->program) == "orloeht";
  const bool scfFailed = ScfFailed(req, r, d);
  if (!ResultsCameBack(d)) {
    if (req.batchDir.empty()) {
      out += "No results came back.\n";
      return out;
    }
    // A run writes no export file, only its snapshot file and its texts.
    if (SamplesTrajectory(req))
      return out + (ForceField(req) ? "Batch mode: the frames are in " + BatchSnapshotPath(req.batchDir, req.batchIndex) + "\n  "
                                    : std::string("Batch mode: no frames (the quantum back ends keep no snapshot file);\n  ")) +
             "the back end's texts, its status lines among them, are in " + BatchLogPath(req.batchDir, req.batchIndex) + "\n" +
             GeometryText(req, d, outputFile, trajectoryFile);
    return out + BatchText(req) + VibrationsText(req, d) + GeometryText(req, d, outputFile, trajectoryFile);
  }
  if (Mechanics(req) && answers)
    return out + Mm2ResultsText(req, answers->answers) + SearchSummaryText(req, d) + GradientsText(req, d) +
           VibrationsText(req, d) + GeometryText(req, d, outputFile, trajectoryFile);
  out += "\nRESULTS\n";
  if (scfFailed)
    out += "*** WARNING: THE SCF DID NOT CONVERGE. The results below are those of its last cycle and are not "
           "reliable. ***\n";
  if (answers) {
    const ComResultsRecord &a = answers->answers;
    if (!noScf) out += "  SCF                 : " + std::string(scfFailed ? "NOT CONVERGED" : "converged") + "\n";
    const bool heat = HasHeatOfFormation(req, a);
    if (heat) out += "  Heat of formation   = " + Fixed(a.rHeatOfFormation) + " kcal/mol\n";
    if (noScf) {
      // The extended-Hueckel energy is the sum of the occupied orbitals' energies; it has no
      // electronic, core-core or binding energy and computes no gradient.
      out += "  Total energy        = " + Fixed(a.rTotalEnergy) + " kcal/mol  (sum of the occupied orbital energies)\n";
    } else {
      // A run's record carries the energy its atoms move on and the kinetic energy, and their sum
      // as its total; the SCF's total energy is the sum of the two below it.
      if (SamplesTrajectory(req))
        out += "  SCF total energy    = " + Fixed(a.rElectronicEnergy + a.rCoreCoreEnergy) +
               " kcal/mol  (electronic plus core-core, at the last frame)\n";
      else
        out += "  Total energy        = " + Fixed(a.rTotalEnergy) + " kcal/mol\n";
      out += "  Electronic energy   = " + Fixed(a.rElectronicEnergy) + " kcal/mol\n";
      out += "  Core-core energy    = " + Fixed(a.rCoreCoreEnergy) + " kcal/mol\n";
      if (heat) out += "  Binding energy      = " + Fixed(a.rBindingEnergy) + " kcal/mol\n";
      out += RunEnergiesText(req, a, heat);
      if (heat && HeatIsOnlyNominal(req)) out += "  (" + NominalHeatNote() + ")\n";
      else if (!heat)
        out += "  (the " + std::string(req.method->name) +
               " parameters hold no isolated-atom energies: no heat of formation or binding energy)\n";
    }
    out += "  Dipole moment       = " + Fixed(a.rDipoleTotal) + " Debye  (x " + Plain(a.rDipoleX) + ", y " +
           Plain(a.rDipoleY) + ", z " + Plain(a.rDipoleZ) + ")\n";
    if (!noScf) out += "  RMS gradient        = " + Fixed(a.rRmsGradient) + " kcal/(mol A)\n";
    if (const double s2 = SpinSquared(d); req.uhf && std::isfinite(s2)) {
      const double S = (req.multiplicity - 1) / 2.0;
      char line[160];
      std::snprintf(line, sizeof line, "  <S^2>               = %s          (a pure %s has %.4f)\n", Fixed(s2).c_str(),
                    *MultiplicityName(req.multiplicity) ? MultiplicityName(req.multiplicity) : "state", S * (S + 1));
      out += line;
    }
    out += SearchSummaryText(req, d);
  }
  if (const DecodedBlock *c = d.Last("charges")) out += "\nNET CHARGES\n" + PerAtomText(req, c->values);
  if (const DecodedBlock *sp = d.Last("spins"); sp && OpenShell(req))
    out += "\nSPIN DENSITIES (alpha minus beta electrons on each atom)\n" + PerAtomText(req, sp->totals);
  if (const DecodedBlock *o = d.Last("orbital-info")) {
    const OrbitalInfoBlock &b = o->orbitals;
    const size_t N = b.eigenvalues.size();
    const size_t T = req.uhf ? N / 2 : N;
    // After a microstate CI the orbitals are the natural orbitals of the CI state, in falling
    // occupation; the energies that come with them are the SCF orbitals', which belong to none of them.
    const bool natural = req.ciMethod == kCIMicrostates;
    out += natural           ? "\nNATURAL ORBITALS OF THE CI STATE: OCCUPATIONS (natural orbitals have no orbital energies)\n"
           : req.ciRoot > 0 ? "\nORBITAL ENERGIES (eV) AND OCCUPATIONS OF THE REFERENCE SCF\n"
                            : "\nORBITAL ENERGIES (eV) AND OCCUPATIONS\n";
    const std::string group = LabelText(b.pointgroup);
    if (!group.empty()) out += "  Point group: " + group + "\n";
    // An orbital left unlabelled in a labelled group carries no irrep of it. Where each such
    // orbital has an unlabelled partner of the same energy, it mixes a degenerate set that the
    // group (the largest of the table within the molecule's) splits; where one stands alone, the
    // SCF solution has a lower symmetry than the molecule.
    auto unlabelled = [&](size_t i) { return i < b.labels.size() && LabelText(b.labels[i].data()) == "?"; };
    size_t count = 0;
    bool alone = false;
    for (size_t i = 0; i < N && !natural; ++i) {
      if (!unlabelled(i)) continue;
      ++count;
      bool partner = false;
      for (size_t j = 0; j < N && !partner; ++j)
        partner = j != i && (i < T) == (j < T) && unlabelled(j) && std::fabs(b.eigenvalues[i] - b.eigenvalues[j]) < 1e-4;
      alone = alone || !partner;
    }
    if (!group.empty() && group != "C1" && count > 0)
      out += "  " + std::to_string(count) + (count == 1 ? " orbital carries" : " orbitals carry") + " no irreducible representation of " +
             group + " (?): " +
             (alone ? "the SCF solution breaks the symmetry of the molecule\n"
                    : "each mixes a degenerate set that the group splits\n");
    for (size_t i = 0; i < N; ++i) {
      char line[112];
      const char *spin = !req.uhf ? "" : i < T ? " alpha" : " beta";
      const std::string label = i < b.labels.size() ? LabelText(b.labels[i].data()) : "";
      // The back end sends a beta orbital's occupation negative; it is an occupation all the same.
      const double occupation = i < b.occupancies.size() ? Shown(std::fabs(b.occupancies[i]), 3) : 0.0;
      std::snprintf(line, sizeof line, "  %4zu%-6s %s  %6.3f  %s\n", (i < T || T == 0 ? i : i - T) + 1, spin,
                    natural ? "               -" : Fixed(b.eigenvalues[i]).c_str(), occupation, label.c_str());
      out += line;
    }
  }
  return out + UvText(req, d) + GradientsText(req, d) + VibrationsText(req, d) + GeometryText(req, d, outputFile, trajectoryFile);
}

// The search's end, the final geometry and the Hessian eigenvalues by name; null for a task that
// runs no search.
std::string GeometryJson(const JobRequest &req, const DecodedResults &d, const std::string &outputFile) {
  const bool hessian = req.task == "transition-state" && req.hessianOnly;
  if (!MovesAtoms(req) && !hessian) return "null";
  std::string out = "{\"task\": " + JsonQuoted(req.task);
  if (hessian) {
    const std::vector<double> eigen = HessianEigenvalues(req, d);
    out += ", \"hessian_unit\": " + JsonQuoted(std::string("kcal/(mol ") + LengthUnit(req) + "^2)");
    out += ", \"hessian_eigenvalues\": [";
    for (size_t i = 0; i < eigen.size(); ++i) out += (i ? ", " : "") + JsonReal(eigen[i]);
    return out + "], \"negative_eigenvalues\": " + std::to_string(NegativeCount(eigen)) + "}";
  }
  out += ", \"search\": " + JsonQuoted(SearchName(req));
  if (const DecodedBlock *a = FinalAnswers(d)) {
    const ComResultsRecord &f = a->answers;
    out += ", \"convergence_test\": " + JsonQuoted(ConvergenceTest(req)) +
           ", \"converged\": " + std::string(f.fConverged ? "true" : "false") + ", \"cycles\": " + std::to_string(f.nCycle);
    if (ConjugateDirections(req)) out += ", \"cycles_are\": \"sweeps\", \"energy_evaluations\": null";
    else out += ", \"energy_evaluations\": " + std::to_string(f.nPoints);
    if (SearchesSaddle(req)) out += ", \"energy_evaluations_leave_out\": \"the finite-difference Hessian\"";
    if (HasNegativeEigenvalueCount(req, f)) out += ", \"negative_eigenvalues\": " + std::to_string(f.nNegativeEigenvalues);
  }
  if (req.ciRoot > 0)
    out += ", \"followed_ci_root\": " + std::to_string(req.ciRoot) +
           ", \"followed_ci_root_note\": " + JsonQuoted(FollowedRootNote(req.ciRoot, " "));
  const FinalGeometry g = FinalGeometryFrom(req, d);
  if (!req.batchDir.empty()) out += ", \"export_file\": " + JsonQuoted(BatchExportPath(req.batchDir, req.batchIndex));
  if (!g.Present()) return out + ", \"final_geometry\": null, \"final_geometry_problem\": " + JsonQuoted(g.problem) + "}";
  out += ", \"final_geometry\": [";
  for (size_t i = 0; i < g.molecule.atoms.size(); ++i) {
    const InputAtom &a = g.molecule.atoms[i];
    char v[160];
    std::snprintf(v, sizeof v, "%s{\"element\": \"%s\", \"x\": %.17g, \"y\": %.17g, \"z\": %.17g}", i ? ", " : "",
                  ElementSymbol(a.z), a.x, a.y, a.z_);
    out += v;
  }
  out += "], \"output_file\": " + (outputFile.empty() ? std::string("null") : JsonQuoted(outputFile));
  return out + "}";
}

// A run's settings, frames (time, temperature, energies) and final geometry by name.
std::string RunJson(const JobRequest &req, const DecodedResults &d, const std::string &outputFile, const std::string &trajectoryFile) {
  const Trajectory t = TrajectoryOf(req, d);
  const bool mc = req.task == "monte-carlo";
  std::string out = "{\"task\": " + JsonQuoted(req.task) + ", \"temperature\": " + JsonReal(req.temperature);
  out += mc ? ", \"sweeps\": " + JsonReal(RunLength(req)) + ", \"largest_move\": " + JsonReal(DynamicsStep(req))
            : ", \"run_time\": " + JsonReal(RunLength(req)) + ", \"time_step\": " + JsonReal(DynamicsStep(req));
  if (req.task == "langevin") out += ", \"friction\": " + JsonReal(req.friction);
  out += ", \"seed\": " + std::to_string(req.seed) + ", \"refresh\": " + std::to_string(req.refresh);
  out += ", \"source\": " + JsonQuoted(t.source) + ", \"problem\": " + (t.problem.empty() ? std::string("null") : JsonQuoted(t.problem));
  out += ", \"frames\": [";
  for (size_t k = 0; k < t.frames.size(); ++k) {
    const ComResultsRecord &r = t.frames[k].results;
    out += std::string(k ? ", " : "") + "{\"" + (mc ? "sweep" : "time") + "\": " + JsonReal(r.rTime) +
           ", \"temperature\": " + JsonReal(r.rTemperature) + ", \"kinetic_energy\": " + JsonReal(r.rKineticEnergy) +
           ", \"potential_energy\": " + JsonReal(r.rPotentialEnergy) + ", \"total_energy\": " + JsonReal(r.rTotalEnergy);
    if (mc) out += ", \"acceptance\": " + JsonReal(r.rAcceptanceRatio);
    out += "}";
  }
  out += "]";
  const FinalGeometry g = RunFinalGeometry(req, t);
  if (!g.Present()) out += ", \"final_geometry\": null, \"final_geometry_problem\": " + JsonQuoted(g.problem);
  else {
    out += ", \"final_geometry\": [";
    for (size_t i = 0; i < g.molecule.atoms.size(); ++i) {
      const InputAtom &a = g.molecule.atoms[i];
      char v[160];
      std::snprintf(v, sizeof v, "%s{\"element\": \"%s\", \"x\": %.17g, \"y\": %.17g, \"z\": %.17g}", i ? ", " : "",
                    ElementSymbol(a.z), a.x, a.y, a.z_);
      out += v;
    }
    out += "]";
  }
  out += ", \"output_file\": " + (outputFile.empty() ? std::string("null") : JsonQuoted(outputFile));
  return out + ", \"trajectory_file\": " + (trajectoryFile.empty() ? std::string("null") : JsonQuoted(trajectoryFile)) + "}";
}

// The modes by frequency, with intensity and label.
std::string VibrationsJson(const JobRequest &req, const DecodedResults &d) {
  const DecodedBlock *ir = d.Last("ir-spectrum");
  if (!ir) return "null";
  std::vector<IRModeRecord> modes = ir->modes;
  std::stable_sort(modes.begin(), modes.end(), [](const IRModeRecord &a, const IRModeRecord &b) { return a.rFrequency < b.rFrequency; });
  std::string out = "[";
  for (size_t i = 0; i < modes.size(); ++i)
    out += std::string(i ? ", " : "") + "{\"frequency\": " + JsonReal(modes[i].rFrequency) + ", \"intensity\": " +
           JsonReal(IrIntensityKmPerMol(modes[i].rIntensity)) + ", \"symmetry\": " + JsonQuoted(ModeLabel(req, modes[i])) + "}";
  return out + "]";
}

}  // namespace

FinalGeometry FinalGeometryOf(const JobRequest &req, const RunResult &r) {
  return FinalGeometryFrom(req, DecodeResults(ContextOf(req), r));
}

std::vector<std::string> MethodWarnings(const JobRequest &req) {
  std::vector<std::string> out;
  // A geometry given in other units than Angstrom (nm, bohr read as Angstrom). Atoms closer than
  // 0.001 A the quantum back ends refuse by name: no warning repeats them.
  const std::string program = req.method ? req.method->program : "";
  const double superposed = program == "orlondo" || program == "orlopelmo" || program == "orloeht" ? 0.001 : 0;
  if (const std::string collapse = CollapseWarning(req.molecule, "the input geometry", superposed); !collapse.empty())
    out.push_back(collapse + "; is the file in Angstrom?");
  const bool geometry = req.task == "optimize" || req.task == "transition-state" || req.task == "transit";
  if (geometry && req.method && std::string(req.method->program) == "orlondo" && InMask(kZindoMask, req.method->code))
    out.push_back(std::string(req.method->name) +
                  " is made for electronic spectra: its energy surface has no minimum at chemical geometries (bonds "
                  "shorten until the atoms collapse; MOPAC 22 refuses geometry work with its INDO/S), so what --task " +
                  req.task + " finds says nothing of the molecule's structure; running it as asked");
  return out;
}

std::vector<std::string> ResultWarnings(const JobRequest &req, const RunResult &r) {
  return ResultWarningsFrom(req, r, DecodeResults(ContextOf(req), r));
}

bool ResultsCameBack(const DecodedResults &d) {
  return d.Last("answers") || d.Last("orbital-info") || d.Last("charges") || d.Last("ir-spectrum");
}

std::string JobFailure(const RunResult &r) {
  const bool abnormal = !r.started || r.timedOut || r.termSignal != 0 || !r.error.empty() || r.exitStatus != 0;
  const std::vector<std::string> errors = r.Texts(MSG_ERROR);
  if (errors.empty()) return abnormal ? r.Ending() : "";
  std::string text = errors.front();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char &c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return "the back end reported an error: " + text + (abnormal ? " (" + r.Ending() + ")" : "");
}

namespace {

// At print level 1 the back end logs the orbitals after every SCF: a search's last point, then the
// same geometry again for the final results (and every step before, every displaced geometry of
// a Hessian). A person asked for the final orbitals: of the orbital prints before one set of
// results (alpha and beta apart), only the last stays. Marks the log messages that go.
std::vector<bool> RepeatedOrbitalPrints(const JobRequest &req, const RunResult &r) {
  std::vector<bool> drop(r.messages.size(), false);
  if (req.printLevel != 1) return drop;
  // Each print: the header's message index, its text, and the index of the empty line that ends it.
  struct Print {
    size_t from, to;
    std::string header;
  };
  std::vector<Print> prints;
  auto results = [&](size_t k) { return r.messages[k].Text().rfind("\nENERGIES AND GRADIENT", 0) == 0; };
  for (size_t k = 0; k < r.messages.size(); ++k) {
    if (r.messages[k].type != MSG_LOG) continue;
    const std::string t = r.messages[k].Text();
    if (t.find("Eigenvalues") == std::string::npos || t.find("and Eigenvectors") == std::string::npos) continue;
    size_t end = k + 1;
    while (end < r.messages.size() && !(r.messages[end].type == MSG_LOG && r.messages[end].Text().empty())) ++end;
    prints.push_back({k, end, t});
  }
  // A vibrational analysis logs the orbitals of its geometry again after its banner: the SCF's
  // print before it is the same.
  if (req.task == "vibrations")
    for (size_t k = 0; k < r.messages.size(); ++k)
      if (r.messages[k].type == MSG_LOG && r.messages[k].Text().find("****** Vibrational Analysis ******") != std::string::npos) {
        for (const Print &p : prints)
          if (p.from > k)
            for (size_t m = p.from; m <= p.to && m < drop.size(); ++m) drop[m] = true;
        break;
      }
  for (size_t p = 0; p < prints.size(); ++p) {
    bool later = false;  // a print of the same kind follows before the next results
    for (size_t q = p + 1; q < prints.size() && !later; ++q) {
      bool between = false;
      for (size_t k = prints[p].to; k < prints[q].from && !between; ++k) between = r.messages[k].type == MSG_LOG && results(k);
      if (between) break;
      later = prints[q].header == prints[p].header;
    }
    if (later)
      for (size_t k = prints[p].from; k <= prints[p].to && k < drop.size(); ++k) drop[k] = true;
  }
  return drop;
}

// The numbers of a text from its first digit, sign or point on; empty when a word follows.
std::vector<double> NumbersIn(const std::string &text) {
  std::vector<double> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) return {};
    out.push_back(v);
  }
  return out;
}

// RESULTS show the final energies, the net charges, the orbital energies with the point group and,
// with --gradients, the gradient of every atom; at every print level from 1 the log's listings of
// the same values (equal to the digits RESULTS print) are left out of the report, and every line
// only the log has stays: the energy in a.u., the isolated atoms' energy, the eigenvectors, the
// coordinates and masses, the matrices of the higher levels. The log's gradient unit is written as the
// report's. Gives each log message's text as shown; `drop` marks the messages that go. A failed
// job shows no results, so its log stays whole.
// How far a listing of the log may lie from RESULTS and still be theirs: a vibrational analysis
// logs the SCF of the reference geometry, RESULTS come from its last SCF at the same geometry, and
// the two agree only as far as the SCF converges (CNDO/2 formaldehyde at the default limit:
// orbital energies within 8e-5 eV, charges within 5e-6).
constexpr double kOrbitalEnergySpread = 1e-3;  // eV
constexpr double kChargeSpread = 1e-4;         // electrons

std::vector<std::string> LogBesideResults(const JobRequest &req, const RunResult &r, const DecodedResults &d,
                                          std::vector<bool> &drop, bool failed) {
  std::vector<std::string> shown(r.messages.size());
  for (size_t k = 0; k < r.messages.size(); ++k) shown[k] = r.messages[k].Text();
  if (failed || req.printLevel < 1 || !req.method) return shown;
  auto log = [&](size_t k) { return r.messages[k].type == MSG_LOG; };
  auto near = [](double a, double b, double tol) { return std::fabs(a - b) <= tol; };
  // A section: its heading's message and those up to the next heading (a text starting a new line).
  auto sectionEnd = [&](size_t k) {
    size_t end = k + 1;
    while (end < r.messages.size() && log(end) && r.messages[end].Text().rfind('\n', 0) != 0) ++end;
    return end;
  };
  // With --gradients RESULTS list the gradient of every atom: the log's table of the same values
  // (semi-empirical "ATOMIC GRADIENTS" to 5 decimals, MM2's "Gradient vector" to 6 digits) goes.
  if (const DecodedBlock *g = d.Last("gradients"); g && req.showGradients) {
    const std::vector<double> want = GradientPerAngstrom(req, *g);
    for (size_t k = 0; k < r.messages.size(); ++k) {
      const std::string &t = shown[k];
      if (!log(k) || (t != "\nATOMIC GRADIENTS" && t.rfind("Gradient vector for energy", 0) != 0)) continue;
      const size_t end = sectionEnd(k);
      size_t rows = 0;
      bool same = true;
      for (size_t m = k + 1; m < end && same; ++m) {
        // A row: the atom's number (and, semi-empirical, its element), then x, y and z.
        const std::vector<double> v = NumbersIn(r.messages[m].Text());
        if (v.empty()) continue;
        const size_t atom = v.size() >= 4 && v[0] >= 1 && v[0] <= 1e7 ? static_cast<size_t>(v[0]) - 1 : want.size();
        same = (v.size() == 4 || v.size() == 5) && atom == rows && 3 * atom + 2 < want.size();
        for (size_t c = 0; c < 3 && same; ++c) {
          const double x = want[3 * atom + c];
          same = near(v[v.size() - 3 + c], x, std::max(0.6e-5, 6e-6 * std::fabs(x)));
        }
        ++rows;
      }
      if (same && 3 * rows == want.size()) std::fill(drop.begin() + k, drop.begin() + end, true);
    }
  }
  // A vibrational analysis: RESULTS list each real mode's frequency, intensity and symmetry and the
  // zero-point energy. A log block of a mode with the same frequency and intensity keeps only its
  // number (as VIBRATIONS count it) and its dipole derivatives.
  if (const DecodedBlock *ir = d.Last("ir-spectrum"); ir && req.task == "vibrations") {
    const auto after = [](const std::string &t, const char *word) {
      const size_t at = t.find(word);
      return at == std::string::npos ? NAN : std::strtod(t.c_str() + at + std::strlen(word), nullptr);
    };
    std::vector<IRModeRecord> modes = ir->modes;
    std::stable_sort(modes.begin(), modes.end(), [](const IRModeRecord &a, const IRModeRecord &b) { return a.rFrequency < b.rFrequency; });
    for (size_t k = 0; k < r.messages.size(); ++k) {
      const std::string &t = shown[k];
      if (!log(k)) continue;
      if (t.find("Zero Point Energy of Vibration") != std::string::npos) {
        const std::vector<double> v = NumbersIn(t.substr(t.rfind("===") + 3));
        if (v.size() == 1 && near(v[0], ZeroPointEnergy(Wavenumbers(modes)), 0.006)) drop[k] = true;
        continue;
      }
      if (t.rfind("\n Normal Mode   Frequency", 0) != 0) continue;
      const double f = after(t, "Frequency"), intensity = after(t, "Intensity");
      // The mode's number as VIBRATIONS count it, in order of frequency.
      size_t number = 0;
      for (size_t i = 0; i < modes.size() && number == 0; ++i)
        if (near(f, modes[i].rFrequency, 0.006) && near(intensity, modes[i].rIntensity, 0.6e-5)) number = i + 1;
      if (number == 0) continue;
      shown[k] = "\n Normal Mode " + std::to_string(number);
      if (k + 1 < r.messages.size() && log(k + 1) && r.messages[k + 1].Text().find_first_not_of(' ') ==
                                                         r.messages[k + 1].Text().find("Symmetry"))
        drop[k + 1] = true;
    }
  }
  if (Mechanics(req)) return shown;
  // The orbital energies RESULTS list (none after a microstate CI: its orbitals are natural ones).
  std::vector<double> orbitals;
  std::string group;
  if (const DecodedBlock *o = d.Last("orbital-info")) {
    if (req.ciMethod != kCIMicrostates) orbitals = o->orbitals.eigenvalues;
    group = LabelText(o->orbitals.pointgroup);
  }
  auto listed = [&](const std::vector<double> &values, double tol) {
    if (values.empty()) return false;
    for (double v : values)
      if (std::none_of(orbitals.begin(), orbitals.end(), [&](double e) { return near(v, e, tol); })) return false;
    return true;
  };
  // The energies RESULTS print, by the log's label.
  std::vector<std::pair<std::string, double>> energies;
  const bool noScf = std::string(req.method->program) == "orloeht";
  // The extended-Hueckel energy is the sum of the occupied orbital energies.
  if (const DecodedBlock *b = d.Last("answers"); b && noScf) energies.push_back({"Sum of One-Electron Energies", b->answers.rTotalEnergy});
  if (const DecodedBlock *b = d.Last("answers"); b && !noScf) {
    const ComResultsRecord &a = b->answers;
    if (!SamplesTrajectory(req)) energies.push_back({"Total Energy", a.rTotalEnergy});
    energies.push_back({"Electronic Energy", a.rElectronicEnergy});
    energies.push_back({"Core-Core Interaction", a.rCoreCoreEnergy});
    energies.push_back({"Gradient", a.rRmsGradient});
    if (HasHeatOfFormation(req, a)) {
      energies.push_back({"Heat of Formation", a.rHeatOfFormation});
      energies.push_back({"Binding Energy", a.rBindingEnergy});
    }
  }
  const DecodedBlock *charges = d.Last("charges");
  for (size_t k = 0; k < r.messages.size(); ++k) {
    if (!log(k)) continue;
    std::string &t = shown[k];
    // A section: its heading's message and those up to the next heading (a text starting a new line).
    const size_t end = sectionEnd(k);
    if (t.rfind("Eigenvalue ", 0) == 0 && listed(NumbersIn(t.substr(10)), kOrbitalEnergySpread)) {
      drop[k] = true;
    } else if (t == "\nEIGENVALUES(eV)") {
      std::vector<double> values;
      bool whole = true;
      for (size_t m = k + 1; m < end; ++m) {
        // A row of values, "Eigenvalue:" before them or not (the extended-Hueckel log has both).
        const std::string line = r.messages[m].Text();
        const bool labelled = line.rfind("Eigenvalue:", 0) == 0;
        const std::vector<double> v = NumbersIn(labelled ? line.substr(11) : line);
        whole = whole && (!labelled || !v.empty());
        values.insert(values.end(), v.begin(), v.end());
      }
      if (whole && values.size() == orbitals.size() && listed(values, kOrbitalEnergySpread)) std::fill(drop.begin() + k, drop.begin() + end, true);
    } else if (t.rfind("\nMOLECULAR POINT GROUP\n", 0) == 0) {
      std::string g = t.substr(23);
      g.erase(0, g.find_first_not_of(' '));
      if (!group.empty() && g == group) drop[k] = true;
    } else if (const size_t at = t.find("Molecular Point Group:"); at != std::string::npos) {
      // The extended-Hueckel form: "-----   Molecular Point Group:  C2V  -----".
      std::istringstream in(t.substr(at + 22));
      std::string g;
      in >> g;
      if (!group.empty() && g == group) drop[k] = true;
    } else if (t == "\nENERGIES AND GRADIENT" || t.find("-- RESULTS --") != std::string::npos) {
      for (size_t m = k + 1; m < end; ++m) {
        const std::string line = r.messages[m].Text();
        const size_t eq = line.find('='), unit = line.find(" (kcal/mol");
        if (eq == std::string::npos || unit == std::string::npos || unit < eq) continue;
        std::string label = line.substr(0, eq);
        label.erase(label.find_last_not_of(' ') + 1);
        const std::vector<double> v = NumbersIn(line.substr(eq + 1, unit - eq - 1));
        for (const auto &[name, value] : energies)
          if (name == label && v.size() == 1 && near(v[0], value, 1e-6)) drop[m] = true;
      }
    } else if (t == "\nNET CHARGES AND COORDINATES" && charges && end - k == 3 + charges->values.size()) {
      // The charge column (characters 7 to 19 of each line) goes when it holds RESULTS' charges.
      const size_t from = 7, width = 13;
      bool same = r.messages[k + 1].Text().substr(from, width) == "     Charge  " &&
                  r.messages[k + 2].Text().size() > from + width && r.messages[k + 2].Text().find_first_not_of(' ') >= from + width;
      for (size_t i = 0; i < charges->values.size() && same; ++i) {
        const std::string row = r.messages[k + 3 + i].Text();
        const std::vector<double> v = row.size() > from + width ? NumbersIn(row.substr(from, width)) : std::vector<double>{};
        same = v.size() == 1 && near(v[0], charges->values[i], kChargeSpread);
      }
      if (same) {
        t = "\nCOORDINATES";
        for (size_t m = k + 1; m < end; ++m) shown[m].erase(from, width);
      }
    } else if (t.find("(kcal/mol/Angstrom)") != std::string::npos) {
      t.replace(t.find("(kcal/mol/Angstrom)"), 19, "(kcal/(mol A))");
    }
  }
  return shown;
}

// The back end that ran the job: the method's program by its name, or the path --program gave
// when that names another program.
std::string ProgramShown(const JobRequest &req, const std::string &run) {
  const std::string program = req.method->program;
  const size_t slash = run.rfind('/');
  const std::string name = slash == std::string::npos ? run : run.substr(slash + 1);
  return run.empty() || name == program ? program : "program " + run;
}

// How the run ended, and what orlorun makes of it: a job that failed exits with status 2 even
// when the back end's process ended normally after reporting its error.
std::string EndingText(const RunResult &r) {
  if (JobFailure(r).empty()) return r.Ending();
  if (r.Texts(MSG_ERROR).empty()) return r.Ending() + "; the job failed, and orlorun exits with status 2";
  return "the back end stopped the job with an error (" + r.Ending() + "); the job failed, and orlorun exits with status 2";
}

}  // namespace

std::string ReportText(const JobRequest &req, const RunResult &r, const std::string &outputFile, const std::string &trajectoryFile,
                       const std::string &program) {
  // First what was computed; then the back end's own texts, its greeting among them.
  std::string out;
  out += std::string("Method ") + req.method->name + " on " + std::to_string(req.molecule.atoms.size()) + " atoms (" +
         ProgramShown(req, program) + ")\n";
  if (const std::string w = WavefunctionName(req); !w.empty()) out += "Wavefunction: " + w + "\n";
  if (!req.quantumAtoms.empty())
    out += "Quantum region: " + std::to_string(req.quantumAtoms.size()) + " atoms; the other " +
           std::to_string(req.molecule.atoms.size() - req.quantumAtoms.size()) +
           " are classical point charges (their net charges below are the charges given)\n";
  std::string log;
  // The log orlorun asked for beyond the request's level holds the microstate CI's table, which
  // the results show; the rest of it the request did not ask for.
  const bool unaskedLog = LogLevelSent(req) != req.printLevel;
  std::vector<bool> repeated = RepeatedOrbitalPrints(req, r);
  const bool failed = !JobFailure(r).empty();
  const std::vector<std::string> shown = LogBesideResults(req, r, failed ? DecodedResults{} : DecodeResults(ContextOf(req), r), repeated, failed);
  for (size_t k = 0; k < r.messages.size(); ++k) {
    const Message &m = r.messages[k];
    if (m.type == MSG_LOG && (unaskedLog || repeated[k])) continue;
    // Missing pair parameters come as one warning with the results.
    int za = 0, zb = 0;
    std::string parameter;
    if (!failed && m.type == MSG_WARNING && MissingPairParameter(m.Text(), za, zb, parameter)) continue;
    if (const char *kind = TextKind(m.type)) {
      std::string t = shown[k];
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      if (m.type == MSG_LOG || m.type == MSG_WARNING || m.type == MSG_ERROR)
        log += std::string(m.type == MSG_LOG ? "" : kind) + (m.type == MSG_LOG ? "" : ": ") + t + "\n";
    }
  }
  if (!r.messages.empty() && r.messages.front().type == MSG_DATA && r.messages.front().body.size() == 4) {
    int32_t hello = r.messages.front().Int(0);
    char line[96];
    std::snprintf(line, sizeof line, "Back end: %d node(s), interface version %d\n", hello >> 16,
                  static_cast<int16_t>(hello & 0xffff));
    log += line;
  }
  if (!log.empty()) out += "\nBACK END LOG\n" + log;
  // A job that failed shows none of what the back end sent before: it would pass for results.
  if (const std::string failure = JobFailure(r); !failure.empty()) {
    out += "\nNO RESULTS: " + failure + "\n";
    out += WarningsText(MethodWarnings(req));
  } else {
    const DecodedResults d = DecodeResults(ContextOf(req), r);
    out += ResultsText(req, r, d, outputFile, trajectoryFile);
    out += WarningsText(AllWarnings(req, r, d));
  }
  out += "Ending: " + EndingText(r) + "\n";
  char line[96];
  if (r.seconds >= 0) std::snprintf(line, sizeof line, "Job time: %.2f s (wall clock), orlorun %s\n", r.seconds, kOrlorunVersion);
  else std::snprintf(line, sizeof line, "orlorun %s\n", kOrlorunVersion);
  return out + line;
}

std::string ReportJson(const JobRequest &req, const RunResult &r, const std::string &outputFile, const std::string &trajectoryFile,
                       const std::string &program) {
  std::string out = "{\n";
  out += "  \"method\": " + JsonQuoted(req.method->name) + ",\n";
  out += "  \"program\": " + JsonQuoted(req.method->program) + ",\n";
  out += "  \"program_run\": " + JsonQuoted(program.empty() ? std::string(req.method->program) : program) + ",\n";
  out += "  \"orlorun_version\": " + JsonQuoted(kOrlorunVersion) + ",\n";
  out += "  \"job_seconds\": " + (r.seconds >= 0 ? JsonReal(r.seconds) : std::string("null")) + ",\n";
  if (QuantumChemistry(req))
    out += "  \"wavefunction\": " + JsonQuoted(req.uhf ? "UHF" : req.multiplicity > 1 ? "half-electron ROHF" : "RHF") +
           ", \"charge\": " + std::to_string(req.charge) + ", \"multiplicity\": " + std::to_string(req.multiplicity) + ",\n";
  if (!req.quantumAtoms.empty()) {
    // The mixed model: the quantum atoms (from 1) and the point charge of every atom as given.
    out += "  \"quantum_atoms\": [";
    for (size_t k = 0; k < req.quantumAtoms.size(); ++k) out += (k ? ", " : "") + std::to_string(req.quantumAtoms[k] + 1);
    out += "],\n  \"point_charges\": [";
    for (size_t k = 0; k < req.pointCharges.size(); ++k) out += (k ? ", " : "") + JsonReal(req.pointCharges[k]);
    out += "],\n";
  }
  out += "  \"exit_status\": " + std::to_string(r.exitStatus) + ",\n";
  out += "  \"signal\": " + std::to_string(r.termSignal) + ",\n";
  out += "  \"timed_out\": " + std::string(r.timedOut ? "true" : "false") + ",\n";
  // A job that failed names why; its results below are null, its messages and blocks as they came.
  const std::string failure = JobFailure(r);
  out += "  \"failure\": " + (failure.empty() ? std::string("null") : JsonQuoted(failure)) + ",\n";
  auto result = [&](const std::string &json) { return failure.empty() ? json : std::string("null"); };
  out += "  \"requests\": " + std::to_string(r.requests) + ",\n";
  out += "  \"messages\": [";
  bool first = true;
  for (const Message &m : r.messages) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    if (const char *kind = TextKind(m.type)) {
      out += "{\"type\": " + std::to_string(m.type) + ", \"kind\": \"" + kind + "\", \"text\": " + JsonQuoted(m.Text()) + "}";
    } else {
      out += "{\"type\": " + std::to_string(m.type) + ", \"bytes\": " + std::to_string(m.body.size()) + "}";
    }
  }
  out += "\n  ],\n";
  const DecodedResults d = DecodeResults(ContextOf(req), r);
  out += "  \"blocks\": [";
  first = true;
  for (const DecodedBlock &b : d.blocks) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += BlockJson(b);
  }
  out += "\n  ],\n";
  out += "  \"geometry_task\": " + result(GeometryJson(req, d, outputFile)) + ",\n";
  if (SamplesTrajectory(req)) out += "  \"run\": " + result(RunJson(req, d, outputFile, trajectoryFile)) + ",\n";
  if (req.task == "vibrations") {
    const DecodedBlock *ir = d.Last("ir-spectrum");
    out += "  \"vibrations\": " + result(VibrationsJson(req, d)) + ",\n";
    // The group of the modes' labels where isotopes lower the molecule's, else null.
    const std::string lower = ir && req.batchDir.empty() ? ModesPointGroupBelowMolecule(req.molecule, nullptr) : "";
    out += "  \"vibrations_point_group\": " + result(lower.empty() ? "null" : JsonQuoted(lower)) + ",\n";
    out += "  \"zero_point_energy\": " + result(ir ? JsonReal(ZeroPointEnergy(Wavenumbers(ir->modes))) : "null") + ",\n";
  }
  if (OpenShell(req)) {
    const DecodedBlock *sp = d.Last("spins");
    std::string spins = "null";
    if (sp && failure.empty()) {
      spins = "[";
      for (size_t i = 0; i < sp->totals.size(); ++i) spins += (i ? ", " : "") + JsonReal(sp->totals[i]);
      spins += "]";
    }
    const double s2 = SpinSquared(d);
    out += "  \"spin_densities\": " + spins + ",\n  \"spin_squared\": " + (std::isfinite(s2) && failure.empty() ? JsonReal(s2) : std::string("null")) + ",\n";
  }
  out += "  \"energies\": " + result(Mechanics(req) ? Mm2EnergiesJson(req, d) : EnergiesJson(req, d)) + ",\n";
  if (req.showGradients) out += "  \"gradient\": " + result(GradientsJson(req, d)) + ",\n";
  if (req.ciMethod != kCINone) out += "  \"uv_spectrum\": " + result(UvJson(req, d)) + ",\n";
  if (Mechanics(req)) out += "  \"mm2\": " + Mm2Json(req) + ",\n";
  if (!req.batchDir.empty() && !SamplesTrajectory(req)) out += "  \"batch_export\": " + result(BatchJson(req)) + ",\n";
  out += "  \"warnings\": " + JsonList(failure.empty() ? AllWarnings(req, r, d) : MethodWarnings(req)) + ",\n";
  out += "  \"problems\": " + JsonList(d.problems) + "\n}\n";
  return out;
}

}  // namespace frontend
