#include "frontend/report.hpp"

#include <cstdio>

namespace frontend {

namespace {

std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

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
  out += "Ending: " + r.Ending() + "\n";
  return out;
}

std::string ReportJson(const JobRequest &req, const RunResult &r) {
  std::string out = "{\n";
  out += "  \"method\": " + JsonString(req.method->name) + ",\n";
  out += "  \"program\": " + JsonString(req.method->program) + ",\n";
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
      out += "{\"type\": " + std::to_string(m.type) + ", \"kind\": \"" + kind + "\", \"text\": " + JsonString(m.Text()) + "}";
    } else {
      out += "{\"type\": " + std::to_string(m.type) + ", \"bytes\": " + std::to_string(m.body.size()) + "}";
    }
  }
  out += "\n  ]\n}\n";
  return out;
}

}  // namespace frontend
