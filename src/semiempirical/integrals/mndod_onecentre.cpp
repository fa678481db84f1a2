// One-centre two-electron integrals and Fock terms of NDDO atoms with d orbitals.
#include "semiempirical/integrals/mndod_onecentre.hpp"

#include <cstdio>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_d_params.hpp"

namespace {

// These values index Dist and the rows of the density blocks directly, so their order must stay
// the orbital order given in the header.
enum Orb { s, px, py, pz, z2, xz, yz, x2, xy };

// One entry covers up to eight index orders: Dist absorbs swaps inside mu, nu and inside la, si,
// and OneCentreMap absorbs the swap of the two pairs.
struct OneCentreEntry {
  int value;  // 1-based number of the value (I1 to I58)
  int mu, nu, la, si;
};

// Every distinct non-zero one-centre integral (mu nu|la si) with the value it equals.
constexpr OneCentreEntry kEntries[] = {
    {1, s, s, s, s},
    {2, s, px, s, px}, {2, s, py, s, py}, {2, s, pz, s, pz},
    {3, s, s, px, px}, {3, s, s, py, py}, {3, s, s, pz, pz},
    {4, px, px, px, px}, {4, py, py, py, py}, {4, pz, pz, pz, pz},
    {5, px, py, px, py}, {5, px, pz, px, pz}, {5, py, pz, py, pz},
    {6, px, px, py, py}, {6, px, px, pz, pz}, {6, py, py, pz, pz},
    {7, s, x2, s, x2}, {7, s, xy, s, xy}, {7, s, xz, s, xz}, {7, s, yz, s, yz}, {7, s, z2, s, z2},
    {8, px, z2, px, z2}, {8, py, z2, py, z2},
    {9, px, xy, py, z2}, {9, px, z2, px, x2}, {9, px, z2, py, xy},
    {10, px, x2, px, x2}, {10, px, xy, px, xy}, {10, px, xz, px, xz}, {10, py, x2, py, x2},
    {10, py, xy, py, xy}, {10, py, yz, py, yz}, {10, pz, xz, pz, xz}, {10, pz, yz, pz, yz},
    {11, px, xy, py, x2},
    {12, px, xz, pz, z2}, {12, py, yz, pz, z2},
    {13, px, xz, pz, x2}, {13, px, yz, px, yz}, {13, px, yz, py, xz}, {13, px, yz, pz, xy},
    {13, py, xz, py, xz}, {13, py, xz, pz, xy}, {13, pz, x2, pz, x2}, {13, pz, xy, pz, xy},
    {14, py, z2, py, x2},
    {15, px, x2, py, xy},
    {16, px, x2, pz, xz}, {16, px, xy, pz, yz}, {16, px, xz, py, yz}, {16, py, xy, pz, xz},
    {17, py, yz, pz, x2},
    {18, pz, z2, pz, z2},
    {19, px, z2, pz, xz}, {19, py, z2, pz, yz},
    {20, py, x2, pz, yz},
    {21, s, s, x2, x2}, {21, s, s, xy, xy}, {21, s, s, xz, xz}, {21, s, s, yz, yz}, {21, s, s, z2, z2},
    {22, px, px, z2, z2}, {22, py, py, z2, z2},
    {23, pz, pz, z2, z2},
    {24, x2, x2, x2, x2}, {24, xy, xy, xy, xy}, {24, xz, xz, xz, xz}, {24, yz, yz, yz, yz},
    {24, z2, z2, z2, z2},
    {25, px, px, z2, x2}, {25, px, py, z2, xy},
    {26, py, py, z2, x2},
    {27, z2, x2, z2, x2}, {27, z2, xy, z2, xy},
    {28, px, pz, z2, xz}, {28, py, pz, z2, yz},
    {29, z2, xz, z2, xz}, {29, z2, yz, z2, yz},
    {30, px, px, x2, x2}, {30, px, px, xy, xy}, {30, px, px, xz, xz}, {30, py, py, x2, x2},
    {30, py, py, xy, xy}, {30, py, py, yz, yz}, {30, pz, pz, xz, xz}, {30, pz, pz, yz, yz},
    {31, px, px, yz, yz}, {31, py, py, xz, xz}, {31, pz, pz, x2, x2}, {31, pz, pz, xy, xy},
    {32, z2, z2, x2, x2}, {32, z2, z2, xy, xy},
    {33, x2, xy, x2, xy},
    {34, px, py, xz, yz}, {34, px, pz, xz, x2}, {34, px, pz, yz, xy}, {34, py, pz, xz, xy},
    {35, z2, xz, xz, x2}, {35, z2, xz, yz, xy}, {35, z2, yz, xz, xy},
    {36, xz, x2, xz, x2}, {36, xz, xy, xz, xy}, {36, xz, yz, xz, yz}, {36, yz, x2, yz, x2},
    {36, yz, xy, yz, xy},
    {37, py, pz, yz, x2},
    {38, z2, yz, yz, x2},
    {39, xz, xy, yz, x2},
    {40, x2, x2, xy, xy},
    {41, xz, x2, yz, xy},
    {42, z2, z2, xz, xz}, {42, z2, z2, yz, yz},
    {43, z2, x2, xz, xz}, {43, z2, xy, xz, yz},
    {44, xz, xz, x2, x2}, {44, xz, xz, xy, xy}, {44, xz, xz, yz, yz}, {44, yz, yz, x2, x2},
    {44, yz, yz, xy, xy},
    {45, z2, x2, yz, yz},
    {46, s, py, py, x2},
    {47, s, px, px, x2}, {47, s, px, py, xy}, {47, s, px, pz, xz}, {47, s, py, px, xy},
    {47, s, py, pz, yz}, {47, s, pz, px, xz}, {47, s, pz, py, yz},
    {48, s, px, px, z2}, {48, s, py, py, z2},
    {49, s, pz, pz, z2},
    {50, s, x2, px, px}, {50, s, xy, px, py}, {50, s, xz, px, pz}, {50, s, yz, py, pz},
    {51, s, z2, px, px}, {51, s, z2, py, py},
    {52, s, z2, pz, pz},
    {53, s, x2, py, py},
    {54, s, x2, z2, x2}, {54, s, xy, z2, xy}, {54, s, z2, x2, x2}, {54, s, z2, xy, xy},
    {55, s, x2, xz, xz}, {55, s, xy, xz, yz}, {55, s, xz, xz, x2}, {55, s, xz, yz, xy},
    {55, s, yz, xz, xy},
    {56, s, xz, z2, xz}, {56, s, yz, z2, yz}, {56, s, z2, xz, xz}, {56, s, z2, yz, yz},
    {57, s, x2, yz, yz}, {57, s, yz, yz, x2},
    {58, s, z2, z2, z2},
};

// Packs an unordered orbital pair into a lower-triangle index. For px and py (1 and 2) it is 2 * 3
// / 2 + 1 = 4; the last pair (8, 8) gives 44, hence blocks of 45.
constexpr int Dist(int i, int j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

// The one-centre block of the kinds above, built once: entry [d1][d2] is the 1-based value
// number of (d1|d2), 0 for an integral that vanishes.
struct OneCentreMap {
  // Cleared first because 0 marks a vanishing integral, which is why the value numbers start at 1.
  unsigned char v[45][45] = {};
  constexpr OneCentreMap() {
    for (const OneCentreEntry &e : kEntries) {
      const int d1 = Dist(e.mu, e.nu), d2 = Dist(e.la, e.si);
      // Filling both halves lets lookups take the two distributions in either order. Entry {3, s,
      // s, px, px} has d1 = 0 and d2 = 2, so v[0][2] and v[2][0] become 3.
      v[d1][d2] = static_cast<unsigned char>(e.value);
      v[d2][d1] = static_cast<unsigned char>(e.value);
    }
  }
};
constexpr OneCentreMap kMap;

}  // namespace

// Each value is a fixed linear combination of Slater-Condon parameters, numbered as in kEntries,
// so the two must change together. The record behind atom.nddoD has to be derived beforehand; the
// pointer is dereferenced unconditionally.
void MndoDSlaterCondonValues(const AtomParams &atom, double values[58]) {
  for (int i = 0; i < 58; ++i) values[i] = 0.0;
  const NddoDParamRecord &p = *atom.nddoD;
  double *I = values - 1;  // I[1] .. I[58]
  I[1] = p.F0ss;
  if (atom.natorb > 1) {
    // I5 must equal (I4 - I6) / 2, or the energy would depend on how the molecule is oriented.
    // With F0pp = 10 and F2pp = 5, f is 0.2, so I4 = 10.8, I6 = 9.6 and I5 = 0.6.
    const double f = p.F2pp / 25.0;
    I[2] = p.G1sp / 3.0;
    I[3] = p.F0sp;
    I[4] = p.F0pp + 4.0 * f;
    I[5] = 3.0 * f;
    I[6] = p.F0pp - 2.0 * f;
  }
  if (atom.natorb > 4) {
    const double g = p.G1pd / 15.0, c = p.G3pd / 245.0, e = p.F2pd / 35.0, h = p.F2dd / 49.0,
                 j = p.F4dd / 441.0, k = p.R1sppd / 15.0, m = p.R2sdpp / 25.0,
                 o = p.R2sddd / 35.0;
    // The square root of 3 to eight digits, unlike the longer roots below; more digits would shift
    // the integrals that use it by a few parts in 10^9.
    const double r = 1.7320508;
    const double s15 = 3.872983346207417, s5 = 2.23606797749979, s20 = 4.47213595499958;
    I[7] = p.G2sd / 5.0;
    I[8] = 18.0 * c + g;
    I[9] = (-3.0 * c - g) * r;
    I[10] = 3.0 * g + 24.0 * c;
    I[11] = -3.0 * g + 21.0 * c;
    I[12] = (2.0 * g - 9.0 * c) * r;
    I[13] = 15.0 * c;
    I[14] = (g + 3.0 * c) * r;
    I[15] = 3.0 * g - 21.0 * c;
    I[16] = 3.0 * g - 6.0 * c;
    I[17] = -15.0 * c;
    I[18] = 4.0 * g + 27.0 * c;
    I[19] = (12.0 * c - g) * r;
    I[20] = -3.0 * g + 6.0 * c;
    I[21] = p.F0sd;
    I[22] = p.F0pd - 2.0 * e;
    I[23] = p.F0pd + 4.0 * e;
    I[24] = 4.0 * h + p.F0dd + 36.0 * j;
    // I25 and I26, (px px|z2 x2) and (py py|z2 x2), are opposite because x2-y2 changes sign when x
    // and y are exchanged. I13 and I17, I34 and I37, I35 and I38, and I43 and I45 are linked in
    // the same way, so a change to one needs the same change in its partner.
    I[25] = -2.0 * e * r;
    I[26] = 2.0 * e * r;
    I[27] = 4.0 * h + 15.0 * j;
    I[28] = e * r;
    I[29] = h + 30.0 * j;
    I[30] = p.F0pd + 2.0 * e;
    I[31] = p.F0pd - 4.0 * e;
    I[32] = p.F0dd - 4.0 * h + 6.0 * j;
    I[33] = 35.0 * j;
    I[34] = 3.0 * e;
    I[35] = (h - 5.0 * j) * r;
    I[36] = 3.0 * h + 20.0 * j;
    I[37] = -3.0 * e;
    I[38] = (5.0 * j - h) * r;
    I[39] = 15.0 * j - 3.0 * h;
    // The d shell has a tie like that of the p shell: (I24 - I40) / 2 = (36 j + 34 j) / 2 = 35 j,
    // which is I33.
    I[40] = 4.0 * h + p.F0dd - 34.0 * j;
    I[41] = 3.0 * h - 15.0 * j;
    I[42] = p.F0dd + 2.0 * h - 24.0 * j;
    I[43] = (-2.0 * h + 10.0 * j) * r;
    I[44] = p.F0dd - 2.0 * h - 4.0 * j;
    I[45] = (2.0 * h - 10.0 * j) * r;
    I[46] = -s15 * k;
    I[47] = s15 * k;
    I[48] = -s5 * k;
    I[49] = s20 * k;
    I[50] = s15 * m;
    I[51] = -s5 * m;
    I[52] = s20 * m;
    I[53] = -s15 * m;
    I[54] = -s20 * o;
    I[55] = s15 * o;
    I[56] = s5 * o;
    I[57] = -s15 * o;
    I[58] = s20 * o;
  }
  if (debug > 0) {
    LogPrint("One-center one-electron (NDDO)");
    for (int i = 0; i < 58; ++i) {
      std::snprintf(debugbuff, sizeof debugbuff, "One-center one-electron I(%2d) = %15.7f", i + 1,
                    values[i]);
      LogPrint(debugbuff);
    }
  }
}

// The test for 0 has to precede the lookup, since number 0 would otherwise read values[-1].
void MndoDOneCentreBlock(const double values[58], double W[2025]) {
  for (int a = 0; a < 45; ++a)
    for (int b = 0; b < 45; ++b) W[a * 45 + b] = kMap.v[a][b] ? values[kMap.v[a][b] - 1] : 0.0;
}

// Handles one atom at a time: it rebuilds the integrals, gathers the density blocks and adds to
// the lower triangle of the atom's own block. Atoms with another orbital count get no terms but
// still advance offset, so that later atoms find their rows.
void MndoDOneCenterFock(double *fock, const double *totalDensity, const double *spinDensity,
                        int T, const AtomParams *atoms, int nAtoms, int colBegin) {
  int offset = 0;
  for (int at = 0; at < nAtoms; ++at) {
    const AtomParams &atom = atoms[at];
    if (atom.slot <= 0) continue;
    const int n = atom.natorb;
    if (n != 9) {
      offset += n;
      continue;
    }
    // Rows count from the node's first orbital, columns from the first orbital of the whole
    // matrix. With colBegin = 11 and offset = 4 the block starts at row 4, column 14.
    const int c0 = colBegin - 1 + offset;
    double values[58];
    MndoDSlaterCondonValues(atom, values);
    // The atom's density blocks, read from the upper triangle and mirrored.
    double Pt[9][9], Ps[9][9];
    for (int la = 0; la < 9; ++la) {
      for (int si = la; si < 9; ++si) {
        const long e = static_cast<long>(offset + la) * T + (c0 + si);
        Pt[la][si] = Pt[si][la] = totalDensity[e];
        Ps[la][si] = Ps[si][la] = spinDensity[e];
      }
    }
    for (int i = 0; i < 9; ++i) {
      for (int j = 0; j <= i; ++j) {
        const int dij = Dist(i, j);
        double sum = 0.0;
        for (int la = 0; la < 9; ++la) {
          for (int si = 0; si < 9; ++si) {
            // Coulomb terms pair (i j|la si) with the total density, exchange terms (i la|j si)
            // with the density of one spin, so exchange needs no factor 1/2. If only the s, s
            // elements are filled, with Pt = 2 and Ps = 1, the px, px element gains 2 * I3 - I2.
            const int coul = kMap.v[dij][Dist(la, si)];
            const int exch = kMap.v[Dist(i, la)][Dist(j, si)];
            if (coul) sum += Pt[la][si] * values[coul - 1];
            if (exch) sum -= Ps[la][si] * values[exch - 1];
          }
        }
        fock[static_cast<long>(offset + i) * T + (c0 + j)] += sum;
      }
    }
    offset += 9;
  }
  // This overwrites the upper triangle of the whole matrix, not just the nine-orbital blocks, so
  // terms added earlier by other code must already be in the lower triangle.
  for (int i = 0; i < T; ++i)
    for (int j = 0; j < i; ++j) fock[static_cast<long>(j) * T + i] = fock[static_cast<long>(i) * T + j];
  if (debug > 0) {
    DebugPrint("Fock Matrix in MndoDOneCenterFock");
    PrintMatrix(fock, T, T);
  }
}
