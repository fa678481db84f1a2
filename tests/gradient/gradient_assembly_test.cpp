// The gradient as the SCF runs it: restraint terms on top of the converted gradient, one task
// atom, mixed models and their point-charge slot, molecules smaller than one work block, the
// SCF's arrays after a gradient, and the debug listing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "restraint_records.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/results_state.hpp"

namespace gradient_test {
namespace {

class Assembly : public GradientJob {
 protected:
  void AddRestraint(int kind, std::vector<int> atoms, double k, double target, double y = 0, double z = 0) {
    AppendRestraint(MakeRestraint(kind, std::move(atoms), k, target, y, z));
    ComputeInfo.fRestraints = 1;
  }
  std::vector<size_t> ScfSizes() const {
    std::vector<size_t> n;
    for (const std::vector<double> *v : {&g, &paold2, &fockvo, &fockov, &fb, &pbold1, &pbold2, &s, &fa, &paold1})
      n.push_back(v->size());
    return n;
  }
};

// The energy with every kind of restraint against the gradient the optimisers read: the
// restraint terms are added once, in kcal/mol, to the converted gradient.
TEST_F(Assembly, RestraintsAddToTheConvertedGradient) {
  for (int method : {4, 3}) {
    SCOPED_TRACE(method);
    Prepare(Tight(method, Distorted("formaldehyde")));
    AddRestraint(kTether, {0}, 3.0, 0.2, -0.1, 0.3);
    AddRestraint(kDistance, {1, 2}, 5.0, 1.3);
    AddRestraint(kAngle, {2, 0, 3}, 2.0, 1.7);
    AddRestraint(kTorsion, {2, 0, 1, 3}, 1.5, 2.5);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    EXPECT_GT(ComResults.rTetherRestraintEnergy, 0.0);
    EXPECT_GT(ComResults.rStretchRestraintEnergy, 0.0);
    EXPECT_GT(ComResults.rBendRestraintEnergy, 0.0);
    EXPECT_GT(ComResults.rTorsionRestraintEnergy, 0.0);
    ExpectMatchesDifferences();
  }
}

TEST_F(Assembly, OneTaskAtomHasAZeroRow) {
  JobSpec spec = Tight(4, {{9, 0.1, 0.2, 0.3}});
  spec.charge = -1;
  Prepare(spec);
  gradient.assign(3, 7.0);
  ASSERT_EQ(RunSinglePoint([] { gradient.assign(3, 7.0); }), 0u) << Texts();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(gradient[c], 0.0);
}

// Water with its second hydrogen outside the quantum region.
TEST_F(Assembly, MixedModelsNeedThePointChargeTerm) {
  static int calls;
  for (bool slot : {false, true}) {
    SCOPED_TRACE(slot);
    JobSpec spec = Tight(4, Distorted("water"));
    spec.charge = -1;  // the hydroxide ion in the field of the outer hydrogen
    Prepare(spec);
    atom[2].unselected = 1;
    atom[2].charge = 0.3;
    SelectedAtoms = FreeAtoms = 2;
    task->indexreal = {1, 2};
    task->iatend = 2;
    AtomIndex[2] = -1;
    gradient.assign(6, 0.0);
    calls = 0;
    if (slot)
      gGradientSeams.NNDOClassicalCoreDerivative = [](const double *, double *ax, double *, double *) {
        ++calls;
        ax[0] += 1000.0;
      };
    const EMD emd = RunSinglePoint();
    if (!slot) {
      EXPECT_EQ(emd, kEmdStepUnavailable);
      EXPECT_NE(Texts().find("point-charge gradient is not available"), std::string::npos) << Texts();
    } else {
      EXPECT_EQ(emd, 0u) << Texts();
      EXPECT_EQ(calls, 1);
      EXPECT_GT(gradient[0], 1000.0 * 23.061 - 500.0);
    }
  }
}

// Hydrogen molecules have fewer orbital pairs than one work block of the NDDO terms.
TEST_F(Assembly, MoleculesSmallerThanAWorkBlock) {
  for (int method : {4, 7, 10, 5, 3}) {
    SCOPED_TRACE(method);
    Prepare(Tight(method, {{1, 0.0, 0.0, 0.0}, {1, 0.1, -0.2, 0.72}}));
    std::vector<size_t> before;
    ASSERT_EQ(RunSinglePoint([&] { before = ScfSizes(); }), 0u) << Texts();
    EXPECT_EQ(ScfSizes(), before);
    ExpectMatchesDifferences();
  }
}

TEST_F(Assembly, TheScfArraysComeBackAtTheirSizes) {
  JobSpec spec = Tight(10, Distorted("chloromethane"));
  spec.uhf = true;
  Prepare(spec);
  std::vector<size_t> before;
  ASSERT_EQ(RunSinglePoint([&] { before = ScfSizes(); }), 0u) << Texts();
  EXPECT_EQ(ScfSizes(), before);
  EXPECT_TRUE(gx.empty() && gy.empty() && gz.empty() && dhdx.empty());
  const double E = et;
  const std::vector<double> first = gradient;
  EXPECT_NEAR(Energy(), E, 1e-6);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(gradient[i], first[i], 1e-5);
}

// The debug listing takes the stored path of the gradient (whole derivative matrices); without
// it, s,p atoms of the NDDO methods go pair by pair (AM1 here, closed shell and UHF), while d
// atoms (MNDO/d) and MINDO/3 take the stored path either way. The listing's run repeats the SCF
// from the first run's density: the pair-by-pair cases agree to what that leaves (a few 1e-6).
TEST_F(Assembly, DebugListingLeavesTheGradient) {
  const struct {
    int method;
    const char *molecule;
    bool uhf;
    int multiplicity;
    double tolerance;
  } cases[] = {{10, "hydrogen_sulfide", false, 1, 1e-6},
               {3, "hydrogen_sulfide", false, 1, 1e-6},
               {5, "hydrogen_sulfide", false, 1, 1e-5},
               {5, "methyl_radical", true, 2, 1e-5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << " " << c.molecule << (c.uhf ? " UHF" : ""));
    JobSpec spec = Tight(c.method, Distorted(c.molecule));
    spec.uhf = c.uhf;
    spec.multiplicity = c.multiplicity;
    Prepare(spec);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    const std::vector<double> quiet = gradient;
    debug = 1;
    Energy();
    debug = 0;
    for (size_t i = 0; i < quiet.size(); ++i) EXPECT_NEAR(gradient[i], quiet[i], c.tolerance);
    const std::string texts = Texts();
    for (const char *title : {"got in FormMyGradient", "Derivatives of Total Energy with Respect to",
                              "Derivatives of Core Hamitonian Matrix", "Derivative of Fock Matrix",
                              "Derivative of Core-Core Interaction"})
      EXPECT_NE(texts.find(title), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace gradient_test
