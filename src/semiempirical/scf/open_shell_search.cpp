#include "semiempirical/scf/open_shell_search.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/scf/convergence_aids.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// How many empty orbitals next to the open shell take part in the exchanges (and by default how
// many doubly occupied ones).
constexpr int kReach = 2;

// Two self-consistent solutions whose total densities differ by less than this in every element
// (electrons) are one: distinct solutions of an open shell differ by tenths of an electron, and a
// trial that comes this close to a solution converges on it.
constexpr double kSameSolution = 0.03;

// P += n c c' for the orbital c in column k of C.
void AddOrbital(std::vector<double> &P, const std::vector<double> &C, int k, double n, int T) {
  const size_t Tn = static_cast<size_t>(T);
  const double *c = C.data() + k * Tn;
  for (size_t j = 0; j < Tn; ++j) {
    const double nc = n * c[j];
    double *row = P.data() + j * Tn;
    for (size_t i = 0; i < Tn; ++i) row[i] += nc * c[i];
  }
}

// SettledOpenShell also from a run that stopped far from convergence; the run, put back in
// place, when the steps do not end converged.
ScfOutcome SettledFromAnyStop(const ScfOutcome &stopped, double tolerance) {
  const SavedScf kept;
  ScfOutcome near = stopped;
  near.diff = 0.0;
  const ScfOutcome settled = SettledOpenShell(near, tolerance);
  if (settled.converged) return settled;
  kept.Restore();
  return stopped;
}

}  // namespace

bool SameSolution(const std::vector<double> &p, const std::vector<double> &q) {
  return LargestChange(p.data(), q.data(), std::min(p.size(), q.size())) < kSameSolution;
}

std::vector<double> OccupiedDensity(const std::vector<double> &C, const std::vector<double> &w, int T) {
  const size_t Tn = static_cast<size_t>(T);
  std::vector<double> P(Tn * Tn, 0.0);
  for (int k = 0; k < T; ++k)
    if (w[k] != 0.0) AddOrbital(P, C, k, w[k], T);
  return P;
}

std::vector<double> Turned(const std::vector<double> &C, int a, int b, double angle, int T) {
  const size_t Tn = static_cast<size_t>(T);
  std::vector<double> R = C;
  const double c = std::cos(angle), s = std::sin(angle);
  for (size_t i = 0; i < Tn; ++i) {
    const double x = C[a * Tn + i], y = C[b * Tn + i];
    R[a * Tn + i] = c * x + s * y;
    R[b * Tn + i] = -s * x + c * y;
  }
  return R;
}

std::vector<double> HalfElectronOccupations() {
  const int T = TotalOrbitals, closed = NumClosedShell, open = NumOpenShell;
  std::vector<double> w(static_cast<size_t>(T), 0.0);
  for (int k = 0; k < open && k < T; ++k) w[k] = k < closed ? 2.0 : molorb->rOpenShellOccupancy;
  return w;
}

double SolutionMargin() {
  const double factor = KcalPerEnergyUnit(extra->method);
  return std::max(10.0 * QuantumInfo.rConvergence, 1e-6) / factor;
}

double CorrectedEnergy(const ScfOutcome &run) {
  double state = 0.0, ground = 0.0;
  FormEnergyCorrection(false, run.E, run.Ecore, &state, &ground);
  return run.E + state;
}

double RankedEnergy(const ScfOutcome &run) {
  return IsNddoFamily(extra->method) && QuantumInfo.nHFMethod == 0 ? CorrectedEnergy(run) : run.E;
}

