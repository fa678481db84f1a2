#include "frontend/report.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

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

  std::vector<const DecodedBlock *> reports;
  for (const DecodedBlock *a : d.All("answers"))
    if (!a->answers.fFinished) reports.push_back(a);
  if (!reports.empty()) {
    out += "\nCOURSE (reports during the search)\n";
    out += "     cycle   heat of formation     RMS gradient";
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
    const std::string path = BatchExportPath(req.batchDir, req.batchIndex);
    out += "Batch mode: the results are in " + path + "\n";
    std::string text;
    try {
      const std::vector<double> e = ReadText(path, text) ? ExportSection(text, "[total-energy]") : std::vector<double>{};
      if (e.size() == 1) out += "  Total energy        = " + Fixed(e[0]) + " kcal/mol\n";
    } catch (const std::exception &e) {
      out += std::string("  ") + e.what() + "\n";
    }
    return out + GeometryText(req, d, outputFile);
  }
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
      char line[200];
      out += "  Search              : " + SearchName(req) + "\n";
      std::snprintf(line, sizeof line, "  Search result       : %s after %d cycles, %d energy evaluations\n",
                    f.fConverged ? "converged" : "NOT CONVERGED", f.nCycle, f.nPoints);
      out += line;
      if (CountsNegativeEigenvalues(req)) {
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
  return out + GeometryText(req, d, outputFile);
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
    for (size_t i = 0; i < eigen.size(); ++i) {
      char v[40];
      std::snprintf(v, sizeof v, "%s%.17g", i ? ", " : "", eigen[i]);
      out += v;
    }
    return out + "], \"negative_eigenvalues\": " + std::to_string(NegativeCount(eigen)) + "}";
  }
  out += ", \"search\": " + JsonQuoted(SearchName(req));
  if (const DecodedBlock *a = FinalAnswers(d)) {
    const ComResultsRecord &f = a->answers;
    out += ", \"converged\": " + std::string(f.fConverged ? "true" : "false") + ", \"cycles\": " + std::to_string(f.nCycle) +
           ", \"energy_evaluations\": " + std::to_string(f.nPoints);
    if (CountsNegativeEigenvalues(req)) out += ", \"negative_eigenvalues\": " + std::to_string(f.nNegativeEigenvalues);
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
  out += ResultsText(req, r, DecodeResults(ContextOf(req), r), outputFile);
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
  out += "  \"problems\": [";
  for (size_t i = 0; i < d.problems.size(); ++i) out += (i ? ", " : "") + JsonQuoted(d.problems[i]);
  out += "]\n}\n";
  return out;
}

}  // namespace frontend
