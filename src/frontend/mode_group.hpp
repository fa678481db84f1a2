// The point group the vibrations' symmetry labels belong to. The modes are computed with the
// nuclei's masses, and isotopes of one element at places the molecule's symmetry relates (CH3D,
// benzene-1,4-d2) lower their group below the molecule's; the back ends label the modes in it
// and name only the molecule's group, so the front end finds the lower one with the same search.
#pragma once
#include <string>

#include "frontend/molecule.hpp"

namespace frontend {

// The group of m's atoms (as the back ends name it: "C3V", "D2H") where isotopes of one element
// lower it below the group m has with one mass per element; "" where they do not.
std::string ModesPointGroupBelowMolecule(const InputMolecule &m, std::string *moleculeGroup);

}  // namespace frontend
