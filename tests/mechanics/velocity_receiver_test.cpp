// The start-velocity receiver over an in-process link: triples in messages of at most 682 atoms,
// each pulled by its own request, doubles of the other byte order reversed whole, and a
// non-finite velocity refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/recv_fixture.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"

namespace {

class VelocityReceiver : public recv_test::RecvTest {
 protected:
  void SetUp() override {
    RecvTest::SetUp();
    gEdition = Edition::Mechanics;
    mech::ResetMechanicsState();
  }
  void TearDown() override {
    mech::ResetMechanicsState();
    fByteOrder = 0;
    RecvTest::TearDown();
  }
  // The velocity messages of n atoms as the front end sends them; atom i has (i, -i/2, 1e-3 i).
  static frontend::Script Script(int n, bool foreign, int nanAt = -1) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
      v.push_back(i);
      v.push_back(-0.5 * i);
      v.push_back(i == nanAt ? std::numeric_limits<double>::quiet_NaN() : 1e-3 * i);
    }
    frontend::Script s;
    for (auto &piece : frontend::SplitBlock(EncodeDoubleArray(v, foreign), static_cast<size_t>(XYZ_PER_BLOCK) * 24))
      s.Answer(MSG_DATA, std::move(piece), "velocities");
    return s;
  }
};

TEST_F(VelocityReceiver, TriplesArriveInMessagesOf682AtomsInEitherByteOrder) {
  const int n = 700;
  mech::e_molinfo.natoms = n;
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    fByteOrder = foreign ? 1 : 0;
    std::vector<double> got(3 * n, -99.0);
    const int before = Requests();
    EXPECT_EQ(Receive(Script(n, foreign), [&] { mech::RecvVelocity(got.data()); }), 0u);
    EXPECT_EQ(Requests() - before, 2);  // 682 atoms, then 18
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(got[3 * i], i);
      ASSERT_EQ(got[3 * i + 1], -0.5 * i);
      ASSERT_EQ(got[3 * i + 2], 1e-3 * i);
    }
  }
}

TEST_F(VelocityReceiver, ANonFiniteVelocityIsRefused) {
  mech::e_molinfo.natoms = 5;
  std::vector<double> got(15, 0.0);
  EXPECT_EQ(Receive(Script(5, false, 3), [&] { mech::RecvVelocity(got.data()); }), mech::kEmdMechVelocity);
  const std::vector<std::string> errors = Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "The start velocity of atom 4 is not a finite number.");
  EXPECT_EQ(got[0], 0.0);  // nothing copied before the check
}

}  // namespace
