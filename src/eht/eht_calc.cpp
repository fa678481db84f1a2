#include "eht/eht_calc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "eht/eht_overlap.hpp"
#include "eht/eht_state.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace eht {

namespace {

constexpr double kBohrPerAngstrom = 1.889725985;
constexpr double kAngstromPerBohr = 0.52917725;
constexpr double kKcalPerEv = 23.061;
constexpr double kEvPerHartree = 27.211396;
constexpr double kDebyePerEAngstrom = 4.802927563495974;
constexpr double kEpsilon = 1e-8;

const char *const kAtomOrb[16] = {"  S", " Px", " Py", " Pz", "Dz2", "Dxz", "Dyz", "Dx2",
                                  "Dxy", "F0 ", "F+1", "F-1", "F-2", "F+2", "F+3", "F-3"};

const AtomRecord &AtomOf(int32_t number) { return atom[static_cast<size_t>(number - 1)]; }

bool NineOrbitalElement(int z) {
  return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 72 && z <= 80) || z == 57 || z == 89 || z == 104 ||
         z == 105;
}
bool SixteenOrbitalElement(int z) { return (z >= 58 && z <= 71) || (z >= 90 && z <= 103); }

// 2n + 1 of the d functions of a 9-orbital element row (0-based).
int DoubleZetaPower(int row) {
  if (row >= 20 && row <= 29) return 7;
  if (row >= 38 && row <= 47) return 9;
  if (row == 56 || (row >= 71 && row <= 79)) return 11;
  return 13;
}

// Column-major T x T products through outbuffer-free scratch: C = A B.
void Multiply(const double *A, const double *B, double *C, int T) {
  const size_t t = static_cast<size_t>(T);
  std::fill(C, C + t * t, 0.0);
  for (size_t j = 0; j < t; ++j)
    for (size_t k = 0; k < t; ++k) {
      const double b = B[k + j * t];
      if (b == 0.0) continue;
      const double *a = A + k * t;
      double *c = C + j * t;
      for (size_t i = 0; i < t; ++i) c[i] += a[i] * b;
    }
}

OrbitalLabel LabelOfOrbital(int orbital) {
  OrbitalLabel l;
  if (orbital < 0 || static_cast<size_t>(orbital) >= OwnerAtom.size()) return l;
  const size_t o = static_cast<size_t>(orbital);
  l.atom = OwnerAtom[o];
  l.type = kAtomOrb[orbtyp[o] - 1];
  l.element = com_elements[AtomOf(OwnerAtom[o]).atnum - 1];
  return l;
}

// What the frame's print-outs read of this job; their rows stand 0x200 lower in this table.
void SetPrintContext() {
  gPrint = PrintContext{};
  gPrint.TotalOrbitals = TotalOrbitals;
  gPrint.order = MAOResults->order.data();
  gPrint.LabelOf = LabelOfOrbital;
  gPrint.idShift = -0x200;
}

// A titled matrix in the debug output.
void DebugMatrix(const char *title, const double *M, int rows, int columns) {
  if (!debug) return;
  DebugPrint(title);
  PrintMatrix(M, rows, columns);
}

// The parameter table as received, one line per row (debug output of the set-up).
void LogParameterTable(const char *format) {
  LogPrint("Parameters received from the front-end.");
  for (int r = 0; r < kEhtRows; ++r) {
    FormatTo(debugbuff, sizeof debugbuff, format, r + 1, Param(r, kZetaS), Param(r, kZetaP), Param(r, kZetaD1),
             Param(r, kZetaF1), Param(r, kVsipS), Param(r, kVsipP), Param(r, kVsipD), Param(r, kVsipF),
             Param(r, kCoefD1), Param(r, kZetaD2), Param(r, kCoefD2), Param(r, kCoefF1), Param(r, kZetaF2),
             Param(r, kCoefF2));
    LogPrint(debugbuff);
  }
}

// Every atom record's position (debug output of the set-up); unit " a.u." after the conversion.
void DebugAtoms(bool bohr) {
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    FormatTo(debugbuff, sizeof debugbuff, bohr ? "i=%ld atnum=%ld x=%lf y=%lf z=%lf a.u." : "i=%ld atnum=%ld x=%lf y=%lf z=%lf",
             static_cast<long>(i), static_cast<long>(a.atnum), a.x, a.y, a.z);
    DebugPrint(debugbuff);
  }
}

// The parameters of an atom's shells that its basis uses (row r) are numbers, and its Slater
// exponents lie below kLargestExponent: a larger one (the largest in any published set is about
// 9) makes the overlap integrals overflow, and the energies come out as no numbers.
constexpr double kLargestExponent = 100.0;
void CheckShells(int32_t number, int32_t z, int r, bool capping = false) {
  const int n = capping ? 4 : EhtNatorb(z);
  auto exponent = [&](EhtField f, EhtField coefficient, const char *name) {
    const double c = coefficient == kZetaS ? 1.0 : Param(r, coefficient);  // kZetaS: always used
    if (!std::isfinite(c)) _Error(kEmdParameterNotFinite, number, z, name);
    if (c != 0 && !(Param(r, f) > 0)) _Error(capping ? 0x6021 : 0x6020, number, z, name);
    if (c != 0 && !(Param(r, f) <= kLargestExponent)) _Error(kEmdExponentTooLarge, number, z, name);
  };
  auto finite = [&](EhtField f, const char *name) {
    if (!std::isfinite(Param(r, f))) _Error(kEmdParameterNotFinite, number, z, name);
  };
  exponent(kZetaS, kZetaS, "\"s\"");
  finite(kVsipS, "\"s\"");
  if (n >= 4 && (capping || z >= 3)) {
    exponent(kZetaP, kZetaS, "\"p\"");
    finite(kVsipP, "\"p\"");
  }
  if (n >= 9) {
    exponent(kZetaD1, kCoefD1, "\"d1\"");
    exponent(kZetaD2, kCoefD2, "\"d2\"");
    finite(kVsipD, "\"d\"");
  }
  if (n >= 16) {
    exponent(kZetaF1, kCoefF1, "\"f\"");
    exponent(kZetaF2, kCoefF2, "\"f\"");
    finite(kVsipF, "\"f\"");
  }
}

