#include "frontend/report.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "frontend/mm2_lists.hpp"
#include "frontend/molecule.hpp"
#include "frontend/results_decode.hpp"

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

std::string Fixed(double v, int decimals = 6) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%16.*f", decimals, v);
  return buf;
}

std::string Plain(double v) {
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

bool SaysScfFailed(const RunResult &r) {
  for (int type : {MSG_WARNING, MSG_LOG, MSG_ERROR})
    for (const std::string &t : r.Texts(type))
      if (t.find("The SCF did not converge") != std::string::npos) return true;
  return false;
}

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

FinalGeometry FinalGeometryFrom(const JobRequest &req, const DecodedResults &d) {
  FinalGeometry g;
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
    std::snprintf(more, sizeof more, ", %s, heat of formation %.6f kcal/mol",
                  a->answers.fConverged ? "converged" : "NOT converged", a->answers.rHeatOfFormation);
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

// The pairs of atoms of m closer than kCollapseDistance, named ("" when none).
std::string CollapseWarning(const InputMolecule &m) {
  std::string pairs;
  size_t count = 0;
  const std::vector<InputAtom> &atoms = m.atoms;
  for (size_t i = 0; i < atoms.size(); ++i)
    for (size_t j = i + 1; j < atoms.size(); ++j) {
      const InputAtom &a = atoms[i], &b = atoms[j];
      const double r = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z_ - b.z_) * (a.z_ - b.z_));
      if (!(r < kCollapseDistance) || ++count > kCollapsedPairsNamed) continue;
      char pair[96];
      std::snprintf(pair, sizeof pair, "%s%zu %s - %zu %s %.3f A", count > 1 ? ", " : "", i + 1, ElementSymbol(a.z), j + 1,
                    ElementSymbol(b.z), r);
      pairs += pair;
    }
  if (count == 0) return "";
  if (count > kCollapsedPairsNamed) pairs += ", and " + std::to_string(count - kCollapsedPairsNamed) + " more pairs";
  return "atom collapse in the final geometry (atoms closer than 0.5 A): " + pairs;
}

std::vector<std::string> ResultWarningsFrom(const JobRequest &req, const DecodedResults &d) {
  std::vector<std::string> out;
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
    const std::string collapse = CollapseWarning(g.molecule);
    if (!collapse.empty()) out.push_back(collapse);
  }
  return out;
}

std::vector<std::string> AllWarnings(const JobRequest &req, const DecodedResults &d) {
  std::vector<std::string> out = MethodWarnings(req);
  for (std::string &w : ResultWarningsFrom(req, d)) out.push_back(std::move(w));
  return out;
}

std::string WarningsText(const std::vector<std::string> &warnings) {
  if (warnings.empty()) return "";
  std::string out = "\nWARNINGS\n";
  for (const std::string &w : warnings) out += "  " + w + "\n";
  return out;
}

// The search's course, its end and the geometry it ended with.
std::string GeometryText(const JobRequest &req, const DecodedResults &d, const std::string &outputFile) {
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
    out += "   heat of formation     RMS gradient";
    out += CountsNegativeEigenvalues(req) ? "   negative eigenvalues\n" : "\n";
    for (const DecodedBlock *a : reports) {
      std::snprintf(line, sizeof line, "  %8d  %s  %s", a->answers.nCycle, Fixed(a->answers.rHeatOfFormation).c_str(),
                    Fixed(a->answers.rRmsGradient).c_str());
      out += line;
      if (CountsNegativeEigenvalues(req)) out += "   " + std::to_string(a->answers.nNegativeEigenvalues);
      out += "\n";
    }
  }

  const FinalGeometry g = FinalGeometryFrom(req, d);
  if (!g.Present()) {
    out += "\nFINAL GEOMETRY: " + g.problem + "\n";
    return out;
  }
  out += "\nFINAL GEOMETRY (Angstrom)";
  out += g.source == "results" ? "\n" : ", from " + g.source + "\n";
  for (size_t i = 0; i < g.molecule.atoms.size(); ++i) {
    const InputAtom &a = g.molecule.atoms[i];
    std::snprintf(line, sizeof line, "  %4zu  %-2s %s %s %s\n", i + 1, ElementSymbol(a.z), Fixed(a.x).c_str(),
                  Fixed(a.y).c_str(), Fixed(a.z_).c_str());
    out += line;
  }
  if (!outputFile.empty()) out += "Final geometry written to " + outputFile + "\n";
  return out;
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

std::string Mm2ResultsText(const JobRequest &req, const ComResultsRecord &a) {
  Mm2Interactions c;
  const bool counted = InteractionsOf(req, c);
  std::string out = "\nRESULTS (MM2 force field)\n" + Mm2SettingsLine(req.mm2);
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
  total("Total Potential Energy", a.rTotalEnergy, "kcal/mol");
  if (a.rKineticEnergy != 0) total("Kinetic Energy", a.rKineticEnergy, "kcal/mol");
  total("RMS gradient", a.rRmsGradient,
        "kcal/(mol A)  (x " + Plain(a.rRmsGradientX) + ", y " + Plain(a.rRmsGradientY) + ", z " + Plain(a.rRmsGradientZ) + ")");
  if (req.mm2.electrostatics == Mm2Electrostatics::kCharges)
    total("Dipole moment", a.rDipoleTotal,
          "Debye  (x " + Plain(a.rDipoleX) + ", y " + Plain(a.rDipoleY) + ", z " + Plain(a.rDipoleZ) + ")");
  return out;
}

