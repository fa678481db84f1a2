// The benzene cation doublet (restricted, half-electron) with CNDO/INDO at geometries within
// 0.001 A of D6h, converged to 1e-8 kcal/mol. Its singly occupied orbital is one of the nearly
// degenerate e1g pair, and next to the lower solution lies a self-consistent saddle at which the
// Pulay extrapolation held the cycles, the energy creeping by 1e-7 to 1e-5 kcal/mol a cycle,
// until the 500-cycle limit. The geometries: fixtures/near_degenerate (each coordinate of D6h,
// C-C 1.40 A and C-H 1.08 A, moved by a random amount of up to 0.001 A).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct RingCase {
  const char *method;
  const char *geometry;  // fixture stem
};

class NearDegenerateRing : public ::testing::TestWithParam<RingCase> {};

void PrintTo(const RingCase &c, std::ostream *os) { *os << c.method << " " << c.geometry; }

TEST_P(NearDegenerateRing, HalfElectronScfConvergesAtTheTightLimit) {
  const RingCase &c = GetParam();
  frontend::JobRequest req =
      RequestFor(c.method, std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/near_degenerate/" + c.geometry + ".xyz");
  req.charge = 1;
  req.multiplicity = 2;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = 1e-8;
  const JobOutcome o = RunJob(req, job, "near-degenerate", 600);
  ASSERT_TRUE(o.ok) << o.ending;
  EXPECT_EQ(o.answers.fConverged, 1);
  EXPECT_TRUE(std::isfinite(o.answers.rTotalEnergy));
}

INSTANTIATE_TEST_SUITE_P(BenzeneCation, NearDegenerateRing,
                         ::testing::Values(RingCase{"INDO", "benzene_cation_a"}, RingCase{"INDO", "benzene_cation_b"}),
                         [](const ::testing::TestParamInfo<RingCase> &i) {
                           return std::string(i.param.method) + "_" + i.param.geometry;
                         });

}  // namespace
