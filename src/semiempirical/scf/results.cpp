/*
 * Turns a finished SCF into the values that are reported and handed on: populations, charges,
 * spins, energies, gradient and dipole. FormResults does this in a fixed order on shared globals:
 * density diagonals become orbital populations, these are summed per atom and then turned into net
 * charges, which the field terms of the gradient need. Energies and gradient arrive in the
 * method's unit, with the gradient and the CI or half-electron corrections already formed, and are
 * converted in place, so a second call on the same state would convert them twice. The print
 * helpers read the orbital results this leaves behind, and the log report is written when
 * FinalOutput is set.
 */
#include "semiempirical/scf/results.hpp"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/applied_fields.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// The square of 1 / 0.529177 (1.889726 squared is 3.571064). It applies to sums of squared
// gradient components, turning per bohr squared into per angstrom squared; a single component
// takes only the root of it.
constexpr double BohrPerAngstromSquared = 3.5710642983842207;
constexpr EMD kEmdSpinMemory = 0x6000;

// Indexed by the orbital type code, which starts at 1 for s; entry 0 is a blank for an unknown
// type.
const char *const kOrbitalNames[10] = {"", "  S", " Px", " Py", " Pz", "Dz2", "Dxz", "Dyz", "Dx2", "Dxy"};

// Positions in the task count from 0, while indexreal holds atom numbers that count from 1, hence
// the subtraction before atom is indexed.
const AtomRecord &TaskAtom(int position) { return atom[task->indexreal[position] - 1]; }

// Z as the reports show it: a capping atom's negative element number.
int ShownZ(int atnum) { return atnum > 104 ? 105 - atnum : atnum; }

// A fresh spin array of natoms zero records.
void NewSpinArray() {
  // assign also overwrites records left by an earlier geometry, so spins never accumulate from one
  // SCF to the next.
  try {
    spinatom.assign(static_cast<size_t>(natoms), AtomSpin{});
  } catch (const std::bad_alloc &) {
    // Leaves an empty array rather than stale records before the error is raised.
    spinatom = {};
    _Error(kEmdSpinMemory);
  }
}

// For lines already formatted as text; nothing is written while fLogging is 0, as during a
// QuietRun.
void LogLine(const std::string &line) {
  if (fLogging) LogPrint(line.c_str());
}

// Orbital energies of one spin block (energies at `first`), five per line, with the labels and
// numbers of positions 0 to T - 1.
void ReportEnergies(int first) {
  // Only the energies are offset by `first`. Labels and numbers start at 0 for either spin, so the
  // beta block shows the same ones as the alpha block.
  const int T = TotalOrbitals;
  const OrbitalResults &r = *MAOResults;
  const double *e = r.eigenvalues.data() + first;
  const char *labels = r.labels.empty() ? nullptr : r.labels[0].data();
  const int32_t *numbers = r.symnumbers.empty() ? nullptr : r.symnumbers.data();
  // Full lines only: with T = 12 two lines are printed here and the remaining 2 values go to
  // RestEigenPrintOut.
  const int groups = T / 5;
  for (int gI = 0; gI < groups; ++gI) {
    const int o = 5 * gI;
    if (gPrint.OrbsSymmetry) {
      auto num = [&](int k) { return numbers ? numbers[o + k] : 0; };
      // Labels lie back to back, four characters each without a terminator, so position 7 starts
      // at byte 28 and the format must cap the text with %.4s.
      auto lab = [&](int k) { return labels ? labels + 4 * (o + k) : ""; };
      LogLine(Format("Symmetry:    %3d %.4s     %3d %.4s     %3d %.4s     %3d %.4s     %3d %.4s", num(0), lab(0),
                     num(1), lab(1), num(2), lab(2), num(3), lab(3), num(4), lab(4)));
    }
    Log(0x32a0, e[o], e[o + 1], e[o + 2], e[o + 3], e[o + 4]);
  }
  // The pointers are passed unadvanced; the group count tells where the leftover values begin.
  RestEigenPrintOut(e, labels, numbers, groups, T % 5);
}

