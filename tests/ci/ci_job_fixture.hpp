// In-process jobs for the molecular-orbital integrals: a real set-up and SCF with the
// transforms installed, and a brute-force reference that builds the whole atomic-orbital
// integral tensor (two-centre blocks of the store, one-centre integrals written out from their
// definitions) and contracts it with four vectors.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "scf/scf_job_fixture.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace ci_test {

using scf_test::XyzAtom;

// The full tensor (ij|kl) over the T basis orbitals.
struct AoTensor {
  // Every stride in at() comes from T, so it must not change once the constructor has sized v.
  int T = 0;
  // Starts at zero, so an integral that is not set adds nothing to a contraction. It grows as the
  // fourth power of T: 12 orbitals take 20736 doubles.
  std::vector<double> v;
  explicit AoTensor(int n) : T(n), v(static_cast<size_t>(n) * n * n * n, 0.0) {}
  // Row-major with l fastest: for T = 12, (1,0,2,3) is element ((1 * 12 + 0) * 12 + 2) * 12 + 3 =
  // 1755. The cast keeps the arithmetic in size_t. Indices are 0-based and not checked.
  double &at(int i, int j, int k, int l) { return v[((static_cast<size_t>(i) * T + j) * T + k) * T + l]; }
  // (ij|kl) and every integral equal to it by symmetry.
  void Set(int i, int j, int k, int l, double x) {
    // Plain assignment, not accumulation: repeated indices, as in (ss|ss), write the same element
    // several times without harm, and a second Set of the same integral replaces the first.
    at(i, j, k, l) = at(j, i, k, l) = at(i, j, l, k) = at(j, i, l, k) = x;
    at(k, l, i, j) = at(l, k, i, j) = at(k, l, j, i) = at(l, k, j, i) = x;
  }
  // Sums p[i] q[j] r[k] s[l] (ij|kl) over all four indices, which gives (pq|rs) directly in T^4
  // steps. Each vector must hold T coefficients.
  double Contract(const double *p, const double *q, const double *r, const double *s) {
    double sum = 0.0;
    for (int i = 0; i < T; ++i)
      for (int j = 0; j < T; ++j) {
        const double pq = p[i] * q[j];
        if (pq == 0.0) continue;
        for (int k = 0; k < T; ++k) {
          // l is the fastest index, so these T integrals lie side by side and r[k] need multiply
          // only their finished sum.
          const double *row = &at(i, j, k, 0);
          double t = 0.0;
          for (int l = 0; l < T; ++l) t += row[l] * s[l];
          sum += pq * r[k] * t;
        }
      }
    return sum;
  }
};

