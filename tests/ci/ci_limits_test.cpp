// The size limits of a CI run: the bytes its arrays take, worked out by hand, the memory budget's
// edges, and the refusals of the CI itself when its counts do not fit the orbitals or its arrays
// the budget, each before anything is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include <limits>

#include "ci_job_fixture.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_limits.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/molein.hpp"

namespace ci_test {
namespace {

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

TEST(CILimits, BytesOfARun) {
  struct Row {
    int method;
    int64_t m, N, T;
    uint64_t bytes;
  };
  const Row rows[] = {
      // 4^4 * 8 + 4 * (12 + 4) * 8 + 9 * (2 * 4 * 4 + 256) + 81 * (5 * 8 + 4)
      {1, 4, 9, 12, 2048 + 512 + 2592 + 3564},
      // 2^4 * 8 + 2 * (12 + 2) * 8 + 4 * (2 * 4 * 2 + 256) + 16 * (2 * 8 + 4)
      {2, 2, 4, 12, 128 + 224 + 1088 + 320},
      {1, 0, 1, 1, 256 + 44},
      // Counts that overflow 64 bits saturate; negative counts are never sizes.
      {1, 1, std::numeric_limits<int64_t>::max(), 1, kSaturated},
      {2, std::numeric_limits<int32_t>::max(), 1, 1, kSaturated},
      {1, -1, 1, 1, kSaturated},
      {1, 1, -1, 1, kSaturated},
      {2, 1, 1, -1, kSaturated},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.method << " " << r.m << " " << r.N << " " << r.T);
    EXPECT_EQ(CIMemoryBytes(r.method, r.m, r.N, r.T), r.bytes);
  }
}

TEST(CILimits, EdgesOfTheBudget) {
  EXPECT_EQ(kCIMemoryBudget, 1073741824u);
  // 107^4 * 8 = 1048636808 fits; 108^4 * 8 = 1088391168 does not; 216^4 overflows 32 bits.
  EXPECT_EQ(CICacheBytes(107), 1048636808u);
  EXPECT_EQ(CICacheBytes(216), 17414258688u);
  EXPECT_TRUE(CIFitsInMemory(1, 107, 1, 107));
  EXPECT_FALSE(CIFitsInMemory(1, 108, 1, 108));
  // Singles: 44 bytes per pair of configurations, about 4930 configurations.
  EXPECT_TRUE(CIFitsInMemory(1, 10, 4900, 100));
  EXPECT_FALSE(CIFitsInMemory(1, 10, 4950, 100));
  // Microstates: 20 bytes per pair, about 7320 (AM1 benzene over 3 + 7 orbitals, 14400, does not fit).
  EXPECT_TRUE(CIFitsInMemory(2, 10, 7300, 100));
  EXPECT_FALSE(CIFitsInMemory(2, 10, 7350, 100));
  EXPECT_FALSE(CIFitsInMemory(2, 10, 14400, 30));
  EXPECT_FALSE(CIFitsInMemory(2, 9, 15876, 12));
  // The refusal names the MiB rounded up.
  EXPECT_EQ(MiBOf(0), 0.0);
  EXPECT_EQ(MiBOf(1), 1.0);
  EXPECT_EQ(MiBOf(1048576), 1.0);
  EXPECT_EQ(MiBOf(1048577), 2.0);
  EXPECT_EQ(MiBOf(kCIMemoryBudget), 1024.0);
}

// After a real SCF of ethylene (AM1: 12 orbitals, 6 occupied), the CI routines are called with
// settings the set-up would have refused: each stops with its error and allocates nothing.
class CIRefusals : public CiJob {};

TEST_F(CIRefusals, CountsAndSizesAreCheckedWhereTheCIUsesThem) {
  ASSERT_TRUE(Run(5, "ethylene"));
  ASSERT_EQ(TotalOrbitals, 12);
  ASSERT_EQ(NumOpenShell, 6);
  struct Case {
    const char *what;
    int method, criterion;
    int32_t o, v;
    EMD id;
  };
  const Case cases[] = {
      {"no occupied orbital", 1, 1, 0, 2, 0x6050},
      {"more occupied orbitals than there are", 1, 1, 7, 0, 0x6051},
      {"counts at the int limit", 1, 1, INT32_MAX, INT32_MAX, 0x6051},
      {"negative unoccupied count", 1, 1, 1, -1, 0x6052},
      {"more unoccupied orbitals than there are", 1, 1, 1, 7, 0x6053},
      {"criterion 2", 1, 2, 1, 1, kEmdCIActiveSpace},
      {"microstates, criterion -5", 2, -5, 1, 1, kEmdCIActiveSpace},
      {"microstates by energy window", 2, 0, 1, 1, 0x6054},
      {"microstates beyond the orbitals", 2, 1, 1, INT32_MAX, 0x6053},
      // C(12,6)^2 = 853776 microstates: beyond the budget.
      {"853776 microstates", 2, 1, 6, 6, 0x6001},
  };
  const QuantumInfoRecord saved = QuantumInfo;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QuantumInfo = saved;
    QuantumInfo.nCIMethod = c.method;
    QuantumInfo.nCIOrbitalCriterion = c.criterion;
    QuantumInfo.nCIOccupied = c.o;
    QuantumInfo.nCIUnoccupied = c.v;
    ResetCIState();
    ResetCIIntegralState();
    ResetErrorState();
    double state = -1, ground = -1;
    const bool ok = RunInErrorFrame("citest", __LINE__, [&] {
      (c.method == 1 ? SinglyExcitedCIRun : MicrostateCIRun)(eigena.data(), seigena.data(), ca.data(), g.data(),
                                                            indexg.data(), 0, 0, &state, &ground, TotalOrbitals);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(ErrorID(), c.id);
    EXPECT_TRUE(CIijkl.empty() && CIMatrix.empty() && CImicroa.empty() && HFVector.empty());
    EXPECT_EQ(MO4, 0);
    EXPECT_EQ(NumOpenShell, 6);
  }
  QuantumInfo = saved;
}

// The cache refuses an active space beyond the budget before it sets its 32-bit index.
TEST_F(CIRefusals, TheCacheRefusesBeforeItsIndexOverflows) {
  ASSERT_TRUE(Run(5, "ethylene"));
  for (int m : {153, 216, 256, std::numeric_limits<int>::max(), -1}) {
    SCOPED_TRACE(m);
    ResetCIIntegralState();
    ResetErrorState();
    EXPECT_FALSE(RunInErrorFrame("citest", __LINE__, [&] { FillIntegralCache(m, g.data(), false, "citest"); }));
    EXPECT_EQ(ErrorID(), 0x6001u);
    EXPECT_EQ(MO4, 0);
    EXPECT_TRUE(CIijkl.empty());
  }
}

// A CI of thousands of configurations shows its progress while it builds and diagonalises its
// matrix. AM1 ethylene, 5 occupied and 3 unoccupied orbitals: C(8,5)^2 = 3136 determinants of
// 10 electrons in 8 orbitals, solved spin by spin; Weyl's formula (2S+1)/(n+1) C(n+1, N/2-S)
// C(n+1, N/2+S+1) with n = 8, N = 10 gives 1176 singlets, 1512 triplets, 420 quintets and 28
// septets. A small CI (3 + 3 orbitals, 400 determinants) shows none of these lines.
TEST_F(CIRefusals, ALongCIShowsItsProgress) {
  ASSERT_TRUE(Run(5, "ethylene"));
  const QuantumInfoRecord saved = QuantumInfo;
  for (const auto &[o, v, lines] :
       {std::tuple{5, 3,
                   std::vector<std::string>{"Diagonalizing the CI matrix: spin 0.0, 1176 configurations.",
                                            "Diagonalizing the CI matrix: spin 1.0, 1512 configurations.",
                                            "Diagonalizing the CI matrix: spin 2.0, 420 configurations.",
                                            "Diagonalizing the CI matrix: spin 3.0, 28 configurations."}},
        std::tuple{3, 3, std::vector<std::string>{}}}) {
    SCOPED_TRACE(o);
    QuantumInfo = saved;
    QuantumInfo.nCIMethod = 2;
    QuantumInfo.nCIOrbitalCriterion = 1;
    QuantumInfo.nCIOccupied = o;
    QuantumInfo.nCIUnoccupied = v;
    ResetCIState();
    ResetCIIntegralState();
    const std::string before = Texts();
    double state = 0, ground = 0;
    ASSERT_TRUE(RunInErrorFrame("citest", __LINE__, [&] {
      MicrostateCIRun(eigena.data(), seigena.data(), ca.data(), g.data(), indexg.data(), 0, 0, &state, &ground, TotalOrbitals);
    })) << Texts();
    const std::string shown = Texts().substr(before.size());
    std::vector<std::string> progress, blocks;
    std::istringstream in(shown);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Computing the CI matrix: done ", 0) == 0) progress.push_back(line);
      if (line.rfind("Diagonalizing the CI matrix: spin ", 0) == 0) blocks.push_back(line);
    }
    EXPECT_EQ(blocks, lines);
    if (lines.empty()) {
      EXPECT_TRUE(progress.empty());
    } else {
      std::vector<std::string> tenths;
      for (int p = 0; p <= 100; p += 10) tenths.push_back("Computing the CI matrix: done " + std::to_string(p) + "%.");
      // Every tenth at most once and in order, ending at 100 %.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), tenths.back());
      EXPECT_TRUE(std::includes(tenths.begin(), tenths.end(), progress.begin(), progress.end(),
                                [](const std::string &a, const std::string &b) { return std::stoi(a.substr(30)) < std::stoi(b.substr(30)); }));
      EXPECT_GE(progress.size(), 5u);
    }
  }
  QuantumInfo = saved;
}

}  // namespace
}  // namespace ci_test
