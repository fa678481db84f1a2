#include "semiempirical/scf/density.hpp"

#include <cmath>
#include <vector>

#include "scf_fixture.hpp"

namespace {

class Density : public OrbitalJob {
 protected:
  // Orbitals of a 3 x 3 problem: a rotation in the (0, 1) plane and the third unit vector.
  std::vector<double> Orbitals() const {
    const double c = 0.8, s = 0.6;
    return {c, s, 0, -s, c, 0, 0, 0, 1};
  }
  std::vector<double> Build(const std::vector<double> &energies, int nOcc, int nDouble) {
    std::vector<double> sorted(3), P(9, 99.0);
    const std::vector<double> C = Orbitals();
    FormDensity(energies.data(), sorted.data(), C.data(), P.data(), 3, nOcc, nDouble, 0);
    return P;
  }
};

// sum_k w_k c_k c_k^T with weights per orbital.
std::vector<double> Expected(const std::vector<double> &C, const double w[3]) {
  std::vector<double> P(9, 0.0);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) P[j * 3 + i] += w[k] * C[k * 3 + i] * C[k * 3 + j];
  return P;
}

TEST_F(Density, ParticleAndHoleFormsAgree) {
  const std::vector<double> E = {-10.0, -5.0, 2.0};
  struct Case {
    int method, nOcc, nDouble;
    double w[3];
  } cases[] = {
      {4, 1, 1, {2, 0, 0}},  // NDDO closed shell, particle form
      {4, 2, 2, {2, 2, 0}},  // more than half occupied: hole form
      {4, 2, 1, {2, 1, 0}},  // open shell, hole form, weight (2 - occ)
      {4, 3, 3, {2, 2, 2}},  // everything occupied
      {1, 2, 1, {2, 1, 0}},  // CNDO: always the particle form
      {4, 0, 0, {0, 0, 0}},  // no electrons
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.method << " " << c.nOcc << " " << c.nDouble);
    SetOrbitals(3, c.method);
    const std::vector<double> P = Build(E, c.nOcc, c.nDouble), want = Expected(Orbitals(), c.w);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(P[i], want[i], 1e-14) << i;
    EXPECT_EQ(MAOResults->order, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(MAOResults->eigenvalues, E);
  }
  // Everything doubly occupied gives exactly 2 on the diagonal and 0 elsewhere.
  SetOrbitals(3, 4);
  const std::vector<double> P = Build(E, 3, 3);
  EXPECT_EQ(P, Identity(3, 2.0));
}

TEST_F(Density, DegenerateLevelAtTheWindowBoundIsOccupied) {
  SetOrbitals(3, 1);
  const std::vector<double> P = Build({-5.0, -5.0, 1.0}, 1, 1);
  const double w[3] = {2, 2, 0};
  const std::vector<double> want = Expected(Orbitals(), w);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(P[i], want[i], 1e-14);
  // The same level twice, apart: the occupied orbitals are not one run of columns.
  const std::vector<double> Q = Build({-5.0, 1.0, -5.0}, 1, 1);
  const double v[3] = {2, 0, 2};
  const std::vector<double> wantQ = Expected(Orbitals(), v);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(Q[i], wantQ[i], 1e-14);
}

TEST_F(Density, TotalDensityAndStartingDensities) {
  SetOrbitals(2, 1);
  std::vector<double> pa = {2.0, 0.4, 0.4, 1.0}, pb(4), ptot(4);
  FormTotalDensity(ptot.data(), pa.data(), pb.data(), 2);
  EXPECT_EQ(ptot, (std::vector<double>{2.0, 0.4, 0.4, 1.0}));
  EXPECT_EQ(pa, (std::vector<double>{1.0, 0.2, 0.2, 0.5}));

  // Unrestricted NDDO start with equal counts: alpha and beta differ by 1.1 alternately.
  SetOrbitals(2, 4, 1);
  NumScfIter = 0;
  molorb->popinit = {1.0, 0.6};
  molorb->rAlphaFraction = molorb->rBetaFraction = 0.5;
  molorb->rSpinFactor = 1.1;
  task->iatbegin = 1;
  task->iatend = 0;  // no atoms: no populations
  std::vector<double> ca(4), cb(4), o1a(4), o2a(2, 7), o1b(4), o2b(2, 7);
  pa.assign(4, 9);
  pb.assign(4, 9);
  InitializeDensity(ptot.data(), pa.data(), pb.data(), ca.data(), cb.data(), o1a.data(), o2a.data(), o1b.data(),
                    o2b.data(), 2);
  EXPECT_DOUBLE_EQ(pa[0], 0.5 * 1.1);
  EXPECT_DOUBLE_EQ(pb[0], 0.5 / 1.1);
  EXPECT_DOUBLE_EQ(pa[3], 0.3 / 1.1 * 1.0);
  EXPECT_DOUBLE_EQ(pb[3], 0.3 * 1.1);
  EXPECT_EQ(pa[1], 0.0);
  EXPECT_EQ(ca, Identity(2));
  EXPECT_EQ(o1a, pa);
  EXPECT_EQ(o1b, pb);
  EXPECT_EQ(o2a, (std::vector<double>{0, 0}));

  // A later run keeps the densities and resets only the history.
  NumScfIter = 1;
  pa = {0.7, 0.1, 0.1, 0.2};
  o2a = {5, 5};
  InitializeDensity(ptot.data(), pa.data(), pb.data(), ca.data(), cb.data(), o1a.data(), o2a.data(), o1b.data(),
                    o2b.data(), 2);
  EXPECT_EQ(pa, (std::vector<double>{0.7, 0.1, 0.1, 0.2}));
  EXPECT_EQ(o1a, pa);
  EXPECT_EQ(o2a, (std::vector<double>{0, 0}));
}

}  // namespace
