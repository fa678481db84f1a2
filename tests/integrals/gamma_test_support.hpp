// A hand-built job of the CNDO/INDO/ZINDO family for the tests of its integrals: atoms with
// their positions (bohr), selection and charges, parameter rows per stored atomic number, and
// the task, orbital map, orbital basis and parameter views that the set-up would leave.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_state.hpp"

namespace gammatest {

struct AtomSpec {
  int atnum;
  double x, y, z;
  int unselected = 0;   // 1 a classical atom, -1 a capping atom
  double charge = 0.0;  // classical atoms
};

// Parameter rows by stored atomic number; CNDO/INDO rows of 12, ZINDO rows of 32, ZINDO/S rows
// of 3, NDDO rows of 25 (missing rows stay absent).
struct Rows {
  std::map<int, std::vector<double>> cindo, zindo, zindos, kelvo;
};

// CNDO/2 rows of H, Li, Be, C, N, O and Cl (hs hp hd xs xp xd beta g1 g2 ...), with the INDO
// Slater-Condon terms.
inline Rows CindoRows() {
  Rows r;
  r.cindo[1] = {-7.176, 0, 0, 1.2, 0, 0, 9.0, 0, 0, 0, 0, 0};
  r.cindo[3] = {-3.106, -1.258, 0, 0.65, 0.65, 0, 9.0, 0.092012, 0.049865, 0, 0, 0};
  r.cindo[4] = {-5.946, -2.563, 0, 0.975, 0.975, 0, 13.0, 0.1407, 0.089125, 0, 0, 0};
  r.cindo[6] = {-14.051, -5.572, 0, 1.625, 1.625, 0, 21.0, 0.267708, 0.17372, 0, 0, 0};
  r.cindo[7] = {-19.316, -7.275, 0, 1.95, 1.95, 0, 25.0, 0.346029, 0.219055, 0, 0, 0};
  r.cindo[8] = {-25.390, -9.111, 0, 2.275, 2.275, 0, 31.0, 0.43423, 0.266415, 0, 0, 0};
  r.cindo[10] = {-40.0, -15.0, 0, 2.925, 2.925, 0, 50.0, 0, 0, 0, 0, 0};
  r.cindo[17] = {-21.591, -8.708, -0.977, 2.0333, 2.0333, 2.0333, 22.33, 0, 0, 0, 0, 0};
  return r;
}

class GammaJob : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    ResetSetupState();
    ResetMoleculeState();
    QuantumInfo = QuantumInfoRecord{};
    gEdition = Edition::Ndo;
  }

  // Builds the job: the quantum atoms (unselected 0) in order, then the capping atoms, form the
  // task; classical atoms are only in the atom list.
  void Build(int method, const std::vector<AtomSpec> &atoms, const Rows &rows) {
    Reset();
    rows_ = rows;
    extra->method = method;
    natoms = static_cast<int32_t>(atoms.size());
    atom.assign(atoms.size(), AtomRecord{});
    datom.assign(3 * atoms.size(), 0.0);
    for (size_t i = 0; i < atoms.size(); ++i) {
      AtomRecord &a = atom[i];
      a.number = static_cast<int32_t>(i + 1);
      a.atnum = atoms[i].atnum;
      a.unselected = atoms[i].unselected;
      a.charge = atoms[i].charge;
      datom[3 * i] = a.x = atoms[i].x;
      datom[3 * i + 1] = a.y = atoms[i].y;
      datom[3 * i + 2] = a.z = atoms[i].z;
    }
    task->indexreal.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < atoms.size(); ++i)
        if ((pass == 0 && atoms[i].unselected == 0) || (pass == 1 && atoms[i].unselected == -1))
          task->indexreal.push_back(static_cast<int32_t>(i + 1));
    SelectedAtoms = static_cast<int32_t>(task->indexreal.size());
    NumOnBoundary = 0;
    for (const AtomSpec &a : atoms) NumOnBoundary += a.unselected == -1;
    atomParams.assign(atoms.size(), AtomParams{});
    for (size_t i = 0; i < atoms.size(); ++i) {
      AtomParams &p = atomParams[i];
      const int Z = atoms[i].atnum;
      if (Z < 1) continue;
      p.slot = Z;
      p.natorb = com_natorb[Z - 1];
      p.core = com_core[Z - 1];
      p.cindo = Row(rows_.cindo, Z);
      p.zindo = Row(rows_.zindo, Z);
      p.zindos = Row(rows_.zindos, Z);
      p.kelvo = Row(rows_.kelvo, Z);
    }
    molorb->icolb.assign(static_cast<size_t>(SelectedAtoms), 0);
    molorb->icolsp.assign(static_cast<size_t>(SelectedAtoms), 0);
    molorb->icole.assign(static_cast<size_t>(SelectedAtoms), 0);
    int next = 1;
    for (int k = 0; k < SelectedAtoms; ++k) {
      const AtomRecord &a = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)];
      if (a.atnum < 1) continue;
      const int n = com_natorb[a.atnum - 1];
      molorb->icolb[k] = next;
      molorb->icole[k] = next + n - 1;
      molorb->icolsp[k] = n == 9 ? next + 3 : next + n - 1;
      next += n;
    }
    const int T = next - 1;
    TotalOrbitals = LocalOrbitals = MaxLocalOrbitals = T;
    task->iatbegin = 1;
    task->iatend = SelectedAtoms;
    task->icolbegin = 1;
    task->icolend = T;
    myjob->m = T;
    BufferSize = 16 * (T * T + 2);
    CoulombBuffer = T * T;
    nc.assign(static_cast<size_t>(T), 0);
    mua.assign(static_cast<size_t>(T), 0.0);
    for (int k = 0; k < SelectedAtoms; ++k) {
      const AtomRecord &a = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)];
      if (a.atnum < 1) continue;
      const AtomParams &p = TaskAtomParam(k);
      for (int o = molorb->icolb[k] - 1; o < molorb->icole[k]; ++o) {
        const bool d = o - (molorb->icolb[k] - 1) >= 4;
        nc[static_cast<size_t>(o)] = com_natorb[a.atnum - 1 + NUM_ELEMENT_SLOTS] - (d ? 1 : 0);
        if (p.zindo && (method == 8 || method == 9))
          mua[static_cast<size_t>(o)] = p.zindo[d ? 9 : 0];
        else if (p.cindo)
          mua[static_cast<size_t>(o)] = p.cindo[d ? kXd : kXs];
      }
    }
    HybridParam->sp.assign(NUM_SLOTS, 0.0);
    HybridParam->pd.assign(NUM_SLOTS, 0.0);
    hdiag.assign(static_cast<size_t>(T), 0.0);
  }

  int T() const { return TotalOrbitals; }
  std::vector<double> Square(double v = 0.0) const {
    return std::vector<double>(static_cast<size_t>(T()) * T(), v);
  }
  static double At(const std::vector<double> &m, int i, int j) {
    return m[static_cast<size_t>(i) * TotalOrbitals + static_cast<size_t>(j)];
  }
  // Moves atom i (0-based) along axis k by h (bohr), in the records and in datom.
  static void Move(int i, int k, double h) {
    datom[3 * static_cast<size_t>(i) + static_cast<size_t>(k)] += h;
  }

 private:
  static const double *Row(const std::map<int, std::vector<double>> &m, int Z) {
    auto it = m.find(Z);
    return it == m.end() ? nullptr : it->second.data();
  }
  Rows rows_;
};

}  // namespace gammatest
