// Hessians for eigenvector following and synchronous transit: the empirical force constants on
// the Z-matrix, the Cartesian Hessian by finite differences of SCF gradients, its
// diagonalisation with the translations and rotations shifted out of the vibrational spectrum,
// the unit changes around it and the packing of the eigenvalues into the IR-mode records.
#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/commun/serial/link.hpp"
#include "lib/util/error.hpp"
#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/motion/zmatrix_walk.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// Covalent radii (A) of the elements 1 to 18, the only ones the valence force field reaches.
constexpr double kCovalentRadius[18] = {0.32, 0.60, 1.20, 1.05, 0.81, 0.77, 0.74, 0.74, 0.72,
                                        0.72, 1.50, 1.40, 1.30, 1.17, 1.10, 1.04, 0.99, 0.99};

// Row of the periodic table (1 to 3) of an element up to argon.
int RowClass(int Z) { return Z <= 2 ? 1 : Z <= 10 ? 2 : 3; }

// The B of the stretch formula for a pair of row classes.
double StretchB(int c1, int c2) {
  static constexpr double table[3][3] = {{-0.244, 0.352, 0.660}, {0.352, 1.085, 1.522}, {0.660, 1.522, 2.068}};
  return table[c1 - 1][c2 - 1];
}

int AtnumOfRecord(int r) { return atom[static_cast<size_t>(ZMatrixAtom(r))].atnum; }

// kcal/mol per squared working length unit to 1e5 dyn/cm.
double UnitFactor() { return GammaFamily() ? 0.024823360704143312 : 0.00695125; }

void LogVector(const char *title, const double *values, int n) {
  LogPrint(title);
  PrintMatrix(values, n, 1);
}

void LogEigenvalues(const double *values, const int32_t *map, const double *vectors, int n) {
  for (int i = 0; i < n; ++i) {
    FormatTo(debugbuff, sizeof debugbuff, "i=%3d freq=%15.5f eigmap=%3d", i, values[i], map[i]);
    LogPrint(debugbuff);
  }
  LogPrint("Eigenvectors");
  PrintMatrix(vectors, n, n);
}

// Exchange sort of the first n values ascending, the map entries moving with them.
void SortWithMap(double *values, int32_t *map, int n) {
  for (int k = 0; k < n; ++k)
    for (int j = k + 1; j < n; ++j)
      if (values[j] < values[k]) {
        std::swap(values[j], values[k]);
        std::swap(map[j], map[k]);
      }
}

bool AllFinite(const double *v, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A gradient that is not a number cannot give a Hessian: the task ends.
[[noreturn]] void NonFiniteHessian() {
  szErrorFileGlobal = "efollow2";
  ErrorPrint("The gradient of a displaced geometry is not a finite number; the Hessian cannot be computed.");
  _Error(kFatalEmd);
}

// Coordinate order in which the atoms with a positive atnum come first: Frame lays its
// translation and rotation vectors out over those atoms only. order[i] is the task coordinate
// of coordinate i; empty when the two orders agree.
std::vector<int> FrameOrder(int T) {
  std::vector<int> order;
  const int S = std::min(SelectedAtoms, T / 3);
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 0; p < S; ++p) {
      const bool real = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(p)] - 1)].atnum > 0;
      if (real == (pass == 0))
        for (int x = 0; x < 3; ++x) order.push_back(3 * p + x);
    }
  for (int q = 3 * S; q < T; ++q) order.push_back(q);
  for (int q = 0; q < T; ++q)
    if (order[static_cast<size_t>(q)] != q) return order;
  return {};
}

}  // namespace

