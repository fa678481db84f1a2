// The derivative of the energy correction of a restricted open shell (the half-electron
// correction) or of a CI (the CI state's energy less the SCF energy). Neither is stationary in
// the orbitals, so the analytic gradient of the SCF energy misses the response of the orbitals
// to the motion of the atoms; this part takes the whole derivative of the correction from
// central differences at displaced geometries, each a converged SCF started from the density of
// the geometry in hand.
#include "semiempirical/scf/correction_gradient.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// Step of the differences: 0.001 A in the unit of the working coordinates. The correction is
// smooth on this scale (the error of the difference goes with the square of the step) and its
// changes stay far above the noise of the displaced SCFs.
double Step() { return IsGammaFamily(extra->method) ? 0.001 * 1.889725985 : 0.001; }

bool energyOnly = false;
bool gradientLacksCorrection = false;

}  // namespace

void MoveAtom(int number, int axis, double value) {
  datom[3 * static_cast<size_t>(number - 1) + axis] = value;
  AtomRecord &a = atom[static_cast<size_t>(number - 1)];
  (axis == 0 ? a.x : axis == 1 ? a.y : a.z) = value;
}

EnergyOnlyScf::EnergyOnlyScf() : before_(energyOnly) { energyOnly = true; }
EnergyOnlyScf::~EnergyOnlyScf() { energyOnly = before_; }
bool EnergyOnly() { return energyOnly; }
bool GradientLacksCorrection() { return gradientLacksCorrection; }
void SetGradientLacksCorrection(bool lacks) { gradientLacksCorrection = lacks; }

bool CorrectionIsNonVariational() {
  return QuantumInfo.nCIMethod == 1 || QuantumInfo.nCIMethod == 2 || NumOpenShell != NumClosedShell;
}

DisplacedValues ValuesAtDisplacements(double h, const std::function<double()> &value) {
  const int N = task->iatend - task->iatbegin + 1;
  const int real = SelectedAtoms - NumOnBoundary;
  DisplacedValues out;
  out.plus.assign(3 * static_cast<size_t>(N > 0 ? N : 0), 0.0);
  out.minus = out.plus;
  for (int i = 0; i < N; ++i) {
    const int position = task->iatbegin - 1 + i;
    if (position >= real || position < 0) continue;
    const int number = task->indexreal[static_cast<size_t>(position)];
    if (number < 1 || number > natoms || atom[static_cast<size_t>(number - 1)].atnum <= 0) continue;
    for (int c = 0; c < 3; ++c) {
      const size_t k = 3 * static_cast<size_t>(i) + c;
      const double x = datom[3 * static_cast<size_t>(number - 1) + c];
      try {
        MoveAtom(number, c, x + h);
        out.plus[k] = value();
        MoveAtom(number, c, x - h);
        out.minus[k] = value();
      } catch (...) {
        MoveAtom(number, c, x);
        throw;
      }
      MoveAtom(number, c, x);
    }
  }
  return out;
}

std::vector<double> CorrectionGradient(bool *allConverged) {
  *allConverged = true;
  const int N = task->iatend - task->iatbegin + 1;
  if (N <= 0) return {};
  const bool closedShell = NumClosedShell == NumOpenShell;
  // A debug job lists that it takes this route.
  FormatTo(debugbuff, sizeof debugbuff, "correction gradient: displaced SCF runs for %ld atoms", static_cast<long>(N));
  DebugPrint(debugbuff);
  const SavedScf saved;
  const double h = Step();
  DisplacedValues values;
  {
    const QuietRun quiet;
    values = ValuesAtDisplacements(h, [&] {
      saved.Restore();
      const ScfOutcome run = RunScfCycles(true);
      if (!run.converged) *allConverged = false;
      double state = 0.0, ground = 0.0;
      FormEnergyCorrection(closedShell, run.E, run.Ecore, &state, &ground);
      return state;
    });
  }
  std::vector<double> out(values.plus.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = (values.plus[k] - values.minus[k]) / (2.0 * h);
  // Back to the geometry in hand: its orbitals, densities and integrals.
  saved.Restore();
  FormScfIntegrals();
  return out;
}

void AddCorrectionGradient(const std::vector<double> &correction) {
  const size_t n = std::min(correction.size(), gradient.size());
  for (size_t k = 0; k < n; ++k) gradient[k] += correction[k];
}