// The values are offsets from an atom's first orbital, so their order must match the order of the
// nine basis orbitals within an atom. The enum is unscoped so that the names convert to the int
// fields of DEntry.
enum Orb { s, px, py, pz, z2, xz, yz, x2, xy };
struct DEntry {
  int value;  // 0-based index of the Slater-Condon value
  // The integral (ij|kl) as orbital offsets within the atom. One member of each symmetry set is
  // enough, because Set fills in the others.
  int i, j, k, l;
};
// The distinct non-zero one-centre integrals of an atom with s, p and d orbitals, written out
// independently of the integral code.
inline constexpr DEntry kDTable[] = {
    {0, s, s, s, s},
    {1, s, px, s, px}, {1, s, py, s, py}, {1, s, pz, s, pz},
    {2, s, s, px, px}, {2, s, s, py, py}, {2, s, s, pz, pz},
    {3, px, px, px, px}, {3, py, py, py, py}, {3, pz, pz, pz, pz},
    {4, px, py, px, py}, {4, px, pz, px, pz}, {4, py, pz, py, pz},
    {5, px, px, py, py}, {5, px, px, pz, pz}, {5, py, py, pz, pz},
    {6, s, z2, s, z2}, {6, s, xz, s, xz}, {6, s, yz, s, yz}, {6, s, x2, s, x2}, {6, s, xy, s, xy},
    {7, px, z2, px, z2}, {7, py, z2, py, z2},
    {8, px, z2, px, x2}, {8, px, z2, py, xy}, {8, px, xy, py, z2},
    {9, px, xz, px, xz}, {9, px, x2, px, x2}, {9, px, xy, px, xy}, {9, py, yz, py, yz}, {9, py, x2, py, x2}, {9, py, xy, py, xy}, {9, pz, xz, pz, xz}, {9, pz, yz, pz, yz},
    {10, px, xy, py, x2},
    {11, px, xz, pz, z2}, {11, py, yz, pz, z2},
    {12, px, xz, pz, x2}, {12, px, yz, px, yz}, {12, px, yz, py, xz}, {12, px, yz, pz, xy}, {12, py, xz, py, xz}, {12, py, xz, pz, xy}, {12, pz, x2, pz, x2}, {12, pz, xy, pz, xy},
    {13, py, z2, py, x2},
    {14, px, x2, py, xy},
    {15, px, xz, py, yz}, {15, px, x2, pz, xz}, {15, px, xy, pz, yz}, {15, py, xy, pz, xz},
    {16, py, yz, pz, x2},
    {17, pz, z2, pz, z2},
    {18, px, z2, pz, xz}, {18, py, z2, pz, yz},
    {19, py, x2, pz, yz},
    {20, s, s, z2, z2}, {20, s, s, xz, xz}, {20, s, s, yz, yz}, {20, s, s, x2, x2}, {20, s, s, xy, xy},
    {21, px, px, z2, z2}, {21, py, py, z2, z2},
    {22, pz, pz, z2, z2},
    {23, z2, z2, z2, z2}, {23, xz, xz, xz, xz}, {23, yz, yz, yz, yz}, {23, x2, x2, x2, x2}, {23, xy, xy, xy, xy},
    {24, px, px, z2, x2}, {24, px, py, z2, xy},
    {25, py, py, z2, x2},
    {26, z2, x2, z2, x2}, {26, z2, xy, z2, xy},
    {27, px, pz, z2, xz}, {27, py, pz, z2, yz},
    {28, z2, xz, z2, xz}, {28, z2, yz, z2, yz},
    {29, px, px, xz, xz}, {29, px, px, x2, x2}, {29, px, px, xy, xy}, {29, py, py, yz, yz}, {29, py, py, x2, x2}, {29, py, py, xy, xy}, {29, pz, pz, xz, xz}, {29, pz, pz, yz, yz},
    {30, px, px, yz, yz}, {30, py, py, xz, xz}, {30, pz, pz, x2, x2}, {30, pz, pz, xy, xy},
    {31, z2, z2, x2, x2}, {31, z2, z2, xy, xy},
    {32, x2, xy, x2, xy},
    {33, px, py, xz, yz}, {33, px, pz, xz, x2}, {33, px, pz, yz, xy}, {33, py, pz, xz, xy},
    {34, z2, xz, xz, x2}, {34, z2, xz, yz, xy}, {34, z2, yz, xz, xy},
    {35, xz, yz, xz, yz}, {35, xz, x2, xz, x2}, {35, xz, xy, xz, xy}, {35, yz, x2, yz, x2}, {35, yz, xy, yz, xy},
    {36, py, pz, yz, x2},
    {37, z2, yz, yz, x2},
    {38, xz, xy, yz, x2},
    {39, x2, x2, xy, xy},
    {40, xz, x2, yz, xy},
    {41, z2, z2, xz, xz}, {41, z2, z2, yz, yz},
    {42, z2, x2, xz, xz}, {42, z2, xy, xz, yz},
    {43, xz, xz, yz, yz}, {43, xz, xz, x2, x2}, {43, xz, xz, xy, xy}, {43, yz, yz, x2, x2}, {43, yz, yz, xy, xy},
    {44, z2, x2, yz, yz},
    {45, s, py, py, x2},
    {46, s, px, px, x2}, {46, s, px, py, xy}, {46, s, px, pz, xz}, {46, s, py, px, xy}, {46, s, py, pz, yz}, {46, s, pz, px, xz}, {46, s, pz, py, yz},
    {47, s, px, px, z2}, {47, s, py, py, z2},
    {48, s, pz, pz, z2},
    {49, s, xz, px, pz}, {49, s, yz, py, pz}, {49, s, x2, px, px}, {49, s, xy, px, py},
    {50, s, z2, px, px}, {50, s, z2, py, py},
    {51, s, z2, pz, pz},
    {52, s, x2, py, py},
    {53, s, z2, x2, x2}, {53, s, z2, xy, xy}, {53, s, x2, z2, x2}, {53, s, xy, z2, xy},
    {54, s, xz, xz, x2}, {54, s, xz, yz, xy}, {54, s, yz, xz, xy}, {54, s, x2, xz, xz}, {54, s, xy, xz, yz},
    {55, s, z2, xz, xz}, {55, s, z2, yz, yz}, {55, s, xz, z2, xz}, {55, s, yz, z2, yz},
    {56, s, yz, yz, x2}, {56, s, x2, yz, yz},
    {57, s, z2, z2, z2},
};
// Stops the build when a row is lost or added by accident. A wrong value index or orbital in a row
// does not change the count and passes here.
static_assert(sizeof kDTable / sizeof kDTable[0] == 155);

