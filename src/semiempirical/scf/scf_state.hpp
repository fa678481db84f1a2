// The per-job state of the SCF as a whole, returned to its state at process start in one call:
// the results, the seams' shared values, the level-shift memories and the driver's scratch.
#pragma once

void ResetScfState();
