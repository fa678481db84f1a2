// orlorun as a process that others start and stop: input files that never end (devices, pipes fed
// forever) are refused at their bound with one line and without filling the memory, and a stop
// signal (SIGTERM, SIGINT, SIGHUP) during a run is passed on to the back end, which is killed when
// it outlives the grace; the working directory goes and orlorun ends with 128 + the signal's
// number. The deadlines below only turn a hang into a failure: they assert no time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char kWater[] = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

// A program started without a shell: its pid, stdout and stderr in files; the stop signals at
// their defaults whatever the test's own are.
struct Started {
  pid_t pid = -1;
  std::string outPath, errPath;
  Clock::time_point at;
};

Started Start(const std::vector<std::string> &argv, const std::string &dir, const std::vector<std::string> &extraEnv = {}) {
  Started s;
  const std::string files = FreshDir("process-out");
  s.outPath = files + "/out", s.errPath = files + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, s.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, s.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // A process group of its own, which goes as a whole when the deadline passes.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> envStore(extraEnv);
  for (char **e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);  // the first of a name counts
  std::vector<char *> args, env;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (std::string &e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  s.at = Clock::now();
  if (posix_spawn(&s.pid, argv[0].c_str(), &actions, &attr, args.data(), env.data()) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return s;
}

// A deadline that only a hang reaches, loaded sanitizer runs included.
constexpr double kHangSeconds = 240;

// The peak memory (KiB) of a refused run that read no endless input into memory. The spawned
// child shares this test's memory until it runs the program, and the peak counts it: about 200
// MiB for the sanitizer build's test program. An endless device read grew orlorun by gigabytes.
constexpr long kRefusedPeakKb = 512 * 1024;

// How a started program ended: its wait status (-1 when it and its group had to be killed after
// the deadline), its peak memory and what it wrote.
struct Ended {
  int status = -1;
  long maxRssKb = 0;
  std::string out, err;
};

Ended Finish(const Started &s, double deadlineSeconds = kHangSeconds) {
  Ended e;
  int status = 0;
  rusage use{};
  const auto deadline = s.at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadlineSeconds));
  for (;;) {
    const pid_t w = wait4(s.pid, &status, WNOHANG, &use);
    if (w == s.pid) {
      e.status = status;
      break;
    }
    if (w < 0) break;
    if (Clock::now() > deadline) {
      kill(-s.pid, SIGKILL);
      wait4(s.pid, &status, 0, &use);
      break;
    }
    usleep(5000);
  }
  e.maxRssKb = use.ru_maxrss;
  e.out = ReadFile(s.outPath);
  e.err = ReadFile(s.errPath);
  return e;
}

std::string Workspace(const std::string &tag) {
  const std::string dir = FreshDir(tag);
  std::ofstream(dir + "/water.xyz") << kWater;
  return dir;
}

