// The computation steps of the semi-empirical programs behind the task driver's seam. A step
// whose subsystem is not part of the build stays empty, and the driver stops a job that needs
// it with a text that says so.
#include "semiempirical/ndo/install_computation.hpp"

#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/ci/ci_state_density.hpp"
#include "semiempirical/frame/compute_seam.hpp"
#include "semiempirical/frame/plot_seam.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/gradient/half_electron_gradient.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/motion/install_motion.hpp"
#include "semiempirical/properties/plot_planes.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/maincalc.hpp"

void InstallComputation() {
  ComputeSeam &c = gComputeSeam;
  c.maincalc = maincalc;
  // Every SCF of a job; one whose CI follows a root reports that root's charges and dipole.
  c.scfiter = ScfReportingFollowedRoot;
  c.VibrationAnalysis = VibrationAnalysis;
  // Plot planes of orbitals, densities and the electrostatic potential after an interactive job.
  gSendGraphSeam = SendGraph;
  // Point groups and the symmetry labels of orbitals and normal modes.
  gScfSeams.SymmetrizeMolOrbsVibs = FormSymmetryLabels;
  // The CNDO/INDO/ZINDO integrals, core Hamiltonians and Fock matrices, and the classical point
  // charges of every method family.
  InstallGammaFamily();
  // The molecular-orbital integrals of the half-electron correction and the CI.
  InstallCIIntegrals();
  // Singly excited and microstate CI after the SCF.
  InstallCI();
  // The analytic gradient and the restraint terms of every SCF.
  InstallGradient();
  // The analytic gradient of the half-electron correction.
  InstallHalfElectronGradient();
  // The optimisers, the dynamics and the Monte Carlo run.
  InstallMotion();
  // The gradient terms of the CNDO/INDO/ZINDO core Hamiltonians and of the classical charges.
  GradientSeams &d = gGradientSeams;
  d.CoreDerivatives = CoreDerivatives;
  d.INDOSCoreDerivatives = INDOSCoreDerivatives;
  d.ClassicalCoreDerivative = ClassicalCoreDerivative;
  d.INDO1ClassicalCoreDerivative = INDO1ClassicalCoreDerivative;
  d.INDOSClassicalCoreDerivative = INDOSClassicalCoreDerivative;
  d.NNDOClassicalCoreDerivative = NNDOClassicalCoreDerivative;
  d.MINDO3ClassicalCoreDerivative = MINDO3ClassicalCoreDerivative;
}