// Two real atoms of the quantum region (capping atoms included) closer than 0.001 Angstrom: the
// overlap gives such a pair no block below 0.001 bohr, so the energy would jump as they meet.
// Refused with the semi-empirical programs' text; the coordinates are still in Angstrom.
void RefuseSuperposedAtoms() {
  const auto &idx = task->indexreal;
  for (int32_t i = 1; i < SelectedAtoms; ++i) {
    const AtomRecord &a = AtomOf(idx[static_cast<size_t>(i)]);
    if (a.atnum < 1) continue;
    for (int32_t j = 0; j < i; ++j) {
      const AtomRecord &b = AtomOf(idx[static_cast<size_t>(j)]);
      if (b.atnum < 1) continue;
      const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (r >= 0.001) continue;
      _Error(kEmdSuperposedAtoms, idx[static_cast<size_t>(i)], idx[static_cast<size_t>(j)], r);
    }
  }
}

}  // namespace

void PrintHaFoDeMatrix(const double *M, int rows, int columns, int kind) {
  if (MyNode == 0) {
    switch (kind) {
      case 0: Log(0x33b0); break;
      case 1: Log(0x3340, InterUnitLabel(0)); break;
      case 2: Log(0x33a0); break;
      case 3: Log(0x33c0); break;
      default: break;
    }
  }
  PrintLabelledMatrix(M, rows, columns);
}

int EhtNatorb(int atnum) {
  if (atnum < 1 || atnum > NUM_ELEMENT_SLOTS) return 0;
  if (atnum == 30 || atnum == 48 || atnum == 80) return 9;
  if (atnum >= 14 && atnum <= 17) return gSiClD ? 9 : 4;
  if (atnum > NUM_ELEMENTS) return atnum - NUM_ELEMENTS <= 88 ? 4 : 0;
  return kDefaultNatorb[atnum - 1];
}

double EhtCoreCharge(int atnum) {
  if (atnum < 1 || atnum > NUM_ELEMENT_SLOTS) return 0;
  // Zn, Cd and Hg carry their filled d shell in the basis, Lu and Lr their filled f shell: those
  // electrons are valence electrons here (the element table's core charges leave them out). A
  // shell whose contraction coefficients are both 0 is no function at all: its electrons are not
  // counted, and the atom keeps the table's core charge.
  const bool rows = EHTParam.size() >= static_cast<size_t>(kEhtRows) * kEhtWidth;
  const int r = atnum - 1;
  if ((atnum == 30 || atnum == 48 || atnum == 80) && rows && (Param(r, kCoefD1) != 0 || Param(r, kCoefD2) != 0))
    return 12;
  if ((atnum == 71 || atnum == 103) && rows && (Param(r, kCoefF1) != 0 || Param(r, kCoefF2) != 0)) return 17;
  return com_core[r];
}

int EhtPrincipal(int atnum) {
  if (atnum < 1 || atnum > NUM_ELEMENT_SLOTS) return 0;
  return kDefaultNatorb[NUM_ELEMENT_SLOTS + atnum - 1];
}

void CleanUp() {
  gSiClD = QuantumInfo.fValenceForceField != 0;
  // This program's orbital counts (Zn, Cd and Hg with d orbitals, Si to Cl by the settings),
  // which the point-group code reads from the element table.
  for (int z = 1; z <= NUM_ELEMENT_SLOTS; ++z) com_natorb[z - 1] = EhtNatorb(z);
  QuantumInfo.nHFMethod = 0;
  QuantumInfo.nCIMethod = 0;
  fPrevious = 1;
}

void ResetEhtState() {
  ResetElementTables();
  EHTParam = {};
  for (auto *v : {&vsip, &mua, &mud, &cd1, &cd2, &h, &x}) *v = {};
  for (auto *v : {&OwnerAtom, &orbtyp, &nc}) *v = {};
  gSiClD = false;
}

double Perturbation(int r, int c) {
  const int e = r <= c ? (c + 1) / 2 + r : (r + 1) / 2 + c;
  return e % 2 ? -kEpsilon : kEpsilon;
}

