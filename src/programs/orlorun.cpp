// orlorun: runs one job of a back end for a person, from an XYZ file, and prints the results.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "frontend/batch_files.hpp"
#include "frontend/bounded_file.hpp"
#include "frontend/ci_window.hpp"
#include "frontend/command_line.hpp"
#include "frontend/cube_file.hpp"
#include "frontend/eht_job.hpp"
#include "frontend/job.hpp"
#include "frontend/mm2_lists.hpp"
#include "frontend/output_paths.hpp"
#include "frontend/progress.hpp"
#include "frontend/report.hpp"
#include "frontend/results_decode.hpp"
#include "frontend/run_environment.hpp"
#include "frontend/trajectory.hpp"

namespace {

// Largest export file read back: the eigenvectors of some thousands of orbitals.
constexpr size_t kMaxExportBytes = size_t{1} << 32;

// The back end's status lines while a job runs; cleared before anything else goes to the terminal.
frontend::ProgressLine progress;

[[noreturn]] void Fail(const std::string &what) {
  progress.Clear();
  std::fprintf(stderr, "orlorun: %s\n", what.c_str());
  std::exit(2);
}

// Writes a report to stdout; gives "" or what went wrong (stdout closed, a full disc), which is a
// failure rather than a result.
// A reader of stdout that has gone ends orlorun as a closed pipe ends other programs, with
// 128 + SIGPIPE; the run is over by then and its working directory gone.
std::string WriteReport(const std::string &text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return "";
  if (errno == EPIPE) std::_Exit(128 + SIGPIPE);
  return std::string("cannot write the report: ") + std::strerror(errno);
}

// --json was given: every job, one refused before it starts among them, answers with one object.
bool gJson = false;

// Whether the words ask for JSON; read before the command line is understood, so that a
// command line that is refused is answered in JSON too.
bool AsksForJson(int argc, char **argv) {
  for (int k = 1; k < argc; ++k)
    if (std::strcmp(argv[k], "--json") == 0) return true;
  return false;
}

// The object of a job refused before a back end ran, with the fields of a failed job's: its
// failure, no back end's status, messages or blocks, and no results.
std::string RefusalJson(const frontend::JobRequest &req, const std::string &failure) {
  const auto quotedOrNull = [](const char *text) { return text ? frontend::JsonQuoted(text) : std::string("null"); };
  std::string out = "{\n";
  out += "  \"method\": " + quotedOrNull(req.method ? req.method->name : nullptr) + ",\n";
  out += "  \"program\": " + quotedOrNull(req.method ? req.method->program : nullptr) + ",\n";
  out += "  \"program_run\": null,\n";
  out += "  \"orlorun_version\": " + frontend::JsonQuoted(frontend::kOrlorunVersion) + ",\n";
  out += "  \"job_seconds\": null,\n  \"exit_status\": -1,\n  \"signal\": 0,\n  \"timed_out\": false,\n";
  out += "  \"failure\": " + frontend::JsonQuoted(failure) + ",\n";
  out += "  \"requests\": 0,\n  \"messages\": [],\n  \"blocks\": [],\n  \"warnings\": [],\n  \"problems\": []\n}\n";
  return out;
}

// A job that fails before its report is written: with --json, its object goes to stdout first.
[[noreturn]] void FailBeforeReport(const frontend::JobRequest &req, const std::string &what) {
  if (gJson) {
    std::fputs(RefusalJson(req, what).c_str(), stdout);
    std::fflush(stdout);
  }
  Fail(what);
}

// A warning leaves the exit status alone: the results are there, with something a person must know.
void Warn(const std::vector<std::string> &warnings) {
  for (const std::string &w : warnings) std::fprintf(stderr, "orlorun: warning: %s\n", w.c_str());
}

// The directory of this program, where the back ends are installed beside it.
std::string SelfDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// SIGTERM, SIGINT and SIGHUP are caught from the start. While a working directory or a back end
// exists (gCleanUp set) the handler only notes the signal and wakes the run's wait through a
// pipe; the run passes the signal on to the back end and waits for it, and orlorun then removes
// the working directory and exits with 128 + the signal's number. Before the working directory
// exists and after it has gone there is nothing to clean up, and the handler ends orlorun at once
// with the same status, whatever it was doing (reading a molecule from a pipe, writing a file).
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gCleanUp = 0;
int gStopPipe[2] = {-1, -1};
// The reader of stderr has gone (a progress line met EPIPE): the run stops as after a signal.
bool gReaderGone = false;
// The line a stop signal writes when it ends orlorun from the handler, one per signal, made before
// any can arrive (strsignal is no function for a handler).
char gStopLines[std::size(kStopSignals)][96];

extern "C" void OnStopSignal(int sig) {
  const int saved = errno;
  if (gCleanUp == 0) {
    for (size_t k = 0; k < std::size(kStopSignals); ++k)
      if (kStopSignals[k] == sig && write(STDERR_FILENO, gStopLines[k], std::strlen(gStopLines[k])) < 0) {
        // stderr is gone; the status still tells
      }
    _exit(128 + sig);
  }
  if (gStopSignal == 0) gStopSignal = sig;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (write(gStopPipe[1], &byte, 1) < 0) {
    // the pipe is full: a signal is waiting in it already
  }
  errno = saved;
}

// Catches sig with handler, unless it is ignored (as under nohup), when it stays so.
void Catch(int sig, void (*handler)(int)) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Catches the stop signals (those ignored, as under nohup, stay ignored); gives the descriptor
// the run waits on, or -1 when there is no pipe (the signals then act as they did).
int CatchStopSignals() {
  if (pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  for (size_t k = 0; k < std::size(kStopSignals); ++k) {
    const int sig = kStopSignals[k];
    std::snprintf(gStopLines[k], sizeof gStopLines[k], "orlorun: stopped by signal %d (%s)\n", sig, strsignal(sig));
    Catch(sig, OnStopSignal);
  }
  return gStopPipe[0];
}

// From here a stop signal is noted and acted on by the run and ExitIfStopped.
void BeginCleanUp() { gCleanUp = 1; }

// The working directory has gone: a stop signal ends orlorun at once again.
void EndCleanUp() { gCleanUp = 0; }

// The reader of stderr has gone: the back end is stopped as by SIGTERM, and orlorun then ends as
// a program writing into a closed pipe does, with 128 + SIGPIPE.
void StopForGoneReader() {
  if (gReaderGone) return;
  gReaderGone = true;
  const unsigned char byte = SIGTERM;
  if (gStopPipe[1] < 0 || write(gStopPipe[1], &byte, 1) < 0) {
    // no pipe, or a signal waits in it already: the run stops all the same
  }
}

// The back end's process group while it runs (0: none). It has a session of its own, so the
// terminal's stop (Ctrl-Z) reaches orlorun alone: orlorun stops the group, stops itself, and
// continues the group when it is continued.
volatile std::sig_atomic_t gBackEndGroup = 0;

extern "C" void OnTerminalStop(int sig) {
  const int saved = errno;
  const pid_t group = static_cast<pid_t>(gBackEndGroup);
  if (group > 0) kill(-group, SIGSTOP);
  struct sigaction stop {}, own {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &own);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);  // stopped here until continued
  sigaction(sig, &own, nullptr);
  if (group > 0) kill(-group, SIGCONT);
  errno = saved;
}

// The batch index this run has claimed in --batch DIR (-1: none), given back when the run does not start.
std::string gBatchDir;
int gBatchIndex = -1;

void ReleaseBatchClaim() {
  if (gBatchIndex >= 0) frontend::ReleaseBatchIndex(gBatchDir, gBatchIndex);
  gBatchIndex = -1;
}

// After a stop signal, or once the reader of stderr has gone: the working directory goes, and
// orlorun ends as the signal asked (128 + SIGPIPE for the reader).
void ExitIfStopped(const std::string &workdir) {
  const int sig = gStopSignal != 0 ? static_cast<int>(gStopSignal) : gReaderGone ? SIGPIPE : 0;
  if (sig == 0) return;
  progress.Clear();
  if (!workdir.empty()) frontend::RemoveTree(workdir);
  ReleaseBatchClaim();
  if (sig == SIGPIPE)
    std::fprintf(stderr, "orlorun: the reader of its output has gone; the run was stopped\n");
  else
    std::fprintf(stderr, "orlorun: stopped by signal %d (%s)\n", sig, strsignal(sig));
  std::exit(128 + sig);
}

}  // namespace