double nDot(const double *a, const double *b, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void nCopy(const double *src, double *dst, int n) { std::copy(src, src + std::max(n, 0), dst); }

void EmpiricalHessian(double *F) {
  const int n = std::max(nFreedoms, 0);
  const size_t N = static_cast<size_t>(n);
  std::fill(F, F + N * N, 0.0);
  const bool valence = QuantumInfo.fValenceForceField != 0;
  if (debug) LogPrint(valence ? "Berny's valence force field is used." : "Empirical constants are used.");
  const bool gamma = GammaFamily();
  const double rf = gamma ? 1.0 : 1.889725985;
  const double sStr = gamma ? 627.509551577 * 2.6 : 627.509551577 / 0.28002856191756254 * 1.3;
  const double sAng = 627.509551577 * 1.3;
  ForEachInternalCoordinate([&](int i, InternalKind kind, int k) {
    if (i >= n) return;
    const ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    const int Z = AtnumOfRecord(k + 1), Za = AtnumOfRecord(z.na);
    double fc = 0;
    switch (kind) {
      case InternalKind::Stretch: {
        fc = 1000.0;
        if (valence && Z <= 18 && Za <= 18) {
          // Bonds shorter than the formula's pole would give an infinite or negative constant.
          const double d = z.rBondLength * rf - StretchB(RowClass(Z), RowClass(Za));
          const double value = 1.734 * sStr / (d * d * d);
          if (d > 0 && std::isfinite(value)) fc = value;
        }
        break;
      }
      case InternalKind::Bend: {
        const int Zb = AtnumOfRecord(z.nb);
        fc = 500.0;
        if (valence && Z <= 18 && Za <= 18 && Zb <= 18) fc = (Z <= 2 || Zb <= 2 ? 0.160 : 0.250) * sAng;
        break;
      }
      case InternalKind::Torsion: {
        const int Zb = AtnumOfRecord(z.nb), Zc = AtnumOfRecord(z.nc);
        fc = 200.0;
        if (valence && Z <= 18 && Za <= 18 && Zb <= 18 && Zc <= 18) {
          double r;
          BondLength(ZMatrixAtom(z.na), ZMatrixAtom(z.nb), &r);
          fc = (0.07 - 0.0023 * (r * rf - (kCovalentRadius[Za - 1] + kCovalentRadius[Zb - 1]))) * sAng;
        }
        break;
      }
    }
    F[static_cast<size_t>(i) * N + static_cast<size_t>(i)] = fc;
  });
  if (debug)
    for (int i = 0; i < n; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "i = %3d   FC = %13.6f", i + 1, F[static_cast<size_t>(i) * N + i]);
      LogPrint(debugbuff);
    }
}

void CompHessianXYZ(double *H, double *work) {
  const int T = TotalCoords;
  if (T <= 0 || gradient.size() < static_cast<size_t>(T)) return;
  const size_t n = static_cast<size_t>(T);
  double *A = work, *B = work + n, *C = work + 2 * n;
  const bool uhf = QuantumInfo.nHFMethod == 1;
  // Every displaced SCF starts from the densities of the undisplaced geometry.
  const std::vector<double> savedPtot = ptot, savedPa = pa, savedPb = uhf ? pb : std::vector<double>{};
  const auto restoreDensities = [&] {
    ptot = savedPtot;
    pa = savedPa;
    if (uhf) pb = savedPb;
  };
  std::copy(gradient.begin(), gradient.begin() + T, B);
  std::vector<double> gMinus;
  const double h = GammaFamily() ? 0.001 : 0.00529167;
  const double convergence = QuantumInfo.rConvergence;
  const bool central = !(convergence > 0.0001);
  if (central) gMinus.assign(n, 0.0);
  const auto finish = [&] {
    std::copy(B, B + n, gradient.begin());
    QuantumInfo.rConvergence = convergence;
  };
  // The gradient with coordinate q displaced; q goes back to q0 before a failure ends the task.
  const auto displacedGradient = [&](double *into, double &q, double q0) {
    restoreDensities();
    RunScf();
    std::copy(gradient.begin(), gradient.begin() + T, into);
    if (!AllFinite(into, n)) {
      q = q0;
      finish();
      NonFiniteHessian();
    }
  };
  if (!AllFinite(B, n)) NonFiniteHessian();
  QuantumInfo.rConvergence = std::min(convergence, 0.00001);
  std::fill(H, H + n * n, 0.0);
  std::vector<char> done(n, 0);
  const int real = std::min(SelectedAtoms - NumOnBoundary, T / 3);
  long reported = -1;
  for (int p = 0; p < real; ++p) {
    const int a = task->indexreal[static_cast<size_t>(p)] - 1;
    if (atom[static_cast<size_t>(a)].atnum < 1) continue;
    for (int x = 0; x < 3; ++x) {
      // The column of the atom's own task position, where the gradient keeps its component.
      const size_t c = 3 * static_cast<size_t>(p) + x;
      double &q = datom[3 * static_cast<size_t>(a) + x];
      const double q0 = q;
      if (central) {
        q = q0 + h / 2;
        displacedGradient(A, q, q0);
        q = q0 - h / 2;
        displacedGradient(gMinus.data(), q, q0);
        q = q0;
        for (size_t j = 0; j < n; ++j) C[j] = (A[j] - gMinus[j]) / h;
      } else {
        q = q0 + h;
        displacedGradient(A, q, q0);
        q = q0;
        for (size_t j = 0; j < n; ++j) C[j] = (A[j] - B[j]) / h;
      }
      // Symmetric store: H(i, j) = (C_i(j) + C_j(i))/2 once both columns exist.
      for (size_t j = 0; j < n; ++j) {
        const double v = j == c ? C[j] : done[j] ? (H[j * n + c] + C[j]) / 2 : C[j];
        H[c * n + j] = H[j * n + c] = v;
      }
      done[c] = 1;
    }
    const long percent = 10L * ((10L * (p + 1)) / real);
    if (MyNode == 0 && percent != reported) {
      FormatTo(debugbuff, sizeof debugbuff, "Computing the initial Hessian: done %ld%%.", percent);
      StatusPrint(debugbuff);
      reported = percent;
    }
  }
  finish();
  if (!AllFinite(H, n * n)) NonFiniteHessian();
  if (debug) {
    LogPrint("Force Constant Matrix (kcal)");
    PrintMatrix(H, T, T);
  }
}

