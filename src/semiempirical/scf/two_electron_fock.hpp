// The two-electron part of one spin's Fock matrix, from given densities: for the searches that
// rank densities of their own and for the orbital response of the gradient.
#pragma once

// G := the two-electron part of the Fock matrix of one spin of the job's family, the core left
// out, for the total density Dtot and this spin's density Dspin (the other spin's density
// Dtot - Dspin); T x T each, one node. Linear in the densities. Reads the SCF's integral store;
// the atom populations that the NDDO one-centre terms read are those of Dtot during the call and
// are restored after.
void TwoElectronFock(const double *Dtot, const double *Dspin, double *G);
