#include "semiempirical/setup/molein.hpp"

#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/atom_params.hpp"

void molein() {
  szErrorFileGlobal = "molein";
  CheckMolecule();
  // The types and atomic numbers have passed their checks: the rows can be resolved.
  ResolveAtomParams();
  CheckParameters();
  const double coreSum = BuildOrbitalTables();
  CountElectrons(coreSum);
}
