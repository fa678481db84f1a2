// Plot planes of a finished extended-Hueckel job: the total electron density, the amplitude of
// one orbital or its square, or the spin density, on the stack of planes the quantum settings
// describe (bohr), each plane sent as one plot grid block in the wire's byte order. The grid walk,
// the Slater functions, the checks of the settings and the block sender are the plot code of the
// semi-empirical back ends.
//
// The basis is not orthogonal: the densities are sum over mu, nu of D(mu, nu) phi_mu phi_nu with
// every element of the density matrix, one-centre and two-centre, so that the total density
// integrates to the valence electron count. The f functions of this basis are the negatives of the
// plot's f functions (their angular forms are z(5z^2 - 3r^2), ... against z(3r^2 - 5z^2), ...),
// which the values here take into account. The electrostatic potential is not available: a plane
// of it is all zeros after a warning.
#pragma once
#include <cstddef>

#include "semiempirical/properties/plot_planes.hpp"

namespace eht {

// Value of basis orbital k (0-based) of the job at the point pt (bohr); contractions whose second
// coefficient is at most tiny in size use the first exponent alone.
double EhtBasisValue(const PlotPlane &plane, size_t k, const double *pt, double tiny = 0.0);

int EhtFormOrbital(const PlotPlane &plane, int fSquare, double *grid);
int EhtFormRho(const PlotPlane &plane, double *grid);
int EhtFormSpinRho(const PlotPlane &plane, double *grid);
int EhtFormPotential(const PlotPlane &plane, double *grid);

// Computes and sends every plane the quantum settings ask for; a job without results, settings
// out of range and values that are not finite end in a fatal error with a text.
int SendEhtGraph();

}  // namespace eht
