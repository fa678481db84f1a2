/*
 * Turns the force field's gradients into vibrational modes. VibrationAnalysis drives the work:
 * gradient differences give the force matrix and dipole derivatives, and copies of these are
 * mass-weighted, shifted by Frame, diagonalised by FormMyFrequency and turned into wavenumbers and
 * intensities by NormalCoordinateAnalysis. The unweighted matrices stay in format and dipoles, so
 * that a later call can skip the costly differences. The order matters: Frame sets NumTRModes,
 * which FormMyFrequency needs to keep translations and rotations behind the vibrations, and the
 * column map must be in IRResults before LabelModes runs.
 */
#include "mechanics/mech_vibrations.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "lib/util/format.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/rigid_body.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/eigensolver.hpp"

namespace mech {

namespace {

size_t U(int32_t i) { return static_cast<size_t>(i); }

double &Coord(int32_t i, int c) {
  // Returns a reference into the working coordinates, so writing through it moves the atom for the
  // next EDVal.
  MolInfo &m = e_molinfo;
  return (c == 0 ? m.x : c == 1 ? m.y : m.z)[U(i)];
}

// Atoms with a positive element number take part in the weighting, the inertia and the frame.
bool Takes(int32_t i) { return e_molinfo.atnum[U(i)] > 0; }

// The mass of the atom record, or the mass of the atom's type (element) when the record holds
// none, so that no weight divides by zero.
double MassOf(int32_t i) {
  const double m = U(i) < atom.size() ? atom[U(i)].mass : 0.0;
  return std::isfinite(m) && m > 0 ? m : GetMass(i);
}

// The atoms with a positive element number at their working coordinates, atom i on rows 3i to
// 3i + 2; weighted by mass (weighting 1) or by one.
std::vector<RigidPoint> RigidPoints(int weighting) {
  std::vector<RigidPoint> points;
  for (int32_t i = 0; i < e_molinfo.natoms; ++i) {
    if (!Takes(i)) continue;
    RigidPoint p;
    p.x = Coord(i, 0), p.y = Coord(i, 1), p.z = Coord(i, 2);
    p.weight = weighting == 1 ? MassOf(i) : 1.0;
    p.sqrtMass = weighting == 1 ? std::sqrt(MassOf(i)) : 1.0;
    // The row counts skipped atoms too, so a point still finds its place in the full T x T matrix.
    p.row = 3 * i;
    points.push_back(p);
  }
  return points;
}

void LogSweep(int sweep) {
  FormatTo(debugbuff, sizeof debugbuff, "sweep = %d", sweep);
  LogPrint(debugbuff);
}

void LogDipoleDerivatives(const double *D, int T) {
  LogPrint("First Derivative of Dipole Moment");
  for (int k = 0; k < T; ++k) {
    FormatTo(debugbuff, sizeof debugbuff, "i = %3d    %15.6f  %15.6f  %15.6f", k + 1, D[4 * k], D[4 * k + 1],
             D[4 * k + 2]);
    LogPrint(debugbuff);
  }
}

// The energy and gradient of the current geometry, refused when not finite, and the dipole.
void EvaluateWithDipole(double dipole[3]) {
  EDVal();
  CheckFiniteEnergyAndGradient();
  // With atomic charges the dipole is worked out here from the current coordinates; otherwise the
  // value standing in ComResults after EDVal is taken.
  if (e_options.fCharges) CalcMolecularDipole();
  dipole[0] = ComResults.rDipoleX;
  dipole[1] = ComResults.rDipoleY;
  dipole[2] = ComResults.rDipoleZ;
  for (int j = 0; j < 3; ++j)
    if (!std::isfinite(dipole[j])) _Error(kEmdMechNotFiniteResult, "dipole moment");
}

// The point group of the molecule and the symmetry labels of the modes (IRResults in sorted
// order, each naming its column of V).
void LabelModes(double *V) {
  AtomCoord.clear();
  for (int32_t i = 0; i < e_molinfo.natoms; ++i) {
    if (!Takes(i)) continue;
    SymmetryAtom s;
    s.x = Coord(i, 0);
    s.y = Coord(i, 1);
    s.z = Coord(i, 2);
    s.mass = MassOf(i);
    s.atnum = e_molinfo.atnum[U(i)];
    AtomCoord.push_back(s);
  }
  SelectedRealAtoms = static_cast<int32_t>(AtomCoord.size());
  SymmetryLengthScale = 1.0;  // angstrom
  FormSymmetryLabels(1, nullptr, 0, V, 1, 0, 1);
}

}  // namespace

void FormMyForceMatrix(double *F, double *D, double *work) { FormForceMatrixWithStep(F, D, work, kVibrationStep); }

void FormForceMatrixWithStep(double *F, double *D, double *work, double h) {
  const int32_t n = e_molinfo.natoms;
  const int T = 3 * n;
  double *plus = work, *minus = work + T;
  for (int32_t a = 0; a < n; ++a) {
    for (int c = 0; c < 3; ++c) {
      const int col = 3 * a + c;
      double &q = Coord(a, c);
      // q refers to the molecule's own coordinate. The saved value is put back by assignment,
      // because adding and subtracting h / 2 would leave a rounding drift in the geometry.
      const double q0 = q;
      double dp[3], dm[3];
      // Half a step to each side makes the two gradients lie h apart: with h = 1/120 the atom
      // moves 1/240 A each way.
      q = q0 + h / 2;
      EvaluateWithDipole(dp);
      // The gradient is copied at once because the next evaluation overwrites it.
      std::copy_n(gradient.begin(), T, plus);
      q = q0 - h / 2;
      EvaluateWithDipole(dm);
      std::copy_n(gradient.begin(), T, minus);
      q = q0;
      // Column col, symmetrised with the columns before it, which left their own differences in
      // row col.
      for (int k = 0; k < T; ++k) {
        const double d = (plus[k] - minus[k]) / h;
        // For k below col, upper already holds the difference from displacing coordinate k, and
        // the mean of the two is stored in both places; for k above col, d waits there for its
        // partner. With col = 5, entry k = 2 is averaged now and k = 7 when column 7 is done. F
        // therefore needs no clearing beforehand.
        double &upper = F[static_cast<size_t>(k) * T + col], &lower = F[static_cast<size_t>(col) * T + k];
        upper = lower = k < col ? (upper + d) / 2 : d;
      }
      for (int j = 0; j < 3; ++j) D[4 * col + j] = (dp[j] - dm[j]) / h;
      D[4 * col + 3] = 0;
    }
  }
  double dipole[3];
  // The dipole is not used; this pass brings the gradient back to the undisplaced geometry.
  EvaluateWithDipole(dipole);
  for (size_t i = 0; i < static_cast<size_t>(T) * T; ++i) F[i] *= kKcalToMdyn;
  if (debug) {
    LogDipoleDerivatives(D, T);
    LogPrint("Force Constant Matrix");
    PrintMatrix(F, T, T);
  }
}

void FormMyWeightedForceMatrix(double *F, double *D) {
  const int32_t n = e_molinfo.natoms;
  const int T = 3 * n;
  // F and D are weighted in place, so a second call on the same arrays would divide by the masses
  // twice. For masses 1 and 16 the block between the two atoms is multiplied by 1/4, and the
  // dipole rows by 1 and 1/4. Rows of atoms without a positive element number stay unweighted.
  for (int32_t a = 0; a < n; ++a) {
    if (!Takes(a)) continue;
    for (int32_t b = 0; b < n; ++b) {
      if (!Takes(b)) continue;
      const double w = 1.0 / std::sqrt(MassOf(a) * MassOf(b));
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) F[static_cast<size_t>(3 * a + x) * T + 3 * b + y] *= w;
    }
    const double w = 1.0 / std::sqrt(MassOf(a));
    for (int x = 0; x < 3; ++x)
      for (int j = 0; j < 3; ++j) D[4 * (3 * a + x) + j] *= w;
  }
  if (debug) {
    LogDipoleDerivatives(D, T);
    LogPrint("Mass-Weighted Force Constant Matrix");
    PrintMatrix(F, T, T);
  }
}

