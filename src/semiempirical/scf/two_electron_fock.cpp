/*
 * Builds one spin's two-electron matrix by passing the given densities to the Fock routines of the
 * job's method family. The NDDO branch works under temporarily replaced atom populations, while
 * the other two call through hooks in gScfSeams. A method of none of these families leaves G all
 * zero.
 */
#include "semiempirical/scf/two_electron_fock.hpp"

#include <algorithm>
#include <vector>

#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

// Sets the task's atom populations (read by the NDDO one-centre Fock terms) for the time of one
// build and puts the SCF's back after.
class PopulationsOf {
 public:
  // The initialiser list copies the SCF's populations before the body runs, so FormAtomPopulations
  // cannot overwrite them first.
  explicit PopulationsOf(const double *Dtot) : sp_(spCharge), d_(dCharge) { FormAtomPopulations(Dtot); }
  ~PopulationsOf() {
    spCharge.swap(sp_);
    dCharge.swap(d_);
  }
  // A copy would swap the globals a second time on destruction and could undo the restore.
  PopulationsOf(const PopulationsOf &) = delete;
  PopulationsOf &operator=(const PopulationsOf &) = delete;

 private:
  std::vector<double> sp_, d_;
};

}  // namespace

void TwoElectronFock(const double *Dtot, const double *Dspin, double *G) {
  const int T = TotalOrbitals;
  const size_t N = static_cast<size_t>(T) * static_cast<size_t>(T);
  std::fill(G, G + N, 0.0);
  const int method = extra->method;
  if (IsNddoFamily(method)) {
    std::vector<double> other(N);
    for (size_t k = 0; k < N; ++k) other[k] = Dtot[k] - Dspin[k];
    // The object needs its name: it lives to the end of this branch, so the calls below see Dtot's
    // populations, whereas an unnamed temporary would restore the old ones at once.
    const PopulationsOf populations(Dtot);
    FormMyTwoFock(G, Dtot, Dspin, g.data(), indexg.data());
    FormMyOneFock(G, Dtot, Dspin, other.data(), T);
    AddDOneCentreFock(G, Dtot, Dspin);
  } else if (IsZindo(method)) {
    if (!gScfSeams.FormZINDOFock) _Error(kEmdStepUnavailable, "CNDO/INDO/ZINDO Fock matrix");
    gScfSeams.FormZINDOFock(G, Dtot, Dspin, g.data(), T);
  } else if (IsCndoIndo(method)) {
    if (!gScfSeams.FormFock) _Error(kEmdStepUnavailable, "CNDO/INDO/ZINDO Fock matrix");
    gScfSeams.FormFock(G, Dtot, Dspin, g.data());
  }
}
