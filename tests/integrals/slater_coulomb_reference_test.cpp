// Every Slater s-density Coulomb member, value and R-derivative, against a 40-digit evaluation of
// the integral made outside this code (fixtures/slater_coulomb_reference.py with mpmath: the
// potential of one density from Gauss's law, averaged over shells of the other, by tanh-sinh
// quadrature). The table spans R from 0.002 to 30 bohr, equal, nearly equal and very different
// exponents (ratios up to 7 either way), and the former band limits of the auxiliary integrals
// (|zta - ztb| R = 1e-6, 0.5, 1, 2 and 3, a part in 1e9 to either side).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "semiempirical/integrals/slater_coulomb.hpp"

namespace {

struct Row {
  int nA, nB;
  double zta, ztb, r;
  long double J, dJ;
};

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/tests/integrals/fixtures/slater_coulomb_reference.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Row r{};
    s >> r.nA >> r.nB >> r.zta >> r.ztb >> r.r >> r.J >> r.dJ;
    if (s) rows.push_back(r);
  }
  return rows;
}

double Rel(double got, long double want) { return std::fabs(static_cast<double>(got / want - 1)); }

TEST(SlaterCoulombReference, EveryMemberToFullPrecision) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_GE(rows.size(), 700u);
  int pairs[6][6] = {};
  double worstJ = 0, worstD = 0;
  for (const Row &c : rows) {
    SlaterCoulombMember *f = SlaterCoulombMemberFor(c.nA, c.nB);
    ASSERT_NE(f, nullptr);
    ++pairs[c.nA][c.nB];
    double res[20], B[20], powA[20], powB[20], AB[400];
    f(0.0, 0.0, c.r, c.r, c.zta, c.ztb, 0, res, B, powA, powB, AB);
    const double eJ = Rel(res[0], c.J);
    f(c.r, 0.0, 0.0, c.r, c.zta, c.ztb, 1, res, B, powA, powB, AB);
    const double eD = Rel(res[1], c.dJ);
    EXPECT_LT(eJ, 1e-12) << c.nA << c.nB << " zta " << c.zta << " ztb " << c.ztb << " r " << c.r;
    EXPECT_LT(eD, 1e-12) << c.nA << c.nB << " zta " << c.zta << " ztb " << c.ztb << " r " << c.r;
    worstJ = std::max(worstJ, eJ);
    worstD = std::max(worstD, eD);
  }
  for (int nA = 1; nA <= 5; ++nA)
    for (int nB = nA; nB <= 5; ++nB) EXPECT_GE(pairs[nA][nB], 45) << nA << nB;
  std::printf("worst relative error: J %.2e, dJ/dR %.2e over %zu rows\n", worstJ, worstD, rows.size());
}

}  // namespace
