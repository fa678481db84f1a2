// The choice among the self-consistent solutions of a restricted open shell (half-electron).
#pragma once

#include "semiempirical/scf/scf_driver.hpp"

// The half-electron SCF has several self-consistent solutions, one for each way the frontier
// orbitals can settle into doubly, singly and not occupied. After the run `found` (converged,
// its orbitals in place), runs the SCF again from the occupations that differ from it by one
// orbital around the open shell and leaves in place the solution of lowest energy (SCF energy
// plus half-electron correction); returns its outcome.
ScfOutcome LowestOpenShellSolution(const ScfOutcome &found);
