// Direct minimisation of a restricted SCF energy over rotations of the orbitals, for the open
// shells whose cycles cannot converge: near a degenerate level the energy hardly changes along
// the rotation of the singly occupied orbital into its partner, and the diagonalisation moves
// along that direction by steps far shorter than the way to the minimum.
#pragma once
#include <functional>
#include <vector>

// The energy (method unit) of the density P (T x T, column-major) of a restricted run, P being
// half the total density, with its Fock matrix written to F: the energy's derivative by P is 2 F.
using OrbitalEnergy = std::function<double(const double *P, double *F)>;

struct DescentOutcome {
  double E = 0;         // energy at the orbitals returned
  int evaluations = 0;  // energies formed
  bool converged = false;
};

// Rotates the orbitals C (T x T, column-major, orbital k in column k) to a minimum of the energy
// of the density sum_k w[k] C(:, k) C(:, k)^T, by quasi-Newton (L-BFGS) steps over the rotations
// between orbitals of different weight, preconditioned by the orbital-energy gaps. Stops when the
// energy still to gain is below `tolerance` and the derivative is small, or (unconverged) after
// maxEvaluations energies or once the energy has fallen by more than `reach`; writes the density
// of the orbitals returned to P and its Fock matrix to F. Energies are in the method's unit, of
// which `hartree` make one hartree.
DescentOutcome DescendOrbitals(double *C, const std::vector<double> &w, int T, double *P, double *F,
                               int maxEvaluations, double tolerance, double hartree, double reach,
                               const OrbitalEnergy &energy);

// Turns the orbitals C by Newton steps to the nearest point where the energy's derivative by
// the rotations vanishes, be it a minimum or a saddle. Converged when its largest element is
// below 1e-9 hartree per radian within maxEvaluations energies and with the energy within
// `reach` (method unit) of the one it started from; P and F as for DescendOrbitals.
DescentOutcome ConvergeOrbitals(double *C, const std::vector<double> &w, int T, double *P, double *F,
                                int maxEvaluations, double hartree, double reach, const OrbitalEnergy &energy);
