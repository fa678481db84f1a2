#include "semiempirical/integrals/core_core.hpp"

#include <cmath>

#include "lib/util/edition.hpp"

namespace {

constexpr double kCoulombEvAngstrom = 14.399651703941002;
constexpr int kBoronSlot = 5;

}  // namespace

int BoronGaussianSet(int partnerSlot) {
  switch (partnerSlot) {
    case 1: return 2;
    case 6: return 3;
    case 9: case 17: case 35: case 53: return 4;
    default: return 1;
  }
}

bool UsesCoreGaussians(int method) {
  return method == 5 || method == 7 || (method == 6 && IsNdoEdition());
}

bool UsesBoronSets(int method) { return method == 5 || (method == 6 && IsNdoEdition()); }

bool CoreGaussians(int method, const AtomParams &X, int partnerSlot, double K[10], double L[10],
                   double M[10]) {
  if (!X.am1) return false;
  for (int i = 0; i < 10; ++i) {
    K[i] = X.am1[i];
    L[i] = X.am1[10 + i];
    M[i] = X.am1[20 + i];
  }
  if (X.slot == kBoronSlot && UsesBoronSets(method)) {
    const int set = BoronGaussianSet(partnerSlot);
    for (int i = 0; i < 3; ++i) {
      const int at = 3 * (set - 1) + i;
      K[i] = com_boron[at];
      L[i] = com_boron[12 + at];
      M[i] = com_boron[24 + at];
    }
  }
  return true;
}

double NddoCoreCore(int method, const AtomParams &A, const AtomParams &B, double R, double gss) {
  const double alphaA = A.kelvo[kAlpha], alphaB = B.kelvo[kAlpha];
  const double eA = std::exp(-alphaA * R), eB = std::exp(-alphaB * R);
  double f = eA + eB;
  const int sum = A.slot + B.slot;
  if (sum == 8 || sum == 9) {
    if (A.slot == 7 || A.slot == 8) f += (R - 1.0) * eA;
    if (B.slot == 7 || B.slot == 8) f += (R - 1.0) * eB;
  }
  const double zz = A.core * B.core;
  const double e0 = zz * gss;
  double energy = e0 + std::fabs(e0 * f);
  if (!UsesCoreGaussians(method)) return energy;
  const AtomParams *atoms[2] = {&A, &B};
  const int partner[2] = {B.slot, A.slot};
  for (int x = 0; x < 2; ++x) {
    double K[10], L[10], M[10];
    if (!CoreGaussians(method, *atoms[x], partner[x], K, L, M)) continue;
    for (int i = 0; i < 10; ++i) {
      if (!(std::fabs(K[i]) > 0.0)) continue;
      double arg = -L[i] * (R - M[i]) * (R - M[i]);
      if (arg < -25.0) arg = -25.0;
      energy += zz / R * K[i] * std::exp(arg);
    }
  }
  return energy;
}

const double *Mindo3PairRecord(int slotA, int slotB) {
  const long big = slotA > slotB ? slotA : slotB, small = slotA > slotB ? slotB : slotA;
  if (small < 1) return nullptr;
  const long record = (big - 1) * big / 2 + small;
  if (record > 22154 || static_cast<size_t>(2 * record) > MINDO3Param.size()) return nullptr;
  return MINDO3Param.data() + 2 * (record - 1);
}

double Mindo3CoreCore(const AtomParams &A, const AtomParams &B, double R, double gamma) {
  double f = 0.0;
  if (const double *rec = Mindo3PairRecord(A.slot, B.slot)) {
    const long big = A.slot > B.slot ? A.slot : B.slot, small = A.slot > B.slot ? B.slot : A.slot;
    const long record = (big - 1) * big / 2 + small;
    const double alpha = rec[0];
    f = (record == 22 || record == 29) ? alpha * std::exp(-R) : std::exp(-alpha * R);
  }
  const double zz = A.core * B.core;
  return zz * gamma + std::fabs(zz * (kCoulombEvAngstrom / R - gamma) * f);
}
