// Phase 2 of the molecule set-up: the parameter rows of every atom for the job's method.
#include <cmath>
#include <cstring>

#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/parameter_files.hpp"

namespace {

// Written over an exact zero after its warning. As the value is positive, a second atom that
// shares the row passes the same test and is not reported again.
constexpr double kReplacement = 1e-10;

// The names follow the 32 columns of a ZINDO row from 0 to 31 and are used directly as indexes, so
// their order is part of the table format.
enum ZindoSlot {
  zZs, zZp, zZd, zHs, zHp, zHd, zBetas, zBetap, zBetad, zZd1, zCd1, zZd2, zCd2, zF2pp, zG1sp, zF2pd, zF2dd, zF4dd,
  zG1pd, zG2sd, zG3pd, zEisol, zEheat, zHs2, zHp2, zHd2, zHs3, zHp3, zHd3, zHc1, zHc2, zHc3,
};
enum ZindosSlot { zGass, zGasd, zGadd };

// Parameter-file stem of each method code, as the texts name it.
const char *Stem(int code) {
  // Indexed by method code from 0 to 10; CNDO and INDO share one stem, and any other code gives an
  // empty text.
  static const char *const kStems[] = {"exhuckel", "cindo", "cindo", "mindo3", "mndo", "am1",
                                       "rm1",      "pm3",   "zindo1", "zindos", "mndod"};
  return code >= 0 && code <= 10 ? kStems[code] : "";
}

// One atom of a check group.
struct GroupAtom {
  int32_t index;  // 0-based atom index
  int32_t number; // 1-based atom number as the texts show it
  int32_t z;      // element number
  const AtomParams *par;
};

enum Group { Unselected, SelectedReal, Capping };

// Calls check once for each atom of the group, in atom order for the unselected atoms and in task
// order for the others. Entries without a positive atnum are skipped, so a check can rely on an
// atom record being there, but not on a parameter row.
template <class F>
void ForGroup(Group g, F check) {
  if (g == Unselected) {
    for (int32_t i = 0; i < natoms; ++i) {
      const AtomRecord &a = atom[static_cast<size_t>(i)];
      if (a.unselected > 0 && a.atnum > 0) check(GroupAtom{i, i + 1, ElementOfSlot(a.atnum), &AtomParam(i)});
    }
    return;
  }
  // The capping atoms fill the last NumOnBoundary task positions. With 12 selected atoms and 2 on
  // the boundary, positions 0 to 9 are real and 10 and 11 are capping.
  const int32_t real = SelectedAtoms - NumOnBoundary;
  const int32_t first = g == SelectedReal ? 0 : real;
  const int32_t last = g == SelectedReal ? real : SelectedAtoms;
  for (int32_t k = first; k < last; ++k) {
    const AtomRecord *a = TaskAtom(k);
    if (!a || a->atnum <= 0) continue;
    const int32_t number = task->indexreal[static_cast<size_t>(k)];
    // The atnum of a capping atom is its element number plus NUM_ELEMENTS; the checks and their
    // texts work with the plain element number.
    check(GroupAtom{number - 1, number, g == Capping ? a->atnum - NUM_ELEMENTS : a->atnum, &AtomParam(number - 1)});
  }
}

// The selected real atoms, then the capping atoms.
template <class F>
void ForQuantumRegion(F f) {
  ForGroup(SelectedReal, f);
  ForGroup(Capping, f);
}

// A row is written back when a zero value is replaced; the set-up owns the tables.
double *Mutable(const double *row) { return const_cast<double *>(row); }

template <class... A>
void Debug(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

// ---- CNDO/INDO (codes 1, 2) ----
void CheckCindo(int code) {
  // A missing row is read as zeros, which fails the tests for a positive exponent and so stops the
  // job instead of dereferencing a null pointer.
  static const double kNone[CINDO_WIDTH] = {};
  auto row = [](const GroupAtom &g) { return g.par->cindo ? g.par->cindo : kNone; };
  if (debug > 0 && IsNdoEdition()) {
    ForQuantumRegion([&](const GroupAtom &g) {
      const double *c = row(g);
      Debug("i=%ld xs=%lf xp=%lf xd=%lf hs=%lf hp=%lf hd=%lf beta=%lf g1=%lf g2=%lf h=%lf", g.par->slot - 1, c[kXs], c[kXp],
            c[kXd], c[kHs], c[kHp], c[kHd], c[kBeta], c[kG1], c[kG2], c[kH]);
    });
  } else if (debug > 0) {
    LogPrint("Input parameters:");
    LogPrint(" Z  T    zeta_s   zeta_p   zeta_d    ion_s    ion_p    ion_d    beta    g1    f2    heat");
    for (int32_t k = 0; k < SelectedAtoms; ++k) {
      const AtomRecord *a = TaskAtom(k);
      if (!a || a->atnum <= 0) continue;
      const double *c = AtomParam(task->indexreal[static_cast<size_t>(k)] - 1).cindo;
      if (!c) c = kNone;
      FormatTo(debugbuff, sizeof debugbuff, " %2d %3d %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f %9.4f", a->atnum,
               a->type + 1, c[kXs], c[kXp], c[kXd], c[kHs], c[kHp], c[kHd], c[kBeta], c[kG1], c[kG2], c[kH]);
      LogPrint(debugbuff);
    }
  }
  // A non-positive Slater exponent of an orbital that the calculation uses stops the job for
  // every group: no integral can be formed with it.
  ForGroup(Unselected, [&](const GroupAtom &g) {
    // Of an unselected atom only the s exponent is tested.
    if (row(g)[kXs] <= 0) _Error(0x6010, g.number, g.z, "s");
  });
  ForGroup(SelectedReal, [&](const GroupAtom &g) {
    const double *c = row(g);
    if (c[kXs] <= 0) _Error(0x6010, g.number, g.z, "s");
    // The CNDO/INDO ionisation terms are expected to be negative, hence the warning at zero or
    // above; the ZINDO checks below expect the opposite sign.
    if (c[kHs] >= 0) Warning(0x5000, g.number, g.z, "s");
    if (c[kBeta] <= 0) Warning(0x5001, g.number, g.z);
    // Hydrogen and helium have no p shell to test.
    if (g.z < 3) return;
    if (c[kXp] <= 0) _Error(0x6010, g.number, g.z, "p");
    if (c[kHp] >= 0) Warning(0x5000, g.number, g.z, "p");
    // The one-centre exchange terms are tested for INDO only.
    if (code == 2) {
      if (c[kG1] <= 0) Warning(0x5002, g.number, g.z, "G1(s,p)");
      if (c[kG2] <= 0) Warning(0x5002, g.number, g.z, "F2(p,p)");
    }
  });
  // There is no early exit for light elements here: every capping atom must have usable p
  // parameters.
  ForGroup(Capping, [&](const GroupAtom &g) {
    const double *c = row(g);
    if (c[kXs] <= 0) _Error(0x6020, g.number, g.z, "s");
    if (c[kHs] >= 0) Warning(0x5030, g.number, g.z, "s");
    if (c[kBeta] <= 0) Warning(0x5031, g.number, g.z);
    if (c[kXp] <= 0) _Error(0x6020, g.number, g.z, "p");
    if (c[kHp] >= 0) Warning(0x5030, g.number, g.z, "p");
  });
}

// ---- ZINDO (codes 8, 9) ----
void CheckZindo(int code) {
  static const double kNone[ZINDO_WIDTH] = {};
  static const double kNoneS[ZINDOS_WIDTH] = {};
  const char *P = Stem(code);
  auto row = [](const GroupAtom &g) { return g.par->zindo ? g.par->zindo : kNone; };
  auto srow = [](const GroupAtom &g) { return g.par->zindos ? g.par->zindos : kNoneS; };
  // Transition metals here are Z 21 to 29 and 39 to 47; zinc and cadmium are not among them and
  // get no d tests.
  auto tm = [](int z) { return (z >= 21 && z <= 29) || (z >= 39 && z <= 47); };
  if (debug > 0) {
    ForQuantumRegion([&](const GroupAtom &g) {
      const double *z = row(g);
      const long i = g.par->slot - 1;
      Debug("i=%ld zs=%lf zp=%lf zd=%lf hs=%lf hp=%lf hd=%lf betas=%lf betap=%lf betad=%lf zd1=%lf cd1=%lf zd2=%lf cd2=%lf", i,
            z[0], z[1], z[2], z[3], z[4], z[5], z[6], z[7], z[8], z[9], z[10], z[11], z[12]);
      Debug("i=%ld f2pp=%lf g1sp=%lf f2pd=%lf f2dd=%lf f4dd=%lf g1pd=%lf g2sd=%lf g3pd=%lf eisol=%lf eheat=%lf", i, z[13],
            z[14], z[15], z[16], z[17], z[18], z[19], z[20], z[21], z[22]);
      Debug("i=%ld hs2=%lf hp2=%lf hd2=%lf hs3=%lf hp3=%lf hd3=%lf hc1=%lf hc2=%lf hc3=%lf", i, z[23], z[24], z[25], z[26],
            z[27], z[28], z[29], z[30], z[31]);
      if (code == 9) Debug("i=%ld gass=%lf gasd=%lf gadd=%lf", i, srow(g)[0], srow(g)[1], srow(g)[2]);
    });
  }
  ForGroup(SelectedReal, [&](const GroupAtom &g) {
    const double *z = row(g);
    const int n = g.number, Z = g.z;
    if (z[zZs] <= 0) _Error(0x6011, n, Z, "s", P);
    if (z[zHs] <= 0) Warning(0x5003, n, Z, "s", P);
    if (z[zBetas] <= 0) Warning(0x5004, n, Z, "s", P);
    if (Z >= 3) {
      if (z[zZp] <= 0) _Error(0x6011, n, Z, "p", P);
      if (z[zHp] <= 0) Warning(0x5003, n, Z, "p", P);
      if (z[zBetap] <= 0) Warning(0x5004, n, Z, "p", P);
      if (z[zF2pp] <= 0) Warning(0x5005, n, Z, "F2(p,p)", P);
      if (z[zG1sp] <= 0) Warning(0x5005, n, Z, "G1(s,p)", P);
    }
    if (tm(Z)) {
      // An exponent matters only when its coefficient is not zero, so a single-zeta d function
      // with zCd2 = 0 passes with zZd2 = 0.
      if (z[zZd1] <= 0 && z[zCd1] != 0) _Error(0x6012, n, Z, P);
      if (z[zZd2] <= 0 && z[zCd2] != 0) _Error(0x6013, n, Z, P);
      if (z[zHd] <= 0) Warning(0x5003, n, Z, "d", P);
      if (z[zBetad] <= 0) Warning(0x5004, n, Z, "d", P);
      static const struct { int slot; const char *name; } kSc[] = {{zF2pd, "F2(p,d)"}, {zF2dd, "F2(d,d)"}, {zF4dd, "F4(d,d)"},
                                                                   {zG1pd, "G1(p,d)"}, {zG2sd, "G2(s,d)"}, {zG3pd, "G3(p,d)"}};
      for (const auto &sc : kSc)
        if (z[sc.slot] <= 0) Warning(0x5005, n, Z, sc.name, P);
    }
    if (Z >= 21 && Z <= 29) {
      // The configuration weights should add up to 1: 0.6 and 0.4 pass, 0.6 and 0.3 give the
      // warning, and 0.5 and -0.5 give the warning and then end the job, because their sum
      // vanishes.
      if (std::fabs(z[zHc1] + z[zHc2] - 1) > 1e-5) Warning(0x5006, n, Z);
      if (std::fabs(z[zHc1] + z[zHc2]) < 1e-7) _Error(0x6016, n, Z, P);
      // The second set of ionisation terms is needed only when its weight is not zero.
      if (z[zHc2] != 0) {
        if (z[zHs2] <= 0) Warning(0x5007, n, Z, "s", P);
        if (z[zHp2] <= 0) Warning(0x5007, n, Z, "p", P);
        if (z[zHd2] <= 0) Warning(0x5007, n, Z, "d", P);
      }
    } else if (Z >= 39 && Z <= 47) {
      // The second metal row has a third configuration, so three weights enter the sum.
      if (std::fabs(z[zHc1] + z[zHc2] + z[zHc3] - 1) > 1e-5) Warning(0x5006, n, Z);
      if (std::fabs(z[zHc1] + z[zHc2] + z[zHc3]) < 1e-7) _Error(0x6016, n, Z, P);
    }
  });
  ForGroup(Capping, [&](const GroupAtom &g) {
    const double *z = row(g);
    const int n = g.number, Z = g.z;
    if (z[zZs] <= 0) _Error(0x6021, n, Z, "s", P);
    if (z[zHs] <= 0) Warning(0x5033, n, Z, "s", P);
    if (z[zBetas] <= 0) Warning(0x5034, n, Z, "s", P);
    if (z[zZp] <= 0) _Error(0x6021, n, Z, "p", P);
    if (z[zHp] <= 0) Warning(0x5033, n, Z, "p", P);
    if (z[zBetap] <= 0) Warning(0x5034, n, Z, "p", P);
    if (z[zF2pp] <= 0) Warning(0x5035, n, Z, "F2(p,p)", P);
    if (z[zG1sp] <= 0) Warning(0x5035, n, Z, "G1(s,p)", P);
  });
  if (code == 8) {
    ForGroup(Unselected, [&](const GroupAtom &g) {
      if (row(g)[zZs] <= 0) _Error(0x6011, g.number, g.z, "s", P);
    });
    ForGroup(SelectedReal, [&](const GroupAtom &g) {
      const double *z = row(g);
      if (z[zZs] <= 0) _Error(0x6011, g.number, g.z, "s", P);
      if (z[zZp] <= 0) _Error(0x6011, g.number, g.z, "p", P);
      // Code 8 needs the single d exponent in addition to the double-zeta pair tested above.
      if (tm(g.z) && z[zZd] <= 0) _Error(0x6014, g.number, g.z, P);
    });
    ForGroup(Capping, [&](const GroupAtom &g) {
      const double *z = row(g);
      if (z[zZs] <= 0) _Error(0x6021, g.number, g.z, "s", P);
      if (z[zZp] <= 0) _Error(0x6021, g.number, g.z, "p", P);
    });
  } else {
    // Writes only to a row that really exists; the shared zero row must stay zero for the atoms
    // that fall back on it.
    auto replace = [](const GroupAtom &g, int slot) {
      if (g.par->zindos) Mutable(g.par->zindos)[slot] = kReplacement;
    };
    ForGroup(Unselected, [&](const GroupAtom &g) {
      // The comma keeps the warning and the replacement under one condition. Only an exact zero is
      // caught here; a negative value passes unreported and unchanged.
      if (srow(g)[zGass] == 0) Warning(0x5009, g.number, g.z, "ss", P), replace(g, zGass);
    });
    ForGroup(SelectedReal, [&](const GroupAtom &g) {
      if (srow(g)[zGass] == 0) Warning(0x5009, g.number, g.z, "ss", P), replace(g, zGass);
      if (!tm(g.z)) return;
      if (srow(g)[zGasd] == 0) Warning(0x5009, g.number, g.z, "sd", P), replace(g, zGasd);
      if (srow(g)[zGadd] == 0) Warning(0x5009, g.number, g.z, "dd", P), replace(g, zGadd);
    });
    ForGroup(Capping, [&](const GroupAtom &g) {
      if (srow(g)[zGass] == 0) Warning(0x5036, g.number, g.z, "ss"), replace(g, zGass);
    });
  }
  // Double-zeta d functions: each transition metal among the selected real atoms, once.
  for (int range = 0; range < 2; ++range) {
    // The power k is 2n + 1: 7 for the 3d functions of the first range and 9 for the 4d functions
    // of the second.
    const int lo = range == 0 ? 21 : 39, hi = range == 0 ? 29 : 47, k = range == 0 ? 7 : 9;
    for (int Z = lo; Z <= hi; ++Z) {
      const AtomParams *found = nullptr;
      // The first atom of the element supplies the row, so the coefficients are scaled once per
      // element however many such atoms there are.
      ForGroup(SelectedReal, [&](const GroupAtom &g) {
        if (!found && g.z == Z && g.par->zindo) found = g.par;
      });
      if (!found) continue;
      double *z = Mutable(found->zindo);
      // s is the overlap of two Slater functions with the same quantum number. Exponents 4 and 1
      // give 0.8 to the power 7, about 0.2097; with both coefficients 0.6 the norm is about
      // 0.9333, and scaling brings each coefficient to about 0.6429.
      const double s = std::pow(2.0 * std::sqrt(z[zZd1] * z[zZd2]) / (z[zZd1] + z[zZd2]), k);
      const double norm = std::sqrt(z[zCd1] * z[zCd1] + z[zCd2] * z[zCd2] + 2.0 * z[zCd1] * z[zCd2] * s);
      // The negated range test also lets a NaN norm through, which arises when both exponents are
      // zero; the test for a positive norm then stops it, so the coefficients are not spoilt.
      if (!(norm >= 0.9999 && norm <= 1.0001) && norm > 0) {
        Warning(0x5016, com_elements[Z - 1]);
        // The scaled coefficients go back into the table row, where fillorbs later picks them up
        // as cd1 and cd2.
        z[zCd1] *= 1.0 / norm;
        z[zCd2] *= 1.0 / norm;
      }
    }
  }
}

// ---- NDDO family (codes 3, 4, 5, 7) ----
void ShowNddoRows(int code) {
  static const double kNone[KELVO_WIDTH] = {};
  for (int32_t k = 0; k < SelectedAtoms; ++k) {
    const AtomRecord *a = TaskAtom(k);
    if (!a || a->atnum <= 0) continue;
    const AtomParams &p = AtomParam(task->indexreal[static_cast<size_t>(k)] - 1);
    const double *v = p.kelvo ? p.kelvo : kNone;
    const long i = a->atnum - 1;
    Debug("i=%ld %lf %lf %lf %lf %lf %lf\ni=%ld %lf %lf %lf %lf %lf %lf", i, v[0], v[1], v[2], v[3], v[4], v[5], i, v[6],
          v[7], v[8], v[9], v[10], v[11]);
    Debug("i=%ld %lf %lf %lf %lf %lf %lf\ni=%ld %lf %lf %lf %lf %lf %lf %lf", i, v[12], v[13], v[14], v[15], v[16], v[17], i,
          v[18], v[19], v[20], v[21], v[22], v[23], v[24]);
    // The row of extra core terms is printed only where the method uses one and the element is not
    // hydrogen.
    if ((code == 5 || code == 6 || code == 7) && ElementOfSlot(a->atnum) >= 2 && p.am1) {
      const double *g = p.am1;
      Debug("i=%ld %lf %lf %lf %lf %lf\ni=%ld %lf %lf %lf %lf %lf", i, g[0], g[1], g[2], g[3], g[4], i, g[5], g[6], g[7], g[8], g[9]);
      Debug("i=%ld %lf %lf %lf %lf %lf\ni=%ld %lf %lf %lf %lf %lf", i, g[10], g[11], g[12], g[13], g[14], i, g[15], g[16], g[17],
            g[18], g[19]);
      Debug("i=%ld %lf %lf %lf %lf %lf\n i=%ld %lf %lf %lf %lf %lf", i, g[20], g[21], g[22], g[23], g[24], i, g[25], g[26],
            g[27], g[28], g[29]);
    }
  }
  if (code == 3)
    for (size_t r = 0; r < 153 && 2 * r + 1 < MINDO3Param.size(); ++r)
      Debug("i=%ld %lf %lf\n", static_cast<long>(r), MINDO3Param[2 * r], MINDO3Param[2 * r + 1]);
}

// Tests what all methods of the family share. Exponents of used shells are fatal when not
// positive, while wrong signs of energies and two-electron integrals only warn. The integrals are
// compared with < 0, so a zero passes without a message.
void CheckNddoCommon(int code) {
  static const double kNone[KELVO_WIDTH] = {};
  const char *P = Stem(code);
  auto row = [](const GroupAtom &g) { return g.par->kelvo ? g.par->kelvo : kNone; };
  static const struct { int slot; const char *name; } kTwoElectron[] = {
      {kGsp, "G(sp)"}, {kGpp, "G(pp)"}, {kGp2, "G(p2)"}, {kHsp, "H(sp)"}};
  ForGroup(SelectedReal, [&](const GroupAtom &g) {
    const double *v = row(g);
    if (v[kUss] > 0) Warning(0x500a, g.number, g.z, "U(ss)", P);
    if (v[kZetaS] <= 0) _Error(0x6015, g.number, g.z, "s", P);
    if (v[kGss] < 0) Warning(0x500b, g.number, g.z, "G(ss)", P);
    // The p exponent and the integrals with p orbitals do not concern hydrogen and helium.
    if (g.z < 3) return;
    if (v[kZetaP] <= 0) _Error(0x6015, g.number, g.z, "p", P);
    for (const auto &t : kTwoElectron)
      if (v[t.slot] < 0) Warning(0x500b, g.number, g.z, t.name, P);
  });
  ForGroup(Capping, [&](const GroupAtom &g) {
    const double *v = row(g);
    if (v[kUss] > 0) Warning(0x5037, g.number, g.z, "U(ss)", P);
    if (v[kZetaS] <= 0) _Error(0x6022, g.number, g.z, "s", P);
    if (v[kGss] < 0) Warning(0x5038, g.number, g.z, "G(ss)", P);
    if (v[kUpp] > 0) Warning(0x5037, g.number, g.z, "U(pp)", P);
    if (v[kZetaP] <= 0) _Error(0x6022, g.number, g.z, "p", P);
    for (const auto &t : kTwoElectron)
      if (v[t.slot] < 0) Warning(0x5038, g.number, g.z, t.name, P);
  });
}

// MINDO/3: element rows (slots 20, 21 ionisation terms, 23 averaged one-centre integral) and the
// element-pair parameters.
void CheckMindo3() {
  // For this method slot 23 is the averaged one-centre integral, although the name used for the
  // write is that of a multipole term. Test and replacement must refer to the same column.
  auto replace23 = [](const GroupAtom &g) {
    if (g.par->kelvo) Mutable(g.par->kelvo)[kHalfInvRhoDip] = kReplacement;
  };
  // An atom without a row reads as 0.0, which triggers each of the warnings below but leaves
  // nothing to replace.
  auto v = [](const GroupAtom &g, int slot) { return g.par->kelvo ? g.par->kelvo[slot] : 0.0; };
  ForGroup(Unselected, [&](const GroupAtom &g) {
    if (v(g, 23) == 0) Warning(0x500c, g.number, g.z), replace23(g);
  });
  ForGroup(SelectedReal, [&](const GroupAtom &g) {
    if (v(g, 20) >= 0) Warning(0x500d, g.number, g.z, "s");
    if (g.z >= 3 && v(g, 21) >= 0) Warning(0x500d, g.number, g.z, "p");
    if (v(g, 23) == 0) Warning(0x500c, g.number, g.z), replace23(g);
  });
  ForGroup(Capping, [&](const GroupAtom &g) {
    if (v(g, 20) >= 0) Warning(0x503a, g.number, g.z, "s");
    if (v(g, 21) >= 0) Warning(0x503a, g.number, g.z, "p");
    if (v(g, 23) == 0) Warning(0x5039, g.number, g.z), replace23(g);
  });
  auto pair = [](const GroupAtom &a, const GroupAtom &b, int which) {
    // The record depends on the parameter slots of both atoms, and each record holds two
    // consecutive values: alpha at 2r and beta at 2r + 1. A record beyond the received table reads
    // as 0.0 and is therefore reported like a missing parameter.
    const size_t r = static_cast<size_t>(Mindo3Record(a.par->slot, b.par->slot));
    return 2 * r + 1 < MINDO3Param.size() ? MINDO3Param[2 * r + static_cast<size_t>(which)] : 0.0;
  };
  // beta is the resonance parameter and is tested only between two quantum atoms; a pair with an
  // unselected atom needs alpha alone.
  auto test = [&](const GroupAtom &a, const GroupAtom &b, EMD id, bool beta) {
    if (pair(a, b, 0) <= 0) Warning(id, a.number, a.z, b.number, b.z, "alpha(AB)");
    if (beta && pair(a, b, 1) <= 0) Warning(id, a.number, a.z, b.number, b.z, "beta(AB)");
  };
  // The loops run over ordered pairs, an atom with itself included. Each message thus names the
  // atom of the outer loop first, and the message number follows the group of both atoms. Pairs of
  // two unselected atoms are not visited.
  ForGroup(SelectedReal, [&](const GroupAtom &a) {
    ForGroup(SelectedReal, [&](const GroupAtom &b) { test(a, b, 0x500e, true); });
    ForGroup(Capping, [&](const GroupAtom &b) { test(a, b, 0x503b, true); });
    ForGroup(Unselected, [&](const GroupAtom &b) { test(a, b, 0x500e, false); });
  });
  ForGroup(Capping, [&](const GroupAtom &a) {
    ForGroup(SelectedReal, [&](const GroupAtom &b) { test(a, b, 0x503c, true); });
    ForGroup(Capping, [&](const GroupAtom &b) { test(a, b, 0x503d, true); });
    ForGroup(Unselected, [&](const GroupAtom &b) { test(a, b, 0x503c, false); });
  });
}

// Codes 4, 5, 7: the multipole terms (slots 20 to 24), alpha and the resonance parameters.
void CheckMultipoles(int code) {
  static const double kNone[KELVO_WIDTH] = {};
  const char *P = Stem(code);
  auto row = [](const GroupAtom &g) { return g.par->kelvo ? g.par->kelvo : kNone; };
  // Warns when the slot is not positive; an exact zero is replaced.
  auto positive = [&](const GroupAtom &g, int slot, EMD id) {
    const double value = row(g)[slot];
    // A negative value is reported but kept; only an exact zero becomes 1e-10, and only when the
    // atom has a row of its own to write to.
    if (value > 0) return;
    Warning(id, g.number, g.z, P);
    if (value == 0 && g.par->kelvo) Mutable(g.par->kelvo)[slot] = kReplacement;
  };
  // An unselected atom needs only its core repulsion exponent and its monopole term, so nothing
  // else is tested.
  ForGroup(Unselected, [&](const GroupAtom &g) {
    if (row(g)[kAlpha] <= 0) Warning(0x500f, g.number, g.z, P);
    positive(g, kHalfInvRhoMono, 0x5010);
  });
  ForGroup(SelectedReal, [&](const GroupAtom &g) {
    const double *v = row(g);
    if (v[kBetaS] >= 0) Warning(0x5011, g.number, g.z, "s", P);
    if (v[kAlpha] <= 0) Warning(0x500f, g.number, g.z, P);
    positive(g, kHalfInvRhoMono, 0x5010);
    // Without p orbitals there is neither a dipole nor a quadrupole term.
    if (g.z < 3) return;
    if (v[kBetaP] >= 0) Warning(0x5011, g.number, g.z, "p", P);
    positive(g, kHalfInvRhoDip, 0x5012);
    positive(g, kHalfInvRhoQuad, 0x5013);
    // The charge separations only warn: a zero stays zero, unlike the additive terms above.
    if (v[kChargeSepSP] <= 0) Warning(0x5014, g.number, g.z, P);
    if (v[kChargeSepPP] <= 0) Warning(0x5015, g.number, g.z, P);
  });
  // The p terms are tested whatever the element, as capping atoms carry p orbitals.
  ForGroup(Capping, [&](const GroupAtom &g) {
    const double *v = row(g);
    if (v[kBetaS] >= 0) Warning(0x5040, g.number, g.z, "s", P);
    if (v[kAlpha] <= 0) Warning(0x503e, g.number, g.z, P);
    positive(g, kHalfInvRhoMono, 0x503f);
    if (v[kBetaP] >= 0) Warning(0x5040, g.number, g.z, "p", P);
    positive(g, kHalfInvRhoDip, 0x5041);
    positive(g, kHalfInvRhoQuad, 0x5042);
    if (v[kChargeSepSP] <= 0) Warning(0x5043, g.number, g.z, P);
    if (v[kChargeSepPP] <= 0) Warning(0x5044, g.number, g.z, P);
  });
}

}  // namespace

// Selects the checks by method code; a code outside the three families passes without any test.
// The atom rows must have been resolved before, since every group check follows the pointers held
// in AtomParams.
void CheckParameters() {
  const int code = extra->method;
  if (InMask(NddoFamilyMask(), code)) {
    // Printed before the tests, so the listing shows the rows as received, without replacements,
    // and appears even when a fatal check ends the job.
    if (debug > 0) ShowNddoRows(code);
    CheckNddoCommon(code);
    // Code 3 has no multipole terms and reads the same columns differently, so the two checks
    // exclude each other.
    if (code == 3) CheckMindo3();
    else CheckMultipoles(code);
  } else if (code == 8 || code == 9) {
    CheckZindo(code);
  } else if (code == 1 || code == 2) {
    CheckCindo(code);
  }
}
