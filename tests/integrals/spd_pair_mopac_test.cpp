// Two-centre two-electron blocks of pairs with d orbitals against MOPAC 22 (MNDO/d).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "semiempirical/integrals/nddo_spd_pair.hpp"
#include "spd_test_support.hpp"

namespace {

using spdtest::Atom;

// This selector is passed unchanged to each NDDO2Cen2EleSPD call, so all three molecules are
// compared under the same method.
constexpr int kMndoD = 10;

// Counts unordered orbital pairs: one s orbital gives 1, nine orbitals give 9 * 10 / 2 = 45.
int DistCount(int Z) { return Z == 1 ? 1 : 45; }

// Compares every two-centre block of a MOPAC output with ours. MOPAC's block of the pair (i, j),
// j < i, holds atom i's distributions outer.
void CompareWithMopac(const std::string &name, double tol) {
  const spdtest::MopacOutput m = spdtest::ReadMopac(std::string(ORLO_SOURCE_DIR) + "/tests/integrals/fixtures/" + name);
  ASSERT_FALSE(m.Z.empty()) << name;
  size_t pos = 0;
  double worst = 0.0;
  for (size_t i = 0; i < m.Z.size(); ++i) {
    for (size_t j = 0; j <= i; ++j) {
      const int ni = DistCount(m.Z[i]), nj = DistCount(m.Z[j]);
      // Checked before the block is read, so a truncated listing stops the test here instead of
      // indexing past m.w.
      ASSERT_LE(pos + ni * nj, m.w.size());
      if (i != j && (m.Z[i] != 1 || m.Z[j] != 1)) {  // pairs with a d atom
        const spdtest::TestAtom &A = Atom(m.Z[i]), &B = Atom(m.Z[j]);
        // 2025 is 45 * 45, the block of two atoms with d orbitals; smaller blocks fill just the
        // front.
        std::vector<double> block(2025, 0.0);
        double e1b[45], e2a[45], M[132], core = 0.0;
        int offset = 0;
        NDDO2Cen2EleSPD(kMndoD, A.ap, B.ap, m.xyz[i].data(), m.xyz[j].data(), &offset, &core, e1b,
                        e2a, block.data(), M, -1);
        EXPECT_EQ(offset, ni * nj);
        for (int a = 0; a < ni; ++a)
          for (int b = 0; b < nj; ++b) {
            // MOPAC orders the d orbitals differently. Its distribution 10 is orbital 4 with
            // orbital 0, which map to 7 and 0, giving our index 7 * 8 / 2 + 0 = 28.
            const int oa = ni == 1 ? 0 : spdtest::FromMopacDist(a);
            const int ob = nj == 1 ? 0 : spdtest::FromMopacDist(b);
            const double ours = block[oa * nj + ob], theirs = m.w[pos + a * nj + b];
            worst = std::fmax(worst, std::fabs(ours - theirs));
            EXPECT_NEAR(ours, theirs, tol) << name << " pair " << i + 1 << "," << j + 1
                                           << " MOPAC distributions " << a << "," << b;
          }
      }
      // Advances for skipped pairs too, since the listing also holds the one-atom and H-H blocks.
      pos += ni * nj;
    }
  }
  EXPECT_EQ(pos, m.w.size());
  std::printf("%s: largest difference %.5f eV\n", name.c_str(), worst);
}

TEST(SpdPairMopac, HydrogenChloride) { CompareWithMopac("mndod_hcl.out", 1e-3); }
TEST(SpdPairMopac, Silane) { CompareWithMopac("mndod_sih4.out", 1e-3); }
TEST(SpdPairMopac, Dichlorine) { CompareWithMopac("mndod_cl2.out", 1e-3); }

}  // namespace
