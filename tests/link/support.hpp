// Helpers for whole-job tests: a fresh working directory, the programs' paths, file reading.
#pragma once
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/scratch_dir.hpp"
#include "frontend/job.hpp"
#include "frontend/molecule.hpp"
#include "frontend/peer.hpp"
#include "frontend/results_decode.hpp"
#include "frontend/run_environment.hpp"

namespace testing_support {

inline std::string Program(const std::string &name) { return std::string(ORLO_BIN_DIR) + "/" + name; }

// A new empty directory in the test process's scratch directory (frame/scratch_dir.hpp), which
// goes when the process ends.
inline std::string FreshDir(const std::string &tag) { return ScratchPath(tag); }

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string &path) { return std::ifstream(path).good(); }

// Runs a program over the peer in a fresh working directory.
inline frontend::RunResult RunIn(const std::string &dir, const std::string &program, const frontend::Script &script,
                                 std::vector<std::string> args = {"0", "0", "1"}, double timeout = 240) {
  frontend::RunOptions o;
  o.program = Program(program);
  o.args = std::move(args);
  o.workdir = dir;
  o.timeoutSeconds = timeout;
  return frontend::Run(o, script);
}

// orlorun with the project's parameters, run in dir ("" = here): its exit status and what it
// printed on stdout and stderr.
struct OrlorunOutcome {
  int status = -1;
  std::string out;
};
// Runs a shell command line: its stdout into out; its exit status (-1 when it did not exit).
inline int RunCommand(const std::string &cmd, std::string &out) {
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
inline OrlorunOutcome Orlorun(const std::string &args, const std::string &dir = "") {
  const std::string cd = dir.empty() ? "" : "cd '" + dir + "' && ";
  const std::string cmd =
      cd + Program("orlorun") + " --params " + ORLO_SOURCE_DIR + "/data/parameters " + args + " 2>&1";
  OrlorunOutcome o;
  o.status = RunCommand(cmd, o.out);
  return o;
}

// The program at `program` run in dir as a person runs it: no --params, none of orlorun's
// environment variables; stdout and stderr apart.
struct PersonRun {
  int status = -1;
  std::string out, err;
};
inline PersonRun Person(const std::string &args, const std::string &dir, const std::string &program = Program("orlorun")) {
  const std::string errFile = FreshDir("stderr") + "/err";
  const std::string cmd = "cd '" + dir + "' && env -u ORLO_PARAMS -u ORLO_DATA -u ORLO_RUNFILE_DIR '" + program + "' " + args +
                          " 2>'" + errFile + "'";
  PersonRun r;
  r.status = RunCommand(cmd, r.out);
  r.err = ReadFile(errFile);
  return r;
}

// The number after `label` in a report or JSON text (NAN when absent).
inline double NumberAfter(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// A report or JSON text without the job's wall-clock time, the one part that differs between two
// runs of one job.
inline std::string WithoutJobTime(std::string report) {
  for (const char *line : {"\nJob time: ", "\n  \"job_seconds\": "})
    if (const size_t at = report.find(line); at != std::string::npos) report.erase(at + 1, report.find('\n', at + 1) - at);
  return report;
}

// A scratch directory holding the named files.
inline std::string Workspace(const std::string &tag, std::initializer_list<std::pair<const char *, std::string>> files) {
  const std::string dir = FreshDir(tag);
  for (const auto &[name, text] : files) std::ofstream(dir + "/" + name) << text;
  return dir;
}

// The names in dir, sorted.
inline std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

inline size_t CountOf(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// The results of one job run as orlorun runs it (own working directory, installation files),
// decoded; `ending` says how it ended and carries the first error text, if any.
struct JobOutcome {
  bool ok = false;  // exited with 0 and sent no error text
  ComResultsRecord answers;
  std::vector<double> charges;
  std::vector<double> spins;  // total spin of each atom
  std::vector<double> gradients;  // x, y, z of each atom
  std::vector<std::string> warnings;
  std::string ending;
};

// A semi-empirical job run as orlorun runs it, in a fresh working directory named after tag.
inline frontend::RunResult RunSemiJob(const frontend::JobRequest &req, const frontend::SemiJob &job, const std::string &tag,
                                      double timeoutSeconds = 120) {
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  o.timeoutSeconds = timeoutSeconds;
  frontend::PrepareRun(req, o);
  return frontend::Run(o, frontend::ScriptOf(job));
}

// The same for a job whose records a test has changed (restraints, settings); with `decoded`,
// every decoded block as well.
inline JobOutcome RunJob(const frontend::JobRequest &req, const frontend::SemiJob &job, const std::string &tag,
                         double timeoutSeconds = 120, frontend::DecodedResults *decoded = nullptr) {
  frontend::RunResult r = RunSemiJob(req, job, tag, timeoutSeconds);
  JobOutcome out;
  out.ending = r.Ending();
  if (!r.Texts(MSG_ERROR).empty()) out.ending += ": " + r.Texts(MSG_ERROR).front();
  out.ok = r.Exited(0) && r.Texts(MSG_ERROR).empty();
  if (!out.ok) return out;
  out.warnings = r.Texts(MSG_WARNING);
  frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  if (const frontend::DecodedBlock *a = d.Last("answers")) out.answers = a->answers;
  if (const frontend::DecodedBlock *c = d.Last("charges")) out.charges = c->values;
  if (const frontend::DecodedBlock *sp = d.Last("spins")) out.spins = sp->totals;
  if (const frontend::DecodedBlock *g = d.Last("gradients")) out.gradients = g->values;
  if (decoded) *decoded = std::move(d);
  return out;
}

inline JobOutcome RunRequest(const frontend::JobRequest &req, const std::string &tag) {
  return RunJob(req, frontend::SemiJobOf(req), tag);
}

// Atoms (atomic numbers z, and x, y, z of each in Angstrom) as the XYZ file dir/name.xyz; its path.
inline std::string WriteXyz(const std::string &dir, const std::string &name, const std::vector<int> &z,
                            const std::vector<double> &xyz) {
  const std::string path = dir + "/" + name + ".xyz";
  FILE *f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "%zu\n%s\n", z.size(), name.c_str());
  for (size_t a = 0; a < z.size(); ++a)
    std::fprintf(f, "%s %.9f %.9f %.9f\n", frontend::ElementSymbol(z[a]), xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2]);
  std::fclose(f);
  return path;
}

// A request for method on an XYZ file, bonds found as orlorun finds them.
inline frontend::JobRequest RequestFor(const std::string &method, const std::string &xyzPath) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.molecule = frontend::ReadXyz(xyzPath);
  frontend::FindBonds(req.molecule);
  return req;
}

// Batch settings that would lose a job, each with the start of the one error text a back end
// must answer it with: a batch text file that cannot be created and an unknown compute mode.
struct BatchRefusal {
  uint32_t debugWord;
  std::vector<unsigned char> directory;  // the batch directory message, or none
  const char *text;
};
inline std::vector<BatchRefusal> BatchRefusals(const std::string &base) {
  return {{frontend::DebugWord(0, 1, 2), frontend::BatchDirectoryMessage(base + "/missing/dir/"), "The batch text file "},
          {frontend::DebugWord(0, 3, 2), {}, "The compute mode 3 is not available"}};
}

using PersonOutcome = PersonRun;
inline PersonOutcome RunAsPerson(const std::string &args, const std::string &dir, const std::string &program = Program("orlorun")) {
  return Person(args, dir, program);
}

}  // namespace testing_support
