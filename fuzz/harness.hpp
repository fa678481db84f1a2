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

// The mutator of the link targets' inputs (a stream of framed messages). Most calls leave the
// mutation to libFuzzer's own; the others pick one message whose header frames it and give its
// body another length (one byte less or more, none, a random cut or extension) or let libFuzzer
// mutate the body alone, rewriting the header's length either way, so that every block reaches
// its receiver with a length other than the one it needs while the stream stays in frame.
size_t MutateLinkStream(uint8_t *data, size_t size, size_t maxSize, unsigned seed);

// Returns the link, the error state and the texts' state to process start.
void ResetCommon();

}  // namespace fuzz
