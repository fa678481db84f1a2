// Principal axes, the translation/rotation projector, the diagonalisation of the mass-weighted
// force matrix and the normal-coordinate analysis of the vibrational analysis.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/rigid_body.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/node_split.hpp"

namespace {

// The same four codes as the mask 0x306 in ConvertUnits, whose lengths are in bohr. The two tests
// must stay in step, because the length factors chosen here assume that set.
bool GammaFamily(int method) { return method == 1 || method == 2 || method == 8 || method == 9; }

// The atom record of task position k (0-based) and whether it takes part (positive atnum).
const AtomRecord &AtomAt(int k) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)]; }
const double *CoordsAt(int k) { return &datom[3 * static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)]; }

// Mode 1 weighs by mass and mode 0 weighs all atoms alike; any other mode uses the atom's own
// number, which makes the axes depend on the numbering.
double Weight(int k, int mode) {
  if (mode == 1) return AtomAt(k).mass;
  if (mode == 0) return 1.0;
  return task->indexreal[static_cast<size_t>(k)];
}

// The atoms that take part (positive atnum), in task order, each with its three rows.
std::vector<RigidPoint> RigidPoints(int mode) {
  std::vector<RigidPoint> points;
  // The row advances only for atoms that take part, so it matches the packed rows of the force
  // matrix: if the second of three atoms is a dummy, the third gets row 3, not 6.
  int row = 0;
  for (int k = 0; k < SelectedAtoms; ++k) {
    if (AtomAt(k).atnum <= 0) continue;
    const double *r = CoordsAt(k);
    RigidPoint p;
    p.x = r[0], p.y = r[1], p.z = r[2];
    p.weight = Weight(k, mode);
    p.sqrtMass = mode == 1 ? std::sqrt(AtomAt(k).mass) : 1.0;
    p.row = row;
    row += 3;
    points.push_back(p);
  }
  return points;
}

}  // namespace

// Takes centre, moments and axes from PrincipalAxesOf and turns the moments into constants. The
// constants are written only for modes 0 and 1; with another mode the caller's array keeps its old
// contents.
void PrincipalInertiaAxis(double centre[4], double constants[3], double axes[9], int mode) {
  double I[3];
  PrincipalAxesTrace trace;
  PrincipalAxesOf(RigidPoints(mode), centre, I, axes, nullptr, debug ? &trace : nullptr);
  if (debug) {
    DebugPrint("Inertia Moment Matrix");
    PrintMatrix(trace.tensor, 3, 3);
    FormatTo(debugbuff, sizeof debugbuff, "sweep = %d", trace.endingSweep);
    LogPrint(debugbuff);
    LogPrint("Eigenvectors of the Inertia Moment Matrix");
    PrintMatrix(trace.sweptAxes, 3, 3);
  }
  // The factor is 0.52917725 squared: moments go with length squared, so this brings them from
  // bohr to Angstrom before the threshold and the division below.
  if (GammaFamily(extra->method))
    for (double &v : I) v *= 0.28002856191756254;
  if (mode == 0 || mode == 1) {
    for (int k = 0; k < 3; ++k) {
      // A moment this small counts as zero, which avoids dividing by it. The resulting zero in
      // constants[0] is also the mark by which Frame and NormalCoordinateAnalysis recognise a
      // linear molecule.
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
  if (debug) {
    DebugPrint("Eigenvectors of the Inertia Moment Matrix");
    PrintMatrix(axes, 3, 3);
  }
}

// Prepares the mass-weighted force matrix for FormMyFrequency by shifting translations and
// rotations away from the vibrations. The work array needs 7 * T values: the first T take the
// coordinates in the principal frame, the next 6 * T the six rigid-body vectors.
void Frame(double *F, double constants[3], int mode, double *work) {
  const int T = TotalCoords;
  if (debug) {
    LogPrint("Got in Frame with Force Matrix");
    PrintMatrix(F, T, LocalCoords);
  }
  double centre[4], axes[9], norms[6];
  PrincipalInertiaAxis(centre, constants, axes, mode);
  std::vector<RigidPoint> points = RigidPoints(mode);
  // A molecule within the symmetry distance of a line has a linear group and vibrates as a
  // linear one: its translations and rotations are those of the atoms put on that line.
  const double unit = GammaFamily(extra->method) ? 1 / 0.52917725 : 1.0;
  // The distance is in Angstrom, so it is converted to the unit of the coordinates. The points are
  // copies, so moving them leaves datom as it was.
  if (PutOnLine(points, kSymmetryDeviation * unit)) {
    double moments[3];
    // The atoms have moved, so centre and axes are computed again to fit them. Zeroing
    // constants[0] carries the linear verdict on to NormalCoordinateAnalysis, which counts the
    // modes again from the same array.
    PrincipalAxesOf(points, centre, moments, axes);
    constants[0] = 0;
  }
  NumTRModes = std::fabs(constants[0]) < 1e-20 ? 5 : 6;
  RigidBodyVectors(points, centre, axes, T, work, norms);
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Mass: %15.7f %15.7f %15.7f %15.7f", centre[0], centre[1], centre[2],
             centre[3]);
    LogPrint(debugbuff);
    // Each atom in the principal frame, then as it stands.
    for (const RigidPoint &p : points) {
      if (p.row < 0 || p.row + 3 > T) continue;
      const double *r = work + p.row;
      FormatTo(debugbuff, sizeof debugbuff, "%15.7f %15.7f %15.7f %15.7f %15.7f %15.7f", r[0], r[1], r[2], p.x, p.y,
               p.z);
      LogPrint(debugbuff);
    }
    DebugPrint("Transformation and Rotation Matrix");
    PrintMatrix(work + T, 6, LocalCoords);
    DebugPrint("Normalization Constants");
    FormatTo(debugbuff, sizeof debugbuff, "s1=%e s2=%e s3=%e s4=%e s5=%e s6=%e", norms[0], norms[1], norms[2],
             norms[3], norms[4], norms[5]);
    DebugPrint(debugbuff);
  }
  // The nCalType test must match the one in FormMyFrequency, which takes the shift off the
  // eigenvalues again in steps of 100 or 1000.
  ShiftRigidBodyVectors(norms, ComputeInfo.nCalType == 4, F, T, work);
  if (debug) {
    LogPrint("Force Constant Matrix After Rotation");
    PrintMatrix(F, T, LocalCoords);
  }
}

