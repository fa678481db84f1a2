// The generated coefficient tables of the Slater s-density Coulomb integrals: their shape, the
// cells that pin them down, and their values with exact auxiliary integrals against the
// integral by quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "semiempirical/integrals/slater_coulomb_tables.hpp"
#include "slater_test_support.hpp"

namespace {

using slatertest::LD;
using Terms = std::map<std::pair<int, int>, LD>;  // (p, q) -> coefficient
using Table = std::map<std::pair<int, int>, Terms>;  // (i, j) -> terms; constant under (-1, -1)

// Tests tables that encode a sum S: a constant plus cells alpha^i beta^j, each multiplying a list
// of terms c A_p B_q, where alpha = (zta + ztb) R and beta = (zta - ztb) R. The integral is S / (K
// R) and its derivative the second table's sum over K R^2, with K = (2nA)! (2nB)! 4^(nA+nB).
// Expand turns the packed arrays into maps for exact comparison with hand-entered cells and
// algebraic rules, while TableValue evaluates them numerically. Pairs are stored for nA <= nB.
const SlaterCoulombPairTables &Pair(int nA, int nB) {
  return kSlaterCoulombTables[SlaterCoulombPairIndex(nA, nB)];
}

Table Expand(const SlaterCoulombTable &t) {
  Table out;
  // The constant has no auxiliary integrals; the key (-1, -1) keeps it apart from real products,
  // whose p and q start at 0.
  out[{0, 0}][{-1, -1}] = t.constant;
  // Cells hold only a term count, so this index must run on through the products and coefficients
  // without restarting at each cell.
  int term = 0;
  for (int k = 0; k < t.cellCount; ++k) {
    Terms &cell = out[{t.cells[k].i, t.cells[k].j}];
    // A product is packed as 20 p + q, so 27 means A_1 B_7. This needs q below 20; the largest
    // index, in the (5,5) derivative table, is 19.
    for (int m = 0; m < t.cells[k].terms; ++m, ++term)
      cell[{t.products[term] / 20, t.products[term] % 20}] = t.coefficients[term];
  }
  return out;
}

int ProductCount(const SlaterCoulombTable &t) {
  // Counts auxiliary products only; the constant is not among them.
  int n = 0;
  for (int k = 0; k < t.cellCount; ++k) n += t.cells[k].terms;
  return n;
}

// The derivative rule: alpha d/dalpha + beta d/dbeta - 1, with dA_p = -A_(p+1), dB_q = -B_(q+1).
Table DerivativeRule(const Table &value) {
  Table out;
  auto add = [&](int i, int j, int p, int q, LD c) {
    Terms &cell = out[{i, j}];
    // Several source terms can land on one product. Sums that cancel are erased, and then emptied
    // cells too, because map equality would otherwise see a stored zero as a difference.
    if ((cell[{p, q}] += c) == 0) cell.erase({p, q});
    if (cell.empty()) out.erase({i, j});
  };
  for (const auto &[ij, cell] : value) {
    for (const auto &[pq, c] : cell) {
      const auto [i, j] = ij;
      const auto [p, q] = pq;
      if (p < 0) {
        // The constant does not depend on alpha or beta, so only the -1 of the rule acts on it.
        add(0, 0, -1, -1, -c);
        continue;
      }
      // R d/dR brings down the power i + j, and the 1/R in front of S takes one away. Cells with i
      // + j = 1 therefore pass nothing on to their own place.
      if (i + j != 1) add(i, j, p, q, (i + j - 1) * c);
      // Differentiating A_p adds one power of alpha and raises p, with a minus sign; the next line
      // does the same for beta and B_q.
      add(i + 1, j, p + 1, q, -c);
      add(i, j + 1, p, q + 1, -c);
    }
  }
  return out;
}

// Coefficients of x^k (k = 0..a+b) in (1 + x)^a (1 - x)^b.
std::vector<LD> BinomialProduct(int a, int b) {
  std::vector<LD> c(a + b + 1, 0);
  c[0] = 1;
  int deg = 0;
  auto times = [&](int sign) {
    // k runs downwards so that c[k - 1] is still the old coefficient. For a = 3, b = 1 the result
    // is 1, 2, 0, -2, -1.
    for (int k = ++deg; k > 0; --k) c[k] += sign * c[k - 1];
  };
  for (int k = 0; k < a; ++k) times(1);
  for (int k = 0; k < b; ++k) times(-1);
  return c;
}

LD Factorial(int n) { return slatertest::Factorial(n); }

// One cell as it should be: the listed coefficients times scale. An empty list states that the
// cell must be absent.
struct Expected {
  int i, j;
  std::initializer_list<std::pair<std::pair<int, int>, LD>> terms;
  LD scale = 1;
};

void ExpectCells(const SlaterCoulombTable &t, std::initializer_list<Expected> cells) {
  const Table table = Expand(t);
  for (const Expected &e : cells) {
    Terms want;
    for (const auto &[pq, c] : e.terms) want[pq] = c * e.scale;
    const auto it = table.find({e.i, e.j});
    // A missing cell compares as an empty one, which is how absent cells are asserted.
    const Terms got = it == table.end() ? Terms{} : it->second;
    EXPECT_EQ(got, want) << "cell (" << e.i << ", " << e.j << ")";
  }
}

TEST(SlaterCoulombTables, ShapeOfEveryTable) {
  // (non-zero cells including the constant one, products) of the value and derivative tables.
  const int counts[15][4] = {
      {12, 22, 18, 50},     {25, 116, 34, 207},   {44, 356, 53, 538},   {65, 752, 76, 1065},
      {90, 1405, 103, 1849}, {43, 275, 53, 450},  {61, 743, 76, 1046},  {90, 1391, 103, 1838},
      {119, 2333, 134, 2929}, {89, 1077, 103, 1520}, {113, 2230, 134, 2873},
      {152, 3553, 169, 4328}, {151, 2668, 169, 3537}, {181, 4934, 208, 6013},
      {229, 5420, 251, 6765}};
  for (int k = 0; k < 15; ++k) {
    const SlaterCoulombPairTables &t = kSlaterCoulombTables[k];
    const int nA = t.nA, nB = t.nB, top = 2 * (nA + nB);
    SCOPED_TRACE(testing::Message() << "pair " << nA << nB);
    ASSERT_EQ(SlaterCoulombPairIndex(nA, nB), k);
    // For 1s-1s this is 2! * 2! * 4^2 = 64.
    const LD K = Factorial(2 * nA) * Factorial(2 * nB) * std::pow(4.0L, nA + nB);
    EXPECT_EQ(t.value.constant, K);
    EXPECT_EQ(t.derivative.constant, -K);
    // i + j runs from 0 to top in the value table; differentiation adds one more anti-diagonal.
    EXPECT_EQ(t.value.diagonals, top + 1);
    EXPECT_EQ(t.derivative.diagonals, top + 2);
    EXPECT_EQ(t.value.cellCount + 1, counts[k][0]);
    EXPECT_EQ(ProductCount(t.value), counts[k][1]);
    EXPECT_EQ(t.derivative.cellCount + 1, counts[k][2]);
    EXPECT_EQ(ProductCount(t.derivative), counts[k][3]);
    for (const SlaterCoulombTable *table : {&t.value, &t.derivative}) {
      // The derivative rule raises an auxiliary index by one, so that table may reach one higher.
      const int extra = table == &t.derivative;
      int prev = -1, term = 0;
      for (int c = 0; c < table->cellCount; ++c) {
        const SlaterCoulombCell &cell = table->cells[c];
        // Packs (i, j) into one sortable number; j stays well below 32.
        const int order = cell.i * 32 + cell.j;
        EXPECT_GT(order, prev) << "cells out of order";  // by rising i, then j; no (0, 0)
        prev = order;
        EXPECT_LT(cell.i + cell.j, table->diagonals);
        EXPECT_GT(cell.terms, 0);
        for (int m = 0; m < cell.terms; ++m, ++term) {
          const int p = table->products[term] / 20, q = table->products[term] % 20;
          // The total index p + q trails the cell's power i + j by one to three.
          EXPECT_LE(cell.i + cell.j - 3, p + q);
          EXPECT_LE(p + q, cell.i + cell.j - 1);
          EXPECT_LE(std::max(p, q), top - 2 + extra);
          const double c = table->coefficients[term];
          // The coefficients are whole numbers held exactly in a double, which is what allows
          // equality tests in this file.
          EXPECT_EQ(c, std::nearbyint(c));
          EXPECT_NE(c, 0.0);
        }
      }
    }
    // Cell alpha^1 of the value table.
    ExpectCells(t.value, {{1, 0, {{{0, 0}, -K * (nA + nB) / (4 * nA * nB)}}}});
    // The derivative table is the derivative rule applied to the value table.
    EXPECT_EQ(Expand(t.derivative), DerivativeRule(Expand(t.value)));
    // Top anti-diagonal: (alpha + beta)^(2nA+1) (alpha - beta)^(2nB-1) times minus
    // (xi + eta)^(2nA-1) (xi - eta)^(2nB-1) with xi^p eta^q read as A_p B_q.
    const std::vector<LD> ab = BinomialProduct(2 * nA + 1, 2 * nB - 1);  // in beta/alpha
    const std::vector<LD> xe = BinomialProduct(2 * nA - 1, 2 * nB - 1);  // in eta/xi
    const Table value = Expand(t.value);
    for (int i = 0; i <= top; ++i) {
      Terms want;
      // The index sum on this diagonal is top - 2. For 1s-1s, cell (4, 0) gets -1 on A_2 B_0 and
      // +1 on A_0 B_2, while (2, 2) is absent because ab[2] = 0.
      for (int q = 0; q <= top - 2; ++q)
        if (ab[top - i] * xe[q] != 0) want[{top - 2 - q, q}] = -ab[top - i] * xe[q];
      const auto it = value.find({i, top - i});
      EXPECT_EQ(it == value.end() ? Terms{} : it->second, want) << "top cell " << i;
    }
  }
}

TEST(SlaterCoulombTables, OneSOneSIsTheSeedAndItsDerivative) {
  // Outer keys are the powers (i, j), inner keys the indices (p, q). Comparing whole maps also
  // rules out extra cells.
  const Table want = {
      {{0, 0}, {{{-1, -1}, 64}}},
      {{1, 0}, {{{0, 0}, -32}}},
      {{2, 0}, {{{0, 0}, -16}}},
      {{1, 1}, {{{0, 0}, 16}, {{0, 1}, 32}}},
      {{3, 0}, {{{0, 1}, -4}, {{1, 0}, -4}}},
      {{2, 1}, {{{0, 0}, 16}, {{0, 1}, 4}, {{1, 0}, -12}}},
      {{1, 2}, {{{0, 0}, 16}, {{0, 1}, 4}, {{1, 0}, -12}}},
      {{0, 3}, {{{0, 1}, -4}, {{1, 0}, -4}}},
      {{4, 0}, {{{0, 2}, 1}, {{2, 0}, -1}}},
      {{3, 1}, {{{0, 2}, 2}, {{2, 0}, -2}}},
      {{1, 3}, {{{0, 2}, -2}, {{2, 0}, 2}}},
      {{0, 4}, {{{0, 2}, -1}, {{2, 0}, 1}}},
  };
  EXPECT_EQ(Expand(Pair(1, 1).value), want);
  // Traced from the value table, cell (1, 0) with -32 A_0 B_0 disappears, since i + j - 1 = 0. It
  // puts +32 A_1 B_0 into (2, 0) and +32 A_0 B_1 into (1, 1), where the 32 already there makes 64.
  const Table d = {
      {{0, 0}, {{{-1, -1}, -64}}},
      {{2, 0}, {{{0, 0}, -16}, {{1, 0}, 32}}},
      {{1, 1}, {{{0, 0}, 16}, {{0, 1}, 64}}},
      {{3, 0}, {{{0, 1}, -8}, {{1, 0}, 8}}},
      {{2, 1}, {{{0, 0}, 32}, {{0, 1}, 24}, {{1, 0}, -40}, {{1, 1}, -32}}},
      {{1, 2}, {{{0, 0}, 32}, {{0, 1}, -8}, {{0, 2}, -32}, {{1, 0}, -24}}},
      {{0, 3}, {{{0, 1}, -8}, {{1, 0}, -8}}},
      {{4, 0}, {{{0, 2}, 3}, {{1, 1}, 4}, {{2, 0}, 1}}},
      {{3, 1}, {{{0, 2}, 10}, {{1, 0}, -16}, {{2, 0}, 6}}},
      {{2, 2}, {{{0, 1}, -16}, {{0, 2}, -4}, {{1, 0}, -16}, {{1, 1}, 8}, {{2, 0}, 12}}},
      {{1, 3}, {{{0, 1}, -16}, {{0, 2}, -10}, {{1, 1}, 16}, {{2, 0}, 10}}},
      {{0, 4}, {{{0, 2}, 1}, {{1, 1}, 4}, {{2, 0}, 3}}},
      {{5, 0}, {{{1, 2}, -1}, {{3, 0}, 1}}},
      {{4, 1}, {{{0, 3}, -1}, {{1, 2}, -2}, {{2, 1}, 1}, {{3, 0}, 2}}},
      {{3, 2}, {{{0, 3}, -2}, {{2, 1}, 2}}},
      {{2, 3}, {{{1, 2}, 2}, {{3, 0}, -2}}},
      {{1, 4}, {{{0, 3}, 2}, {{1, 2}, 1}, {{2, 1}, -2}, {{3, 0}, -1}}},
      {{0, 5}, {{{0, 3}, 1}, {{2, 1}, -1}}},
  };
  EXPECT_EQ(Expand(Pair(1, 1).derivative), d);
}

TEST(SlaterCoulombTables, TellingCellsOfTheLargerPairs) {
  // K23 is 4! * 6! * 4^5. Cell (0, 1) is -K (nB - nA) / (4 nA nB), here -K/24, so it vanishes for
  // pairs with equal principal numbers.
  const LD K23 = 17694720;
  ExpectCells(Pair(2, 3).value,
              {{0, 1, {{{0, 0}, -K23 / 24}}},
               {1, 0, {{{0, 0}, -5 * K23 / 24}}},
               {0, 2, {{{0, 0}, K23 / 80}, {{0, 1}, -K23 / 60}, {{1, 0}, -K23 / 80}}},
               {1, 1, {{{0, 0}, K23 / 60}, {{0, 1}, -11 * K23 / 120}, {{1, 0}, -K23 / 60}}},
               {2, 0, {{{0, 0}, -7 * K23 / 240}, {{0, 1}, K23 / 40}, {{1, 0}, -11 * K23 / 80}}}});

  const LD K33 = 2123366400;
  // Cell (6, 6) is empty because the x^6 coefficient of (1 + x)^7 (1 - x)^5 is -10 + 10 = 0.
  ExpectCells(Pair(3, 3).value,
              {{1, 0, {{{0, 0}, -1}}, K33 / 6},
               {0, 1, {}},
               {2, 0, {{{0, 0}, -2}, {{1, 0}, -11}}, K33 / 90},
               {1, 1, {{{0, 1}, -6}, {{0, 0}, 1}}, K33 / 60},
               {0, 2, {{{1, 0}, -2}, {{0, 0}, 1}}, K33 / 180},
               {3, 0, {{{0, 2}, 3}, {{0, 0}, -1}, {{1, 0}, -13}, {{2, 0}, -31}}, K33 / 720},
               {6, 6, {}}});
  // In cell (2, 0) the A_1 B_0 term is -11K/90 from the value table plus K/6 passed on from (1,
  // 0), which makes 2K/45.
  ExpectCells(Pair(3, 3).derivative,
              {{2, 0, {{{1, 0}, 2}, {{0, 0}, -1}}, K33 / 45},
               {1, 1, {{{0, 0}, 1}, {{0, 1}, 4}}, K33 / 60},
               {0, 2, {{{0, 0}, 1}, {{1, 0}, -2}}, K33 / 180},
               {0, 1, {}},
               {1, 0, {}}});

  // Cell (1, 13) is empty because (1 + x)^7 (1 - x)^7 = (1 - x^2)^7 has no odd powers.
  ExpectCells(Pair(3, 4).value,
              {{1, 0, {{{0, 0}, -69363302400}}},
               {0, 1, {{{0, 0}, -9909043200}}},
               {2, 0, {{{0, 0}, -50}, {{0, 1}, 26}, {{1, 0}, -377}}, 141557760},
               {1, 1, {{{0, 0}, 15}, {{0, 1}, -159}, {{1, 0}, -22}}, 283115520},
               {0, 2, {{{0, 0}, 20}, {{0, 1}, -44}, {{1, 0}, -27}}, 141557760},
               {1, 13, {}}});
  // Cell (1, 0) of the value table is 490 units of 141557760, so A_1 B_0 in (2, 0) goes from -377
  // to 113.
  ExpectCells(Pair(3, 4).derivative,
              {{2, 0, {{{0, 0}, -50}, {{0, 1}, 26}, {{1, 0}, 113}}, 141557760},
               {1, 1, {{{0, 0}, 15}, {{0, 1}, 86}, {{1, 0}, 13}}, 283115520},
               {0, 2, {{{0, 0}, 20}, {{0, 1}, 26}, {{1, 0}, -27}}, 141557760}});

  ExpectCells(Pair(3, 5).value,
              {{1, 0, {{{0, 0}, -22830435532800}}},
               {0, 1, {{{0, 0}, -5707608883200}}},
               {2, 0, {{{0, 0}, -2}, {{0, 1}, 2}, {{1, 0}, -19}}, 951268147200},
               {1, 1, {{{0, 0}, 1}, {{0, 1}, -16}, {{1, 0}, -4}}, 951268147200},
               {0, 2, {{{0, 0}, 1}, {{0, 1}, -4}, {{1, 0}, -1}}, 951268147200},
               {8, 8, {}}});
  // With the common unit K/180, the 24 units of (1, 0) and 6 of (0, 1) turn -19 into 5, -16 into 8
  // and -4 into 2.
  ExpectCells(Pair(3, 5).derivative,
              {{2, 0, {{{0, 0}, -2}, {{0, 1}, 2}, {{1, 0}, 5}}, 951268147200},
               {1, 1, {{{0, 0}, 1}, {{0, 1}, 8}, {{1, 0}, 2}}, 951268147200},
               {0, 2, {{{0, 0}, 1}, {{0, 1}, 2}, {{1, 0}, -1}}, 951268147200}});

  // Cell (15, 0) lies one diagonal below the top; its coefficients are -28 times 1, -6, 15, -20,
  // the alternating binomials of 6, and are unchanged when p and q are exchanged.
  ExpectCells(Pair(4, 4).value,
              {{1, 0, {{{0, 0}, -13317754060800}}},
               {0, 2, {{{0, 0}, 356725555200}, {{1, 0}, -713451110400}}},
               {0, 3,
                {{{0, 0}, -59454259200},
                 {{0, 1}, 237817036800},
                 {{1, 0}, 59454259200},
                 {{1, 1}, -475634073600}}},
               {15, 0, {{{0, 13}, -28}, {{1, 12}, -28}, {{12, 1}, -28}, {{13, 0}, -28},
                        {{2, 11}, 168}, {{3, 10}, 168}, {{10, 3}, 168}, {{11, 2}, 168},
                        {{4, 9}, -420}, {{5, 8}, -420}, {{8, 5}, -420}, {{9, 4}, -420},
                        {{6, 7}, 560}, {{7, 6}, 560}}},
               {0, 1, {}},
               {8, 8, {}}});
  // Cell (17, 0) is on the extra diagonal. It comes from the top value cell (16, 0) by raising p
  // and changing sign, which leaves the alternating binomials of 7.
  ExpectCells(Pair(4, 4).derivative,
              {{2, 0, {{{0, 0}, -1307993702400}, {{1, 0}, 2615987404800}}},
               {1, 1, {{{0, 0}, 951268147200}, {{0, 1}, 3805072588800}}},
               {17, 0, {{{1, 14}, -1}, {{3, 12}, 7}, {{5, 10}, -21}, {{7, 8}, 35},
                        {{9, 6}, -35}, {{11, 4}, 21}, {{13, 2}, -7}, {{15, 0}, 1}}}});

  ExpectCells(Pair(4, 5).value,
              {{0, 1, {{{0, 0}, -479439146188800}}},
               {1, 0, {{{0, 0}, -4314952315699200}}},
               {0, 2, {{{0, 0}, 35}, {{0, 1}, -92}, {{1, 0}, -53}}, 3805072588800},
               {1, 1, {{{0, 0}, 28}, {{0, 1}, -421}, {{1, 0}, -46}}, 7610145177600},
               {2, 0, {{{0, 0}, -91}, {{0, 1}, 34}, {{1, 0}, -935}}, 3805072588800}});

  // Some of these integers exceed 2^53 and still fit a double exactly, because they carry large
  // powers of two from 4^10.
  ExpectCells(Pair(5, 5).value,
              {{1, 0, {{{0, 0}, -1380784741023744000}}},
               {1, 1, {{{0, 0}, 76710263390208000}, {{0, 1}, -1073943687462912000}}},
               {0, 2, {{{0, 0}, 1}, {{1, 0}, -2}}, 30684105356083200},
               {0, 3, {{{0, 0}, -1}, {{0, 1}, 6}, {{1, 0}, 1}, {{1, 1}, -12}}, 3835513169510400},
               {3, 0, {{{0, 0}, -1}, {{0, 2}, 3}, {{1, 0}, -25}, {{2, 0}, -127}}, 3835513169510400},
               {0, 10,
                {{{0, 7}, -22}, {{0, 8}, -15}, {{1, 6}, 14}, {{1, 7}, 36}, {{1, 8}, 30},
                 {{2, 6}, -21}, {{3, 6}, 14}},
                21139292160},
               {4, 0,
                {{{0, 1}, 213084064972800},
                 {{0, 2}, 319626097459200},
                 {{1, 0}, -3622429104537600},
                 {{1, 2}, 10867287313612800},
                 {{2, 0}, -42510270962073600},
                 {{3, 0}, -134029876867891200}}},
               {8, 0,
                {{{4, 1}, 8878502707200},
                 {{4, 2}, 13317754060800},
                 {{5, 0}, -23084107038720},
                 {{5, 2}, 69252321116160},
                 {{6, 0}, -66588770304000},
                 {{7, 0}, -62656861962240}}},
               {0, 1, {}},
               {10, 10, {}}});

  // Cells one below the top: (4,5) cells (17, 0) and (0, 17), (5,5) cell (19, 0).
  const std::vector<LD> q45 = BinomialProduct(7, 8);
  Terms c45, c55;
  for (int k = 0; k <= 15; ++k) c45[{k, 15 - k}] = -36 * q45[k];
  // q_k = (-1)^(k div 2) C(8, k div 2).
  for (int k = 0; k <= 17; ++k) {
    // Consecutive k share a binomial: the coefficients run 1, 1, -8, -8, 28, 28 and so on, those
    // of (1 + x)(1 - x^2)^8.
    const int h = k / 2;
    const LD c = (h % 2 ? -1 : 1) * Factorial(8) / (Factorial(h) * Factorial(8 - h));
    c55[{k, 17 - k}] = -36 * c;
  }
  const Table t45 = Expand(Pair(4, 5).value), t55 = Expand(Pair(5, 5).value);
  // at() throws if the cell is absent, so a missing cell fails the test.
  EXPECT_EQ(t45.at({17, 0}), c45);
  EXPECT_EQ(t45.at({0, 17}), c45);
  EXPECT_EQ(t55.at({19, 0}), c55);
}

// S / (K R) with exact auxiliary integrals, summed in extended precision.
LD TableValue(const SlaterCoulombTable &t, LD zta, LD ztb, LD R, bool derivative) {
  LD A[22], B[22];
  const LD alpha = (zta + ztb) * R, beta = (zta - ztb) * R;
  slatertest::ExactAux(alpha, beta, A, B);
  // The integral stays finite as R goes to 0, so S shrinks like R while this constant does not.
  // The terms then cancel heavily at small R, which is why the sum is kept in extended precision.
  LD S = t.constant;
  int term = 0;
  for (int k = 0; k < t.cellCount; ++k) {
    LD cell = 0;
    for (int m = 0; m < t.cells[k].terms; ++m, ++term)
      cell += t.coefficients[term] * A[t.products[term] / 20] * B[t.products[term] % 20];
    // With equal exponents beta is 0, and std::pow(0, 0) = 1 keeps the cells with j = 0.
    S += std::pow(alpha, t.cells[k].i) * std::pow(beta, t.cells[k].j) * cell;
  }
  // The derivative table starts with -K, so the sign is turned back; the further division by R
  // below completes dJ/dR = (R dS/dR - S) / (K R^2).
  const LD K = derivative ? -t.constant : t.constant;
  return S / (K * R * (derivative ? R : 1));
}

struct Case {
  double zta, ztb;
};

TEST(SlaterCoulombTables, ValuesAgainstQuadratureWithExactAuxiliaryIntegrals) {
  // Covers beta zero, positive and negative.
  const Case cases[] = {{1.0, 1.0}, {1.7, 0.9}, {0.8, 2.1}, {2.6, 1.3}, {0.55, 1.5}};
  const double radii[] = {0.02, 0.1, 0.4, 1.0, 2.3, 4.0, 7.5, 12.0, 25.0};
  for (const SlaterCoulombPairTables &t : kSlaterCoulombTables) {
    for (const Case &c : cases) {
      for (double R : radii) {
        const LD want = slatertest::CoulombByQuadrature(t.nA, c.zta, t.nB, c.ztb, R);
        const LD got = TableValue(t.value, c.zta, c.ztb, R, false);
        // The ratio minus one is a relative error, so one tolerance suits radii from 0.02 to 25.
        EXPECT_NEAR(static_cast<double>(got / want - 1), 0.0, 1e-11)
            << t.nA << t.nB << " zta " << c.zta << " ztb " << c.ztb << " R " << R;
      }
    }
  }
}

TEST(SlaterCoulombTables, QuadratureReferenceMeetsTheClosedForms) {
  // 1s-1s with equal exponents: (1/R)(1 - (1 + 11x/8 + 3x^2/4 + x^3/6) e^(-2x)), x = zeta R.
  for (double R : {0.01, 0.7, 3.0, 11.0}) {
    // At R = 0.01, x is 0.013 and the value is already close to the coincident limit 5 zeta / 8 =
    // 0.8125.
    const LD x = 1.3L * R;
    const LD closed = (1 - (1 + 11 * x / 8 + 3 * x * x / 4 + x * x * x / 6) * std::exp(-2 * x)) / R;
    EXPECT_NEAR(static_cast<double>(slatertest::CoulombByQuadrature(1, 1.3, 1, 1.3, R) / closed - 1),
                0.0, 1e-15);
  }
  // Exchanging the two densities leaves the integral unchanged.
  EXPECT_NEAR(static_cast<double>(slatertest::CoulombByQuadrature(2, 1.1, 5, 2.0, 1.7) /
                                      slatertest::CoulombByQuadrature(5, 2.0, 2, 1.1, 1.7) -
                                  1),
              0.0, 1e-14);
}

TEST(SlaterCoulombTables, DerivativeTablesAgainstDifferencesOfTheValueTables) {
  const Case cases[] = {{1.0, 1.0}, {1.7, 0.9}, {0.8, 2.1}};
  for (const SlaterCoulombPairTables &t : kSlaterCoulombTables) {
    for (const Case &c : cases) {
      for (double R : {0.6, 1.5, 3.0, 6.0, 15.0}) {
        // A step proportional to R keeps the truncation error of the five-point formula, of order
        // h^4, near 1e-12 in relative terms at each radius.
        const LD h = 1e-3L * R;
        auto J = [&](LD r) { return TableValue(t.value, c.zta, c.ztb, r, false); };
        const LD diff = (J(R - 2 * h) - 8 * J(R - h) + 8 * J(R + h) - J(R + 2 * h)) / (12 * h);
        const LD got = TableValue(t.derivative, c.zta, c.ztb, R, true);
        EXPECT_NEAR(static_cast<double>(got / diff - 1), 0.0, 1e-9)
            << t.nA << t.nB << " zta " << c.zta << " ztb " << c.ztb << " R " << R;
      }
    }
  }
}

TEST(SlaterCoulombTables, EqualPrincipalNumbersAreSymmetricInTheExponents) {
  for (int n = 1; n <= 5; ++n) {
    const SlaterCoulombPairTables &t = Pair(n, n);
    for (double R : {0.3, 2.0, 9.0}) {
      for (bool d : {false, true}) {
        // Exchanging the exponents only changes the sign of beta: at R = 2, alpha stays 5.2 while
        // beta goes from 2.4 to -2.4. With equal principal numbers the two charge clouds have
        // merely swapped places.
        const LD a = TableValue(d ? t.derivative : t.value, 1.9, 0.7, R, d);
        const LD b = TableValue(d ? t.derivative : t.value, 0.7, 1.9, R, d);
        EXPECT_NEAR(static_cast<double>(a / b - 1), 0.0, 1e-12) << n << " R " << R << " d " << d;
      }
    }
  }
}

}  // namespace
