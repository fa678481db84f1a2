// Every test program works in its own scratch directory under TMPDIR. A job run in the process
// writes the back end's text files (quenvale.log, debug.out) into the working directory, as the
// back end does in the one its front end makes for it; there they are removed with the
// directory when the program ends instead of collecting in the build tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/scratch_dir.hpp"

namespace {

class ScratchWorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override { std::filesystem::current_path(testing_support::ScratchRoot::Get().path()); }
};

[[maybe_unused]] ::testing::Environment *const kScratchWorkingDirectory =
    ::testing::AddGlobalTestEnvironment(new ScratchWorkingDirectory);

}  // namespace