void molein() {
  szErrorFileGlobal = "molein";
  if (debug)
    LogParameterTable("%4d  %5.3f  %5.3f  %5.3f  %5.3f   %7.3f  %7.3f  %7.3f  %7.3f   %6.4f  %5.3f  %6.4f   %6.4f  %5.3f  %6.4f");
  QuantumInfo.rConvergence = 0.001;
  if (QuantumInfo.nMultiplicity == 0) QuantumInfo.nMultiplicity = 1;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "natoms = %ld SelectedAtoms = %ld charge = %ld multip = %ld",
             static_cast<long>(natoms), static_cast<long>(SelectedAtoms), static_cast<long>(QuantumInfo.nTotalCharge),
             static_cast<long>(QuantumInfo.nMultiplicity));
    DebugPrint(debugbuff);
    DebugAtoms(false);
  }
  RefuseSuperposedAtoms();
  for (AtomRecord &a : atom) {
    a.x *= kBohrPerAngstrom;
    a.y *= kBohrPerAngstrom;
    a.z *= kBohrPerAngstrom;
  }
  if (debug) DebugAtoms(true);
  const int32_t S = SelectedAtoms, nb = NumOnBoundary;
  const auto &idx = task->indexreal;
  bool real = false;
  for (int32_t k = 0; k < S; ++k) real = real || AtomOf(idx[static_cast<size_t>(k)]).atnum > 0;
  if (!real) _Error(natoms == S ? 0x6050 : 0x6051);
  for (const AtomRecord &a : atom)
    if (a.unselected > 0 && a.atnum > NUM_ELEMENTS) _Error(0x6010, a.atnum, NUM_ELEMENTS);
  for (int32_t k = 0; k < S; ++k) {
    const int32_t z = AtomOf(idx[static_cast<size_t>(k)]).atnum;
    // Selected atoms above 105 would read the capping rows, capping atoms above 210 past the table.
    if (k >= S - nb ? z > NUM_ELEMENT_SLOTS : z > NUM_ELEMENTS)
      _Error(0x6010, k >= S - nb ? z - NUM_ELEMENTS : z, NUM_ELEMENTS);
  }
  // Parameters of the selected atoms.
  for (int32_t k = 0; k < S - nb; ++k) {
    const int32_t num = idx[static_cast<size_t>(k)], z = AtomOf(num).atnum;
    if (z < 1) continue;
    const int r = z - 1;
    if (Param(r, kZetaS) <= 0) _Error(0x6020, num, z, "\"s\"");
    if (Param(r, kVsipS) >= 0) Warning(0x5000, num, z, "\"s\"");
    if (z >= 3) {
      if (Param(r, kZetaP) <= 0) _Error(0x6020, num, z, "\"p\"");
      if (Param(r, kVsipP) >= 0) Warning(0x5000, num, z, "\"p\"");
    }
    if (NineOrbitalElement(z)) {
      if (Param(r, kZetaD1) <= 0 && Param(r, kCoefD1) != 0) _Error(0x6020, num, z, "\"d1\"");
      if (Param(r, kZetaD2) <= 0 && Param(r, kCoefD2) != 0) _Error(0x6020, num, z, "\"d2\"");
      if (Param(r, kVsipD) >= 0) Warning(0x5000, num, z, "\"d\"");
    }
    if (SixteenOrbitalElement(z)) {
      if (Param(r, kZetaF1) <= 0) _Error(0x6020, num, z, "\"f\"");
      if (Param(r, kVsipF) >= 0) Warning(0x5000, num, z, "\"f\"");
    }
    CheckShells(num, z, r);
  }
  for (int32_t k = S - nb; k < S; ++k) {
    const int32_t num = idx[static_cast<size_t>(k)], stored = AtomOf(num).atnum, r = stored - 1, el = stored - NUM_ELEMENTS;
    if (Param(r, kZetaS) <= 0) _Error(0x6021, num, el, "\"s\"");
    if (Param(r, kZetaP) <= 0) _Error(0x6021, num, el, "\"p\"");
    if (Param(r, kVsipS) >= 0) Warning(0x5001, num, el, "\"s\"");
    if (Param(r, kVsipP) >= 0) Warning(0x5001, num, el, "\"p\"");
    CheckShells(num, el, r, true);
  }
  // A d (f) shell whose coefficients are both 0 is no function: its orbitals keep their unit
  // self-overlap and nothing else, and stand at their ionisation potential. At 0 eV they stay
  // empty and the job goes on with a warning; below it they would take electrons onto nothing.
  bool named[NUM_ELEMENT_SLOTS] = {};
  for (int32_t k = 0; k < S - nb; ++k) {
    const int32_t num = idx[static_cast<size_t>(k)], z = AtomOf(num).atnum;
    if (z < 1) continue;
    const int r = z - 1, n = EhtNatorb(z);
    struct Shell {
      bool present;
      EhtField c1, c2, vsip;
      uint32_t incomplete;
      const char *name;
    };
    const Shell shells[2] = {{n >= 9, kCoefD1, kCoefD2, kVsipD, 0x5011, "\"d\""},
                             {n >= 16, kCoefF1, kCoefF2, kVsipF, 0x5010, "\"f\""}};
    for (const Shell &sh : shells) {
      if (!sh.present || Param(r, sh.c1) != 0 || Param(r, sh.c2) != 0) continue;
      if (Param(r, sh.vsip) < 0) _Error(kEmdShellWithoutFunction, num, z, sh.name);
      if (!named[r]) Warning(sh.incomplete, com_elements[r]);
    }
    named[r] = true;
  }
  // Double-zeta d functions renormalised once per element.
  bool done[NUM_ELEMENTS] = {};
  for (int32_t k = 0; k < S - nb; ++k) {
    const int32_t z = AtomOf(idx[static_cast<size_t>(k)]).atnum;
    if (z < 1 || !NineOrbitalElement(z) || done[z - 1]) continue;
    done[z - 1] = true;
    const int r = z - 1;
    const double z1 = Param(r, kZetaD1), z2 = Param(r, kZetaD2), c1 = Param(r, kCoefD1), c2 = Param(r, kCoefD2);
    if (c1 == 0 && c2 == 0) continue;  // no function: named above, nothing to normalise
    const double s12 = (z1 + z2) > 0 ? std::pow(2.0 * std::sqrt(z1 * z2) / (z1 + z2), DoubleZetaPower(r)) : 0.0;
    const double N = std::sqrt(c1 * c1 + c2 * c2 + 2.0 * c1 * c2 * s12);
    if (N < 0.9999 || N > 1.0001) {
      Warning(0x5002, com_elements[r]);
      if (N > 0) {
        ParamRef(r, kCoefD1) = c1 / N;
        ParamRef(r, kCoefD2) = c2 / N;
      }
    }
  }
  // Orbital ranges and electrons.
  OrbitalMap &orb = *molorb;
  orb.icolb.assign(static_cast<size_t>(S), 0);
  orb.icolsp.assign(static_cast<size_t>(S), 0);
  orb.icole.assign(static_cast<size_t>(S), 0);
  NumElecs = -QuantumInfo.nTotalCharge;
  double core = 0;
  int32_t next = 1;
  for (int32_t k = 0; k < S; ++k) {
    const int32_t z = AtomOf(idx[static_cast<size_t>(k)]).atnum;
    if (z < 1) continue;
    const int n = EhtNatorb(z);
    orb.icolb[static_cast<size_t>(k)] = next;
    orb.icole[static_cast<size_t>(k)] = next + n - 1;
    orb.icolsp[static_cast<size_t>(k)] = n == 9 ? next + 3 : next + n - 1;
    next += n;
    core += EhtCoreCharge(z);
  }
  TotalOrbitals = next - 1;
  NumElecs += static_cast<int32_t>(core + 0.5);
  const int32_t mult = QuantumInfo.nMultiplicity;
  if (NumElecs < 0) _Error(0x6030);
  if (NumElecs + 1 < mult) _Error(0x6031);
  if ((NumElecs + 1) / 2 > TotalOrbitals) _Error(0x6032);
  Log(0x3000);
  static const uint32_t kWrongParity[6] = {0x6034, 0x6035, 0x6036, 0x6037, 0x6038, 0x6039};
  static const uint32_t kStateLine[6] = {0x3020, 0x3030, 0x3040, 0x3050, 0x3060, 0x3070};
  if (mult < 1 || mult > 7) _Error(0x603a);
  // Multiplicity m needs an electron count of parity m - 1.
  if ((NumElecs % 2) != ((mult - 1) % 2)) {
    _Error(mult == 7 ? 0x603e : kWrongParity[mult - 1]);
  }
  if (mult <= 6) Log(kStateLine[mult - 1]);
  else if (fLogging) LogPrint("Septet State Calculation");
  Log(0x3010, NumElecs);
  const int32_t open = mult - 1;
  NumClosedShell = NumElecs / 2;
  NumOpenShell = NumElecs - 2 * NumClosedShell;
  orb.rOpenShellOccupancy = 0;
  if (open > 0) {
    if ((open % 2) != (NumElecs % 2)) _Error(0x603b);
    NumClosedShell -= open / 2;
    NumOpenShell = open;
    orb.rOpenShellOccupancy = 1;
  }
  if (NumClosedShell < 0 || NumOpenShell < 0) _Error(0x603c);
  if (NumClosedShell + NumOpenShell > TotalOrbitals) _Error(0x603d);
  if (MyNode == 0) Status(0x2000, kEhtArch, kEhtVersion, TotalOrbitals);
  Log(0x3080, QuantumInfo.nTotalCharge, TotalOrbitals);
  Log(0x3090, NumClosedShell);
  if (NumOpenShell != 0) Log(0x30a0, NumOpenShell);
  if (QuantumInfo.fWeightedHuckel) Log(0x30b0, QuantumInfo.rHuckelConstant);
  else Log(0x30c0, QuantumInfo.rHuckelConstant);
  if (SelectedAtoms != natoms) Log(0x3430, QuantumInfo.rPointChargeScale);
  Log(QuantumInfo.fValenceForceField ? 0x30d0 : 0x30e0);
  NumOpenShell += NumClosedShell;
  MolsSymmetry = 0;
  gPrint.OrbsSymmetry = 0;
  VibsSymmetry = 0;
  ComResults = ComResultsRecord{};
  if (debug)
    LogParameterTable("%4d %5.3f %5.3f %5.3f %5.3f  %7.3f %7.3f %7.3f %7.3f  %6.4f %5.3f %6.4f   %6.4f %5.3f %6.4f");
}

