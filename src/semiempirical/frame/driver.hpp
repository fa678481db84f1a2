// The task driver and the eigenvector sender, as main calls them. The driver runs the job that
// main has received inside the job's only error frame: the set-up, the computation its
// calculation type asks for (through the compute seam), and then the results, sent to the
// front end in interactive mode or written to the export file in batch mode. The eigenvector
// sender sends the orbital coefficients after an interactive job when the settings ask for them.
#pragma once
#include <cstdint>

#include "lib/util/error.hpp"
#include "semiempirical/frame/senders.hpp"

// Set by the driver when a batch transition-state search has sent its Hessian results over the
// link: the batch run must not be wound up as usual.
inline int32_t fSkipBatchTermination = 0;

// A computation step that this build of the program does not have (the step's name).
inline constexpr EMD kEmdStepUnavailable = 0x6125;
// A vibrational analysis that reuses a force matrix where none has been computed.
inline constexpr EMD kEmdNoForceMatrix = 0x6080;
// An optimisation or search whose RMS-gradient limit is negative or not a finite number (the
// text is shown by the driver itself).
inline constexpr EMD kEmdGradientLimit = 0x612a;

void OrloNDO();

// Returns the driver's own state to its state at process start.
inline void ResetDriverState() { fSkipBatchTermination = 0; }
