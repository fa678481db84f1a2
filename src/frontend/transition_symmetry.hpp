// The symmetry of an allowed electronic transition from a totally symmetric ground state: the
// irreducible representation its transition dipole belongs to, in the molecule's point group.
#pragma once
#include <string>

#include "frontend/molecule.hpp"

namespace frontend {

// The label (Mulliken's conventions: "A1", "B2", "B1u", "A'", "A\"", ...) of a transition dipole
// (any unit, in the frame of m's coordinates) in the abelian point group named as the back end
// names it ("C1", "CI", "CS", "C2", "C2H", "C2V", "D2", "D2H"); "" when it cannot be told: another
// group, a dipole of zero length or not along a symmetry axis, axes that the conventions leave open;
// then *why, when given, says which.
// The symmetry elements are found among the molecule's principal axes of inertia.
std::string TransitionSymmetry(const InputMolecule &m, const std::string &pointGroup, const double dipole[3],
                               std::string *why = nullptr);

}  // namespace frontend
