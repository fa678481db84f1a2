// The CNDO/INDO transform on a hand-made gamma matrix: its one-centre integrals by method, the
// two-centre Coulomb sum, atoms with d orbitals and the position of the atoms after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "ci_job_fixture.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace ci_test {
namespace {

class GammaIntegrals : public ::testing::Test {
 protected:
  // Atoms with the given orbital counts (1, 4 or 9) in task order, a symmetric gamma matrix of
  // random positive values, and per atom an INDO row with its own G1 and F2.
  void Build(int method, const std::vector<int> &counts) {
    extra->method = method;
    const int n = static_cast<int>(counts.size());
    natoms = SelectedAtoms = n;
    atom.assign(static_cast<size_t>(n), AtomRecord{});
    task->indexreal.clear();
    molorb->icolb.assign(static_cast<size_t>(n), 0);
    molorb->icole.assign(static_cast<size_t>(n), 0);
    atomParams.assign(static_cast<size_t>(n), AtomParams{});
    rows_.assign(static_cast<size_t>(n), std::vector<double>(CINDO_WIDTH, 0.0));
    int next = 1;
    for (int i = 0; i < n; ++i) {
      atom[i].atnum = counts[i] == 1 ? 1 : counts[i] == 4 ? 6 : 16;
      task->indexreal.push_back(i + 1);
      molorb->icolb[i] = next;
      molorb->icole[i] = next + counts[i] - 1;
      next += counts[i];
      rows_[i][kG1] = 0.2 + 0.05 * i;
      rows_[i][kG2] = 0.1 + 0.03 * i;
      atomParams[i].cindo = rows_[i].data();
      atomParams[i].natorb = counts[i];
    }
    T_ = next - 1;
    TotalOrbitals = T_;
    task->iatbegin = 1;
    task->iatend = n;
    task->icolbegin = 1;
    std::mt19937 gen(13);
    std::uniform_real_distribution<double> u(0.2, 0.6);
    gamma_.assign(static_cast<size_t>(T_) * T_, 0.0);
    for (int a = 0; a < T_; ++a)
      for (int b = 0; b <= a; ++b) gamma_[a * T_ + b] = gamma_[b * T_ + a] = u(gen);
  }
  void TearDown() override {
    gScfSeams = ScfSeams{};
    ResetCIIntegralState();
    ResetMoleculeState();
    ResetOrbitalMap();
    ResetAtomParams();
  }

  double Gamma(int a, int b) const { return gamma_[a * T_ + b]; }

  // The atomic-orbital tensor these methods imply.
  AoTensor Tensor() const {
    AoTensor I(T_);
    const int n = SelectedAtoms;
    const bool cndo = extra->method == 1;
    for (int A = 0; A < n; ++A) {
      const int a0 = molorb->icolb[A] - 1, a1 = molorb->icole[A];
      for (int B = 0; B < n; ++B)
        if (B != A)
          for (int mu = a0; mu < a1; ++mu)
            for (int la = molorb->icolb[B] - 1; la < molorb->icole[B]; ++la) I.Set(mu, mu, la, la, Gamma(mu, la));
      const double F0 = Gamma(a0, a0);
      const double G1 = cndo ? 0.00001 : rows_[A][kG1], F2 = cndo ? 0.00001 : rows_[A][kG2];
      for (int mu = a0; mu < a1; ++mu)
        for (int la = a0; la < a1; ++la)
          if (mu - a0 >= 4 || la - a0 >= 4) I.Set(mu, mu, la, la, Gamma(mu, la));
      I.Set(a0, a0, a0, a0, F0);
      if (a1 - a0 < 4) continue;
      for (int p = a0 + 1; p <= a0 + 3; ++p) {
        I.Set(a0, a0, p, p, F0);
        I.Set(p, p, p, p, F0 + 4 * F2 / 25);
        I.Set(a0, p, a0, p, G1 / 3);
        for (int q = a0 + 1; q <= a0 + 3; ++q)
          if (q != p) {
            I.Set(p, p, q, q, F0 - 2 * F2 / 25);
            I.Set(p, q, p, q, 3 * F2 / 25);
          }
      }
    }
    return I;
  }

  double Transform(const double *p, const double *q, const double *r, const double *s) const {
    double out = -1;
    EXPECT_EQ(CIIntegrals(p, q, r, s, gamma_.data(), &out, T_), 1);
    return out;
  }
  std::vector<double> Unit(int i) const {
    std::vector<double> e(static_cast<size_t>(T_), 0.0);
    e[i] = 1.0;
    return e;
  }

