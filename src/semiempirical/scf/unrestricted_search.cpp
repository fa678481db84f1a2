#include "semiempirical/scf/unrestricted_search.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/open_shell_search.hpp"
#include "semiempirical/scf/orbital_descent.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/scf/two_electron_fock.hpp"
#include "semiempirical/scf/symmetry_images.hpp"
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

// F := the Fock matrix of one spin from its density P and the total density in place, without
// level shift or start perturbation; G (T x T) is work space.
void UnrestrictedFock(double *F, const double *P, std::vector<double> &G) {
  TwoElectronFock(ptot.data(), P, G.data());
  CoreHToFock(s.data(), F, 3);
  for (size_t k = 0; k < G.size(); ++k) F[k] += G[k];
}

// The most energies the descent of SettledUnrestricted forms.
constexpr int kDescentEvaluations = 300;

// The turn (radians) of a frontier pair that starts the descent off a saddle of the valley.
constexpr double kSaddleTurn = 0.1;

}  // namespace

ScfOutcome SettledUnrestricted(const ScfOutcome &found, bool turns) {
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T), N = Tn * Tn;
  const int alpha = molorb->nOccupiedAlpha, beta = molorb->nOccupiedBeta;
  if (QuantumInfo.nHFMethod != 1 || LocalOrbitals != T || alpha == beta || alpha < 1 ||
      alpha > T || beta < 0 || beta > T || pa.size() < N || pb.size() < N || ptot.size() < N || ca.size() < N ||
      cb.size() < N || fa.size() < N || fb.size() < N || !BreaksNearbySymmetry())
    return found;
  const bool nddo = IsNddoFamily(extra->method);
  const double hartree = nddo ? kEvPerHartree : 1.0;
  const double factor = KcalPerEnergyUnit(extra->method);
  // Both spins' orbitals as one block-diagonal set of 2T: a rotation between the spins has no
  // derivative and is never taken.
  const int T2 = 2 * T;
  const auto T2n = static_cast<size_t>(T2);
  std::vector<double> C(T2n * T2n, 0.0), P(T2n * T2n), F(T2n * T2n), w(T2n, 0.0);
  for (size_t c = 0; c < Tn; ++c)
    for (size_t r = 0; r < Tn; ++r) {
      C[c * T2n + r] = ca[c * Tn + r];
      C[(Tn + c) * T2n + Tn + r] = cb[c * Tn + r];
    }
  std::fill_n(w.begin(), alpha, 1.0);
  std::fill_n(w.begin() + T, beta, 1.0);
  const auto place = [&](const double *P2) {
    for (size_t c = 0; c < Tn; ++c)
      for (size_t r = 0; r < Tn; ++r) {
        pa[c * Tn + r] = P2[c * T2n + r];
        pb[c * Tn + r] = P2[(Tn + c) * T2n + Tn + r];
      }
    FormTotalDensity(ptot.data(), pa.data(), pb.data(), T);
  };
  // The energy of the densities; the derivative by each spin's density is its Fock matrix, which
  // the descent takes as twice the F it is given.
  std::vector<double> twoElectron(N);
  const auto energy = [&](const double *P2, double *F2) {
    place(P2);
    UnrestrictedFock(fa.data(), pa.data(), twoElectron);
    UnrestrictedFock(fb.data(), pb.data(), twoElectron);
    double ea = 0.0, eb = 0.0;
    FormLocalEnergy(s.data(), fa.data(), pa.data(), &ea, T);
    FormLocalEnergy(s.data(), fb.data(), pb.data(), &eb, T);
    std::fill(F2, F2 + T2n * T2n, 0.0);
    for (size_t c = 0; c < Tn; ++c)
      for (size_t r = 0; r < Tn; ++r) {
        F2[c * T2n + r] = 0.5 * fa[c * Tn + r];
        F2[(Tn + c) * T2n + Tn + r] = 0.5 * fb[c * Tn + r];
      }
    return ea + eb;
  };
  // At the symmetric point itself a saddle's derivative vanishes exactly, and the descent ends on
  // it converged: there the turns below are always tried, elsewhere where the descent stalled.
  const bool exact = turns && BreaksDegenerateSymmetry();
  const SavedScf kept;
  const double tolerance = 0.05 * std::min(QuantumInfo.rConvergence, 1e-8) / factor;
  // Each descent forms at most as many energies as the job allows SCF cycles.
  const int budget = std::clamp(QuantumInfo.nIterations, 1, kDescentEvaluations);
  const DescentOutcome d =
      DescendOrbitals(C.data(), w, T2, P.data(), F.data(), budget, tolerance, hartree, HUGE_VAL, energy);
  if (turns && (exact || !d.converged)) {
    // A minimum's symmetric neighbour along the valley is a saddle whose derivative vanishes by
    // symmetry, where the descent stops: it is left by turning a frontier pair of either spin a
    // little and descending again, pair by pair until one reaches a lower minimum.
    const std::vector<double> C0 = C;
    std::vector<double> Ct, Pt(P.size()), Ft(F.size());
    const double margin = SolutionMargin();
    bool left = false;
    for (const int spin : {0, 1}) {
      const int occupied = spin == 0 ? alpha : beta, offset = spin == 0 ? 0 : T;
      for (int a = std::max(0, occupied - kReach); a < occupied && !left; ++a)
        for (int b = occupied; b < std::min(T, occupied + kReach) && !left; ++b) {
          Ct = Turned(C0, offset + a, offset + b, kSaddleTurn, T2);
          const DescentOutcome e =
              DescendOrbitals(Ct.data(), w, T2, Pt.data(), Ft.data(), budget, tolerance, hartree, HUGE_VAL, energy);
          if (!(e.E < d.E - margin)) continue;
          C = Ct;
          P = Pt;
          left = true;
        }
    }
  }
  place(P.data());
  for (size_t c = 0; c < Tn; ++c)
    for (size_t r = 0; r < Tn; ++r) {
      ca[c * Tn + r] = C[c * T2n + r];
      cb[c * Tn + r] = C[(Tn + c) * T2n + Tn + r];
    }
  ScfOutcome run;
  {
    const QuietRun quiet;
    run = RerunScfCycles(found.Ecore, {});
  }
  if (run.converged && (run.E < found.E - SolutionMargin() || (!found.converged && run.E < found.E))) return run;
  kept.Restore();
  return found;
}

ScfOutcome LowestUnrestrictedSolution(const ScfOutcome &found) {
  const int T = TotalOrbitals;
  const int alpha = molorb->nOccupiedAlpha, beta = molorb->nOccupiedBeta;
  const auto N = static_cast<size_t>(T) * static_cast<size_t>(T);
  if (LocalOrbitals != T || alpha == beta || alpha < 1 || alpha > T || beta < 0 || beta > T ||
      pa.size() < N || pb.size() < N || ptot.size() < N || ca.size() < N || cb.size() < N)
    return found;
  const double factor = KcalPerEnergyUnit(extra->method);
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