// Both position and the entries of indexreal are 1-based: position 1 reads indexreal[0], and an
// entry of 5 there selects atom[4].
inline const AtomRecord &TaskAtomRecord(int position) { return atom[task->indexreal[position - 1] - 1]; }

// The atomic-orbital integrals of the job's NDDO-family (or MINDO/3) run: the stored two-centre
// blocks of every pair of different, non-coincident real atoms, and each real atom's one-centre
// integrals. Atoms whose atnum is not positive take no part.
inline AoTensor NddoAoTensor() {
  const int T = TotalOrbitals, S = SelectedAtoms;
  AoTensor I(T);
  const bool mindo = extra->method == 3;
  for (int u = 1; u <= S; ++u) {
    if (TaskAtomRecord(u).atnum <= 0) continue;
    // icolb and icole are the 1-based first and last orbitals, both included. With 5 and 8, a0 is
    // 4 and nA is 8 - 4 = 4.
    const int a0 = molorb->icolb[u - 1] - 1, nA = molorb->icole[u - 1] - a0;
    // Runs over ordered pairs, so each pair of atoms is read from both of its stored blocks. Set
    // fills both orders each time, and the later visit overwrites the earlier.
    for (int R = 1; R <= S; ++R) {
      if (R == u || TaskAtomRecord(R).atnum <= 0) continue;
      const int na = task->indexreal[u - 1] - 1, nb = task->indexreal[R - 1] - 1;
      double d2 = 0;
      for (int c = 0; c < 3; ++c) d2 += std::pow(datom[3 * na + c] - datom[3 * nb + c], 2);
      // d2 is a squared distance, so the limit corresponds to a separation of 1e-3 in the units of
      // datom. The integrals of such a pair stay zero.
      if (d2 <= 1e-6) continue;
      const int b0 = molorb->icolb[R - 1] - 1, nB = molorb->icole[R - 1] - b0;
      // indexg is an S by S table of 0-based offsets into g, with the row for atom u and the
      // column for atom R.
      const double *v = g.data() + indexg[(u - 1) * S + R - 1];
      if (mindo) {
        // One stored number serves the whole pair of atoms: every (mu mu|la la) gets it, and
        // integrals with mixed orbitals on a centre stay zero.
        for (int mu = 0; mu < nA; ++mu)
          for (int la = 0; la < nB; ++la) I.Set(a0 + mu, a0 + mu, b0 + la, b0 + la, *v);
        continue;
      }
      // The block holds only pairs with nu <= mu and si <= la, the second atom's pairs running
      // fastest. Two atoms of four orbitals give 10 * 10 = 100 values. v advances once per value,
      // so the loop order must follow the storage order.
      for (int mu = 0; mu < nA; ++mu)
        for (int nu = 0; nu <= mu; ++nu)
          for (int la = 0; la < nB; ++la)
            for (int si = 0; si <= la; ++si) I.Set(a0 + mu, a0 + nu, b0 + la, b0 + si, *v++);
    }
  }
  for (int u = 1; u <= S; ++u) {
    if (TaskAtomRecord(u).atnum <= 0) continue;
    // TaskAtomParam takes a 0-based position, unlike TaskAtomRecord above.
    const AtomParams &A = TaskAtomParam(u - 1);
    const int o = molorb->icolb[u - 1] - 1, n = molorb->icole[u - 1] - o;
    if (n == 9) {
      // The value indices in kDTable run from 0 to 57.
      double V[58];
      MndoDSlaterCondonValues(A, V);
      for (const DEntry &e : kDTable) I.Set(o + e.i, o + e.j, o + e.k, o + e.l, V[e.value]);
      continue;
    }
    const double *k = A.kelvo;
    I.Set(o, o, o, o, k[kGss]);
    // An atom with only an s orbital has no further one-centre integrals; going on would write
    // into the next atom's orbitals or past the tensor.
    if (n < 4) continue;
    for (int a = o + 1; a <= o + 3; ++a) {
      I.Set(o, o, a, a, k[kGsp]);
      I.Set(a, a, a, a, k[kGpp]);
      I.Set(o, a, o, a, k[kHsp]);
      for (int b = o + 1; b <= o + 3; ++b)
        if (b != a) {
          I.Set(a, a, b, b, k[kGp2]);
          // Rotational invariance of the p shell fixes this exchange integral: with kGpp = 11 and
          // kGp2 = 10 it is 0.5.
          I.Set(a, b, a, b, 0.5 * (k[kGpp] - k[kGp2]));
        }
    }
  }
  return I;
}

