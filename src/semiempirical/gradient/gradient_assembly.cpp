#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/gradient/ci_state_gradient.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/core_core_derivatives.hpp"
#include "semiempirical/gradient/fock_derivatives.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/gradient/nddo_core_derivatives.hpp"
#include "semiempirical/gradient/restraints.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/overlap_derivatives.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/node_split.hpp"

using namespace gradient_detail;
using analytic_gradient::Allocate;

namespace {

using PointChargeTerm = void (*)(const double *, double *, double *, double *);
using GammaCoreTerm = void (*)(const double *, double *, double *, double *, double *, double *, double *);

template <class V>
void Release(V &v) {
  V().swap(v);
}

// The slot a term needs, or the fatal error that names the missing step.
template <class F>
F Need(F slot, const char *name) {
  if (!slot) _Error(kEmdStepUnavailable, name);
  return slot;
}

// The point-charge term of the method's family (mixed models only).
PointChargeTerm PointChargeTermOf(int method) {
  const GradientSeams &g = gGradientSeams;
  const char *name = "point-charge gradient";
  if (method == MethodMINDO3) return Need(g.MINDO3ClassicalCoreDerivative, name);
  if (IsNddoProper(method)) return Need(g.NNDOClassicalCoreDerivative, name);
  if (method == 8) return Need(g.INDO1ClassicalCoreDerivative, name);
  if (method == 9) return Need(g.INDOSClassicalCoreDerivative, name);
  return Need(g.ClassicalCoreDerivative, name);
}

GammaCoreTerm GammaCoreTermOf(int method) {
  const char *name = "core-Hamiltonian gradient of the CNDO/INDO/ZINDO methods";
  return method == 9 ? Need(gGradientSeams.INDOSCoreDerivatives, name) : Need(gGradientSeams.CoreDerivatives, name);
}

void ResonanceTerm(const double *ptot, double *ax, double *ay, double *az) {
  std::vector<OverlapAtom> atoms;
  const OverlapSystem sys = TaskOverlapSystem(atoms, TotalOrbitals);
  MyOverlapDerivatives(sys, ptot, LocalOrbitals, s.data(), fa.data(), paold1.data(), ax, ay, az);
}

// The gradient of the one quantum atom of a mixed model: only the point-charge term depends on its
// position.
void LoneAtomInCharges(int method, const double *ptot) {
  const PointChargeTerm pointCharges = PointChargeTermOf(method);
  const int N = task->iatend - task->iatbegin + 1;
  std::vector<double> acc[3];
  Allocate([&] {
    if (gradient.size() < 3) gradient.resize(3, 0.0);
    for (std::vector<double> &a : acc) a.assign(static_cast<size_t>(N > 1 ? N : 1), 0.0);
  });
  pointCharges(ptot, acc[0].data(), acc[1].data(), acc[2].data());
  for (int c = 0; c < 3; ++c) gradient[static_cast<size_t>(c)] = acc[c][0];
}

void PrintTotals(double unit) {
  DebugPrint("Derivatives of Total Energy with Respect to");
  DebugPrint("Atom     dE/dx     dE/dy     dE/dz(kcal/Ang)");
  for (int i = 0; i <= task->iatend - task->iatbegin; ++i) {
    const double *row = &gradient[3 * static_cast<size_t>(i)];
    FormatTo(debugbuff, sizeof debugbuff, "%ld  %lf  %lf  %lf", i, row[0] * unit, row[1] * unit, row[2] * unit);
    DebugPrint(debugbuff);
  }
}

}  // namespace