// Writes the coordinate split into the shared myjob, with the larger half first: 9 coordinates
// give ma = 5 and mb = 4, and a vboff of 9 is rounded up to an even vaoff of 10.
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

// Diagonalises F and leaves lambda sorted, with translations and rotations in the last NumTRModes
// places. The rows of V stay where diagonal put them; eigmap[j] tells which row belongs to
// lambda[j]. Frame must have run before, for both the shift and NumTRModes.
int FormMyFrequency(double *F, double *V, double *lambda, int32_t *eigmap) {
  const int T = TotalCoords;
  // The eigenvalues under a title, as one column.
  const auto listValues = [&](const char *title) {
    if (!debug) return;
    LogPrint(title);
    PrintMatrix(lambda, T, 1);
  };
  // Each value with its eigenvector's row, then the eigenvectors, through the given sink.
  const auto listModes = [&](void (*print)(const char *)) {
    if (!debug) return;
    print("Freqencies in 10**5 dyne/cm/amu");
    for (int j = 0; j < T; ++j) {
      FormatTo(debugbuff, sizeof debugbuff, "i=%3d freq=%15.5f eigmap=%3d", j + 1, lambda[j], eigmap[j]);
      print(debugbuff);
    }
    print("Eigenvectors");
    PrintMatrix(V, T, LocalCoords);
  };
  if (debug) {
    LogPrint("Force Constant Matrix in FormMyFrequency");
    PrintMatrix(F, T, LocalCoords);
  }
  vibrationtask();
  std::memset(V, 0, sizeof(double) * static_cast<size_t>(T) * static_cast<size_t>(T));
  // Starts from the unit matrix, each local row having its one at its global coordinate;
  // CoordBegin counts from 1.
  for (int i = 0; i < LocalCoords; ++i) V[static_cast<size_t>(i) * T + (CoordBegin - 1 + i)] = 1.0;
  diagonal(F, V, lambda, T, 1);
  listValues("Eigenvalues A");
  for (int j = 0; j < T; ++j) eigmap[j] = j;
  // Sorts upwards while the shift is still in, which is what gathers the rigid-body modes at the
  // end. Values 5, 1, 3 become 1, 3, 5 with eigmap 1, 2, 0.
  for (int idx = T - 1; idx >= 1; --idx)
    for (int j = idx - 1; j >= 0; --j)
      if (lambda[j] > lambda[idx]) {
        std::swap(lambda[j], lambda[idx]);
        std::swap(eigmap[j], eigmap[idx]);
      }
  listValues("Eigenvalues B");
  listModes(LogPrint);
  listValues("Eigenvalues C");
  // Takes off the nearest multiple of the step: with 1000, the value 2999.9 becomes -0.1 and
  // 3000.2 becomes 0.2, while a vibration at 12 is unchanged. An eigenvalue beyond half a step
  // would be altered as well.
  for (int j = 0; j < T; ++j) {
    if (ComputeInfo.nCalType == 4) lambda[j] -= 100.0 * std::trunc((lambda[j] + 50) * 0.01);
    else lambda[j] -= 1000.0 * std::trunc((lambda[j] + 500) * 0.001);
  }
  listValues("Eigenvalues D");
  const int M = T - NumTRModes;
  // Removing the shift can upset the order, so the vibrations are sorted again. The tail is left
  // out, otherwise its near-zero values would mix with them.
  for (int j = 0; j < M; ++j)
    for (int k = j + 1; k < M; ++k)
      if (lambda[j] > lambda[k]) {
        std::swap(lambda[j], lambda[k]);
        std::swap(eigmap[j], eigmap[k]);
      }
  listValues("Eigenvalues E");
  listModes(DebugPrint);
  // vibrationtask replaced the split in myjob, so orbtask has to come after diagonal, not before
  // it.
  orbtask();
  return 0;
}

