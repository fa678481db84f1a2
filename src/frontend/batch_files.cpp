#include "frontend/batch_files.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <regex>
#include <span>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/bounded_file.hpp"
#include "frontend/results_decode.hpp"
#include "frontend/trajectory.hpp"
#include "lib/commun/common/wire.hpp"
#include "semiempirical/frame/message_table.hpp"

namespace frontend {

namespace {

bool Exists(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The file a batch job leaves its results in ("" when they go over the link).
std::string BatchResultsPath(const JobRequest &req) {
  const bool forceField = req.method && std::string(req.method->program) == "orlovarmex";
  if (SamplesTrajectory(req)) return forceField ? BatchSnapshotPath(req.batchDir, req.batchIndex) : "";
  if (req.task == "transition-state" && req.hessianOnly) return "";
  return BatchExportPath(req.batchDir, req.batchIndex);
}

// The lines of a text, split at each '\n' (a final '\n' ends the last line).
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// How much of a batch text file is searched for a warning: a long run writes tens of megabytes
// there; its first and last 8 MiB hold the texts of its first and last calculations.
constexpr size_t kScannedTextBytes = size_t{16} << 20;

// The back end's texts are the rows of its message table, printf formats; some run over several
// lines. The formats of the program's table that do, each as one pattern per line, conversions
// matching any run of characters. A format with a line of conversions alone would fit any line
// and is left out.
std::vector<std::vector<std::regex>> MultiLineFormats(const std::string &program) {
  std::vector<std::span<const MessageRow>> tables;
  if (program == "orlovarmex") tables = {MechanicsMessageTable(), MechanicsSupplementTable()};
  else if (program == "orloeht") tables = {EhtMessageTable(), EhtSupplementTable()};
  else tables = {program == "orlopelmo" ? PelmoMessageTable() : NdoMessageTable(), SupplementTable()};
  static const std::regex conversion(R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcspaAn])");
  std::vector<std::vector<std::regex>> out;
  for (const auto &table : tables)
    for (const MessageRow &row : table) {
      std::string text = row.text;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.find('\n') == std::string::npos) continue;
      std::vector<std::regex> lines;
      bool sound = true;
      for (const std::string &line : SplitLines(text)) {
        std::string pattern;
        bool literal = line.empty();
        for (size_t k = 0; k < line.size();) {
          std::smatch m;
          const std::string rest = line.substr(k);
          if (rest.rfind("%%", 0) == 0) {
            pattern += "%", k += 2, literal = true;
          } else if (std::regex_search(rest, m, conversion, std::regex_constants::match_continuous)) {
            pattern += ".*", k += static_cast<size_t>(m.length(0));
          } else {
            if (!std::isspace(static_cast<unsigned char>(line[k]))) literal = true;
            if (std::strchr(R"(\^$.|?*+()[]{})", line[k])) pattern += '\\';
            pattern += line[k++];
          }
        }
        sound = sound && literal;
        lines.emplace_back(pattern);
      }
      if (sound) out.push_back(std::move(lines));
    }
  return out;
}

// The last text a back end wrote to its batch text file ("" when none): the last line that holds
// more than blanks, or, where the lines before it end one of the back end's texts of several
// lines, all of that text's lines (the longest that fits).
std::string LastText(const std::string &path, const std::string &program) {
  constexpr size_t kTail = 65536;
  std::string tail = ReadFileTail(path, kTail);
  // A tail that starts within a line leaves that line out.
  if (tail.size() == kTail) tail.erase(0, tail.find('\n') == std::string::npos ? tail.size() : tail.find('\n') + 1);
  std::vector<std::string> lines = SplitLines(tail);
  for (std::string &line : lines)
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();
  if (lines.empty()) return "";
  size_t first = lines.size() - 1;
  for (const std::vector<std::regex> &format : MultiLineFormats(program)) {
    if (format.size() > lines.size() || lines.size() - format.size() >= first) continue;
    const size_t from = lines.size() - format.size();
    bool fits = true;
    // A line longer than any text of the table (a format with a path or two) is none of its
    // lines, and no regex walks it: std::regex recurses over its subject and would overflow the
    // stack on a long one.
    constexpr size_t kMaxTableLineBytes = 1024;
    for (size_t k = 0; k < format.size() && fits; ++k)
      fits = lines[from + k].size() <= kMaxTableLineBytes && std::regex_match(lines[from + k], format[k]);
    if (fits) first = from;
  }
  std::string text;
  for (size_t k = first; k < lines.size(); ++k) text += (k > first ? "\n" : "") + lines[k];
  return text;
}

// Whether the export or snapshot file at path is whole: an export file ends with its trailer.
bool ResultsFileWhole(const std::string &path, bool exportFile) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!exportFile) return true;
  std::ifstream f(path, std::ios::binary);
  const std::streamoff kTail = 64;
  f.seekg(st.st_size > kTail ? st.st_size - kTail : 0);
  std::string tail((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return tail.find("[Quenvale end]") != std::string::npos;
}

Message TextMessage(int type, const std::string &text) {
  Message m;
  m.type = type;
  m.body.assign(text.begin(), text.end());
  m.body.push_back(0);
  return m;
}

}  // namespace