void PrincipalInertiaAxis(double centre[4], double moments[3], double axes[9], int weighting) {
  double I[3];
  PrincipalAxesOf(RigidPoints(weighting), centre, I, axes, debug ? LogSweep : nullptr);
  // The cut keeps a vanishing moment from being divided by, and its 0 also serves as the mark of a
  // linear molecule: moments[0] belongs to the smallest moment. A moment of 2 gives 8.4288.
  for (int k = 0; k < 3; ++k) moments[k] = I[k] < 0.0003 ? 0.0 : 16.8576522 / I[k];
  if (debug) {
    LogPrint("Eigenvectors of the Inertia Moment Matrix");
    PrintMatrix(axes, 3, 3);
  }
}

void Frame(double *F, double moments[3], int massWeighted, double *work) {
  double centre[4], axes[9], norms[6];
  PrincipalInertiaAxis(centre, moments, axes, massWeighted);
  // A molecule within the symmetry distance of a line vibrates as a linear one: its translations
  // and rotations are those of the atoms put on that line (3N - 5 modes, both bends among them).
  std::vector<RigidPoint> points = RigidPoints(massWeighted);
  // Only the local points are moved onto the line, not the molecule. The axes are taken again from
  // the moved points, while moments[1] and moments[2] keep the values of the real geometry.
  if (PutOnLine(points, kSymmetryDeviation)) {
    double onLine[3];
    PrincipalAxesOf(points, centre, onLine, axes);
    moments[0] = 0;
  }
  // Follows the zero set just above or by PrincipalInertiaAxis: a line has no rotation about
  // itself, which leaves five motions instead of six.
  NumTRModes = std::fabs(moments[0]) < 1e-20 ? 5 : 6;
  AddRigidBodyShifts(points, centre, axes, ComputeInfo.nCalType == 4, F, 3 * e_molinfo.natoms, work, norms);
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "s1=%e s2=%e s3=%e s4=%e s5=%e s6=%e", norms[0], norms[1], norms[2], norms[3],
             norms[4], norms[5]);
    LogPrint(debugbuff);
  }
}

