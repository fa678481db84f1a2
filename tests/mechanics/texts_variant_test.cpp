// This program's variants of the shared texts: its own message table, status lines only at status
// level 1, log lines in batch mode whatever the log level, debug lines without a level test.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "frame/scratch_dir.hpp"

namespace {

class MechanicsTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    gEdition = Edition::Mechanics;
    ResetTextState();
    // In the test process's own directory: ctest runs the tests of this file side by side.
    path_ = testing_support::ScratchFilePath("mechanics_texts.txt");
    std::snprintf(szLogPath, sizeof szLogPath, "%s", path_.c_str());
    ComputeMode = 1;
    StartOutput();
  }
  void TearDown() override {
    ResetTextState();
    gEdition = Edition::Pelmo;
  }
  std::string Batch() {
    EndOutput();
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path_;
};

TEST_F(MechanicsTexts, OwnTableAndSinkGates) {
  char text[256];
  EXPECT_GT(LoadString(hinsThis, 0x1035, text, sizeof text), 0);
  EXPECT_STREQ(text, "Starting Varmex calculation for %s version %s");
  EXPECT_EQ(LoadString(hinsThis, 0x6000, text, sizeof text), 0);  // a semi-empirical id
  EXPECT_STREQ(text, "");
  EXPECT_GT(LoadString(hinsThis, 0xf100, text, sizeof text), 0);
  EXPECT_STREQ(text, "Basic Type Carbon with symbol 'C4' missing.");

  fLogging = 0;
  Log(0x3000, 7);             // batch mode: written although logging is off
  WillStatusPrint = 2;
  Status(0x1035, "A", "B");   // status level 2: nothing
  WillStatusPrint = 1;
  Status(0x1035, "LINUX/i386", "8.0");
  debug = 0;
  DebugPrint("debug line");   // no level test
  EXPECT_EQ(Batch(),
            "Invalid atom type for atom 7.\n"
            "Starting Varmex calculation for LINUX/i386 version 8.0\n"
            "debug line\n");
}

TEST_F(MechanicsTexts, MatrixRowsOfSixValuesTwoBlanksApart) {
  fLogging = 0;  // batch mode logs anyway
  // 2 x 7, column-major: element (i, j) = 10 i + j.
  double m[14];
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 2; ++i) m[i + 2 * j] = 10.0 * i + j;
  PrintMatrix(m, 2, 7);
  EXPECT_EQ(Batch(),
            "   0.000000     1.000000     2.000000     3.000000     4.000000     5.000000\n"
            "  10.000000    11.000000    12.000000    13.000000    14.000000    15.000000\n"
            "\n"
            "   6.000000\n"
            "  16.000000\n");
}

}  // namespace
