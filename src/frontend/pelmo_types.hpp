// Atom types of the PELMO edition for the atoms of an input molecule. The PELMO back end reads its
// parameters per atom type; the type of an atom is its 0-based index in the installation's
// atom-type file (data/pelmo/runfiles/amber3.par), picked here from the element and the number
// of bonded neighbours.
#pragma once
#include <string>
#include <vector>

#include "frontend/molecule.hpp"

namespace frontend {

// Types of the atom-type file, in file order.
int PelmoTypeCount();
const char *PelmoTypeName(int type);

// Type index of an atom of element z with `neighbours` bonded neighbours; -1 when the element
// has no PELMO type (the edition covers H, C, N, O, F, P, S, Cl, Br and I).
int PelmoTypeOf(int z, int neighbours);

// Type index of every atom of the molecule (bonds as found by FindBonds); throws
// std::runtime_error naming the first atom whose element has no PELMO type.
std::vector<int> PelmoAtomTypes(const InputMolecule &m);

}  // namespace frontend