void fillorbs() {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  for (auto *v : {&vsip, &mua, &mud, &cd1, &cd2}) AllocateOr(*v, T, 0x6000);
  for (auto *v : {&OwnerAtom, &orbtyp, &nc}) AllocateOr(*v, T, 0x6000);
  if (debug) {
    LogPrint("Received parameters.");
    for (int r = 0; r < kEhtRows; ++r) {
      // Capping rows show as the negative element number.
      const int shown = r < NUM_ELEMENTS ? r + 1 : NUM_ELEMENTS - (r + 1);
      FormatTo(debugbuff, sizeof debugbuff, "%3d   %5.3f  %5.3f  %5.3f %8.3f %8.3f %8.3f %7.4f %6.3f %7.4f", shown,
               Param(r, kZetaS), Param(r, kZetaP), Param(r, kZetaD1), Param(r, kVsipS), Param(r, kVsipP),
               Param(r, kVsipD), Param(r, kCoefD1), Param(r, kZetaD2), Param(r, kCoefD2));
      LogPrint(debugbuff);
    }
  }
  size_t o = 0;
  for (int32_t num : task->indexreal) {
    const int32_t z = AtomOf(num).atnum;
    if (z < 1) continue;
    const int n = EhtNatorb(z), r = z - 1, pn = EhtPrincipal(z);
    for (int k = 0; k < n; ++k, ++o) {
      OwnerAtom[o] = num;
      orbtyp[o] = k + 1;
      if (k == 0) {
        mua[o] = Param(r, kZetaS), mud[o] = 0, cd1[o] = 1, cd2[o] = 0, vsip[o] = Param(r, kVsipS), nc[o] = pn;
      } else if (k <= 3) {
        mua[o] = Param(r, kZetaP), mud[o] = 0, cd1[o] = 1, cd2[o] = 0, vsip[o] = Param(r, kVsipP), nc[o] = pn;
      } else if (k <= 8) {
        mua[o] = Param(r, kZetaD1), mud[o] = Param(r, kZetaD2), cd1[o] = Param(r, kCoefD1), cd2[o] = Param(r, kCoefD2);
        vsip[o] = Param(r, kVsipD), nc[o] = z > 19 ? pn - 1 : pn;
      } else {
        mua[o] = Param(r, kZetaF1), mud[o] = Param(r, kZetaF2), cd1[o] = Param(r, kCoefF1), cd2[o] = Param(r, kCoefF2);
        vsip[o] = Param(r, kVsipF), nc[o] = z > 19 ? pn - 2 : pn;
      }
    }
  }
  if (debug) {
    for (size_t i = 0; i < T; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "i=%3d   mua=%lf   nc=%3d   vsip=%10.5f   belong=%3d   orbtype=%3d",
               static_cast<int>(i), mua[i], nc[i], vsip[i], OwnerAtom[i], orbtyp[i]);
      DebugPrint(debugbuff);
    }
  }
  EhtMOOccupancies();
}

void EhtMOOccupancies() {
  std::vector<double> &occ = MAOResults->occupancies;
  occ.assign(static_cast<size_t>(TotalOrbitals), 0.0);
  for (int32_t i = 0; i < TotalOrbitals; ++i) occ[static_cast<size_t>(i)] = i < NumClosedShell ? 2.0 : i < NumOpenShell ? 1.0 : 0.0;
  if (debug) {
    DebugPrint("Molecular Orbital Occupancies");
    for (int32_t i = 0; i < TotalOrbitals; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "i = %4d   occupancy = %5.3f", i + 1, occ[static_cast<size_t>(i)]);
      DebugPrint(debugbuff);
    }
  }
}