// Orbital populations of one spin block (values at `first`).
void ReportPopulations(int first) {
  const int T = TotalOrbitals;
  // A beta block starts at T in the populations, but the orbital labels below run from 0 again
  // because both spins share one basis.
  const double *p = MAOResults->populations.data() + first;
  const int groups = T / 5;
  for (int gI = 0; gI < groups; ++gI) {
    const int o = 5 * gI;
    OrbitalLabel l[5];
    for (int k = 0; k < 5; ++k) l[k] = ScfOrbitalLabel(o + k);
    LogLine(Format("AO:          %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.2s   %3d %.3s %.3s",
                   l[0].atom, l[0].type, l[0].element, l[1].atom, l[1].type, l[1].element, l[2].atom, l[2].type,
                   l[2].element, l[3].atom, l[3].type, l[3].element, l[4].atom, l[4].type, l[4].element));
    LogLine(Format("            %11.6f  %11.6f  %11.6f  %11.6f  %11.6f\n", p[o], p[o + 1], p[o + 2], p[o + 3],
                   p[o + 4]));
  }
  RestDensityPrintOut(p, groups, T % 5);
}

}  // namespace

// Takes a 0-based orbital and returns a 1-based atom number. An orbital out of range gives the
// default label, an unknown type an empty type text, and an atom without a valid element slot
// keeps the default element, so print loops need no checks of their own.
OrbitalLabel ScfOrbitalLabel(int orbital) {
  OrbitalLabel l;
  if (orbital < 0 || static_cast<size_t>(orbital) >= OwnerAtom.size()) return l;
  l.atom = OwnerAtom[orbital];
  const int t = orbital < static_cast<int>(orbtyp.size()) ? orbtyp[orbital] : 0;
  l.type = (t >= 1 && t <= 9) ? kOrbitalNames[t] : "";
  if (l.atom >= 1 && l.atom <= natoms) {
    const int Z = atom[l.atom - 1].atnum;
    if (ValidSlot(Z)) l.element = com_elements[Z - 1];
  }
  return l;
}

// Stores raw pointers into the vectors of MAOResults, not copies. They dangle once those vectors
// reallocate, so this has to be called again before printing after any such change; an empty
// vector is passed on as null.
void PreparePrintContext() {
  PrintContext &p = gPrint;
  p.method = extra->method;
  p.nHFMethod = QuantumInfo.nHFMethod;
  p.TotalOrbitals = TotalOrbitals;
  p.order = MAOResults->order.empty() ? nullptr : MAOResults->order.data();
  p.labels = MAOResults->labels.empty() ? nullptr : MAOResults->labels[0].data();
  p.symnumbers = MAOResults->symnumbers.empty() ? nullptr : MAOResults->symnumbers.data();
  p.LabelOf = ScfOrbitalLabel;
  p.NumOpenShell = NumOpenShell;
}

