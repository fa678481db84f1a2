// orlorun's progress as a person sees it: the back end's status lines on stderr while the job
// runs, one per line with --progress, on one updating line when stderr is a terminal (a
// pseudo-terminal here), and nothing when stderr is a file or --quiet is given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "frontend/progress.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kClear = "\r\033[K";

std::string Geometry(const std::string &name) {
  return ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz");
}

// A scratch directory outside the source tree holding the molecules the tests run.
std::string Workspace() {
  const std::string dir = FreshDir("progress");
  for (const char *name : {"formic_acid", "water"}) std::ofstream(dir + "/" + name + ".xyz") << Geometry(name);
  // Water pulled out of shape, so that an optimisation takes several cycles.
  std::ofstream(dir + "/bent.xyz") << "3\nbent water\nO 0 0 0\nH 1.10 0 0\nH -0.10 0.85 0.2\n";
  return dir;
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The status texts of a --json report, in the order they came, without trailing blanks (which a
// line on stderr does not show).
std::vector<std::string> JsonStatusTexts(const std::string &json) {
  static const std::regex status("\"kind\": \"status\", \"text\": \"([^\"]*)\"");
  std::vector<std::string> out;
  for (auto m = std::sregex_iterator(json.begin(), json.end(), status); m != std::sregex_iterator(); ++m)
    if (const std::string t = (*m)[1]; t.find_first_not_of(' ') != std::string::npos)
      out.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
  return out;
}

// orlorun with stderr on a pseudo-terminal of the given width; stdout on the terminal too, or in
// a file. screen is what the terminal received, its line ends as orlorun wrote them.
struct TerminalOutcome {
  int status = -1;
  std::string screen, out;
};
TerminalOutcome OnTerminal(const std::vector<std::string> &args, const std::string &dir, bool stdoutToo,
                           unsigned short columns = 80) {
  TerminalOutcome r;
  const std::string outFile = FreshDir("progress-out") + "/out";
  const std::string program = Program("orlorun");
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = columns;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return r;
  const pid_t pid = fork();
  if (pid < 0) {
    close(master);
    close(slave);
    return r;
  }
  if (pid == 0) {
    close(master);
    if (login_tty(slave) != 0 || chdir(dir.c_str()) != 0) _exit(127);
    if (!stdoutToo) {
      const int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
      close(fd);
    }
    unsetenv("ORLO_PARAMS");
    unsetenv("ORLO_DATA");
    unsetenv("ORLO_RUNFILE_DIR");
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The slave side stays open here, so the master never reads end-of-file while the last bytes
  // orlorun wrote are still on their way through the terminal: once it has ended, the master is
  // read until it has been quiet for a while.
  char buf[4096];
  int st = 0;
  bool ended = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, ended ? 500 : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) r.screen.append(buf, static_cast<size_t>(n));
      else if (!(n < 0 && errno == EINTR)) break;
      continue;
    }
    if (ready < 0 || ended) break;
    ended = waitpid(pid, &st, WNOHANG) == pid;
  }
  close(slave);
  close(master);
  if (!ended) waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // The terminal turns each line end into CR LF; give the lines back their own ends.
  for (size_t at; (at = r.screen.find("\r\n")) != std::string::npos;) r.screen.replace(at, 2, "\n");
  if (!stdoutToo) r.out = ReadFile(outFile);
  return r;
}

// The updates of the terminal's line: the texts written after each clearing of the line, up to
// the next one.
std::vector<std::string> Updates(const std::string &screen) {
  std::vector<std::string> out;
  for (size_t at = screen.find(kClear); at != std::string::npos;) {
    const size_t from = at + kClear.size();
    const size_t next = screen.find(kClear, from);
    out.push_back(screen.substr(from, next == std::string::npos ? std::string::npos : next - from));
    at = next;
  }
  return out;
}

}  // namespace

