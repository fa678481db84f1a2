// The choice among the self-consistent solutions of an unrestricted open shell.
#pragma once

#include "semiempirical/scf/scf_driver.hpp"

// An unrestricted open shell has several self-consistent solutions, one for each way its
// frontier orbitals of each spin settle into occupied and empty: at a degenerate, partly filled
// level, one for each component the odd electron takes, and which one the cycles from the guess
// reach changes with the smallest distortion of the symmetric geometry. After the run `found`
// (its orbitals in place) of a job with more alpha than beta electrons, runs the SCF again from
// the densities that differ from it by one orbital of one spin exchanged around its frontier, or
// turned half way towards the orbital it would be exchanged with (a start that breaks the
// symmetry a saddle of the SCF energy keeps), then likewise around each lower solution reached (a
// few rounds), and leaves in place the converged solution of lowest SCF energy (the energy an
// unrestricted job reports), `found` unless one is lower by more than the SCF's noise; returns its
// outcome. A `found` that did not converge is
// searched around too (its cycles may wander among such solutions), and replaced only by a
// solution below the energy of its last cycle: one near a low solution that its cycles cannot
// converge to a tight limit stays, with its warning.
ScfOutcome LowestUnrestrictedSolution(const ScfOutcome &found);

// The unrestricted solution `found` (its state in place) of a geometry near a symmetric one whose
// symmetry it breaks, taken by direct minimisation over the rotations of both spins' orbitals to
// the minimum of its valley and converged there by the SCF cycles. There the orientation of a
// partly filled degenerate level is a near-continuum of solutions, along which the cycles stop
// wherever their steps become small, far from the lowest. Leaves in place and returns the
// solution reached where it converged lower than `found` by more than the SCF's noise (or, where
// `found` did not converge, lower than its last cycle), else `found`. With `turns`, a descent
// that stalled, or any at the symmetric point itself, is tried again from small turns of the
// frontier orbitals (it may have stopped on a saddle).
ScfOutcome SettledUnrestricted(const ScfOutcome &found, bool turns = false);