void FormMyOverlapIntegral() {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  std::fill(s.begin(), s.end(), 0.0);
  for (size_t j = 0; j < t; ++j) s[j + j * t] = 1.0;
  const bool angstrom = extra->method == 3 || extra->method == 4 || extra->method == 5 || extra->method == 7;
  const auto &idx = task->indexreal;
  // Pair-atom descriptions in task order, with their orbital offsets.
  std::vector<PairAtom> atoms;
  std::vector<int> offset;
  std::vector<int32_t> number, position;
  int o = 0;
  for (size_t k = 0; k < idx.size(); ++k) {
    const int32_t num = idx[k];
    const AtomRecord &a = AtomOf(num);
    if (a.atnum < 1) continue;
    const int z = a.atnum, r = z - 1, pn = EhtPrincipal(z);
    PairAtom p;
    p.natorb = EhtNatorb(z);
    p.n[0] = p.n[1] = pn;
    p.n[2] = z > 18 ? pn - 1 : pn;
    p.n[3] = pn - 2;
    p.zeta1[0] = p.zeta2[0] = Param(r, kZetaS);
    p.zeta1[1] = p.zeta2[1] = Param(r, kZetaP);
    p.zeta1[2] = Param(r, kZetaD1);
    p.zeta2[2] = Param(r, kZetaD2);
    p.zeta1[3] = Param(r, kZetaF1);
    p.zeta2[3] = Param(r, kZetaF2);
    p.cD1 = Param(r, kCoefD1), p.cD2 = Param(r, kCoefD2), p.cF1 = Param(r, kCoefF1), p.cF2 = Param(r, kCoefF2);
    p.row = z;
    const double *d = &datom[3 * static_cast<size_t>(num - 1)];
    for (int c = 0; c < 3; ++c) p.pos[c] = angstrom ? d[c] * kBohrPerAngstrom : d[c];
    atoms.push_back(p);
    offset.push_back(o);
    number.push_back(num);
    position.push_back(static_cast<int32_t>(k + 1));
    o += p.natorb;
  }
  double V[kBlock * kBlock];
  for (size_t pa = 0; pa < atoms.size(); ++pa)
    for (size_t pb = 0; pb < pa; ++pb) {
      if (number[pa] == number[pb]) continue;
      if (debug) {
        const PairAtom &A = atoms[pa], &B = atoms[pb];
        FormatTo(debugbuff, sizeof debugbuff, "ijatom=%2d %2d %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f", position[pa],
                 position[pb], A.cD1, A.cF1, A.cD2, A.cF2, B.cD1, B.cF1, B.cD2, B.cF2);
        LogPrint(debugbuff);
      }
      PairOverlap(atoms[pa], atoms[pb], V);
      const size_t a0 = static_cast<size_t>(offset[pa]), b0 = static_cast<size_t>(offset[pb]);
      for (int i = 0; i < atoms[pa].natorb; ++i)
        for (int j = 0; j < atoms[pb].natorb; ++j) {
          const double v = V[i + kBlock * j];
          s[(b0 + j) + (a0 + i) * t] = v;
          s[(a0 + i) + (b0 + j) * t] = v;
        }
    }
  DebugMatrix("overlap matrix", s.data(), T, T);
}

void PointCharges(double *hdiag) {
  size_t o = 0;
  for (int32_t num : task->indexreal) {
    const AtomRecord &a = AtomOf(num);
    if (a.atnum < 1) continue;
    const double *ri = &datom[3 * static_cast<size_t>(num - 1)];
    double V = 0;
    for (int32_t k = 0; k < natoms; ++k) {
      const AtomRecord &b = atom[static_cast<size_t>(k)];
      if (b.unselected == 0 || b.atnum < 1 || b.atnum > NUM_ELEMENTS) continue;
      const double *rk = &datom[3 * static_cast<size_t>(k)];
      const double r = std::sqrt((ri[0] - rk[0]) * (ri[0] - rk[0]) + (ri[1] - rk[1]) * (ri[1] - rk[1]) +
                                 (ri[2] - rk[2]) * (ri[2] - rk[2]));
      V -= b.charge * (r < 1e-6 ? 1e6 : 1.0 / r);
    }
    const double shift = V * QuantumInfo.rPointChargeScale * kEvPerHartree;
    for (int k = 0; k < EhtNatorb(a.atnum); ++k, ++o) hdiag[o] += shift;
  }
  if (debug) {
    DebugPrint("Diagonal Terms of Hamiltonian Matrix in Point Charges");
    for (size_t i = 0; i < o; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, "H-diag[%4d] = %12.6f", static_cast<int>(i + 1), hdiag[i]);
      DebugPrint(debugbuff);
    }
  }
}

void FormSlaterHamiltonian() {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  for (size_t i = 0; i < t; ++i) seigena[i] = vsip[i];
  if (SelectedAtoms != natoms && QuantumInfo.rPointChargeScale != 0) PointCharges(seigena.data());
  const double K = QuantumInfo.rHuckelConstant;
  const bool weighted = QuantumInfo.fWeightedHuckel != 0;
  for (size_t i = 0; i < t; ++i) {
    const double hi = seigena[i];
    for (size_t j = 0; j < i; ++j) {
      const double hj = seigena[j], sum = hi + hj, sij = s[j + i * t];
      double v;
      if (weighted) {
        // Guarded: opposite VSIPs summing to zero would divide by zero.
        const double delta = sum != 0.0 ? (hi - hj) / sum : 0.0;
        const double d2 = delta * delta;
        v = (K + d2 + d2 * d2 * (1.0 - K)) / 2.0 * sij * sum;
      } else {
        v = K / 2.0 * sij * sum;
      }
      h[j + i * t] = v;
      h[i + j * t] = v;
    }
    h[i + i * t] = hi;
  }
  DebugMatrix("Hamiltonian Matrix in Slater Basis", h.data(), T, T);
  if (QuantumInfo.PrintLevel > 3) PrintHaFoDeMatrix(h.data(), T, T, 1);
}

void InitializeVector(double *v) {
  const size_t t = static_cast<size_t>(TotalOrbitals);
  if (debug) DebugPrint("Get in InitializeVector");
  std::fill(v, v + t * t, 0.0);
  const size_t c = static_cast<size_t>(myjob->indexa > 0 ? myjob->indexa : 1);
  for (size_t j = 0; j + c - 1 < t; ++j) v[(c - 1 + j) + j * t] = 1.0;
  DebugMatrix("Initialized Eigen Vectors in InitializeVector", v, TotalOrbitals, TotalOrbitals);
}

