// What a mechanics job hands to the front end: the results record filled from the energy by
// terms, the gradient and the dipole; the answers message; the coordinate, gradient and velocity
// blocks; and, in batch mode, the export file. Every sender leaves the job's state as it found
// it, so the optimisers and movers may call them at every report.
#pragma once
#include <cstdint>

#include "lib/util/error.hpp"

namespace mech {

// Fatal: an energy, gradient or result that is not a finite number (what, e.g. "total energy").
inline constexpr EMD kEmdMechNotFiniteResult = 0xf210;

// Fills ComResults from e_results, the gradient and (with charges) the dipole.
void FillAnswers();
// FillAnswers, then the results record as the answers message.
void SendAnswers();
// The working coordinates of every atom (A), singly bonded atoms beside their neighbour's
// image when the periodic box is on.
void SendCoords();
// The gradient of every atom (kcal/(mol A)).
void SendGradients();
// natoms velocity triples (A/ps).
void SendVelocity(const double *velocities);
// Writes the export file of the job at path; returns 1. An empty path or a file that cannot be
// written is fatal.
int ExportFileSz(const char *path);

// Refuses (fatal kEmdMechNotFiniteResult) a total energy or a gradient component that is not a
// finite number.
void CheckFiniteEnergyAndGradient();

}  // namespace mech
