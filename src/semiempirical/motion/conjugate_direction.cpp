#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/optimisers.hpp"
#include "semiempirical/scf/correction_gradient.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// The moved atoms: this node's task atoms that are not capping atoms, in task order.
std::vector<int32_t> MovedAtoms() {
  std::vector<int32_t> moved;
  for (int32_t p = task->iatbegin; p <= task->iatend; ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
    if (atom[static_cast<size_t>(a)].unselected == 0) moved.push_back(a);
  }
  return moved;
}

std::vector<int32_t> gMoved;

void WriteGeometry(const double *p) {
  for (size_t k = 0; k < gMoved.size(); ++k)
    for (int c = 0; c < 3; ++c) datom[3 * static_cast<size_t>(gMoved[k]) + c] = p[3 * k + c];
}

// The energy minimised, after one SCF at the working coordinates: the energy the SCF reports,
// which with nOptimizedState 2 is the energy of the CI root followed (the CI reports that root,
// so that the final results and gradient are the root's too). Other settings minimise the SCF
// energy.
double StateEnergy() {
  if (FinalOutput) {
    RunScf();
  } else {
    const EnergyOnlyScf energyOnly;  // the search reads no gradient
    RunScf();
  }
  const double e = et;
  if (QuantumInfo.nOptimizedState == 2 &&
      (QuantumInfo.nOptimizedCIRoot < 0 || static_cast<size_t>(QuantumInfo.nOptimizedCIRoot) >= CIEigenv.size()))
    _Error(kEmdCIRootTooHigh);
  ConjDirEnergy = e - AtomTotalEnergy;
  return e;
}

double EnergyAt(const double *p) {
  WriteGeometry(p);
  return StateEnergy();
}

}  // namespace

void newmin(double *p, const double *xi, int n, double *energy, double *step) {
  gMoved = MovedAtoms();
  std::vector<double> minus(static_cast<size_t>(n)), plus(static_cast<size_t>(n));
  for (int l = 0; l < n; ++l) {
    minus[l] = p[l] - lambda * xi[l];
    plus[l] = p[l] + lambda * xi[l];
  }
  const double e0 = EnergyAt(p);
  const double eMinus = EnergyAt(minus.data());
  if (e0 > eMinus)
    for (int l = 0; l < n; ++l) plus[l] = p[l] - 2.0 * lambda * xi[l];
  const double ePlus = EnergyAt(plus.data());
  *step = 0;
  for (int l = 0; l < n; ++l) {
    const double A = p[l] - minus[l], D = p[l] - plus[l];
    double a = 0;
    if (std::fabs(A) > 0.0001 && std::fabs(D) > 0.0001)
      a = -0.5 * (A * A * (e0 - ePlus) - D * D * (e0 - eMinus)) / (A * (e0 - ePlus) - D * (e0 - eMinus));
    // A flat parabola has no vertex: the component stays.
    if (!std::isfinite(a)) a = 0;
    p[l] += a;
    *step = std::max(*step, std::fabs(a));
  }
  *energy = EnergyAt(p);
  if (*energy > ePlus) {
    std::copy(plus.begin(), plus.end(), p);
    *energy = ePlus;
    *step = lambda;
  }
}

int ConjugateDirection(double limit, int maxCycles) {
  if (QuantumInfo.nOptimizedState == 2 && QuantumInfo.nOptimizedCIRoot > NumConfig - 1) _Error(kEmdCIRootTooHigh);
  gMoved = MovedAtoms();
  const int n = 3 * static_cast<int>(gMoved.size());
  const size_t nn = static_cast<size_t>(n);
  lambda = 1;
  double eRet = et;
  std::vector<double> p(nn), pt(nn), ptt(nn), xit(nn), xi(nn), dirs(nn * nn, 0.0);
  for (size_t k = 0; k < gMoved.size(); ++k)
    for (int c = 0; c < 3; ++c) p[3 * k + c] = datom[3 * static_cast<size_t>(gMoved[k]) + c];
  pt = p;
  for (size_t j = 0; j < nn; ++j) dirs[j * nn + j] = 0.1;

  int result = maxCycles < 0 ? 0 : maxCycles;
  bool converged = false;
  for (int k = 1; k <= maxCycles; ++k) {
    const double eP = eRet;
    double bigDrop = 0, sMax = 0, s = 0;
    size_t bigColumn = 0;
    for (size_t c = 0; c < nn; ++c) {
      for (size_t j = 0; j < nn; ++j) xi[j] = dirs[j * nn + c];
      const double before = eRet;
      newmin(p.data(), xi.data(), n, &eRet, &s);
      if (before - eRet > bigDrop) {
        bigDrop = before - eRet;
        bigColumn = c;
      }
      sMax = std::max(sMax, s);
    }
    lambda = std::min(sMax, 1.0);
    if (limit > std::fabs(eP - eRet) && k > 1) {
      FinalOutput = 1;
      ComResults.fConverged = 1;
      // The final, fully reported calculation at the best point found; the working coordinates
      // may still hold a vertex that newmin rejected.
      WriteGeometry(p.data());
      StateEnergy();
      result = k;
      converged = true;
      break;
    }
    for (size_t j = 0; j < nn; ++j) {
      ptt[j] = 2.0 * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    const double eTT = EnergyAt(ptt.data());
    if (eTT < eP) {
      const double a = eP - eRet - bigDrop, b = eP - eTT;
      const double t = 2.0 * (eP - 2.0 * eRet + eTT) * a * a - bigDrop * b * b;
      if (t < 0) {
        newmin(p.data(), xit.data(), n, &eRet, &s);
        for (size_t j = 0; j < nn; ++j) {
          dirs[j * nn + bigColumn] = dirs[j * nn + nn - 1];
          dirs[j * nn + nn - 1] = xit[j];
        }
      }
    }
    OptimiserCycleReport(k, k);
  }
  if (!converged) {
    CompleteGradient();
    ComResults.fConverged = 0;
    FormLastDipole();
  }
  ComResults.nCycle = result;
  ComResults.nPoints = result;
  return result;
}
