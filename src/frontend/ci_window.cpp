/*
 * Turns an energy window for a CI into orbital counts by running the same job without its CI and
 * counting the orbital energies that come back. ResolveCIWindow does the run and hands its last
 * orbital block to CIWindowCounts. The request is written to only after the counting has
 * succeeded, so a throw on the way leaves it unchanged.
 */
#include "frontend/ci_window.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "frontend/results_decode.hpp"

namespace frontend {

std::pair<int, int> CIWindowCounts(const OrbitalInfoBlock &b, double emin, double emax) {
  int occupied = 0, unoccupied = 0;
  double homo = -HUGE_VAL;
  for (size_t i = 0; i < b.eigenvalues.size(); ++i) {
    const double e = b.eigenvalues[i];
    const bool occ = i < b.occupancies.size() && b.occupancies[i] > 0;
    // Updated before the window test, so the error below can name the highest occupied energy even
    // though it lies outside the window.
    if (occ && e > homo) homo = e;
    if (!(e >= emin && e <= emax)) continue;
    (occ ? occupied : unoccupied) += 1;
  }
  if (occupied == 0) {
    char line[200];
    std::snprintf(line, sizeof line, "--ci-window %g,%g eV holds no occupied orbital (the highest occupied one lies at %.4f eV)",
                  emin, emax, homo);
    throw std::runtime_error(line);
  }
  return {occupied, unoccupied};
}

void ResolveCIWindow(JobRequest &req, const RunOptions &options) {
  if (!req.ciWindow) return;
  JobRequest plain = req;
  plain.ciMethod = kCINone;
  plain.ciWindow = false;
  plain.ciOccupied = plain.ciVirtual = -1;
  plain.ciRoot = 0;
  plain.task = "single-point";
  plain.batchDir.clear();
  plain.printLevel = 0;
  const RunResult r = Run(options, BuildJob(plain));
  if (!r.Texts(MSG_ERROR).empty())
    throw std::runtime_error("the orbital energies for --ci-window: the back end reported an error: " + r.Texts(MSG_ERROR).front());
  if (!r.Exited(0)) throw std::runtime_error("the orbital energies for --ci-window: " + r.Ending());
  const DecodedResults d = DecodeResults(ContextOf(plain), r);
  const DecodedBlock *o = d.Last("orbital-info");
  if (!o) throw std::runtime_error("the orbital energies for --ci-window did not come back");
  const auto [occupied, unoccupied] = CIWindowCounts(o->orbitals, req.ciWindowMin, req.ciWindowMax);
  req.ciOccupied = occupied;
  req.ciVirtual = unoccupied;
  // With the flag cleared the counts alone describe the active orbitals, and a second call returns
  // at once instead of running the back end again.
  req.ciWindow = false;
}

}  // namespace frontend
