// Puts the optimisers, the transition-state searches, the dynamics and the Monte Carlo run
// behind the task driver's seam.
#pragma once

void InstallMotion();
