// Jobs that fail must fail: a back end that ends without its results or in the middle of a
// message, a write that a full disc or a file-size limit cuts short (in orlorun or in the back
// end), and a job refused before it starts under --json. Nothing is left under a name the user
// gave when its writing failed. A file-size limit stands in for a full disc: it works without
// privileges, and a write beyond it fails as on a full disc (with "File too large").
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char kWater[] = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
const char kFormaldehyde[] = "4\nformaldehyde\nC 0 0 0\nO 0 0 1.21\nH 0 0.94 -0.54\nH 0 -0.94 -0.54\n";

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// orlorun run in dir with the project's parameters, its files limited to limitBytes (0: no
// limit) as RLIMIT_FSIZE limits them, SIGXFSZ ignored so that a write beyond the limit fails
// rather than ending the process; stdout and stderr together, as they came.
OrlorunOutcome LimitedOrlorun(const std::vector<std::string> &args, const std::string &dir, rlim_t limitBytes) {
  std::vector<std::string> words = {Program("orlorun"), "--params", std::string(ORLO_SOURCE_DIR) + "/data/parameters"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int out[2];
  OrlorunOutcome o;
  if (pipe(out) != 0) return o;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{limitBytes, limitBytes};
    if (chdir(dir.c_str()) != 0 || (limitBytes > 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0)) _exit(120);
    execv(argv[0], argv.data());
    _exit(121);
  }
  close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;)
    if (n > 0) o.out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  close(out[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
  return o;
}

// One message of the link as a back end writes it: the header (little-endian 32-bit words: sync,
// type, length, two zeros, from node, to node, application node), then the body.
std::string LinkMessage(int32_t type, const std::string &body, int32_t length) {
  const int32_t header[8] = {0x5A5A, type, length, 0, 0, 1, 1, -1};
  std::string out;
  for (int32_t word : header)
    for (int b = 0; b < 4; ++b) out += static_cast<char>((static_cast<uint32_t>(word) >> (8 * b)) & 0xff);
  return out + body;
}

// The hello a back end sends first: one node, interface version 701.
std::string Hello() { return LinkMessage(10, std::string("\xbd\x02\x01\x00", 4), 4); }

}  // namespace

// Fake back ends (shell scripts given with --program) that write some bytes on the link and end:
// a back end that ends as if all went well but sent no results, or that ends in the middle of a
// message, failed the job: exit status 2, the report's NO RESULTS line naming what happened. A
// cut message is named whatever status the back end ends with.
TEST(OrlorunFailures, ABackEndThatEndsWithoutItsResultsFailsTheJob) {
  const std::string dir = Workspace("fake-ends", {{"water.xyz", kWater}});
  const struct {
    const char *name;
    std::string bytes;
    int exitStatus;
    const char *says;
  } cases[] = {
      {"nothing", "", 0, "Ending: the back end exited with status 0; no results came back;"},
      {"hello", Hello(), 0, "Ending: the back end exited with status 0; no results came back;"},
      {"cut-header", Hello().substr(0, 20), 0,
       "Ending: the back end exited with status 0; the link closed in the middle of a message header (20 of 32 bytes came);"},
      {"cut-body", Hello() + LinkMessage(10, std::string(100, '\0'), 424), 0,
       "Ending: the back end exited with status 0; the link closed in the middle of a message of type 10 (100 of its 424 "
       "bytes came);"},
      {"cut-body-status-3", LinkMessage(9997, "The SCF", 64), 3,
       "Ending: the back end exited with status 3; the link closed in the middle of a message of type 9997 (7 of its 64 "
       "bytes came);"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = dir + "/" + c.name + ".bin", program = dir + "/" + c.name + ".sh";
    std::ofstream(bytes, std::ios::binary) << c.bytes;
    // The link is the back end's descriptor 0, open both ways.
    std::ofstream(program) << "#!/bin/sh\ncat '" << bytes << "' >&0\nexit " << c.exitStatus << "\n";
    fs::permissions(program, fs::perms::owner_all);
    const OrlorunOutcome o = LimitedOrlorun({"--program", program, "--method", "AM1", "water.xyz"}, dir, 0);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_TRUE(Has(o.out, "\nNO RESULTS: ")) << o.out;
    EXPECT_TRUE(Has(o.out, c.says)) << o.out;
    EXPECT_FALSE(Has(o.out, "No results came back.")) << o.out;
  }
}

// A batch job whose files cannot be written fails with the system's reason, for the quantum back
// ends (whose only record of a run is the text file) and the force field (text, snapshot and
// export files): exit status 2, never a run that passes for finished.
TEST(OrlorunFailures, ABatchJobWhoseFilesCannotBeWrittenFails) {
  const struct {
    std::vector<std::string> args;
    rlim_t limit;
  } cases[] = {
      // The text file fills up.
      {{"--method", "AM1", "--task", "dynamics", "--run-time", "0.01", "--batch", "b", "water.xyz"}, 2048},
      {{"--method", "MM2", "--task", "optimize", "--batch", "b", "h2co.xyz"}, 200},
      // The export file (some 1,500 bytes), the snapshot file (some 2,600).
      {{"--method", "AM1", "--batch", "b", "h2co.xyz"}, 1024},
      {{"--method", "EHT", "--batch", "b", "h2co.xyz"}, 1024},
      {{"--method", "MM2", "--task", "dynamics", "--run-time", "0.02", "--batch", "b", "h2co.xyz"}, 1024},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " with files of up to " + std::to_string(c.limit) + " bytes");
    const std::string dir = Workspace("batch-full", {{"water.xyz", kWater}, {"h2co.xyz", kFormaldehyde}});
    fs::create_directory(dir + "/b");
    const OrlorunOutcome o = LimitedOrlorun(c.args, dir, c.limit);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_TRUE(Has(o.out, "could not be written (File too large)") || Has(o.out, "cannot be written (File too large)")) << o.out;
    EXPECT_TRUE(Has(o.out, dir + "/b/Batch0.")) << o.out;
    // No results file cut short stays behind.
    EXPECT_FALSE(fs::exists(dir + "/b/Batch0.ext")) << o.out;
    EXPECT_FALSE(fs::exists(dir + "/b/Batch0.snp")) << o.out;
  }
}

