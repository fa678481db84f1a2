/*
 * Turns the unnamed result messages of a back end run into typed blocks, and blocks into JSON. A
 * decoder walks the charge, spin and data messages in order with one cursor; the type, the size,
 * the job's context and the blocks already decoded decide what the next message starts, so a wrong
 * guess early on would mislead all that follows, and decoding stops at the first problem. Log
 * messages take a separate path, where the last microstate table is picked out of their text.
 * Helpers build the context from a job or a request and read numbers out of batch export files.
 */
#include "frontend/results_decode.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace frontend {

namespace {

// Other message types are left out of the decoder's sequence, so a log text between two pieces of
// a block does not break it.
bool IsResult(int type) { return type == MSG_DATA || type == MSG_CHARGES || type == MSG_SPINS; }

void AppendNumber(std::string &out, double v) {
  char buf[40];
  // 17 significant digits let a double be read back exactly, though 0.1 prints as
  // 0.10000000000000001. JSON has no NaN or infinity, so those become null.
  if (std::isfinite(v)) std::snprintf(buf, sizeof buf, "%.17g", v);
  else std::snprintf(buf, sizeof buf, "null");
  out += buf;
}

std::string Numbers(const std::vector<double> &v, size_t from = 0, size_t n = std::string::npos) {
  std::string out = "[";
  const size_t end = n == std::string::npos ? v.size() : std::min(v.size(), from + n);
  for (size_t i = from; i < end; ++i) {
    if (i > from) out += ", ";
    AppendNumber(out, v[i]);
  }
  return out + "]";
}

std::string Ints(const std::vector<int32_t> &v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
  return out + "]";
}

// A four-character label without the blanks that pad it.
std::string Text4(const char *p) {
  // The label may fill all four characters without a terminating zero, so the length is bounded as
  // well: "C   " gives "C".
  std::string s;
  for (int i = 0; i < 4 && p[i]; ++i) s += p[i];
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string JsonQuoted(const std::string &s) {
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

namespace {

// Rows of `width` numbers.
std::string Rows(const std::vector<double> &v, size_t width) {
  // A width of 0 must not enter the loop, as it would never advance; it gives "[]". Numbers clips
  // at the end of v, so a last row may be shorter.
  std::string out = "[";
  for (size_t at = 0; width > 0 && at < v.size(); at += width) out += (at ? ", " : "") + Numbers(v, at, width);
  return out + "]";
}

// Holds references to the context and the run, which must outlive it. k_ counts result messages
// only, while at_[k_] is the index in the run's full message list, the one that blocks and
// problems report.
class Decoder {
 public:
  Decoder(const ResultsContext &c, const RunResult &r) : c_(c), r_(r) {
    for (size_t i = 0; i < r.messages.size(); ++i)
      if (IsResult(r.messages[i].type)) at_.push_back(i);
  }

  // Moves the results out, so a decoder can run only once.
  DecodedResults Run() {
    while (k_ < at_.size()) {
      if (!Next()) break;
    }
    return std::move(out_);
  }

 private:
  const Message &Msg(size_t k) const { return r_.messages[at_[k]]; }

  std::string Previous() const { return out_.blocks.empty() ? "" : out_.blocks.back().kind; }
  bool Seen(const std::string &kind) const { return out_.Last(kind) != nullptr; }

  // Must be called before k_ moves past the block's first message, since it records that index.
  // The returned reference lasts only until the next Begin, which may reallocate the vector.
  DecodedBlock &Begin(const std::string &kind) {
    DecodedBlock b;
    b.kind = kind;
    b.firstMessage = at_[k_];
    out_.blocks.push_back(std::move(b));
    return out_.blocks.back();
  }

  // Returns false so that callers can report and stop in one statement. The message named is the
  // one at the cursor: after a failed Gather that is where the gathering stopped, not where the
  // block began. The block begun stays in the list.
  bool Fail(const std::string &what) {
    char where[64];
    std::snprintf(where, sizeof where, "message %zu: ", k_ < at_.size() ? at_[k_] : r_.messages.size());
    out_.problems.push_back(where + what);
    return false;
  }

  // Concatenates consecutive result messages of one type from the current one until exactly
  // bytes have come; false when they do not add up.
  bool Gather(int type, size_t bytes, std::vector<unsigned char> &out, size_t &messages) {
    out.clear();
    messages = 0;
    // Nothing is expected, so no message is taken, not even an empty one; Single differs in this.
    if (bytes == 0) return true;
    while (out.size() < bytes) {
      if (k_ >= at_.size() || Msg(k_).type != type) return false;
      const std::vector<unsigned char> &body = Msg(k_).body;
      out.insert(out.end(), body.begin(), body.end());
      ++k_;
      ++messages;
    }
    // Pieces must end exactly on the block's end: for 80 bytes, 48 + 32 pass, but 48 + 48
    // overshoot and fail. The messages read stay consumed either way.
    return out.size() == bytes;
  }

  // One message of exactly bytes (0 included), or none taken.
  bool Single(size_t bytes, std::vector<unsigned char> &out) {
    if (k_ >= at_.size() || Msg(k_).type != MSG_DATA || Msg(k_).body.size() != bytes) return false;
    out = Msg(k_).body;
    ++k_;
    return true;
  }

  int32_t Count(const std::vector<unsigned char> &w) const { return GetI32(w.data(), c_.foreign); }

  // T as the last orbital block gives it, else as the job counts it.
  size_t Orbitals() const {
    // A UHF block lists the alpha and beta orbitals together, so 12 eigenvalues mean T = 6;
    // otherwise they mean T = 12.
    if (const DecodedBlock *b = out_.Last("orbital-info")) {
      const size_t N = b->orbitals.eigenvalues.size();
      return c_.uhf ? N / 2 : N;
    }
    return static_cast<size_t>(std::max(c_.orbitals, 0));
  }

  // Gives 0 as soon as a charge or spin message is still to come, which keeps the eigenvector test
  // from matching before the final run of data messages.
  size_t RemainingData() const {
    size_t n = 0;
    for (size_t k = k_; k < at_.size(); ++k) {
      if (Msg(k).type != MSG_DATA) return 0;
      n += Msg(k).body.size();
    }
    return n;
  }

  // Decodes one block, or the alpha and beta eigenvectors together, and leaves k_ after it; false
  // ends the decoding. The order of the tests matters, because several blocks can have the same
  // size: the hello and a count are both 4 bytes, and the eigenvectors are told by what remains,
  // before any test by length.
  bool Next() {
    const Message &m = Msg(k_);
    const size_t natoms = static_cast<size_t>(std::max(c_.natoms, 0));
    std::vector<unsigned char> w;
    size_t used = 0;

    if (m.type == MSG_CHARGES) {
      DecodedBlock &b = Begin("charges");
      if (!Gather(MSG_CHARGES, 8 * natoms, w, used)) return Fail("charges do not add up to one per atom");
      b.messages = used;
      b.values.resize(natoms);
      DecodeDoubles(w.data(), natoms, b.values.data(), c_.foreign);
      return true;
    }
    if (m.type == MSG_SPINS) {
      DecodedBlock &b = Begin("spins");
      // Two arrays one after the other, not pairs: for 3 atoms the 48 bytes hold three s-orbital
      // spins, then three total spins from byte 24.
      if (!Gather(MSG_SPINS, 16 * natoms, w, used)) return Fail("spins do not add up to two arrays of one per atom");
      b.messages = used;
      b.values.resize(natoms);
      b.totals.resize(natoms);
      DecodeDoubles(w.data(), natoms, b.values.data(), c_.foreign);
      DecodeDoubles(w.data() + 8 * natoms, natoms, b.totals.data(), c_.foreign);
      return true;
    }

    const size_t len = m.body.size();
    if (out_.blocks.empty() && len == 4) {
      DecodedBlock &b = Begin("hello");
      b.messages = 1;
      b.hello = GetI32(m.body.data());  // the hello is in the back end's own order
      ++k_;
      return true;
    }

    // The eigenvectors come last: exactly the bytes of one (two for UHF) T x T blocks remain.
    const size_t T = Orbitals();
    const size_t sets = c_.uhf ? 2 : 1;
    // For T = 6 this needs 288 bytes left, or 576 for UHF. T is 0 while neither an orbital block
    // nor the job has given it, and the test is then skipped.
    if (c_.interactive && c_.sendEigenvectors && T > 0 && RemainingData() == sets * 8 * T * T) {
      for (size_t s = 0; s < sets; ++s) {
        DecodedBlock &b = Begin(s == 0 ? "eigenvectors-alpha" : "eigenvectors-beta");
        if (!Gather(MSG_DATA, 8 * T * T, w, used)) return Fail("eigenvector block does not add up");
        b.messages = used;
        b.values.resize(T * T);
        DecodeDoubles(w.data(), T * T, b.values.data(), c_.foreign);
      }
      return true;
    }

    if (len == COM_RESULTS_BYTES) {
      DecodedBlock &b = Begin("answers");
      b.messages = 1;
      DecodeRecord(kComResultsWire, m.body.data(), &b.answers, c_.foreign);
      ++k_;
      return true;
    }

    // A lone 4-byte message is a count, and its meaning rests on the task and the block before.
    // Right after orbital information it counts UV states for calType 0 and IR modes for 4 or 5.
    // With calType 4 it also counts IR modes for the mechanics back end, or while no answers have
    // come. In the other cases it opens an orbital block.
    if (len == 4) {
      const int32_t n = Count(m.body);
      const std::string prev = Previous();
      const bool afterOrbitals = prev == "orbital-info";
      const bool ir = (c_.calType == 4 || c_.calType == 5) &&
                      (afterOrbitals || (c_.calType == 4 && (c_.mechanics || !Seen("answers"))));
      if (ir) return InfraRed(n);
      if (afterOrbitals && c_.calType == 0) return UltraViolet(n);
      return OrbitalInfo(n);
    }

    // Only the first piece is tested for whole triples; Gather then collects 24 bytes per atom, so
    // 3 atoms may come as 72 bytes or as 48 + 24. The kind follows from the previous block:
    // without mechanics, triples after the answers are coordinates, after charges or spins
    // gradients, and otherwise velocities.
    if (len % 24 == 0 && natoms > 0) {
      const std::string prev = Previous();
      const char *kind = c_.mechanics ? (prev == "answers" ? (c_.calType == 0 ? "gradients" : "coordinates")
                                         : prev == "coordinates" ? "gradients"
                                                                 : "velocities")
                         : prev == "answers"                       ? "coordinates"
                         : (prev == "charges" || prev == "spins") ? "gradients"
                                                                    : "velocities";
      DecodedBlock &b = Begin(kind);
      if (!Gather(MSG_DATA, 24 * natoms, w, used)) return Fail(std::string(kind) + " do not add up to one triple per atom");
      b.messages = used;
      b.values.resize(3 * natoms);
      DecodeDoubles(w.data(), 3 * natoms, b.values.data(), c_.foreign);
      return true;
    }
    return Fail("a data message of " + std::to_string(len) + " bytes that starts no known block");
  }

  // A count message and the block of `bytes` bytes for its n entries that follows in pieces;
  // decode(block, wire, n) fills the block.
  template <class F>
  bool Counted(int32_t n, const char *kind, size_t bytes, const char *what, F decode) {
    // Refused before a block is begun, so a negative count leaves only a problem behind. A count
    // of 0 is valid for the UV states and gives a block of one message with an empty list.
    if (n < 0) return Fail(std::string("negative count of the ") + what);
    DecodedBlock &b = Begin(kind);
    ++k_;
    std::vector<unsigned char> w;
    size_t used = 0;
    const size_t N = static_cast<size_t>(n);
    if (!Gather(MSG_DATA, bytes, w, used))
      return Fail(std::string("the ") + what + " do not add up");
    b.messages = used + 1;
    decode(b, w.data(), N);
    return true;
  }

  bool OrbitalInfo(int32_t n) {
    // The size is worked out before Counted looks at the sign, so a negative count is taken as 0
    // here to keep it from turning into a huge size_t.
    const size_t N = n < 0 ? 0 : static_cast<size_t>(n);
    return Counted(n, "orbital-info", OrbitalInfoBytes(N), "orbital information", [this](DecodedBlock &b, const unsigned char *w, size_t N) {
      b.orbitals = DecodeOrbitalInfo(w, N, c_.foreign);
    });
  }

  bool UltraViolet(int32_t n) {
    const size_t N = n < 0 ? 0 : static_cast<size_t>(n);
    return Counted(n, "uv-spectrum", UV_STATE_BYTES * N, "UV states", [this](DecodedBlock &b, const unsigned char *w, size_t N) {
      b.states = DecodeRecordArray<UVStateRecord>(kUVStateWire, w, N, c_.foreign);
    });
  }

  // Reads a fixed sequence: mode count, mode records, vector count and, if that is above 0, the
  // vectors. Records and vectors must each come whole in one message, unlike the blocks that
  // Gather joins.
  bool InfraRed(int32_t m) {
    if (m < 0) return Fail("negative IR mode count");
    DecodedBlock &b = Begin("ir-spectrum");
    ++k_;
    std::vector<unsigned char> w;
    const size_t M = static_cast<size_t>(m);
    // With M = 0 this still takes one message, which must be empty; without it the vector count
    // would be read from the wrong place.
    if (!Single(IR_MODE_BYTES * M, w)) return Fail("IR records do not follow their count");
    b.modes = DecodeRecordArray<IRModeRecord>(kIRModeWire, w.data(), M, c_.foreign);
    if (!Single(4, w)) return Fail("normal-mode count missing after the IR records");
    b.vectorCount = Count(w);
    b.messages = 3;
    if (b.vectorCount < 0) return Fail("negative normal-mode count");
    if (b.vectorCount > 0) {
      if (k_ >= at_.size() || Msg(k_).type != MSG_DATA) return Fail("normal-mode vectors missing");
      const size_t bytes = Msg(k_).body.size();
      // The vectors' length is not sent, only their number, so the size must divide by 8 bytes
      // times that number: 3 vectors in 216 bytes have 9 doubles each.
      const size_t per = 8 * static_cast<size_t>(b.vectorCount);
      if (bytes % per != 0) return Fail("normal-mode vectors are not whole");
      b.modeVectors.resize(bytes / 8);
      DecodeDoubles(Msg(k_).body.data(), bytes / 8, b.modeVectors.data(), c_.foreign);
      ++k_;
      b.messages = 4;
    }
    return true;
  }

  const ResultsContext &c_;
  const RunResult &r_;
  std::vector<size_t> at_;  // indexes of the result messages
  size_t k_ = 0;            // next of them
  DecodedResults out_;
};

}  // namespace

ResultsContext ContextOf(const SemiJob &job) {
  ResultsContext c;
  c.natoms = static_cast<int>(job.atoms.size());
  c.calType = job.compute.nCalType;
  // Bits 24 to 27 of the debug word must all be 0 for an interactive job; otherwise no
  // eigenvectors are looked for.
  c.interactive = ((job.debugWord >> 24) & 0xF) == 0;
  c.uhf = job.quantum.nHFMethod != 0;
  c.foreign = job.foreign;
  c.orbitals = job.task.icolend;
  c.sendEigenvectors = job.quantum.fSendEigenvectors != 0;
  return c;
}

// A request carries no orbital count or byte order here, so orbitals stays 0 and foreign false; T
// is then known only once an orbital block has been decoded.
ResultsContext ContextOf(const JobRequest &req) {
  ResultsContext c;
  c.natoms = static_cast<int>(req.molecule.atoms.size());
  // A task that has no calculation type, whether by exception or by a negative value, is decoded
  // as calType 0.
  try {
    c.calType = std::max(CalculationType(req.task), 0);
  } catch (const std::exception &) {
    c.calType = 0;
  }
  c.interactive = req.batchDir.empty();
  c.uhf = req.uhf;
  // BuildJob asks for the orbitals of a UHF job.
  c.sendEigenvectors = req.uhf;
  c.mechanics = req.method && std::string(req.method->program) == "orlovarmex";
  return c;
}

// Searches from the back, since a run may repeat a kind. The pointer goes into blocks and is void
// once that vector changes or is destroyed; the same holds for All.
const DecodedBlock *DecodedResults::Last(const std::string &kind) const {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    if (it->kind == kind) return &*it;
  return nullptr;
}

std::vector<const DecodedBlock *> DecodedResults::All(const std::string &kind) const {
  std::vector<const DecodedBlock *> out;
  for (const DecodedBlock &b : blocks)
    if (b.kind == kind) out.push_back(&b);
  return out;
}

std::vector<std::string> DecodedResults::Kinds() const {
  std::vector<std::string> out;
  for (const DecodedBlock &b : blocks) out.push_back(b.kind);
  return out;
}

// Works in two passes: the section's lines are joined into one text, which is then split at
// commas. "1, 2, \" followed by "3" gives 1, 2 and 3.
std::vector<double> ExportSection(const std::string &text, const std::string &section) {
  std::vector<double> out;
  size_t at = 0;
  bool inside = false;
  std::string joined;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inside) {
      // The whole line must equal the name, brackets included; blanks around it prevent a match.
      inside = line == section;
      continue;
    }
    if (!line.empty() && line[0] == '[') break;
    if (const size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
    if (!line.empty() && line.back() == '\\') line.back() = ' ';
    // The added blank keeps numbers on neighbouring lines apart: "1" and "2" without a comma
    // become "1 2", which is refused below rather than read as 12.
    joined += line + ' ';
  }
  for (size_t from = 0; from < joined.size();) {
    size_t comma = joined.find(',', from);
    if (comma == std::string::npos) comma = joined.size();
    const std::string field = joined.substr(from, comma - from);
    from = comma + 1;
    // Blank fields are skipped, so a trailing comma or an empty section raises no error.
    if (field.find_first_not_of(" \t") == std::string::npos) continue;
    char *stop = nullptr;
    const double v = std::strtod(field.c_str(), &stop);
    // Refuses a field with no number, with anything but blanks after it, or whose value overflows
    // to infinity, such as 1e999.
    if (stop == field.c_str() || stop[std::strspn(stop, " \t")] != '\0' || !std::isfinite(v))
      throw std::runtime_error("the export file's " + section + " holds '" + field + "', not a finite number");
    out.push_back(v);
  }
  return out;
}

namespace {

// Adds a slash only where one is lacking: "/out" and "/out/" with index 2 both give "/out/Batch2"
// plus the extension.
std::string BatchFilePath(const std::string &batchDir, int batchIndex, const char *extension) {
  std::string dir = batchDir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + "Batch" + std::to_string(batchIndex) + extension;
}

}  // namespace

std::string BatchExportPath(const std::string &batchDir, int batchIndex) { return BatchFilePath(batchDir, batchIndex, ".ext"); }

std::string BatchLogPath(const std::string &batchDir, int batchIndex) { return BatchFilePath(batchDir, batchIndex, ".txt"); }

// The microstate table is read from the logs on its own, so it can be present even when block
// decoding stopped at a problem.
DecodedResults DecodeResults(const ResultsContext &context, const RunResult &run) {
  DecodedResults d = Decoder(context, run).Run();
  d.microstates = MicrostateTableOf(run);
  return d;
}

namespace {

// The whole line holds an int and four finite reals, blank-separated.
bool StateRow(const std::string &line, MicrostateCIState &s) {
  int used = 0;
  // %n stores how many characters were read but does not add to the result, hence 5 and not 6. The
  // blank before it takes up trailing white space, so used equals the line's size only if nothing
  // follows the fifth value.
  if (std::sscanf(line.c_str(), " %d %lf %lf %lf %lf %n", &s.state, &s.absolute, &s.relative, &s.spinSquared, &s.spin,
                  &used) != 5 ||
      static_cast<size_t>(used) != line.size())
    return false;
  for (double v : {s.absolute, s.relative, s.spinSquared, s.spin})
    if (!std::isfinite(v)) return false;
  // S(S+1) and S print with two decimals: a zero may show as -0.00.
  return s.spinSquared > -0.01 && s.spin > -0.01;
}

}  // namespace

// Goes forward from the last title in steps: the count, the column heading, then the rows. Without
// a title the index starts at the end, no loop runs, and the result is empty.
std::vector<MicrostateCIState> MicrostateTableOf(const RunResult &run) {
  constexpr const char *kTitle = "*** Microstate CI Results ***", *kCount = "(The Lowest ",
                        *kColumns = "Energy(kcal/mol)   Energy(kcal/mol)     S(S+1)   S";
  constexpr int kMostStates = 20;
  std::vector<std::string> lines;
  for (const Message &m : run.messages) {
    if (m.type != MSG_LOG) continue;
    const std::string t = m.Text();
    size_t from = 0;
    // Each message is split by itself, so a line never runs on from one log message into the next.
    for (size_t nl; (nl = t.find('\n', from)) != std::string::npos; from = nl + 1) lines.push_back(t.substr(from, nl - from));
    lines.push_back(t.substr(from));
  }
  size_t title = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(kTitle) != std::string::npos) title = i;
  std::vector<MicrostateCIState> out;
  int count = 0;
  size_t i = title;
  for (; i < lines.size() && count == 0; ++i)
    if (const size_t at = lines[i].find(kCount); at != std::string::npos)
      if (std::sscanf(lines[i].c_str() + at + std::strlen(kCount), "%d", &count) != 1 || count < 1 || count > kMostStates)
        return out;
  while (i < lines.size() && lines[i].find(kColumns) == std::string::npos) ++i;
  // Lines that are no rows are passed over until the first row; after it, such a line ends the
  // table.
  for (++i; i < lines.size() && static_cast<int>(out.size()) < count; ++i) {
    MicrostateCIState s;
    if (StateRow(lines[i], s)) {
      // The row at position k must carry number k, so a gap or a repeat discards the whole table.
      if (s.state != static_cast<int>(out.size()) + 1) return {};
      out.push_back(s);
    } else if (!out.empty()) {
      break;
    }
  }
  // A table cut short is dropped, not returned in part: two rows under a count of 3 give nothing.
  if (static_cast<int>(out.size()) != count) return {};
  return out;
}

// Writes the fields common to all blocks, then those of the block's kind; a kind without a branch
// gets the common ones only.
std::string BlockJson(const DecodedBlock &b) {
  std::string out = "{\"kind\": " + JsonQuoted(b.kind) + ", \"first_message\": " + std::to_string(b.firstMessage) +
                    ", \"messages\": " + std::to_string(b.messages);
  if (b.kind == "hello") {
    // For a hello of 0x00020003 this gives 2 nodes and version 3. The cast makes the low half
    // signed, so 0xffff reads as -1.
    out += ", \"nodes\": " + std::to_string(b.hello >> 16) +
           ", \"version\": " + std::to_string(static_cast<int16_t>(b.hello & 0xffff));
  } else if (b.kind == "answers") {
    out += ", \"ComResults\": " + RecordJson(kComResultsWire, &b.answers);
  } else if (b.kind == "charges") {
    out += ", \"charges\": " + Numbers(b.values);
  } else if (b.kind == "spins") {
    out += ", \"rSpinS\": " + Numbers(b.values) + ", \"rSpinTotal\": " + Numbers(b.totals);
  } else if (b.kind == "coordinates" || b.kind == "gradients" || b.kind == "velocities") {
    out += ", \"" + b.kind + "\": " + Rows(b.values, 3);
  } else if (b.kind == "orbital-info") {
    const OrbitalInfoBlock &o = b.orbitals;
    std::string labels = "[";
    for (size_t i = 0; i < o.labels.size(); ++i) labels += (i ? ", " : "") + JsonQuoted(Text4(o.labels[i].data()));
    labels += "]";
    out += ", \"count\": " + std::to_string(o.eigenvalues.size()) + ", \"eigenvalues\": " + Numbers(o.eigenvalues) +
           ", \"occupancies\": " + Numbers(o.occupancies) + ", \"order\": " + Ints(o.order) +
           ", \"populations\": " + Numbers(o.populations) + ", \"symnumbers\": " + Ints(o.symnumbers) +
           ", \"labels\": " + labels + ", \"pointgroup\": " + JsonQuoted(Text4(o.pointgroup));
  } else if (b.kind == "ir-spectrum") {
    out += ", \"modes\": [";
    for (size_t i = 0; i < b.modes.size(); ++i) out += (i ? ", " : "") + RecordJson(kIRModeWire, &b.modes[i]);
    out += "], \"vector_count\": " + std::to_string(b.vectorCount);
    // Doubles per vector, 0 when there are no vectors; Rows then writes an empty list.
    const size_t width = b.vectorCount > 0 ? b.modeVectors.size() / static_cast<size_t>(b.vectorCount) : 0;
    out += ", \"vectors\": " + Rows(b.modeVectors, width);
  } else if (b.kind == "uv-spectrum") {
    out += ", \"states\": [";
    for (size_t i = 0; i < b.states.size(); ++i) out += (i ? ", " : "") + RecordJson(kUVStateWire, &b.states[i]);
    out += "]";
  } else if (b.kind == "eigenvectors-alpha" || b.kind == "eigenvectors-beta") {
    // The block does not store T, so it is recovered from its T x T values, 36 giving 6; rounding
    // guards against a root that comes out just below the integer.
    const size_t T = static_cast<size_t>(std::llround(std::sqrt(static_cast<double>(b.values.size()))));
    out += ", \"orbitals\": " + std::to_string(T) + ", \"rows\": " + Rows(b.values, T);
  }
  return out + "}";
}

}  // namespace frontend
