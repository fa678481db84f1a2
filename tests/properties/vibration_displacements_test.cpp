// The force matrix of a real SCF, built from displaced SCF runs: dummy atoms among the real ones,
// and displaced runs that do not converge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gradient/gradient_job_fixture.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/results_state.hpp"

namespace gradient_test {
namespace {

constexpr double kMdynPerKcal = 0.00695125;  // kcal/(mol A^2) to mdyn/A

class Displacements : public GradientJob {
 protected:
  void TearDown() override {
    ResetVibrationState();
    ResetSpectraState();
    GradientJob::TearDown();
  }

  // The job up to its reference SCF as the driver runs a vibrational analysis.
  void Reference(const JobSpec &spec) {
    Prepare(spec);
    ComputeInfo.nCalType = 4;
    QuantumInfo.fRecalculate = 1;
    for (AtomRecord &a : atom)
      if (a.atnum == 0) a.mass = 1.0;
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
  }
  bool Analyse() {
    return RunInErrorFrame("vibtest", __LINE__, [] { VibrationAnalysis(); });
  }

  size_t Count(const std::string &text) {
    const std::string t = Texts();
    size_t n = 0;
    for (size_t at = t.find(text); at != std::string::npos; at = t.find(text, at + 1)) ++n;
    return n;
  }

  // The second derivatives of the energy (kcal/(mol A^2)) over the coordinates of the given
  // atoms (0-based indexes), by central differences of the energy itself.
  std::vector<double> EnergyHessian(const std::vector<int> &atoms, double h) {
    const size_t T = 3 * atoms.size();
    std::vector<double> H(T * T);
    const auto coord = [&](size_t r) -> double & { return datom[3 * static_cast<size_t>(atoms[r / 3]) + r % 3]; };
    const double E0 = Energy();
    for (size_t r = 0; r < T; ++r)
      for (size_t k = r; k < T; ++k) {
        const double sr[4] = {h, h, -h, -h}, sk[4] = {h, -h, h, -h};
        double e[4];
        for (int m = 0; m < 4; ++m) {
          if (k == r && (m == 1 || m == 2)) {
            e[m] = E0;
            continue;
          }
          coord(r) += sr[m];
          coord(k) += sk[m];
          e[m] = Energy();
          coord(r) -= sr[m];
          coord(k) -= sk[m];
        }
        H[r * T + k] = H[k * T + r] = (e[0] - e[1] - e[2] + e[3]) / (4 * h * h);
      }
    return H;
  }
};

// Water (MNDO) with dummy atoms (atomic number 0) at several places of the task: the force
// matrix belongs to the three real atoms, column by column, as the second derivatives of the
// energy say (within 1e-3 mdyn/A: both sides are differences, of steps 1/120 and 0.005 A).
TEST_F(Displacements, DummyAtomsLeaveEveryColumnInPlace) {
  const std::vector<XyzAtom> water = Distorted("water");
  const XyzAtom dummy{0, 1.0, 1.0, 1.0};
  const struct {
    const char *label;
    std::vector<XyzAtom> atoms;
    std::vector<int> real;
  } cases[] = {
      {"none", {water[0], water[1], water[2]}, {0, 1, 2}},
      {"first", {dummy, water[0], water[1], water[2]}, {1, 2, 3}},
      {"second", {water[0], dummy, water[1], water[2]}, {0, 2, 3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    JobSpec spec = Tight(4, c.atoms);
    spec.convergence = 1e-5;
    Reference(spec);
    ASSERT_TRUE(Analyse()) << Texts();
    ASSERT_EQ(TotalCoords, 9);
    const std::vector<double> H = EnergyHessian(c.real, 0.005);
    for (size_t r = 0; r < 9; ++r)
      for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(format[r * 9 + k], H[r * 9 + k] * kMdynPerKcal, 1e-3) << r << " " << k;
  }
}

// Displaced SCF runs cut short by the iteration limit: each one says so, the analysis ends with
// a warning that its spectrum is not reliable (again when the kept matrix is analysed anew), and
// the results record's convergence flag is clear. With room to converge nothing is said and the
// flag is set.
TEST_F(Displacements, EveryDisplacedScfThatFailsIsReported) {
  for (int iterations : {200, 2}) {
    SCOPED_TRACE(iterations);
    JobSpec spec = Tight(4, Distorted("water"));
    spec.convergence = 1e-5;
    Reference(spec);
    QuantumInfo.nIterations = iterations;
    ASSERT_TRUE(Analyse()) << Texts();
    const size_t each = Count("; the force constants of that coordinate are not reliable.");
    const size_t summary = Count("of this vibrational spectrum are not reliable");
    if (iterations == 200) {
      EXPECT_EQ(each, 0u) << Texts();
      EXPECT_EQ(summary, 0u);
      EXPECT_EQ(ComResults.fConverged, 1);
    } else {
      EXPECT_EQ(each, 18u) << Texts();
      EXPECT_EQ(summary, 1u) << Texts();
      EXPECT_NE(Texts().find("18 of the 18 displaced SCF"), std::string::npos) << Texts();
      EXPECT_EQ(ComResults.fConverged, 0);
      // A second analysis of the kept matrix (other masses, say) says it again.
      QuantumInfo.fRecalculate = 0;
      ComResults.fConverged = 1;
      ASSERT_TRUE(Analyse()) << Texts();
      EXPECT_EQ(Count("of this vibrational spectrum are not reliable"), 2u);
      EXPECT_EQ(ComResults.fConverged, 0);
    }
  }
}

}  // namespace
}  // namespace gradient_test
