/*
 * Moves the atoms of this node's task, runs the SCF through the compute seam and sends interim
 * reports for optimisations and dynamics. An optimiser cycle moves atoms with NewPosition,
 * evaluates with RunScf and reports with OptimiserCycleReport, which repeats the SCF through
 * CompleteGradient when the last gradient lacked its correction. The functions meet in global job
 * state: datom holds the coordinates and ComResults the figures to be reported.
 */
#include "semiempirical/motion/motion_common.hpp"

#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/correction_gradient.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

int NewPosition(const double *vector, double scale, int packed) {
  int moved = 0;
  for (int32_t p = task->iatbegin; p <= task->iatend; ++p) {
    const int32_t a = task->indexreal[static_cast<size_t>(p - 1)] - 1;
    const AtomRecord &r = atom[static_cast<size_t>(a)];
    if (r.unselected != 0) continue;
    // With task atoms A, B, C and B skipped, C reads triple 2 when packed is 0 and triple 1
    // otherwise, so a packed vector must have no gap for B.
    const double *v = vector + 3 * (packed ? moved : p - task->iatbegin);
    ++moved;
    double *x = &datom[3 * static_cast<size_t>(a)];
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "atom %ld\n atnum = %ld\n iscale = %lf", long(a), long(r.atnum), scale);
      DebugPrint(debugbuff);
      FormatTo(debugbuff, sizeof debugbuff, "oldx = %lf\n oldy = %lf\n oldz = %lf", x[0], x[1], x[2]);
      DebugPrint(debugbuff);
    }
    for (int k = 0; k < 3; ++k) x[k] += scale * v[k];
    if (debug != 0) {
      FormatTo(debugbuff, sizeof debugbuff, "Coordinate of atom %3d:  %15.7f  %15.7f  %15.7f", int(a + 1), x[0], x[1],
               x[2]);
      LogPrint(debugbuff);
    }
  }
  return task->iatend;
}

void RunScf() {
  if (!gComputeSeam.scfiter) _Error(kEmdStepUnavailable, "SCF calculation");
  gComputeSeam.scfiter();
}

void FormLastDipole() {
  const auto T = static_cast<size_t>(TotalOrbitals);
  // The size test keeps a density with fewer than T x T values from being read past its end.
  if (QuantumInfo.nOptimizedState == 2 || T == 0 || ptot.size() < T * T) return;
  FormDipoleMoments(ptot.data(), TotalOrbitals);
}

void CompleteGradient() {
  if (GradientLacksCorrection()) RunScf();
}

// Testing the period first also keeps the remainder from dividing by zero; step 0 is due for every
// positive period.
bool ReportDue(long i, int32_t period) { return period > 0 && i % period == 0; }

void OptimiserCycleReport(int i, int points) {
  ComResults.nCycle = i;
  if (!ReportDue(i, ComputeInfo.nRefreshCycles)) return;
  // Comes before nPoints is stored, because an SCF can write a count of its own there.
  if (ComputeMode == 0) CompleteGradient();
  ComResults.fFinished = 0;
  ComResults.fConverged = 0;
  ComResults.nPoints = points;
  if (ComputeMode != 0) return;
  SendAnswers();
  SendCoords();
  SendCharges();
  SendSpins();
  SendGradients();
}

bool GammaFamily() {
  const int32_t m = extra->method;
  return m == 1 || m == 2 || m == 8 || m == 9;
}

void SendDynamicsReport() {
  if (ComputeMode != 0) return;
  SendAnswers();
  SendCoords();
  SendCharges();
  SendGradients();
}
