// CNDO/INDO Fock matrices against the full tensor of atomic-orbital integrals (gamma for every
// (mu mu|nu nu), with INDO's one-centre exchange integrals of Li to F), the first-cycle guess and
// the alpha/beta perturbation of unrestricted runs.
#include <random>

#include "scf_job_fixture.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {
namespace {

class CindoFock : public ScfJob {
 protected:
  // The set-up of a job of the given method on the atoms (Angstrom), and its gamma matrix.
  void SetUpJob(int method, const std::vector<XyzAtom> &atoms, int multiplicity = 1, bool uhf = false) {
    JobSpec spec;
    spec.method = method;
    spec.atoms = atoms;
    spec.multiplicity = multiplicity;
    spec.uhf = uhf;
    Prepare(spec);
    ASSERT_TRUE(RunInErrorFrame("cindofock", __LINE__, [] { maincalc(); })) << Texts();
    n_ = TotalOrbitals;
    g_.assign(static_cast<size_t>(n_) * n_, 0.0);
    FormCoulombIntegral(g_.data(), n_, n_);
  }
  double At(const std::vector<double> &m, int i, int j) const { return m[static_cast<size_t>(i) * n_ + j]; }

  std::vector<double> Tensor(bool indo) const {
    const size_t n = static_cast<size_t>(n_);
    std::vector<double> I(n * n * n * n, 0.0);
    auto at = [&](int a, int b, int c, int d) -> double & { return I[((a * n + b) * n + c) * n + d]; };
    for (int m = 0; m < n_; ++m)
      for (int v = 0; v < n_; ++v) at(m, m, v, v) = At(g_, m, v);
    for (int k = 0; indo && k < SelectedAtoms; ++k) {
      const AtomParams &p = TaskAtomParam(k);
      if (p.slot < 3 || p.slot > 9) continue;
      const int s = molorb->icolb[k] - 1;
      const double F0 = At(g_, s, s), G1 = p.cindo[kG1], F2 = p.cindo[kG2];
      for (int a = 1; a <= 3; ++a) {
        const int x = s + a;
        at(s, x, s, x) = at(x, s, x, s) = at(s, x, x, s) = at(x, s, s, x) = G1 / 3;
        at(x, x, x, x) = F0 + 4 * F2 / 25;
        for (int b = 1; b <= 3; ++b) {
          if (b == a) continue;
          const int y = s + b;
          at(x, x, y, y) = F0 - 2 * F2 / 25;
          at(x, y, x, y) = at(x, y, y, x) = 3 * F2 / 25;
        }
      }
    }
    return I;
  }
  std::vector<double> Random(std::mt19937 &rng, double scale) const {
    std::uniform_real_distribution<double> u(-scale, scale);
    std::vector<double> M(static_cast<size_t>(n_) * n_);
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j <= i; ++j) M[static_cast<size_t>(i) * n_ + j] = M[static_cast<size_t>(j) * n_ + i] = u(rng);
    return M;
  }

  int n_ = 0;
  std::vector<double> g_;
};

TEST_F(CindoFock, AgainstTheIntegralTensor) {
  // Lithium, fluorine, carbon, oxygen and hydrogen, and for CNDO a chlorine (INDO, which has no
  // parameters beyond fluorine, takes a second hydrogen there).
  std::vector<XyzAtom> atoms = {{3, 0, 0, 0}, {9, 0, 0, 2.2}, {6, 1.9, 0.2, 0.1}, {8, 2.3, 1.3, 0.4},
                                {1, -0.9, 0.3, -0.5}, {17, -0.5, -1.8, 0.9}};
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    if (method == 2) atoms.back().z = 1;
    SetUpJob(method, atoms);
    ASSERT_FALSE(HasFatalFailure());
    std::mt19937 rng(5);
    const std::vector<double> H = Random(rng, 0.5), Pa = Random(rng, 0.4), Pb = Random(rng, 0.3);
    std::vector<double> Pt = Pa;
    for (size_t k = 0; k < Pt.size(); ++k) Pt[k] += Pb[k];
    const std::vector<double> I = Tensor(method == 2);
    const size_t n = static_cast<size_t>(n_);
    for (const std::vector<double> *P : {&Pa, &Pb}) {
      std::vector<double> F = H;
      FormFock(F.data(), Pt.data(), P->data(), g_.data());
      for (int m = 0; m < n_; ++m)
        for (int v = 0; v < n_; ++v) {
          double ref = At(H, m, v);
          for (int l = 0; l < n_; ++l)
            for (int s = 0; s < n_; ++s)
              ref += At(Pt, l, s) * I[((m * n + v) * n + l) * n + s] - At(*P, l, s) * I[((m * n + l) * n + v) * n + s];
          EXPECT_NEAR(At(F, m, v), ref, 1e-13) << m << " " << v;
        }
    }
    // Zero densities leave the core Hamiltonian.
    const std::vector<double> zero(n * n, 0.0);
    std::vector<double> F = H;
    FormFock(F.data(), zero.data(), zero.data(), g_.data());
    EXPECT_EQ(F, H);
  }
}

TEST_F(CindoFock, FirstCycleGuessAndUnrestrictedPerturbation) {
  SetUpJob(1, {{6, 0, 0, 0}, {1, 0, 0, 1.1}, {1, 0, 1.1, 0}});
  std::mt19937 rng(9);
  const std::vector<double> H = Random(rng, 0.5);
  const std::vector<double> h = {-0.7, -0.4, -0.41, -0.42, -0.3, -0.31};
  const double sign[6] = {1, 1, -1, -1, 1, 1};
  for (int run : {0, 1}) {
    NumScfIter = run;
    std::vector<double> F = H;
    GuessFock(h.data(), F.data());
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        EXPECT_EQ(At(F, i, j), i != j ? At(H, i, j) : h[i] + (run == 0 ? sign[i] * 1e-7 : 0.0)) << run;
  }
  // Restricted: nothing; unrestricted with equal counts: +-1e-5 on the first cycle of the first run.
  const auto perturbed = [&](int cycle, int run) {
    std::vector<double> Fa = H, Fb = H;
    NumScfIter = run;
    PerturbFockAB(Fa.data(), Fb.data(), cycle);
    return std::make_pair(Fa, Fb);
  };
  EXPECT_EQ(perturbed(1, 0).first, H);
  SetUpJob(1, {{6, 0, 0, 0}, {1, 0, 0, 1.1}, {1, 0, 1.1, 0}}, 1, true);
  auto [Fa, Fb] = perturbed(1, 0);
  for (int i = 0; i < n_; ++i) {
    EXPECT_EQ(At(Fa, i, i), At(H, i, i) + (i % 2 == 0 ? 1e-5 : -1e-5));
    EXPECT_EQ(At(Fb, i, i), At(H, i, i) - (i % 2 == 0 ? 1e-5 : -1e-5));
  }
  EXPECT_EQ(perturbed(2, 0).first, H);
  EXPECT_EQ(perturbed(1, 1).first, H);
  SetUpJob(1, {{6, 0, 0, 0}, {1, 0, 0, 1.1}, {1, 0, 1.1, 0}, {1, 1.0, 0.0, 0}}, 2, true);
  std::vector<double> Ha = Random(rng, 0.5), Hb = Ha;
  NumScfIter = 0;
  PerturbFockAB(Ha.data(), Hb.data(), 1);
  EXPECT_EQ(Ha, Hb);  // unequal alpha and beta counts: no perturbation
}

}  // namespace
}  // namespace scf_test
