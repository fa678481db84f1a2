// Pair drivers of the NDDO family for pairs with d orbitals: multipole interactions in the local
// frame, the s and p part from the sp scheme, rotation to the molecular frame; and the same road
// differentiated with respect to the first atom's position.
#include "semiempirical/integrals/nddo_spd_pair.hpp"

#include <cmath>
#include <cstdio>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/nddo_d_params.hpp"
#include "semiempirical/integrals/nddo_multipole_spd.hpp"
#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_spd_pair_local.hpp"
#include "semiempirical/integrals/rotation.hpp"

namespace {

// Converts lengths to bohr and, as a factor on derivatives, turns per bohr into per angstrom.
constexpr double kBohrPerAngstrom = 1.889725985;

// Highest l of an atom served by these drivers: 0, 1, 2 for 1, 4, 9 orbitals; -1 otherwise.
int HighestL(int natorb) {
  switch (natorb) {
    case 1: return 0;
    case 4: return 1;
    case 9: return 2;
    default: return -1;
  }
}

// Size of the pair's block as every reader of the store takes it; at least one value.
int FullBlockSize(const AtomParams &A, const AtomParams &B) {
  // Nine and four orbitals give 45 * 10 = 450. An unsupported count makes the product 0, which
  // becomes 1 so that the offset still moves on.
  const int n = NddoDistributions(A.natorb) * NddoDistributions(B.natorb);
  return n > 0 ? n : 1;
}

void ZeroBlock(double *w, int n) {
  for (int i = 0; i < n; ++i) w[i] = 0.0;
}

void MultipoleLists(const AtomParams &X, double D[5], double rho[8]) {
  // Dereferences nddoD, so callers must have tested it for null first, as both drivers do.
  NddoDMultipoleLists(*X.nddoD, D, rho);
}

}  // namespace

void NDDO2Cen2EleSPD(int method, const AtomParams &A, const AtomParams &B, const double xyzA[3],
                     const double xyzB[3], int *offset, double *coreCore, double e1b[45],
                     double e2a[45], double *destination, double interactions[132],
                     int reverseOffset) {
  const double d[3] = {xyzA[0] - xyzB[0], xyzA[1] - xyzB[1], xyzA[2] - xyzB[2]};
  const double R2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (int k = 0; k < 45; ++k) e1b[k] = e2a[k] = 0.0;
  const int lA = HighestL(A.natorb), lB = HighestL(B.natorb);
  // Keeps the offsets of later pairs in step by storing a full-size block of zeros. The attraction
  // vectors need no reset: they are zeroed above and filled only after the last possible failure.
  auto fail = [&] {
    const int n = FullBlockSize(A, B);
    ZeroBlock(destination, n);
    *offset += n;
    *coreCore = 0.0;
  };
  if (R2 < 1e-6 || lA < 0 || lB < 0 || !A.nddoD || !B.nddoD) return fail();
  double R = std::sqrt(R2);
  if (R >= 1e10) R = 1e10;
  const double u[3] = {d[0] / R, d[1] / R, d[2] / R};
  if (lA <= 1 && lB <= 1) ErrorPrint("Called a wrong routine to compute 2c 2e integrals.");

  int n = 0;
  // On this path interactions is left untouched; wValues sets n, and the code after the branch
  // works from the copied block just as from a computed one.
  if (reverseOffset >= 0) {
    wValues(A, B, destination, reverseOffset, &n);
  } else {
    double DA[5], DB[5], rhoA[8], rhoB[8];
    MultipoleLists(A, DA, rhoA);
    MultipoleLists(B, DB, rhoB);
    double L[kNddoBlockSize];
    // The multipole routine takes the distance in bohr, whereas NddoMulIntSp below takes angstrom.
    // The order within the condition matters, as Nddo2C2ELocInt reads the interactions that the
    // first call fills.
    if (NddoMulIntSpd(lA, lB, R * kBohrPerAngstrom, DA, DB, rhoA, rhoB, interactions) == 0 ||
        Nddo2C2ELocInt(lA, lB, interactions, L) == 0) {
      WarningPrint("Error in computing the multipole-multipole interaction integrals.");
      return fail();
    }
    double ri[22], rcore[8];
    NddoMulIntSp(A, B, R, ri, rcore);
    // Overwrites the s and p entries of L with the sp scheme's values, for example ri[3] at (2, 0)
    // and (5, 0). It must follow Nddo2C2ELocInt, which clears and fills all of L, and precede the
    // rotation.
    IntDdexPdex(ri, L);
    double T[81];
    // One matrix built up to the larger l serves both atoms, each using just the part its own
    // orbitals need.
    harmtr(u, T, lA > lB ? lA : lB);
    if (Tr2C2EIntLocMol(T, lA, lB, &n, L, destination) == 0) {
      WarningPrint(
          "Error in transfering the 2c 2e integrals from local coordinates to molecular "
          "coordinates.");
      return fail();
    }
  }

  const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
  // Column 0 holds B's (ss) distribution and row 0 holds A's, so the attractions are read from the
  // finished block. With nB = 10, e1b[2] comes from destination[20].
  for (int ij = 0; ij < nA; ++ij) e1b[ij] = -B.core * destination[ij * nB];
  for (int kl = 0; kl < nB; ++kl) e2a[kl] = -A.core * destination[kl];
  *coreCore = NddoCoreCore(method, A, B, R, destination[0]);
  *offset += n;

  if (debug != 0) {
    std::snprintf(debugbuff, sizeof debugbuff,
                  "Coulomb and Exchange Integral Between Atoms %3d and %3d:", A.slot, B.slot);
    LogPrint(debugbuff);
    for (int i = 0; i < n; ++i) {
      std::snprintf(debugbuff, sizeof debugbuff, "i = %4d  w = %15.7f", i, destination[i]);
      LogPrint(debugbuff);
    }
    LogPrint("Electron-Nuclear Interaction:");
    for (int i = 0; i < 45; ++i) {
      std::snprintf(debugbuff, sizeof debugbuff, "i = %3d  e1b = %15.7f  e2a = %15.7f", i, e1b[i],
                    e2a[i]);
      LogPrint(debugbuff);
    }
  }
}

