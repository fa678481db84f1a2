// Principal axes, the translation/rotation projector, the diagonalisation of the mass-weighted
// force matrix and the normal-coordinate analysis of the vibrational analysis.
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/node_split.hpp"

namespace {

bool GammaFamily(int method) { return method == 1 || method == 2 || method == 8 || method == 9; }

// The atom record of task position k (0-based) and whether it takes part (positive atnum).
const AtomRecord &AtomAt(int k) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)]; }
const double *CoordsAt(int k) { return &datom[3 * static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)]; }

double Weight(int k, int mode) {
  if (mode == 1) return AtomAt(k).mass;
  if (mode == 0) return 1.0;
  return task->indexreal[static_cast<size_t>(k)];
}

}  // namespace

void PrincipalInertiaAxis(double centre[4], double constants[3], double axes[9], int mode) {
  double W = 0, c[3] = {0, 0, 0};
  for (int k = 0; k < SelectedAtoms; ++k) {
    if (AtomAt(k).atnum <= 0) continue;
    const double w = Weight(k, mode);
    const double *r = CoordsAt(k);
    W += w;
    for (int d = 0; d < 3; ++d) c[d] += w * r[d];
  }
  centre[0] = W;
  for (int d = 0; d < 3; ++d) centre[d + 1] = c[d] / W;

  double Ixx = 1e-10, Ixy = 2e-10, Iyy = 3e-10, Ixz = 4e-10, Iyz = 5e-10, Izz = 6e-10;
  for (int k = 0; k < SelectedAtoms; ++k) {
    if (AtomAt(k).atnum <= 0) continue;
    const double w = Weight(k, mode);
    const double *r = CoordsAt(k);
    const double dx = r[0] - centre[1], dy = r[1] - centre[2], dz = r[2] - centre[3];
    Ixx += w * (dy * dy + dz * dz);
    Iyy += w * (dz * dz + dx * dx);
    Izz += w * (dx * dx + dy * dy);
    Ixy -= w * dx * dy;
    Ixz -= w * dx * dz;
    Iyz -= w * dy * dz;
  }
  double M[9] = {Ixx, Ixy, Ixz, Ixy, Iyy, Iyz, Ixz, Iyz, Izz};
  for (int i = 0; i < 9; ++i) axes[i] = (i % 4 == 0) ? 1.0 : 0.0;
  static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int sweep = 0; sweep < 6; ++sweep) {
    double sum = 0;
    for (const auto &p : pairs) {
      const double h = interact(axes + 3 * p[0], axes + 3 * p[1], M + 3 * p[0], M + 3 * p[1], 3);
      sum += h * h;
    }
    if (sum < 1e-10) break;
  }
  double I[3];
  for (int k = 0; k < 3; ++k) I[k] = M[3 * k] * axes[3 * k] + M[3 * k + 1] * axes[3 * k + 1] + M[3 * k + 2] * axes[3 * k + 2];
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (I[i] > I[j]) {
        std::swap(I[i], I[j]);
        for (int d = 0; d < 3; ++d) std::swap(axes[3 * i + d], axes[3 * j + d]);
      }
  if (GammaFamily(extra->method))
    for (double &v : I) v *= 0.28002856191756254;
  if (mode == 0 || mode == 1) {
    for (int k = 0; k < 3; ++k) {
      if (I[k] < 0.0003) {
        constants[k] = 0;
        I[k] = 0;
      } else {
        constants[k] = 16.8576522 / I[k];
      }
    }
    if (mode == 1 && fLogging && FinalOutput) {
      Log(0x8a02);
      Log(0x8a22, I[0] * 1.66057, I[1] * 1.66057, I[2] * 1.66057);
      Log(0x8a23, constants[0], constants[1], constants[2]);
    }
  }
  const double det = axes[0] * (axes[4] * axes[8] - axes[5] * axes[7]) -
                     axes[1] * (axes[3] * axes[8] - axes[5] * axes[6]) +
                     axes[2] * (axes[3] * axes[7] - axes[4] * axes[6]);
  if (det < 0)
    for (int d = 0; d < 3; ++d) axes[d] = -axes[d];
}

