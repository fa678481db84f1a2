// A fixture for the mechanics back end's unit tests: the mechanics edition with fresh per-job
// state, the error and warning texts captured instead of shown, and fatal errors caught.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "mechanics/mechanics_state.hpp"

namespace mech_test {

// The texts shown since the test began, "E:" before an error, "W:" before a warning.
inline std::vector<std::string> gShown;
inline void CaptureText(int fError, const char *text) { gShown.push_back(std::string(fError ? "E:" : "W:") + text); }

class MechanicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEdition = Edition::Mechanics;
    ResetErrorState();
    mech::ResetMechanicsState();
    saved_ = gTextSeam;
    gTextSeam.ShowText = CaptureText;
    gShown.clear();
  }
  void TearDown() override {
    gTextSeam = saved_;
    mech::ResetMechanicsState();
    ResetErrorState();
    gEdition = Edition::Pelmo;
  }
  // Runs body in an error frame; returns the id of the fatal error, 0 when none.
  template <class F>
  EMD FatalOf(F &&body) {
    ErrorFrame frame("test");
    try {
      body();
    } catch (const FatalError &e) {
      return e.emd;
    }
    return 0;
  }
  TextSeam saved_;
};

}  // namespace mech_test