// Expects the gradient and the energy corrections of this same geometry to be in their globals,
// still in the method's unit. The steps depend on each other: charges need the populations, field
// terms need net charges, and the unit conversions must follow the field terms but precede the
// restraints.
void FormResults(const double *ptot, const double *pa, const double *pb, double electronic, double coreCore, int) {
  const int T = TotalOrbitals;
  const int hf = QuantumInfo.nHFMethod;
  const int method = extra->method;
  const int S = SelectedAtoms;
  OrbitalResults &res = *MAOResults;
  const auto Tn = static_cast<size_t>(T);

  // 1. Orbital populations.
  if (hf == 0) {
    // The array only grows, so it may be longer than T; readers must go by T and not by its size.
    if (res.populations.size() < Tn) res.populations.resize(Tn);
    // Diagonal element of a T by T slab: with T = 4 and i = 2 this is element 10.
    for (int i = 0; i < T; ++i) res.populations[i] = ptot[i * Tn + i];
  } else if (hf == 1) {
    if (res.populations.size() < 2 * Tn) res.populations.resize(2 * Tn);
    for (int i = 0; i < T; ++i) {
      res.populations[i] = pa[i * Tn + i];
      res.populations[T + i] = pb[i * Tn + i];
    }
  }

  // 2. Spin array: new and zero for unrestricted runs and closed shells; a restricted open shell
  // keeps what the half-electron correction or the CI filled, and gets zero records when
  // neither did.
  if (hf == 1 || (hf == 0 && QuantumInfo.nMultiplicity == 1) || spinatom.size() != static_cast<size_t>(natoms))
    NewSpinArray();

  // 3. Atomic electron populations and spins.
  if (hf == 0 || hf == 1) {
    // Running offset of the atom's first orbital. It relies on the basis following the task's atom
    // order; an atom skipped for its atomic number has no orbitals and must not advance it.
    int o = 0;
    for (int k = 0; k < S; ++k) {
      AtomRecord &a = atom[task->indexreal[k] - 1];
      if (a.atnum <= 0) continue;
      const int n = com_natorb[a.atnum - 1];
      double population = 0, spinTotal = 0, spinS = 0;
      for (int i = o; i < o + n; ++i) {
        if (hf == 0) {
          population += res.populations[i];
        } else {
          const double alpha = res.populations[i], beta = res.populations[T + i];
          population += alpha + beta;
          spinTotal += alpha - beta;
          // Type 1 is the s orbital, so this part of the spin is kept apart from the atom's total.
          if (orbtyp[i] == 1) spinS += alpha - beta;
        }
      }
      // Holds the electron count for now; step 7 turns it into the net charge.
      a.charge = population;
      if (hf == 1) {
        AtomSpin &sp = spinatom[task->indexreal[k] - 1];
        sp.rSpinS = spinS;
        sp.rSpinTotal = spinTotal;
      }
      o += n;
    }
  }

  // 4. Units.
  const bool nddo = IsNddoFamily(method);
  const bool gamma = IsGammaFamily(method);
  const double unit = KcalPerEnergyUnit(method);
  // The field term is added before the gradient is scaled by `unit`, so it must first be in the
  // method's own energy and length units.
  const double fieldFactor = nddo ? kFieldAuToEvPerAngstrom : 1.0;

  // 5, 6. Energies in kcal/mol.
  et = (electronic + coreCore) * unit;
  const bool ci = QuantumInfo.nCIMethod != 0;
  const bool openShell = NumOpenShell != NumClosedShell;
  if (ci) {
    // Converted in place: from here on these globals are in kcal/mol, and the sums below rely on
    // it.
    HalfElectronEnergy *= unit;
    CIGroundEnergy *= unit;
  } else if (openShell) {
    HalfElectronEnergy *= unit;
    CIGroundEnergy = 0;
  } else {
    HalfElectronEnergy = CIGroundEnergy = 0;
  }

  // 7. Net charges.
  for (int k = 0; k < S; ++k) {
    AtomRecord &a = atom[task->indexreal[k] - 1];
    // Core charge minus electrons: a core of 6 with a population of 6.4 gives -0.4.
    if (a.atnum >= 1) a.charge = com_core[a.atnum - 1] - a.charge;
  }

  // 8. Field terms of the gradient.
  if (gradient.size() < 3 * static_cast<size_t>(S)) gradient.resize(3 * static_cast<size_t>(S), 0.0);
  for (int j = 0; j < S; ++j) {
    const AtomRecord &a = TaskAtom(j);
    if (a.atnum >= 1) AddFieldGradient(&gradient[3 * static_cast<size_t>(j)], a.charge, fieldFactor);
  }

  // 9. Gradient to kcal.
  const int real = S - NumOnBoundary;
  for (int j = 0; j < 3 * real; ++j) gradient[j] *= unit;

  // 10. Restraints.
  if (ComputeInfo.fRestraints) EDRestraint();

  // 11, 12. Gradient norms; the capping atoms' entries are cleared.
  double Sx = 0, Sy = 0, Sz = 0;
  for (int j = 0; j < real; ++j) {
    Sx += gradient[3 * j] * gradient[3 * j];
    Sy += gradient[3 * j + 1] * gradient[3 * j + 1];
    Sz += gradient[3 * j + 2] * gradient[3 * j + 2];
  }
  dt = Sx + Sy + Sz;
  for (int j = 3 * real; j < 3 * S; ++j) gradient[j] = 0.0;
  // The mean runs over the components of all selected atoms, capping atoms included, although the
  // sums above leave those out.
  const double count = 3.0 * S;
  const double toAngstrom = gamma ? BohrPerAngstromSquared : 1.0;
  ComResults.rRmsGradientX = std::sqrt(Sx * toAngstrom / count);
  ComResults.rRmsGradientY = std::sqrt(Sy * toAngstrom / count);
  ComResults.rRmsGradientZ = std::sqrt(Sz * toAngstrom / count);

  // 13. The gamma family's orbital energies to eV.
  if (gamma) {
    const size_t n = hf == 1 ? 2 * Tn : Tn;
    for (size_t i = 0; i < n && i < res.eigenvalues.size(); ++i) res.eigenvalues[i] *= kEvPerHartree;
    // dt gets the same factor as the three per-axis values, so the square of g equals the sum of
    // their squares.
    dt *= BohrPerAngstromSquared;
  }

  // 14. Energies.
  const double g = std::sqrt(dt / count);
  const double Ec = unit * coreCore;
  const bool restraints = ComputeInfo.fRestraints != 0;
  auto LogRestraints = [&]() {
    if (!restraints) return;
    Log(0x3730, ComResults.rTetherRestraintEnergy);
    Log(0x3731, ComResults.rStretchRestraintEnergy);
    Log(0x3732, ComResults.rBendRestraintEnergy);
    Log(0x3733, ComResults.rTorsionRestraintEnergy);
  };
  const int calType = ComputeInfo.nCalType;
  // The point group's four characters as a terminated text.
  char group[5] = {};
  // MolSymmetry is copied as four bare characters; the fifth byte stays zero and ends the text.
  std::memcpy(group, MolSymmetry, 4);
  // The next-lowest state of a CI run reports that state; its electronic energy and heat of
  // formation are those of the lowest state.
  const bool nextLowest = ci && QuantumInfo.fExcitedState == 1;
  // Without restraints and outside the next-lowest case, Et equals Ec + Ee. H is built from Ec and
  // Ee instead of et, so a restraint energy added to et does not enter it.
  const double Et = et + HalfElectronEnergy;
  const double Ee = unit * electronic + (nextLowest ? CIGroundEnergy : HalfElectronEnergy);
  const double H = Ec + Ee + AtomHeatFormation;
  if (!nextLowest && calType == 0) Status(0x2020, Et - AtomTotalEnergy, g, group);
  // For calculation types 2 and 7 the record keeps its previous total energy, unless the
  // next-lowest CI state is reported.
  if (nextLowest || (calType != 2 && calType != 7)) ComResults.rTotalEnergy = Et;
  ComResults.rBindingEnergy = TheEnergyKCal = Et - AtomTotalEnergy;
  ComResults.rIsolatedAtomEnergy = AtomTotalEnergy;
  ComResults.rElectronicEnergy = Ee;
  ComResults.rCoreCoreEnergy = Ec;
  ComResults.rHeatOfFormation = H;
  ComResults.rRmsGradient = g;
  if (nextLowest) {
    // The lowest state's energy: et is shared by both states, so Et - El is just the difference of
    // the two corrections.
    const double El = et + CIGroundEnergy;
    if (FinalOutput) {
      Log(0x3660, Et);
      Log(0x3670, El);
      Log(0x3680, Et - El);
      Log(0x3330, NumConfig);
      Log(0x3690, Ec);
      Log(0x36a0, AtomTotalEnergy);
      Log(0x36b0, El - AtomTotalEnergy);
      LogRestraints();
      Log(0x36c0, H);
      Log(0x36d0, g);
      Status(0x2020, Et - El, g, group);
    }
  } else {
    const double hartree = Et / kKcalPerHartree;
    if (FinalOutput) {
      Log(0x31d0);
      if (calType == 2 || calType == 7 || calType == 8) {
        Log(0x31e0, Et);
        Log(0x31f0, hartree);
      } else {
        Log(0x3200, Et);
        Log(0x3210, hartree);
      }
      Log(0x3220, Et - AtomTotalEnergy);
      Log(0x3230, AtomTotalEnergy);
      Log(0x3240, Ee);
      Log(0x3250, Ec);
      if (ci) {
        if (QuantumInfo.fExcitedState == 0) {
          Log(openShell ? 0x36f0 : 0x3340, HalfElectronEnergy);
          Log(0x3330, NumConfig);
        }
      } else if (openShell) {
        Log(0x3310, HalfElectronEnergy);
      }
      LogRestraints();
      Log(0x3270, H);
      Log(ci ? 0x36d0 : 0x3260, g);
    }
  }
  // A single point says whether its SCF converged.
  if (calType == 0) ComResults.fConverged = fScfConverged;

  // 15. The report of the last SCF of a task.
  if (FinalOutput) {
    // Refreshes the pointers the remainder print-outs use, as the orbital results may have been
    // reassigned since the cycles began.
    PreparePrintContext();
    if (MolsSymmetry) {
      FormatTo(debugbuff, sizeof debugbuff, "\nMOLECULAR POINT GROUP\n %4s", group);
      if (fLogging) LogPrint(debugbuff);
    }
    // Orbital energies, then populations: the alpha (or only) block, then the beta block.
    const auto blocks = [hf, T](EMD header, void (*report)(int)) {
      Log(header);
      if (hf == 1) Log(0x3290);
      report(0);
      if (hf == 1) {
        Log(0x32b0);
        report(T);
      }
    };
    blocks(ci ? 0x36e0 : 0x3280, ReportEnergies);
    blocks(0x32c0, ReportPopulations);
    Log(0x32d0);
    Log(0x32e0);
    Log(0x32f0);
    const double toAngstromLength = gamma ? kAngstromPerBohr : 1.0;
    for (int k = 0; k < S; ++k) {
      const int number = task->indexreal[k];
      const AtomRecord &a = atom[number - 1];
      const double *x = &datom[3 * static_cast<size_t>(number - 1)];
      Log(0x3300, number, ShownZ(a.atnum), a.charge, x[0] * toAngstromLength, x[1] * toAngstromLength,
          x[2] * toAngstromLength, a.mass);
    }
    Log(0xff14);
    Log(0xff16);
    Log(0xff17);
    // Energy per bohr times 1.8897 is energy per angstrom. Only the printed values are converted;
    // `gradient` itself stays per bohr for the gamma family.
    const double perAngstrom = gamma ? 1.0 / kAngstromPerBohr : 1.0;
    for (int k = 0; k < S; ++k) {
      const AtomRecord &a = TaskAtom(k);
      if (a.atnum <= 0) continue;
      Log(0xff15, task->indexreal[k], ShownZ(a.atnum), gradient[3 * k] * perAngstrom,
          gradient[3 * k + 1] * perAngstrom, gradient[3 * k + 2] * perAngstrom);
    }
  }

  // 16. Dipole moment.
  if (FinalOutput || calType == 4) FormDipoleMoments(ptot, T);

  // 17. The searches and dynamics follow the energy reported, with the half-electron or CI
  // correction (which the gradient differentiates too); dynamics and Monte Carlo take it as the
  // binding energy. Optimisers count the points.
  et = Et;
  if (calType == 2 || calType == 7 || calType == 8) et -= AtomTotalEnergy;
  if (calType == 1 || calType == 5) ComResults.nPoints = NumScfIter;

  if (debug) {
    const auto line = [](const char *fmt, double v) {
      FormatTo(debugbuff, sizeof debugbuff, fmt, v);
      DebugPrint(debugbuff);
    };
    line("Total Energy = %lf (kcal)", Et);
    line("Electronic Energy = %lf (kcal)", Ee);
    line("Core-Core Interaction = %lf (kcal)", Ec);
    line("Gradient = %lf (kcal)", std::sqrt(dt / count));
    for (int k = 0; k < task->iatend - task->iatbegin + 1 && 3 * k + 2 < static_cast<int>(gradient.size()); ++k) {
      FormatTo(debugbuff, sizeof debugbuff, "Derivatives: Atom=%ld  de/dx=%le de/dy=%le de/dz=%le", k + 1,
               gradient[3 * k], gradient[3 * k + 1], gradient[3 * k + 2]);
      DebugPrint(debugbuff);
    }
  }
}

