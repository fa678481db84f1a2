// The fuzz targets' harness: runs a piece of a back end in-process on a fuzzer input, the way
// the program runs it, and returns the process state to where it started.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A fresh private directory (made at the first call). While a guarded body runs, a file the back
// end reads by a relative name is read from here, as if it were the working directory; the
// working directory itself is left alone, since libFuzzer writes its corpus and findings there.
const std::string &ScratchDir();

// Runs body inside an error frame, with exit() returning here: a fatal error and every end of
// the process the link or the receivers take (a closed or broken link) end body alone.
// While body runs, a file opened for writing by an absolute name or one with ".." is refused, and
// any other is opened on /dev/null, so that nothing is written anywhere during a long run.
void RunGuarded(void (*body)());

// Runs body as a back end's reception: the link's descriptor reads data as the byte stream the
// front end sent (headers and bodies), and what the back end sends goes nowhere.
void RunOverLink(const uint8_t *data, size_t size, void (*body)());

// Returns the link, the error state and the texts' state to process start.
void ResetCommon();

}  // namespace fuzz
