// Small molecules placed directly in the job's atom records for the Z-matrix, B-matrix and
// Hessian tests, and plain vector geometry to check them against.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "frame/scratch_dir.hpp"

namespace ef_test {

struct PlacedAtom {
  int Z;
  double x, y, z;
  int unselected = 0;  // -1: capping atom (stored as |Z| + 105, listed last)
  double mass = 0;     // 0: 2 Z
};

// Puts the atoms into the task in the given order, all selected, coordinates in the working
// unit, and sizes the coordinate counts as a search does (3 per task position).
inline void PlaceMolecule(const std::vector<PlacedAtom> &atoms, int method = 4) {
  const int n = static_cast<int>(atoms.size());
  ResetEigenFollowState();
  ComputeInfo = ComputeInfoRecord{};
  ComputeInfo.nCalType = 5;
  QuantumInfo = QuantumInfoRecord{};
  debug = 0;
  fLogging = 0;
  MyNode = 0;
  FinalOutput = 0;
  extra->method = method;
  natoms = n;
  atom.assign(static_cast<size_t>(n), AtomRecord{});
  datom.assign(3 * static_cast<size_t>(n), 0.0);
  task->indexreal.clear();
  NumOnBoundary = 0;
  for (int i = 0; i < n; ++i) {
    const PlacedAtom &p = atoms[static_cast<size_t>(i)];
    AtomRecord &r = atom[static_cast<size_t>(i)];
    r.atnum = p.unselected == -1 ? std::abs(p.Z) + 105 : p.Z;
    r.unselected = p.unselected;
    r.mass = p.mass > 0 ? p.mass : std::max(2.0 * p.Z, 1.0);
    datom[3 * static_cast<size_t>(i)] = p.x;
    datom[3 * static_cast<size_t>(i) + 1] = p.y;
    datom[3 * static_cast<size_t>(i) + 2] = p.z;
    task->indexreal.push_back(i + 1);
    if (p.unselected == -1) ++NumOnBoundary;
  }
  SelectedAtoms = FreeAtoms = MaxLocalAtoms = n;
  task->iatbegin = 1;
  task->iatend = n;
  gradient.assign(3 * static_cast<size_t>(n), 0.0);
  TotalCoords = LocalCoords = MaxLocalCoords = CoordEnd = 3 * n;
  CoordBegin = 1;
  TotalOrbitals = 4;
}

// The Z-matrix as eigenvector following builds it.
inline void BuildZMatrix() {
  zmt.assign(static_cast<size_t>(std::max(SelectedAtoms, 3)), ZMatrixEntry{});
  InitialInternal();
  DeterminenFreedoms();
  XYZToInternal();
}

// What the log sinks write while body runs (batch mode, logging on).
inline std::string CaptureLog(const std::function<void()> &body) {
  FILE *f = testing_support::ScratchFile();
  FILE *const previous = outputfile;
  const int32_t mode = ComputeMode, logging = fLogging;
  outputfile = f;
  ComputeMode = 1;
  fLogging = 1;
  body();
  outputfile = previous;
  ComputeMode = mode;
  fLogging = logging;
  std::string text;
  if (!f) return text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

// Plain vector geometry of atoms given by 0-based index.
struct V3 {
  double x, y, z;
};
inline V3 At(int a) {
  const double *p = &datom[3 * static_cast<size_t>(a)];
  return {p[0], p[1], p[2]};
}
inline V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Norm(V3 a) { return std::sqrt(Dot(a, a)); }

inline double RefDistance(int a, int b) { return Norm(Sub(At(a), At(b))); }
// Angle a-b-c at b.
inline double RefAngle(int a, int b, int c) {
  const V3 u = Sub(At(a), At(b)), v = Sub(At(c), At(b));
  return std::acos(std::clamp(Dot(u, v) / (Norm(u) * Norm(v)), -1.0, 1.0));
}
// IUPAC dihedral a-b-c-d (clockwise positive looking from b to c), in [0, 2 pi).
inline double RefDihedral(int a, int b, int c, int d) {
  const V3 b1 = Sub(At(b), At(a)), b2 = Sub(At(c), At(b)), b3 = Sub(At(d), At(c));
  const V3 n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  const double phi = std::atan2(Norm(b2) * Dot(b1, n2), Dot(n1, n2));
  return phi < 0 ? phi + 2 * M_PI : phi;
}

}  // namespace ef_test
