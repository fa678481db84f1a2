// The vibrational analysis driver and the force matrix by central differences of analytic
// gradients.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/util/error.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/format.hpp"
#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr EMD kEmdNoForceMatrixHere = 0x6080;
// A displaced SCF that did not converge: atom number, displacement, length unit, axis, iterations.
constexpr EMD kEmdDisplacedScf = 0x5101;
// Failed displaced SCF runs of the force matrix: failures, runs.
constexpr EMD kEmdUnreliableSpectrum = 0x5102;
// The closing SCF at the reference geometry did not converge: iterations.
constexpr EMD kEmdReferenceScf = 0x5103;

const AtomRecord &AtomAt(int k) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)]; }

// Unit conversions of the force matrix (to mdyn/A) and of the dipole derivatives (to Debye/A)
// by method code: the NDDO family works in A, the gamma family in bohr.
void ConvertUnits(double *F, double *D, int T) {
  const int method = extra->method;
  if (method < 0 || method > 10) return;
  const unsigned bit = 1u << method;
  const size_t n = static_cast<size_t>(LocalCoords) * static_cast<size_t>(T);
  if (bit & (IsNdoEdition() ? 0x4f8u : 0x4b8u)) {
    for (size_t i = 0; i < n; ++i) F[i] *= 0.00695125;
  } else if (bit & 0x306u) {
    for (size_t i = 0; i < n; ++i) F[i] *= 0.024823360704143312;
    for (size_t i = 0; i < 4 * static_cast<size_t>(T); ++i) D[i] *= 1.889725985;
  }
}

// The gradient rows of the real atoms (task positions below SelectedAtoms - NumOnBoundary with a
// positive atomic number), in task order, as the T values of the force matrix columns: rows of
// dummy atoms are passed over, whatever their place in the task.
void CopyRealGradient(double *dst, int real) {
  int J = 0;
  for (int i = 0; i < real; ++i) {
    if (AtomAt(i).atnum <= 0) continue;
    const size_t row = 3 * static_cast<size_t>(i);
    for (int c = 0; c < 3; ++c) dst[3 * J + c] = row + c < gradient.size() ? gradient[row + c] : 0.0;
    ++J;
  }
}

// The dipole derivatives, one line per coordinate, then the force matrix under its title; the two
// titles go through the given sink, the lines through LogPrint.
void ListDerivatives(void (*title)(const char *), const double *D, const char *matrixTitle, const double *F, int T) {
  title("First Derivative of Dipole Moment");
  for (int k = 0; k < T; ++k) {
    FormatTo(debugbuff, sizeof debugbuff, "i = %3d    %15.6f  %15.6f  %15.6f", k + 1, D[4 * k], D[4 * k + 1],
             D[4 * k + 2]);
    LogPrint(debugbuff);
  }
  title(matrixTitle);
  PrintMatrix(F, T, LocalCoords);
}

// Says once per analysis that the spectrum rests on displaced SCF runs that did not converge.
void ReportUnreliableSpectrum() {
  if (ForceMatrixFailures <= 0) return;
  Warning(kEmdUnreliableSpectrum, static_cast<long>(ForceMatrixFailures), static_cast<long>(ForceMatrixRuns));
  Log(kEmdUnreliableSpectrum, static_cast<long>(ForceMatrixFailures), static_cast<long>(ForceMatrixRuns));
}

}  // namespace