void Frame(double *F, double constants[3], int mode, double *work) {
  const int T = TotalCoords;
  double centre[4], axes[9];
  PrincipalInertiaAxis(centre, constants, axes, mode);
  NumTRModes = std::fabs(constants[0]) < 1e-20 ? 5 : 6;
  double *rel = work;
  double *V = work + T;  // T rows of 6
  std::memset(V, 0, sizeof(double) * 6 * static_cast<size_t>(T));
  int row = 0;
  for (int k = 0; k < SelectedAtoms && row + 3 <= T; ++k) {
    if (AtomAt(k).atnum <= 0) continue;
    const double *r = CoordsAt(k);
    double p[3];
    for (int h = 0; h < 3; ++h)
      p[h] = (r[0] - centre[1]) * axes[3 * h] + (r[1] - centre[2]) * axes[3 * h + 1] + (r[2] - centre[3]) * axes[3 * h + 2];
    for (int h = 0; h < 3; ++h) rel[row + h] = p[h];
    const double s = mode == 1 ? std::sqrt(AtomAt(k).mass) : 1.0;
    double *x = V + 6 * row, *y = x + 6, *z = y + 6;
    x[0] = s, x[4] = s * p[2], x[5] = s * p[1];
    y[1] = s, y[3] = s * p[2], y[5] = -s * p[0];
    z[2] = s, z[3] = -s * p[1], z[4] = -s * p[0];
    // Rotations from the principal frame back into the molecular frame.
    for (int o = 3; o < 6; ++o) {
      const double v[3] = {x[o], y[o], z[o]};
      double m[3];
      for (int d = 0; d < 3; ++d) m[d] = axes[d] * v[0] + axes[3 + d] * v[1] + axes[6 + d] * v[2];
      x[o] = m[0], y[o] = m[1], z[o] = m[2];
    }
    row += 3;
  }
  double N[6] = {};
  for (int i = 0; i < T; ++i)
    for (int o = 0; o < 6; ++o) N[o] += V[6 * i + o] * V[6 * i + o];
  for (int o = 0; o < 6; ++o) {
    if (N[o] > 1e-5) N[o] = std::sqrt(1.0 / N[o]);
    for (int i = 0; i < T; ++i) V[6 * i + o] *= N[o];
  }
  double lambda[6];
  for (int o = 0; o < 6; ++o) lambda[o] = ComputeInfo.nCalType == 4 ? 100.0 * (o + 1) + 400 : 1e5 * (o + 1) + 4e5;
  for (int i = 0; i < T; ++i) {
    const double *vi = V + 6 * i;
    double *Fi = F + static_cast<size_t>(i) * T;
    for (int j = 0; j < T; ++j) {
      const double *vj = V + 6 * j;
      double add = 0;
      for (int o = 0; o < 6; ++o) add += vi[o] * lambda[o] * vj[o];
      Fi[j] += add;
    }
  }
}

void vibrationtask() {
  NodeJob &j = *myjob;
  j.m = LocalCoords;
  j.mb = j.m / 2;
  j.ma = j.m - j.mb;
  j.indexm = CoordBegin;
  j.indexa = j.indexm;
  j.indexb = j.indexa + j.ma;
  j.vboff = MaxLocalCoords;
  j.vaoff = (j.vboff / 2 + j.vboff % 2) * 2;
  if (debug) {
    DebugPrint("VibrationTask");
    FormatTo(debugbuff, sizeof debugbuff, "m=%3d ma=%3d mb=%3d indexa=%3d indexb=%3d vaoff=%3d vboff=%3d", j.m, j.ma,
             j.mb, j.indexa, j.indexb, j.vaoff, j.vboff);
    DebugPrint(debugbuff);
  }
}

