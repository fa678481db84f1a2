// Fatal errors, error frames and warnings.
#include <new>
#include <vector>

#include "text_fixture.hpp"

using namespace texts_test;

namespace {

class Errors : public TextTest {
 protected:
  // Counts error texts and leaves warnings out. The tests expect a text to be counted once: a
  // later call sees just what was sent since.
  int ErrorsSent() {
    int n = 0;
    for (const SentText &t : Sent()) n += t.type == MSG_ERROR;
    return n;
  }
};

TEST_F(Errors, AnErrorInsideAFrameShowsOneTextAndReturnsToTheFrame) {
  bool after = false;
  bool ok = RunInErrorFrame("orlondo", 1, [&] {
    // The two arguments fill the numbers in the text. Control leaves the body here, so after stays
    // false.
    _Error(0x6002, int32_t{120}, int32_t{107});
    after = true;
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(after);
  EXPECT_EQ(pehrCur, nullptr);
  // The id can still be read after the frame is gone.
  EXPECT_EQ(ErrorID(), 0x6002u);
  std::string text = ExpectOneSent(MSG_ERROR,
                                   "Atomic number 120 is too high when running the semi-empirical methods.  The "
                                   "allowed maximum atomic number is 107.");
  EXPECT_EQ(File("quenvale.log"), "ErrorPrint!: " + text + " \n");
  // A body that returns normally.
  EXPECT_TRUE(RunInErrorFrame("orlondo", 2, [] {}));
  EXPECT_EQ(pehrCur, nullptr);
}

TEST_F(Errors, ErrorTextsGoToTheBatchFileInBatchMode) {
  StartBatch(3);
  RunInErrorFrame("orlondo", 1, [] { _Error(0x6001); });
  EXPECT_EQ(BatchText(), "This application has exhausted all available memory.\n");
  // The batch file takes the place of the message, it does not come in addition to it.
  EXPECT_TRUE(Sent().empty());
}

TEST_F(Errors, AnAllocationFailureBecomesTheMemoryErrorAndOtherExceptionsTheFatalError) {
  EXPECT_FALSE(RunInErrorFrame("orlondo", 1, [] {
    std::vector<double> v;
    // Asking for more than max_size() throws std::length_error, not std::bad_alloc, and must end
    // in the same memory text.
    v.reserve(v.max_size() + 1);
  }));
  ExpectOneSent(MSG_ERROR, "This application has exhausted all available memory.");
  EXPECT_FALSE(RunInErrorFrame("orlondo", 1, [] { throw std::runtime_error("unexpected"); }));
  ExpectOneSent(MSG_ERROR, "Fatal error encountered, calculation terminating.");
  EXPECT_EQ(pehrCur, nullptr);
  bool ok = RunInErrorFrame("orlondo", 1, [] { throw std::bad_alloc(); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(ErrorID(), kOutOfMemoryEmd);
  ExpectOneSent(MSG_ERROR, "This application has exhausted all available memory.");
}

// A sink that raises a second error while the first one is shown.
void RaisingShow(int fError, const char *text) {
  // Shows the text first and raises afterwards, so one text has gone out when the second error
  // starts.
  ShowMessage(fError, text);
  _Error(0x6201);
}
// A lookup that raises an error itself.
int RaisingLoad(EMD, char *, unsigned) { _Error(0x6200); }

TEST_F(Errors, AnErrorRaisedWhileTheTextIsShownShowsNoSecondText) {
  gTextSeam.ShowText = RaisingShow;
  EMD caught = 0;
  {
    // Opens the frame by hand instead of through RunInErrorFrame, so that the caught error's own
    // id can be read: it must be 0x6001, not the sink's 0x6201.
    ErrorFrame frame("test", 1);
    try {
      _Error(0x6001);
    } catch (const FatalError &e) {
      caught = e.emd;
    }
    EXPECT_TRUE(frame.Handled());
  }
  EXPECT_EQ(caught, 0x6001u);
  EXPECT_EQ(ErrorID(), 0x6001u);
  EXPECT_EQ(ErrorsSent(), 1);
  // Raised from the lookup: nothing is shown, the outer error still reaches the frame.
  gTextSeam.LoadString = RaisingLoad;
  // Both raising hooks are in place now, and the lookup fails before the sink is reached.
  EXPECT_FALSE(RunInErrorFrame("test", 2, [] { _Error(0x6001); }));
  EXPECT_EQ(ErrorsSent(), 0);
}

TEST_F(Errors, SetErrorMessageSilencesTheNextErrorOnly) {
  // Works once: the first error uses it up, and the second run below shows its text again.
  SetErrorMessage(0);
  RunInErrorFrame("test", 1, [] { _Error(0x6001); });
  EXPECT_EQ(ErrorsSent(), 0);
  RunInErrorFrame("test", 1, [] { _Error(0x6001); });
  EXPECT_EQ(ErrorsSent(), 1);
}

TEST_F(Errors, WarningShowsItsTextAndExecutionGoesOn) {
  fSendWarnings = 1;
  int steps = 0;
  EXPECT_TRUE(RunInErrorFrame("test", 1, [&] {
    // Returns 0 and lets the body continue, so steps reaches 1 and no error id is recorded.
    EXPECT_EQ(Warning(0x5060, int32_t{-12}, 250.5), 0);
    ++steps;
  }));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(ErrorID(), 0u);
  ExpectOneSent(MSG_WARNING,
                "Step -12: Large Gradient: 250.500000\nSimulation may be unstable.\nTry smaller time step, lower "
                "temperature or better starting geometry.");
}

TEST_F(Errors, ErrorHandledPassesAnErrorOnOrFinishesIt) {
  // Not handled: the error goes on to the outer frame.
  ErrorFrame outer("outer", 1);
  bool reachedOuter = false;
  try {
    ErrorFrame inner("inner", 2);
    try {
      _Error(0x6070);
    } catch (const FatalError &) {
      // Passes the error to the outer frame by throwing from inside this handler; the next line
      // runs only if it came back.
      ErrorHandled(0);
      ADD_FAILURE() << "ErrorHandled(0) returned";
    }
  } catch (const FatalError &e) {
    reachedOuter = true;
    EXPECT_EQ(e.emd, 0x6070u);
  }
  EXPECT_TRUE(reachedOuter);
  // The inner frame is gone, but outer is still open and is now the one holding the error.
  EXPECT_NE(pehrCur, nullptr);
  EXPECT_TRUE(outer.Handled());
  EXPECT_EQ(ErrorID(), 0x6070u);
  // Handled: the recorded id is cleared once no frame has an error.
  ErrorHandled(1);
  EXPECT_EQ(pehrCur, nullptr);
  EXPECT_EQ(ErrorID(), 0u);
  EXPECT_EQ(FPreviousErrorCond(), 0);
}

TEST_F(Errors, WithoutAFrameTheTextIsShownAndTheProcessEndsWithStatus3) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The statement runs in a child process. What it changes in memory is lost to this one, so the
  // text and the log read below must have left the child before it ended.
  EXPECT_EXIT(_Error(0x6033), testing::ExitedWithCode(kNoFrameExitStatus), "");
  std::string text =
      ExpectOneSent(MSG_ERROR, "Sorry, vibrational analysis is not available for a system with only one atom.");
  EXPECT_EQ(File("quenvale.log"), "ErrorPrint!: " + text + " \n");
  // ErrorHandled with no frame is an assertion failure: id 0, an empty text, then the end.
  EXPECT_EXIT(ErrorHandled(1), testing::ExitedWithCode(kNoFrameExitStatus), "");
  ExpectOneSent(MSG_ERROR, "");
}

TEST_F(Errors, BatchTextIsFlushedBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Opened before the child starts, which inherits the batch state and writes to the same file.
  StartBatch(4);
  EXPECT_EXIT(
      {
        LogPrint("before");
        _Error(0x6001);
      },
      testing::ExitedWithCode(kNoFrameExitStatus), "");
  // Both lines in order: the earlier print is not lost when the process ends.
  EXPECT_EQ(BatchText(), "before\nThis application has exhausted all available memory.\n");
}

}  // namespace
