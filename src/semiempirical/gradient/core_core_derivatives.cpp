/*
 * Adds the repulsion between atomic cores to per-atom gradient accumulators, with one pair walk
 * shared by three energy models. ForEachCorePair hands each node atom its partners, and the
 * visitor turns the pair's slope or gamma derivatives into x, y and z parts. The accumulators are
 * added to and not cleared here; FormMyGradient doubles a closed shell's two-electron part before
 * it calls these routines, so the core terms are counted once.
 */
#include "semiempirical/gradient/core_core_derivatives.hpp"

#include <cmath>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/task_atoms.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"
#include "semiempirical/scf/method_family.hpp"

using namespace gradient_detail;

namespace {

constexpr double kCoulombEvAngstrom = 14.399651703941002;
constexpr double kHalfCoulombEvAngstrom = 7.199825851970501;
constexpr double kBohrPerAngstrom = 1.889725985;
// Square of kBohrPerAngstrom, used by dgamma in NddoSlope; the two constants must change together
// or the slope no longer matches gamma.
constexpr double kBohrPerAngstromSquared = 3.5710642983842207;
constexpr int kGammaMINDO3 = 23;  // NDDO row slot of the MINDO/3 one-centre gamma

// Differentiates ZZ gamma + |K ZZ gamma| plus the Gaussian terms with respect to u. D is in bohr
// while u is in angstrom, so dgamma carries the conversion factor twice: once from Ru itself and
// once from dRu/du.
double NddoSlope(int method, const AtomParams &A, const AtomParams &B, double u) {
  const double ZZ = A.core * B.core;
  const double aA = A.kelvo[kHalfInvRhoMono], aB = B.kelvo[kHalfInvRhoMono];
  const double rho = 1.0 / aA + 1.0 / aB;
  const double Ru = kBohrPerAngstrom * u;
  const double D = std::sqrt(Ru * Ru + 0.25 * rho * rho);
  const double gamma = kEvPerHartree / D;
  const double dgamma = -kEvPerHartree * kBohrPerAngstromSquared * u / (D * D * D);
  const double alphaA = A.kelvo[kAlpha], alphaB = B.kelvo[kAlpha];
  const double eA = std::exp(-alphaA * u), eB = std::exp(-alphaB * u);
  double K = eA + eB, dK = -(alphaA * eA + alphaB * eB);
  const int sum = A.slot + B.slot;
  if (sum == 8 || sum == 9) {
    const auto rule = [&](int slot, double eX, double alphaX) {
      if (slot != 7 && slot != 8) return;
      // Adding (u - 1) eX turns this atom's eX into u eX; dK gains the derivative of that
      // addition, eX (1 - alphaX (u - 1)).
      K += (u - 1.0) * eX;
      dK += eX * (1.0 - alphaX * u + alphaX);
    };
    rule(A.slot, eA, alphaA);
    rule(B.slot, eB, alphaB);
  }
  // The screened term enters the energy as an absolute value, so its derivative takes the sign of
  // the product.
  const double sign = K * ZZ * gamma < 0.0 ? -1.0 : 1.0;
  double g = ZZ * dgamma + sign * (ZZ * gamma * dK + K * ZZ * dgamma);
  if (!UsesCoreGaussians(method)) return g;
  const AtomParams *atoms[2] = {&A, &B};
  const int partner[2] = {B.slot, A.slot};
  for (int x = 0; x < 2; ++x) {
    double Kg[10], Lg[10], Mg[10];
    if (!CoreGaussians(method, *atoms[x], partner[x], Kg, Lg, Mg)) continue;
    for (int k = 0; k < 10; ++k) {
      if (!(std::fabs(Kg[k]) > 0.0)) continue;
      const double arg = -Lg[k] * (u - Mg[k]) * (u - Mg[k]);
      // Product rule on ZZ / u times the Gaussian. The exponent is held at -25 from below, where
      // the Gaussian no longer varies with u, so only this 1 / u part remains and the next line is
      // skipped.
      g -= ZZ / (u * u) * Kg[k] * std::exp(arg > -25.0 ? arg : -25.0);
      if (arg > -25.0) g += std::exp(arg) * (-2.0 * Lg[k] * (u - Mg[k]) * Kg[k]) * ZZ / u;
    }
  }
  return g;
}

// Differentiates ZZ (gamma + |J c|), where J is the point-charge repulsion minus gamma. A pair
// without a record keeps c = 0 and is left with ZZ dgamma alone.
double Mindo3Slope(const AtomParams &A, const AtomParams &B, double u) {
  const double ZZ = A.core * B.core;
  const double rho = kHalfCoulombEvAngstrom / A.kelvo[kGammaMINDO3] + kHalfCoulombEvAngstrom / B.kelvo[kGammaMINDO3];
  const double D2 = u * u + rho * rho;
  const double gamma = kCoulombEvAngstrom / std::sqrt(D2);
  const double dgamma = -kCoulombEvAngstrom * u / (D2 * std::sqrt(D2));
  double c = 0.0, dc = 0.0;
  if (const double *pair = Mindo3PairRecord(A.slot, B.slot)) {
    const long big = A.slot > B.slot ? A.slot : B.slot, small = A.slot > B.slot ? B.slot : A.slot;
    // Triangular index of the unordered slot pair. Slots 7 and 1 give 1 + 7 * 6 / 2 = 22, slots 8
    // and 1 give 1 + 8 * 7 / 2 = 29; these two use pair[0] as a prefactor instead of an exponent.
    const long record = small + big * (big - 1) / 2;
    if (record == 22 || record == 29) {
      c = pair[0] * std::exp(-u);
      dc = -c;
    } else {
      c = std::exp(-pair[0] * u);
      dc = -pair[0] * c;
    }
  }
  const double J = kCoulombEvAngstrom / u - gamma;
  const double sign = J * c < 0.0 ? -1.0 : 1.0;
  return ZZ * (dgamma + sign * (J * dc + c * (-kCoulombEvAngstrom / (u * u) - dgamma)));
}

// The pairs of the core-core terms: f(A, B, i) for every node atom A with orbitals (accumulator
// index i) and every other task atom B with orbitals.
template <class F>
void ForEachCorePair(F f) {
  std::vector<TaskAtomView> atoms(static_cast<size_t>(SelectedAtoms) + 1);
  for (int pos = 1; pos <= SelectedAtoms; ++pos) atoms[static_cast<size_t>(pos)] = TaskAtomAt(pos);
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const TaskAtomView &A = atoms[static_cast<size_t>(G)];
    if (!A.owns) continue;
    for (int pos = 1; pos <= SelectedAtoms; ++pos) {
      const TaskAtomView &B = atoms[static_cast<size_t>(pos)];
      // Two node atoms meet twice, once from each side, so a visitor must update only A's
      // accumulator; adding the opposite force to B as well would double it.
      if (B.owns && B.number != A.number) f(A, B, G - task->iatbegin);
    }
  }
}