void FormMyForceMatrix(double *F, double *D, double *S) {
  const int T = TotalCoords;
  const std::vector<double> savedPtot = ptot, savedPa = pa;
  const std::vector<double> savedPb = QuantumInfo.nHFMethod == 1 ? pb : std::vector<double>{};
  auto restoreDensities = [&] {
    std::memcpy(ptot.data(), savedPtot.data(), sizeof(double) * savedPtot.size());
    std::memcpy(pa.data(), savedPa.data(), sizeof(double) * savedPa.size());
    if (QuantumInfo.nHFMethod == 1) std::memcpy(pb.data(), savedPb.data(), sizeof(double) * savedPb.size());
  };
  const double h = 1.0 / 120.0;
  QuantumInfo.rConvergence *= 1e-5;
  const int real = SelectedAtoms - NumOnBoundary;
  const char *unit = IsGammaFamily(extra->method) ? "bohr" : "Angstrom";
  ForceMatrixRuns = ForceMatrixFailures = 0;
  // The SCF at a displaced geometry from the start densities just set: its gradient into dst;
  // a run that does not converge is reported and counted.
  const auto displaced = [&](int number, double step, int axis, double *dst) {
    scfiter();
    ++ForceMatrixRuns;
    if (!fScfConverged) {
      ++ForceMatrixFailures;
      const char *axes[3] = {"x", "y", "z"};
      Warning(kEmdDisplacedScf, static_cast<long>(number), step, unit, axes[axis], QuantumInfo.nIterations);
    }
    CopyRealGradient(dst, real);
  };
  int r = 0;
  long lastReported = -1;
  for (int i = 0; i < real; ++i) {
    if (AtomAt(i).atnum <= 0) continue;
    const int number = task->indexreal[static_cast<size_t>(i)];
    double *xyz = &datom[3 * static_cast<size_t>(number - 1)];
    for (int c = 0; c < 3; ++c, ++r) {
      double plus[3], minus[3];
      xyz[c] += h / 2;
      restoreDensities();
      displaced(number, h / 2, c, S);
      for (int j = 0; j < 3; ++j) plus[j] = Dipole[3][j];
      xyz[c] -= h;
      restoreDensities();
      displaced(number, -h / 2, c, S + T);
      for (int j = 0; j < 3; ++j) minus[j] = Dipole[3][j];
      xyz[c] += h / 2;
      double *row = S + 2 * T;
      for (int k = 0; k < T; ++k) row[k] = (S[k] - S[T + k]) * (1.0 / h);
      // Symmetric store: the earlier rows already hold their own differences in column r.
      double *Fr = F + static_cast<size_t>(r) * T;
      for (int k = 0; k < r; ++k) {
        Fr[k] = (F[static_cast<size_t>(k) * T + r] + row[k]) / 2;
        F[static_cast<size_t>(k) * T + r] = Fr[k];
      }
      for (int k = r; k < T; ++k) {
        Fr[k] = row[k];
        F[static_cast<size_t>(k) * T + r] = row[k];
      }
      for (int j = 0; j < 3; ++j) D[4 * r + j] = (plus[j] - minus[j]) * (1.0 / h);
      D[4 * r + 3] = 0;
    }
    const long p = static_cast<long>((i + 1) * 10 / real) * 10;
    if (p != lastReported) {
      Status(0x2013, p);
      lastReported = p;
    }
  }
  QuantumInfo.rConvergence *= 1e5;
  scfiter();
  if (!fScfConverged) Warning(kEmdReferenceScf, QuantumInfo.nIterations);
  ConvertUnits(F, D, T);
  if (debug)
    for (int pass = 0; pass < 2; ++pass) ListDerivatives(LogPrint, D, "Force Constant Matrix", F, T);
}

void FormMyForceConstant(const double *F, double *K) {
  const int S = SelectedAtoms;
  const int T = TotalCoords;
  std::memset(K, 0, sizeof(double) * static_cast<size_t>(S) * static_cast<size_t>(S));
  int I = 0;
  for (int a = 0; a < S; ++a) {
    if (AtomAt(a).atnum <= 0) continue;
    int J = 0;
    for (int b = 0; b < S; ++b) {
      if (AtomAt(b).atnum <= 0) continue;
      double sum = 0;
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) {
          const double f = F[static_cast<size_t>(3 * I + x) * T + 3 * J + y];
          sum += f * f;
        }
      K[static_cast<size_t>(I) * S + b] = 0.5 * std::sqrt(sum);
      ++J;
    }
    ++I;
  }
  if (QuantumInfo.PrintLevel <= 9) ForceMatrixOutput(K);
}

void FormMyWeightedForceMatrix(double *F, double *D) {
  const int S = SelectedAtoms;
  const int T = TotalCoords;
  int I = 0;
  for (int a = 0; a < S; ++a) {
    if (AtomAt(a).atnum <= 0) continue;
    int J = 0;
    for (int b = 0; b < S; ++b) {
      if (AtomAt(b).atnum <= 0) continue;
      const double w = 1.0 / std::sqrt(AtomAt(a).mass * AtomAt(b).mass);
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) F[static_cast<size_t>(3 * I + x) * T + 3 * J + y] *= w;
      ++J;
    }
    const double w = 1.0 / std::sqrt(AtomAt(a).mass);
    for (int x = 0; x < 3; ++x)
      for (int j = 0; j < 3; ++j) D[4 * (3 * I + x) + j] *= w;
    ++I;
  }
  if (debug) ListDerivatives(DebugPrint, D, "Mass-Weighted Force Constant Matrix", F, T);
}

