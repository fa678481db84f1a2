// The two-electron and core-core terms of the CNDO/INDO/ZINDO gradient on a small synthetic task
// (model gamma integrals, random densities) against differences of the energies they
// differentiate; the assembly of that family's gradient around the core-Hamiltonian slot.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/core_core_derivatives.hpp"
#include "semiempirical/gradient/fock_derivatives.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// Atoms of the model: 4, 1, 4 and 1 orbitals; the second one is a second task position of the
// first atom's kind only in its parameters.
constexpr int kAtoms = 4;
const int kOrbitals[kAtoms] = {4, 1, 4, 1};
const double kCores[kAtoms] = {4.0, 1.0, 6.0, 1.0};

class GammaTerms : public ::testing::Test {
 public:
  void SetUp() override {
    natoms = SelectedAtoms = kAtoms;
    atom.assign(kAtoms, AtomRecord{});
    atomParams.assign(kAtoms, AtomParams{});
    task->indexreal.clear();
    molorb->icolb.clear();
    molorb->icole.clear();
    int o = 0;
    for (int i = 0; i < kAtoms; ++i) {
      atom[i].atnum = kOrbitals[i] == 1 ? 1 : 6;
      atomParams[i].slot = atom[i].atnum;
      atomParams[i].natorb = kOrbitals[i];
      atomParams[i].core = kCores[i];
      task->indexreal.push_back(i + 1);
      molorb->icolb.push_back(o + 1);
      molorb->icolsp.push_back(o + kOrbitals[i]);
      o += kOrbitals[i];
      molorb->icole.push_back(o);
    }
    TotalOrbitals = LocalOrbitals = MaxLocalOrbitals = o;
    task->iatbegin = 1;
    task->iatend = kAtoms;
    task->icolbegin = 1;
    task->icolend = o;
    extra->method = 1;
    datom = {0.0, 0.1, 0.2, 2.1, 0.3, -0.4, 1.2, 2.3, 0.5, -1.0, 1.4, 2.2};  // bohr
    const size_t N = static_cast<size_t>(o) * o;
    s.assign(N, 0.0);
    fa.assign(N, 0.0);
    paold1.assign(N, 0.0);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> r(-0.4, 0.4);
    for (auto *P : {&Pa_, &Pb_}) {
      P->assign(N, 0.0);
      for (int i = 0; i < o; ++i)
        for (int j = 0; j <= i; ++j) (*P)[i * o + j] = (*P)[j * o + i] = (i == j ? 0.5 : 0.0) + r(gen);
    }
    P_.assign(N, 0.0);
    for (size_t q = 0; q < N; ++q) P_[q] = Pa_[q] + Pb_[q];
    for (double &c : c_) c = 0.5 + 0.3 * std::fabs(r(gen));
  }
  void TearDown() override {
    ResetMoleculeState();
    ResetJobArrays();
    ResetOrbitalMap();
    ResetNodeSplit();
    ResetAtomParams();
    ResetNddoStore();
    ResetGradientState();
    gGradientSeams = GradientSeams{};
    QuantumInfo = QuantumInfoRecord{};
    ResetErrorState();
  }

  int AtomOf(int orbital) const {
    for (int i = 0; i < kAtoms; ++i)
      if (orbital < molorb->icole[i]) return i;
    return -1;
  }
  // Model gamma between orbitals mu and lambda of different atoms: 1 / sqrt(R^2 + c), c by the
  // pair of orbital kinds (s or p).
  double Gamma(int mu, int lam, double *d = nullptr) const {
    const int A = AtomOf(mu), B = AtomOf(lam);
    const int kmu = mu - (molorb->icolb[A] - 1) > 0, klam = lam - (molorb->icolb[B] - 1) > 0;
    const double c = c_[2 * kmu + klam] + c_[2 * klam + kmu];
    double R2 = 0, v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = datom[3 * A + k] - datom[3 * B + k];
      R2 += v[k] * v[k];
    }
    const double g = 1.0 / std::sqrt(R2 + c);
    if (d)
      for (int k = 0; k < 3; ++k) d[k] = -v[k] * g * g * g;  // with respect to mu's atom
    return g;
  }
  // Fills gx, gy, gz (T x T) with the derivatives of the model gamma with respect to the row's
  // atom; zero within an atom.
  void FillStores() {
    const int T = TotalOrbitals;
    for (auto *g : {&gx, &gy, &gz}) g->assign(static_cast<size_t>(T) * T, 0.0);
    for (int mu = 0; mu < T; ++mu)
      for (int lam = 0; lam < T; ++lam) {
        if (AtomOf(mu) == AtomOf(lam)) continue;
        double d[3];
        Gamma(mu, lam, d);
        gx[mu * T + lam] = d[0];
        gy[mu * T + lam] = d[1];
        gz[mu * T + lam] = d[2];
      }
  }
  // Two-electron energy of the model: 1/2 sum over orbital pairs of different atoms of
  // gamma [P(mu,mu) P(lam,lam) - Pa(mu,lam)^2 - Pb(mu,lam)^2].
  double TwoElectron() const {
    const int T = TotalOrbitals;
    double E = 0;
    for (int mu = 0; mu < T; ++mu)
      for (int lam = 0; lam < T; ++lam) {
        if (AtomOf(mu) == AtomOf(lam)) continue;
        const size_t q = static_cast<size_t>(mu) * T + lam;
        E += 0.5 * Gamma(mu, lam) *
             (P_[static_cast<size_t>(mu) * T + mu] * P_[static_cast<size_t>(lam) * T + lam] - Pa_[q] * Pa_[q] -
              Pb_[q] * Pb_[q]);
      }
    return E;
  }
  double CorePoints() const {
    double E = 0;
    for (int A = 0; A < kAtoms; ++A)
      for (int B = 0; B < A; ++B) {
        double R2 = 0;
        for (int k = 0; k < 3; ++k) R2 += std::pow(datom[3 * A + k] - datom[3 * B + k], 2);
        E += kCores[A] * kCores[B] / std::sqrt(R2);
      }
    return E;
  }
  double CoreGammaSs() const {
    double E = 0;
    for (int A = 0; A < kAtoms; ++A)
      for (int B = 0; B < A; ++B) E += kCores[A] * kCores[B] * Gamma(molorb->icolb[A] - 1, molorb->icolb[B] - 1);
    return E;
  }

  template <class F, class G>
  void ExpectMatches(F energy, G analytic) {
    std::vector<double> acc[3];
    for (auto &a : acc) a.assign(kAtoms, 0.0);
    analytic(acc);
    const double h = 1e-5;
    for (int A = 0; A < kAtoms; ++A)
      for (int k = 0; k < 3; ++k) {
        const size_t q = 3 * static_cast<size_t>(A) + k;
        const double x = datom[q];
        datom[q] = x + h;
        const double plus = energy();
        datom[q] = x - h;
        const double minus = energy();
        datom[q] = x;
        EXPECT_NEAR(acc[k][A], (plus - minus) / (2 * h), 1e-8) << "atom " << A << " component " << k;
      }
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int A = 0; A < kAtoms; ++A) sum[k] += acc[k][A];
    for (double v : sum) EXPECT_NEAR(v, 0.0, 1e-12);
  }

  std::vector<double> P_, Pa_, Pb_;
  double c_[4];
};