// The gradient of every atom, from the last gradient block, when the request asks for it.
std::string GradientsText(const JobRequest &req, const DecodedResults &d) {
  if (!req.showGradients) return "";
  const DecodedBlock *g = d.Last("gradients");
  if (!g) return "\nGRADIENT: none came back\n";
  std::string out = "\nGRADIENT (kcal/(mol A))\n   atom  el              dE/dx            dE/dy            dE/dz\n";
  char line[200];
  for (size_t i = 0; 3 * i + 2 < g->values.size(); ++i) {
    const int z = i < req.molecule.atoms.size() ? req.molecule.atoms[i].z : 0;
    std::snprintf(line, sizeof line, "  %5zu  %-2s %s %s %s\n", i + 1, ElementSymbol(z), Fixed(g->values[3 * i], 8).c_str(),
                  Fixed(g->values[3 * i + 1], 8).c_str(), Fixed(g->values[3 * i + 2], 8).c_str());
    out += line;
  }
  return out;
}

// The MM2 settings, terms by name and interaction counts, for --json.
std::string Mm2Json(const JobRequest &req, const DecodedResults &d) {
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
  if (const DecodedBlock *a = d.Last("answers")) {
    out += ", \"energies\": {";
    first = true;
    for (const Mm2Term &t : Mm2Terms(req, counted, c)) {
      out += std::string(first ? "" : ", ") + JsonQuoted(t.name) + ": " + JsonReal(a->answers.*t.field);
      first = false;
    }
    out += ", \"Total Potential Energy\": " + JsonReal(a->answers.rTotalEnergy) + "}";
  }
  return out + "}";
}

// The results of the job for a person: energies, dipole, convergence, charges and orbitals.
std::string ResultsText(const JobRequest &req, const RunResult &r, const DecodedResults &d, const std::string &outputFile) {
  std::string out;
  for (const std::string &p : d.problems) out += "Undecoded results: " + p + "\n";
  const DecodedBlock *answers = d.Last("answers");
  // The extended-Hueckel back end has no SCF: its results carry no convergence flag.
  const bool noScf = req.method && std::string(req.method->program) == "orloeht";
  const bool scfFailed =
      !noScf && (SaysScfFailed(r) || (answers && req.task == "single-point" && answers->answers.fConverged == 0));
  if (!answers && !d.Last("orbital-info") && !d.Last("charges")) {
    if (req.batchDir.empty()) {
      out += "No results came back.\n";
      return out;
    }
    return out + BatchText(req) + GeometryText(req, d, outputFile);
  }
  if (Mechanics(req) && answers)
    return out + Mm2ResultsText(req, answers->answers) + GradientsText(req, d) + GeometryText(req, d, outputFile);
  out += "\nRESULTS\n";
  if (scfFailed)
    out += "*** WARNING: THE SCF DID NOT CONVERGE. The results below are those of its last cycle and are not "
           "reliable. ***\n";
  if (answers) {
    const ComResultsRecord &a = answers->answers;
    if (!noScf) out += "  SCF                 : " + std::string(scfFailed ? "NOT CONVERGED" : "converged") + "\n";
    out += "  Heat of formation   = " + Fixed(a.rHeatOfFormation) + " kcal/mol\n";
    out += "  Total energy        = " + Fixed(a.rTotalEnergy) + " kcal/mol\n";
    out += "  Electronic energy   = " + Fixed(a.rElectronicEnergy) + " kcal/mol\n";
    out += "  Core-core energy    = " + Fixed(a.rCoreCoreEnergy) + " kcal/mol\n";
    out += "  Binding energy      = " + Fixed(a.rBindingEnergy) + " kcal/mol\n";
    out += "  Dipole moment       = " + Fixed(a.rDipoleTotal) + " Debye  (x " + Plain(a.rDipoleX) + ", y " +
           Plain(a.rDipoleY) + ", z " + Plain(a.rDipoleZ) + ")\n";
    out += "  RMS gradient        = " + Fixed(a.rRmsGradient) + " kcal/(mol A)\n";
    if (MovesAtoms(req)) {
      const ComResultsRecord &f = FinalAnswers(d)->answers;
      const char *ended = f.fConverged ? "converged" : "NOT CONVERGED";
      char line[200];
      out += "  Search              : " + SearchName(req) + "\n";
      out += "  Convergence test    : " + ConvergenceTest(req) + "\n";
      // Conjugate directions count sweeps, not energy evaluations.
      if (ConjugateDirections(req))
        std::snprintf(line, sizeof line, "  Search result       : %s after %d sweeps\n", ended, f.nCycle);
      else
        std::snprintf(line, sizeof line, "  Search result       : %s after %d cycles, %d energy evaluations\n", ended, f.nCycle,
                      f.nPoints);
      out += line;
      if (SearchesSaddle(req)) out += "                        (not counting the calculations of the finite-difference Hessian)\n";
      if (HasNegativeEigenvalueCount(req, f)) {
        std::snprintf(line, sizeof line, "  Negative eigenvalues= %d (of the Hessian at the last cycle)\n", f.nNegativeEigenvalues);
        out += line;
      }
    }
  }
  if (const DecodedBlock *c = d.Last("charges")) {
    out += "\nNET CHARGES\n";
    for (size_t i = 0; i < c->values.size(); ++i) {
      const int z = i < req.molecule.atoms.size() ? req.molecule.atoms[i].z : 0;
      char line[96];
      std::snprintf(line, sizeof line, "  %4zu  %-2s %s\n", i + 1, ElementSymbol(z), Fixed(c->values[i]).c_str());
      out += line;
    }
  }
  if (const DecodedBlock *o = d.Last("orbital-info")) {
    const OrbitalInfoBlock &b = o->orbitals;
    const size_t N = b.eigenvalues.size();
    const size_t T = req.uhf ? N / 2 : N;
    out += "\nORBITAL ENERGIES (eV) AND OCCUPATIONS\n";
    for (size_t i = 0; i < N; ++i) {
      char line[96];
      const char *spin = !req.uhf ? "" : i < T ? " alpha" : " beta";
      std::snprintf(line, sizeof line, "  %4zu%-6s %s  %6.3f\n", (i < T || T == 0 ? i : i - T) + 1, spin,
                    Fixed(b.eigenvalues[i]).c_str(), i < b.occupancies.size() ? b.occupancies[i] : 0.0);
      out += line;
    }
  }
  return out + GradientsText(req, d) + GeometryText(req, d, outputFile);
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

}  // namespace

