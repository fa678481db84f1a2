// Core-Hamiltonian derivatives of the CNDO/INDO/ZINDO family (hartree/bohr): the gradient of the
// electron-core attraction terms contracted with the density diagonal, and the Cartesian
// derivatives of every two-centre gamma integral for the two-electron gradient.
//
// ptot: total density (LocalOrbitals rows of TotalOrbitals columns). ax, ay, az: one value per
// task position of the node (index position - iatbegin), added to. gx, gy, gz: LocalOrbitals x
// TotalOrbitals matrices; element (mu, nu), mu on a task atom A and nu on another atom B, gets
// d gamma(mu, nu) / dx_A (y, z); same-atom blocks and pairs closer than 0.001 bohr get 0.
#pragma once

// CNDO, INDO and ZINDO/1: derivatives of the Slater s-density gammas.
void CoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy, double *gz);
// ZINDO/S: derivatives of the Mataga-Nishimoto gammas.
void INDOSCoreDerivatives(const double *ptot, double *ax, double *ay, double *az, double *gx, double *gy,
                          double *gz);
