// The valence electrons of a quantum job, counted as the back ends count them, and the spin
// multiplicities they can take: a request that the back end would refuse for its multiplicity is
// refused before the run, with the multiplicities that fit.
#pragma once
#include <string>
#include <vector>

#include "frontend/job.hpp"

namespace frontend {

// Valence electrons of a neutral atom of element z (1 to 105) as the semi-empirical back ends
// count them (their core charges): the s and p electrons of a main-group element, the s and d
// electrons of a transition metal up to group 11, the s pair of group 12, and every electron
// beyond the noble-gas core from lanthanum to ytterbium (actinium to nobelium); 0 outside 1 to 105.
int ValenceElectrons(int z);
// The valence electrons of the request's quantum atoms (every atom without --qm-atoms) less its charge.
long ValenceElectronCount(const JobRequest &request);
// Highest multiplicity the method's back end takes: 6 for the PELMO edition, 7 otherwise.
int MaxMultiplicity(const MethodInfo &method);
// The multiplicities from 1 to `highest` that `electrons` electrons can take (2S + 1 with
// 2S unpaired electrons: the parity of the count, at most electrons + 1).
std::vector<int> FittingMultiplicities(long electrons, int highest);
// Refuses a semi-empirical or extended-Hueckel request whose multiplicity its electron count
// cannot take (odd electrons as a singlet, an even count as a doublet, more unpaired electrons
// than electrons, a negative count), with one line that gives the count and the multiplicities
// that fit. Other methods pass.
void CheckMultiplicity(const JobRequest &request, const std::string &moleculeName);

}  // namespace frontend