ScfOutcome LowestOpenShellSolution(const ScfOutcome &first, double tolerance, const OpenShellSearch &search) {
  const int T = TotalOrbitals, closed = NumClosedShell, open = NumOpenShell;
  if (LocalOrbitals != T || closed >= open || open > T) return first;
  // A first run stopped by its cycle limit (the Pulay cycles swinging about a solution that plain
  // cycles leave, as at some geometries of the methyl quartet) is settled by Newton steps: at
  // those geometries that solution is the lowest known, and no trial below reaches it. Should
  // the steps not converge, the run is left as it was; so is one stopped by a limit of fewer
  // than kSwingingCycles, cut short on request rather than swinging (the swinging runs of the
  // methyl quartet do not converge in 500 cycles).
  const bool swinging = !first.converged && first.cycles >= kSwingingCycles;
  ScfOutcome settled = swinging ? SettledFromAnyStop(first, tolerance) : first;
  // Where the steps do not converge either, the orbitals are taken to the nearest minimum by
  // direct minimisation: the ZINDO/S SiCl4+ doublet 1e-5 A off Td swung with a period of four
  // cycles about a state 5.3 kcal/mol above that minimum in SCF energy and 50 above it with the
  // correction, and was reported unconverged there; so was the ZINDO/S FeH doublet (H 1.60 A)
  // at --convergence 1e-10, 7 kcal/mol from the state the default limit reports.
  if (swinging && !settled.converged) {
    const SavedScf stopped;
    settled = RerunScfCyclesFromMinimum(first.Ecore);
    if (!settled.converged) {
      stopped.Restore();
      return first;
    }
  }
  if (!settled.converged) return first;
  const ScfOutcome found = search.confirm ? search.confirm(settled) : settled;
  if (!found.converged) return first;
  const double factor = KcalPerEnergyUnit(extra->method);
  // A solution replaces the one in hand only when lower by more than the SCF's own noise.
  const double margin = SolutionMargin();

  ScfOutcome best = found;
  double lowest = CorrectedEnergy(found);
  std::optional<SavedScf> kept;
  kept.emplace();
  // The total densities of the solutions reached so far, the first the one in hand.
  std::vector<std::vector<double>> known{ptot};
  const auto nearKnown = [&] {
    for (const std::vector<double> &k : known)
      if (SameSolution(ptot, k)) return true;
    return false;
  };
  double before = 0.0;
  const auto watch = [&](double E, int h) {
    const bool away = h > 1 && (E - found.E) * factor > search.farAbove && E >= before;
    before = E;
    // The density in place is the one the cycle before reached (in the first cycle the start).
    return (h > 1 && nearKnown()) || away;
  };
  const std::vector<double> w = HalfElectronOccupations();
  {
    const QuietRun quiet;
    // One orbital of a lower class (doubly occupied, then singly) exchanged with one of a
    // higher; each of the three kinds of exchange gives the lowest solution somewhere on the
    // potential surface of the methyl quartet. A trial whose density comes back near a solution
    // already reached (most often the one in hand) stops there: it would only find it again; so
    // does one that has gone far above the first solution.
    // The solutions a round starts from, each with the energy it is ranked by: the first round
    // from the one in hand, each later one from the lowest (search.breadth of them) that the
    // round before reached below the solution its trial started from.
    struct Start {
      SavedScf state;
      double Ecore, energy;
    };
    std::vector<Start> starts;
    starts.push_back({SavedScf(), found.Ecore, lowest});
    const size_t breadth = static_cast<size_t>(std::max(1, search.breadth));
    for (int round = 0; round < search.rounds && !starts.empty(); ++round) {
      std::vector<Start> next;
      for (const Start &start : starts) {
        start.state.Restore();
        const std::vector<double> C = ca;
        const std::vector<double> P0 = OccupiedDensity(C, w, T);
        const double Ecore = start.Ecore;
        for (int a = std::max(0, closed - search.reach); a < open; ++a)
          for (int b = std::max(a + 1, closed); b < std::min(T, open + kReach); ++b) {
            if (w[a] == w[b]) continue;
            // The exchange moves w[a] - w[b] electrons from orbital a to orbital b.
            std::copy(P0.begin(), P0.end(), pa.begin());
            AddOrbital(pa, C, a, w[b] - w[a], T);
            AddOrbital(pa, C, b, w[a] - w[b], T);
            FormTotalDensity(ptot.data(), pa.data(), pb.data(), T);
            const ScfOutcome run = RerunScfCycles(Ecore, watch);
            if (!run.converged || nearKnown()) continue;
            // A trial is followed up where it falls below the solution it started from, or with a
            // breadth of one, below the lowest so far.
            if (!(CorrectedEnergy(run) < (breadth > 1 ? start.energy : lowest) - margin)) {
              known.push_back(ptot);
              continue;
            }
            // A lower candidate is ranked as confirmed; the point its trial passed is not counted
            // as reached, so that another trial that comes by it goes on to a solution.
            const ScfOutcome solution = search.confirm ? search.confirm(run) : run;
            if (!solution.converged || nearKnown()) continue;
            known.push_back(ptot);
            const double energy = CorrectedEnergy(solution);
            const bool lowestSoFar = energy < lowest - margin;
            if (lowestSoFar) {
              lowest = energy;
              best = solution;
              kept.emplace();
            }
            // Kept to start the next round from: the lowest `breadth` of them (with a breadth of
            // one, the lowest so far).
            if ((breadth > 1 && energy < start.energy - margin) || lowestSoFar) {
              const auto at = std::find_if(next.begin(), next.end(), [energy](const Start &s) { return energy < s.energy; });
              if (static_cast<size_t>(at - next.begin()) < breadth) {
                next.insert(at, Start{SavedScf(), solution.Ecore, energy});
                if (next.size() > breadth) next.pop_back();
              }
            }
          }
      }
      starts = std::move(next);
      kept->Restore();
    }
  }
  return best;
}

