#include "semiempirical/integrals/gamma_integrals.hpp"

#include <algorithm>
#include <cmath>

#include "lib/util/numeric.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/slater_coulomb.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/slater_condon.hpp"

namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr int kZd = 2;  // ZINDO row: d Slater exponent

// Calls the member of the two shells with the lower principal number first. Returns true when
// B's shell had to go first (the vector was reversed).
bool CallMember(int nA, double zA, int nB, double zB, const double d[3], double R, int dir, double res[20]) {
  nA = std::clamp(nA, 1, 5);
  nB = std::clamp(nB, 1, 5);
  double B[20], powA[20], powB[20], AB[400];
  if (nA <= nB) {
    SlaterCoulombMemberFor(nA, nB)(d[0], d[1], d[2], R, zA, zB, dir, res, B, powA, powB, AB);
    return false;
  }
  SlaterCoulombMemberFor(nB, nA)(-d[0], -d[1], -d[2], R, zB, zA, dir, res, B, powA, powB, AB);
  return true;
}

// The four gammas of an atom pair: (sp, sp), (sp, d), (d, sp), (d, d).
struct PairGammas {
  double ss = 0, sd = 0, ds = 0, dd = 0;
};

// Writes the four values of a pair into the block of rows ra.. (A's orbitals) and columns cb..
// (B's orbitals).
void StoreBlock(double *g, int n, int ra, int na, int cb, int nb, const PairGammas &v) {
  for (int i = 0; i < na; ++i) {
    double *row = g + static_cast<size_t>(ra + i) * n + cb;
    const bool dA = i >= 4;
    for (int j = 0; j < nb; ++j) {
      const bool dB = j >= 4;
      row[j] = dA ? (dB ? v.dd : v.ds) : (dB ? v.sd : v.ss);
    }
  }
}

void PrintGamma(const char *title, const double *g, int n, int L) {
  if (!debug) return;
  DebugPrint(title);
  PrintMatrix(g, n, L);
}

const double *Coordinates(int atomNumber) { return &datom[3 * static_cast<size_t>(atomNumber - 1)]; }

}  // namespace

double GammaDExponent(const AtomParams &atom, int method) {
  if (method == 8) return atom.zindo ? atom.zindo[kZd] : 0.0;
  if (method == 1 || method == 2) return atom.cindo ? atom.cindo[kXd] : 0.0;
  return 0.0;
}

GammaAtom GammaAtomAt(int position, int method) {
  GammaAtom a;
  const AtomRecord &r = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(position)] - 1)];
  if (r.atnum < 1) return a;
  const AtomParams &p = TaskAtomParam(position);
  a.first = molorb->icolb[static_cast<size_t>(position)] - 1;
  a.orbitals = molorb->icole[static_cast<size_t>(position)] - a.first;
  a.n = nc[static_cast<size_t>(a.first)];
  a.zs = mua[static_cast<size_t>(a.first)];
  a.zd = GammaDExponent(p, method);
  return a;
}

double OneCenterCoulomb(int n, int n2, double z, double z2) {
  if (z == 0.0 || z2 == 0.0) return 0.0;
  const double a = 2.0 * z, b = 2.0 * z2;
  double sum = 0.0;
  for (int i = 1; i <= 2 * n2; ++i)
    sum += static_cast<double>(i) * Factorial(2 * n + 2 * n2 - i - 1) * powi(b, 2 * n2 - i) /
           (Factorial(2 * n2 - i) * powi(a + b, 2 * n + 2 * n2 - i));
  return powi(a, 2 * n + 1) / Factorial(2 * n) * (Factorial(2 * n - 1) / powi(a, 2 * n) - sum / (2 * n2));
}

double SlaterShellCoulomb(int nA, double zA, int nB, double zB, const double d[3], double R) {
  double res[20];
  CallMember(nA, zA, nB, zB, d, R, 0, res);
  return res[0];
}

void SlaterShellCoulombGradient(int nA, double zA, int nB, double zB, const double d[3], double R,
                                double grad[3]) {
  double res[20] = {};
  const double sign = CallMember(nA, zA, nB, zB, d, R, 1, res) ? -1.0 : 1.0;
  for (int k = 0; k < 3; ++k) grad[k] = sign * res[1 + k];
}

double MatagaNishimoto(double R, double G) { return 1.2 / (R + 2.4 / G); }

double MatagaNishimotoSlope(double R, double G) {
  const double den = R + 2.4 / G;
  return -1.2 / (den * den);
}

