// Fills the task driver's compute seam with the computation steps this program has; the
// programs call it before anything else of the job.
#pragma once

void InstallComputation();