ScfOutcome SettledOpenShell(const ScfOutcome &found, double tolerance) {
  // A run stopped by its cycle limit far from convergence is left as it is; one whose energy
  // changes had come within kNear (kcal/mol) is a drift along such a direction.
  constexpr double kNear = 1e-3;
  if (!gScfSeams.InterBlockStep || LocalOrbitals != TotalOrbitals) return found;
  if (!found.converged && !(found.diff < kNear)) return found;
  // Each step is followed by a few plain cycles, which give orbitals of the density it reached
  // (the Pulay extrapolation would carry them along a direction of little curvature, away from
  // that point); once the gradient is within tolerance, plain cycles converge the energy. From a
  // saddle that symmetry holds, the steps downhill are kept short and the way to the minimum is
  // long: past kRounds, rounds go on (up to kMostRounds) while each still changes the energy by
  // more than kMoving (kcal/mol). The ZINDO/S CF4+ doublet at Td took up to 29 rounds, changing it
  // by 9e-6 to 4e-3 in the twentieth; with 20 it stayed on the saddle, 0.05 kcal/mol above the
  // minimum that points 1e-6 A off it reached. A settling that only creeps along a flat
  // orientation (the INDO methoxy near the end of the turn of its e level: below 3e-7 in the
  // twentieth round) ends there and leaves the converged state it started from, whose orientation
  // the cycles fix more closely than steps, which stop below 1e-3 rad: there the CI energy of the
  // settled states scattered by 1e-5 kcal/mol between geometries 2e-6 A apart.
  constexpr int kRounds = 20, kMostRounds = 60, kCyclesAfterStep = 2;
  constexpr double kMoving = 1e-6;
  const double factor = KcalPerEnergyUnit(extra->method);
  QuantumInfoRecord &q = QuantumInfo;
  const int32_t accelerator = q.fAccelerator, cycles = q.nIterations;
  // CNDO/INDO/ZINDO report the minimum of the SCF energy: where the steps would stop, the state is
  // probed once for a saddle, whose gradient symmetry can hold at zero, so that no step sees it
  // (the INDO benzene cation's pure pi hole near D6h, 1.3e-4 kcal/mol above the minimum beside it,
  // the hole shared with a sigma orbital: whether a step reached that minimum turned on the
  // rounding of the gradient against the tolerance, and the energy stepped by 0.08 kcal/mol
  // between geometries 1e-6 A apart). The NDDO family ranks by the reported energy, in which such
  // a saddle can be the lower, and keeps it.
  bool probe = !IsNddoFamily(extra->method), probedFound = false;
  std::optional<SavedScf> kept;
  ScfOutcome run = found;
  bool settled = false;
  {
    const QuietRun quiet;
    q.fAccelerator = 0;
    bool moving = true;
    for (int round = 0; (round < kRounds || (round < kMostRounds && moving)) && !settled; ++round) {
      std::vector<double> dP;
      const bool unprobed = probe;
      const bool step = gScfSeams.InterBlockStep(tolerance, dP, nullptr, &probe);
      if (unprobed && !probe) probedFound = step && !kept;
      if (!step) {
        settled = true;
        break;
      }
      if (!kept) kept.emplace();
      for (size_t k = 0; k < pa.size() && k < ptot.size() && k < dP.size(); ++k) pa[k] = ptot[k] + dP[k];
      FormTotalDensity(ptot.data(), pa.data(), pb.data(), TotalOrbitals);
      q.nIterations = std::min(cycles, kCyclesAfterStep);
      const double before = run.E;
      run = RunScfCycles(false, true);
      q.nIterations = cycles;
      moving = std::fabs(run.E - before) * factor > kMoving;
    }
    if (kept && settled) run = RunScfCycles(false, true);
    q.fAccelerator = accelerator;
    q.nIterations = cycles;
  }
  // The state the probe led down to from the one in hand stands only where it is lower.
  if (kept && (!settled || !run.converged || (probedFound && !(run.E < found.E))) && found.converged) {
    kept->Restore();
    return found;
  }
  return run;
}
