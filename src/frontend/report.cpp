#include "frontend/report.hpp"

#include <cstdio>
#include <cstring>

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

// The results of the job for a person: energies, dipole, convergence, charges and orbitals.
std::string ResultsText(const JobRequest &req, const RunResult &r, const DecodedResults &d) {
  std::string out;
  for (const std::string &p : d.problems) out += "Undecoded results: " + p + "\n";
  const DecodedBlock *answers = d.Last("answers");
  // The extended-Hueckel back end has no SCF: its results carry no convergence flag.
  const bool noScf = req.method && std::string(req.method->program) == "orloeht";
  const bool scfFailed =
      !noScf && (SaysScfFailed(r) || (answers && req.task == "single-point" && answers->answers.fConverged == 0));
  if (!answers && !d.Last("orbital-info") && !d.Last("charges")) {
    out += "No results came back.\n";
    return out;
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
    if (req.task == "optimize" || req.task == "transition-state") {
      char line[160];
      std::snprintf(line, sizeof line, "  Optimisation        : %s after %d cycles, %d energy evaluations\n",
                    a.fConverged ? "converged" : "NOT CONVERGED", a.nCycle, a.nPoints);
      out += line;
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
  return out;
}

}  // namespace

std::string ReportText(const JobRequest &req, const RunResult &r) {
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
  out += ResultsText(req, r, DecodeResults(ContextOf(req), r));
  out += "Ending: " + r.Ending() + "\n";
  return out;
}

std::string ReportJson(const JobRequest &req, const RunResult &r) {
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
  out += "\n  ],\n  \"problems\": [";
  for (size_t i = 0; i < d.problems.size(); ++i) out += (i ? ", " : "") + JsonQuoted(d.problems[i]);
  out += "]\n}\n";
  return out;
}

}  // namespace frontend
