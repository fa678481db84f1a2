/*
 * Assigns nine entry points of the motion code to slots of the global seam object, so it must run
 * before anything calls through them; repeating it stores the same values.
 */
#include "semiempirical/motion/install_motion.hpp"

#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/motion/dynamics.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"
#include "semiempirical/motion/optimisers.hpp"

void InstallMotion() {
  ComputeSeam &c = gComputeSeam;
  c.SteepestDescent = SteepestDescent;
  c.FletcherReeves = FletcherReeves;
  c.PolakRibiere = PolakRibiere;
  c.ConjugateDirection = ConjugateDirection;
  c.EigenvectorFollowMain = EigenvectorFollowMain;
  c.SynchTransitEigenvectorFollow = SynchTransitEigenvectorFollow;
  c.Verlet = Verlet;
  c.Langevin = Langevin;
  c.MonteCarlo = MonteCarlo;
}