void TransposeMatrix(double *M) {
  const size_t t = static_cast<size_t>(TotalOrbitals);
  DebugMatrix("The Input Matrix in TransposeMatrix", M, TotalOrbitals, TotalOrbitals);
  for (size_t c = 0; c < t; ++c)
    for (size_t r = c + 1; r < t; ++r) std::swap(M[r + c * t], M[c + r * t]);
  DebugMatrix("The Transpose Matrix in TransposeMatrix", M, TotalOrbitals, TotalOrbitals);
}

void TransMatrix(const double *lambda, double *U, double *D, double *W) {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  if (debug) {
    LogPrint("Eigenvectors of overlap matrix in TransMatrix");
    PrintMatrix(U, T, T);
    LogPrint("Eigenvalues in TransMatrix");
    PrintMatrix(lambda, 1, T);
  }
  for (int k = 0; k < T; ++k) {
    const double l = lambda[static_cast<size_t>(k)];
    if (l < 1e-6) {
      FormatTo(debugbuff, sizeof debugbuff, "The %d(th) eigenvalue of the overlap matrix is %15.10f.", k + 1, l);
      WarningPrint(debugbuff);
    }
  }
  // W = U diag(1/sqrt|l|); U := U^T; X = W U^T (the original U) into D, then into U.
  for (size_t k = 0; k < t; ++k) {
    const double d = 1.0 / std::sqrt(std::fabs(lambda[k]));
    for (size_t r = 0; r < t; ++r) W[r + k * t] = U[r + k * t] * d;
  }
  TransposeMatrix(U);
  Multiply(W, U, D, T);
  std::copy(D, D + t * t, U);
  DebugMatrix("Transformation Matrix (sqrt(s)*c) in TransMatrix", W, T, T);
  DebugMatrix("Transformation Matrix (c+*sqrt(s)*c) in TransMatrix", U, T, T);
}

void FormHamiltonian() {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  FormSlaterHamiltonian();
  // H' = X H X with the perturbation.
  Multiply(x.data(), h.data(), ptot.data(), T);
  Multiply(ptot.data(), x.data(), h.data(), T);
  for (size_t c = 0; c < t; ++c)
    for (size_t r = 0; r < t; ++r) h[r + c * t] += Perturbation(static_cast<int>(r), static_cast<int>(c));
  DebugMatrix("Hamiltonian Matrix in Orthogonalized Basis", h.data(), T, T);
}

void FormSC(const double *X, double *C) {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  DebugMatrix("Coeffient Matrix in Slater Basis", C, T, T);
  // C^T X = (X C)^T for the symmetric X, formed in the scratch ptot.
  TransposeMatrix(C);
  Multiply(C, X, ptot.data(), T);
  std::copy(ptot.begin(), ptot.begin() + static_cast<long>(t * t), C);
  TransposeMatrix(C);
  DebugMatrix("Coeffient Matrix in Orthogonalized Basis", C, T, T);
}

void ShareDegenerateLevels(std::vector<double> &w, bool warn) {
  const size_t t = std::min(w.size(), seigena.size());
  for (size_t first = 0; first < t;) {
    size_t last = first;
    while (last + 1 < t && seigena[last + 1] - seigena[last] <= kDegenerateLevels) ++last;
    double sum = 0;
    bool equal = true;
    for (size_t k = first; k <= last; ++k) {
      sum += w[k];
      equal = equal && w[k] == w[first];
    }
    if (!equal) {
      const double n = static_cast<double>(last - first + 1);
      for (size_t k = first; k <= last; ++k) w[k] = sum / n;
      if (warn && MyNode == 0) Warning(kEmdDegenerateLevel, static_cast<int>(n), seigena[first], sum / n);
    }
    first = last + 1;
  }
}

void FormEhtDensity() {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "nDouble = %ld, nSingle = %ld", static_cast<long>(NumClosedShell),
             static_cast<long>(NumOpenShell));
    DebugPrint(debugbuff);
  }
  // Energies in order, identity order, density P = sum w_k C_k C_k^T.
  seigena.assign(eigena.begin(), eigena.begin() + static_cast<long>(t));
  MAOResults->eigenvalues.assign(eigena.begin(), eigena.begin() + static_cast<long>(t));
  MAOResults->order.resize(t);
  for (size_t k = 0; k < t; ++k) {
    MAOResults->order[k] = static_cast<int32_t>(k);
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "sorted eigenvalue = %lf orbmap = %ld", seigena[k], static_cast<long>(k));
      DebugPrint(debugbuff);
    }
  }
  // Occupancies by the counts; a degenerate level that holds fewer electrons than it can shares
  // them equally among its orbitals. Any one choice among its orbitals would be an arbitrary
  // mixture picked by the perturbation, and the density and charges would lose the symmetry.
  std::vector<double> &occ = MAOResults->occupancies;
  occ.assign(t, 0.0);
  for (size_t k = 0; k < t; ++k)
    occ[k] = static_cast<int32_t>(k) < NumClosedShell ? 2.0
             : static_cast<int32_t>(k) < NumOpenShell ? molorb->rOpenShellOccupancy : 0.0;
  ShareDegenerateLevels(occ, true);
  std::fill(ptot.begin(), ptot.end(), 0.0);
  for (size_t k = 0; k < t; ++k) {
    const double w = occ[k];
    if (w == 0.0) continue;
    const double *c = &ca[k * t];
    for (size_t j = 0; j < t; ++j) {
      const double wc = w * c[j];
      for (size_t i = 0; i < t; ++i) ptot[i + j * t] += wc * c[i];
    }
  }
  DebugMatrix("Density Matrix in FormDensity", ptot.data(), T, T);
}

void FormPS(const double *P, const double *S, double *R) {
  Multiply(S, P, R, TotalOrbitals);
  DebugMatrix("Product Matrix in FormPS", R, TotalOrbitals, TotalOrbitals);
}

