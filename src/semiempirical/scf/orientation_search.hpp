// The orientation of a degenerate level split between the doubly and singly occupied orbitals
// of a restricted open shell (half-electron).
#pragma once

#include "semiempirical/scf/scf_driver.hpp"

// After the settled run `found` (its orbitals in place, in energy order) of a restricted open
// shell: for each soft pair of a doubly occupied orbital next to the open shell and a singly
// occupied one (the components of a degenerate level, which turn into each other at almost no
// cost), runs the SCF cycles from the orbitals turned within the pair by a few angles (a turn
// whose cycles come back to `found` stops there), each settled by `settle` (in CNDO/INDO/ZINDO;
// the NDDO family takes what the cycles reach, see the source), and leaves in place
// the solution of lowest SCF energy (in the NDDO family, of lowest SCF energy plus half-electron
// correction, the energy it reports); returns its outcome (`found`, put back in place, when none
// is lower).
//
// The orientations of such a level differ in SCF energy by about 0.015 kcal/mol and, the other
// way round, in half-electron correction by about 0.18 (the CNDO/2 methyl quartet at D3h). At the
// symmetric geometry the orientations of highest SCF energy are stationary by symmetry alone, and
// only the settling's probe for a negative curvature can leave them; off it they end within about
// 1e-4 A. Chosen by the reported energy, they would be kept where they exist and the energy
// would jump by up to 0.16 kcal/mol where they end; the SCF energy, which the orbitals minimise,
// chooses continuously.
//
// With openPairs, the pairs of a singly occupied orbital and an empty one next to the open shell
// are turned too. Where symmetry holds such a level (the e'' radical of a three-membered ring),
// the solution in hand can sit where its orientation is a maximum of the SCF energy, stationary
// by symmetry alone, which the settling's Newton steps cannot leave at or within about 1e-6 A of
// the symmetric geometry (its probe need not find the way either) while just off it they reach the
// minimum: the turns reach it there too.
//
// With `confirm`, an NDDO turn's solution lower than the one in hand is ranked as `confirm`
// converges it.
ScfOutcome LowestOrientation(const ScfOutcome &found, ScfOutcome (*settle)(const ScfOutcome &), bool openPairs = false,
                             ScfOutcome (*confirm)(const ScfOutcome &) = nullptr);