FinalGeometry FinalGeometryOf(const JobRequest &req, const RunResult &r) {
  return FinalGeometryFrom(req, DecodeResults(ContextOf(req), r));
}

std::vector<std::string> MethodWarnings(const JobRequest &req) {
  const bool geometry = req.task == "optimize" || req.task == "transition-state" || req.task == "transit";
  if (!geometry || !req.method || std::string(req.method->program) != "orlondo" || !InMask(kZindoMask, req.method->code))
    return {};
  return {std::string(req.method->name) +
          " is made for electronic spectra: its energy surface has no minimum at chemical geometries (bonds "
          "shorten until the atoms collapse; MOPAC 22 refuses geometry work with its INDO/S), so what --task " +
          req.task + " finds says nothing of the molecule's structure; running it as asked"};
}

std::vector<std::string> ResultWarnings(const JobRequest &req, const RunResult &r) {
  return ResultWarningsFrom(req, DecodeResults(ContextOf(req), r));
}

std::string ReportText(const JobRequest &req, const RunResult &r, const std::string &outputFile) {
  std::string out;
  out += std::string("Method ") + req.method->name + " on " + std::to_string(req.molecule.atoms.size()) +
         " atoms (" + req.method->program + ")\n";
  for (const Message &m : r.messages) {
    if (const char *kind = TextKind(m.type)) {
      std::string t = m.Text();
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      if (m.type == MSG_LOG || m.type == MSG_WARNING || m.type == MSG_ERROR)
        out += std::string(m.type == MSG_LOG ? "" : kind) + (m.type == MSG_LOG ? "" : ": ") + t + "\n";
    }
  }
  if (!r.messages.empty() && r.messages.front().type == MSG_DATA && r.messages.front().body.size() == 4) {
    int32_t hello = r.messages.front().Int(0);
    char line[96];
    std::snprintf(line, sizeof line, "Back end: %d node(s), interface version %d\n", hello >> 16,
                  static_cast<int16_t>(hello & 0xffff));
    out += line;
  }
  const DecodedResults d = DecodeResults(ContextOf(req), r);
  out += ResultsText(req, r, d, outputFile);
  out += WarningsText(AllWarnings(req, d));
  out += "Ending: " + r.Ending() + "\n";
  return out;
}

std::string ReportJson(const JobRequest &req, const RunResult &r, const std::string &outputFile) {
  std::string out = "{\n";
  out += "  \"method\": " + JsonQuoted(req.method->name) + ",\n";
  out += "  \"program\": " + JsonQuoted(req.method->program) + ",\n";
  out += "  \"exit_status\": " + std::to_string(r.exitStatus) + ",\n";
  out += "  \"signal\": " + std::to_string(r.termSignal) + ",\n";
  out += "  \"timed_out\": " + std::string(r.timedOut ? "true" : "false") + ",\n";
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
  out += "  \"geometry_task\": " + GeometryJson(req, d, outputFile) + ",\n";
  if (Mechanics(req)) out += "  \"mm2\": " + Mm2Json(req, d) + ",\n";
  if (!req.batchDir.empty()) out += "  \"batch_export\": " + BatchJson(req) + ",\n";
  out += "  \"warnings\": " + JsonList(AllWarnings(req, d)) + ",\n";
  out += "  \"problems\": " + JsonList(d.problems) + "\n}\n";
  return out;
}

}  // namespace frontend
