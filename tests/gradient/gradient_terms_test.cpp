// Each group of gradient terms against central differences of its own energy with the converged
// densities held fixed (the SCF energy is stationary in the density, so the total gradient is the
// sum of these frozen-density derivatives): the one-electron terms (resonance and electron-core
// attraction) against sum P H, the two-electron terms against the two-centre two-electron energy,
// the core-core terms against the core-core energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/gradient/core_core_derivatives.hpp"
#include "semiempirical/gradient/fock_derivatives.hpp"
#include "semiempirical/gradient/nddo_core_derivatives.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/overlap_derivatives.hpp"
#include "semiempirical/scf/nddo_core_hamiltonian.hpp"
#include "semiempirical/scf/nddo_fock.hpp"

namespace gradient_test {
namespace {

struct Energies {
  double oneElectron = 0, twoElectron = 0, coreCore = 0;
};

class TermGroups : public GradientJob {
 protected:
  // The three frozen-density energies (eV) at the working coordinates.
  Energies At() {
    const int T = TotalOrbitals, L = LocalOrbitals;
    const size_t N = static_cast<size_t>(T) * L;
    std::vector<OverlapAtom> atoms;
    const OverlapSystem sys = TaskOverlapSystem(atoms, TotalOrbitals);
    std::vector<double> H(N), F(N);
    FormMyOverlapIntegral(sys, H.data(), L);
    PrepareNodeAtoms();
    Energies e;
    FormMyCoreHamiltonian(H.data(), g.data(), indexg.data(), &e.coreCore, T, L);
    for (size_t q = 0; q < N; ++q) e.oneElectron += P_[q] * H[q];
    const bool uhf = QuantumInfo.nHFMethod == 1;
    for (const std::vector<double> *P : {&Pa_, &Pb_}) {
      if (!uhf && P == &Pb_) break;
      std::fill(F.begin(), F.end(), 0.0);
      FormMyTwoFock(F.data(), P_.data(), P->data(), g.data(), indexg.data());
      double sum = 0;
      for (size_t q = 0; q < N; ++q) sum += (*P)[q] * F[q];
      e.twoElectron += uhf ? 0.5 * sum : sum;
    }
    return e;
  }

  // The three groups of analytic terms (eV/A), one triple per task position each.
  void Analytic(std::vector<double> out[3]) {
    const int N = SelectedAtoms, method = extra->method;
    const int v = NddoBlockWidth(method);
    std::vector<double> acc[3];
    for (auto &a : acc) a.assign(static_cast<size_t>(N), 0.0);
    const auto C = static_cast<size_t>(CoulombBuffer);
    gx.assign(C, 0.0);
    gy.assign(C, 0.0);
    gz.assign(C, 0.0);
    for (auto *d : {&dhdx, &dhdy, &dhdz}) d->assign(static_cast<size_t>(v) * MaxLocalOrbitals, 0.0);
    for (auto *m : {&s, &fa, &paold1}) m->resize(std::max(m->size(), static_cast<size_t>(v) * v));
    std::vector<double> w[3];
    for (auto &x : w) x.assign(static_cast<size_t>(v) * v, 0.0);
    std::vector<OverlapAtom> atoms;
    const OverlapSystem sys = TaskOverlapSystem(atoms, TotalOrbitals);
    MyOverlapDerivatives(sys, P_.data(), LocalOrbitals, s.data(), fa.data(), paold1.data(), acc[0].data(),
                         acc[1].data(), acc[2].data());
    MyCoreDerivatives(P_.data(), acc[0].data(), acc[1].data(), acc[2].data(), gx.data(), gy.data(), gz.data(),
                      indexg.data());
    const auto take = [&](std::vector<double> &to) {
      to.assign(3 * static_cast<size_t>(N), 0.0);
      for (int i = 0; i < N; ++i)
        for (int c = 0; c < 3; ++c) {
          to[3 * static_cast<size_t>(i) + c] = acc[c][static_cast<size_t>(i)];
          acc[c][static_cast<size_t>(i)] = 0.0;
        }
    };
    take(out[0]);
    const bool uhf = QuantumInfo.nHFMethod == 1;
    for (const std::vector<double> *P : {&Pa_, &Pb_}) {
      if (!uhf && P == &Pb_) break;
      MyFockDerivatives(P_.data(), P->data(), gx.data(), gy.data(), gz.data(), indexg.data(), acc[0].data(),
                        acc[1].data(), acc[2].data(), w[0].data(), w[1].data(), w[2].data());
    }
    if (!uhf)
      for (auto &a : acc)
        for (double &x : a) x *= 2.0;
    take(out[1]);
    MyCoreCoreDerivatives(acc[0].data(), acc[1].data(), acc[2].data());
    take(out[2]);
  }

