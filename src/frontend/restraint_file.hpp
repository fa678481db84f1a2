// Restraints for orlorun from a small text file, one per line ('#' starts a comment; atoms are
// numbered from 1 in the molecule's order; lengths in Angstrom, angles in degrees, force
// constants k in kcal/(mol A^2) or kcal/(mol rad^2), the energy k (x - x0)^2):
//   tether   ATOM X Y Z K
//   distance A B R K
//   angle    A B C THETA K      (B the vertex)
//   torsion  A B C D PHI K
#pragma once
#include <string>

#include "frontend/job.hpp"

namespace frontend {

// Largest force constant taken and most restraints in one file.
inline constexpr double kMaxRestraintConstant = 1e6;
inline constexpr size_t kMaxRestraints = 10000;

// The restraints of the file for a molecule of natoms atoms, as the back ends receive them
// (0-based atoms, angles in radians). Throws std::runtime_error with one line naming the file,
// the line and what is wrong.
RestraintLists ReadRestraintFile(const std::string &path, size_t natoms);

}  // namespace frontend
