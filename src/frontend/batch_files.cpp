#include "frontend/batch_files.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/results_decode.hpp"
#include "frontend/trajectory.hpp"
#include "lib/commun/common/wire.hpp"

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

// The last line of a text file that holds more than blanks ("" when none).
std::string LastTextLine(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  constexpr std::streamoff kTail = 4096;
  const std::streamoff from = size > kTail ? size - kTail : 0;
  f.seekg(from);
  std::string tail(static_cast<size_t>(size - from), '\0');
  f.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<size_t>(f.gcount()));
  size_t end = tail.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return "";
  const size_t begin = tail.find_last_of('\n', end);
  return tail.substr(begin == std::string::npos ? 0 : begin + 1, end + 1 - (begin == std::string::npos ? 0 : begin + 1));
}

// The first line of a text file that holds phrase ("" when none); read line by line, as a long
// run's texts reach tens of megabytes.
std::string FirstLineSaying(const std::string &path, const char *phrase) {
  std::ifstream f(path, std::ios::binary);
  for (std::string line; std::getline(f, line);)
    if (line.find(phrase) != std::string::npos) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      return line;
    }
  return "";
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

std::vector<Message> BatchOutcomeTexts(const JobRequest &req) {
  std::vector<Message> out;
  if (req.batchDir.empty() || req.batchIndex < 0) return out;
  const std::string log = BatchLogPath(req.batchDir, req.batchIndex);
  // The quantum back ends say so when an SCF ran out of cycles; interactively that is a warning.
  const bool quantum = req.method && std::string(req.method->program) != "orlovarmex" && std::string(req.method->program) != "orloeht";
  if (quantum)
    if (const std::string line = FirstLineSaying(log, "The SCF did not converge"); !line.empty())
      out.push_back(TextMessage(MSG_WARNING, line));
  const std::string results = BatchResultsPath(req);
  const bool exportFile = results == BatchExportPath(req.batchDir, req.batchIndex);
  if (results.empty() || ResultsFileWhole(results, exportFile)) return out;
  const std::string last = LastTextLine(log);
  struct stat st {};
  const std::string missing = results + (stat(results.c_str(), &st) == 0 ? " was cut short" : " was not written");
  out.push_back(TextMessage(MSG_ERROR, last.empty() ? missing + ", and " + log + " holds no text"
                                                    : last + " (the last text in " + log + "; " + missing + ")"));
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
