// orlorun runs that share one --batch directory: each writes and reads files of its own index, so
// no run reports another's results, and files of earlier runs stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char kWater[] = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
const char kMethane[] = "5\nmethane\nC 0 0 0\nH 0.63 0.63 0.63\nH -0.63 -0.63 0.63\nH -0.63 0.63 -0.63\nH 0.63 -0.63 -0.63\n";

// The total energy a report gives (NAN when none).
double TotalEnergy(const std::string &report) {
  std::smatch m;
  if (!std::regex_search(report, m, std::regex(R"(Total energy\s*=\s*(-?[0-9.]+) kcal/mol)"))) return NAN;
  return std::stod(m[1]);
}

// The export file a batch report names ("" when none).
std::string ExportNamed(const std::string &report) {
  std::smatch m;
  return std::regex_search(report, m, std::regex(R"(the results are in (\S+))")) ? m[1].str() : "";
}

struct Molecule {
  const char *file;
  double energy;  // of an interactive run, the reference
};

}  // namespace

TEST(OrlorunBatch, RunsSharingADirectoryEachReportTheirOwnMolecule) {
  const std::string dir = Workspace("batch-share", {{"water.xyz", kWater}, {"methane.xyz", kMethane}});
  fs::create_directory(dir + "/b");
  Molecule molecules[] = {{"water.xyz", NAN}, {"methane.xyz", NAN}};
  for (Molecule &m : molecules) {
    const OrlorunOutcome o = Orlorun(std::string("--method AM1 ") + m.file, dir);
    ASSERT_EQ(o.status, 0) << o.out;
    m.energy = TotalEnergy(o.out);
    ASSERT_TRUE(std::isfinite(m.energy)) << o.out;
  }
  ASSERT_GT(std::fabs(molecules[0].energy - molecules[1].energy), 100.0);

  // One after the other: the second run leaves the first one's files and writes its own.
  const OrlorunOutcome first = Orlorun("--method AM1 --batch b water.xyz", dir);
  const OrlorunOutcome second = Orlorun("--method AM1 --batch b methane.xyz", dir);
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(ExportNamed(first.out), dir + "/b/Batch0.ext");
  EXPECT_EQ(ExportNamed(second.out), dir + "/b/Batch1.ext");
  EXPECT_EQ(Listing(dir + "/b"), (std::set<std::string>{"Batch0.ext", "Batch0.txt", "Batch1.ext", "Batch1.txt"}));
  EXPECT_NEAR(TotalEnergy(first.out), molecules[0].energy, 1e-5);
  EXPECT_NEAR(TotalEnergy(second.out), molecules[1].energy, 1e-5);
  EXPECT_NE(ReadFile(dir + "/b/Batch0.ext"), ReadFile(dir + "/b/Batch1.ext"));

  // At once: every run reports its own molecule's energy from a file of its own.
  constexpr int kRuns = 8;
  std::vector<OrlorunOutcome> outcomes(kRuns);
  std::vector<std::thread> runs;
  for (int k = 0; k < kRuns; ++k)
    runs.emplace_back([&, k] { outcomes[k] = Orlorun(std::string("--method AM1 --batch b ") + molecules[k % 2].file, dir); });
  for (std::thread &t : runs) t.join();
  std::set<std::string> files;
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(outcomes[k].status, 0) << outcomes[k].out;
    EXPECT_NEAR(TotalEnergy(outcomes[k].out), molecules[k % 2].energy, 1e-5) << outcomes[k].out;
    files.insert(ExportNamed(outcomes[k].out));
  }
  EXPECT_EQ(files.size(), static_cast<size_t>(kRuns));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A batch job's texts go to BatchN.txt, none over the link: a job the back end stops with an
