// The plot planes of a finished job, behind a seam: the plot code lies above the frame, and the
// program fills the slot before the job starts (InstallComputation). With the slot empty a job
// that asks for a plot ends with a text saying this build has no plots.
#pragma once

inline int (*gSendGraphSeam)() = nullptr;