// With a non-zero flag it only reads the point-charge row of Dipole, so that row must have been
// formed before. With flag zero it adds to the row and leaves the electron count, not the net
// charge, in each atom's charge.
void UpdateENtotal(double *energy, int flag) {
  if (flag) {
    for (const AppliedField &f : JobFields())
      if (f.OnAxis()) *energy += (f.strength * Dipole[0][f.axis] * 0.00001) * 100;
    return;
  }
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  const int hf = QuantumInfo.nHFMethod;
  OrbitalResults &res = *MAOResults;
  // A first population of exactly zero counts as not yet formed. The dipole row is cleared only in
  // this case; otherwise the sums below add to what it already holds.
  if (res.populations.empty() || res.populations[0] == 0.0) {
    Dipole[0][0] = Dipole[0][1] = Dipole[0][2] = 0.0;
    if (res.populations.size() < (hf == 1 ? 2 : 1) * Tn) res.populations.resize((hf == 1 ? 2 : 1) * Tn);
    for (int i = 0; i < T; ++i) {
      if (hf == 1) {
        res.populations[i] = pa[i * Tn + i];
        res.populations[T + i] = pb[i * Tn + i];
      } else {
        res.populations[i] = ptot[i * Tn + i];
      }
    }
  }
  int o = 0;
  for (int k = 0; k < SelectedAtoms; ++k) {
    AtomRecord &a = atom[task->indexreal[k] - 1];
    if (a.atnum <= 0) continue;
    const int n = com_natorb[a.atnum - 1];
    double population = 0;
    for (int i = o; i < o + n; ++i) population += res.populations[i] + (hf == 1 ? res.populations[T + i] : 0.0);
    a.charge = population;
    const double *x = &datom[3 * static_cast<size_t>(task->indexreal[k] - 1)];
    // Coordinates are taken relative to fMassCenter, because the dipole of a set of charges that
    // does not sum to zero depends on the origin.
    for (int c = 0; c < 3; ++c) Dipole[0][c] += a.charge * (x[c] - fMassCenter[c]);
    o += n;
  }
}
