// Fock matrix of ZINDO/1 and ZINDO/S for one spin, hartree: F holds the core Hamiltonian on entry;
// ptot is the total density and Psame the density of F's spin; g the gamma matrix. Matrices:
// LocalOrbitals rows of n columns, row = local orbital, column = global orbital.
#pragma once

// Adds the two-centre exchange (-Psame gamma) and Coulomb (ptot diagonal times gamma) terms and
// the full one-centre terms of every task atom.
void FormZINDOFock(double *F, const double *ptot, const double *Psame, const double *g, int n);
// Adds the one-centre terms sum over the atom's orbitals of ptot(la, si) (mu nu|la si) -
// Psame(la, si) (mu la|nu si).
void ZINDOOneCenterFock(double *F, const double *ptot, const double *Psame, const double *g, int n);
// The start Fock matrix of a task: its diagonal becomes hdiag / 2 plus 1e-7 on orbitals 1, 2,
// minus on 3, 4, plus on 5, 6 and so on (1-based global numbers).
void GuessZINDOFock(const double *hdiag, double *F, int n);
