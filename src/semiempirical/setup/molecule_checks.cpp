// Phase 1 of the molecule set-up: the molecule against the method.
#include <cmath>
#include <cstring>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

constexpr double BohrPerAngstrom = 1.889725985;
// Square of 0.52917725 A per bohr: kcal/(mol A^2) to kcal/(mol bohr^2).
constexpr double ForceConstantToBohr = 0.28002856191756254;
// Two atoms of the quantum region closer than 0.001 Angstrom (the extended-Hueckel program's id).
constexpr EMD kEmdSuperposedAtoms = 0x6102;

const char *const optimizer[] = {"Steepest Descent",      "Fletcher-Reeves",      "Polak-Ribiere",
                                 "Newton-Raphson",        "Eigenvector Following", "Conjugate Directions"};

template <class... A>
void Debug(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

void ReportSettings(int code) {
  if (fLogging <= 0) return;
  const QuantumInfoRecord &q = QuantumInfo;
  const ComputeInfoRecord &c = ComputeInfo;
  Log(0x3000, q.rConvergence, q.nIterations);
  if (code == 8 || code == 9) Log(0x8a3f, q.rSigmaOverlapWeight, q.rPiOverlapWeight);
  Log(0x3010, q.fAccelerator != 0 ? "YES" : "NO");
  if (c.nCalType == 1) {
    if (c.nOptimizer >= 0 && c.nOptimizer <= 2) Log(0x3020, optimizer[c.nOptimizer]);
    Log(0x3030, c.rRmsGradientLimit, c.nMaxCycles);
  } else if (c.nCalType == 2 || (c.nCalType == 7 && IsNdoEdition())) {
    Log(0x3040, c.rHeatTime, c.rRunTime, c.rCoolTime, c.rStepSize);
    Log(0x3050, c.rStartTemperature, c.rSimulationTemperature);
    Log(0x3060, c.rFinalTemperature, c.rTemperatureStep);
    if (c.nCalType == 7) Log(0x8a40, c.rFrictionCoefficient);
  } else if (c.nCalType == 8 && IsNdoEdition()) {
    // Monte Carlo counts steps in the time fields.
    Log(0x8a41, static_cast<int32_t>(c.rHeatTime), static_cast<int32_t>(c.rRunTime), static_cast<int32_t>(c.rCoolTime),
        c.rStepSize);
    Log(0x3050, c.rStartTemperature, c.rSimulationTemperature);
    Log(0x3060, c.rFinalTemperature, c.rTemperatureStep);
  }
}

void ConvertToBohr() {
  for (int32_t i = 0; i < natoms; ++i) {
    AtomRecord &a = atom[static_cast<size_t>(i)];
    a.x *= BohrPerAngstrom;
    a.y *= BohrPerAngstrom;
    a.z *= BohrPerAngstrom;
    if (debug > 0) Debug("i=%ld atnum=%ld x=%lf y=%lf z=%lf a.u.", i, a.atnum, a.x, a.y, a.z);
  }
  if (ComputeInfo.fRestraints == 0) return;
  for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k) {
    for (RestraintRecord &r : preRestraint[static_cast<size_t>(k)]) {
      if (r.kind == kTether) {
        r.rTarget *= BohrPerAngstrom;
        r.rTargetY *= BohrPerAngstrom;
        r.rTargetZ *= BohrPerAngstrom;
        r.rForceConstant *= ForceConstantToBohr;
      } else if (r.kind == kDistance) {
        r.rTarget *= BohrPerAngstrom;
        r.rForceConstant *= ForceConstantToBohr;
      }
    }
  }
}

// Calls check(atom, number, capping) for the unselected atoms, then the selected real atoms,
// then the capping atoms; number is the 1-based atom number.
template <class F>
void ForEachGroupAtom(F check) {
  for (int32_t i = 0; i < natoms; ++i)
    if (atom[static_cast<size_t>(i)].unselected > 0) check(atom[static_cast<size_t>(i)], i + 1, false);
  for (int32_t k = 0; k < SelectedAtoms; ++k)
    if (AtomRecord *a = TaskAtom(k)) check(*a, task->indexreal[static_cast<size_t>(k)], k >= SelectedAtoms - NumOnBoundary);
}