// --output, --trajectory and --cube on a disc that cannot take them: exit status 2 with the
// system's reason, and the file under the user's name is as it was before the run (absent, or
// its old text), with nothing else left beside it.
TEST(OrlorunFailures, AFileThatCannotBeWrittenWholeIsNotLeftHalfWritten) {
  const struct {
    std::vector<std::string> args;
    const char *file;
  } cases[] = {
      {{"--method", "AM1", "--task", "optimize", "--output", "out.xyz", "h2co.xyz"}, "out.xyz"},
      {{"--method", "MM2", "--task", "dynamics", "--run-time", "0.002", "--refresh", "1", "--trajectory", "md.xyz", "h2co.xyz"},
       "md.xyz"},
      {{"--method", "EHT", "--plot", "density", "--plot-spacing", "0.3", "--cube", "rho.cube", "h2co.xyz"}, "rho.cube"},
  };
  for (const auto &c : cases) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (before ? ", there before" : ", new"));
      const std::string dir = Workspace("out-full", {{"h2co.xyz", kFormaldehyde}});
      if (before) std::ofstream(dir + "/" + c.file) << "old\n";
      const std::set<std::string> listed = Listing(dir);
      const OrlorunOutcome o = LimitedOrlorun(c.args, dir, 200);
      EXPECT_EQ(o.status, 2) << o.out;
      EXPECT_TRUE(Has(o.out, std::string("orlorun: cannot write ") + c.file + ": File too large")) << o.out;
      EXPECT_EQ(Listing(dir), listed) << o.out;
      if (before) {
        EXPECT_EQ(ReadFile(dir + "/" + c.file), "old\n");
      }
      // Without the limit the same job writes the file whole.
      const OrlorunOutcome fine = LimitedOrlorun(c.args, dir, 0);
      EXPECT_EQ(fine.status, 0) << fine.out;
      EXPECT_GT(fs::file_size(dir + "/" + c.file), 200u);
      EXPECT_EQ(Listing(dir).size(), listed.size() + (before ? 0 : 1));
    }
  }
}

// --json answers every job with one object on stdout, one refused before it starts too: its
// failure is the line orlorun writes on stderr, with no back end run and no results.
TEST(OrlorunFailures, AJobRefusedBeforeItStartsAnswersInJson) {
  const std::string dir = Workspace("json-refused", {{"water.xyz", kWater}});
  const struct {
    const char *args;
    const char *failure;
  } cases[] = {
      {"--json --method AM1 --charge x water.xyz", nullptr},
      {"--method AM1 --frobnicate --json water.xyz", nullptr},
      {"--json --method NOSUCH water.xyz", nullptr},
      {"--json --method AM1 missing.xyz", "missing.xyz: cannot be read: No such file or directory"},
      {"--json --method AM1 --multiplicity 2 water.xyz", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonOutcome r = RunAsPerson(c.args, dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    ASSERT_EQ(r.err.rfind("orlorun: ", 0), 0u) << r.err;
    ASSERT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
    const std::string failure = r.err.substr(9, r.err.size() - 10);
    if (c.failure) {
      EXPECT_TRUE(Has(failure, c.failure)) << failure;
    }
    ASSERT_EQ(r.out.rfind("{\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n") << r.out;
    EXPECT_TRUE(Has(r.out, "\n  \"failure\": \"" + failure + "\",\n")) << r.out;
    for (const char *field : {"\"exit_status\": -1,", "\"messages\": [],", "\"blocks\": [],", "\"warnings\": [],"})
      EXPECT_TRUE(Has(r.out, field)) << field << "\n" << r.out;
  }
}