void analytic_gradient::FormMyGradient(double *ptot, double *pa, double *pb, int) {
  if (debug) DebugPrint("got in FormMyGradient");
  const int method = extra->method;
  const bool nddo = IsNddoFamily(method), gammaFamily = IsGammaFamily(method);
  if (SelectedAtoms <= 1) {
    // A lone atom has no pair terms; in a mixed model the classical charges still pull on it.
    std::fill(gradient.begin(), gradient.begin() + std::min<size_t>(3, gradient.size()), 0.0);
    if (SelectedAtoms == 1 && SelectedAtoms != natoms && (nddo || gammaFamily)) LoneAtomInCharges(method, ptot);
    return;
  }
  const bool uhf = QuantumInfo.nHFMethod == 1;
  const int N = task->iatend - task->iatbegin + 1;
  const auto rows = static_cast<size_t>(3) * N;
  if (!nddo && !gammaFamily) {
    std::fill(gradient.begin(), gradient.begin() + std::min(rows, gradient.size()), 0.0);
    return;
  }

  // The terms this build must have for the job, before anything is released.
  const PointChargeTerm pointCharges = SelectedAtoms != natoms ? PointChargeTermOf(method) : nullptr;
  const GammaCoreTerm gammaCore = gammaFamily ? GammaCoreTermOf(method) : nullptr;

  // The NDDO gradient of atoms with s and p orbitals goes pair by pair and needs no stores; it
  // keeps the SCF's arrays.
  const bool direct = nddo && DirectNddoGradientApplies(method);

  // Room for the derivative stores: the SCF's large work arrays and the DIIS stores go, and the
  // integral store lends its memory to the x store (the next SCF rebuilds every block it reads).
  std::vector<std::vector<double> *> released;
  if (!direct) {
    released = {&paold2, &fockvo, &fockov, &fppfa, &focka};
    if (uhf) released.insert(released.end(), {&fb, &pbold1, &pbold2, &fppfb, &fockb});
  }
  std::vector<size_t> sizes;
  for (std::vector<double> *x : released) {
    sizes.push_back(x->size());
    Release(*x);
  }
  std::vector<double> acc[3], two[3];
  Allocate([&] {
    if (gradient.size() < rows) gradient.resize(rows, 0.0);
    for (std::vector<double> &a : acc) a.assign(static_cast<size_t>(N), 0.0);
    if (direct)
      for (std::vector<double> &a : two) a.assign(static_cast<size_t>(N), 0.0);
  });
  double *ax = acc[0].data(), *ay = acc[1].data(), *az = acc[2].data();

  // The resonance term uses s, fa and paold1 as whole derivative matrices, before the stores
  // exist.
  ResonanceTerm(ptot, ax, ay, az);

  // Work arrays of the family; s, fa and paold1 hold at least one block. Outside the debug
  // listing, which fills whole derivative Fock matrices, the NDDO family needs no more of them
  // than that block until the SCF's arrays come back.
  const int v = nddo ? NddoBlockWidth(method) : 0;
  const auto Mn = static_cast<size_t>(MaxLocalOrbitals);
  const size_t work = nddo ? static_cast<size_t>(v) * Mn : Mn;
  const size_t block = nddo ? static_cast<size_t>(v) * v : Mn;
  std::vector<double> w[3];
  const size_t sizeS = s.size(), sizeFa = fa.size(), sizePaold1 = paold1.size();
  const auto C = static_cast<size_t>(CoulombBuffer);
  if (!direct) {
    if (nddo && !debug)
      for (std::vector<double> *x : {&s, &fa, &paold1}) Release(*x);
    gx.swap(g);
    Release(g);
    Allocate([&] {
      dhdx.assign(work, 0.0);
      dhdy.assign(work, 0.0);
      dhdz.assign(work, 0.0);
      for (std::vector<double> &x : w) x.assign(block, 0.0);
      if (nddo)
        for (std::vector<double> *x : {&s, &fa, &paold1})
          if (x->size() < block) x->resize(block);
      gx.resize(C);
      gy.resize(C);
      gz.resize(C);
    });
  }

  // One-electron terms, stored as the first part of the gradient (with the two-electron terms
  // of the pair-by-pair gradient formed alongside).
  if (direct) {
    const double *spins[2] = {pa, pb};
    double *const twoElectron[3] = {two[0].data(), two[1].data(), two[2].data()};
    double *const core[3] = {ax, ay, az};
    DirectNddoDerivatives(ptot, spins, uhf ? 2 : 1, core, twoElectron);
  } else if (nddo) {
    MyCoreDerivatives(ptot, ax, ay, az, gx.data(), gy.data(), gz.data(), indexg.data());
  } else {
    gammaCore(ptot, ax, ay, az, gx.data(), gy.data(), gz.data());
  }
  if (pointCharges) pointCharges(ptot, ax, ay, az);
  for (int i = 0; i < N; ++i) {
    gradient[3 * static_cast<size_t>(i)] = ax[i];
    gradient[3 * static_cast<size_t>(i) + 1] = ay[i];
    gradient[3 * static_cast<size_t>(i) + 2] = az[i];
    ax[i] = ay[i] = az[i] = 0.0;
  }

  // Two-electron terms per spin (a closed shell counts its alpha pass twice), then core-core.
  const auto twoElectron = [&](const double *P) {
    if (nddo)
      MyFockDerivatives(ptot, P, gx.data(), gy.data(), gz.data(), indexg.data(), ax, ay, az, w[0].data(),
                        w[1].data(), w[2].data());
    else
      FockDerivatives(ptot, P, gx.data(), gy.data(), gz.data(), ax, ay, az, w[0].data(), w[1].data(), w[2].data());
  };
  if (direct)
    for (int k = 0; k < 3; ++k) std::copy(two[k].begin(), two[k].end(), acc[k].begin());
  else
    twoElectron(pa);
  if (QuantumInfo.nHFMethod == 0)
    for (std::vector<double> &a : acc)
      for (double &x : a) x *= 2.0;
  else if (uhf && !direct)
    twoElectron(pb);
  if (nddo)
    MyCoreCoreDerivatives(ax, ay, az);
  else if (method == 9)
    INDOSCoreCoreDerivatives(gx.data(), gy.data(), gz.data(), ax, ay, az);
  else
    CoreCoreDerivatives(ax, ay, az);
  for (int i = 0; i < N; ++i) {
    gradient[3 * static_cast<size_t>(i)] += ax[i];
    gradient[3 * static_cast<size_t>(i) + 1] += ay[i];
    gradient[3 * static_cast<size_t>(i) + 2] += az[i];
  }

  // The stores and work arrays go; the SCF's arrays come back at their sizes.
  if (direct) {
    ResetGradientState();
    return;
  }
  g.swap(gx);
  Release(gx);
  Release(gy);
  Release(gz);
  ResetGradientState();
  Allocate([&] {
    g.resize(C);
    for (size_t k = 0; k < released.size(); ++k) released[k]->resize(sizes[k]);
    s.resize(sizeS);
    fa.resize(sizeFa);
    paold1.resize(sizePaold1);
  });

  if (debug) PrintTotals(KcalPerEnergyUnit(method));
}

void InstallGradient() {
  gScfSeams.FormMyGradient = analytic_gradient::FormMyGradient;
  gScfSeams.EDRestraint = analytic_gradient::EDRestraint;
  InstallCIStateGradient();
}
