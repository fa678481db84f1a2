// The orientation of a degenerate level split between the doubly and singly occupied orbitals
// of a restricted open shell (half-electron).
#pragma once

#include "semiempirical/scf/scf_driver.hpp"

// After the settled run `found` (its orbitals in place, in energy order) of a restricted open
// shell: for each soft pair of a doubly occupied orbital next to the open shell and a singly
// occupied one (the components of a degenerate level, which turn into each other at almost no
// cost), runs the SCF cycles from the orbitals turned within the pair by a few angles, each
// settled by `settle`, and leaves in place the solution of lowest SCF energy; returns its
// outcome (`found`, put back in place, when none is lower).
//
// The orientations of such a level have SCF energies a few 0.01 kcal/mol apart (the methyl
// quartet at D3h), and its half-electron corrections 0.2 kcal/mol apart. The symmetric geometry
// also holds the orientations where the SCF energy is highest, stationary by symmetry alone,
// which the settling cannot leave and no geometry near it keeps: the SCF's own variational
// energy chooses, and the reported energy is then that of the solution its neighbours reach.
ScfOutcome LowestOrientation(const ScfOutcome &found, ScfOutcome (*settle)(const ScfOutcome &));