TEST_F(GammaTerms, FockDerivativesOfBothSpins) {
  ExpectMatches([&] { return TwoElectron(); },
                [&](std::vector<double> *acc) {
                  std::vector<double> w[3];
                  for (auto &x : w) x.assign(static_cast<size_t>(LocalOrbitals), 0.0);
                  for (const std::vector<double> *P : {&Pa_, &Pb_}) {
                    FillStores();
                    FockDerivatives(P_.data(), P->data(), gx.data(), gy.data(), gz.data(), acc[0].data(),
                                    acc[1].data(), acc[2].data(), w[0].data(), w[1].data(), w[2].data());
                  }
                });
}

TEST_F(GammaTerms, CoreCoreOfPointCoresAndOfZindoS) {
  ExpectMatches([&] { return CorePoints(); },
                [&](std::vector<double> *acc) { CoreCoreDerivatives(acc[0].data(), acc[1].data(), acc[2].data()); });
  ExpectMatches([&] { return CoreGammaSs(); },
                [&](std::vector<double> *acc) {
                  FillStores();
                  INDOSCoreCoreDerivatives(gx.data(), gy.data(), gz.data(), acc[0].data(), acc[1].data(),
                                           acc[2].data());
                });
}

// The family's gradient: the core-Hamiltonian slot's terms, then both spins' two-electron terms
// and the point cores; a job whose slot is empty stops with the missing step's text.
TEST_F(GammaTerms, AssemblyAroundTheCoreHamiltonianSlot) {
  InstallTextSeam();
  MaxLocalAtoms = kAtoms;
  CoulombBuffer = TotalOrbitals * LocalOrbitals;
  myjob->vaoff = TotalOrbitals;
  gradient.assign(3 * kAtoms, 0.0);
  QuantumInfo.nHFMethod = 1;
  EXPECT_FALSE(RunInErrorFrame("gammaterms", __LINE__, [&] {
    analytic_gradient::FormMyGradient(P_.data(), Pa_.data(), Pb_.data(), 0);
  }));
  EXPECT_EQ(ErrorID(), 0x6125u);
  ResetErrorState();

  static GammaTerms *self;
  self = this;
  gGradientSeams.CoreDerivatives = [](const double *, double *ax, double *ay, double *az, double *, double *,
                                      double *) {
    self->FillStores();
    for (int A = 0; A < kAtoms; ++A) {
      ax[A] += 1.0 + A;
      ay[A] -= 2.0;
      az[A] += 0.5 * A;
    }
  };
  ASSERT_TRUE(RunInErrorFrame("gammaterms", __LINE__, [&] {
    analytic_gradient::FormMyGradient(P_.data(), Pa_.data(), Pb_.data(), 0);
  }));
  const std::vector<double> assembled = gradient;
  // The same from the pieces: the two-electron and core-core energies besides the slot's values.
  ExpectMatches([&] { return TwoElectron() + CorePoints(); },
                [&](std::vector<double> *acc) {
                  for (int A = 0; A < kAtoms; ++A) {
                    acc[0][A] = assembled[3 * A] - (1.0 + A);
                    acc[1][A] = assembled[3 * A + 1] + 2.0;
                    acc[2][A] = assembled[3 * A + 2] - 0.5 * A;
                  }
                });
  EXPECT_TRUE(dhdx.empty() && gx.empty());
}

}  // namespace