// error still fails as it does interactively (NO RESULTS, the back end's own text, status 2), and
// an SCF out of cycles still gives its warning.
TEST(OrlorunBatch, AJobTheBackEndStopsFailsWithItsTextAndAnUnconvergedScfWarns) {
  const std::string dir = Workspace("batch-fail", {{"water.xyz", kWater},
                                                   {"twice.xyz", "2\nsuperposed\nH 0 0 0\nH 0 0 0\n"},
                                                   // two MM2 carbons 0.02 A apart: a gradient the dynamics stops at
                                                   {"collapsed.txyz", "2 collapsed\n 1 C 0 0 0 1\n 2 C 0 0 0.02 1\n"},
                                                   {"butane.xyz", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/butane.xyz")}});
  fs::create_directory(dir + "/b");
  const struct {
    std::string args, text;  // the back end's text, as an interactive run reports it
  } failing[] = {
      {"--method AM1 twice.xyz", "Atom 2 superposes atom 1"},
      {"--method AM1 --charge -40 water.xyz", "Number of electrons in the system is too big"},
      {"--method MM2 --task dynamics --step 1e-13 --run-time 1e-6 butane.xyz", "Integration step size is too small"},
      // An error of three lines, which the back end ends with status 3: all of it, in batch mode too.
      {"--method MM2 --task dynamics --run-time 0.01 collapsed.txyz",
       "Step 0: Large Gradient: 30829462.742464\nSimulation may be unstable.\n"
       "Try smaller time step, lower temperature or better starting geometry."},
  };
  for (const auto &c : failing) {
    SCOPED_TRACE(c.args);
    for (const std::string mode : {"", "--batch b ", "--json --batch b "}) {
      const OrlorunOutcome o = Orlorun(mode + c.args, dir);
      EXPECT_EQ(o.status, 2) << mode << o.out;
      // JSON writes a text's line ends as \n.
      const bool json = mode.find("json") != std::string::npos;
      std::string text = c.text;
      for (size_t at = 0; json && (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
      EXPECT_NE(o.out.find(text), std::string::npos) << mode << o.out;
      EXPECT_NE(o.out.find(mode.find("json") != std::string::npos ? "\"failure\": \"the back end reported an error: "
                                                                   : "NO RESULTS: the back end reported an error: "),
                std::string::npos)
          << mode << o.out;
    }
  }
  for (const std::string mode : {"", "--batch b "}) {
    const OrlorunOutcome o = Orlorun(mode + "--method AM1 --scf-cycles 2 water.xyz", dir);
    EXPECT_EQ(o.status, 0) << mode << o.out;
    EXPECT_NE(o.out.find("warning: the SCF did not converge in 2 cycles"), std::string::npos) << mode << o.out;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// A mixed model vibrates its quantum region only: the export file of a water among eight point
// charges holds 3 x 3 - 6 = 3 bands, which the read-back check takes, and they are the bands the
// same job reports without --batch.
TEST(OrlorunBatch, AMixedModelExportHoldsTheBandsOfItsQuantumRegion) {
  const std::string examples = std::string(ORLO_SOURCE_DIR) + "/data/examples/";
  const std::string dir = Workspace("batch-mixed", {{"cluster.xyz", ReadFile(examples + "cluster.xyz")},
                                                    {"tip3p.txt", ReadFile(examples + "tip3p.txt")}});
  fs::create_directory(dir + "/b");
  const std::string job = "--method AM1 --qm-atoms 1-3 --charges tip3p.txt --task vibrations cluster.xyz";
  const OrlorunOutcome batch = Orlorun("--batch b " + job, dir);
  const OrlorunOutcome linked = Orlorun(job, dir);
  ASSERT_EQ(batch.status, 0) << batch.out;
  ASSERT_EQ(linked.status, 0) << linked.out;
  // The mode lines: number and frequency, the first two numbers of each.
  auto bands = [](const std::string &whole) {
    std::vector<double> out;
    const size_t from = whole.find("\nVIBRATIONS\n");
    if (from == std::string::npos) return out;
    const std::string report = whole.substr(from);
    const std::regex line(R"(\n +([0-9]+) +(-?[0-9]+\.[0-9]+) )");
    for (auto m = std::sregex_iterator(report.begin(), report.end(), line); m != std::sregex_iterator(); ++m)
      out.push_back(std::stod((*m)[2]));
    return out;
  };
  const std::vector<double> fromFile = bands(batch.out), fromLink = bands(linked.out);
  ASSERT_EQ(fromFile.size(), 3u) << batch.out;
  ASSERT_EQ(fromLink.size(), 3u) << linked.out;
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(fromFile[k], fromLink[k], 0.01) << k;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The quantum back ends keep no snapshot file: a batch run of dynamics says that its frames are
// nowhere but in the status lines of its text file, rather than that a snapshot file cannot be read.
TEST(OrlorunBatch, AQuantumRunSaysItsFramesAreOnlyStatusLines) {
  const std::string dir = Workspace("batch-md", {{"water.xyz", kWater}});
  fs::create_directory(dir + "/b");
  const OrlorunOutcome o = Orlorun("--method AM1 --task dynamics --run-time 0.005 --batch b water.xyz", dir);
  EXPECT_NE(o.out.find("write no frames in batch mode, only a status line for each step in " + dir + "/b/Batch0.txt"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find(".snp"), std::string::npos) << o.out;
  EXPECT_NE(ReadFile(dir + "/b/Batch0.txt").find("Time="), std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
