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
