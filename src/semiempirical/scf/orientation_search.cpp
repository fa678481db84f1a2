#include "semiempirical/scf/orientation_search.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/open_shell_search.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// How many doubly occupied orbitals next to the open shell take part.
constexpr int kReach = 2;

// A soft pair: a turn of kProbe (radians) within it raises the SCF energy by less than kSoft
// (kcal/mol) before the orbitals relax. The e' pair of the methyl quartet at D3h costs 0.03, the
// pairs of the hole with the rest of its t1 level in the ZINDO/S CF4+ and SiF4+ doublets at Td
// 0.10 to 0.17. The singly occupied and empty pair of the ZINDO/S SiCl4+ doublet costs 0.24;
// every other pair of the methyl quartet and of the tetrafluoride cations, and every pair of the
// methyl and allyl radicals, 0.35 and more. With kSoft at 0.1, CNDO/INDO/ZINDO left those t1
// pairs unturned, and the state a job reported near Td turned with the rounding (CF4+: 0.13
// kcal/mol apart 1e-6 A on either side of Td). The NDDO family keeps kNddoSoft: at 0.2 its
// choices at Td move too, and the AM1 CCl4 triplet at Td fell 0.06 kcal/mol below the point
// 1e-6 A off it along the y of one chlorine.
constexpr double kProbe = 0.05, kSoft = 0.2, kNddoSoft = 0.1;

// The turns (radians) the cycles start from: a quarter of the way between two orientations of
// lowest SCF energy of a level with threefold symmetry, both ways, which leaves a maximum
// between them for either, and three quarters, which reaches the two others from one of them.
constexpr double kTurns[] = {0.26, -0.26, 0.785, -0.785};

// The NDDO methyl quartet just off D3h (one hydrogen 0.001 to 0.01 A out of place) has its
// lowest solution where the pair is turned most of the way into each other: the turns above
// come back to a higher one, and 1.2 either way reaches it at every such geometry of AM1, PM3
// and RM1 (of turns from -1.5 to 1.5 in steps of 0.1, those from 1.1 to 1.3 one way or the
// other all do).
constexpr double kNddoTurns[] = {0.26, -0.26, 0.785, -0.785, 1.2, -1.2};

// Puts in place the density of the orbitals C with occupations w.
void PlaceDensity(const std::vector<double> &C, const std::vector<double> &w, int T) {
  const std::vector<double> P = OccupiedDensity(C, w, T);
  std::copy(P.begin(), P.end(), pa.begin());
  FormTotalDensity(ptot.data(), pa.data(), pb.data(), T);
}

// The SCF energy of the density in place (method unit), from its Fock matrix alone.
double DensityEnergy(double Ecore) {
  double E = 0.0;
  RerunScfCycles(Ecore, [&](double e, int) {
    E = e;
    return true;
  });
  return E;
}

}  // namespace

ScfOutcome LowestOrientation(const ScfOutcome &found, ScfOutcome (*settle)(const ScfOutcome &), bool openPairs,
                              ScfOutcome (*confirm)(const ScfOutcome &)) {
  const int T = TotalOrbitals, closed = NumClosedShell, open = NumOpenShell;
  if (!found.converged || LocalOrbitals != T || closed >= open || open > T) return found;
  const bool nddo = IsNddoFamily(extra->method);
  const double factor = KcalPerEnergyUnit(extra->method);
  // The NDDO family chooses by the energy it reports (RankedEnergy; the turns are of restricted
  // shells): where its cycles settle on a saddle of the SCF energy (near-degenerate rings), a turn
  // reaches a solution lower in SCF energy but higher with the correction.
  // A solution replaces the one in hand only when lower by more than the SCF's own noise.
  const double margin = SolutionMargin();
  const SavedScf kept;
  const std::vector<double> C = ca;
  const std::vector<double> w = HalfElectronOccupations();
  ScfOutcome best = found;
  double lowest = RankedEnergy(found);
  std::optional<SavedScf> lower;
  {
    const QuietRun quiet;
    const std::vector<double> P0 = ptot;  // the total density of the solution in hand
    PlaceDensity(C, w, T);
    const double E0 = DensityEnergy(found.Ecore);
    // The pairs (a, b): a doubly occupied orbital and a singly occupied one, and with openPairs
    // also a singly occupied orbital and an empty one.
    for (int a = std::max(0, closed - kReach); a < (openPairs ? open : closed); ++a)
      for (int b = a < closed ? closed : open; b < (a < closed ? open : std::min(T, open + kReach)); ++b) {
        PlaceDensity(Turned(C, a, b, kProbe, T), w, T);
        if (!((DensityEnergy(found.Ecore) - E0) * factor < (nddo ? kNddoSoft : kSoft))) continue;
        for (double turn : nddo ? std::span<const double>(kNddoTurns) : std::span<const double>(kTurns)) {
          PlaceDensity(Turned(C, a, b, turn, T), w, T);
          // A turn whose cycles come back to the solution in hand would only find it again. Not
          // so in CNDO/INDO/ZINDO, where the solution in hand can be a saddle of the SCF energy that
          // symmetry holds (the benzene cation's pure pi hole at D6h): cycles on their way to the
          // lower solution beside it (the hole shared with a sigma orbital, 0.07 kcal/mol lower,
          // whose density differs by 0.07 electrons) pass within the distance that tells
          // solutions apart.
          ScfOutcome cycles = RerunScfCycles(
              found.Ecore, [&](double, int h) { return nddo && h > 1 && SameSolution(ptot, P0); });
          // Where the solution in hand is a saddle of the SCF energy along the level's turns, the
          // cycles from a turn can swing about it without converging (the ZINDO/S SiCl4+ doublet
          // 1e-6 A off Td, every turn of its t1 level), while 1e-6 A away the same turns reach
          // the minimum beside it, 5.3 kcal/mol lower in SCF energy; the ZINDO/S CF4+ doublet at
          // Td (C-F 1.33 A) kept a minimum 0.002 kcal/mol above its neighbours' in SCF energy,
          // whose turns of 0.785 swung likewise. Such a turn is taken to the minimum by direct
          // minimisation.
          if (!cycles.converged && !nddo) {
            PlaceDensity(Turned(C, a, b, turn, T), w, T);
            cycles = RerunScfCyclesFromMinimum(found.Ecore);
          }
          if (!cycles.converged) continue;
          // The NDDO family ranks by the energy it reports, in which a saddle of the SCF energy
          // can be the lower (the cyclobutadiene cation's eg level at D4h, 0.9 kcal/mol in
          // MINDO/3; the anion's 1e-3 A off D4h, 0.15 in MNDO), and settling would leave it: a
          // turn's solution is ranked as the cycles reach it, or with `confirm`, where lower, as
          // confirmed.
          const bool confirming = nddo && confirm && RankedEnergy(cycles) < lowest - margin;
          const ScfOutcome run = !nddo ? settle(cycles) : confirming ? confirm(cycles) : cycles;
          if (!run.converged) continue;
          const double energy = RankedEnergy(run);
          if (energy < lowest - margin) {
            best = run;
            lowest = energy;
            lower.emplace();
          }
        }
      }
  }
  if (lower) {
    lower->Restore();
    return best;
  }
  kept.Restore();
  return best;
}