void PrintCoreCoreTable(const char *header, const double *ax, const double *ay, const double *az) {
  DebugPrint("Derivative of Core-Core Interaction");
  DebugPrint(header);
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    const int i = G - task->iatbegin;
    FormatTo(debugbuff, sizeof debugbuff, "  %4d    %.10f   %.10f   %.10f", i + 1, ax[i], ay[i], az[i]);
    DebugPrint(debugbuff);
  }
}

void PrintPair(int a, int b, const double v[3]) {
  FormatTo(debugbuff, sizeof debugbuff, "Derivative of Core-Core Interaction: %4d, %4d", a, b);
  DebugPrint(debugbuff);
  FormatTo(debugbuff, sizeof debugbuff, "de/dx= %.10f   de/dy= %.10f  de/dz= %.10f", v[0], v[1], v[2]);
  DebugPrint(debugbuff);
}

}  // namespace

double CoreCorePairSlope(int method, const AtomParams &A, const AtomParams &B, double u) {
  if (method == MethodMINDO3) return Mindo3Slope(A, B, u);
  if (IsNddoProper(method)) return NddoSlope(method, A, B, u);
  return 0.0;
}

void MyCoreCoreDerivatives(double *ax, double *ay, double *az) {
  const int method = extra->method;
  double *acc[3] = {ax, ay, az};
  ForEachCorePair([&](const TaskAtomView &A, const TaskAtomView &B, int i) {
    const double d[3] = {A.xyz[0] - B.xyz[0], A.xyz[1] - B.xyz[1], A.xyz[2] - B.xyz[2]};
    const double R = std::sqrt(Distance2(A.xyz, B.xyz));
    // Coincident atoms have d = 0, so dividing by the raised distance yields a zero contribution
    // instead of 0 / 0.
    const double u = R > 0.001 ? R : 0.001;
    const double g = CoreCorePairSlope(method, *A.par, *B.par, u);
    double v[3];
    for (int k = 0; k < 3; ++k) {
      v[k] = g * d[k] / u;
      acc[k][i] += v[k];
    }
    if (debug) PrintPair(A.par->slot, B.par->slot, v);
  });
  if (debug) PrintCoreCoreTable("Atom      dE/dx        dE/dy        dE/dz", ax, ay, az);
}

