// The active orbitals of a CI chosen by an energy window: the orbitals whose energies lie in the
// window, counted down from the highest occupied and up from the lowest unoccupied one.
#pragma once
#include <utility>

#include "frontend/job.hpp"
#include "frontend/peer.hpp"
#include "lib/commun/common/records.hpp"

namespace frontend {

// (occupied, unoccupied) orbitals of b with energies in [emin, emax] eV; the occupied ones are
// those with an occupation above 0. Throws std::runtime_error with one line when no occupied
// orbital lies in the window.
std::pair<int, int> CIWindowCounts(const OrbitalInfoBlock &b, double emin, double emax);

// With request.ciWindow: runs the request's method without CI at the start geometry (program and
// working directory as options name them, PrepareRun applied), takes its orbital energies and
// turns the window into request.ciOccupied and request.ciVirtual. Throws std::runtime_error with one line.
void ResolveCIWindow(JobRequest &request, const RunOptions &options);

}  // namespace frontend
