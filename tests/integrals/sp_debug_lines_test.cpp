// Debug lines of the sp integral code at a non-zero debug level.
#include <gtest/gtest.h>

#include <string>

#include "semiempirical/integrals/nddo_sp_integrals.hpp"
#include "semiempirical/integrals/reduced_overlap.hpp"
#include "sp_test_support.hpp"
#include "spd_test_support.hpp"

namespace {

// Runs the pair integrals, their derivatives and one reduced overlap under a single capture, then
// checks the line total and sample lines against text formatted from the returned arrays.
TEST(SpDebugLines, LocalIntegralsDerivativesAndClosedForms) {
  const auto rc = sptest::MndoRow(6), rh = sptest::MndoRow(1);
  const AtomParams C = sptest::Atom(6, 4, rc.data()), H = sptest::Atom(1, 1, rh.data());
  double ri[22], rcore[8], dx[22], dy[22], dz[22], cx[8], cy[8], cz[8];
  {
    spdtest::TextCapture quiet(0);
    NddoMulIntSp(C, H, 1.1, ri, rcore);
    EXPECT_TRUE(quiet.Lines().empty());
  }
  spdtest::TextCapture capture(1);
  NddoMulIntSp(C, H, 1.1, ri, rcore);
  mndoderivative(C, H, 1.1, 1.0, 0.0, 0.0, ri, dx, dy, dz, rcore, cx, cy, cz);
  double A[20], B[20], table[27] = {};
  ReducedOverlap_sp(1, 1.2, 0.0, 1.4, 6, 1.6, 1.6, table, A, B);
  const std::vector<std::string> lines = capture.Lines();
  // Stops the test here on a wrong total, since the fixed indices below would read past the end.
  // The blocks start at 0, 22 (heading), 23 and 45, 48 lines in all.
  ASSERT_EQ(lines.size(), 22u + 1u + 22u + 3u);
  char want[128];
  std::snprintf(want, sizeof want, "j =   1   ri = %15.7f", ri[0]);
  EXPECT_NE(lines[0].find(want), std::string::npos) << lines[0];
  // ri starts uninitialised, so this last slot must print as a real zero.
  EXPECT_NE(lines[21].find("j =  22   ri =       0.0000000"), std::string::npos) << lines[21];
  EXPECT_NE(lines[22].find("ri[i]  drix[i]  driy[i]  driz[i]  between 6 and 1"), std::string::npos);
  std::snprintf(want, sizeof want, " %15.10f %15.10f %15.10f %15.10f", ri[1], dx[1], dy[1], dz[1]);
  // Derivative rows start at 23, so index 24 pairs with ri[1].
  EXPECT_NE(lines[24].find(want), std::string::npos) << lines[24];
  // Arguments 1 and 6 print one lower, as 0 and 5.
  EXPECT_NE(lines[45].find("overlap: na=0 nb=5 ii=2"), std::string::npos) << lines[45];
}

}  // namespace
