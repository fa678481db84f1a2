// NDDO sp pair integrals and electron-core terms against MOPAC 22's HCORE print-out for MNDO
// pairs (fixtures: the inputs, outputs and command in fixtures/README-mndo-sp.md).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/nddo_sp_pair.hpp"
#include "sp_test_support.hpp"

namespace {

// MOPAC 22 runs MNDO with the CODATA 2018 hartree, 27.211386245988 eV; ours is 27.211396 (a
// relative difference of 3.6e-7; 27.21 is MOPAC's value for MNDO/d only). The two-electron values
// are printed to 1e-4 eV, the one-electron matrix to 1e-6 eV.
constexpr double kMopacScale = 27.211386245988 / 27.211396;

std::vector<double> Numbers(const std::string &line) {
  static const std::regex number(R"(-?\d+\.\d+)");
  std::vector<double> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

struct HcorePrint {
  int T = 0;
  std::vector<double> H;    // one-electron matrix, T x T, symmetric
  std::vector<double> two;  // the two-electron values in print order
};

// Reads the one-electron matrix (lower triangle in blocks of six columns) and the two-electron
// values of a MOPAC HCORE print-out.
HcorePrint ReadHcore(const std::string &path, int T) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  HcorePrint p;
  p.T = T;
  p.H.assign(static_cast<size_t>(T) * T, 0.0);
  std::string line;
  while (std::getline(in, line) && line.find("ONE-ELECTRON MATRIX FROM HCORE") == std::string::npos) {
  }
  int block = -1, row = 0;
  while (std::getline(in, line) && line.find("TWO-ELECTRON MATRIX") == std::string::npos) {
    if (line.find("-----") != std::string::npos) {
      ++block;
      row = 6 * block;
      continue;
    }
    if (block < 0 || line.size() < 11) continue;
    const std::vector<double> v = Numbers(line.substr(10));
    if (v.empty()) continue;
    for (size_t t = 0; t < v.size(); ++t) {
      const int col = 6 * block + static_cast<int>(t);
      p.H[row * T + col] = p.H[col * T + row] = v[t];
    }
    ++row;
  }
  bool started = false;
  while (std::getline(in, line)) {
    const std::vector<double> v = Numbers(line);
    if (v.empty()) {
      if (started) break;
      continue;
    }
    started = true;
    p.two.insert(p.two.end(), v.begin(), v.end());
  }
  return p;
}

struct Case {
  const char *file;
  int slot1, slot2;
  std::array<double, 3> at1, at2;
};

// MOPAC stores the pair (2, 1) with atom 2's distributions outer: our block of A = atom 2,
// B = atom 1; atom 1's diagonal block holds U + e2a, atom 2's U + e1b.
void Compare(const Case &c) {
  const std::array<double, KELVO_WIDTH> r1 = sptest::MndoRow(c.slot1), r2 = sptest::MndoRow(c.slot2);
  const int n1 = c.slot1 == 1 ? 1 : 4, n2 = c.slot2 == 1 ? 1 : 4;
  const AtomParams a1 = sptest::Atom(c.slot1, n1, r1.data()), a2 = sptest::Atom(c.slot2, n2, r2.data());
  double block[100], ri[22], e1b[10], e2a[10], core;
  int offset = 0;
  NDDO2Cen2EleSP(4, a2, a1, c.at2.data(), c.at1.data(), &offset, &core, e1b, e2a, block, ri, -1);
  const int d1 = n1 == 1 ? 1 : 10, d2 = n2 == 1 ? 1 : 10;
  ASSERT_EQ(offset, d1 * d2);

  const HcorePrint p = ReadHcore(std::string(ORLO_SOURCE_DIR) + "/tests/integrals/fixtures/" + c.file, n1 + n2);
  ASSERT_EQ(static_cast<int>(p.two.size()), d1 * d1 + d1 * d2 + d2 * d2) << c.file;
  for (int k = 0; k < d1 * d2; ++k)
    EXPECT_NEAR(block[k] * kMopacScale, p.two[d1 * d1 + k], 6e-5) << c.file << " two-electron " << k;

  // Electron-core terms: the diagonal blocks of H minus the one-centre U terms.
  auto check = [&](int first, int norb, const double *row, const double *e) {
    for (int mu = 0; mu < norb; ++mu)
      for (int nu = 0; nu <= mu; ++nu) {
        double h = p.H[(first + mu) * p.T + first + nu];
        if (mu == nu) h -= mu == 0 ? row[kUss] : row[kUpp];
        EXPECT_NEAR(e[mu * (mu + 1) / 2 + nu] * kMopacScale, h, 2e-5)
            << c.file << " electron-core of atom at " << first << " (" << mu << ", " << nu << ")";
      }
  };
  check(0, n1, r1.data(), e2a);
  check(n1, n2, r2.data(), e1b);
}

TEST(MopacMndoSp, TwoElectronBlockAndElectronCoreTerms) {
  const Case cases[] = {
      {"mndo_co.out", 6, 8, {0.0, 0.0, 0.0}, {1.2, 0.0, 0.0}},
      {"mndo_co_skew.out", 6, 8, {0.1, -0.2, 0.3}, {0.676, -0.92, 1.068}},
      {"mndo_nh.out", 7, 1, {0.0, 0.0, 0.0}, {0.55, 0.62, 0.58}},
  };
  for (const Case &c : cases) Compare(c);
}

TEST(MopacMndoSp, CarbonMonoxideSsSs) {
  const std::array<double, KELVO_WIDTH> rc = sptest::MndoRow(6), ro = sptest::MndoRow(8);
  const AtomParams C = sptest::Atom(6, 4, rc.data()), O = sptest::Atom(8, 4, ro.data());
  double ri[22], rcore[8];
  NddoMulIntSp(C, O, 1.2, ri, rcore);
  EXPECT_NEAR(ri[0] * kMopacScale, 9.0098, 5e-5);
}

}  // namespace
