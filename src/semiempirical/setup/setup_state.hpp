// The whole per-job state of the set-up, returned to its state at process start in one call.
#pragma once

void ResetSetupState();