void CoreCoreDerivatives(double *ax, double *ay, double *az) {
  double *acc[3] = {ax, ay, az};
  int current = -1;
  double S[3] = {0.0, 0.0, 0.0};  // the running sum over A's partners, for the debug lines
  ForEachCorePair([&](const TaskAtomView &A, const TaskAtomView &B, int i) {
    // Visits for one A are consecutive, so a change of index marks a new atom and restarts the
    // sum.
    if (i != current) {
      current = i;
      S[0] = S[1] = S[2] = 0.0;
    }
    double R = std::sqrt(Distance2(A.xyz, B.xyz));
    if (R < 0.001) R = 0.001;
    // With cores 1 on A and 4 on B, and B 2 bohr along +x, f = 4 / 8 = 0.5 and c = 1: the energy
    // rises as A moves towards B.
    const double f = B.par->core / (R * R * R);
    for (int k = 0; k < 3; ++k) {
      const double c = (B.xyz[k] - A.xyz[k]) * f;
      S[k] += c;
      acc[k][i] += A.par->core * c;
    }
    if (debug) PrintPair(A.par->slot - 1, B.par->slot - 1, S);
  });
  if (debug) PrintCoreCoreTable("Atom      de/dx        de/dy        de/dz", ax, ay, az);
}

void INDOSCoreCoreDerivatives(const double *gxs, const double *gys, const double *gzs, double *ax, double *ay,
                              double *az) {
  const double *g[3] = {gxs, gys, gzs};
  double *acc[3] = {ax, ay, az};
  const auto Tn = static_cast<size_t>(TotalOrbitals);
  std::vector<int> row(static_cast<size_t>(SelectedAtoms) + 1, 0);
  for (int G = task->iatbegin, o = 0; G <= task->iatend; ++G) {
    const TaskAtomView A = TaskAtomAt(G);
    // Rows of the gamma derivatives cover only this node's orbitals, so an atom's first row is the
    // count of orbitals on earlier node atoms that own some.
    row[static_cast<size_t>(G)] = o;
    if (A.owns) o += A.n;
  }
  // The cores' shell charges, as the energy splits them: pair (A, B) adds
  // sum over the shells a of A and b of B of Z_a Z_b d gamma(a, b) / d r_A.
  ForEachCorePair([&](const TaskAtomView &A, const TaskAtomView &B, int i) {
    const ZindoCoreShells a = ZindoCoreSplit(*A.par), b = ZindoCoreSplit(*B.par);
    const size_t q = static_cast<size_t>(row[static_cast<size_t>(i + task->iatbegin)]) * Tn + B.first;
    for (int k = 0; k < 3; ++k) {
      const double *sp = g[k] + q;  // A's s/p row; its d row lies 4 rows below
      // The test on b.d also guards the read: for a partner without d orbitals, sp[4] would be
      // another atom's column or lie past the end of the last row.
      double v = a.sp * (b.sp * sp[0] + (b.d != 0.0 ? b.d * sp[4] : 0.0));
      if (a.d != 0.0) v += a.d * (b.sp * sp[4 * Tn] + (b.d != 0.0 ? b.d * sp[4 * Tn + 4] : 0.0));
      acc[k][i] += v;
    }
  });
  if (debug) PrintCoreCoreTable("Atom      de/dx        de/dy        de/dz", ax, ay, az);
}