  void Check(const JobSpec &spec) {
    Prepare(spec);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    P_ = ptot;
    Pa_ = pa;
    Pb_ = pb;
    std::vector<double> analytic[3];
    Analytic(analytic);
    const double h = 1e-4;
    for (int k = 0; k < SelectedAtoms; ++k)
      for (int c = 0; c < 3; ++c) {
        const size_t q = 3 * static_cast<size_t>(task->indexreal[k] - 1) + c;
        const double x = datom[q];
        datom[q] = x + h;
        const Energies plus = At();
        datom[q] = x - h;
        const Energies minus = At();
        datom[q] = x;
        const double numeric[3] = {(plus.oneElectron - minus.oneElectron) / (2 * h),
                                   (plus.twoElectron - minus.twoElectron) / (2 * h),
                                   (plus.coreCore - minus.coreCore) / (2 * h)};
        const char *names[3] = {"one-electron", "two-electron", "core-core"};
        for (int t = 0; t < 3; ++t)
          EXPECT_NEAR(analytic[t][3 * static_cast<size_t>(k) + c], numeric[t],
                      1e-6 * std::max(1.0, std::fabs(numeric[t])))
              << names[t] << " position " << k + 1 << " component " << c;
      }
  }

  std::vector<double> P_, Pa_, Pb_;
};

TEST_F(TermGroups, HydrogenSulfideWithAHydrogenOnTheAxisMndod) {
  Check(Tight(10, {{16, 0.02, -0.03, 0.0}, {1, 0.02, -0.03, 1.34}, {1, 1.2, 0.1, -0.4}}));
}

TEST_F(TermGroups, MethylRadicalUnrestrictedMindo3) {
  JobSpec spec = Tight(3, Distorted("methyl_radical"));
  spec.uhf = true;
  spec.multiplicity = 2;
  Check(spec);
}

TEST_F(TermGroups, AcetonitrileAm1) { Check(Tight(5, Distorted("acetonitrile"))); }

// Without the debug listing the electron-core and exchange terms are formed once per pair and
// given to both atoms; with it, atom by atom through the listed matrices. Both give one gradient.
TEST_F(TermGroups, PairsFormedOnceGiveTheTermsOfTheAtomByAtomListing) {
  JobSpec radical = Tight(7, Distorted("methyl_radical"));
  radical.uhf = true;
  radical.multiplicity = 2;
  for (const JobSpec &spec : {Tight(5, Distorted("acetonitrile")), radical}) {
    Prepare(spec);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    P_ = ptot;
    Pa_ = pa;
    Pb_ = pb;
    std::vector<double> direct[3], listed[3];
    Analytic(direct);
    debug = 1;
    Analytic(listed);
    debug = 0;
    for (int t = 0; t < 2; ++t)
      for (size_t q = 0; q < direct[t].size(); ++q)
        EXPECT_NEAR(direct[t][q], listed[t][q], 1e-10 * std::max(1.0, std::fabs(listed[t][q]))) << t << " " << q;
  }
}

}  // namespace
}  // namespace gradient_test
