// One-centre two-electron integrals of ZINDO atoms: the full block against the table of
// distinct integrals written out here, and its invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/mndod_onecentre.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"

namespace {

// Checks the one-centre block built by SlaterCondonValues and MndoDOneCentreBlock against closed
// formulas. Table lists representative integrals with their formulas, Reference spreads them over
// their permutations, and Block runs the two library calls for the same Params. The tests then
// compare the two sides by orbital indices, or test relations between elements of the block alone.
// The enumerators are those indices: s, then p, then d, so that a limit of 1, 4 or 9 orbitals cuts
// the list at a shell boundary.
enum { s, px, py, pz, z2, xz, yz, x2, xy };

// The field order matters, since kIron and the unit set are filled by position. F0ss also serves
// the s-p and p-p Coulomb integrals, and F0sd the p-d ones.
struct Params {
  double F0ss, F0sd, F0dd, F2pp, G1sp, F2pd, F2dd, F4dd, G1pd, G2sd, G3pd;
};

using Value = std::function<double(const Params &)>;

// One formula and the integrals that share it. Integrals of equal size but opposite sign form
// separate kinds, so the sign is checked as well.
struct Kind {
  Value value;
  std::vector<std::array<int, 4>> integrals;
};

// Every distinct non-zero integral (mu nu|la si) of an s, p, d atom with its value.
std::vector<Kind> Table() {
  // Rounded on purpose to the digits the library uses: a full-precision root 3 differs by about
  // 7.6e-9, which would shift the iron integrals by far more than the 1e-16 tolerance.
  const double r = 1.7320508;
  // The divided parameters a to e keep the coefficients below whole numbers. For the iron values d
  // is 0.278 / 49, about 0.005673, and e is 0.175 / 441, about 0.000397.
  auto a = [](const Params &p) { return p.G1pd / 15; };
  auto b = [](const Params &p) { return p.G3pd / 245; };
  auto c = [](const Params &p) { return p.F2pd / 35; };
  auto d = [](const Params &p) { return p.F2dd / 49; };
  auto e = [](const Params &p) { return p.F4dd / 441; };
  return {
      {[](const Params &p) { return p.F0ss; }, {{s, s, s, s}, {s, s, px, px}, {s, s, py, py}, {s, s, pz, pz}}},
      {[](const Params &p) { return p.G1sp / 3; }, {{s, px, s, px}, {s, py, s, py}, {s, pz, s, pz}}},
      {[](const Params &p) { return p.F0ss + 4 * p.F2pp / 25; }, {{px, px, px, px}, {py, py, py, py}, {pz, pz, pz, pz}}},
      {[](const Params &p) { return 3 * p.F2pp / 25; }, {{px, py, px, py}, {px, pz, px, pz}, {py, pz, py, pz}}},
      {[](const Params &p) { return p.F0ss - 2 * p.F2pp / 25; }, {{px, px, py, py}, {px, px, pz, pz}, {py, py, pz, pz}}},
      {[](const Params &p) { return p.G2sd / 5; }, {{s, z2, s, z2}, {s, xz, s, xz}, {s, yz, s, yz}, {s, x2, s, x2}, {s, xy, s, xy}}},
      {[=](const Params &p) { return a(p) + 18 * b(p); }, {{px, z2, px, z2}, {py, z2, py, z2}}},
      {[=](const Params &p) { return -r * (a(p) + 3 * b(p)); }, {{px, z2, py, xy}, {px, xy, py, z2}, {px, z2, px, x2}}},
      {[=](const Params &p) { return r * (a(p) + 3 * b(p)); }, {{py, z2, py, x2}}},
      {[=](const Params &p) { return 3 * a(p) + 24 * b(p); },
       {{px, xz, px, xz}, {px, x2, px, x2}, {px, xy, px, xy}, {py, yz, py, yz}, {py, x2, py, x2}, {py, xy, py, xy},
        {pz, xz, pz, xz}, {pz, yz, pz, yz}}},
      {[=](const Params &p) { return 3 * a(p) - 21 * b(p); }, {{px, x2, py, xy}}},
      {[=](const Params &p) { return 21 * b(p) - 3 * a(p); }, {{px, xy, py, x2}}},
      {[=](const Params &p) { return r * (2 * a(p) - 9 * b(p)); }, {{px, xz, pz, z2}, {py, yz, pz, z2}}},
      {[=](const Params &p) { return 15 * b(p); },
       {{px, yz, px, yz}, {px, yz, py, xz}, {px, yz, pz, xy}, {py, xz, py, xz}, {py, xz, pz, xy}, {pz, x2, pz, x2},
        {pz, xy, pz, xy}, {px, xz, pz, x2}}},
      {[=](const Params &p) { return -15 * b(p); }, {{py, yz, pz, x2}}},
      {[=](const Params &p) { return 3 * a(p) - 6 * b(p); }, {{px, xz, py, yz}, {px, x2, pz, xz}, {px, xy, pz, yz}, {py, xy, pz, xz}}},
      {[=](const Params &p) { return 6 * b(p) - 3 * a(p); }, {{py, x2, pz, yz}}},
      {[=](const Params &p) { return 4 * a(p) + 27 * b(p); }, {{pz, z2, pz, z2}}},
      {[=](const Params &p) { return r * (12 * b(p) - a(p)); }, {{px, z2, pz, xz}, {py, z2, pz, yz}}},
      {[](const Params &p) { return p.F0sd; }, {{s, s, z2, z2}, {s, s, xz, xz}, {s, s, yz, yz}, {s, s, x2, x2}, {s, s, xy, xy}}},
      {[=](const Params &p) { return p.F0sd - 2 * c(p); }, {{px, px, z2, z2}, {py, py, z2, z2}}},
      {[=](const Params &p) { return p.F0sd + 4 * c(p); }, {{pz, pz, z2, z2}}},
      {[=](const Params &p) { return p.F0sd + 2 * c(p); },
       {{px, px, xz, xz}, {px, px, x2, x2}, {px, px, xy, xy}, {py, py, yz, yz}, {py, py, x2, x2}, {py, py, xy, xy},
        {pz, pz, xz, xz}, {pz, pz, yz, yz}}},
      {[=](const Params &p) { return p.F0sd - 4 * c(p); }, {{px, px, yz, yz}, {py, py, xz, xz}, {pz, pz, x2, x2}, {pz, pz, xy, xy}}},
      {[=](const Params &p) { return -2 * r * c(p); }, {{px, py, z2, xy}, {px, px, z2, x2}}},
      {[=](const Params &p) { return 2 * r * c(p); }, {{py, py, z2, x2}}},
      {[=](const Params &p) { return r * c(p); }, {{px, pz, z2, xz}, {py, pz, z2, yz}}},
      {[=](const Params &p) { return 3 * c(p); }, {{px, py, xz, yz}, {px, pz, yz, xy}, {py, pz, xz, xy}, {px, pz, xz, x2}}},
      {[=](const Params &p) { return -3 * c(p); }, {{py, pz, yz, x2}}},
      {[=](const Params &p) { return p.F0dd + 4 * d(p) + 36 * e(p); },
       {{z2, z2, z2, z2}, {xz, xz, xz, xz}, {yz, yz, yz, yz}, {x2, x2, x2, x2}, {xy, xy, xy, xy}}},
      {[=](const Params &p) { return p.F0dd + 2 * d(p) - 24 * e(p); }, {{z2, z2, xz, xz}, {z2, z2, yz, yz}}},
      {[=](const Params &p) { return p.F0dd - 4 * d(p) + 6 * e(p); }, {{z2, z2, x2, x2}, {z2, z2, xy, xy}}},
      {[=](const Params &p) { return p.F0dd - 2 * d(p) - 4 * e(p); },
       {{xz, xz, yz, yz}, {xz, xz, x2, x2}, {xz, xz, xy, xy}, {yz, yz, x2, x2}, {yz, yz, xy, xy}}},
      {[=](const Params &p) { return p.F0dd + 4 * d(p) - 34 * e(p); }, {{x2, x2, xy, xy}}},
      {[=](const Params &p) { return 4 * d(p) + 15 * e(p); }, {{z2, x2, z2, x2}, {z2, xy, z2, xy}}},
      {[=](const Params &p) { return d(p) + 30 * e(p); }, {{z2, xz, z2, xz}, {z2, yz, z2, yz}}},
      {[=](const Params &p) { return 35 * e(p); }, {{x2, xy, x2, xy}}},
      {[=](const Params &p) { return 3 * d(p) + 20 * e(p); },
       {{xz, yz, xz, yz}, {xz, x2, xz, x2}, {xz, xy, xz, xy}, {yz, x2, yz, x2}, {yz, xy, yz, xy}}},
      {[=](const Params &p) { return 3 * d(p) - 15 * e(p); }, {{xz, x2, yz, xy}}},
      {[=](const Params &p) { return 15 * e(p) - 3 * d(p); }, {{xz, xy, yz, x2}}},
      {[=](const Params &p) { return r * (d(p) - 5 * e(p)); }, {{z2, xz, yz, xy}, {z2, yz, xz, xy}, {z2, xz, xz, x2}}},
      {[=](const Params &p) { return r * (5 * e(p) - d(p)); }, {{z2, yz, yz, x2}}},
      {[=](const Params &p) { return r * (2 * d(p) - 10 * e(p)); }, {{z2, x2, yz, yz}}},
      {[=](const Params &p) { return r * (10 * e(p) - 2 * d(p)); }, {{z2, xy, xz, yz}, {z2, x2, xz, xz}}},
  };
}

// Either order gives the same index: Dist(s, px) and Dist(px, s) are both 1. Nine orbitals give 45
// pairs, and the last one, Dist(xy, xy), is 8 * 9 / 2 + 8 = 44.
constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// The reference block: every symmetric image of every listed integral.
std::map<std::array<int, 4>, double> Reference(const Params &p, int n) {
  // Holds only the listed integrals and their images; an absent key means that the integral must
  // be zero.
  std::map<std::array<int, 4>, double> out;
  for (const Kind &k : Table())
    for (const auto &q : k.integrals) {
      // An integral that touches an orbital outside the first n is dropped whole. For n = 1 only
      // (s s|s s) remains.
      if (q[0] >= n || q[1] >= n || q[2] >= n || q[3] >= n) continue;
      const double v = k.value(p);
      const int i = q[0], j = q[1], l = q[2], m = q[3];
      // Real orbitals allow swapping within each pair and swapping the pairs. The eight images may
      // coincide: (s s|px px) has two distinct ones, (s px|s px) four and (px x2|py xy) eight.
      for (const std::array<int, 4> &img : {std::array<int, 4>{i, j, l, m}, {j, i, l, m}, {i, j, m, l}, {j, i, m, l},
                                            {l, m, i, j}, {m, l, i, j}, {l, m, j, i}, {m, l, j, i}}) {
        // Coinciding images of one entry carry the same value and pass; an image already stored
        // with a different value fails.
        EXPECT_TRUE(!out.count(img) || out[img] == v) << "listed twice";
        out[img] = v;
      }
    }
  return out;
}

// par.zindo points into this object's own row, so the Atom has to outlive every use of par, and a
// copied Atom would still point at the row of its source.
struct Atom {
  std::vector<double> row = std::vector<double>(ZINDO_WIDTH, 0.0);
  AtomParams par;
  Atom(const Params &p) {
    // The F0 values have no slot here; Block passes them to SlaterCondonValues as separate
    // arguments.
    row[kZindoF2pp] = p.F2pp, row[kZindoG1sp] = p.G1sp, row[kZindoF2pd] = p.F2pd, row[kZindoF2dd] = p.F2dd;
    row[kZindoF4dd] = p.F4dd, row[kZindoG1pd] = p.G1pd, row[kZindoG2sd] = p.G2sd, row[kZindoG3pd] = p.G3pd;
    par.zindo = row.data();
  }
};

// The 58 distinct values come first, then their expansion into the 45 x 45 block, which has 2025
// elements for every n.
std::vector<double> Block(const Params &p, int n) {
  Atom atom(p);
  double values[58];
  SlaterCondonValues(atom.par, n, p.F0ss, p.F0sd, p.F0dd, values);
  std::vector<double> W(2025);
  MndoDOneCentreBlock(values, W.data());
  return W;
}

// Indices within a pair may come in either order. (s s|pz pz), for example, is row 0, column 9,
// hence W[9].
double Integral(const std::vector<double> &W, int i, int j, int k, int l) { return W[Dist(i, j) * 45 + Dist(k, l)]; }

// The first three numbers are the F0 values for ss, sd and dd. They differ from each other, so a
// mix-up between them shows in the comparison.
const Params kIron = {0.31, 0.27, 0.42, 0.034, 0.074, 0.023, 0.278, 0.175, 0.011, 0.030, 0.016};

TEST(ZindoOneCentre, EveryIntegralOfTheTable) {
  int classes = 0;
  // Counts the representatives before permutation, so an entry lost from or added to the table is
  // noticed on its own.
  for (const Kind &k : Table()) classes += static_cast<int>(k.integrals.size());
  EXPECT_EQ(classes, 120);
  for (int n : {1, 4, 9}) {
    SCOPED_TRACE(n);
    const std::vector<double> W = Block(kIron, n);
    const std::map<std::array<int, 4>, double> ref = Reference(kIron, n);
    // Visits every ordered index quadruple, 6561 of them for n = 9, so integrals that have to
    // vanish are tested along with the listed ones.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          for (int l = 0; l < n; ++l) {
            auto it = ref.find({i, j, k, l});
            EXPECT_NEAR(Integral(W, i, j, k, l), it == ref.end() ? 0.0 : it->second, 1e-16)
                << "(" << i << j << "|" << k << l << ")";
          }
  }
}