void FormMyFrequency(double *F, double *V, double *values, int32_t *map) {
  const int T = TotalCoords;
  std::fill(V, V + static_cast<size_t>(T) * T, 0.0);
  for (int i = 0; i < T; ++i) V[static_cast<size_t>(i) * T + i] = 1.0;
  SerialDiagonal(F, V, values, T);
  // Exchange sort of the values together with map; the columns of V stay where they are. Values 3,
  // 1, 2 become 1, 2, 3 with map 1, 2, 0, so the smallest value belongs to column 1.
  auto sort = [&](int count) {
    for (int j = 0; j < count; ++j)
      for (int k = j + 1; k < count; ++k)
        if (values[j] > values[k]) {
          std::swap(values[j], values[k]);
          std::swap(map[j], map[k]);
        }
  };
  for (int j = 0; j < T; ++j) map[j] = j;
  // The shifts are still on here, which sends the translations and rotations to the end of the
  // list.
  sort(T);
  for (int j = 0; j < T; ++j) {
    // Takes off the nearest multiple of 100: 503.2 gives trunc(5.532) = 5 and becomes 3.2, while
    // -2 gives trunc(0.48) = 0 and stays. A vibration is left alone only while its eigenvalue lies
    // between -150 and 50.
    if (ComputeInfo.nCalType == 4) values[j] -= 100.0 * std::trunc((values[j] + 50) * 0.01);
    else values[j] -= 1000.0 * std::trunc((values[j] + 500) * 0.001);
  }
  // Leaves out the last NumTRModes entries, whose values near 0 would otherwise mix with the
  // vibrations. A single atom has T - NumTRModes = 3 - 5, hence the lower bound of 0.
  sort(std::max(T - NumTRModes, 0));
  if (debug) {
    LogPrint("Freqencies in 10**5 dyne/cm/amu");
    for (int j = 0; j < T; ++j) {
      FormatTo(debugbuff, sizeof debugbuff, "i=%3d freq=%15.5f eigmap=%3d", j + 1, values[j], map[j]);
      LogPrint(debugbuff);
    }
  }
}