bool TransitionMetal(int z) { return (z >= 21 && z <= 29) || (z >= 39 && z <= 47); }

constexpr const char *kLanthanides =
    "Sorry, the current method that you have chosen is not available for systems with Lanthanides (atom %d), please switch to Extended-Huckel.";
constexpr const char *kActinides =
    "Sorry, the current method that you have chosen is not available for systems with Actinides (atom %d), please switch to Extended-Huckel.";

[[noreturn]] void StopForAtom(const char *format, int32_t number) {
  char text[256];
  FormatTo(text, sizeof text, format, number);
  StopWithText(kEmdUnsupportedElement, text);
}

void CheckElements(int code) {
  const bool full = code == 1 || code == 2 || code == 3 || code == 4 || code == 5 || code == 7;
  const bool zindo = code == 8 || code == 9;
  if (!full && !zindo) return;
  ForEachGroupAtom([&](const AtomRecord &a, int32_t number, bool capping) {
    if (a.atnum <= 0) return;
    const int32_t z = capping ? a.atnum - NUM_ELEMENTS : a.atnum;
    if (z > NUM_ELEMENTS) _Error(0x6002, z, NUM_ELEMENTS);
    if (full && TransitionMetal(z)) _Error(0x6003, number);
  });
}

// NDO edition: the elements each method has parameters and code for. CNDO, INDO and the ZINDO
// methods end at xenon, MINDO/3 and the NDDO methods at element 105; CNDO, INDO and MINDO/3
// refuse the transition metals, the NDDO methods the lanthanides and actinides.
void CheckElementsNdo(int code) {
  if (code < 1 || code > 10) return;
  const bool cindo = code == 1 || code == 2, zindo = code == 8 || code == 9, mindo3 = code == 3;
  const int32_t highest = cindo || zindo ? 54 : NUM_ELEMENTS;
  ForEachGroupAtom([&](const AtomRecord &a, int32_t number, bool capping) {
    const int32_t z = capping ? a.atnum - NUM_ELEMENTS : a.atnum;
    if (z > highest) _Error(0x6002, z, highest);
    if (cindo || mindo3) {
      if (TransitionMetal(z)) _Error(0x6003, number);
    } else if (!zindo) {
      if (z >= 58 && z <= 71) StopForAtom(kLanthanides, number);
      if (z >= 90 && z <= 103) StopForAtom(kActinides, number);
    }
  });
}

// Atoms that get orbitals must have 1, 4 or 9 of them: the sixteen-orbital lanthanides and
// actinides (unless their rows carry d parameters, which give them nine) and the capping
// variants without orbitals are refused. MINDO/3 has s and p orbitals only.
void CheckOrbitalCounts(int code) {
  const bool mindo3 = IsNdoEdition() && code == 3;
  for (int32_t k = 0; k < SelectedAtoms; ++k) {
    const AtomRecord *a = TaskAtom(k);
    if (!a || !ValidSlot(a->atnum)) continue;
    const int n = com_natorb[a->atnum - 1];
    const int32_t number = task->indexreal[static_cast<size_t>(k)];
    if (mindo3 && n == 9)
      StopForAtom("Sorry, MINDO/3 is not available for systems with atoms that have d orbitals (atom %d), please switch to Extended-Huckel.",
                  number);
    if (n == 1 || n == 4 || n == 9) continue;
    const int32_t z = ElementOfSlot(a->atnum);
    StopForAtom(z >= 58 && z <= 71 ? kLanthanides : kActinides, number);
  }
}

