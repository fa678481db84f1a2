// The files of batch jobs that share a directory: every run claims an index of its own (also when
// many claim at once), files of earlier runs are left alone, and an export file is checked
// against the molecule that was sent before its results are believed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "frame/scratch_dir.hpp"
#include "frontend/batch_files.hpp"
#include "frontend/job.hpp"
#include "frontend/molecule.hpp"
#include "frontend/results_decode.hpp"

namespace {

namespace fs = std::filesystem;

// A directory of its own in the test process's scratch directory, which goes when the process
// ends.
class Scratch {
 public:
  Scratch() : dir_(testing_support::ScratchPath("batch")) {}
  const std::string &Dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// The export file of an AM1 single point of water as orlondo writes it (orlorun --method AM1
// --batch DIR water.xyz): 6 basis orbitals, O 2s 2p and one 1s on each H.
const char kWaterExport[] =
    "[Quenvale begin]\n[total-energy]\n-8038.187959\n[uhf]\nfalse\n[orbital-count]\n6\n"
    "[scf-orbital-energy]\n-36.462983,-18.281227,-14.905971,-12.463380,4.417264,6.268519\n"
    "[alpha-orbital-occupancy]\n2,2,2,2,0,0\n[alpha-scf-eigenvector]\n"
    "; Orbital #1:\n0.1,0.2,0.3,0.4,0.5,0.6,\\\n; Orbital #2:\n0.1,0.2,0.3,0.4,0.5,0.6,\\\n"
    "; Orbital #3:\n0.1,0.2,0.3,0.4,0.5,0.6,\\\n; Orbital #4:\n0.1,0.2,0.3,0.4,0.5,0.6,\\\n"
    "; Orbital #5:\n0.1,0.2,0.3,0.4,0.5,0.6,\\\n; Orbital #6:\n0.1,0.2,0.3,0.4,0.5,0.6\n"
    "[dipole-moment]\n1.854436\n[dipole-moment-components]\n0.000000, 0.000000, -1.854436\n[Quenvale end]\n";

}  // namespace

TEST(BatchFiles, EachClaimTakesAFreeIndexAndLeavesEarlierFilesAlone) {
  const Scratch s;
  EXPECT_EQ(frontend::ClaimBatchIndex(s.Dir()), 0);
  EXPECT_EQ(frontend::ClaimBatchIndex(s.Dir()), 1);
  // Results of an earlier run whose text file is gone: index 2 is not taken again, nor is 3.
  std::ofstream(s.Path("Batch2.ext")) << "earlier";
  std::ofstream(s.Path("Batch3.snp")) << "earlier";
  EXPECT_EQ(frontend::ClaimBatchIndex(s.Dir()), 4);
  std::string kept;
  std::getline(std::ifstream(s.Path("Batch2.ext")) >> std::ws, kept);
  EXPECT_EQ(kept, "earlier");
  EXPECT_FALSE(fs::exists(s.Path("Batch2.txt")));
  EXPECT_FALSE(fs::exists(s.Path("Batch3.txt")));
  // A run that did not start gives its index back; one whose back end wrote its texts keeps it.
  frontend::ReleaseBatchIndex(s.Dir(), 4);
  std::ofstream(s.Path("Batch1.txt")) << "texts of a run\n";
  frontend::ReleaseBatchIndex(s.Dir(), 1);
  EXPECT_TRUE(fs::exists(s.Path("Batch1.txt")));
  EXPECT_EQ(frontend::ClaimBatchIndex(s.Dir()), 4);
  // A directory that cannot take the file is refused with one line.
  try {
    frontend::ClaimBatchIndex(s.Path("missing"));
    ADD_FAILURE() << "a missing directory was taken";
  } catch (const std::exception &e) {
    EXPECT_NE(std::string(e.what()).find("cannot create"), std::string::npos) << e.what();
  }
}

// Runs that claim at the same moment in one directory: every one gets an index of its own.
TEST(BatchFiles, RunsThatClaimAtOnceGetDifferentIndexes) {
  const Scratch s;
  constexpr int kRuns = 16;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < kRuns; ++k) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int index = -1;
      try {
        index = frontend::ClaimBatchIndex(s.Dir());
      } catch (...) {
      }
      _exit(write(fds[1], &index, sizeof index) == sizeof index ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(fds[1]);
  std::multiset<int> got;
  for (int index; read(fds[0], &index, sizeof index) == sizeof index;) got.insert(index);
  close(fds[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  ASSERT_EQ(got.size(), static_cast<size_t>(kRuns));
  std::set<int> distinct(got.begin(), got.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(*distinct.begin(), 0);
  EXPECT_EQ(*distinct.rbegin(), kRuns - 1);
}

// What the job sent, as an export file can tell it back: water's 3 atoms and 6 AM1 orbitals.
TEST(BatchFiles, TheIdentityOfAJobComesFromItsBlocks) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n", "water");
  const frontend::ExportIdentity id = frontend::ExportIdentityOf(frontend::BuildJob(req));
  EXPECT_EQ(id.atoms, 3);
  EXPECT_EQ(id.orbitals, 6);
}

// An export file of another molecule is told apart wherever it holds something that depends on
// the atoms or their elements.
TEST(BatchFiles, AnExportFileOfAnotherMoleculeIsRefused) {
  const std::string water = kWaterExport;
  auto with = [&](const std::string &sections) {
    return water.substr(0, water.find("[Quenvale end]")) + sections + "[Quenvale end]\n";
  };
  // n values, joined by commas.
  auto list = [](int n) {
    std::string out = "0.5";
    for (int k = 1; k < n; ++k) out += ",0.5";
    return out;
  };
  const std::string bands = "[ir-band-count]\n3\n[ir-frequency]\n1,2,3\n[ir-intensity]\n1,2,3\n[ir-normal-mode]\n";
  const struct {
    const char *label;
    frontend::ExportIdentity job;
    std::string text;
    std::string says;  // "" when the file fits
  } cases[] = {
      {"water's file for water", {3, 6}, water, ""},
      {"water's file for methane (5 atoms, 8 orbitals)", {5, 8}, water, "it counts 6 orbitals, the job's molecule has 8"},
      {"water's file for hydrogen sulfide with d orbitals (3 atoms, 11 orbitals)", {3, 11}, water, "it counts 6 orbitals"},
      {"water's file for MM2 water (no orbitals sent)", {3, -1}, water, ""},
      {"an optimised water for methane", {5, 8}, with("[coordinates]\n0,0,0,0.96,0,0,-0.24,0.93,0\n"), "[coordinates] holds 9 values, not 3 for each of 5 atoms"},
      {"an optimised water for water", {3, 6}, with("[coordinates]\n0,0,0,0.96,0,0,-0.24,0.93,0\n"), ""},
      {"vibrations of water for water", {3, 6}, with(bands + list(27) + "\n"), ""},
      {"normal modes of 26 values for water", {3, 6}, with(bands + list(26) + "\n"), "[ir-normal-mode] holds 26 values, not 27"},
      {"vibrations of methane for water", {3, 6}, with("[ir-band-count]\n9\n[ir-frequency]\n" + list(9) + "\n"),
       "[ir-band-count] does not fit 3 atoms"},
      {"a cut orbital list", {3, 6}, water.substr(0, water.find("[alpha-orbital-occupancy]")) + "[alpha-orbital-occupancy]\n2,2,2,2\n",
       "[alpha-orbital-occupancy] holds 4 values, not 6"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string why = frontend::ExportMismatch(c.job, c.text);
    if (c.says.empty()) EXPECT_EQ(why, "");
    else EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

// What the batch files tell of a job the back end ended normally: an export file missing or cut
// short (a full disk) is an error with the last text of BatchN.txt, a whole one none; an SCF out
// of cycles is a warning.
TEST(BatchFiles, AMissingOrCutExportFileIsAnErrorWithTheLastTextAndAnScfFailureAWarning) {
  const Scratch s;
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.batchDir = s.Dir();
  req.batchIndex = 0;
  const std::string whole = kWaterExport, cut = whole.substr(0, whole.size() / 2);
  const std::string scf = "The SCF did not converge within 2 iterations; the last energy change was 18.20364 kcal/mol.";
  const struct {
    const char *what;
    const char *exportText;  // nullptr: no export file
    std::string log;
    std::vector<std::pair<int, std::string>> texts;
  } cases[] = {
      {"whole", whole.c_str(), "Starting AM1\n", {}},
      {"missing", nullptr, "Starting AM1\nNumber of electrons in the system is too big.\n\n",
       {{MSG_ERROR, "Number of electrons in the system is too big. (the last text in " + s.Path("Batch0.txt") + "; " +
                        s.Path("Batch0.ext") + " was not written)"}}},
      {"cut short, no text", cut.c_str(), "", {{MSG_ERROR, s.Path("Batch0.ext") + " was cut short, and " + s.Path("Batch0.txt") + " holds no text"}}},
      {"unconverged", whole.c_str(), "Iteration = 2\n" + scf + "\nEnergy=-1315.25\n", {{MSG_WARNING, scf}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(s.Path("Batch0.ext"));
    if (c.exportText) std::ofstream(s.Path("Batch0.ext")) << c.exportText;
    std::ofstream(s.Path("Batch0.txt")) << c.log;
    const std::vector<frontend::Message> got = frontend::BatchOutcomeTexts(req);
    ASSERT_EQ(got.size(), c.texts.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].type, c.texts[k].first);
      EXPECT_EQ(got[k].Text(), c.texts[k].second);
    }
  }
}

// The last text of a batch text file, as the error of a job that failed: all lines of a text of
// the back end's table that runs over several lines, else the last line; read from the file's
// last 64 KiB only. The error of three lines is what orlovarmex wrote for two carbons 0.02 A apart
// (orlorun --method MM2 --task dynamics --run-time 0.01 --batch DIR, a typed XYZ file).
TEST(BatchFiles, TheLastTextHoldsEveryLineOfATextOfSeveralLines) {
  const Scratch s;
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.task = "dynamics";
  req.batchDir = s.Dir();
  req.batchIndex = 0;
  const std::string log = s.Path("Batch0.txt");
  const std::string gradient = "Step 0: Large Gradient: 30829462.742464\nSimulation may be unstable.\n"
                               "Try smaller time step, lower temperature or better starting geometry.";
  const std::string status(200000, 's');  // a long run's texts before the end, no line end among them
  const struct {
    const char *what;
    std::string log;
    bool exitedWithError;
    bool snapshot;  // the snapshot file is there
    std::string error;  // "" none
  } cases[] = {
      {"an error of three lines", "Steps=10 Total Energy=4.1\n" + gradient + "\n", true, true, gradient + " (the last text in " + log + ")"},
      {"after 200 kB in one line", status + "\n" + gradient + "\n\n", true, true, gradient + " (the last text in " + log + ")"},
      {"its last two lines alone", "Steps=10\nSimulation may be unstable.\nTry smaller time step, lower temperature or better starting geometry.\n",
       true, true, "Try smaller time step, lower temperature or better starting geometry. (the last text in " + log + ")"},
      {"a warning of three lines before an error of one",
       "Unknown bond constant for\natoms (   1    2)\ntype (C-C).\nVerlet: Integration step size is too small\n", false, false,
       "Verlet: Integration step size is too small (the last text in " + log + "; " + s.Path("Batch0.snp") + " was not written)"},
      {"the warning last", "Steps=10\nUnknown bond constant for\natoms (   1    2)\ntype (C-C).\n", true, true,
       "Unknown bond constant for\natoms (   1    2)\ntype (C-C). (the last text in " + log + ")"},
      // A line of 30,000 bytes is no line of the table's texts, and is not searched as one.
      {"a first line beyond any text of the table",
       "Step 0: Large Gradient: " + std::string(30000, '9') + "\nSimulation may be unstable.\n"
       "Try smaller time step, lower temperature or better starting geometry.\n",
       true, true, "Try smaller time step, lower temperature or better starting geometry. (the last text in " + log + ")"},
      {"an error status and no text", "", true, true, "the back end ended with an error, and " + log + " holds no text"},
      {"no error status, the snapshot there", gradient + "\n", false, true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(s.Path("Batch0.snp"));
    if (c.snapshot) std::ofstream(s.Path("Batch0.snp")) << "frame\n";
    std::ofstream(log) << c.log;
    const std::vector<frontend::Message> got = frontend::BatchOutcomeTexts(req, c.exitedWithError);
    ASSERT_EQ(got.size(), c.error.empty() ? 0u : 1u);
    if (c.error.empty()) continue;
    EXPECT_EQ(got[0].type, MSG_ERROR);
    EXPECT_EQ(got[0].Text(), c.error);
  }
}