  int T_ = 0;
  std::vector<double> gamma_;
  std::vector<std::vector<double>> rows_;
};

TEST_F(GammaIntegrals, EqualTheTransformedAtomicOrbitalIntegrals) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    Build(method, {4, 9, 1, 4, 1});
    AoTensor I = Tensor();
    const auto v = RandomVectors(T_, 4, 21);
    const double *p = v[0].data(), *q = v[1].data(), *r = v[2].data(), *s = v[3].data();
    for (const auto &c : {std::array<const double *, 4>{p, q, r, s}, {p, p, q, q}, {r, s, r, s}, {s, s, s, s}}) {
      const double ref = I.Contract(c[0], c[1], c[2], c[3]);
      EXPECT_NEAR(Transform(c[0], c[1], c[2], c[3]), ref, 1e-12 * std::max(1.0, std::fabs(ref)));
    }
    EXPECT_NEAR(Transform(q, p, s, r), Transform(p, q, r, s), 1e-13);
    EXPECT_NEAR(Transform(r, s, p, q), Transform(p, q, r, s), 1e-13);
  }
}

// CNDO keeps 0.00001 in place of G1 and F2, so its exchange integrals over s and p are small but
// not zero; INDO takes the atom's own.
TEST_F(GammaIntegrals, OneCentreIntegralsByMethod) {
  Build(1, {4});
  const auto s = Unit(0), x = Unit(1), y = Unit(2);
  EXPECT_DOUBLE_EQ(Transform(s.data(), x.data(), s.data(), x.data()), 0.00001 / 3);
  EXPECT_DOUBLE_EQ(Transform(x.data(), x.data(), x.data(), x.data()), Gamma(0, 0) + 4 * 0.00001 / 25);
  Build(2, {4});
  EXPECT_DOUBLE_EQ(Transform(s.data(), x.data(), s.data(), x.data()), rows_[0][kG1] / 3);
  EXPECT_DOUBLE_EQ(Transform(x.data(), y.data(), x.data(), y.data()), 3 * rows_[0][kG2] / 25);
  EXPECT_DOUBLE_EQ(Transform(x.data(), x.data(), y.data(), y.data()), Gamma(0, 0) - 2 * rows_[0][kG2] / 25);
  EXPECT_DOUBLE_EQ(Transform(s.data(), s.data(), x.data(), x.data()), Gamma(0, 0));
  // Another method code of the family's matrix has only the two-centre part.
  Build(8, {4});
  EXPECT_EQ(Transform(s.data(), s.data(), s.data(), s.data()), 0.0);
}

// Orbitals on two different atoms: the exchange integral vanishes, the Coulomb integral is the
// gamma between them; an atom after one with d orbitals is found at its own orbital.
TEST_F(GammaIntegrals, TwoCentreTermsAndAtomsAfterADShell) {
  Build(2, {9, 1});
  const auto d = Unit(4), h = Unit(9), s = Unit(0);
  EXPECT_EQ(Transform(d.data(), h.data(), d.data(), h.data()), 0.0);
  EXPECT_DOUBLE_EQ(Transform(d.data(), d.data(), h.data(), h.data()), Gamma(4, 9));
  EXPECT_DOUBLE_EQ(Transform(h.data(), h.data(), h.data(), h.data()), Gamma(9, 9));
  EXPECT_DOUBLE_EQ(Transform(d.data(), d.data(), s.data(), s.data()), Gamma(4, 0));
  // Atoms without orbitals take no part.
  atom[1].atnum = 0;
  EXPECT_EQ(Transform(h.data(), h.data(), h.data(), h.data()), 0.0);
  EXPECT_EQ(Transform(d.data(), d.data(), h.data(), h.data()), 0.0);
}

// The cache takes CNDO and INDO integrals from this transform.
TEST_F(GammaIntegrals, CacheUsesTheTransformOfTheFamily) {
  Build(2, {4, 1, 1});
  InstallCIIntegrals();
  const auto v = RandomVectors(T_, 3, 2);
  std::vector<double> C;
  for (const auto &x : v) C.insert(C.end(), x.begin(), x.end());
  MO1 = 3, MO2 = 9, MO3 = 27, MO4 = 81;
  CIijkl.assign(81, kCINotComputed);
  CICoulExchg(0, 1, 2, 1, C.data(), gamma_.data());
  EXPECT_EQ(CIijkl[0 + 2 * 3 + 1 * 9 + 1 * 27], Transform(v[0].data(), v[2].data(), v[1].data(), v[1].data()));
  EXPECT_EQ(CIijkl[0 + 1 * 3 + 2 * 9 + 1 * 27], Transform(v[0].data(), v[1].data(), v[2].data(), v[1].data()));
}

}  // namespace
}  // namespace ci_test