// With --progress each status line arrives on stderr, in the order the back end sent it (the
// --json report's texts), and reads as the job's steps: SCF iterations counting up one by one,
// optimisation cycles counting up to convergence, force-matrix columns up to 100 percent, the
// dynamics' clock running.
TEST(OrlorunProgress, StatusLinesOnStderrInOrderWithProgress) {
  const std::string dir = Workspace();
  struct Case {
    const char *args;
    const char *step;  // a regular expression each step's line matches; its one group counts up
    int atLeast;       // fewest such lines
    bool strictlyByOne;
  };
  const Case cases[] = {
      {"--method AM1 formic_acid.xyz", R"(^Iteration = (\d+) Difference = [0-9.]+$)", 3, true},
      {"--method MNDO --task optimize --optimizer sd bent.xyz",
       R"(^E=-?[0-9.]+ Grad=[0-9.]+ Conv=(?:NO|YES)\((\d+) cycles \d+ points\) \[Iter=\d+ Diff=[0-9.]+\]$)", 3, false},
      {"--method AM1 --task vibrations water.xyz", R"(^Computing the force matrix: done (\d+)%\.$)", 3, false},
      {"--method PM3 --task dynamics --run-time 0.02 --refresh 1 water.xyz",
       R"(^Time=([0-9.]+) ps Total Energy=-?[0-9.]+ kcal/mol T=[0-9.]+ K \[Iter=\d+ Diff=[0-9.]+\]$)", 3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonRun r = Person(std::string("--progress --json ") + c.args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> sent = JsonStatusTexts(r.out);
    ASSERT_FALSE(sent.empty()) << r.out;
    // As sent, but that a search's lines before its first energy show the SCF alone.
    std::vector<std::string> shown;
    for (const std::string &t : sent) shown.push_back(frontend::KnownStatus(t));
    EXPECT_EQ(Lines(r.err), shown) << r.err;

    const std::regex step(c.step);
    std::vector<double> counts;
    for (const std::string &line : Lines(r.err)) {
      std::smatch m;
      if (std::regex_match(line, m, step)) counts.push_back(std::atof(m[1].str().c_str()));
    }
    ASSERT_GE(static_cast<int>(counts.size()), c.atLeast) << r.err;
    for (size_t i = 1; i < counts.size(); ++i) {
      if (c.strictlyByOne) EXPECT_EQ(counts[i], counts[i - 1] + 1) << r.err;
      else EXPECT_GE(counts[i], counts[i - 1]) << r.err;
    }
    EXPECT_GT(counts.back(), counts.front()) << r.err;
  }
}

// The start banner of the single point names the orbitals: formic acid's 14 (s and p on C and
// the two O, s on the two H) and comes before the first SCF iteration; the line of the final
// energy comes last.
TEST(OrlorunProgress, BannerFirstAndEnergyLast) {
  const std::string dir = Workspace();
  const PersonRun r = Person("--method AM1 --progress formic_acid.xyz", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines.front(), "Starting AM1 calculation for LINUX/i386 versions 8.0 with 14 orbitals");
  EXPECT_EQ(lines[1].rfind("Iteration = 1 ", 0), 0u) << r.err;
  EXPECT_EQ(lines.back().rfind("Energy=", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("Method AM1"), std::string::npos) << r.out;
}

// Without --progress, stderr that is not a terminal gets no status line, nor does --quiet; both
// together are refused with one line.
TEST(OrlorunProgress, NoStatusLinesOffTerminalOrWhenQuiet) {
  const std::string dir = Workspace();
  const PersonRun reference = Person("--method AM1 --json formic_acid.xyz", dir);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::vector<std::string> sent = JsonStatusTexts(reference.out);
  ASSERT_FALSE(sent.empty());
  for (const char *args : {"--method AM1 formic_acid.xyz", "--method AM1 --quiet formic_acid.xyz",
                           "--method AM1 --quiet --task optimize --optimizer sd bent.xyz"}) {
    SCOPED_TRACE(args);
    const PersonRun r = Person(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Method AM1"), std::string::npos) << r.out;
  }
  EXPECT_EQ(reference.err, "");

  const PersonRun both = Person("--method AM1 --progress --quiet formic_acid.xyz", dir);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(Lines(both.err).size(), 1u) << both.err;
  EXPECT_NE(both.err.find("--quiet"), std::string::npos) << both.err;
  EXPECT_EQ(both.out, "");
}

// On a terminal the status lines overwrite one another on one line: each update clears the line
// first, ends without a line end and fits the terminal's 40 columns; what it shows are the
// back end's status lines, in order, some skipped while the line is busy (a run of 1500 dynamics
// steps sends thousands, far more than ten a second; the limit itself is progress_test's); the line
// is cleared at the end, and the report (in a file here) is whole.
TEST(OrlorunProgress, TerminalShowsOneUpdatingLine) {
  const std::string dir = Workspace();
  const char *const job[] = {"--method", "PM3", "--task", "dynamics", "--run-time", "1.5", "water.xyz"};
  std::string args;
  for (const char *a : job) args += std::string(" ") + a;
  const PersonRun lines = Person("--progress" + args, dir);
  ASSERT_EQ(lines.status, 0) << lines.err;
  std::vector<std::string> sent = Lines(lines.err);
  for (std::string &s : sent) s = s.substr(0, 39);

  const TerminalOutcome t = OnTerminal(std::vector<std::string>(std::begin(job), std::end(job)), dir, false, 40);
  ASSERT_EQ(t.status, 0) << t.screen;
  EXPECT_NE(t.out.find("Method PM3"), std::string::npos) << t.out;
  ASSERT_EQ(t.screen.rfind(kClear, 0), 0u) << t.screen;
  ASSERT_GE(t.screen.size(), kClear.size());
  EXPECT_EQ(t.screen.substr(t.screen.size() - kClear.size()), kClear) << t.screen;
  EXPECT_EQ(t.screen.find('\n'), std::string::npos) << t.screen;
  const std::vector<std::string> updates = Updates(t.screen);
  ASSERT_GE(updates.size(), 3u);  // the banner, a step at least, the clearing
  EXPECT_EQ(updates.back(), "");
  size_t k = 0;  // the updates are sent lines, in order (some skipped while the line is busy)
  for (size_t u = 0; u + 1 < updates.size(); ++u) {
    EXPECT_LE(updates[u].size(), 39u) << updates[u];
    while (k < sent.size() && sent[k] != updates[u]) ++k;
    EXPECT_LT(k, sent.size()) << "not a status line, or out of order: " << updates[u];
  }
  EXPECT_EQ(updates.front(), sent.front());
  EXPECT_NE(updates[updates.size() - 2].find("ps"), std::string::npos) << updates[updates.size() - 2];
  EXPECT_LT(updates.size(), sent.size());
  EXPECT_GT(sent.size(), 1000u);

  const TerminalOutcome quiet = OnTerminal({"--quiet", "--method", "AM1", "formic_acid.xyz"}, dir, false);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.screen, "");
}

// With --progress a terminal gets plain lines too, every one of them.
TEST(OrlorunProgress, ProgressOnTerminalGivesEveryLine) {
  const std::string dir = Workspace();
  const PersonRun lines = Person("--method AM1 --progress formic_acid.xyz", dir);
  const TerminalOutcome t = OnTerminal({"--progress", "--method", "AM1", "formic_acid.xyz"}, dir, false);
  ASSERT_EQ(t.status, 0) << t.screen;
  EXPECT_EQ(t.screen, lines.err);
}

// The report and an error that follow the updating line start on a clean line: the line is
// cleared just before them, not left for them to write over in part.
TEST(OrlorunProgress, ReportAndErrorStartOnAClearedLine) {
  const std::string dir = Workspace();
  const TerminalOutcome ok = OnTerminal({"--method", "AM1", "formic_acid.xyz"}, dir, true);
  ASSERT_EQ(ok.status, 0) << ok.screen;
  const size_t report = ok.screen.find("Method AM1");
  ASSERT_NE(report, std::string::npos) << ok.screen;
  ASSERT_GT(report, kClear.size());
  EXPECT_EQ(ok.screen.substr(report - kClear.size(), kClear.size()), kClear) << ok.screen;
  EXPECT_EQ(ok.screen.find(kClear, report), std::string::npos);

  // An empty CI window is refused after the calculation that finds the orbital energies.
  const TerminalOutcome bad =
      OnTerminal({"--method", "AM1", "--ci", "singles", "--ci-window", "100,200", "formic_acid.xyz"}, dir, true);
  EXPECT_EQ(bad.status, 2) << bad.screen;
  const size_t error = bad.screen.find("orlorun: ");
  ASSERT_NE(error, std::string::npos) << bad.screen;
  ASSERT_GT(error, kClear.size()) << bad.screen;  // status lines came first
  EXPECT_EQ(bad.screen.substr(error - kClear.size(), kClear.size()), kClear) << bad.screen;
  EXPECT_NE(bad.screen.find("holds no occupied orbital", error), std::string::npos) << bad.screen;
}