// The factor already contains the half: 1000, 2000 and -50 sum to 3000 and give about 4.289. With
// M of zero or less the result is 0.
double ZeroPointEnergy(const double *frequencies, int M) {
  // Half a quantum of every real vibration; imaginary modes and the residual frequencies of
  // translations and rotations carry no zero-point energy.
  double sum = 0;
  for (int j = 0; j < M; ++j)
    if (frequencies[j] > 0) sum += frequencies[j];
  return 0.0014295718 * sum;
}

// The wavenumbers are in sorted order but the dipoles are in eigenvector order, hence the detour
// through map: with map[0] = 1, record 0 takes its values from modeDipoles[4] to [7].
void StoreIRModes(const double *wavenumbers, const int32_t *map, const double *modeDipoles, int T) {
  for (int k = 0; k < T; ++k) {
    IRModeRecord &rec = IRResults[static_cast<size_t>(k)];
    const int m = map[k];
    rec.rFrequency = wavenumbers[k];
    rec.nModeIndex = m;
    rec.rIntensity = modeDipoles[4 * m + 3];
    rec.rIntensityX = modeDipoles[4 * m];
    rec.rIntensityY = modeDipoles[4 * m + 1];
    rec.rIntensityZ = modeDipoles[4 * m + 2];
  }
}

// Works in place: lambda goes in as eigenvalues and comes out as wavenumbers, and D changes from
// mass-weighted derivatives per coordinate to derivatives and intensity per mode. S is scratch of
// at least 4 * T values.
void NormalCoordinateAnalysis(const double *V, double *lambda, const int32_t *eigmap, double *D,
                              const double constants[3], double *S) {
  const int T = TotalCoords;
  for (int j = 0; j < T; ++j) {
    const double s = lambda[j] < 0 ? -1.0 : 1.0;
    // The sign is kept outside the root, so an imaginary mode shows as a negative wavenumber: 1
    // gives about 1302.8 and -1 about -1302.8.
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
    // The sums go to S because every mode still reads all of D; D can be cleared only after this
    // loop.
    for (int i = 0; i < 3; ++i) S[4 * j + i] = d[i];
  }
  std::memset(D, 0, sizeof(double) * 4 * static_cast<size_t>(T));
  for (int j = 0; j < LocalCoords; ++j) {
    double *r = D + 4 * (CoordBegin - 1 + j);
    for (int i = 0; i < 3; ++i) r[i] = S[4 * j + i];
    // The intensity grows with the squared length of the derivative: (1, 2, 2) gives 9 *
    // 18.354488, about 165.19.
    r[3] = 18.354488 * (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  }
  std::memcpy(S, D, sizeof(double) * 4 * static_cast<size_t>(T));  // the node sum of one node

  StoreIRModes(lambda, eigmap, S, T);
  // With boundary atoms, labels set earlier are replaced by the unknown mark and running numbers,
  // translations and rotations included. The four bytes copied include the terminating null.
  if (NumOnBoundary != 0)
    for (int k = 0; k < T; ++k) {
      IRModeRecord &rec = IRResults[static_cast<size_t>(k)];
      std::memcpy(rec.szSymLabel, "  ?", 4);
      rec.nSymNumber = k + 1;
    }

  if (fLogging) {
    // With a kept force matrix the geometry and masses in use are listed again, in Angstrom.
    // Atomic numbers above 104 are printed as 105 minus the number, so 106 appears as -1.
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
