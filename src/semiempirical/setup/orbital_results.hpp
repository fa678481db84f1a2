// The orbital results sent to the front end (energies, occupations, storage order, populations,
// symmetry labels), allocated by the set-up with ResultBuffer entries each: alpha orbitals, then
// beta orbitals for UHF.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct OrbitalResults {
  std::vector<double> eigenvalues;   // eV
  std::vector<double> occupancies;
  std::vector<int32_t> order;        // storage index of the orbital at each position
  std::vector<double> populations;   // gross orbital populations
  std::vector<std::array<char, 4>> labels;  // symmetry labels
  std::vector<int32_t> symnumbers;   // running number within the irreducible representation
  char pointgroup[4] = {};
};

inline OrbitalResults e_MAOResults;
inline OrbitalResults *const MAOResults = &e_MAOResults;

// Fills occupancies from the electron counts: RHF 2 for doubly and 1 for singly occupied levels
// (-1 for the highest with the next-lowest state), UHF 1 per alpha and -1 per beta electron.
// Leaves them as they are after a microstate CI on the final output.
void MOOccupancies();

inline void ResetOrbitalResults() { e_MAOResults = OrbitalResults{}; }
