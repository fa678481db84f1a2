// What the task driver calls of the subsystems built on the frame (set-up, SCF, optimisers,
// transition-state searches, dynamics, vibrations): one table of functions that the program
// fills before the job starts (InstallComputation). The frame library lies below all of them,
// so it reaches them only through this table. A slot left empty is a step this build does not
// have: the driver ends the job with a fatal error that names it, never with a silent success.
#pragma once

struct ComputeSeam {
  // Set-up of the received job; returns LocalOrbitals.
  int (*maincalc)() = nullptr;
  // One complete SCF at the working geometry, with its CI, gradient and results.
  int (*scfiter)() = nullptr;
  // Optimisers and searches, each with the RMS-gradient limit and the cycle limit.
  int (*SteepestDescent)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  void (*FletcherReeves)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  void (*PolakRibiere)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  void (*EigenvectorFollowMain)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  int (*ConjugateDirection)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  void (*SynchTransitEigenvectorFollow)(double rRmsGradientLimit, int nMaxCycles) = nullptr;
  // Molecular dynamics, Langevin dynamics and Monte Carlo runs; they send their own reports.
  void (*Verlet)() = nullptr;
  void (*Langevin)() = nullptr;
  void (*MonteCarlo)() = nullptr;
  // Vibrational analysis: force constants, normal modes, IR intensities.
  void (*VibrationAnalysis)() = nullptr;
};
inline ComputeSeam gComputeSeam;
