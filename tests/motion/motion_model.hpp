// A small molecule on a model potential behind the SCF seam, for the optimisers and dynamics:
// every atom sits in an anisotropic harmonic well (or a custom energy), and the fake SCF leaves
// the energy, gradient, dt and results fields as the real one does. Batch mode, so nothing is sent.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/motion/random_velocity.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace motion_test {

struct Model {
  std::vector<double> centre;  // minimum, 3 per atom
  std::vector<double> k;       // force constants, 3 per atom (kcal/(mol A^2))
  int calls = 0;
  // Energy of the whole geometry when set (the gradient is then by central differences).
  std::function<double(const std::vector<double> &)> energy;
};
inline Model gModel;

inline double ModelEnergy(const std::vector<double> &x) {
  if (gModel.energy) return gModel.energy(x);
  double e = 0;
  for (size_t q = 0; q < x.size(); ++q) {
    const double d = x[q] - gModel.centre[q];
    e += 0.5 * gModel.k[q] * d * d;
  }
  return e;
}

inline int ModelScf() {
  ++gModel.calls;
  const double e = ModelEnergy(datom);
  dt = 0;
  for (int32_t p = 1; p <= SelectedAtoms; ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
    for (int c = 0; c < 3; ++c) {
      const size_t q = 3 * static_cast<size_t>(a) + c;
      double g;
      if (gModel.energy) {
        std::vector<double> x = datom;
        x[q] += 1e-5;
        const double ep = gModel.energy(x);
        x[q] -= 2e-5;
        g = (ep - gModel.energy(x)) / 2e-5;
      } else {
        g = gModel.k[q] * (datom[q] - gModel.centre[q]);
      }
      if (atom[static_cast<size_t>(a)].unselected != 0) g = 0;
      gradient[3 * static_cast<size_t>(p - 1) + c] = g;
      dt += g * g;
    }
  }
  et = e;
  ComResults.rTotalEnergy = e;
  return 0;
}

class MotionModel : public ::testing::Test {
 protected:
  // n atoms of mass 12 in a row; the last `capping` of them are capping atoms.
  void Build(int n, int capping = 0) {
    ResetRandomState();
    ComputeInfo = ComputeInfoRecord{};
    ComResults = ComResultsRecord{};
    QuantumInfo = QuantumInfoRecord{};
    ComputeMode = 1;
    debug = 0;
    fLogging = 0;
    RingNode = 0;
    MyNode = 0;
    FinalOutput = 0;
    natoms = n;
    atom.assign(static_cast<size_t>(n), AtomRecord{});
    task->indexreal.clear();
    for (int a = 0; a < n; ++a) {
      atom[a].atnum = 6;
      atom[a].mass = 12.0;
      if (a >= n - capping) {
        atom[a].unselected = -1;
        atom[a].atnum = 1 + 105;
        atom[a].mass = 1.008;
      }
      task->indexreal.push_back(a + 1);
    }
    SelectedAtoms = FreeAtoms = MaxLocalAtoms = n;
    NumOnBoundary = capping;
    task->iatbegin = 1;
    task->iatend = n;
    extra->method = 6;
    datom.assign(3 * static_cast<size_t>(n), 0.0);
    gradient.assign(3 * static_cast<size_t>(n), 0.0);
    gModel = Model{};
    gModel.centre.assign(3 * static_cast<size_t>(n), 0.0);
    gModel.k.assign(3 * static_cast<size_t>(n), 0.0);
    for (int q = 0; q < 3 * n; ++q) {
      gModel.centre[q] = 1.5 * (q / 3) + 0.1 * (q % 3);
      gModel.k[q] = 200.0 + 150.0 * (q % 4);
      datom[q] = gModel.centre[q] + 0.08 * ((q * 7) % 5 - 2);
    }
    gComputeSeam.scfiter = ModelScf;
  }
  void TearDown() override { gComputeSeam.scfiter = nullptr; }
  double Distance() const {
    double s = 0;
    for (size_t q = 0; q < datom.size(); ++q) {
      if (atom[q / 3].unselected != 0) continue;
      s = std::max(s, std::fabs(datom[q] - gModel.centre[q]));
    }
    return s;
  }
};

}  // namespace motion_test
