/*
 * Expands an atom's few Slater-Condon parameters and three gammas into its one-centre integral
 * block. ZindoOneCentreBlock picks the gammas from the atom's diagonal block of g,
 * SlaterCondonValues forms the distinct values, and MndoDOneCentreBlock spreads them over W.
 */
#include "semiempirical/integrals/zindo_one_centre.hpp"

#include <cstddef>

#include "semiempirical/integrals/mndod_onecentre.hpp"

void SlaterCondonValues(const AtomParams &atom, int orbitals, double F0ss, double F0sd, double F0dd,
                        double values[58]) {
  for (int i = 0; i < 58; ++i) values[i] = 0.0;
  static const double kNone[ZINDO_WIDTH] = {};
  const double *z = atom.zindo ? atom.zindo : kNone;
  // The shifted pointer makes the indices match the table's numbering; I[0] lies before the array
  // and must not be touched.
  double *I = values - 1;  // I[1] .. I[58]
  I[1] = F0ss;
  if (orbitals > 1) {
    // Rotational invariance ties these values: I[5] = (I[4] - I[6]) / 2. With F0ss = 0.5 and F2pp
    // = 0.25, f is 0.01 and 0.03 = (0.54 - 0.48) / 2.
    const double f = z[kZindoF2pp] / 25.0;
    I[2] = z[kZindoG1sp] / 3.0;
    I[3] = F0ss;
    I[4] = F0ss + 4.0 * f;
    I[5] = 3.0 * f;
    I[6] = F0ss - 2.0 * f;
  }
  if (orbitals >= 5) {
    const double a = z[kZindoG1pd] / 15.0, b = z[kZindoG3pd] / 245.0, c = z[kZindoF2pd] / 35.0,
                 d = z[kZindoF2dd] / 49.0, e = z[kZindoF4dd] / 441.0;
    const double r = 1.7320508;
    I[7] = z[kZindoG2sd] / 5.0;
    I[8] = a + 18.0 * b;
    I[9] = -r * (a + 3.0 * b);
    I[10] = 3.0 * a + 24.0 * b;
    I[11] = 21.0 * b - 3.0 * a;
    I[12] = r * (2.0 * a - 9.0 * b);
    I[13] = 15.0 * b;
    I[14] = r * (a + 3.0 * b);
    I[15] = 3.0 * a - 21.0 * b;
    I[16] = 3.0 * a - 6.0 * b;
    I[17] = -15.0 * b;
    I[18] = 4.0 * a + 27.0 * b;
    I[19] = r * (12.0 * b - a);
    I[20] = 6.0 * b - 3.0 * a;
    I[21] = F0sd;
    I[22] = F0sd - 2.0 * c;
    I[23] = F0sd + 4.0 * c;
    // The d shell obeys the same kind of rule, for example I[33] = (I[24] - I[40]) / 2 = 35 e, so
    // a coefficient cannot be changed alone.
    I[24] = F0dd + 4.0 * d + 36.0 * e;
    I[25] = -2.0 * r * c;
    I[26] = 2.0 * r * c;
    I[27] = 4.0 * d + 15.0 * e;
    I[28] = r * c;
    I[29] = d + 30.0 * e;
    I[30] = F0sd + 2.0 * c;
    I[31] = F0sd - 4.0 * c;
    I[32] = F0dd - 4.0 * d + 6.0 * e;
    I[33] = 35.0 * e;
    I[34] = 3.0 * c;
    I[35] = r * (d - 5.0 * e);
    I[36] = 3.0 * d + 20.0 * e;
    I[37] = -3.0 * c;
    I[38] = r * (5.0 * e - d);
    I[39] = 15.0 * e - 3.0 * d;
    I[40] = F0dd + 4.0 * d - 34.0 * e;
    I[41] = 3.0 * d - 15.0 * e;
    I[42] = F0dd + 2.0 * d - 24.0 * e;
    I[43] = r * (10.0 * e - 2.0 * d);
    I[44] = F0dd - 2.0 * d - 4.0 * e;
    I[45] = r * (2.0 * d - 10.0 * e);
  }
}

void ZindoOneCentreBlock(const AtomParams &atom, int orbitals, const double *g, int n, int k, int colShift,
                         double W[2025]) {
  const double *row = g + static_cast<size_t>(k) * n + colShift + k;
  const double F0ss = row[0];
  double F0sd = 0.0, F0dd = 0.0;
  // With fewer orbitals, offset 4 would leave the atom's own block.
  if (orbitals >= 5) {
    F0sd = row[4];
    F0dd = row[static_cast<size_t>(4) * n + 4];
  }
  double values[58];
  SlaterCondonValues(atom, orbitals, F0ss, F0sd, F0dd, values);
  MndoDOneCentreBlock(values, W);
}
