/*
 * Forwards the SCF's calls to functions that other subsystems place in the gScfSeams table. Each
 * wrapper tests its slot at the time of the call, so the table may be filled at any point before
 * that. An empty slot either yields a neutral result or ends in _Error, depending on whether the
 * SCF can do without it.
 */
#include "semiempirical/scf/scf_seams.hpp"

#include <algorithm>

#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/orbital_map.hpp"

void FormMyGradient(double *ptot, double *pa, double *pb, int T) {
  if (gScfSeams.FormMyGradient) {
    gScfSeams.FormMyGradient(ptot, pa, pb, T);
    return;
  }
  // Zeroing matters because gradient is shared: otherwise the values of an earlier geometry would
  // remain and be read as current.
  std::fill(gradient.begin(), gradient.end(), 0.0);
}

void EDRestraint() {
  // The call through the slot relies on _Error not returning, as the pointer is null in that case.
  if (!gScfSeams.EDRestraint) _Error(kEmdStepUnavailable, "restraint energy");
  gScfSeams.EDRestraint();
}

void SymmetrizeMolOrbsVibs(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms) {
  if (gScfSeams.SymmetrizeMolOrbsVibs)
    gScfSeams.SymmetrizeMolOrbsVibs(fMols, orbitals, fOrbs, modes, fVibs, fBuildAtoms, fFreeAtoms);
}

void SinglyExcitedCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                     double *HalfElectron, double *CIGround, int T) {
  *HalfElectron = *CIGround = 0;
  // Both outputs are zeroed before this check, so they hold defined values even where the CI
  // function does not write them.
  if (!gScfSeams.SinglyExcitedCI) _Error(kEmdStepUnavailable, "configuration interaction");
  gScfSeams.SinglyExcitedCI(eigen, sorted, C, g, indexg, E, Ecore, HalfElectron, CIGround, T);
}

void MicrostateCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                  double *HalfElectron, double *CIGround, int T) {
  *HalfElectron = *CIGround = 0;
  if (!gScfSeams.MicrostateCI) _Error(kEmdStepUnavailable, "configuration interaction");
  gScfSeams.MicrostateCI(eigen, sorted, C, g, indexg, E, Ecore, HalfElectron, CIGround, T);
}

double OrbitalPairIntegral(const double *p, const double *q, const double *r, const double *s, const double *g) {
  const int method = extra->method;
  double out = 0;
  // The generic parameter lets one check serve slots of different signatures: it hands back the
  // same pointer, which is then called directly. Only the slot of the job's own family is checked.
  const auto need = [](auto slot) {
    if (!slot) _Error(kEmdStepUnavailable, "molecular-orbital integral of the half-electron correction");
    return slot;
  };
  if (IsNddoFamily(method))
    need(gScfSeams.MyCIIntegrals)(p, q, r, s, g, &out);
  else if (IsZindo(method))
    need(gScfSeams.ZINDOCIIntegrals)(p, q, r, s, g, &out, TotalOrbitals);
  else if (IsCndoIndo(method))
    need(gScfSeams.CIIntegrals)(p, q, r, s, g, &out, TotalOrbitals);
  return out;
}

bool GammaFamilyAvailable(int method) {
  const ScfSeams &s = gScfSeams;
  // Both families need this slot, so it is tested before they part.
  if (!s.PerturbFockAB) return false;
  if (IsCndoIndo(method)) return s.FormCoulombIntegral && s.FormCoreHamitonian && s.FormFock && s.GuessFock;
  if (IsZindo(method))
    return (method == 8 ? s.FormCoulombIntegral != nullptr : s.INDOSCoulombIntegral != nullptr) &&
           s.FormZINDOCoreHamitonian && s.FormZINDOFock && s.GuessZINDOFock;
  return false;
}
