// The gradient through the real orlondo: the gradient block and the RMS gradient of the results
// record against the same job run in process, with s, p and d atoms, an unrestricted radical,
// MINDO/3, and restraints of every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gradient/gradient_job_fixture.hpp"
#include "gradient/restraint_records.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace gradient_test {
namespace {

struct LinkCase {
  const char *method;
  const char *molecule;
  bool uhf = false;
  bool restraints = false;
};

std::vector<RestraintRecord> Restraints() {
  return {MakeRestraint(kTether, {0}, 3.0, 0.2, -0.1, 0.3), MakeRestraint(kDistance, {1, 2}, 5.0, 1.3),
          MakeRestraint(kAngle, {2, 0, 3}, 2.0, 1.7), MakeRestraint(kTorsion, {2, 0, 1, 3}, 1.5, 2.5)};
}

class GradientOverTheLink : public GradientJob, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(GradientOverTheLink, BlockAndRmsMatchTheInProcessRun) {
  const LinkCase &c = GetParam();
  const std::vector<XyzAtom> atoms = Distorted(c.molecule);
  std::vector<int> z;
  std::vector<double> xyz;
  for (const XyzAtom &a : atoms) z.push_back(a.z), xyz.insert(xyz.end(), {a.x, a.y, a.z_});
  frontend::JobRequest req = RequestFor(c.method, WriteXyz(FreshDir("grad-xyz"), "distorted", z, xyz));
  req.uhf = c.uhf;
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.multiplicity = std::string(c.molecule) == "methyl_radical" ? 2 : 1;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  if (c.restraints) {
    job.compute.fRestraints = 1;
    for (const RestraintRecord &r : Restraints()) job.restraints[static_cast<size_t>(r.kind)].push_back(r);
  }
  const JobOutcome o = RunJob(req, job, "grad-link");
  ASSERT_TRUE(o.ok) << o.ending;
  ASSERT_EQ(o.gradients.size(), 3 * atoms.size());

  JobSpec spec;
  spec.method = scf_test::MethodCode(c.method);
  spec.atoms = atoms;
  spec.uhf = c.uhf;
  spec.multiplicity = req.multiplicity;
  Prepare(spec);
  if (c.restraints) {
    ComputeInfo.fRestraints = 1;
    for (const RestraintRecord &r : Restraints()) AppendRestraint(r);
  }
  ASSERT_EQ(RunSinglePoint(), 0u) << Texts();

  // The two runs read the geometry and parameters by different routes, equal only to the last
  // bits. A closed shell's gradient then agrees to 1e-6; an open shell's UHF energy is flat in
  // directions that move its gradient, and the energy criterion holds the density there only
  // to about the square root of the criterion.
  const bool open = req.multiplicity > 1;
  const double gradTol = open ? 1e-5 : 1e-6, rmsTol = open ? 1e-6 : 1e-8;
  double largest = 0;
  for (size_t q = 0; q < o.gradients.size(); ++q) {
    EXPECT_NEAR(o.gradients[q], gradient[q], gradTol) << "coordinate " << q;
    largest = std::max(largest, std::fabs(gradient[q]));
  }
  EXPECT_GT(largest, 1.0);
  EXPECT_NEAR(o.answers.rRmsGradient, ComResults.rRmsGradient, rmsTol);
  EXPECT_NEAR(o.answers.rRmsGradientX, ComResults.rRmsGradientX, rmsTol);
  EXPECT_NEAR(o.answers.rRmsGradientZ, ComResults.rRmsGradientZ, rmsTol);
  EXPECT_NEAR(o.answers.rTotalEnergy, ComResults.rTotalEnergy, 1e-6);
  EXPECT_NEAR(o.answers.rTorsionRestraintEnergy, ComResults.rTorsionRestraintEnergy, 1e-9);
  if (c.restraints) {
    EXPECT_GT(o.answers.rTetherRestraintEnergy, 0.0);
    EXPECT_GT(o.answers.rTorsionRestraintEnergy, 0.0);
  }
  // The RMS gradient is that of the block itself.
  double sum = 0;
  for (double v : o.gradients) sum += v * v;
  EXPECT_NEAR(o.answers.rRmsGradient, std::sqrt(sum / static_cast<double>(o.gradients.size())), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Orlondo, GradientOverTheLink,
                         ::testing::Values(LinkCase{"MNDO", "water"}, LinkCase{"MNDOD", "hydrogen_sulfide"},
                                           LinkCase{"AM1", "methyl_radical", true},
                                           LinkCase{"MINDO3", "formaldehyde", false, true},
                                           LinkCase{"PM3", "formaldehyde", false, true}),
                         [](const ::testing::TestParamInfo<LinkCase> &info) {
                           return std::string(info.param.molecule) + "_" + info.param.method +
                                  (info.param.restraints ? "_restrained" : "");
                         });

// The PELMO edition's RM1-type level gives the NDO edition's RM1 gradient.
TEST(PelmoGradientOverTheLink, SameAsRm1OfTheNdoEdition) {
  const std::string xyz = FreshDir("grad-pelmo") + "/formic_acid.xyz";
  {
    const std::vector<XyzAtom> atoms = Distorted("formic_acid");
    FILE *f = std::fopen(xyz.c_str(), "w");
    std::fprintf(f, "%zu\ndistorted\n", atoms.size());
    for (const XyzAtom &a : atoms) std::fprintf(f, "%s %.9f %.9f %.9f\n", a.z == 1 ? "H" : a.z == 6 ? "C" : "O", a.x, a.y, a.z_);
    std::fclose(f);
  }
  const JobOutcome pelmo = RunRequest(RequestFor("PELMO3", xyz), "grad-pelmo");
  const JobOutcome ndo = RunRequest(RequestFor("RM1", xyz), "grad-ndo");
  ASSERT_TRUE(pelmo.ok) << pelmo.ending;
  ASSERT_TRUE(ndo.ok) << ndo.ending;
  ASSERT_EQ(pelmo.gradients.size(), ndo.gradients.size());
  ASSERT_FALSE(ndo.gradients.empty());
  for (size_t q = 0; q < ndo.gradients.size(); ++q) EXPECT_NEAR(pelmo.gradients[q], ndo.gradients[q], 1e-5) << q;
  EXPECT_NEAR(pelmo.answers.rRmsGradient, ndo.answers.rRmsGradient, 1e-6);
  EXPECT_GT(ndo.answers.rRmsGradient, 1.0);
}

}  // namespace
}  // namespace gradient_test