int main(int argc, char **argv) {
  // A closed stdout or stderr is an error of the write, not the end of orlorun: the run is then
  // stopped and its working directory removed.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes a write fail, with its reason, instead of ending orlorun midway.
  std::signal(SIGXFSZ, SIG_IGN);
  gJson = AsksForJson(argc, argv);
  const auto started = std::chrono::steady_clock::now();
  const int stopFd = CatchStopSignals();
  frontend::CommandLine line;
  if (argc < 2) {
    std::fputs(frontend::OrlorunShortUsage().c_str(), stderr);
    return 2;
  }
  try {
    line = frontend::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (line.help) {
      std::fputs(frontend::kOrlorunUsage, stdout);
      return 0;
    }
    if (line.version) {
      std::printf("orlorun %s\n", frontend::kOrlorunVersion);
      return 0;
    }
    frontend::ReadMolecules(line);
    // MM2 without a calculation: the types, rings and interaction lists, from the front end alone.
    if (frontend::AnsweredWithoutBackEnd(line.request)) {
      if (const std::string problem = WriteReport(frontend::Mm2Survey(line.request, line.json)); !problem.empty())
        Fail(problem);
      return 0;
    }
  } catch (const std::exception &e) {
    if (line.unknownOption) FailBeforeReport(line.request, e.what() + std::string(" (orlorun --help lists the options)"));
    FailBeforeReport(line.request, e.what());
  }
  const frontend::JobRequest &req = line.request;
  Warn(frontend::MethodWarnings(req));

  frontend::RunOptions opt;
  opt.stopFd = stopFd;
  opt.onGroup = [](pid_t group) { gBackEndGroup = group; };
  Catch(SIGTSTP, OnTerminalStop);  // the terminal's stop passes on to the back end's group
  opt.stallSeconds = line.stallSeconds;
  opt.program = line.program.empty() ? SelfDir() + "/" + req.method->program : line.program;
  // No message of the back end is larger than the normal modes of this molecule (or 1 MiB).
  opt.maxMessageBytes = frontend::MessageBytesFor(
      std::max({req.molecule.atoms.size(), req.reactant.atoms.size(), req.product.atoms.size()}));
  progress = frontend::ProgressLine(frontend::ChooseProgressMode(line.progress, line.quiet, isatty(STDERR_FILENO) == 1));
  progress.Attach(opt);
  progress.OnReaderGone(StopForGoneReader);
  // The back end runs in a working directory of its own, which goes when the job is done.
  frontend::Script script;
  QuantumInfoRecord plotSettings;  // the plot fields as sent (Angstrom), with --plot
  BeginCleanUp();
  try {
    opt.workdir = frontend::MakeTempDir(req.method->name);
    ExitIfStopped(opt.workdir);
    frontend::PrepareRun(req, opt);
    // Runs that share a batch directory each write files of their own index.
    if (!req.batchDir.empty()) {
      gBatchDir = req.batchDir;
      gBatchIndex = line.request.batchIndex = frontend::ClaimBatchIndex(req.batchDir);
      // A batch job's texts, frames and results go to its files: their growth is its progress.
      opt.progressFiles = {frontend::BatchLogPath(req.batchDir, req.batchIndex),
                           frontend::BatchSnapshotPath(req.batchDir, req.batchIndex),
                           frontend::BatchExportPath(req.batchDir, req.batchIndex)};
    }
    // A CI window becomes orbital counts from a calculation without CI at the start geometry.
    frontend::ResolveCIWindow(line.request, opt);
    if (line.plot && std::string(req.method->program) == "orloeht") {
      frontend::EhtJob job = frontend::EhtJobOf(req);
      frontend::SetPlotSettings(line.plotRequest, req.molecule, job.quantum);
      plotSettings = job.quantum;
      script = frontend::EhtScriptOf(job);
    } else if (line.plot) {
      frontend::SemiJob job = frontend::SemiJobOf(req);
      frontend::CheckElementParameters(req, job);
      frontend::SetPlotSettings(line.plotRequest, req.molecule, job.quantum);
      plotSettings = job.quantum;
      script = frontend::ScriptOf(job);
    } else {
      script = frontend::BuildJob(req);
    }
  } catch (const std::exception &e) {
    ExitIfStopped(opt.workdir);
    if (!opt.workdir.empty()) frontend::RemoveTree(opt.workdir);
    ReleaseBatchClaim();
    FailBeforeReport(req, e.what());
  }
  const frontend::ExportIdentity sent = frontend::ExportIdentityOf(script);
  // A signal noted while the job was built (or one that stopped the CI window's run) ends it here.
  ExitIfStopped(opt.workdir);
  frontend::RunResult r = frontend::Run(opt, script);
  if (!r.started) ReleaseBatchClaim();  // no back end wrote under the index
  progress.Clear();
  ExitIfStopped(opt.workdir);
  frontend::RemoveTree(opt.workdir);
  EndCleanUp();
  // A back end that ended as if all went well but sent no results, for a task that has some, did
  // not do the job (a batch job's results are looked for in its files below).
  if (req.batchDir.empty() && req.task != "none" && frontend::JobFailure(r).empty() &&
      !frontend::ResultsCameBack(frontend::DecodeResults(frontend::ContextOf(req), r)))
    r.error = "no results came back";
  // A batch job's errors and warnings are in its text file: taken as if the back end had sent them.
  // A back end that ended with an error status without sending the error wrote it there too.
  const bool exitedWithError = r.started && !r.timedOut && r.termSignal == 0 && r.stopSignal == 0 && r.error.empty() &&
                               r.exitStatus != 0 && r.Texts(MSG_ERROR).empty();
  if (!req.batchDir.empty() && (frontend::JobFailure(r).empty() || exitedWithError))
    for (frontend::Message &m : frontend::BatchOutcomeTexts(req, exitedWithError)) r.messages.push_back(std::move(m));

  // A job that failed writes no plot and no final geometry: they would pass for its results.
  const bool failed = !frontend::JobFailure(r).empty();
  // The export file read back must describe the molecule that was sent.
  if (!req.batchDir.empty() && !failed) {
    const std::string path = frontend::BatchExportPath(req.batchDir, req.batchIndex);
    std::string mismatch;
    try {
      if (frontend::PathExists(path))
        mismatch = frontend::ExportMismatch(sent, frontend::ReadRegularFile(path, kMaxExportBytes, "an export file"));
    } catch (const std::exception &e) {
      mismatch = e.what();
    }
    if (!mismatch.empty()) FailBeforeReport(req, path + " does not describe this job's molecule: " + mismatch + "; its results are not reported");
  }
  // The plot planes come last; they go to the cube file and out of the results before the report.
  std::string plotWritten, plotProblem;
  if (line.plot && !failed) {
    try {
      plotWritten = frontend::WritePlotCube(line.plotRequest, req.molecule, plotSettings, r);
    } catch (const std::exception &e) {
      plotProblem = std::string(e.what()) + ", so no cube file was written";
    }
  }

  // The final geometry goes to --output before the report, which says where it went.
  std::string written, outputProblem;
  if (!line.outputFile.empty() && !failed) {
    const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, r);
    if (!g.Present()) {
      outputProblem = g.problem + ", so " + line.outputFile + " was not written";
    } else {
      try {
        frontend::WriteWholeFile(line.outputFile, frontend::XyzText(g.molecule));
        written = line.outputFile;
      } catch (const std::exception &e) {
        outputProblem = e.what();
      }
    }
  }
  // The frames of a run go to --trajectory, also when it ended early: they are what it did.
  std::string trajectoryWritten, trajectoryProblem;
  if (!line.trajectoryFile.empty()) {
    const frontend::Trajectory t = frontend::TrajectoryOf(req, frontend::DecodeResults(frontend::ContextOf(req), r));
    if (t.frames.empty()) {
      trajectoryProblem = (t.problem.empty() ? std::string("no frames came back") : t.problem) + ", so " + line.trajectoryFile +
                          " was not written";
    } else {
      try {
        frontend::WriteWholeFile(line.trajectoryFile, frontend::TrajectoryXyzText(req, t));
        trajectoryWritten = line.trajectoryFile;
      } catch (const std::exception &e) {
        trajectoryProblem = e.what();
      }
    }
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string out = line.json ? frontend::ReportJson(req, r, written, trajectoryWritten, opt.program)
                              : frontend::ReportText(req, r, written, trajectoryWritten, opt.program);
  if (!plotWritten.empty()) {
    if (line.json) std::fprintf(stderr, "orlorun: %s\n", plotWritten.c_str());
    else out += "Plot: " + plotWritten + "\n";
  }
  const std::string reportProblem = WriteReport(out);
  if (const std::string failure = frontend::JobFailure(r); !failure.empty()) Fail(failure);
  Warn(frontend::ResultWarnings(req, r));
  if (!outputProblem.empty()) Fail(outputProblem);
  if (!trajectoryProblem.empty()) Fail(trajectoryProblem);
  if (!plotProblem.empty()) Fail(plotProblem);
  if (!reportProblem.empty()) Fail(reportProblem);
  return 0;
}