void VibrationAnalysis() {
  FinalOutput = 0;
  Log(0x8a00);
  const int real = SelectedAtoms - NumOnBoundary;
  int realAtoms = 0;
  for (int i = 0; i < real; ++i)
    if (AtomAt(i).atnum > 0) ++realAtoms;
  MaxLocalCoords = 3 * MaxLocalAtoms;
  LocalCoords = 3 * (task->iatend - task->iatbegin + 1) - 3 * NumOnBoundary;
  TotalCoords = 3 * real;
  CoordBegin = 3 * task->iatbegin - 2;
  CoordEnd = 3 * task->iatend - 3 * NumOnBoundary;
  // Atoms without orbitals own no coordinates: the counts are those of the atoms that vibrate.
  if (realAtoms != real) TotalCoords = LocalCoords = CoordEnd = 3 * realAtoms;
  const int T = TotalCoords;

  if (QuantumInfo.fRecalculate == 0) {
    if (format.empty() || dipoles.empty()) {
      szErrorFileGlobal = "vibratio";
      _Error(kEmdNoForceMatrixHere);
    }
    if (T != TotalCoords_Save) {
      FormatTo(debugbuff, sizeof debugbuff,
               "The number of atoms in the current calculation (%d) doesn't equal to that (%d) in the previous "
               "calculation; please fix this mistake, reset the mass(es) and try again.",
               T / 3, TotalCoords_Save / 3);
      WarningPrint(debugbuff);
      // The kept results belong to the previous molecule: keep every count consistent with them.
      TotalCoords = LocalCoords = CoordEnd = TotalCoords_Save;
      return;
    }
  }
  const size_t TT = static_cast<size_t>(T) * static_cast<size_t>(T);
  IRResults.assign(static_cast<size_t>(T), IRModeRecord{});
  vector.assign(TT, 0.0);
  std::vector<double> F(TT), D(4 * static_cast<size_t>(T)), freqey(static_cast<size_t>(T));
  std::vector<double> forcon(static_cast<size_t>(std::max(SelectedAtoms, 1)) * static_cast<size_t>(std::max(SelectedAtoms, 1)));
  std::vector<double> spaces(7 * static_cast<size_t>(T));
  std::vector<int32_t> eigmap(static_cast<size_t>(T));

  if (QuantumInfo.fRecalculate) {
    format.assign(TT, 0.0);
    dipoles.assign(4 * static_cast<size_t>(T), 0.0);
    FormMyForceMatrix(format.data(), dipoles.data(), spaces.data());
    TotalCoords_Save = T;
  }
  std::memcpy(F.data(), format.data(), sizeof(double) * TT);
  std::memcpy(D.data(), dipoles.data(), sizeof(double) * 4 * static_cast<size_t>(T));
  StatusPrint("Calculating the vibrational spectrum...");

  SelectedAtoms -= NumOnBoundary;
  task->iatend -= NumOnBoundary;
  if (QuantumInfo.fRecalculate) FormMyForceConstant(F.data(), forcon.data());
  FormMyWeightedForceMatrix(F.data(), D.data());
  Frame(F.data(), rMomentOfInertia, 1, spaces.data());
  for (std::vector<double> *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(static_cast<size_t>(T), 0.0);
  FormMyFrequency(F.data(), vector.data(), freqey.data(), eigmap.data());

  // Unlabelled until the symmetry code says otherwise: vibrations "  ?" with their running
  // numbers, translations and rotations an empty label numbered on their own.
  const int M = T - NumTRModes;
  for (int k = 0; k < T; ++k) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(k)];
    rec.nModeIndex = eigmap[static_cast<size_t>(k)];
    if (k < M) {
      std::memcpy(rec.szSymLabel, "  ?", 4);
      rec.nSymNumber = k + 1;
    } else {
      rec.szSymLabel[0] = 0;
      rec.nSymNumber = k - M + 1;
    }
  }
  if (QuantumInfo.fRecalculate) SymmetrizeMolOrbsVibs(0, ca.data(), 0, vector.data(), 1, 0, 1);
  else if (NumOnBoundary == 0) SymmetrizeMolOrbsVibs(1, ca.data(), 0, vector.data(), 1, 1, 1);
  NormalCoordinateAnalysis(vector.data(), freqey.data(), eigmap.data(), D.data(), rMomentOfInertia, spaces.data());

  SelectedAtoms += NumOnBoundary;
  task->iatend += NumOnBoundary;
  for (std::vector<double> *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(static_cast<size_t>(TotalOrbitals), 0.0);

  // The results say whether every SCF behind the spectrum converged: the displaced runs of the
  // force matrix and, when it was computed here, the closing SCF at the reference geometry.
  ReportUnreliableSpectrum();
  ComResults.fConverged = ForceMatrixFailures == 0 && (QuantumInfo.fRecalculate == 0 || fScfConverged) ? 1 : 0;
}