TEST(ZindoOneCentre, Invariants) {
  const std::vector<double> W = Block(kIron, 9);
  // The self-repulsion shared by all five d orbitals, 0.42 + 0.022694 + 0.014286 = 0.456980 with
  // the iron values.
  const double top = kIron.F0dd + 4 * kIron.F2dd / 49 + 36 * kIron.F4dd / 441;
  EXPECT_NEAR(Integral(W, z2, z2, z2, z2), top, 1e-16);
  EXPECT_NEAR(Integral(W, xy, xy, xy, xy), top, 1e-16);
  // With d and e as in Table, F0dd - 4d + 6e plus twice 4d + 15e gives F0dd + 4d + 36e, again the
  // self-repulsion.
  EXPECT_NEAR(Integral(W, z2, z2, x2, x2) + 2 * Integral(W, z2, x2, z2, x2), top, 1e-15);
  // Exact equality is asked here and on the next line because each pair has one magnitude and
  // differs in sign alone.
  EXPECT_EQ(Integral(W, px, z2, px, x2), -Integral(W, py, z2, py, x2));
  EXPECT_EQ(Integral(W, px, x2, py, xy), -Integral(W, px, xy, py, x2));
  const std::vector<double> sp = Block(kIron, 4);
  // The F2pp coefficients 4 and -2 differ by 6, so the gap is 6 * 0.034 / 25 = 0.00816.
  EXPECT_NEAR(Integral(sp, px, px, px, px) - Integral(sp, px, px, py, py), 6 * kIron.F2pp / 25, 1e-16);
  // The same gap must be twice the exchange integral 3 * F2pp / 25; this relation keeps the p
  // shell independent of how its axes are turned.
  EXPECT_NEAR(Integral(sp, px, px, px, px) - Integral(sp, px, px, py, py), 2 * Integral(sp, px, py, px, py), 1e-16);
  // No Slater-Condon terms and unit F0: every Coulomb class (mu mu|la la) is 1, all else 0.
  const std::vector<double> unit = Block({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 9);
  // With every correction term zero the results are exactly 0 or 1, so no tolerance is needed.
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k)
        for (int l = 0; l < 9; ++l)
          EXPECT_EQ(Integral(unit, i, j, k, l), i == j && k == l ? 1.0 : 0.0);
}

}  // namespace
