// A small job for the overlap tests: atoms with their parameter rows, coordinates and the
// system view the overlap code reads; and a symmetric eigenvalue routine.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "semiempirical/integrals/overlap.hpp"

namespace overlaptest {

// Keeps the parameter rows, coordinates and orbital counts of a few atoms in parallel vectors,
// with one entry per atom in each. Atoms are added first; System() then points a view into those
// vectors and Overlap() passes that view to the integral routine. The view owns nothing, so it
// holds only while the job lives and no atom is added. A Jacobi routine gives the spectrum of a
// symmetric matrix.
inline constexpr double kBohr = 1.889725985;

struct Job {
  int method = 4;
  std::vector<std::array<double, KELVO_WIDTH>> kelvo;
  std::vector<std::array<double, ZINDO_WIDTH>> zindo;
  std::vector<std::array<double, CINDO_WIDTH>> cindo;
  std::vector<AtomParams> par;
  std::vector<std::array<double, 3>> xyz;
  std::vector<int> n;
  std::vector<OverlapAtom> atoms;
  int total = 0;
  double ws = 1.0, wp = 1.0;

  // An atom of the given slot, orbital count, valence number and exponents (s, p, d1; for ZINDO
  // also d2 and the two coefficients).
  void Add(int slot, int natorb, int valence, std::array<double, 3> zeta, std::array<double, 3> at,
           double zd2 = 0.0, double c1 = 1.0, double c2 = 0.0) {
    // The new rows start as zeros, so any parameter not set below reads as zero.
    kelvo.push_back({});
    zindo.push_back({});
    cindo.push_back({});
    kelvo.back()[kZetaS] = zeta[0];
    kelvo.back()[kZetaP] = zeta[1];
    kelvo.back()[kZetaD] = zeta[2];
    kelvo.back()[kBetaS] = -10.0 - slot;
    kelvo.back()[kBetaP] = -6.0 - 0.5 * slot;
    kelvo.back()[kBetaD] = -3.0;
    cindo.back()[kXs] = zeta[0];
    cindo.back()[kXp] = zeta[1];
    cindo.back()[kXd] = zeta[2];
    cindo.back()[kBeta] = 9.0 + slot;
    auto &z = zindo.back();
    z[0] = zeta[0];
    z[1] = zeta[1];
    z[9] = zeta[2];
    // z[9] and z[11] are the two d exponents, z[10] and z[12] their coefficients; the defaults 1
    // and 0 leave a single function.
    z[10] = c1;
    z[11] = zd2;
    z[12] = c2;
    z[6] = 8.0 + slot;
    z[7] = 5.0 + slot;
    z[8] = 2.0 + slot;
    // The row pointers wait until System(), because a later push_back may move the rows.
    AtomParams a;
    a.slot = slot;
    a.natorb = natorb;
    par.push_back(a);
    xyz.push_back(at);
    n.push_back(valence);
    total += natorb;
  }
  OverlapSystem System() {
    atoms.clear();
    // Running index of an atom's first orbital: counts 4, 1, 1 give 0, 4, 5 and a total of 6.
    int first = 0;
    for (size_t i = 0; i < par.size(); ++i) {
      par[i].kelvo = kelvo[i].data();
      par[i].zindo = zindo[i].data();
      par[i].cindo = cindo[i].data();
      atoms.push_back({&par[i], n[i], first, xyz[i].data()});
      first += par[i].natorb;
    }
    OverlapSystem sys;
    sys.atoms = atoms.data();
    sys.count = static_cast<int>(atoms.size());
    sys.nodeBegin = 0;
    sys.nodeEnd = sys.count;
    sys.total = total;
    sys.method = method;
    sys.sigmaWeight = ws;
    sys.piWeight = wp;
    return sys;
  }
  std::vector<double> Overlap() {
    const OverlapSystem sys = System();
    // An entry the routine fails to write keeps -9, which no overlap of normalised functions can
    // reach.
    std::vector<double> s(static_cast<size_t>(total) * total, -9.0);
    FormMyOverlapIntegral(sys, s.data(), total);
    return s;
  }
};

// Eigenvalues of a symmetric matrix by Jacobi sweeps, sorted.
inline std::vector<double> Eigenvalues(std::vector<double> a, int n) {
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    // Absolute limit on the sum of squares above the diagonal.
    if (off < 1e-30) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        if (std::fabs(a[p * n + q]) < 1e-300) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * a[p * n + q]);
        // The smaller root keeps |t| at most 1. For [[2, 1], [1, 2]] theta = 0 and t = 1, which
        // leaves 1 and 3 on the diagonal.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        // Rotating the rows after the columns completes a similarity transform, so the eigenvalues
        // are kept.
        for (int k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  }
  std::vector<double> e(n);
  for (int i = 0; i < n; ++i) e[i] = a[i * n + i];
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace overlaptest