std::vector<Message> BatchOutcomeTexts(const JobRequest &req, bool exitedWithError) {
  std::vector<Message> out;
  if (req.batchDir.empty() || req.batchIndex < 0) return out;
  const std::string log = BatchLogPath(req.batchDir, req.batchIndex);
  const std::string program = req.method ? req.method->program : "";
  // The quantum back ends say so when an SCF ran out of cycles; interactively that is a warning.
  const bool quantum = req.method && program != "orlovarmex" && program != "orloeht";
  if (quantum)
    if (const std::string line = FirstLineHolding(log, "The SCF did not converge", kScannedTextBytes); !line.empty())
      out.push_back(TextMessage(MSG_WARNING, line));
  const std::string results = BatchResultsPath(req);
  const bool exportFile = results == BatchExportPath(req.batchDir, req.batchIndex);
  std::string missing;
  if (!results.empty() && !ResultsFileWhole(results, exportFile)) {
    struct stat st {};
    missing = results + (stat(results.c_str(), &st) == 0 ? " was cut short" : " was not written");
  }
  if (missing.empty() && !exitedWithError) return out;
  // A fatal error is the back end's last text.
  const std::string last = LastText(log, program);
  if (last.empty())
    out.push_back(TextMessage(MSG_ERROR, (missing.empty() ? "the back end ended with an error" : missing) + ", and " + log + " holds no text"));
  else
    out.push_back(TextMessage(MSG_ERROR, last + " (the last text in " + log + (missing.empty() ? "" : "; " + missing) + ")"));
  return out;
}

int ClaimBatchIndex(const std::string &dir) {
  for (int n = 0; n <= kMaxBatchIndex; ++n) {
    const std::string text = BatchLogPath(dir, n);
    const int fd = open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw std::runtime_error("--batch " + dir + ": cannot create " + text + ": " + std::strerror(errno));
    }
    close(fd);
    // Results of an earlier run under this index stay where they are; the claim moves on.
    if (!Exists(BatchExportPath(dir, n)) && !Exists(BatchSnapshotPath(dir, n))) return n;
    unlink(text.c_str());
  }
  throw std::runtime_error("--batch " + dir + ": every batch index up to " + std::to_string(kMaxBatchIndex) + " is taken");
}

void ReleaseBatchIndex(const std::string &dir, int index) {
  const std::string text = BatchLogPath(dir, index);
  struct stat st {};
  if (stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) unlink(text.c_str());
}

