// The computation steps of the semi-empirical programs behind the task driver's seam. A step
// whose subsystem is not part of the build stays empty, and the driver stops a job that needs
// it with a text that says so.
#include "semiempirical/ndo/install_computation.hpp"

#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/setup/maincalc.hpp"

void InstallComputation() {
  ComputeSeam &c = gComputeSeam;
  c.maincalc = maincalc;
  c.scfiter = scfiter;
  // The molecular-orbital integrals of the half-electron correction and the CI.
  InstallCIIntegrals();
  // The analytic gradient and the restraint terms of every SCF.
  InstallGradient();
  // Not yet part of the build: the optimisers and searches, the dynamics and Monte Carlo runs
  // (SteepestDescent, FletcherReeves, PolakRibiere, EigenvectorFollowMain, ConjugateDirection,
  // SynchTransitEigenvectorFollow, Verlet, Langevin, MonteCarlo) and VibrationAnalysis.
}