// Two atoms of the quantum region closer than 0.001 Angstrom end the job with their text (id
// 0x6102, as in the extended-Hueckel program); both editions check it while the coordinates are
// still in Angstrom. Such a pair is no molecule: the NDDO
// core-core terms grow as 1/R and the pair has no axis for its integrals and their derivatives,
// so results computed after the text would be numbers without meaning.
void CheckSuperposedAtoms() {
  for (int32_t i = 1; i < SelectedAtoms; ++i) {
    const AtomRecord *a = TaskAtom(i);
    if (!a || a->atnum < 1) continue;
    for (int32_t j = 0; j < i; ++j) {
      const AtomRecord *b = TaskAtom(j);
      if (!b || b->atnum < 1) continue;
      const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (r >= 0.001) continue;
      char text[256];
      FormatTo(text, sizeof text, "Atom %d superposes atom %d, their separate distance is %f angstroms.  Please correct this fault",
               task->indexreal[static_cast<size_t>(i)], task->indexreal[static_cast<size_t>(j)], r);
      StopWithText(kEmdSuperposedAtoms, text);
    }
  }
}

void CheckMasses() {
  for (int32_t i = 0; i < natoms; ++i)
    if (atom[static_cast<size_t>(i)].mass <= 1e-10) _Error(0x60a0, i + 1, atom[static_cast<size_t>(i)].mass);
}

void CheckRealAtoms() {
  bool real = false;
  for (int32_t k = 0; k < SelectedAtoms && !real; ++k)
    if (const AtomRecord *a = TaskAtom(k)) real = a->atnum > 0;
  if (!real) _Error(natoms == SelectedAtoms ? 0x605d : 0x605e);
}

// The settings report, a multiplicity of 0 taken as 1, and at a debug level the atoms as they
// stand (the PELMO edition with their types).
void ReportSettingsAndAtoms(int code) {
  ReportSettings(code);
  if (QuantumInfo.nMultiplicity == 0) QuantumInfo.nMultiplicity = 1;
  if (debug <= 0) return;
  Debug("natoms = %ld SelectedAtoms = %ld charge = %ld multip = %ld", natoms, SelectedAtoms, QuantumInfo.nTotalCharge,
        QuantumInfo.nMultiplicity);
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    if (IsNdoEdition()) Debug("i=%ld atnum=%ld x=%lf y=%lf z=%lf Angstroms", i, a.atnum, a.x, a.y, a.z);
    else Debug("i=%ld atnum=%ld type=%ld x=%lf y=%lf z=%lf Angstroms", i, a.atnum, a.type, a.x, a.y, a.z);
  }
}

// The NDO edition's order: superposed atoms, units, masses, report, multiplicity, real atoms,
// element ranges.
void CheckMoleculeNdo(int code) {
  CheckSuperposedAtoms();
  if (InMask(kGammaFamilyMask, code)) ConvertToBohr();
  CheckMasses();
  ReportSettingsAndAtoms(code);
  CheckRealAtoms();
  CheckElementsNdo(code);
  CheckOrbitalCounts(code);
}

// PELMO edition: every atom's type must name a row of the atom-type file.
void CheckAtomTypes() {
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    if (a.atnum <= 0 || (a.type >= 0 && a.type < MaxTypes)) continue;
    char text[256];
    FormatTo(text, sizeof text, "Atom type %ld for atom %ld isn't defined.", a.type, i + 1);
    StopWithText(kEmdUndefinedAtomType, text);
  }
}

}  // namespace

AtomRecord *TaskAtom(int k) {
  if (k < 0 || static_cast<size_t>(k) >= task->indexreal.size()) return nullptr;
  const int32_t number = task->indexreal[static_cast<size_t>(k)];
  if (number < 1 || number > natoms || static_cast<size_t>(number) > atom.size()) return nullptr;
  return &atom[static_cast<size_t>(number - 1)];
}

uint32_t NddoFamilyMask() { return IsNdoEdition() ? 0x4f8u : 0xb8u; }

void CheckMolecule() {
  const int code = extra->method;
  if (IsNdoEdition()) {
    CheckMoleculeNdo(code);
    return;
  }
  ReportSettingsAndAtoms(code);
  CheckRealAtoms();
  CheckMasses();
  CheckSuperposedAtoms();
  if (InMask(kGammaFamilyMask, code)) ConvertToBohr();
  CheckElements(code);
  CheckOrbitalCounts(code);
  CheckAtomTypes();
}