ExportIdentity ExportIdentityOf(const Script &script) {
  ExportIdentity id;
  for (const Step &step : script.steps) {
    const size_t header = static_cast<size_t>(CSEND_MSG_BYTES);
    if (step.bytes.size() < header) continue;
    const unsigned char *body = step.bytes.data() + header;
    const size_t length = step.bytes.size() - header;
    if (step.label == "atom count" && length == 4) id.atoms = GetI32(body);
    if (step.label == "task" && length >= TASK_HEAD_BYTES && (length - TASK_HEAD_BYTES) % 4 == 0) {
      const TaskMessage t = DecodeTaskMessage(body, (length - TASK_HEAD_BYTES) / 4);
      id.orbitals = t.icolend - t.icolbegin + 1;
      id.taskAtoms = static_cast<int>(t.indexreal.size());
    }
  }
  return id;
}

std::string ExportMismatch(const ExportIdentity &job, const std::string &text) {
  const size_t n = static_cast<size_t>(job.atoms > 0 ? job.atoms : 0);
  auto section = [&](const char *name) { return ExportSection(text, name); };
  auto says = [](const char *name, size_t got, const std::string &want) {
    return std::string("its ") + name + " holds " + std::to_string(got) + " values, not " + want;
  };
  const std::vector<double> coordinates = section("[coordinates]");
  if (!coordinates.empty() && coordinates.size() != 3 * n)
    return says("[coordinates]", coordinates.size(), "3 for each of " + std::to_string(n) + " atoms");

  const std::vector<double> count = section("[orbital-count]");
  if (!count.empty()) {
    if (count.size() != 1 || count[0] < 0 || count[0] > 1e6 || count[0] != static_cast<double>(static_cast<long>(count[0])))
      return "its [orbital-count] is no orbital count";
    const size_t t = static_cast<size_t>(count[0]);
    if (job.orbitals >= 0 && t != static_cast<size_t>(job.orbitals))
      return "it counts " + std::to_string(t) + " orbitals, the job's molecule has " + std::to_string(job.orbitals);
    const std::vector<double> energies = section("[scf-orbital-energy]");
    if (!energies.empty() && energies.size() != t && energies.size() != 2 * t)
      return says("[scf-orbital-energy]", energies.size(), "one or two for each of " + std::to_string(t) + " orbitals");
    for (const char *name : {"[alpha-orbital-occupancy]", "[beta-orbital-occupancy]"}) {
      const std::vector<double> occupancy = section(name);
      if (!occupancy.empty() && occupancy.size() != t) return says(name, occupancy.size(), std::to_string(t));
    }
    for (const char *name : {"[alpha-scf-eigenvector]", "[beta-scf-eigenvector]"}) {
      const std::vector<double> vectors = section(name);
      if (!vectors.empty() && vectors.size() != t * t) return says(name, vectors.size(), std::to_string(t * t));
    }
  }

  const std::vector<double> bands = section("[ir-band-count]");
  if (!bands.empty()) {
    // Every coordinate of the atoms that move but the translations and rotations: 3N - 6, 3N - 5
    // for a linear molecule; the translations at least are always left out.
    const size_t moving = job.taskAtoms >= 0 ? static_cast<size_t>(job.taskAtoms) : n;
    const double m = bands.size() == 1 ? bands[0] : -1, coordinates3 = 3.0 * static_cast<double>(moving);
    if (m < 0 || m > coordinates3 - 3 || m < coordinates3 - 6 || m != static_cast<double>(static_cast<long>(m)))
      return "its [ir-band-count] does not fit " + std::to_string(moving) + " atoms";
    const size_t bandCount = static_cast<size_t>(m);
    for (const char *name : {"[ir-frequency]", "[ir-intensity]"}) {
      const std::vector<double> values = section(name);
      if (!values.empty() && values.size() != bandCount) return says(name, values.size(), std::to_string(bandCount));
    }
    const std::vector<double> modes = section("[ir-normal-mode]");
    if (!modes.empty() && modes.size() != bandCount * 3 * moving)
      return says("[ir-normal-mode]", modes.size(), std::to_string(bandCount * 3 * moving));
  }
  return "";
}

}  // namespace frontend