void NormalCoordinateAnalysis(const double *V, double *values, const int32_t *map, const double *D,
                              const double moments[3], double *work) {
  const int T = TotalCoords;
  for (int j = 0; j < T; ++j) {
    // The root is taken of the magnitude and the sign put back, so an unstable direction shows as
    // a negative wavenumber. An eigenvalue of 1 gives about 1302.8 and one of -0.01 about -130.3.
    const double s = values[j] < 0 ? -1.0 : 1.0;
    values[j] = s * 5.3088375e-12 * std::sqrt(6.02252e28 * std::fabs(values[j]));
  }
  // The dipole derivative along each mode column and its intensity.
  for (int m = 0; m < T; ++m) {
    // m counts columns of V, not sorted positions, so the rows of work must be looked up through
    // map.
    const double *v = V + static_cast<size_t>(m) * T;
    double d[3] = {0, 0, 0};
    for (int k = 0; k < T; ++k)
      for (int j = 0; j < 3; ++j) d[j] += v[k] * D[4 * k + j];
    for (int j = 0; j < 3; ++j) work[4 * m + j] = d[j];
    work[4 * m + 3] = 18.354488 * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  StoreIRModes(values, map, work, T);
  // Agrees with the count from Frame, which has set moments[0] to 0 for a molecule put on a line.
  NumTRModes = std::fabs(moments[0]) >= 1e-20 ? 6 : 5;
}

void VibrationAnalysis() {
  const int32_t n = e_molinfo.natoms;
  const int T = 3 * n;
  // The whole molecule is handled as one local range, so the local sizes equal the total.
  TotalCoords = LocalCoords = MaxLocalCoords = CoordEnd = T;
  CoordBegin = 1;
  SelectedAtoms = MaxLocalAtoms = n;
  NumOnBoundary = 0;
  const size_t TT = static_cast<size_t>(T) * static_cast<size_t>(T);
  IRResults = {};
  vector = {};
  std::vector<double> F, D, freqey, spaces;
  std::vector<int32_t> eigmap;
  AllocateOr(IRResults, U(T), kEmdMechMemory);
  AllocateOr(vector, TT, kEmdMechMemory);
  AllocateOr(F, TT, kEmdMechMemory);
  AllocateOr(D, 4 * U(T), kEmdMechMemory);
  AllocateOr(freqey, U(T), kEmdMechMemory);
  AllocateOr(eigmap, U(T), kEmdMechMemory);
  // Sized for Frame, which needs the most; the differences use 2T of it and the intensities 4T.
  AllocateOr(spaces, 7 * U(T), kEmdMechMemory);

  // Without fRecalculate the matrices of an earlier analysis of this molecule are reused; when
  // there are none (or they belong to another molecule) they are computed.
  const bool compute = ComputeInfo.fRecalculate != 0 || format.size() != TT || dipoles.size() != 4 * U(T);
  if (compute) {
    format = {};
    dipoles = {};
    AllocateOr(format, TT, kEmdMechMemory);
    AllocateOr(dipoles, 4 * U(T), kEmdMechMemory);
    FormMyForceMatrix(format.data(), dipoles.data(), spaces.data());
    TotalCoords_Save = T;
  }
  // The later steps write into F and D, so they get copies and the stored matrices stay unweighted
  // for reuse.
  std::copy(format.begin(), format.end(), F.begin());
  std::copy(dipoles.begin(), dipoles.end(), D.begin());
  StatusPrint("Calculating the vibrational spectrum...");

  FormMyWeightedForceMatrix(F.data(), D.data());
  Frame(F.data(), rMomentOfInertia, 1, spaces.data());
  FormMyFrequency(F.data(), vector.data(), freqey.data(), eigmap.data());
  // Number of true vibrations. Bent water has T = 9 and M = 3: positions 0 to 2 are numbered 1 to
  // 3, and the six rigid motions after them start again at 1.
  const int M = T - NumTRModes;
  for (int k = 0; k < T; ++k) {
    IRModeRecord &rec = IRResults[U(k)];
    rec.nModeIndex = eigmap[U(k)];
    if (k < M) {
      std::memcpy(rec.szSymLabel, "  ?", 4);
      rec.nSymNumber = k + 1;
    } else {
      rec.nSymNumber = k - M + 1;
    }
  }
  if (compute) LabelModes(vector.data());
  NormalCoordinateAnalysis(vector.data(), freqey.data(), eigmap.data(), D.data(), rMomentOfInertia, spaces.data());
}

// Packs each column without gaps, so kept atoms move up. With three atoms of which the second has
// element 0, source entries 0-2 and 6-8 land in 0-5 and the tail of that target column is not
// written. Columns stay L apart in both arrays.
void ReOrderingAtoms(const double *source, double *target, int count) {
  const size_t L = U(std::max(TotalCoords, 0));
  const int32_t last = ComputeInfo.nCalType == 4 ? SelectedAtoms - NumOnBoundary : SelectedAtoms;
  const int32_t atoms = std::min(e_molinfo.natoms, last);
  for (int v = 0; v < count; ++v) {
    const double *from = source + static_cast<size_t>(v) * L;
    double *to = target + static_cast<size_t>(v) * L;
    size_t out = 0;
    for (int32_t i = 0; i < atoms; ++i) {
      if (!Takes(i) || 3 * U(i) + 3 > L) continue;
      for (size_t c = 0; c < 3; ++c) to[out++] = from[3 * U(i) + c];
    }
  }
}

void SendIRSpectrum() { SendIRSpectrumWith(ReOrderingAtoms); }

void ExportIRSections(FILE *file) { WriteIRExportSections(file); }

}  // namespace mech
