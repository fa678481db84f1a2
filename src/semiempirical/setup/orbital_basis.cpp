// The Slater-type description of every basis orbital: fillorbs.
#include "semiempirical/setup/orbital_basis.hpp"

#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "semiempirical/setup/parameter_files.hpp"

namespace {

// The order is that of the first thirteen columns of a ZINDO row, so a new name may not be put in
// between.
enum ZindoSlot { zZs, zZp, zZd, zHs, zHp, zHd, zBetas, zBetap, zBetad, zZd1, zCd1, zZd2, zCd2 };

template <class... A>
void Line(void (*sink)(const char *), const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  sink(debugbuff);
}

// Label of row r of a parameter table: with 210 element rows the element number, minus it for a
// capping row; with per-type rows (PELMO edition) the type number from 1, minus it for a capping row.
int RowLabel(int r, int rows) {
  // The second half of a table holds the capping rows. With 210 rows, row 5 is labelled 6 and row
  // 110 is labelled -6.
  const int half = rows / 2;
  return r < half ? r + 1 : -(r - half + 1);
}

void ShowReceivedParameters(int code) {
  LogPrint("Received parameters.");
  if (code == 1 || code == 2) {
    const int rows = static_cast<int>(CINDOParam.size() / CINDO_WIDTH);
    for (int r = 0; r < rows; ++r) {
      const double *c = &CINDOParam[static_cast<size_t>(r) * CINDO_WIDTH];
      Line(LogPrint, "%3d %7.5f  %7.5f  %7.5f %10.6f %8.4f %8.5f %8.4f  %8.6f  %8.6f%11.5f%11.5f%8.3f", RowLabel(r, rows),
           c[kXs], c[kXp], c[kXd], c[kHs], c[kHp], c[kHd], c[kBeta], c[kG2], c[kG1], c[kEisolCNDO], c[kEisolINDO], c[kH]);
    }
  } else if (code == 8 || code == 9) {
    // The 32 columns of a row are printed as three blocks over all rows: 0 to 12, 13 to 22 and 23
    // to 31. Code 9 adds the rows of its own table.
    const int rows = static_cast<int>(ZINDOParam.size() / ZINDO_WIDTH);
    auto row = [&](int r) { return &ZINDOParam[static_cast<size_t>(r) * ZINDO_WIDTH]; };
    for (int r = 0; r < rows; ++r) {
      const double *z = row(r);
      Line(LogPrint, "%3d %7.5f %7.5f %7.5f %6.3f %6.3f %6.3f  %5.2f  %5.2f  %5.2f%9.5f%9.5f%10.5f%9.5f", RowLabel(r, rows),
           z[0], z[1], z[2], z[3], z[4], z[5], z[6], z[7], z[8], z[9], z[10], z[11], z[12]);
    }
    for (int r = 0; r < rows; ++r) {
      const double *z = row(r);
      Line(LogPrint, "%2d  %8.6f  %8.6f  %8.6f  %8.6f  %8.6f  %8.6f  %8.6f  %8.6f  %11.6f %7.3f", RowLabel(r, rows), z[13],
           z[14], z[15], z[16], z[17], z[18], z[19], z[20], z[21], z[22]);
    }
    for (int r = 0; r < rows; ++r) {
      const double *z = row(r);
      Line(LogPrint, "%2d %6.3f %6.3f %6.3f  %6.3f %6.3f %6.3f   %7.5f  %7.5f  %7.5f", RowLabel(r, rows), z[23], z[24], z[25],
           z[26], z[27], z[28], z[29], z[30], z[31]);
    }
    if (code == 9) {
      const int srows = static_cast<int>(ZINDOSParam.size() / ZINDOS_WIDTH);
      for (int r = 0; r < srows; ++r) {
        const double *g = &ZINDOSParam[static_cast<size_t>(r) * ZINDOS_WIDTH];
        Line(LogPrint, "%4d    %7.4f   %7.4f   %7.4f", RowLabel(r, srows), g[0], g[1], g[2]);
      }
    }
  }
}

// The defaults describe a single-zeta function: coefficient 1 on the first exponent and none on
// the second. hasVsip stays false for the NDDO family, which leaves the vsip entry as it was.
struct Shell {
  double mua = 0, mud = 0, cd1 = 1, cd2 = 0, vsip = 0;
  int nc = 0;
  bool hasVsip = false;
};

// True when element slot index e has a d shell one below its valence shell in the NDDO family.
bool NddoLowerD(int e) { return (e >= 20 && e <= 29) || (e >= 38 && e <= 47) || (e >= 56 && e <= 79); }

}  // namespace