void FormCoulombIntegral(double *g, int n, int L) {
  const int method = extra->method;
  for (int a = task->iatbegin - 1, ra = 0; a < task->iatend; ++a) {
    const GammaAtom A = GammaAtomAt(a, method);
    if (A.orbitals == 0) continue;
    const int numA = task->indexreal[static_cast<size_t>(a)];
    const double *xa = Coordinates(numA);
    for (int b = 0, cb = 0; b <= a; ++b) {
      const GammaAtom B = GammaAtomAt(b, method);
      if (B.orbitals == 0) continue;
      PairGammas v;
      if (task->indexreal[static_cast<size_t>(b)] == numA) {
        const int N = A.n;
        v.ss = OneCenterCoulomb(N, N, A.zs, A.zs);
        if (A.orbitals > 4) {
          v.ds = OneCenterCoulomb(N - 1, N, A.zd, A.zs);
          v.sd = OneCenterCoulomb(N, N - 1, A.zs, A.zd);
          v.dd = OneCenterCoulomb(N - 1, N - 1, A.zd, A.zd);
        }
      } else {
        const double *xb = Coordinates(task->indexreal[static_cast<size_t>(b)]);
        const double d[3] = {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]};
        const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (R >= kGammaFarDistance) {
          v.ss = v.sd = v.ds = v.dd = 1.0 / R;
        } else if (R > kGammaNearDistance) {
          v.ss = SlaterShellCoulomb(A.n, A.zs, B.n, B.zs, d, R);
          if (B.orbitals > 4) v.sd = SlaterShellCoulomb(A.n, A.zs, B.n - 1, B.zd, d, R);
          if (A.orbitals > 4) v.ds = SlaterShellCoulomb(A.n - 1, A.zd, B.n, B.zs, d, R);
          if (A.orbitals > 4 && B.orbitals > 4) v.dd = SlaterShellCoulomb(A.n - 1, A.zd, B.n - 1, B.zd, d, R);
        }
      }
      StoreBlock(g, n, ra, A.orbitals, cb, B.orbitals, v);
      cb += B.orbitals;
    }
    ra += A.orbitals;
  }
  for (int i = 0; i < TotalOrbitals; ++i)
    for (int j = 0; j < i; ++j) g[static_cast<size_t>(j) * n + i] = g[static_cast<size_t>(i) * n + j];
  PrintGamma("Coulomb Integral Matrix in FormCoulombIntegral", g, n, L);
}

void INDOSCoulombIntegral(double *g, int n, int L) {
  const int method = extra->method;
  const auto one = [](const AtomParams &p, int k) { return p.zindos ? p.zindos[k] : 0.0; };
  for (int a = task->iatbegin - 1, ra = 0; a < task->iatend; ++a) {
    const GammaAtom A = GammaAtomAt(a, method);
    if (A.orbitals == 0) continue;
    const AtomParams &PA = TaskAtomParam(a);
    const int numA = task->indexreal[static_cast<size_t>(a)];
    const double *xa = Coordinates(numA);
    for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
      const GammaAtom B = GammaAtomAt(b, method);
      if (B.orbitals == 0) continue;
      const AtomParams &PB = TaskAtomParam(b);
      PairGammas v;
      if (task->indexreal[static_cast<size_t>(b)] == numA) {
        v.ss = one(PA, 0) / kEvPerHartree;
        v.sd = v.ds = one(PA, 1) / kEvPerHartree;
        v.dd = one(PA, 2) / kEvPerHartree;
      } else {
        const double *xb = Coordinates(task->indexreal[static_cast<size_t>(b)]);
        const double dx = xa[0] - xb[0], dy = xa[1] - xb[1], dz = xa[2] - xb[2];
        const double R = std::sqrt(dx * dx + dy * dy + dz * dz);
        v.ss = MatagaNishimoto(R, (one(PA, 0) + one(PB, 0)) / kEvPerHartree);
        v.sd = MatagaNishimoto(R, (one(PA, 0) + one(PB, 2)) / kEvPerHartree);
        v.ds = MatagaNishimoto(R, (one(PA, 2) + one(PB, 0)) / kEvPerHartree);
        const double Gdd = (one(PA, 2) + one(PB, 2)) / kEvPerHartree;
        v.dd = std::fabs(Gdd) < 1e-10 ? 1e-10 : MatagaNishimoto(R, Gdd);
      }
      StoreBlock(g, n, ra, A.orbitals, cb, B.orbitals, v);
      cb += B.orbitals;
    }
    ra += A.orbitals;
  }
  PrintGamma("Coulomb Integral Matrix in ZINDOSCoulombIntegral", g, n, L);
}
