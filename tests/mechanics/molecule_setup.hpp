// The term fixture's set-up of a reference molecule, driven by hand from a test of another
// fixture (a sender test over a link to ourselves).
#pragma once
#include "mechanics/term_fixture.hpp"

namespace mech_test {

struct MoleculeSetUp : TermTest {
  void TestBody() override {}
  using TermTest::SetUp;
  using TermTest::SetUpReference;
  using TermTest::TearDown;
};

}  // namespace mech_test
