// Per-job state of the analytic gradient: the work arrays that FormMyGradient allocates for the
// duration of one gradient and hands to its term routines, and the slots through which the
// gradient reaches the terms that the CNDO/INDO/ZINDO integrals and the classical point charges
// provide.
//
// Accumulators (ax, ay, az below): one double per task position of the node, index = position -
// iatbegin. Densities: LocalOrbitals rows by TotalOrbitals columns, element (r, c) at r * T + c.
#pragma once
#include <vector>

// Partner-block work matrices of the core-Hamiltonian derivatives (empty outside a gradient):
// NDDO family v x MaxLocalOrbitals doubles each (v = 9 for MNDO, PM3 and MNDO/d, else 4), the
// CNDO/INDO/ZINDO family MaxLocalOrbitals doubles each.
inline std::vector<double> dhdx, dhdy, dhdz;

// What the gradient calls of the subsystem of the CNDO/INDO/ZINDO integrals and point charges.
// A slot that a job needs and finds empty stops the job with the fatal error that names the
// missing step; the gradient is never left silently without a term.
struct GradientSeams {
  // Core-Hamiltonian (electron-core and one-centre) derivatives of CNDO, INDO, ZINDO/1 and of
  // ZINDO/S: add to the accumulators and fill gx, gy, gz (TotalOrbitals-wide matrices of the
  // derivatives of the gamma integrals with respect to the row atom, hartree/bohr).
  void (*CoreDerivatives)(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy,
                          double *gz) = nullptr;
  void (*INDOSCoreDerivatives)(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy,
                               double *gz) = nullptr;
  // The attraction between the quantum atoms and the classical point charges of a mixed model,
  // one routine per method family: CNDO/INDO, ZINDO/1, ZINDO/S, the NDDO methods and MINDO/3.
  void (*ClassicalCoreDerivative)(const double *ptot, double *ax, double *ay, double *az) = nullptr;
  void (*INDO1ClassicalCoreDerivative)(const double *ptot, double *ax, double *ay, double *az) = nullptr;
  void (*INDOSClassicalCoreDerivative)(const double *ptot, double *ax, double *ay, double *az) = nullptr;
  void (*NNDOClassicalCoreDerivative)(const double *ptot, double *ax, double *ay, double *az) = nullptr;
  void (*MINDO3ClassicalCoreDerivative)(const double *ptot, double *ax, double *ay, double *az) = nullptr;
};
inline GradientSeams gGradientSeams;

// Returns the work arrays to their state at process start (the slots stay as installed).
inline void ResetGradientState() {
  std::vector<double>().swap(dhdx);
  std::vector<double>().swap(dhdy);
  std::vector<double>().swap(dhdz);
}
