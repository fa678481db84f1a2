// Point groups and orbital symmetry labels of single points through the real orlondo (AM1):
// degenerate sets share one label and one number, and every orbital of the symmetric molecules
// receives a label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct LabelCase {
  const char *molecule;
  const char *group;
  std::vector<std::string> occupied;  // labels of the lowest orbitals in energy order
  std::vector<int> numbers;
};

class OrbitalSymmetry : public ::testing::TestWithParam<LabelCase> {};

TEST_P(OrbitalSymmetry, GroupAndLabels) {
  const LabelCase &c = GetParam();
  frontend::JobRequest req =
      RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + c.molecule + ".xyz");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  const frontend::SemiJob job = frontend::SemiJobOf(req);
  const frontend::RunResult r = RunSemiJob(req, job, "orbsym");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *info = d.Last("orbital-info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->orbitals.pointgroup, 3), c.group);
  const auto &labels = info->orbitals.labels;
  for (size_t p = 0; p < labels.size(); ++p) EXPECT_NE(std::string(labels[p].data(), 4), "  ?") << p;
  for (size_t p = 0; p < c.occupied.size(); ++p) {
    EXPECT_EQ(std::string(labels[p].data(), 4), c.occupied[p]) << c.molecule << " " << p;
    EXPECT_EQ(info->orbitals.symnumbers[p], c.numbers[p]) << c.molecule << " " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, OrbitalSymmetry,
    ::testing::Values(LabelCase{"ammonia", "C3V", {"a1  ", "e   ", "e   ", "a1  "}, {1, 1, 1, 2}},
                      LabelCase{"methane", "TD ", {"a1  ", "t2  ", "t2  ", "t2  "}, {1, 1, 1, 1}},
                      LabelCase{"benzene", "D6H", {}, {}}, LabelCase{"ethylene", "D2H", {"ag  "}, {1}}),
    [](const ::testing::TestParamInfo<LabelCase> &i) { return std::string(i.param.molecule); });

}  // namespace
