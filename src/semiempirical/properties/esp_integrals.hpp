// One-centre electrostatic-potential integrals: the potential at a point P of the charge
// distribution phi_a phi_b of two real Slater orbitals on one atom A,
//   V_ab(R) = integral of phi_a(r) phi_b(r) / |r - P| over space,  R = |P - A| (bohr),
// in the local frame whose z axis points from A to P, where only orbitals of equal signed m mix.
// An orbital is (n, l, m, zeta): N r^(n-1) exp(-zeta r) times a normalised real spherical
// harmonic, N = (2 zeta)^n sqrt(2 zeta / (2n)!); m is 0 for s, 1 (local x), -1 (local y), 0 (axis)
// for p, and 0 z2, 1 xz, -1 yz, 2 x2-y2, -2 xy for d.
//
// The integral is formed from the Laplace expansion of 1/|r - P| about A:
//   V = sum over L of g I_L F_L(R),
// g the angular factor of the pair (the two harmonics' normalisations times the azimuthal
// integral, 2 pi for m 0 and pi otherwise), I_L the integral over cos(theta) of the two
// harmonics' polar parts times the Legendre polynomial P_L (L = 0 .. la + lb), and F_L the radial
// integral of R_a R_b r^2 r<^L / r>^(L+1), a sum of incomplete gamma functions that is formed
// without cancellation at every distance. The values equal those of the closed formulas in
// prolate spheroidal coordinates (Mulliken's A_k and B_k), which lose every digit to
// cancellation once zeta R passes a few tens for the higher shells.
#pragma once

inline constexpr int kEspMaxN = 7;  // highest principal quantum number
inline constexpr int kEspMaxL = 4;  // highest L of the expansion (d with d)

struct EspPolynomial {
  bool valid = false;  // false when the pair has no value (the integral is 0)
  int na = 0, nb = 0;  // principal quantum numbers of the two orbitals
  double g2 = 0;       // square of the angular factor g
  double I[kEspMaxL + 1] = {};  // polar integrals I_L
};

// The table of the pair (na, la, |m|) with (nb, lb, |m|). Pairs that have no value (l outside
// 0..2, l >= n, n outside 1..7, |m| above either l) are not valid.
EspPolynomial MakeEspPolynomial(int na, int la, int nb, int lb, int absm);

// V_ab(R) of a table with the exponents of the two orbitals (per bohr); R > 0. result and work
// are two arrays of 20 doubles: result[0] = V_ab, every other element 0. A table without value
// gives 0.
double EspValue(const EspPolynomial &p, double R, double zetaa, double zetab, double result[20], double work[20]);

// The potential integral of the two orbitals at the point P; result[0] = V_ab. n is the principal
// quantum number of the first orbital, and the member is chosen by n and the two l as the
// one-centre tables of the potential plot list them (for a transition metal the d shell is
// numbered one below its s and p shell). 0 outside 0.001 < R < 100 bohr, for unequal m, and for
// pairs without a member.
void getesp(double Ax, double Ay, double Az, int n, int la, int ma, double zetaa, int lb, int mb, double zetab,
            double Px, double Py, double Pz, double result[20], double work[20]);

// The members. Same-kind members take one exponent for both orbitals; each also has a form with
// the two exponents (first orbital, second orbital), which getesp uses, so that a pair of
// double-zeta functions with different exponents gets its own value. s-s: (R, zeta); p-p and
// d-d: (R, zeta, m); s-p and s-d: (R, zeta_s, zeta_x, m) with m of the p or d orbital; p-d:
// (R, zeta_p, zeta_d, mp, md). Each writes result[0].
#define ORLO_ESP_SS(name)                                                  \
  void name(double R, double zeta, double *result, double *work);          \
  void name(double R, double zetaa, double zetab, double *result, double *work);
#define ORLO_ESP_LL(name)                                                  \
  void name(double R, double zeta, int m, double *result, double *work);   \
  void name(double R, double zetaa, double zetab, int m, double *result, double *work);
#define ORLO_ESP_SX(name) void name(double R, double zetas, double zetax, int m, double *result, double *work);
#define ORLO_ESP_PD(name) \
  void name(double R, double zetap, double zetad, int mp, int md, double *result, double *work);

ORLO_ESP_SS(esps1s1)
ORLO_ESP_SS(esps2s2)
ORLO_ESP_SS(esps3s3)
ORLO_ESP_SS(esps4s4)
ORLO_ESP_SS(esps5s5)
ORLO_ESP_SS(esps6s6)
ORLO_ESP_SS(esps7s7)
ORLO_ESP_LL(espp2p2)
ORLO_ESP_LL(espp3p3)
ORLO_ESP_LL(espp4p4)
ORLO_ESP_LL(espp5p5)
ORLO_ESP_LL(espp6p6)
ORLO_ESP_LL(espp7p7)
ORLO_ESP_LL(espd3d3)
ORLO_ESP_LL(espd4d4)
ORLO_ESP_LL(espd5d5)
ORLO_ESP_LL(espd6d6)
ORLO_ESP_SX(esps2p2)
ORLO_ESP_SX(esps3p3)
ORLO_ESP_SX(esps4p4)
ORLO_ESP_SX(esps5p5)
ORLO_ESP_SX(esps6p6)
ORLO_ESP_SX(esps7p7)
ORLO_ESP_SX(esps4d3)
ORLO_ESP_SX(esps5d4)
ORLO_ESP_SX(esps6d5)
ORLO_ESP_SX(esps7d6)
ORLO_ESP_PD(espp4d3)
ORLO_ESP_PD(espp5d4)
ORLO_ESP_PD(espp6d5)
ORLO_ESP_PD(espp7d6)

#undef ORLO_ESP_SS
#undef ORLO_ESP_LL
#undef ORLO_ESP_SX
#undef ORLO_ESP_PD
