// AddResponseGradient with a held orientation: the orientation turns with the molecule, so the
// whole gradient it returns carries no net torque, while its net force is that of the same
// contraction without the hold. A Z that does not turn with the molecule (fixed numbers here)
// and a gradient in place with a turn added give both a torque to remove.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/gradient/orbital_response.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace gradient_test {
namespace {

// Net force and net torque about the centroid of g over the molecule's atoms.
void ForceAndTorque(const std::vector<double> &g, double force[3], double torque[3]) {
  const size_t n = static_cast<size_t>(natoms);
  double c[3] = {0, 0, 0};
  for (size_t a = 0; a < n; ++a)
    for (int k = 0; k < 3; ++k) c[k] += datom[3 * a + k] / static_cast<double>(n);
  for (int k = 0; k < 3; ++k) force[k] = torque[k] = 0.0;
  for (size_t a = 0; a < n; ++a) {
    const double r[3] = {datom[3 * a] - c[0], datom[3 * a + 1] - c[1], datom[3 * a + 2] - c[2]};
    const double *d = &g[3 * a];
    for (int k = 0; k < 3; ++k) force[k] += d[k];
    torque[0] += r[1] * d[2] - r[2] * d[1];
    torque[1] += r[2] * d[0] - r[0] * d[2];
    torque[2] += r[0] * d[1] - r[1] * d[0];
  }
}

TEST_F(GradientJob, HeldOrientationLeavesNoNetTorque) {
  Prepare(Tight(scf_test::MethodCode("AM1"), Distorted("formaldehyde")));
  ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
  ASSERT_EQ(fScfConverged, 1);
  const int T = TotalOrbitals;
  const size_t N = static_cast<size_t>(T) * T;
  std::vector<double> Z(N);
  for (int a = 0; a < T; ++a)
    for (int b = 0; b <= a; ++b) Z[static_cast<size_t>(a) * T + b] = Z[static_cast<size_t>(b) * T + a] =
        0.01 * std::sin(1.0 + 0.7 * a + 1.3 * b);
  // The gradient in place with a turn about the z axis added (3 kcal/(mol A) per A from the axis).
  std::vector<double> start = gradient;
  for (int a = 0; a < natoms; ++a) {
    start[3 * a] += -3.0 * datom[3 * a + 1];
    start[3 * a + 1] += 3.0 * datom[3 * a];
  }
  const std::vector<double> P = ptot;
  std::vector<double> results[2];
  for (const bool held : {false, true}) {
    gradient = start;
    ASSERT_TRUE(RunInErrorFrame("responsetest", __LINE__,
                                [&] { orbital_response::AddResponseGradient(P.data(), Z.data(), nullptr, nullptr, held); }))
        << Texts();
    results[held ? 1 : 0] = gradient;
  }
  double freeForce[3], freeTorque[3], heldForce[3], heldTorque[3];
  ForceAndTorque(results[0], freeForce, freeTorque);
  ForceAndTorque(results[1], heldForce, heldTorque);
  // Without the hold the torque stays (the check below could not fail otherwise).
  EXPECT_GT(std::hypot(freeTorque[0], freeTorque[1], freeTorque[2]), 1.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(heldTorque[k], 0.0, 1e-9) << "axis " << k;
    EXPECT_NEAR(heldForce[k], freeForce[k], 1e-9) << "axis " << k;
  }
}

}  // namespace
}  // namespace gradient_test
