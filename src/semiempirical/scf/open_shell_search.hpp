// The choice among the self-consistent solutions of a restricted open shell (half-electron).
#pragma once

#include <vector>

#include "semiempirical/scf/scf_driver.hpp"

// The half-electron SCF has several self-consistent solutions, one for each way the frontier
// orbitals can settle into doubly, singly and not occupied. After the run `first` (its orbitals
// in place; one stopped by a cycle limit of 100 or more is first settled as SettledOpenShell
// does, to tolerance, or else taken to the nearest minimum as RerunScfCyclesFromMinimum does, and
// left as it was when neither converges), runs the SCF again from the
// occupations that differ from it by one orbital around the open shell and leaves in place the
// solution of lowest energy (SCF energy plus half-electron correction); returns its outcome.
//
// `search` widens it: doubly occupied orbitals from further below the open shell take part, and
// each lower solution found is searched around in turn (the lowest solution of a high-spin shell
// is not always one exchange away from the first); with `confirm`, each solution is ranked as
// `confirm` converges it (the one in hand first), not as the trial's cycles passed their limit.
struct OpenShellSearch {
  // How many doubly occupied orbitals next to the open shell take part.
  int reach = 2;
  // Rounds of exchanges, each from the lowest solution the round before reached.
  int rounds = 1;
  // A trial whose SCF energy, from its second cycle on, lies more than this (kcal/mol) above that
  // of the first solution and has not fallen since the cycle before is abandoned: it is on its
  // way to a high solution, or wandering among charge distributions far from any low one (in the
  // alkyl radicals it comes back, after some ten cycles, to the first solution). The trials that
  // reach a lower solution of the methyl quartet rise again after their first cycle to at most
  // 6.3 kcal/mol above the first solution (all that converge there, to 51); those that reach the
  // fluorine-centred solution of the planar MNDO CF3 quartet, to about 31.
  double farAbove = 30.0;
  ScfOutcome (*confirm)(const ScfOutcome &) = nullptr;
  // How many solutions each round after the first starts from: the lowest that the round before
  // reached below the solution its trial started from. With one, the lowest reached so far. The
  // lowest solution can lie beyond one that is not the lowest of its round: from the first
  // solution of the AM1 CCl3 quartet at D3h, the lowest a round reaches (spin shared by two
  // chlorines) leads no lower, and another (1.4 kcal/mol above it) leads to the spin on one
  // chlorine, 9 kcal/mol lower.
  int breadth = 1;
};
// A first run stopped unconverged by a cycle limit of at least this many cycles is taken to be
// swinging about a solution (LowestOpenShellSolution settles it); one stopped by a lower limit, to
// have been cut short on request. 97% of the first runs of the methyl quartet converge within 100.
constexpr int kSwingingCycles = 100;
ScfOutcome LowestOpenShellSolution(const ScfOutcome &first, double tolerance, const OpenShellSearch &search = {});

// Whether two total densities are of one solution: within 0.03 electrons in every element
// (distinct solutions of an open shell differ by tenths of an electron, and a run that comes
// this close to a solution converges on it).
bool SameSolution(const std::vector<double> &p, const std::vector<double> &q);

// The total density of the orbitals C (T x T, column k the k-th lowest) with occupations w.
std::vector<double> OccupiedDensity(const std::vector<double> &C, const std::vector<double> &w, int T);

// The orbitals C (T x T, column k the k-th lowest) with columns a and b turned by angle:
// a := cos a + sin b, b := cos b - sin a.
std::vector<double> Turned(const std::vector<double> &C, int a, int b, double angle, int T);

// The occupations of the restricted open shell's orbitals, lowest first: 2 for the doubly
// occupied, the open-shell occupancy for the singly occupied, 0 above.
std::vector<double> HalfElectronOccupations();

// How much lower (method unit) a solution must be to replace the one in hand: more than the
// SCF's own noise.
double SolutionMargin();

// The SCF energy of the run plus the half-electron correction of the orbitals in place (method
// unit): the energy the job reports.
double CorrectedEnergy(const ScfOutcome &run);

// What the searches among solutions rank them by (method unit): a restricted NDDO open shell by the
// energy it reports (SCF energy plus correction), CNDO/INDO/ZINDO and every unrestricted run by the
// SCF energy.
double RankedEnergy(const ScfOutcome &run);

// Where the run `found` (its orbitals in place; converged, or stopped by its cycle limit with
// energy changes below 1e-3 kcal/mol) left a gradient of the SCF energy between the
// occupation blocks above tolerance (family unit), takes Newton steps towards its stationary
// point, each followed by SCF cycles from the density it gives, until the gradient is within
// tolerance or a step would turn no orbital by more than 1e-3 rad (up to 20 rounds, or 60 while
// each still moves the energy); returns the outcome of the last run, or `found`, put back in
// place where it had converged, when the rounds ran out or a run that followed did not converge.
// In CNDO/INDO/ZINDO, where the steps stop, the state is probed once for a saddle of the SCF
// energy and, where it is one, taken down to the minimum beside it likewise; from `found` itself,
// the state so reached stands only where lower.
ScfOutcome SettledOpenShell(const ScfOutcome &found, double tolerance);