void ChangeHessianUnits(double *H, int dir) {
  const double f = UnitFactor();
  const size_t n = static_cast<size_t>(std::max(TotalCoords, 0));
  for (size_t i = 0; i < n * n; ++i) H[i] = dir == 1 ? H[i] * f : H[i] / f;
}

void ChangeHessianEigUnits(double *values, int dir) {
  const double f = UnitFactor();
  for (int i = 0; i < TotalCoords; ++i) values[i] = dir == 1 ? values[i] * f : values[i] / f;
}

void DiagonalHessian1(double *H, double *vectors, double *values, int32_t *map, int n) {
  vibrationtask();
  diagonal(H, vectors, values, n, 1);
  for (int k = 0; k < n; ++k) map[k] = k;
  SortWithMap(values, map, n);
  if (debug) {
    LogPrint("Eigenvalues in 10**5 dyne/cm/amu");
    LogEigenvalues(values, map, vectors, n);
  }
  // The translations and rotations carry shifts of 500000 to 1000000: take them off.
  for (int k = 0; k < n; ++k) values[k] -= 100000.0 * std::trunc((values[k] + 50000.0) * 1e-5);
  SortWithMap(values, map, n - NumTRModes);
  orbtask();
  if (debug) {
    LogPrint("Eigenvalues in 10**5 dyne/cm/amu");
    LogEigenvalues(values, map, vectors, n);
  }
}

void DiagonalHessian(double *H, double *vectors, double *values, int32_t *map) {
  const int T = TotalCoords;
  if (T <= 0) return;
  const size_t n = static_cast<size_t>(T);
  std::vector<double> work(7 * n);
  ChangeHessianUnits(H, 1);
  if (debug) {
    LogPrint("Force Constant Matrix (10**5 dynes/cm)");
    PrintMatrix(H, T, T);
  }
  // Frame works on the atoms with a positive atnum packed first; H goes into that order and
  // the eigenvectors come back to task positions (vectors serves as scratch until diagonal).
  const std::vector<int> order = FrameOrder(T);
  if (!order.empty()) {
    std::copy(H, H + n * n, vectors);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) H[i * n + j] = vectors[static_cast<size_t>(order[i]) * n + order[j]];
  }
  double moments[3];
  // When the energy changes under rigid motions they are modes like any other.
  if (fSearchRigidMotions)
    NumTRModes = 0;
  else
    Frame(H, moments, 0, work.data());
  for (std::vector<double> *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(n, 0.0);
  DiagonalHessian1(H, vectors, values, map, T);
  for (std::vector<double> *w : {&w0, &w1, &w2, &w3, &w4}) w->assign(static_cast<size_t>(TotalOrbitals), 0.0);
  // Vector k becomes the one of value k (H is free now).
  std::copy(vectors, vectors + n * n, H);
  for (size_t k = 0; k < n; ++k) {
    const double *from = H + static_cast<size_t>(map[k]) * n;
    double *to = vectors + k * n;
    if (order.empty())
      std::copy(from, from + n, to);
    else
      for (size_t i = 0; i < n; ++i) to[order[i]] = from[i];
    map[k] = static_cast<int32_t>(k);
  }
  ChangeHessianEigUnits(values, 2);
  if (debug) {
    LogVector("Hessian eigenvalues (kcal)", values, T);
    LogPrint("Eigenvectors and eigenvalues of the Hessian.");
    LogVector("Eigenvalues", values, T);
    LogPrint("Eigenvectors");
    PrintMatrix(vectors, T, T);
  }
}

void PackHessianEigens(int n, const double *values, const double *vectors, const int32_t *map) {
  n = std::max(n, 0);
  IRResults.assign(static_cast<size_t>(n), IRModeRecord{});
  for (int i = 0; i < n; ++i) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(i)];
    rec.rFrequency = values[i];
    rec.nModeIndex = map[i];
    rec.rIntensity = 10.0;
  }
  if (!debug) return;
  LogIRSpectrum(n, std::max(n - NumTRModes, 0));
  PrintOutAnalysis(vectors, values, map);
}