void SolveEht() {
  const int T = TotalOrbitals;
  const size_t t = static_cast<size_t>(T);
  // Eigenvectors of S (with the perturbation) and X = S^(-1/2).
  InitializeVector(x.data());
  for (size_t c = 0; c < t; ++c)
    for (size_t r = 0; r < t; ++r) h[r + c * t] = s[r + c * t] + Perturbation(static_cast<int>(r), static_cast<int>(c));
  DebugMatrix("Perturbed Core Hamiltonian Matrix in CoreHToFock", h.data(), T, T);
  diagonal(h.data(), x.data(), eigena.data(), T, 1);
  TransMatrix(eigena.data(), x.data(), ca.data(), ptot.data());
  FormHamiltonian();
  InitializeVector(ca.data());
  diagonal(h.data(), ca.data(), eigena.data(), T, 1);
  FormSC(x.data(), ca.data());
  FormEhtDensity();
  // R = S P into h.
  FormPS(ptot.data(), s.data(), h.data());
}

void Dipole() {
  double M = 0, C[3] = {};
  auto each = [&](auto f) {
    for (int32_t num : task->indexreal) {
      const AtomRecord &a = AtomOf(num);
      if (a.atnum < 1) continue;
      const double *d = &datom[3 * static_cast<size_t>(num - 1)];
      const double r[3] = {d[0] * kAngstromPerBohr, d[1] * kAngstromPerBohr, d[2] * kAngstromPerBohr};
      f(a, r);
    }
  };
  each([&](const AtomRecord &a, const double *r) {
    M += a.mass;
    for (int c = 0; c < 3; ++c) C[c] += a.mass * r[c];
  });
  // Without masses the centre is taken at the origin: the dipole of a charged molecule then
  // refers to it, that of a neutral one does not depend on it.
  for (double &c : C) c = M > 0 ? c / M : 0.0;
  double mu[3] = {};
  each([&](const AtomRecord &a, const double *r) {
    for (int c = 0; c < 3; ++c) mu[c] += a.charge * (r[c] - C[c]);
  });
  for (double &m : mu) m *= kDebyePerEAngstrom;
  ComResults.rDipoleX = mu[0];
  ComResults.rDipoleY = mu[1];
  ComResults.rDipoleZ = mu[2];
  ComResults.rDipoleTotal = std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
}

void FormResults() {
  const size_t t = static_cast<size_t>(TotalOrbitals);
  // By the counts: a degenerate level shared equally sums to the same energy within its width.
  double E = 0;
  for (int32_t i = 0; i < NumClosedShell; ++i) E += 2.0 * seigena[static_cast<size_t>(i)];
  for (int32_t i = NumClosedShell; i < NumOpenShell; ++i) E += seigena[static_cast<size_t>(i)];
  MAOResults->populations.resize(t);
  for (size_t i = 0; i < t; ++i) MAOResults->populations[i] = h[i + i * t];
  size_t o = 0;
  bool finite = std::isfinite(E);
  for (int32_t num : task->indexreal) {
    AtomRecord &a = atom[static_cast<size_t>(num - 1)];
    if (a.atnum < 1) continue;
    double G = 0;
    for (int k = 0; k < EhtNatorb(a.atnum); ++k, ++o) G += MAOResults->populations[o];
    a.charge = EhtCoreCharge(a.atnum) - G;
    finite = finite && std::isfinite(a.charge);
  }
  for (size_t i = 0; i < t; ++i) finite = finite && std::isfinite(MAOResults->eigenvalues[i]);
  // Parameters and settings that pass every check can still give no numbers (a Hueckel constant
  // that is none): such a job ends with an error, not with results.
  if (!finite) _Error(kEmdResultsNotFinite);
  Dipole();
  if (MyNode == 0) {
    Status(0x2001, E * kKcalPerEv);
    ComResults.rTotalEnergy = E * kKcalPerEv;
  }
  if (!fLogging) return;
  Log(0x30f0);
  Log(0x3100, E * kKcalPerEv);
  Log(0x3110, E / kEvPerHartree);
  if (MolsSymmetry) {
    char group[5] = {};
    std::memcpy(group, MolSymmetry, 4);
    FormatTo(debugbuff, sizeof debugbuff, "\n                   -----   Molecular Point Group: %4s  -----", group);
    LogPrint(debugbuff);
  }
  Log(0x3120);
  const OrbitalResults &res = *MAOResults;
  const auto &ev = res.eigenvalues;
  const int T = TotalOrbitals, groups = T / 5, rest = T - 5 * groups;
  const bool labelled = gPrint.OrbsSymmetry && res.labels.size() >= t && res.symnumbers.size() >= t;
  const char *labels = labelled ? res.labels[0].data() : nullptr;
  const int32_t *numbers = labelled ? res.symnumbers.data() : nullptr;
  for (int g = 0; g < groups; ++g) {
    const size_t k = static_cast<size_t>(5 * g);
    if (gPrint.OrbsSymmetry) {
      auto num = [&](size_t o) { return numbers ? numbers[k + o] : 0; };
      auto lab = [&](size_t o) { return labels ? labels + 4 * (k + o) : ""; };
      FormatTo(debugbuff, sizeof debugbuff,
               "Symmetry:    %3d %.4s     %3d %.4s     %3d %.4s     %3d %.4s     %3d %.4s", num(0), lab(0), num(1),
               lab(1), num(2), lab(2), num(3), lab(3), num(4), lab(4));
      LogPrint(debugbuff);
    }
    Log(0x3130, ev[k], ev[k + 1], ev[k + 2], ev[k + 3], ev[k + 4]);
  }
  RestEigenPrintOut(ev.data(), labels, numbers, groups, rest);
  Log(0x3140);
  const auto &pop = MAOResults->populations;
  for (int g = 0; g < groups; ++g) {
    OrbitalLabel l[5];
    for (int k = 0; k < 5; ++k) l[k] = LabelOfOrbital(5 * g + k);
    FormatTo(debugbuff, sizeof debugbuff,
             "AO:          %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.3s", l[0].atom,
             l[0].type, l[0].element, l[1].atom, l[1].type, l[1].element, l[2].atom, l[2].type, l[2].element,
             l[3].atom, l[3].type, l[3].element, l[4].atom, l[4].type, l[4].element);
    LogPrint(debugbuff);
    const size_t k = static_cast<size_t>(5 * g);
    FormatTo(debugbuff, sizeof debugbuff, "            %11.6f  %11.6f  %11.6f  %11.6f  %11.6f\n", pop[k], pop[k + 1],
             pop[k + 2], pop[k + 3], pop[k + 4]);
    LogPrint(debugbuff);
  }
  RestDensityPrintOut(pop.data(), groups, rest);
  Log(0x3150);
  Log(0x3160);
  Log(0x3170);
  for (int32_t num : task->indexreal) {
    const AtomRecord &a = AtomOf(num);
    const int z = a.atnum > NUM_ELEMENTS ? NUM_ELEMENTS - a.atnum : a.atnum;
    const double *d = &datom[3 * static_cast<size_t>(num - 1)];
    Log(0x3180, num, z, a.charge, d[0] * kAngstromPerBohr, d[1] * kAngstromPerBohr, d[2] * kAngstromPerBohr);
  }
}

