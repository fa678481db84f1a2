/*
 * Steers a level shift from one SCF cycle to the next and applies it to the orbital energies and
 * the Fock matrix. Start values are set once; each later call adapts the shifts from the frontier
 * gaps and the change in energy, and the result is then added to the matrix. Offset, bound and
 * shifts live with the caller, while the last shifts used before density convergence are kept in
 * shared variables.
 */
#include "semiempirical/scf/level_shift.hpp"

#include <algorithm>
#include <cmath>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

void StartShiftValues(double *shifta, double *shiftb, double *tshift, double *maxsht, int *fShiftOn) {
  if (QuantumInfo.nLevelShiftStart < 0) {
    *shifta = *shiftb = *tshift = *maxsht = 0.0;
    *fShiftOn = 0;
    return;
  }
  *shiftb = 1.0;
  *shifta = 1.0;
  *tshift = -4.44;
  *maxsht = 20.0;
  *fShiftOn = 1;
}

// With nOcc = 3 this is e[3] - e[2], so e must be ascending. Without an occupied or an empty level
// there is no gap, and 0 is returned.
double FrontierGap(const double *e, int nOcc, int T) {
  if (nOcc <= 0 || nOcc >= T) return 0.0;
  return e[nOcc] - e[nOcc - 1];
}

void ChangeShiftValues(double *shifta, double *shiftb, double *tshift, double *maxsht, double E, double Eolder,
                       int h, int *fDensityTight, int fDensityConverged, int fEnergyConverged, int *fAccelerate) {
  const QuantumInfoRecord &q = QuantumInfo;
  // Dropping the shifts here leaves the offset and the bound as they were.
  if (fEnergyConverged || h > q.nIterations + 1) {
    *shiftb = 0.0;
    *shifta = 0.0;
    return;
  }
  // With a start value of 3, h = 5 is the first call that adapts; ShiftVirtualOrbitals uses the
  // same test.
  if (h - 1 > q.nLevelShiftStart) {
    const int T = TotalOrbitals;
    const bool unrestricted = q.nHFMethod == 1;
    double gapA = FrontierGap(seigena.data(), molorb->nOccupiedAlpha, T);
    double gapB = unrestricted ? FrontierGap(seigenb.data(), molorb->nOccupiedBeta, T) : 0.0;
    double thr = 1.0;
    if (IsGammaFamily(extra->method)) {
      // Gaps are scaled so that the offset and the bounds mean the same for both families;
      // ShiftVirtualOrbitals divides the shift back.
      gapA *= kEvPerHartree;
      gapB *= kEvPerHartree;
      thr = 0.03674930900274282;
    }
    const bool rising = E > Eolder;
    // Both spins follow one rule, each with its own gap and its own copy of the bound as it
    // stood at entry, so that two spins in the same state get the same shift and an
    // unrestricted run of a closed shell does not split them by the shift alone.
    const bool tight = *fDensityTight && NumOpenShell == NumClosedShell;
    // Example outside the tight branch: shift 1.0, gap 10 and offset -4.44 give 6.56. With falling
    // energy and bound 20 it stays. With rising energy the bound becomes 4.5, then 4.0; the shift
    // is cut to 4.0 and, since it sits on the bound, the bound ends at 4.01.
    const auto Adapt = [&](double shift, double gap, double *bound) {
      if (tight) {
        if (rising) {
          shift = 1.0;
          if (E - Eolder > thr) {
            *fDensityTight = 0;
            *fAccelerate = 0;
          }
        } else {
          shift = -0.1;
        }
      } else {
        shift = shift + (*tshift + gap);
      }
      if (rising) {
        if (shift > 4.0) *bound = 4.5;
        if (shift > *bound) *bound = std::max(*bound - 0.5, 0.0);
      }
      shift = std::max(-20.0, std::min(shift, *bound));
      if (std::fabs(shift - *bound) < 1e-5) *bound += 0.01;
      return shift;
    };
    double betaBound = *maxsht;
    *shifta = Adapt(*shifta, gapA, maxsht);
    if (unrestricted) *shiftb = Adapt(*shiftb, gapB, &betaBound);
    // Replaces the adapted shifts, but reads the tight flag after Adapt may have cleared it, so a
    // large energy rise takes effect in this same call.
    if (q.fAccelerator == 1) {
      *shifta = *fDensityTight ? 0.0 : -8.0;
      if (unrestricted) *shiftb = *shifta;
    }
    otshift = *tshift;
    // Once the density has converged the newly computed shifts are discarded for the last saved
    // ones, which holds them constant from then on.
    if (fDensityConverged) {
      *shifta = oshifta;
      *shiftb = oshiftb;
    } else {
      oshifta = *shifta;
      oshiftb = *shiftb;
    }
    *tshift = rising ? *tshift - 1.0 : *tshift * 1.025;
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "shifta = %lf  shiftb = %lf maxsht = %lf tshift = %lf otshift = %lf",
             *shifta, *shiftb, *maxsht, *tshift, otshift);
    DebugPrint(debugbuff);
  }
}

void ShiftVirtualOrbitals(double *sorted, double *energies, double *F, const double *P, double shift, int nOcc,
                          int h) {
  if (h - 1 <= QuantumInfo.nLevelShiftStart) return;
  const int T = TotalOrbitals, L = LocalOrbitals;
  double s = shift;
  if (IsGammaFamily(extra->method)) s /= kEvPerHartree;
  // The levels from the highest occupied one up; with no occupied level, all of them.
  const int from = std::clamp(nOcc - 1, 0, T);
  // Must run before the reference is read below, which is therefore the already shifted level.
  for (int i = from; i < T; ++i) sorted[i] += s;
  if (T > 0) {
    const double reference = sorted[std::min(from, T - 1)];
    for (int i = 0; i < T; ++i)
      if (nOcc <= 0 || energies[i] >= reference) energies[i] += s;
  }
  const size_t N = static_cast<size_t>(T) * L;
  for (size_t i = 0; i < N; ++i) F[i] += s * P[i];
  // Each local column c belongs to global column first + c, so its diagonal element lies in that
  // row. Together with the loop above, F becomes F + s * (P - 1).
  const int first = task->icolbegin - 1;
  for (int c = 0; c < L; ++c) F[static_cast<size_t>(c) * T + first + c] -= s;
  if (debug) {
    DebugPrint("Fock Matrix After Applied A Shift");
    PrintMatrix(F, T, L);
  }
}
