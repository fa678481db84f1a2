// A density turned into another frame is the same charge seen from that frame: every block of
// every atom pair, as a function of the directions u (first atom) and v (second atom) through
// the real s, p and d angular functions, takes at (u, v) the value the density had at
// (R^T u, R^T v). The angular functions here are the textbook ones, not the turn's own algebra.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "scf_job_fixture.hpp"
#include "semiempirical/scf/symmetry_images.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

// s; p as x, y, z; d as z2, xz, yz, x2-y2, xy (real spherical harmonics of one norm) at the unit
// vector u.
std::vector<double> Angular(const Vec &u, int count) {
  const double x = u[0], y = u[1], z = u[2], r3 = std::sqrt(3.0);
  std::vector<double> f = {1.0};
  if (count >= 4) f.insert(f.end(), {x, y, z});
  if (count >= 9) f.insert(f.end(), {(3 * z * z - 1) / 2, r3 * x * z, r3 * y * z, r3 / 2 * (x * x - y * y), r3 * x * y});
  return f;
}

Vec TransposeTimes(const Mat &R, const Vec &u) {
  Vec t{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < 3; ++k) t[i] += R[3 * k + i] * u[k];
  return t;
}

class DensityTurn : public ScfJob {};

TEST_F(DensityTurn, TurnedDensityIsTheSameChargeSeenFromTheTurnedFrame) {
  JobSpec spec;
  spec.method = MethodCode("MNDOD");
  spec.atoms = ReadXyz(GeometryPath("chloromethane"));
  Prepare(spec);
  ASSERT_EQ(RunSinglePoint(), 0u);
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  ASSERT_GT(T, 0);
  struct Block {
    size_t first;
    int count;
  };
  std::vector<Block> blocks;
  for (int k = 0; k < natoms; ++k) {
    const int first = molorb->icolb[static_cast<size_t>(k)] - 1;
    blocks.push_back({static_cast<size_t>(first), molorb->icole[static_cast<size_t>(k)] - first});
  }
  ASSERT_EQ(blocks[1].count, 9);  // chlorine's d shell
  ASSERT_EQ(blocks[0].count, 4);

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> P(Tn * Tn);
  for (size_t i = 0; i < Tn; ++i)
    for (size_t j = 0; j <= i; ++j) P[i * Tn + j] = P[j * Tn + i] = uniform(rng);
  const auto unit = [&] {
    Vec u{uniform(rng), uniform(rng), uniform(rng)};
    const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double &c : u) c /= n;
    return u;
  };
  // The block of atoms a and b of density D at directions u and v.
  const auto value = [&](const std::vector<double> &D, const Block &a, const Block &b, const Vec &u, const Vec &v) {
    const std::vector<double> fa = Angular(u, a.count), fb = Angular(v, b.count);
    double s = 0.0;
    for (size_t i = 0; i < fa.size(); ++i)
      for (size_t j = 0; j < fb.size(); ++j) s += fa[i] * D[(a.first + i) * Tn + b.first + j] * fb[j];
    return s;
  };

  // A proper turn (about an oblique axis) and an improper one (that turn after a mirror in xy).
  const double c = std::cos(0.83), s = std::sin(0.83);
  const Vec n = {0.36, -0.48, 0.8};
  Mat proper{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) {
      const double cross = i == j ? 0.0 : ((j + 3 - i) % 3 == 1 ? -1.0 : 1.0) * n[3 - i - j];
      proper[3 * i + j] = (i == j ? c : 0.0) + (1 - c) * n[i] * n[j] + s * cross;
    }
  Mat improper = proper;
  for (size_t i = 0; i < 3; ++i) improper[3 * i + 2] = -improper[3 * i + 2];
  for (const Mat &R : {proper, improper}) {
    std::vector<double> out;
    TurnedDensity(R, P, out);
    ASSERT_EQ(out.size(), P.size());
    for (const Block &a : blocks)
      for (const Block &b : blocks)
        for (int trial = 0; trial < 3; ++trial) {
          const Vec u = unit(), v = unit();
          EXPECT_NEAR(value(out, a, b, u, v), value(P, a, b, TransposeTimes(R, u), TransposeTimes(R, v)), 1e-12)
              << "block " << a.first << "," << b.first;
        }
  }
}

}  // namespace
}  // namespace scf_test