inline double Transform(const double *p, const double *q, const double *r, const double *s) {
  // The preset -1 keeps a transform that writes nothing from passing as a zero integral. The
  // expectation below is not fatal, so the value is returned even after a failure.
  double out = -1.0;
  EXPECT_EQ(MyCIIntegrals(p, q, r, s, g.data(), &out), 1);
  return out;
}

// Vectors of T random coefficients in [-1, 1].
inline std::vector<std::vector<double>> RandomVectors(int T, int count, unsigned seed) {
  // One generator feeds all the vectors, so they differ from each other while the same seed
  // repeats the whole set.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<double>> out(static_cast<size_t>(count), std::vector<double>(static_cast<size_t>(T)));
  for (auto &v : out)
    for (double &x : v) x = u(gen);
  return out;
}

// l is 0-based and each orbital's coefficients are contiguous: with 12 basis orbitals, orbital 2
// starts at element 24. The pointer is valid only until ca is resized.
inline const double *Orbital(int l) { return ca.data() + static_cast<size_t>(l) * TotalOrbitals; }

class CiJob : public scf_test::ScfJob {
 protected:
  void TearDown() override {
    // The seams are global, so transforms left installed would carry over into the next test of
    // the same process.
    gScfSeams = ScfSeams{};
    ResetCIIntegralState();
    ScfJob::TearDown();
  }
  // A single point of the molecule with the transforms installed; false (and a failure) when
  // the job stops.
  bool Run(int method, const std::vector<XyzAtom> &atoms, int multiplicity = 1) {
    scf_test::JobSpec spec;
    spec.method = method;
    spec.atoms = atoms;
    spec.multiplicity = multiplicity;
    Prepare(spec);
    // Must come before RunSinglePoint, or the SCF would run without the transforms.
    InstallCIIntegrals();
    const EMD e = RunSinglePoint();
    // An ASSERT macro cannot be used in a function that returns bool, so the caller has to check
    // the result before it reads any job arrays.
    EXPECT_EQ(e, 0u) << Texts();
    return e == 0;
  }
  bool Run(int method, const std::string &molecule, int multiplicity = 1) {
    return Run(method, scf_test::ReadXyz(scf_test::GeometryPath(molecule)), multiplicity);
  }
};

}  // namespace ci_test