// Walks the task atoms with the same slot test and the same orbital counts as BuildOrbitalTables,
// so that index c stays in step with icolb. The arrays must already have their size, because T is
// taken from mua and nothing is allocated here.
int fillorbs() {
  const int code = extra->method;
  if (debug > 0) ShowReceivedParameters(code);
  const uint32_t nddoMask = IsNdoEdition() ? kNddoMaskNdo : kNddoMaskPelmo;
  enum { None, Nddo, Zindo, Cindo } family = None;
  if (code >= 0 && code <= 10) {
    if (InMask(nddoMask, code)) family = Nddo;
    else if (InMask(kZindoMask, code)) family = Zindo;
    else if (InMask(kCindoMask, code)) family = Cindo;
  }
  const size_t T = mua.size();
  size_t c = 0;
  if (family != None) {
    for (size_t k = 0; k < task->indexreal.size() && k < static_cast<size_t>(SelectedAtoms); ++k) {
      const AtomParams &p = TaskAtomParam(static_cast<int>(k));
      // An atom without a parameter slot has no orbitals and must not advance c, or every later
      // atom would be shifted.
      if (p.slot < 1) continue;
      const int e = p.slot - 1;
      const int n = com_natorb[e];
      const int pqn = com_natorb[e + NUM_ELEMENT_SLOTS];
      Shell s, pp, d;
      s.nc = pp.nc = pqn;
      // The d shell starts as one below the valence shell; the NDDO branch raises it to the
      // valence number for elements outside the ranges of NddoLowerD. Z 17 (e = 16) thus keeps
      // pqn, while Z 26 (e = 25) uses pqn - 1.
      d.nc = pqn - 1;
      if (family == Nddo && p.kelvo) {
        s.mua = p.kelvo[kZetaS];
        pp.mua = p.kelvo[kZetaP];
        d.mua = p.kelvo[kZetaD];
        if (!NddoLowerD(e)) d.nc = pqn;
      } else if (family == Zindo && p.zindo) {
        const double *z = p.zindo;
        s.mua = z[zZs], s.vsip = z[zHs];
        pp.mua = z[zZp], pp.vsip = z[zHp];
        // The d function is built from the double-zeta pair and its coefficients; the single
        // exponent in zZd is not used here.
        d.mua = z[zZd1], d.mud = z[zZd2], d.cd1 = z[zCd1], d.cd2 = z[zCd2], d.vsip = z[zHd];
        s.hasVsip = pp.hasVsip = d.hasVsip = true;
      } else if (family == Cindo && p.cindo) {
        const double *x = p.cindo;
        s.mua = x[kXs], s.vsip = x[kHs];
        pp.mua = x[kXp], pp.vsip = x[kHp];
        d.mua = x[kXd], d.vsip = x[kHd];
        s.hasVsip = pp.hasVsip = d.hasVsip = true;
      }
      auto put = [&](size_t i, const Shell &sh, int type) {
        // An index beyond the arrays is dropped silently, so a count mismatch cannot write out of
        // bounds.
        if (i >= T) return;
        mua[i] = sh.mua;
        mud[i] = sh.mud;
        cd1[i] = sh.cd1;
        cd2[i] = sh.cd2;
        if (sh.hasVsip) vsip[i] = sh.vsip;
        nc[i] = sh.nc;
        orbtyp[i] = type;
        OwnerAtom[i] = task->indexreal[k];
      };
      // Each atom's block is laid out as s, three p, five d. With c = 9 and n = 9 the s orbital is
      // index 9, the p orbitals 10 to 12 with types 2 to 4, and the d orbitals 13 to 17 with types
      // 5 to 9; the next atom starts at 18.
      if (n == 9)
        for (int j = 0; j < 5; ++j) put(c + 4 + static_cast<size_t>(j), d, 5 + j);
      if (n > 3)
        for (int j = 0; j < 3; ++j) put(c + 1 + static_cast<size_t>(j), pp, 2 + j);
      put(c, s, 1);
      // c advances even when the atom has no row for the family; its orbitals then carry zero
      // exponents.
      c += static_cast<size_t>(n);
    }
  }
  if (debug > 0) {
    for (size_t i = 0; i < c && i < T; ++i) {
      if (family == Nddo)
        Line(DebugPrint, "i=%ld mua=%lf nc=%ld belong=%ld orbtype=%ld", static_cast<long>(i), mua[i], nc[i], OwnerAtom[i], orbtyp[i]);
      else
        Line(DebugPrint, "i=%ld mua=%lf nc=%ld vsip=%lf belong=%ld orbtype=%ld", static_cast<long>(i), mua[i], nc[i], vsip[i],
             OwnerAtom[i], orbtyp[i]);
    }
  }
  // Needs TotalOrbitals and the electron counts, so the molecule set-up must have finished.
  MOOccupancies();
  return 0;
}