void NddoD2C2EDerivative(const AtomParams &A, const AtomParams &B, const double posA[3],
                         const double posB[3], int *count, double e1bx[45], double e1by[45],
                         double e1bz[45], double e2ax[45], double e2ay[45], double e2az[45],
                         double *wx, double *wy, double *wz, int reuse) {
  // Groups the x, y and z outputs so that the loops below can treat the directions alike.
  double *e1b[3] = {e1bx, e1by, e1bz}, *e2a[3] = {e2ax, e2ay, e2az}, *w[3] = {wx, wy, wz};
  const double p[3] = {posA[0] - posB[0], posA[1] - posB[1], posA[2] - posB[2]};
  const double R2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 45; ++i) e1b[k][i] = e2a[k][i] = 0.0;
  const int lA = HighestL(A.natorb), lB = HighestL(B.natorb);
  auto fail = [&] {
    const int n = FullBlockSize(A, B);
    for (int k = 0; k < 3; ++k) ZeroBlock(w[k], n);
    *count += n;
  };
  if (R2 < 1e-6 || lA < 0 || lB < 0 || !A.nddoD || !B.nddoD) return fail();
  double R = std::sqrt(R2);
  if (!(R < 1e10)) R = 1e10;
  // Since dR/dx_A = p_x / R, these factors turn a radial derivative per bohr into Cartesian ones
  // per angstrom. For p = (0, 0, 2) they are (0, 0, 1.889725985).
  const double c[3] = {p[0] / R * kBohrPerAngstrom, p[1] / R * kBohrPerAngstrom,
                       p[2] / R * kBohrPerAngstrom};
  if (lA <= 1 && lB <= 1) ErrorPrint("Called a wrong routine to compute 2c 2e integrals.");

  int n = 0;
  // The copied block arrives transposed and negated from the reverse pair's derivatives, so no
  // sign change is needed afterwards.
  if (reuse >= 0) {
    dwValues(A, B, wx, wy, wz, reuse, &n);
  } else {
    double DA[5], DB[5], rhoA[8], rhoB[8];
    MultipoleLists(A, DA, rhoA);
    MultipoleLists(B, DB, rhoB);
    const double Rb = R * kBohrPerAngstrom;
    double M[132], dM[132];
    double L[kNddoBlockSize], Lk[3][kNddoBlockSize];
    // The undifferentiated block L is needed too: the local axes turn when A moves, and the
    // product rule multiplies L by the derivative of the rotation.
    if (NddoMulIntSpd(lA, lB, Rb, DA, DB, rhoA, rhoB, M) == 0 || Nddo2C2ELocInt(lA, lB, M, L) == 0) {
      WarningPrint("Error in computing the multipole-multipole interaction integrals.");
      return fail();
    }
    if (NddoMulIntSpdDr(lA, lB, Rb, DA, DB, rhoA, rhoB, dM) == 0) {
      WarningPrint("Error in computing the derivatives of multipole-multipole interaction integrals.");
      return fail();
    }
    // The radial derivative block (per bohr), turned into the three Cartesian ones (per A).
    double *Dr = Lk[2];
    if (Nddo2C2ELocInt(lA, lB, dM, Dr) == 0) {
      WarningPrint(
          "Error in computing the derivatives of the multipole-multipole interaction integrals.");
      return fail();
    }
    const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
    // Lk[2] was already cleared by Nddo2C2ELocInt before it was filled, so only the other two need
    // clearing outside the nA by nB part.
    for (int i = 0; i < kNddoBlockSize; ++i) Lk[0][i] = Lk[1][i] = 0.0;
    for (int i = 0; i < nA; ++i)
      for (int j = 0; j < nB; ++j) {
        const int e = i * kNddoBlockDim + j;
        const double v = Dr[e];  // Dr is Lk[2]: read before it is overwritten
        Lk[0][e] = v * c[0];
        Lk[1][e] = v * c[1];
        Lk[2][e] = v * c[2];
      }
    double ri[22], dri[3][22], rcore[8], drcore[3][8];
    // Takes the bare unit vector without the bohr factor, because these derivatives are already
    // per angstrom.
    mndoderivative(A, B, R, p[0] / R, p[1] / R, p[2] / R, ri, dri[0], dri[1], dri[2], rcore,
                   drcore[0], drcore[1], drcore[2]);
    IntDdexPdex(ri, L);
    // Values and derivatives must both take their sp entries from the same scheme, otherwise the
    // gradient would not match the block. This has to wait until the loop above has spread Dr over
    // the three directions.
    for (int k = 0; k < 3; ++k) IntDdexPdex(dri[k], Lk[k]);
    double T[81], Tk[3][81];
    // Supplies T together with its derivatives along x, y and z, which Tr2C2EDevaIntLocMol
    // combines with L and Lk.
    dharmtr(p, R, T, Tk[0], Tk[1], Tk[2], lA > lB ? lA : lB);
    if (Tr2C2EDevaIntLocMol(T, Tk[0], Tk[1], Tk[2], lA, lB, &n, L, Lk[0], Lk[1], Lk[2], wx, wy,
                            wz) == 0) {
      WarningPrint(
          "Error in transfering the 2c 2e integrals from local coordinates to molecular "
          "coordinates.");
      return fail();
    }
  }

  const int nA = kNddoDistCount[lA], nB = kNddoDistCount[lB];
  for (int k = 0; k < 3; ++k) {
    // The core charges are constants, so the attraction derivatives are the block's derivatives
    // scaled by -Z, read from column 0 and row 0. This holds for copied and computed blocks alike.
    for (int ij = 0; ij < nA; ++ij) e1b[k][ij] = -B.core * w[k][ij * nB];
    for (int kl = 0; kl < nB; ++kl) e2a[k][kl] = -A.core * w[k][kl];
  }
  *count += n;

  if (debug != 0) {
    std::snprintf(debugbuff, sizeof debugbuff,
                  "Coulomb and Exchange Integral Between Atoms %ld and %ld:",
                  static_cast<long>(A.slot), static_cast<long>(B.slot));
    LogPrint(debugbuff);
    for (int i = 0; i < n; ++i) {
      std::snprintf(debugbuff, sizeof debugbuff, "i = %4d  w = %15.7f  %15.7f  %15.7f", i, wx[i],
                    wy[i], wz[i]);
      LogPrint(debugbuff);
    }
    LogPrint("Electron-Nuclear Interaction:");
    // Prints 45 entries whatever the pair, so those beyond an atom's distributions show as zeros.
    for (int i = 0; i < 45; ++i) {
      std::snprintf(debugbuff, sizeof debugbuff,
                    "i = %3d  e1b = %15.7f  %15.7f  %15.7f  e2a = %15.7f  %15.7f  %15.7f", i,
                    e1bx[i], e1by[i], e1bz[i], e2ax[i], e2ay[i], e2az[i]);
      LogPrint(debugbuff);
    }
  }
}