std::vector<std::string> OrlorunArgs(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {Program("orlorun"), "--params", std::string(ORLO_SOURCE_DIR) + "/data/parameters"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The pid of a child of `parent` (-1 when it has none), from /proc/*/stat.
pid_t ChildOf(pid_t parent) {
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) return std::stoi(name);
  }
  return -1;
}

// Whether a process is still there and not a zombie waiting for its parent.
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

size_t Entries(const std::string &dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir)) ++n;
  return n;
}

// Polls `done` every 10 ms until it holds or the hang deadline passes; whether it held.
template <class Done>
bool WaitUntil(Done done) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kHangSeconds));
  while (!done()) {
    if (Clock::now() > until) return false;
    usleep(10000);
  }
  return true;
}

// orlorun's back end once it has started and made its working directory under tmp (-1 when that
// never happens).
pid_t BackEndOf(const Started &s, const std::string &tmp) {
  pid_t backEnd = -1;
  WaitUntil([&] { return (backEnd = ChildOf(s.pid)) > 0 && Entries(tmp) > 0; });
  return backEnd;
}

}  // namespace

// A device that never ends as the molecule, a reactant, the charges or the restraints: refused
// with one line naming it, status 2, without reading it into memory (before, /dev/zero grew
// orlorun to 1.7 GB in 8 s and was still being read).
TEST(OrlorunProcess, EndlessDevicesAsInputFilesAreRefusedAtOnce) {
  const std::string dir = Workspace("endless");
  for (const char *device : {"/dev/zero", "/dev/urandom"}) {
    const std::string dev = device;
    const std::vector<std::vector<std::string>> cases = {
        {"--method", "AM1", dev},
        {"--method", "MM2", dev},
        {"--method", "AM1", "--task", "transit", "--reactant", dev, "--product", "water.xyz", "water.xyz"},
        {"--method", "MM2", "--charges", dev, "water.xyz"},
        {"--method", "AM1", "--qm-atoms", "1-3", "--charges", dev, "water.xyz"},
        {"--method", "AM1", "--restrain", dev, "water.xyz"},
        {"--method", "MM2", "--restrain", dev, "water.xyz"},
    };
    for (const auto &args : cases) {
      std::string label;
      for (const std::string &a : args) label += a + " ";
      SCOPED_TRACE(label);
      const Started s = Start(OrlorunArgs(args), dir);
      ASSERT_GT(s.pid, 0);
      const Ended e = Finish(s);
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << e.status << " " << e.err;
      EXPECT_LT(e.maxRssKb, kRefusedPeakKb);
      EXPECT_EQ(CountOf(e.err, "\n"), 1u) << e.err;
      EXPECT_EQ(e.err.rfind("orlorun: " + dev + ":", 0), 0u) << e.err;
      EXPECT_TRUE(e.out.empty()) << e.out;
    }
  }
}

// Pipes fed forever with lines that look right are refused when they run past what the file can
// hold: charges by the atom count, restraints by the most a file may list, a molecule by its
// count (only the lines it covers are read; here their lines are too long for them).
TEST(OrlorunProcess, EndlessPipesAreRefusedAtTheirBound) {
  const std::string dir = Workspace("endless-pipes");
  const std::string longAtom = "H 0 0 0 " + std::string(4000, '0');
  const struct {
    const char *label;
    std::string feed, args, says;
  } cases[] = {
      {"charges", "yes 0.1", "--method MM2 --charges /dev/stdin water.xyz",
       "runs on beyond 68608 bytes, more than the charges of 3 atoms need"},
      {"restraints", "yes '# a comment'", "--method AM1 --restrain /dev/stdin water.xyz",
       "runs on beyond 10305536 bytes, more than a file of at most 10000 restraints needs"},
      {"molecule", "(echo 100; echo title; yes '" + longAtom + "')", "--method AM1 /dev/stdin",
       "runs on beyond 167936 bytes, more than a molecule of 100 atoms needs"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    std::string command = c.feed + " | exec '" + Program("orlorun") + "' --params '" + ORLO_SOURCE_DIR + "/data/parameters' " + c.args;
    const Started s = Start({"/bin/sh", "-c", command}, dir);
    ASSERT_GT(s.pid, 0);
    const Ended e = Finish(s);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << e.status << " " << e.err;
    EXPECT_LT(e.maxRssKb, kRefusedPeakKb);
    EXPECT_EQ(CountOf(e.err, "\n"), 1u) << e.err;
    EXPECT_EQ(e.err.rfind("orlorun: /dev/stdin:", 0), 0u) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
  }
}

// A stop signal during a long run: orlorun passes it on to the back end, waits for it, removes its
// working directory and ends with 128 + the signal's number; no back end is left running.
TEST(OrlorunProcess, AStopSignalStopsTheBackEndAndLeavesNoWorkingDirectory) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = Workspace("stop");
    const std::string tmp = FreshDir("stop-tmp");
    const Started s = Start(OrlorunArgs({"--method", "MM2", "--task", "dynamics", "--run-time", "20000", "--refresh",
                                         "1000000", "water.xyz"}),
                            dir, {"TMPDIR=" + tmp});
    ASSERT_GT(s.pid, 0);
    // The back end runs and its working directory is there.
    const pid_t backEnd = BackEndOf(s, tmp);
    ASSERT_GT(backEnd, 0);
    ASSERT_EQ(Entries(tmp), 1u);
    ASSERT_TRUE(Alive(backEnd)) << "the run ended before the signal";
    kill(s.pid, sig);
    const Ended e = Finish(s);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 128 + sig) << e.status << " " << e.err;
    EXPECT_EQ(CountOf(e.err, "\n"), 1u) << e.err;
    EXPECT_NE(e.err.find("orlorun: stopped by signal " + std::to_string(sig)), std::string::npos) << e.err;
    const bool gone = WaitUntil([&] { return !Alive(backEnd); });
    EXPECT_TRUE(gone) << "back end " << backEnd << " still runs";
    if (!gone) kill(backEnd, SIGKILL);  // not to leave it behind
    EXPECT_EQ(Entries(tmp), 0u);
  }
}

// A back end that ignores the signal: it receives the signal orlorun received (its trap writes
// it down), lives on while orlorun grants it the grace (it writes on after the signal), and is
// then killed; orlorun still removes the working directory and ends with 128 + the signal.
TEST(OrlorunProcess, ABackEndThatIgnoresTheSignalIsKilledAfterTheGrace) {
  const std::string dir = Workspace("stubborn");
  const std::string tmp = FreshDir("stubborn-tmp");
  const std::string program = dir + "/stubborn.sh", log = dir + "/signals.log";
  std::ofstream(program) << "#!/bin/sh\nlog='" << log << "'\n"
                         << "for s in TERM INT HUP; do trap \"echo got-$s >>'$log'\" $s; done\n"
                            "echo ready >>\"$log\"\n"
                            "while :; do sleep 0.05; echo alive >>\"$log\"; done\n";
  fs::permissions(program, fs::perms::owner_all);
  const Started s = Start(OrlorunArgs({"--program", program, "--method", "AM1", "water.xyz"}), dir, {"TMPDIR=" + tmp});
  ASSERT_GT(s.pid, 0);
  const pid_t backEnd = BackEndOf(s, tmp);
  ASSERT_GT(backEnd, 0);
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log).find("ready") != std::string::npos; }));  // its traps are set
  kill(s.pid, SIGHUP);
  const Ended e = Finish(s);
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 128 + SIGHUP) << e.status << " " << e.err;
  const std::string seen = ReadFile(log);
  const size_t got = seen.find("got-HUP\n");
  ASSERT_NE(got, std::string::npos) << "the signal was not passed on: " << seen;
  EXPECT_EQ(CountOf(seen, "got-"), 1u) << seen;
  EXPECT_NE(seen.find("alive\n", got), std::string::npos) << "killed at once, without the grace: " << seen;
  const bool gone = WaitUntil([&] { return !Alive(backEnd); });
  EXPECT_TRUE(gone);
  if (!gone) kill(backEnd, SIGKILL);
  EXPECT_EQ(Entries(tmp), 0u);
}

namespace {

// Directories of one test, removed with everything in them when it ends.
struct Cleanup {
  std::vector<std::string> dirs;
  ~Cleanup() {
    std::error_code ec;
    for (const std::string &d : dirs) fs::remove_all(d, ec);
  }
  const std::string &Add(const std::string &dir) { return dirs.emplace_back(dir); }
};

}  // namespace

// A stop signal while orlorun reads its molecule, before any working directory or back end
// exists, ends it at once with 128 + the signal's number (before, the handlers were not yet there
// and the signal killed it; in the later phase before the back end starts it was noted and never
// acted on). The molecule comes from a FIFO that orlorun has opened and waits on, so the signal
// arrives in that phase every time.
TEST(OrlorunProcess, AStopSignalWhileTheMoleculeIsReadEndsOrlorunWithItsStatus) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Cleanup clean;
    const std::string dir = clean.Add(Workspace("read-stop"));
    const std::string tmp = clean.Add(FreshDir("read-stop-tmp"));
    const std::string fifo = dir + "/slow.xyz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Started s = Start(OrlorunArgs({"--method", "AM1", "slow.xyz"}), dir, {"TMPDIR=" + tmp});
    ASSERT_GT(s.pid, 0);
    clean.Add(fs::path(s.outPath).parent_path().string());
    // The FIFO opens for writing once orlorun has opened it for reading.
    int writer = -1;
    for (int k = 0; k < 6000 && writer < 0; ++k) {
      writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) usleep(10000);
    }
    ASSERT_GE(writer, 0) << "orlorun never opened the molecule";
    kill(s.pid, sig);
    const Ended e = Finish(s);
    close(writer);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 128 + sig) << e.status << " " << e.err;
    EXPECT_EQ(e.err, "orlorun: stopped by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")\n");
    EXPECT_EQ(Entries(tmp), 0u);
  }
}

// A parameter file that is a FIFO, a device or far larger than any parameter table is refused at
// once by name, for every kind of back end, and leaves no working directory (before, a FIFO
// blocked orlorun for ever and /dev/zero was read without end).
TEST(OrlorunProcess, ParameterFilesThatAreNoFilesAreRefusedAtOnce) {
  Cleanup clean;
  const std::string dir = clean.Add(Workspace("params"));
  const std::string tmp = clean.Add(FreshDir("params-tmp"));
  const std::string params = dir + "/params";
  fs::create_directory(params);
  ASSERT_EQ(mkfifo((params + "/am1.tsv").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", params + "/mm2.par");
  fs::create_symlink("/dev/zero", params + "/eht.tsv");
  fs::create_directory(params + "/pm3.tsv");
  // A sparse file of 8 MiB: larger than any parameter table.
  std::ofstream(params + "/mndo.tsv").close();
  ASSERT_EQ(truncate((params + "/mndo.tsv").c_str(), 8 << 20), 0);
  const struct {
    const char *method, *file, *says;
  } cases[] = {
      {"AM1", "am1.tsv", "a pipe, not a parameter file"},
      {"MM2", "mm2.par", "a device, not an MM2 parameter file"},
      {"EHT", "eht.tsv", "a device, not the extended-Hueckel parameters"},
      {"PM3", "pm3.tsv", "a directory, not a parameter file"},
      {"MNDO", "mndo.tsv", "more than 4194304 bytes, more than a parameter file holds"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const Started s = Start({Program("orlorun"), "--params", params, "--method", c.method, "water.xyz"}, dir, {"TMPDIR=" + tmp});
    ASSERT_GT(s.pid, 0);
    clean.Add(fs::path(s.outPath).parent_path().string());
    const Ended e = Finish(s);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << e.status << " " << e.err;
    EXPECT_EQ(e.err, "orlorun: " + params + "/" + c.file + ": " + c.says + "\n");
    EXPECT_LT(e.maxRssKb, kRefusedPeakKb);
    EXPECT_EQ(Entries(tmp), 0u);
  }
}

// `orlorun --progress ... 2>&1 | head`: once head has gone, the next status line finds no reader.
// orlorun stops the back end, removes its working directory and ends with 128 + SIGPIPE, as a
// program killed by writing into a closed pipe would (before, it was killed by SIGPIPE mid-run and
// left its working directory behind).
TEST(OrlorunProcess, AGoneReaderOfTheProgressStopsTheRunAndLeavesNothingBehind) {
  Cleanup clean;
  const std::string dir = clean.Add(Workspace("reader"));
  const std::string tmp = clean.Add(FreshDir("reader-tmp"));
  const std::string command = "('" + Program("orlorun") + "' --params '" + ORLO_SOURCE_DIR +
                              "/data/parameters' --progress --method AM1 --task dynamics --run-time 1000 --refresh 1 water.xyz; "
                              "echo $? > status) 2>&1 | head -n 3 > seen";
  const Started s = Start({"/bin/sh", "-c", command}, dir, {"TMPDIR=" + tmp});
  ASSERT_GT(s.pid, 0);
  clean.Add(fs::path(s.outPath).parent_path().string());
  const Ended e = Finish(s, 300);
  ASSERT_TRUE(WIFEXITED(e.status)) << e.status << " " << e.err;
  EXPECT_EQ(CountOf(ReadFile(dir + "/seen"), "\n"), 3u);
  EXPECT_EQ(ReadFile(dir + "/status"), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_EQ(Entries(tmp), 0u);
}

// A back end that computes forever without a word is stopped at --stall-limit; one that computes
// as long but shows progress, by status lines over the link or lines added to its batch text
// file, runs to its end. The fakes below count their own processor time in clock ticks from
// /proc and run three times the limit of 1 s; the working ones show progress every 0.2 s of it.
// Writing to a file that is not one of its batch files is no progress.
TEST(OrlorunProcess, ABackEndThatComputesWithoutProgressIsStoppedAtTheStallLimit) {
  const struct {
    const char *what;
    bool batch;
    std::string progress;  // the shell command that shows progress ("" none)
    bool stopped;
  } cases[] = {
      {"a busy loop", false, "", true},
      {"status lines over the link", false, "cat \"$dir/status.bin\" >&0", false},
      {"lines added to its batch text file", true, "echo step >>\"$dir/b/Batch0.txt\"", false},
      {"lines added to a file of its own", true, "echo step >>\"$dir/own.log\"", true},
  };
  // One status message of the link, which the fake copies onto its descriptor 0.
  const char status[] = "computing";
  const std::vector<unsigned char> message = frontend::MakeMessage(MSG_STATUS, status, sizeof status);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Workspace("stall");
    Cleanup cleanup;
    cleanup.Add(dir);
    fs::create_directory(dir + "/b");
    std::ofstream(dir + "/status.bin", std::ios::binary).write(reinterpret_cast<const char *>(message.data()), message.size());
    const std::string program = dir + "/fake.sh";
    // The fake runs in orlorun's working directory: it names the test's files by their paths.
    std::ofstream(program) << "#!/bin/sh\ndir='" << dir << "'\n"
                              "echo $$ >\"$dir/pid\"\n"
                              "tck=$(getconf CLK_TCK)\n"
                              // its user and system time, read without starting a process
                              "ticks() { read -r l </proc/$$/stat; set -- $l; t=$((${14} + ${15})); }\n"
                              "ticks; start=$t; last=$t\n"
                              "while ticks; [ $((t - start)) -lt $((3 * tck)) ]; do\n"
                              "  i=0; while [ $i -lt 1000 ]; do i=$((i + 1)); done\n"
                              "  if [ $((t - last)) -ge $((tck / 5)) ]; then last=$t; "
                           << (c.progress.empty() ? ":" : c.progress)
                           << "; fi\n"
                              "done\n"
                              "echo finished >\"$dir/marker\"\n";
    fs::permissions(program, fs::perms::owner_all);
    std::vector<std::string> args = {"--program", program, "--stall-limit", "1", "--method", "AM1", "water.xyz"};
    if (c.batch) args.insert(args.begin(), {"--batch", "b"});
    const Started s = Start(OrlorunArgs(args), dir);
    ASSERT_GT(s.pid, 0);
    const Ended e = Finish(s);
    const bool stallText = e.err.find("the back end was stopped at the stall limit; it computed for 1 s of processor time "
                                      "without sending a message or adding to its batch files") != std::string::npos;
    const bool finished = fs::exists(dir + "/marker");
    EXPECT_EQ(stallText, c.stopped) << e.err;
    EXPECT_EQ(finished, !c.stopped) << e.err;
    if (c.stopped) {
      EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << e.status << " " << e.err;
      // The fake is gone, not left computing.
      const pid_t fake = static_cast<pid_t>(std::atoi(ReadFile(dir + "/pid").c_str()));
      ASSERT_GT(fake, 0);
      const bool gone = WaitUntil([&] { return !Alive(fake); });
      EXPECT_TRUE(gone);
      if (!gone) kill(fake, SIGKILL);
    }
  }
}


namespace {

// The processor time a process has used, in clock ticks (0 when it is gone).
long long TicksOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  unsigned long long utime = 0, stime = 0;
  if (close == std::string::npos ||
      std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return 0;
  return static_cast<long long>(utime + stime);
}

}  // namespace

// A back end that announces a message larger than any of its job fails the run at once, with
// status 2 and the size it announced, and leaves no working directory (before, orlorun held what
// came of it, up to the 2 GiB announced or the end of its memory, and died of that).
TEST(OrlorunProcess, AMessageLargerThanTheJobCanSendFailsTheRun) {
  Cleanup clean;
  const std::string dir = clean.Add(Workspace("declare"));
  const std::string tmp = clean.Add(FreshDir("declare-tmp"));
  const std::string program = dir + "/declare.sh";
  std::ofstream(program) << "#!/bin/sh\nexec '" << Program("fake_backend") << "' declare 2147483647 hang\n";
  fs::permissions(program, fs::perms::owner_all);
  const Started s = Start(OrlorunArgs({"--program", program, "--method", "AM1", "water.xyz"}), dir, {"TMPDIR=" + tmp});
  ASSERT_GT(s.pid, 0);
  clean.Add(fs::path(s.outPath).parent_path().string());
  const Ended e = Finish(s);
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << e.status << " " << e.err;
  EXPECT_NE(e.err.find("the back end was stopped; it announced a message of 2147483647 bytes, more than any message of this job holds (at "
                       "most 1048576 bytes)"),
            std::string::npos)
      << e.err;
  EXPECT_EQ(Entries(tmp), 0u);
}

// orlorun killed outright (SIGKILL: nothing of it runs on) while its back end computes without a
// word: the back end ends, whether orlorun started it or a wrapper script that runs it without
// exec did, and the next orlorun removes the working directory the dead one left (before, the back
// end computed on with parent 1 and the directory stayed). The back ends are MM2 dynamics and a
// stand-in on the back ends' link that computes for ten minutes without a word.
TEST(OrlorunProcess, AKilledOrlorunsBackEndEndsAndTheNextRunRemovesItsDirectory) {
  for (const bool wrapped : {false, true})
    for (const bool silent : {false, true}) {
    SCOPED_TRACE(std::string(wrapped ? "wrapper script, " : "started directly, ") + (silent ? "stand-in" : "MM2"));
    Cleanup clean;
    const std::string dir = clean.Add(Workspace("killed"));
    const std::string tmp = clean.Add(FreshDir("killed-tmp"));
    std::vector<std::string> args = {"--method", "MM2", "--task", "dynamics", "--run-time", "20000", "--refresh", "1000000", "water.xyz"};
    if (wrapped || silent) {
      const std::string program = dir + "/wrapper.sh";
      std::ofstream(program) << "#!/bin/sh\n" << (wrapped ? "" : "exec ") << "'"
                             << (silent ? Program("fake_backend") + "' node burn 600" : Program("orlovarmex") + "' \"$@\"")
                             << "\nexit $?\n";
      fs::permissions(program, fs::perms::owner_all);
      args.insert(args.begin(), {"--program", program});
    }
    const Started s = Start(OrlorunArgs(args), dir, {"TMPDIR=" + tmp});
    ASSERT_GT(s.pid, 0);
    clean.Add(fs::path(s.outPath).parent_path().string());
    pid_t backEnd = BackEndOf(s, tmp);
    ASSERT_GT(backEnd, 0);
    if (wrapped) {
      const pid_t wrapper = backEnd;
      ASSERT_TRUE(WaitUntil([&] { return (backEnd = ChildOf(wrapper)) > 0; }));
    }
    // Computing: far more processor time than taking its blocks needs.
    ASSERT_TRUE(WaitUntil([&] { return TicksOf(backEnd) >= 20 || !Alive(backEnd); }));
    ASSERT_TRUE(Alive(backEnd)) << "the run ended before orlorun was killed";
    kill(s.pid, SIGKILL);
    const Ended e = Finish(s);
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGKILL) << e.status;
    const bool gone = WaitUntil([&] { return !Alive(backEnd); });
    EXPECT_TRUE(gone) << "back end " << backEnd << " still runs";
    if (!gone) kill(backEnd, SIGKILL);
    EXPECT_EQ(Entries(tmp), 1u);  // the dead run's working directory

    const Started next = Start(OrlorunArgs({"--method", "MM2", "water.xyz"}), dir, {"TMPDIR=" + tmp});
    ASSERT_GT(next.pid, 0);
    clean.Add(fs::path(next.outPath).parent_path().string());
    const Ended n = Finish(next);
    EXPECT_TRUE(WIFEXITED(n.status) && WEXITSTATUS(n.status) == 0) << n.status << " " << n.err;
    EXPECT_EQ(Entries(tmp), 0u);
  }
}