int FormMyFrequency(double *F, double *V, double *lambda, int32_t *eigmap) {
  const int T = TotalCoords;
  vibrationtask();
  std::memset(V, 0, sizeof(double) * static_cast<size_t>(T) * static_cast<size_t>(T));
  for (int i = 0; i < LocalCoords; ++i) V[static_cast<size_t>(i) * T + (CoordBegin - 1 + i)] = 1.0;
  diagonal(F, V, lambda, T, 1);
  for (int j = 0; j < T; ++j) eigmap[j] = j;
  for (int idx = T - 1; idx >= 1; --idx)
    for (int j = idx - 1; j >= 0; --j)
      if (lambda[j] > lambda[idx]) {
        std::swap(lambda[j], lambda[idx]);
        std::swap(eigmap[j], eigmap[idx]);
      }
  for (int j = 0; j < T; ++j) {
    if (ComputeInfo.nCalType == 4) lambda[j] -= 100.0 * std::trunc((lambda[j] + 50) * 0.01);
    else lambda[j] -= 1000.0 * std::trunc((lambda[j] + 500) * 0.001);
  }
  const int M = T - NumTRModes;
  for (int j = 0; j < M; ++j)
    for (int k = j + 1; k < M; ++k)
      if (lambda[j] > lambda[k]) {
        std::swap(lambda[j], lambda[k]);
        std::swap(eigmap[j], eigmap[k]);
      }
  orbtask();
  return 0;
}

double ZeroPointEnergy(const double *frequencies, int M) {
  // Half a quantum of every real vibration; imaginary modes and the residual frequencies of
  // translations and rotations carry no zero-point energy.
  double sum = 0;
  for (int j = 0; j < M; ++j)
    if (frequencies[j] > 0) sum += frequencies[j];
  return 0.0014295718 * sum;
}

void NormalCoordinateAnalysis(const double *V, double *lambda, const int32_t *eigmap, double *D,
                              const double constants[3], double *S) {
  const int T = TotalCoords;
  for (int j = 0; j < T; ++j) {
    const double s = lambda[j] < 0 ? -1.0 : 1.0;
    lambda[j] = s * std::sqrt(std::fabs(lambda[j]) * 6.02252e28) * 5.3088375e-12;
  }
  NumTRModes = std::fabs(constants[0]) < 1e-20 ? 5 : 6;
  const int M = T - NumTRModes;
  const double zpe = ZeroPointEnergy(lambda, M);

  // Dipole derivatives with respect to each normal coordinate and the band intensities.
  for (int j = 0; j < LocalCoords; ++j) {
    const double *v = V + static_cast<size_t>(j) * T;
    double d[3] = {0, 0, 0};
    for (int k = 0; k < T; ++k)
      for (int i = 0; i < 3; ++i) d[i] += v[k] * D[4 * k + i];
    for (int i = 0; i < 3; ++i) S[4 * j + i] = d[i];
  }
  std::memset(D, 0, sizeof(double) * 4 * static_cast<size_t>(T));
  for (int j = 0; j < LocalCoords; ++j) {
    double *r = D + 4 * (CoordBegin - 1 + j);
    for (int i = 0; i < 3; ++i) r[i] = S[4 * j + i];
    r[3] = 18.354488 * (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  }
  std::memcpy(S, D, sizeof(double) * 4 * static_cast<size_t>(T));  // the node sum of one node

  for (int k = 0; k < T; ++k) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(k)];
    const int m = eigmap[k];
    rec.rFrequency = lambda[k];
    rec.nModeIndex = m;
    rec.rIntensity = S[4 * m + 3];
    rec.rIntensityX = S[4 * m];
    rec.rIntensityY = S[4 * m + 1];
    rec.rIntensityZ = S[4 * m + 2];
  }
  if (NumOnBoundary != 0)
    for (int k = 0; k < T; ++k) {
      IRModeRecord &rec = IRResults[static_cast<size_t>(k)];
      std::memcpy(rec.szSymLabel, "  ?", 4);
      rec.nSymNumber = k + 1;
    }

  if (fLogging) {
    if (QuantumInfo.fRecalculate == 0) {
      Log(0x32d0);
      Log(0x32e0);
      Log(0x32f0);
      const double f = GammaFamily(extra->method) ? 0.52917725 : 1.0;
      for (int k = 0; k < SelectedAtoms; ++k) {
        const AtomRecord &a = AtomAt(k);
        const double *r = CoordsAt(k);
        Log(0x3300, task->indexreal[static_cast<size_t>(k)], a.atnum > 104 ? 105 - a.atnum : a.atnum, a.charge,
            r[0] * f, r[1] * f, r[2] * f, a.mass);
      }
    }
    Log(0x8a03, zpe);
    LogIRSpectrum(T, M);
  }
  if (QuantumInfo.PrintLevel == 9) PrintOutAnalysis(V, lambda, eigmap);
}
