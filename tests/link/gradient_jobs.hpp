// Whole semi-empirical jobs for gradient tests: molecules as atom records, one runner for every
// kind of job (open shells, CI states, point charges, applied fields, ZINDO/1), the check of a
// job's gradient against finite differences of the total energy it reports, and the distorted
// radicals and molecules several of those tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/support.hpp"

namespace testing_support {

constexpr double kBohrPerAngstrom = 1.889725985;

struct Atom {
  int z;
  double x, y, zz;  // Angstrom
};

// The atoms with coordinate q (atom * 3 + axis) moved by shift Angstrom.
inline std::vector<Atom> Moved(std::vector<Atom> atoms, int q, double shift) {
  Atom &a = atoms.at(static_cast<size_t>(q / 3));
  (q % 3 == 0 ? a.x : q % 3 == 1 ? a.y : a.zz) += shift;
  return atoms;
}

struct Molecule {
  const char *name;
  std::vector<Atom> atoms;
  int multiplicity = 1;
  // Coordinates checked against differences (atom * 3 + axis); empty: every one.
  std::vector<int> coordinates;
  bool excitedSinglet = false;  // the next-lowest singlet (an open-shell singlet)
};

// Geometries (Angstrom) off every symmetry element, so that no gradient component vanishes by
// symmetry.
inline const std::vector<Atom> kMethylRadicalAtoms = {
    {6, 0.01, 0.02, 0.05}, {1, 1.08, 0, 0}, {1, -0.55, 0.93, 0.02}, {1, -0.52, -0.95, -0.04}};
inline const std::vector<Atom> kHydroxymethylAtoms = {
    {6, 0, 0, 0}, {8, 1.36, 0, 0}, {1, 1.68, 0.9, 0.2}, {1, -0.54, 0.93, 0.1}, {1, -0.54, -0.93, -0.15}};
inline const std::vector<Atom> kMethyleneAtoms = {{6, 0, 0, 0}, {1, 1.09, 0.02, 0.01}, {1, -0.38, 1.01, -0.02}};
inline const std::vector<Atom> kAllylAtoms = {
    {6, 0, 0, 0},          {6, 1.39, 0.02, 0.01},  {6, 2.1, 1.22, -0.02}, {1, -0.55, -0.94, 0.02},
    {1, -0.56, 0.93, -0.03}, {1, 1.95, -0.93, 0.04}, {1, 3.18, 1.2, 0.01}, {1, 1.58, 2.17, 0.03}};
inline const std::vector<Atom> kFormaldehydeAtoms = {
    {6, 0.02, -0.01, 0.03}, {8, 1.23, 0.05, -0.02}, {1, -0.55, 0.95, 0.08}, {1, -0.50, -0.97, -0.11}};

// The methods whose gradients the programs report per bohr (the NDDO family and MINDO/3 report
// per Angstrom).
inline bool GammaFamily(const std::string &m) {
  return m == "CNDO" || m == "INDO" || m == "ZINDO1" || m == "ZINDOS" || m == "PELMO1" || m == "PELMO2";
}

// Angstrom per unit of length of the gradient the method's job reports.
inline double PerAngstrom(const std::string &method) { return GammaFamily(method) ? kBohrPerAngstrom : 1.0; }

// The input atoms of a request, bonds found as orlorun finds them.
inline void SetAtoms(frontend::JobRequest &req, const std::vector<Atom> &atoms) {
  req.molecule.atoms.clear();
  for (const Atom &a : atoms) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
}

// How a job runs beyond its molecule.
struct JobSettings {
  JobSettings() = default;
  JobSettings(std::string m, int ciKind = frontend::kCINone) : method(std::move(m)), ci(ciKind) {}
  std::string method;
  int ci = frontend::kCINone;
  int occupied = 2, virtuals = 2;  // the CI's active orbitals
  int ciRoot = -1;                 // the CI root the job follows (an optimisation's target); -1: none
  double window = 0;               // > 0: the CI's orbitals by the energy window (eV) instead of the counts
  bool uhf = false;
  double convergence = 1e-10;  // kcal/mol
  double field = 0;            // a uniform applied field (atomic units) along fieldAxis
  int fieldAxis = 1;
  // Atoms after the molecule's that leave the quantum region as classical point charges.
  std::vector<Atom> chargeSites;
  std::vector<double> charges;
  const char *tag = "gradient";  // names the job's working directory
};

// The job of settings on molecule m at `atoms` (m's atoms, or those atoms moved). ZINDO/1 has no
// published parameters: it runs on the ZINDO/S values with a p exponent on hydrogen, which
// ZINDO/1's set-up asks for.
inline JobOutcome RunGradientJob(const JobSettings &s, const Molecule &m, const std::vector<Atom> &atoms) {
  const bool zindo1 = s.method == "ZINDO1";
  frontend::JobRequest req;
  req.method = frontend::FindMethod(zindo1 ? "ZINDOS" : s.method);
  req.multiplicity = m.multiplicity;
  req.uhf = s.uhf;
  req.ciMethod = s.ci;
  if (s.ci != frontend::kCINone) req.ciOccupied = s.occupied, req.ciVirtual = s.virtuals;
  std::vector<Atom> all = atoms;
  all.insert(all.end(), s.chargeSites.begin(), s.chargeSites.end());
  SetAtoms(req, all);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.rConvergence = s.convergence;
  if (m.excitedSinglet) job.quantum.fExcitedState = 1;
  if (s.window > 0) {
    job.quantum.nCIOrbitalCriterion = 0;
    job.quantum.rCIMaxExcitation = s.window;
  }
  if (s.ciRoot >= 0) {
    job.quantum.nOptimizedState = 2;
    job.quantum.nOptimizedCIRoot = s.ciRoot;
  }
  if (s.field != 0) {
    job.quantum.rFieldStrength1 = s.field;
    job.quantum.nFieldAxis1 = s.fieldAxis;
  }
  if (zindo1) {
    job.methodWord = job.blockCode = job.task.method = 8;
    job.tables.zindo[0 * 32 + 1] = 1.2;
  }
  if (!s.chargeSites.empty()) {
    job.task.indexreal.clear();
    for (size_t i = 0; i < job.atoms.size(); ++i) {
      const bool quantum = i < atoms.size();
      job.atoms[i].selected = quantum ? 1 : 0;
      if (!quantum) job.atoms[i].charge = s.charges.at(i - atoms.size());
      if (quantum) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
    }
    job.task.iatend = job.task.MaxLocalAtoms = static_cast<int32_t>(job.task.indexreal.size());
  }
  return RunJob(req, job, s.tag);
}

// Central differences of the total energy over `step` (Angstrom): second order, or fourth order
// (8 [E(h) - E(-h)] - [E(2h) - E(-2h)]) / 12h, whose truncation error goes with h^4.
struct Differences {
  double step;
  bool fourthOrder;
  double tolerance;  // kcal/(mol A)
};

// Every checked coordinate of the job's gradient (in kcal/(mol A)) within d.tolerance of the
// differences of the total energies of displaced jobs, each converged; returns the largest
// deviation (NAN when the job failed) and prints it as a line of the test's table.
inline double ExpectGradientOfReportedEnergy(const JobSettings &s, const Molecule &m, const Differences &d) {
  SCOPED_TRACE(s.method + " " + m.name);
  const JobOutcome base = RunGradientJob(s, m, m.atoms);
  EXPECT_TRUE(base.ok) << base.ending;
  if (!base.ok) return NAN;
  EXPECT_EQ(base.answers.fConverged, 1);
  EXPECT_GE(base.gradients.size(), 3 * m.atoms.size());
  if (base.gradients.size() < 3 * m.atoms.size()) return NAN;
  std::vector<int> coordinates = m.coordinates;
  if (coordinates.empty())
    for (int q = 0; q < 3 * static_cast<int>(m.atoms.size()); ++q) coordinates.push_back(q);
  const double h = d.step;
  double worst = 0;
  for (int q : coordinates) {
    const auto energyAt = [&](double shift) {
      const JobOutcome r = RunGradientJob(s, m, Moved(m.atoms, q, shift));
      EXPECT_TRUE(r.ok) << r.ending;
      EXPECT_EQ(r.answers.fConverged, 1);
      return r.answers.rTotalEnergy;
    };
    const double differences =
        d.fourthOrder ? (8 * (energyAt(h) - energyAt(-h)) - (energyAt(2 * h) - energyAt(-2 * h))) / (12 * h)
                      : (energyAt(h) - energyAt(-h)) / (2 * h);
    const double analytic = base.gradients[static_cast<size_t>(q)] * PerAngstrom(s.method);
    EXPECT_NEAR(analytic, differences, d.tolerance) << "atom " << q / 3 + 1 << " axis " << q % 3;
    worst = std::max(worst, std::fabs(analytic - differences));
  }
  char window[32];
  std::snprintf(window, sizeof window, "%g eV", s.window);
  const std::string ci = s.ci == frontend::kCINone ? "-"
                         : (s.ci == frontend::kCISingles ? "singles (" : "microstates (") +
                               (s.window > 0 ? std::string(window)
                                             : std::to_string(s.occupied) + "," + std::to_string(s.virtuals)) +
                               ")" + (s.ciRoot >= 0 ? " root " + std::to_string(s.ciRoot) : "");
  std::printf("[ table ] %-7s %-16s mult %d %-16s %-7s largest deviation %.6f kcal/(mol A)\n", s.method.c_str(),
              m.name, m.multiplicity, ci.c_str(),
              !s.chargeSites.empty() ? "charges" : s.field != 0 ? "field" : "", worst);
  return worst;
}

}  // namespace testing_support
