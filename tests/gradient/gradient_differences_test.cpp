// The analytic gradient of whole SCF runs against central differences of the SCF energy, for
// every NDDO method and MINDO/3, restricted and unrestricted, with s, p and d atoms, pairs on the
// z axis and the boron sets of the AM1-type core-core terms; the gradient of an isolated molecule
// sums to zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/scf/cindo_fock.hpp"

namespace gradient_test {
namespace {

struct Case {
  const char *label;
  const char *method;
  std::vector<XyzAtom> atoms;
  bool uhf = false;
  int multiplicity = 1;
};

// A molecule of the fixtures, distorted.
Case Fixture(const char *method, const char *name, bool uhf = false, int multiplicity = 1) {
  return Case{name, method, Distorted(name), uhf, multiplicity};
}

// Hydrogen cyanide on the z axis: every pair lies on it, in both directions.
std::vector<XyzAtom> LinearHcn() { return {{1, 0, 0, -1.07}, {6, 0, 0, 0}, {7, 0, 0, 1.16}}; }
// Hydrogen sulfide and water with one hydrogen straight above the heavy atom.
std::vector<XyzAtom> HydrideOnAxis(int z, double r) {
  return {{z, 0.02, -0.03, 0.0}, {1, 0.02, -0.03, r}, {1, 0.9 * r, 0.1, -0.3 * r}};
}
// HSCl with the S-Cl bond on the z axis: a pair of two atoms with d orbitals on the axis.
std::vector<XyzAtom> SulfenylChlorideOnAxis() { return {{16, 0.1, 0.2, 0.0}, {17, 0.1, 0.2, -2.05}, {1, 1.3, 0.3, 0.4}}; }
// F-B(CH3)-OH: boron meets hydrogen, carbon, fluorine and oxygen partners.
std::vector<XyzAtom> Fluoroboranol() {
  std::vector<XyzAtom> atoms = {{5, 0.0, 0.0, 0.0},     {9, 1.33, 0.05, 0.02},   {6, -0.80, 1.32, 0.03},
                                {8, -0.71, -1.19, -0.04}, {1, -0.20, -2.01, 0.10}, {1, -0.15, 2.20, 0.05},
                                {1, -1.45, 1.35, 0.90},   {1, -1.40, 1.40, -0.88}};
  return atoms;
}

class Differences : public GradientJob, public ::testing::WithParamInterface<Case> {};

TEST_P(Differences, AnalyticGradientMatchesTheEnergy) {
  const Case &c = GetParam();
  JobSpec spec = Tight(scf_test::MethodCode(c.method), c.atoms);
  spec.uhf = c.uhf;
  spec.multiplicity = c.multiplicity;
  Prepare(spec);
  for (AtomRecord &a : atom)
    if (a.mass == 0.0 && a.atnum == 5) a.mass = 10.81;
  ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
  ASSERT_EQ(fScfConverged, 1);
  ExpectTranslationalInvariance();
  ExpectMatchesDifferences();
}

INSTANTIATE_TEST_SUITE_P(
    Nddo, Differences,
    ::testing::Values(Fixture("MNDO", "water"), Fixture("AM1", "water"), Fixture("PM3", "water"),
                      Fixture("RM1", "water"), Fixture("MNDOD", "water"), Fixture("MINDO3", "water"),
                      Fixture("MNDO", "ammonia"), Fixture("MINDO3", "ammonia"), Fixture("PM3", "formic_acid"),
                      Fixture("AM1", "acetonitrile"), Fixture("MINDO3", "formaldehyde"),
                      Fixture("AM1", "hydrogen_sulfide"), Fixture("PM3", "chloromethane"),
                      Fixture("MNDOD", "hydrogen_sulfide"), Fixture("MNDOD", "chloromethane"),
                      Fixture("MNDOD", "phosphine"), Fixture("MNDOD", "dimethyl_sulfide"),
                      Fixture("MNDOD", "bromomethane"), Fixture("MNDO", "water", true),
                      Fixture("MNDO", "methyl_radical", true, 2), Fixture("AM1", "methyl_radical", true, 2),
                      Fixture("PM3", "methyl_radical", true, 2), Fixture("RM1", "methyl_radical", true, 2),
                      Fixture("MNDOD", "methyl_radical", true, 2), Fixture("MINDO3", "methyl_radical", true, 2),
                      Case{"hcn_on_axis", "MNDO", LinearHcn()}, Case{"hcn_on_axis", "MINDO3", LinearHcn()},
                      Case{"hcn_on_axis", "MNDOD", LinearHcn()},
                      Case{"water_on_axis", "AM1", HydrideOnAxis(8, 0.96)},
                      Case{"h2s_on_axis", "MNDOD", HydrideOnAxis(16, 1.34)},
                      Case{"hscl_on_axis", "MNDOD", SulfenylChlorideOnAxis()},
                      Case{"fluoroboranol", "AM1", Fluoroboranol()}),
    [](const ::testing::TestParamInfo<Case> &info) {
      return std::string(info.param.label) + "_" + info.param.method + (info.param.uhf ? "_uhf" : "");
    });

// The CNDO/INDO/ZINDO family with the core-Hamiltonian terms of its own subsystem: ZINDO/S
// (Mataga-Nishimoto gammas), and CNDO and INDO, whose gammas and core attractions are the
// Slater s-density Coulomb integrals (exact to 1e-12, their derivative terms checked to 1e-8
// hartree/bohr in the integrals' own tests). The whole SCF holds 2e-6 of the five-point
// difference of the energy (with a floor of 1e-7 for components near zero); what is left at
// 1e-6 moves with the SCF's convergence aids, not with the integrals.
TEST_F(GradientJob, GammaFamilyMatchesTheEnergy) {
  const struct {
    int method;
    bool uhf;
    double absolute, relative;
  } cases[] = {{9, false, 1e-7, 2e-6}, {1, true, 1e-7, 2e-6}, {2, false, 1e-7, 2e-6}, {1, false, 1e-7, 2e-6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    InstallGammaFamily();
    gGradientSeams.CoreDerivatives = CoreDerivatives;
    gGradientSeams.INDOSCoreDerivatives = INDOSCoreDerivatives;
    JobSpec spec = Tight(c.method, Distorted("formaldehyde"));
    spec.uhf = c.uhf;
    Prepare(spec);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    if (c.method == 9) ExpectTranslationalInvariance();
    ExpectMatchesDifferences(c.absolute, c.relative);
  }
}

}  // namespace
}  // namespace gradient_test
