#include "semiempirical/scf/unrestricted_search.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/open_shell_search.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// How many occupied and how many empty orbitals of each spin next to its frontier take part in
// the exchanges: the components of a degenerate level, and the level next to it.
constexpr int kReach = 2;

// At most this many rounds of exchanges, each from the lowest solution the one before reached.
constexpr int kRounds = 3;

// A trial whose SCF energy, from its second cycle on, lies more than this (kcal/mol) above that
// of the solution it started from and has not fallen since the cycle before is abandoned: it is
// on its way to a high solution.
constexpr double kFarAbove = 30.0;

// The turns of an occupied orbital towards an empty one that start the trials (radians): the whole
// exchange, and half of it. At a degenerate level the solution the guess reaches can be a saddle
// that symmetry holds (AM1 cyclobutadiene cation 1e-6 A off D4h: 3.9 kcal/mol above the solution
// every other point around reaches), and the half turn, an orbital that no operation of the
// geometry keeps, starts the cycles off it.
constexpr double kTurns[] = {M_PI / 2, M_PI / 4};

// The density of one spin whose orbitals C (T x T, column k the k-th lowest) hold one electron
// each in the `occupied` lowest, with occupied orbital a turned by t towards empty orbital b.
std::vector<double> TurnedDensity(const std::vector<double> &C, int T, int occupied, int a, int b, double t) {
  const auto Tn = static_cast<size_t>(T);
  std::vector<double> turned = C;
  const double c = std::cos(t), s = std::sin(t);
  double *x = turned.data() + static_cast<size_t>(a) * Tn;
  const double *y = C.data() + static_cast<size_t>(b) * Tn;
  for (size_t j = 0; j < Tn; ++j) x[j] = c * x[j] + s * y[j];
  std::vector<double> w(Tn, 0.0);
  std::fill_n(w.begin(), std::clamp(occupied, 0, T), 1.0);
  return OccupiedDensity(turned, w, T);
}

}  // namespace

ScfOutcome LowestUnrestrictedSolution(const ScfOutcome &found) {
  const int T = TotalOrbitals;
  const int alpha = molorb->nOccupiedAlpha, beta = molorb->nOccupiedBeta;
  const auto N = static_cast<size_t>(T) * static_cast<size_t>(T);
  if (LocalOrbitals != T || alpha == beta || alpha < 1 || alpha > T || beta < 0 || beta > T ||
      pa.size() < N || pb.size() < N || ptot.size() < N || ca.size() < N || cb.size() < N)
    return found;
  const double factor = IsNddoFamily(extra->method) ? kKcalPerEv : kKcalPerHartree;
  const double margin = SolutionMargin();

  ScfOutcome best = found;
  std::optional<SavedScf> kept;
  kept.emplace();
  // The densities of the solutions reached so far (alpha, beta), the first the one in hand.
  std::vector<std::pair<std::vector<double>, std::vector<double>>> known{{pa, pb}};
  const auto nearKnown = [&] {
    return std::any_of(known.begin(), known.end(),
                       [](const auto &k) { return SameSolution(pa, k.first) && SameSolution(pb, k.second); });
  };
  double before = 0.0;
  const auto watch = [&](double E, int h) {
    const bool away = h > 1 && (E - best.E) * factor > kFarAbove && E >= before;
    before = E;
    // The density in place is the one the cycle before reached (in the first cycle the start).
    return (h > 1 && nearKnown()) || away;
  };
  {
    const QuietRun quiet;
    // One occupied orbital of one spin exchanged with one empty orbital of that spin, or turned
    // half way towards it, the other spin's density as the solution in hand has it. A trial whose density comes back near a
    // solution already reached stops there; so does one that has gone far above the solution in
    // hand. A lower solution is searched around in turn: the lowest component of a level is not
    // always one exchange away from the solution the guess reached.
    bool lower = true;
    for (int round = 0; round < kRounds && lower; ++round) {
      lower = false;
      const ScfOutcome from = best;
      const std::vector<double> Ca = ca, Cb = cb, Pa = pa, Pb = pb;
      for (const bool alphaSpin : {true, false}) {
        const int occupied = alphaSpin ? alpha : beta;
        for (int a = std::max(0, occupied - kReach); a < occupied; ++a)
          for (int b = occupied; b < std::min(T, occupied + kReach); ++b)
            for (const double t : kTurns) {
              pa = alphaSpin ? TurnedDensity(Ca, T, occupied, a, b, t) : Pa;
              pb = alphaSpin ? Pb : TurnedDensity(Cb, T, occupied, a, b, t);
              FormTotalDensity(ptot.data(), pa.data(), pb.data(), T);
              const ScfOutcome run = RerunScfCycles(from.Ecore, watch);
              if (!run.converged || nearKnown()) continue;
              known.emplace_back(pa, pb);
              if (run.E < best.E - margin) {
                best = run;
                kept.emplace();
                lower = true;
              }
            }
      }
      kept->Restore();
    }
  }
  return best;
}
