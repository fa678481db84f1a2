// Multipole-multipole interactions of an NDDO atom pair over s, p and d distributions.
//
// Local frame: atom B at the origin, atom A at z = R. Each atom carries monopoles q (kinds ss,
// pp, dd), dipoles u (kinds sp, pd; orientations x, y, z) and quadrupoles Q (kinds pp, sd, dd;
// orientations zz, xz, yz, xx = x2-y2 type, xy). Every inverse distance 1/r of the point-charge
// models is softened to 1/sqrt(r2 + rho2), rho the sum of the two components' additive terms.
// The 132 distinct non-zero interactions are stored in fixed slots (component on A first).
#pragma once

// Indexes of an atom's list of five multipole distances (bohr).
enum NddoDistance { kDsp = 0, kDsd = 1, kDpp = 2, kDpd = 3, kDdd = 4 };
// Indexes of an atom's list of eight additive terms rho (bohr).
enum NddoAdditive { kO0ss = 0, kO0pp = 1, kO0dd = 2, kO1sp = 3, kO1pd = 4, kO2pp = 5, kO2sd = 6,
                    kO2dd = 7 };

inline constexpr int kNumMultipoleSlots = 132;
inline constexpr double EvPerHartree = 27.211396;

// The 132 interaction values in eV for the highest angular momenta lA, lB (0, 1 or 2) of the
// two atoms, the distance R in bohr, each atom's distances DA, DB and additive terms rhoA,
// rhoB (bohr). Slots whose components do not exist on an atom are 0. Returns 1.
int NddoMulIntSpd(int lA, int lB, double R, const double DA[5], const double DB[5],
                  const double rhoA[8], const double rhoB[8], double out[132]);

// The derivatives of the same 132 values with respect to R, in eV per bohr. Returns 1.
int NddoMulIntSpdDr(int lA, int lB, double R, const double DA[5], const double DB[5],
                    const double rhoA[8], const double rhoB[8], double out[132]);
