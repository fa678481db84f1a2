// A scratch directory that cannot be made fails the test that asked for it, with the reason, and
// hands back no path to write under.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "frame/scratch_dir.hpp"

TEST(ScratchDirectories, OneThatCannotBeMadeFailsTheTestWithTheReason) {
  // A tag under a directory that does not exist: mkdtemp fails with ENOENT.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(testing_support::ScratchPath("missing/dir"), std::runtime_error),
                          "No such file or directory");
}

// The program works in its scratch directory, so that a text file a job in the process writes
// into the working directory lands under TMPDIR and goes with it.
TEST(ScratchDirectories, TheProgramWorksInItsScratchDirectory) {
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), testing_support::ScratchRoot::Get().path()));
}
