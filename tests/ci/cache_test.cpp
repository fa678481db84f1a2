// The cache of molecular-orbital integrals: what one request fills, that each integral is
// transformed once per run, a new orbital set in a new run, and a value of exactly 100.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ci_job_fixture.hpp"
#include "semiempirical/setup/electron_state.hpp"

namespace ci_test {
namespace {

int gTransforms = 0;
void CountedTransform(const double *p, const double *q, const double *r, const double *s, const double *gs,
                      double *out) {
  ++gTransforms;
  MyCIIntegrals(p, q, r, s, gs, out);
}

class Cache : public CiJob {
 protected:
  // The four orbitals around the singly occupied one of the methyl radical (MNDO) as the
  // active space, and an empty cache.
  void SetUp() override {
    CiJob::SetUp();
    ASSERT_TRUE(Run(4, "methyl_radical", 2));
    const int T = TotalOrbitals;
    C_.clear();
    for (int l = NumClosedShell - 2; l <= NumClosedShell + 1; ++l) C_.insert(C_.end(), Orbital(l), Orbital(l) + T);
    gScfSeams.MyCIIntegrals = CountedTransform;
    gTransforms = 0;
    NewRun();
  }
  void NewRun() {
    MO1 = m_, MO2 = m_ * m_, MO3 = m_ * m_ * m_, MO4 = MO3 * m_;
    CIijkl.assign(static_cast<size_t>(MO4), kCINotComputed);
  }
  double Entry(int i, int j, int k, int l) const { return CIijkl[i + j * MO1 + k * MO2 + l * MO3]; }
  const double *V(int i) const { return C_.data() + static_cast<size_t>(i) * TotalOrbitals; }
  double Direct(int i, int j, int k, int l) const { return Transform(V(i), V(j), V(k), V(l)); }
  // The eight entries equal to (ij|kl) hold the same value, bit for bit.
  void ExpectImages(int i, int j, int k, int l) const {
    const double x = Entry(i, j, k, l);
    for (double y : {Entry(j, i, k, l), Entry(i, j, l, k), Entry(j, i, l, k), Entry(k, l, i, j), Entry(l, k, i, j),
                     Entry(k, l, j, i), Entry(l, k, j, i)})
      EXPECT_EQ(y, x);
  }
  void FillAll() {
    for (int a = 0; a < m_; ++a)
      for (int b = 0; b < m_; ++b)
        for (int c = 0; c < m_; ++c)
          for (int d = 0; d < m_; ++d) CICoulExchg(a, b, c, d, C_.data(), g.data());
  }
  int Filled() const {
    int n = 0;
    for (double x : CIijkl) n += x != kCINotComputed;
    return n;
  }

  const int m_ = 4;
  std::vector<double> C_;
};

TEST_F(Cache, OneRequestFillsThreeIntegralsAndTheirImages) {
  CICoulExchg(0, 1, 2, 3, C_.data(), g.data());
  EXPECT_EQ(gTransforms, 3);
  EXPECT_EQ(Entry(0, 2, 1, 3), Direct(0, 2, 1, 3));
  EXPECT_EQ(Entry(0, 1, 2, 3), Direct(0, 1, 2, 3));
  EXPECT_EQ(Entry(0, 3, 1, 2), Direct(0, 3, 1, 2));
  ExpectImages(0, 2, 1, 3);
  ExpectImages(0, 1, 2, 3);
  ExpectImages(0, 3, 1, 2);
  EXPECT_EQ(Filled(), 24);
  // The same integrals again, in another order of the request: read, not transformed.
  CICoulExchg(0, 1, 2, 3, C_.data(), g.data());
  CICoulExchg(2, 3, 0, 1, C_.data(), g.data());
  EXPECT_EQ(gTransforms, 3);
}

TEST_F(Cache, EveryIntegralOfTheActiveSpace) {
  FillAll();
  EXPECT_EQ(Filled(), MO4);
  const int transforms = gTransforms;
  // 55 distinct integrals (10 symmetric pairs of four orbitals), each transformed once.
  EXPECT_EQ(transforms, 55);
  for (int i = 0; i < m_; ++i)
    for (int j = 0; j < m_; ++j)
      for (int k = 0; k < m_; ++k)
        for (int l = 0; l < m_; ++l) {
          ExpectImages(i, j, k, l);
          EXPECT_NEAR(Entry(i, j, k, l), Direct(i, j, k, l), 1e-12);
        }
  for (int a = 0; a < m_; ++a) CICoulExchg(a, 3 - a, a, 3 - a, C_.data(), g.data());
  EXPECT_EQ(gTransforms, transforms);
}

TEST_F(Cache, ANewRunWithChangedOrbitals) {
  FillAll();
  const std::vector<double> before = CIijkl;
  // Mix the first and third orbitals: a new orbital set for a new run.
  const int T = TotalOrbitals;
  for (int e = 0; e < T; ++e) {
    const double a = C_[e], b = C_[2 * T + e];
    C_[e] = 0.8 * a + 0.6 * b;
    C_[2 * T + e] = 0.8 * b - 0.6 * a;
  }
  NewRun();
  FillAll();
  EXPECT_EQ(gTransforms, 110);
  double change = 0.0;
  for (int i = 0; i < m_; ++i)
    for (int j = 0; j < m_; ++j)
      for (int k = 0; k < m_; ++k)
        for (int l = 0; l < m_; ++l) {
          EXPECT_NEAR(Entry(i, j, k, l), Direct(i, j, k, l), 1e-12);
          change = std::max(change, std::fabs(Entry(i, j, k, l) - before[i + j * MO1 + k * MO2 + l * MO3]));
        }
  EXPECT_GT(change, 0.1);
}

// A value of exactly 100 looks like an empty entry: it is transformed again at every request
// and the entry still holds the right value.
TEST_F(Cache, AnIntegralOfExactlyOneHundred) {
  gScfSeams.MyCIIntegrals = [](const double *, const double *, const double *, const double *, const double *,
                               double *out) {
    ++gTransforms;
    *out = 100.0;
  };
  CICoulExchg(0, 1, 2, 3, C_.data(), g.data());
  CICoulExchg(0, 1, 2, 3, C_.data(), g.data());
  EXPECT_EQ(gTransforms, 6);
  EXPECT_EQ(Entry(0, 1, 2, 3), 100.0);
}

}  // namespace
}  // namespace ci_test
