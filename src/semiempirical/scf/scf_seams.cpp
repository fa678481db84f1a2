#include "semiempirical/scf/scf_seams.hpp"

#include <algorithm>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/orbital_map.hpp"

void FormMyGradient(double *ptot, double *pa, double *pb, int T) {
  if (gScfSeams.FormMyGradient) {
    gScfSeams.FormMyGradient(ptot, pa, pb, T);
    return;
  }
  std::fill(gradient.begin(), gradient.end(), 0.0);
}

void EDRestraint() {
  if (gScfSeams.EDRestraint) {
    gScfSeams.EDRestraint();
    return;
  }
  ComResults.rTetherRestraintEnergy = ComResults.rStretchRestraintEnergy = 0;
  ComResults.rBendRestraintEnergy = ComResults.rTorsionRestraintEnergy = 0;
}

void SymmetrizeMolOrbsVibs(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms) {
  if (gScfSeams.SymmetrizeMolOrbsVibs)
    gScfSeams.SymmetrizeMolOrbsVibs(fMols, orbitals, fOrbs, modes, fVibs, fBuildAtoms, fFreeAtoms);
}

void SinglyExcitedCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                     double *HalfElectron, double *CIGround, int T) {
  *HalfElectron = *CIGround = 0;
  if (gScfSeams.SinglyExcitedCI) gScfSeams.SinglyExcitedCI(eigen, sorted, C, g, indexg, E, Ecore, HalfElectron, CIGround, T);
}

void MicrostateCI(double *eigen, double *sorted, double *C, double *g, int32_t *indexg, double E, double Ecore,
                  double *HalfElectron, double *CIGround, int T) {
  *HalfElectron = *CIGround = 0;
  if (gScfSeams.MicrostateCI) gScfSeams.MicrostateCI(eigen, sorted, C, g, indexg, E, Ecore, HalfElectron, CIGround, T);
}

double OrbitalPairIntegral(const double *p, const double *q, const double *r, const double *s, const double *g) {
  const int method = extra->method;
  double out = 0;
  if (IsNddoFamily(method)) {
    if (gScfSeams.MyCIIntegrals) gScfSeams.MyCIIntegrals(p, q, r, s, g, &out);
  } else if (IsZindo(method)) {
    if (gScfSeams.ZINDOCIIntegrals) gScfSeams.ZINDOCIIntegrals(p, q, r, s, g, &out, TotalOrbitals);
  } else if (IsCndoIndo(method)) {
    if (gScfSeams.CIIntegrals) gScfSeams.CIIntegrals(p, q, r, s, g, &out, TotalOrbitals);
  }
  return out;
}

bool GammaFamilyAvailable(int method) {
  const ScfSeams &s = gScfSeams;
  if (!s.PerturbFockAB) return false;
  if (IsCndoIndo(method)) return s.FormCoulombIntegral && s.FormCoreHamitonian && s.FormFock && s.GuessFock;
  if (IsZindo(method))
    return (method == 8 ? s.FormCoulombIntegral != nullptr : s.INDOSCoulombIntegral != nullptr) &&
           s.FormZINDOCoreHamitonian && s.FormZINDOFock && s.GuessZINDOFock;
  return false;
}
