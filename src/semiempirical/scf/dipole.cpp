/*
 * Computes the dipole moment in three parts that share the table Dipole: row 0 from the net
 * charges, row 1 from s-p and row 2 from p-d density elements, with row 3 their sum and column 3
 * the length of each row. MassCenter sets the origin fMassCenter that the charge part subtracts,
 * so it has to run before FormDipoleMoments whenever the geometry or the charge has changed. The
 * net charges in the atom records must also be current.
 */
#include "semiempirical/scf/dipole.hpp"

#include <cmath>
#include <cstring>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// position is 0-based, while indexreal holds 1-based atom numbers.
const AtomRecord &TaskAtom(int position) { return atom[task->indexreal[position] - 1]; }
const double *TaskCoordinates(int position) { return &datom[3 * static_cast<size_t>(task->indexreal[position] - 1)]; }

}  // namespace

void MassCenter() {
  if (SelectedAtoms < 2) return;
  // Cleared before the charge test, so a neutral molecule, or one whose masses sum to zero, leaves
  // with the origin at zero.
  fMassCenter[0] = fMassCenter[1] = fMassCenter[2] = 0.0;
  if (std::abs(QuantumInfo.nTotalCharge) <= 0.5) return;
  double sum[3] = {0, 0, 0}, mass = 0;
  for (int k = 0; k < SelectedAtoms; ++k) {
    const AtomRecord &a = TaskAtom(k);
    if (a.atnum < 1) continue;
    const double *x = TaskCoordinates(k);
    for (int c = 0; c < 3; ++c) sum[c] += a.mass * x[c];
    mass += a.mass;
  }
  if (mass != 0.0)
    for (int c = 0; c < 3; ++c) fMassCenter[c] = sum[c] / mass;
}

void FormDipoleMoments(const double *density, int stride) {
  if (SelectedAtoms < 2) return;
  if (debug) {
    DebugPrint("Total Density");
    PrintMatrix(density, TotalOrbitals, LocalOrbitals);
  }
  std::memset(Dipole, 0, sizeof Dipole);
  const int method = extra->method;
  // A method of neither family keeps q at zero, and its point-charge row vanishes.
  double q = 0.0;
  if (IsNddoFamily(method))
    q = IsNdoEdition() ? 4.802927563495974 : 4.803;
  else if (IsGammaFamily(method))
    q = 2.5416;

  for (int k = 0; k < SelectedAtoms; ++k) {
    const AtomRecord &a = TaskAtom(k);
    if (a.atnum <= 0) continue;
    const double *x = TaskCoordinates(k);
    for (int c = 0; c < 3; ++c) Dipole[0][c] += a.charge * q * (x[c] - fMassCenter[c]);
  }

  auto P = [density, stride](int a, int b) { return density[static_cast<size_t>(b) * stride + a]; };
  // Chooses how the hybrid parameters are indexed: by atom position in these cases, by element (Z
  // - 1) otherwise.
  const bool byPosition = IsPelmoEdition() && (method == 1 || method == 2 || method == 5);
  // 1-based number of the current atom's first orbital, counted from atom iatbegin. After a first
  // atom with four orbitals it is 5, so the next s orbital has index 4 and its p orbitals start at
  // index 5. com_natorb must therefore agree with the ranges in molorb.
  int counter = 1;
  for (int i = task->iatbegin - 1; i <= task->iatend - 1; ++i) {
    const int Z = TaskAtom(i).atnum;
    if (Z < 1) continue;
    const int r = byPosition ? i : Z - 1;
    const int s = counter - 1;
    // Number of p orbitals: 0 for an atom with s only, 3 with a full p shell. It must not exceed
    // 3, since column 3 holds the length.
    const int np = molorb->icolsp[i] - molorb->icolb[i];
    const double sp = HybridParam->sp[r];
    for (int j = 0; j < np; ++j) Dipole[1][j] -= sp * P(s, counter + j);
    if (molorb->icole[i] > molorb->icolsp[i]) {
      const double pd = HybridParam->pd[r];
      const int px = s + 1, py = s + 2, pz = s + 3;
      const int dz2 = s + 4, dxz = s + 5, dyz = s + 6, dx2 = s + 7, dxy = s + 8;
      // The factors are 1/sqrt(3) and 2/sqrt(3): dz2 goes as 2z^2 - x^2 - y^2, so x and y enter
      // with a minus sign and z with twice the weight. The orbital order dz2, dxz, dyz, dx2, dxy
      // is fixed by the offsets above. Each element read has its row before its column.
      Dipole[2][0] -= pd * (P(py, dxy) + P(px, dx2) + P(pz, dxz) - 0.5773503 * P(px, dz2));
      Dipole[2][1] -= pd * (P(px, dxy) - P(py, dx2) + P(pz, dyz) - 0.5773503 * P(py, dz2));
      Dipole[2][2] -= pd * (P(py, dyz) + P(px, dxz) + 1.1547005 * P(pz, dz2));
    }
    counter += com_natorb[Z - 1];
  }
  for (int c = 0; c < 3; ++c) Dipole[3][c] = Dipole[2][c] + Dipole[1][c] + Dipole[0][c];
  // Runs after the sum, so the total is the length of the summed vector: parts of 4 and -3 along x
  // give 1, not 7.
  for (double *row : Dipole) row[3] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);

  if (fLogging && FinalOutput) {
    Log(0x3350);
    const EMD ids[4] = {0x3360, 0x3370, 0x3380, 0x3750};
    for (int r = 0; r < 4; ++r) Log(ids[r], Dipole[r][0], Dipole[r][1], Dipole[r][2], Dipole[r][3]);
  }
  ComResults.rDipoleX = Dipole[3][0];
  ComResults.rDipoleY = Dipole[3][1];
  ComResults.rDipoleZ = Dipole[3][2];
  ComResults.rDipoleTotal = Dipole[3][3];
  if (debug) {
    DebugPrint("Dipole (Debyes)");
    const char *fmt[4] = {"Point-Chg. x=%lf y=%lf z=%lf Total=%lf", "sp Hybrid  x=%lf y=%lf z=%lf Total=%lf",
                          "pd Hybrid  x=%lf y=%lf z=%lf Total=%lf", "Sum        x=%lf y=%lf z=%lf Total=%lf"};
    for (int r = 0; r < 4; ++r) {
      FormatTo(debugbuff, sizeof debugbuff, fmt[r], Dipole[r][0], Dipole[r][1], Dipole[r][2], Dipole[r][3]);
      DebugPrint(debugbuff);
    }
  }
}