int EhtExportFileSz(const char *path) {
  if (!path || !*path) _Error(emdAssert);
  FILE *f = CreateExportFile(path);
  const int T = TotalOrbitals;
  std::fprintf(f, "%s\n", szQuenvaleHeader);
  std::string text;
  if (ComputeInfo.nCalType == 1 || ComputeInfo.nCalType == 5 || ComputeInfo.nCalType == 6) {
    std::fprintf(f, "%s\n", "[coordinates]");
    for (int32_t i = 0; i < natoms; ++i) {
      if (i) text += ",";
      for (int c = 0; c < 3; ++c) {
        if (c) text += ",";
        AppendReal(text, datom[3 * static_cast<size_t>(i) + c] * kAngstromPerBohr);
      }
    }
    PrintWithLineBreaks(f, text.c_str());
  }
  std::fprintf(f, "%s\n", "[total-energy]");
  std::fprintf(f, "%lf\n", ComResults.rTotalEnergy);
  std::fprintf(f, "%s\n%s\n", "[uhf]", "false");
  std::fprintf(f, "%s\n%d\n", "[orbital-count]", T);
  std::fprintf(f, "%s\n", "[scf-orbital-energy]");
  text.clear();
  for (int i = 0; i < T; ++i) {
    if (i) text += ",";
    AppendReal(text, MAOResults->eigenvalues[static_cast<size_t>(i)]);
  }
  PrintWithLineBreaks(f, text.c_str());
  // The occupancies as they are, also for open shells.
  std::fprintf(f, "%s\n", "[alpha-orbital-occupancy]");
  text.clear();
  for (int i = 0; i < T; ++i) {
    if (i) text += ",";
    // Whole numbers as integers; a degenerate level shared equally keeps its fraction.
    const double w = MAOResults->occupancies[static_cast<size_t>(i)];
    if (w == std::floor(w)) text += std::to_string(static_cast<int>(w));
    else AppendReal(text, w);
  }
  PrintWithLineBreaks(f, text.c_str());
  std::fprintf(f, "%s\n", "[alpha-scf-eigenvector]");
  text.clear();
  char line[64];
  for (int k = 0; k < T; ++k) {
    FormatTo(line, sizeof line, "; Orbital #%d:\n", k + 1);
    text += line;
    for (int i = 0; i < T; ++i) {
      AppendReal(text, ca[static_cast<size_t>(k) * static_cast<size_t>(T) + static_cast<size_t>(i)]);
      if (!(k == T - 1 && i == T - 1)) text += ",";
    }
  }
  PrintWithLineBreaks(f, text.c_str());
  std::fprintf(f, "%s\n%lf\n", "[dipole-moment]", ComResults.rDipoleTotal);
  std::fprintf(f, "%s\n%lf, %lf, %lf\n", "[dipole-moment-components]", ComResults.rDipoleX, ComResults.rDipoleY,
               ComResults.rDipoleZ);
  std::fprintf(f, "%s\n", szQuenvaleTrailer);
  CloseExportFile(f, path);
  return 1;
}

void OrloEHT() {
  if (debug) DebugPrint("Im at OrloEHT");
  if (ComputeInfo.fRestraints) Warning(0x5110);
  molein();
  orbtask();
  const size_t T = static_cast<size_t>(TotalOrbitals);
  try {
    OrbitalResults &r = *MAOResults;
    r.eigenvalues.assign(T, 0.0);
    r.occupancies.assign(T, 0.0);
    r.order.assign(T, 0);
    r.populations.assign(T, 0.0);
    r.labels.assign(T, {});
    r.symnumbers.assign(T, 0);
    ResultBuffer = static_cast<int32_t>(T);
    for (auto *v : {&h, &x, &ca, &s, &ptot}) v->assign(T * T, 0.0);
    eigena.assign(T, 0.0);
    seigena.assign(T, 0.0);
    for (auto *v : {&w0, &w1, &w2, &w3, &w4}) v->assign(T, 0.0);
    datom.assign(3 * static_cast<size_t>(natoms), 0.0);
  } catch (const std::bad_alloc &) {
    _Error(0x6000);
  }
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    datom[3 * static_cast<size_t>(i)] = a.x;
    datom[3 * static_cast<size_t>(i) + 1] = a.y;
    datom[3 * static_cast<size_t>(i) + 2] = a.z;
  }
  fillorbs();
  SetPrintContext();
  FormMyOverlapIntegral();
  const int32_t level = QuantumInfo.PrintLevel;
  const int Ti = TotalOrbitals;
  if (level > 3) PrintHaFoDeMatrix(s.data(), Ti, Ti, 0);
  SolveEht();
  // Point group of the selected atoms and the symmetry labels of the orbitals.
  FormSymmetryLabels(1, ca.data(), 1, nullptr, 0, 1, 0);
  if (level == 1 || level >= 3) PrintCoeffiMatrix(ca.data(), eigena.data(), Ti, Ti, 1);
  if (level == 2 || level >= 3) PrintHaFoDeMatrix(ptot.data(), Ti, Ti, 2);
  if (level > 3) PrintHaFoDeMatrix(h.data(), Ti, Ti, 3);
  FormResults();
}

}  // namespace eht
