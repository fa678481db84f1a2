// Shared set-up of the SCF unit tests: a one-node job of T orbitals with the per-job state the
// SCF routines read, returned to its process-start state afterwards.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

class OrbitalJob : public ::testing::Test {
 protected:
  // One node owning all T orbitals, the given method, restricted unless hf is 1.
  void SetOrbitals(int T, int method = 4, int hf = 0) {
    TotalOrbitals = T;
    LocalOrbitals = T;
    MaxLocalOrbitals = T;
    *myjob = NodeJob{};
    myjob->m = myjob->ma = T;
    myjob->indexm = myjob->indexa = myjob->indexb = 1;
    myjob->vaoff = myjob->vboff = T;
    task->icolbegin = 1;
    task->icolend = T;
    extra->method = method;
    QuantumInfo.nHFMethod = hf;
    const int R = hf == 1 ? 2 * T : T;
    MAOResults->eigenvalues.assign(R, 0.0);
    MAOResults->order.assign(R, -1);
    MAOResults->populations.assign(R, 0.0);
    molorb->rOpenShellOccupancy = 1.0;
  }
  void TearDown() override {
    ResetSettingsState();
    ResetMoleculeState();
    ResetElectronState();
    ResetJobArrays();
    ResetNodeSplit();
    ResetOrbitalMap();
    ResetOrbitalResults();
    debug = 0;
    gEdition = Edition::Pelmo;
  }
  static std::vector<double> Identity(int T, double v = 1.0) {
    std::vector<double> m(static_cast<size_t>(T) * T, 0.0);
    for (int i = 0; i < T; ++i) m[static_cast<size_t>(i) * T + i] = v;
    return m;
  }
};
