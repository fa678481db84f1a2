// Electrostatics of the force field, one of two kinds: the Coulomb sum of the atom charges in
// vacuum, or the interaction of point dipoles at the midpoints of polar bonds (dielectric
// constant 1.5). Both run over the non-bonded pairs with the shared cut-off.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/nonbonded.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdChargeHeader = 0x2010;
inline constexpr EMD kEmdChargePair = 0x2020;
inline constexpr EMD kEmdDipoleTitle = 0x2400;
inline constexpr EMD kEmdDipolePair = 0x2410;
inline constexpr EMD kEmdDipoleMoment = 0x2420;

// The formula text that opens the charge table.
constexpr const char *kChargeFormula =
    "Charge Interaction Energy\nE = 332.0538 q(i) q(k) / r(i,k)   (kcal/mol, charges in e, r in Angstrom)";

// 14.39418 x 4.80298^2: kcal/mol for two unit charges 1 Angstrom apart. The energy forms it at run
// time; the derivatives use 332.0538.
const double kCoulombEnergy = 14.39418 * 4.80298 * 4.80298;
inline constexpr double kCoulombDerivative = 332.0538;

// Dipole-dipole prefactor 14.388/D with the dielectric constant D = 1.5, in kcal/mol per D^2/A^3.
inline constexpr double kDielectric = 1.5;
inline constexpr double kDipoleFactor = 9.592;

size_t U(int32_t i) { return static_cast<size_t>(i); }

bool ChargesFit(int32_t n) {
  return n >= 2 && e_bond.pairClass.size() >= U(n) * U(n - 1) / 2 && e_molinfo.charge.size() >= U(n) &&
         e_molinfo.x.size() >= U(n) && e_molinfo.fixed.size() >= U(n);
}

// Position in pairClass of the pair of two different 0-based atoms.
size_t PairOf(size_t i, size_t k, size_t n) {
  if (i > k) std::swap(i, k);
  return i * n - i * (i + 1) / 2 + (k - i - 1);
}

// Difference of two atoms' positions (first minus second), through the nearest image when the
// box is on.
void Difference(size_t i, size_t k, double *d) {
  const MolInfo &m = e_molinfo;
  d[0] = m.x[i] - m.x[k], d[1] = m.y[i] - m.y[k], d[2] = m.z[i] - m.z[k];
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&d[0], &d[1], &d[2]);
}

double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Adds a radial pair's derivatives with respect to the first atom of the difference d (s = |d|^2):
// first derivatives E1 d and the block (E2 - E1)/s d d^T + E1 I.
void AddRadial(const Radial &r, const double *d, double s, AtomDeriv &out) {
  out.dx += r.e1 * d[0];
  out.dy += r.e1 * d[1];
  out.dz += r.e1 * d[2];
  const double h = (r.e2 - r.e1) / s;
  out.dxx += h * d[0] * d[0] + r.e1;
  out.dxy += h * d[0] * d[1];
  out.dxz += h * d[0] * d[2];
  out.dyy += h * d[1] * d[1] + r.e1;
  out.dyz += h * d[1] * d[2];
  out.dzz += h * d[2] * d[2] + r.e1;
}

// ---- bond dipoles ----

// One bond dipole: its atoms (0-based), moment (Debye), bond vector b from the first atom to the
// second (imaged), its length, direction u and midpoint m.
struct Dipole {
  size_t a1 = 0, a2 = 0;
  double mu = 0, len = 0;
  double b[3] = {}, u[3] = {}, m[3] = {};
};

bool DipolesFit(int32_t n) {
  const BondList &B = e_bond;
  const size_t nd = B.numdipoles > 0 ? U(B.numdipoles) : 0;
  if (B.dipoleAtom1.size() < nd || B.dipoleAtom2.size() < nd || B.dipoleMoment.size() < nd) return false;
  if (e_molinfo.x.size() < U(n) || e_molinfo.fixed.size() < U(n)) return false;
  for (size_t d = 0; d < nd; ++d)
    for (int32_t a : {B.dipoleAtom1[d], B.dipoleAtom2[d]})
      if (a < 1 || a > n) return false;
  return true;
}

// Dipole number d of the list. A bond of length 0 has no direction: len stays 0 and u 0.
Dipole FormDipole(size_t d) {
  const MolInfo &m = e_molinfo;
  Dipole p;
  p.a1 = U(e_bond.dipoleAtom1[d] - 1);
  p.a2 = U(e_bond.dipoleAtom2[d] - 1);
  p.mu = e_bond.dipoleMoment[d];
  Difference(p.a2, p.a1, p.b);
  p.len = std::sqrt(Dot(p.b, p.b));
  for (int c = 0; c < 3; ++c) p.u[c] = p.len > 0 ? p.b[c] / p.len : 0.0;
  p.m[0] = m.x[p.a1] + 0.5 * p.b[0];
  p.m[1] = m.y[p.a1] + 0.5 * p.b[1];
  p.m[2] = m.z[p.a1] + 0.5 * p.b[2];
  return p;
}

bool Share(const Dipole &p, const Dipole &t) { return p.a1 == t.a1 || p.a1 == t.a2 || p.a2 == t.a1 || p.a2 == t.a2; }

// Midpoint difference p - t, through the nearest image when the box is on.
void MidpointDifference(const Dipole &p, const Dipole &t, double *r) {
  for (int c = 0; c < 3; ++c) r[c] = p.m[c] - t.m[c];
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&r[0], &r[1], &r[2]);
}

using Mat3 = double[3][3];

// J = (I - u u^T)/L: the derivative of the direction u = b/|b| with respect to b.
void DirectionJacobian(const Dipole &p, Mat3 &J) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) J[i][j] = ((i == j ? 1.0 : 0.0) - p.u[i] * p.u[j]) / p.len;
}

// Adds w * sum_k v_k d2u_k/db db^T: -(u v^T + v u^T + (u.v) I - 3 (u.v) u u^T) / L^2.
void AddDirectionCurvature(const Dipole &p, const double *v, double w, Mat3 &H) {
  const double uv = Dot(p.u, v), f = w / (p.len * p.len);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      H[i][j] -= f * (p.u[i] * v[j] + v[i] * p.u[j] + (i == j ? uv : 0.0) - 3.0 * uv * p.u[i] * p.u[j]);
}

// Adds the derivatives of the switched pair energy of dipoles p and t with respect to an atom
// that moves p's bond vector by cp, t's by ct and the midpoint difference r = m_p - m_t by cr per
// unit displacement. The energy is C S(s) (x s^-3/2 - 3 y z s^-5/2) with x = u_p.u_t, y = u_p.r,
// z = u_t.r and s = r.r (floored); first derivatives and the full 3x3 block, by the chain rule
// through x, y, z and s.
void AddDipolePair(const Dipole &p, const Dipole &t, const double *r, double s, const Switch &w, double cp,
                   double ct, double cr, AtomDeriv &out) {
  const double C = kDipoleFactor * p.mu * t.mu;
  const double x = Dot(p.u, t.u), y = Dot(p.u, r), z = Dot(t.u, r);
  // S and its derivatives with respect to s.
  const double S = w.s, Sd = 0.5 * w.s1, Sdd = (w.s2 - w.s1) / (4.0 * s);
  const double q = 1.0 / s, s15 = q * std::sqrt(q), s25 = s15 * q, s35 = s25 * q, s45 = s35 * q;
  const double A = S * s15, A1 = Sd * s15 - 1.5 * S * s25, A2 = Sdd * s15 - 3.0 * Sd * s25 + 3.75 * S * s35;
  const double B = S * s25, B1 = Sd * s25 - 2.5 * S * s35, B2 = Sdd * s25 - 5.0 * Sd * s35 + 8.75 * S * s45;
  const double Fx = C * A, Fy = -3.0 * C * z * B, Fz = -3.0 * C * y * B, Fs = C * (x * A1 - 3.0 * y * z * B1);
  const double Fxs = C * A1, Fyz = -3.0 * C * B, Fys = -3.0 * C * z * B1, Fzs = -3.0 * C * y * B1;
  const double Fss = C * (x * A2 - 3.0 * y * z * B2);

  Mat3 Jp, Jt;
  DirectionJacobian(p, Jp);
  DirectionJacobian(t, Jt);
  double gx[3], gy[3], gz[3], gs[3];
  for (int i = 0; i < 3; ++i) {
    double jput = 0, jtup = 0, jpr = 0, jtr = 0;
    for (int k = 0; k < 3; ++k) {
      jput += Jp[i][k] * t.u[k];
      jtup += Jt[i][k] * p.u[k];
      jpr += Jp[i][k] * r[k];
      jtr += Jt[i][k] * r[k];
    }
    gx[i] = cp * jput + ct * jtup;
    gy[i] = cp * jpr + cr * p.u[i];
    gz[i] = ct * jtr + cr * t.u[i];
    gs[i] = 2.0 * cr * r[i];
  }
  out.dx += Fx * gx[0] + Fy * gy[0] + Fz * gz[0] + Fs * gs[0];
  out.dy += Fx * gx[1] + Fy * gy[1] + Fz * gz[1] + Fs * gs[1];
  out.dz += Fx * gx[2] + Fy * gy[2] + Fz * gz[2] + Fs * gs[2];

  // Curvatures of x, y, z and s, weighted by F_x, F_y, F_z and F_s.
  Mat3 H = {};
  if (cp != 0) {
    AddDirectionCurvature(p, t.u, Fx * cp * cp, H);
    AddDirectionCurvature(p, r, Fy * cp * cp, H);
  }
  if (ct != 0) {
    AddDirectionCurvature(t, p.u, Fx * ct * ct, H);
    AddDirectionCurvature(t, r, Fz * ct * ct, H);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double jpjt = 0;
      for (int k = 0; k < 3; ++k) jpjt += Jp[i][k] * Jt[k][j] + Jt[i][k] * Jp[k][j];
      H[i][j] += Fx * cp * ct * jpjt + 2.0 * cr * (Fy * cp * Jp[i][j] + Fz * ct * Jt[i][j]) +
                 (i == j ? 2.0 * cr * cr * Fs : 0.0);
      // Products of the first derivatives, weighted by the second derivatives of the energy.
      H[i][j] += Fxs * (gx[i] * gs[j] + gs[i] * gx[j]) + Fyz * (gy[i] * gz[j] + gz[i] * gy[j]) +
                 Fys * (gy[i] * gs[j] + gs[i] * gy[j]) + Fzs * (gz[i] * gs[j] + gs[i] * gz[j]) +
                 Fss * gs[i] * gs[j];
    }
  out.dxx += H[0][0];
  out.dxy += H[0][1];
  out.dxz += H[0][2];
  out.dyy += H[1][1];
  out.dyz += H[1][2];
  out.dzz += H[2][2];
}

}  // namespace

// ---- charges ----

void charge(double *e) {
  *e = 0;
  if (fUseElectrostatic == 0) return;
  const bool logs = LogWrites();
  if (logs) LogPrint(kChargeFormula);
  Log(kEmdChargeHeader);
  const int32_t n = e_molinfo.natoms;
  if (!ChargesFit(n)) return;
  const MolInfo &m = e_molinfo;
  const int32_t kind = MechanicsInfo.nCutoffType;
  double sum = 0;
  size_t k = 0;
  for (size_t i = 0; i + 1 < U(n); ++i) {
    const double qi = m.charge[i];
    for (size_t j = i + 1; j < U(n); ++j, ++k) {
      if (!NonBondedClass(e_bond.pairClass[k]) || qi * kCoulombEnergy == 0) continue;
      if (m.fixed[i] != 0 && m.fixed[j] != 0) continue;
      const double qj = m.charge[j];
      const double R = dist(m.x[i], m.y[i], m.z[i], m.x[j], m.y[j], m.z[j]);
      // Two charges at one place have no finite energy; a zero charge there adds nothing.
      if (R == 0 && qj != 0) _Error(kEmdSamePosition);
      if (kind != kCutoffNone && R >= Roff) continue;
      const double pe = qj == 0 ? 0.0 : SwitchAt(kind, R * R).s * kCoulombEnergy * qi * qj / R;
      sum += pe;
      if (logs) Log(kEmdChargePair, AtomTypeName(i), i + 1, AtomTypeName(j), j + 1, qi, qj, R, pe);
    }
  }
  *e = sum;
}

void dcharge(int32_t atom) {
  const int32_t n = e_molinfo.natoms;
  if (fUseElectrostatic == 0 || atom < 1 || atom > n || !ChargesFit(n)) return;
  const MolInfo &m = e_molinfo;
  const size_t a = U(atom - 1), N = U(n);
  const double qa = m.charge[a];
  if (qa == 0) return;
  const int32_t kind = MechanicsInfo.nCutoffType;
  const bool fa = m.fixed[a] != 0;
  for (size_t i = 0; i < N; ++i) {
    if (i == a || m.charge[i] == 0 || (fa && m.fixed[i] != 0)) continue;
    if (!NonBondedClass(e_bond.pairClass[PairOf(a, i, N)])) continue;
    double d[3];
    Difference(a, i, d);
    double s = Dot(d, d);
    if (kind != kCutoffNone && s >= Roff2) continue;
    if (s < kMinPairR2) s = kMinPairR2;
    Radial r;
    r.e = kCoulombDerivative * qa * m.charge[i] / std::sqrt(s);
    r.e1 = -r.e / s;
    r.e2 = 2.0 * r.e / s;
    if (kind == kCutoffSwitched || kind == kCutoffShifted) r = Switched(r, SwitchAt(kind, s), s);
    AddRadial(r, d, s, e_derivatives);
  }
}

// ---- bond dipoles ----

double *EnergyDipole(double *e, int32_t report) {
  *e = 0;
  if (fUseElectrostatic == 0) return nullptr;
  const bool logs = report != 0 && fLogging != 0;
  if (logs) Log(kEmdDipoleTitle, kDielectric);
  const int32_t n = e_molinfo.natoms;
  const size_t nd = DipolesFit(n) && e_bond.numdipoles > 0 ? U(e_bond.numdipoles) : 0;
  const MolInfo &m = e_molinfo;
  const int32_t kind = MechanicsInfo.nCutoffType;
  double M[3] = {0, 0, 0}, energy = 0;
  for (size_t i = 0; i < nd; ++i) {
    const Dipole p = FormDipole(i);
    if (p.len == 0) _Error(kEmdSamePosition);
    if (i == 0)
      for (int c = 0; c < 3; ++c) M[c] += p.mu * p.u[c];
    double sum = 0;
    for (size_t j = i + 1; j < nd; ++j) {
      const Dipole t = FormDipole(j);
      if (t.len == 0) _Error(kEmdSamePosition);
      if (i == 0)
        for (int c = 0; c < 3; ++c) M[c] += t.mu * t.u[c];
      if (m.fixed[p.a1] != 0 && m.fixed[p.a2] != 0 && m.fixed[t.a1] != 0 && m.fixed[t.a2] != 0) continue;
      if (e_options.nElectrostatics == 0 && Share(p, t)) continue;
      double r[3];
      MidpointDifference(p, t, r);
      const double s = Dot(r, r), R = std::sqrt(s);
      if (kind != kCutoffNone && R >= Roff) continue;
      const double S = SwitchAt(kind, s).s;
      // Two midpoints at one place (crossing bonds): the distance is floored as in the derivatives.
      const double Rf = s < kMinPairR2 ? std::sqrt(kMinPairR2) : R;
      const double ci = Dot(p.u, r) / Rf, cj = Dot(t.u, r) / Rf;
      const double term = t.mu * S * (Dot(p.u, t.u) - 3.0 * ci * cj) / (Rf * Rf * Rf);
      sum += term;
      if (logs)
        Log(kEmdDipolePair, AtomTypeName(p.a1), p.a1 + 1, AtomTypeName(p.a2), p.a2 + 1, p.mu, AtomTypeName(t.a1),
            t.a1 + 1, AtomTypeName(t.a2), t.a2 + 1, t.mu, R, term * p.mu * 14.388 / kDielectric);
    }
    energy += p.mu * sum;
  }
  const double total = std::sqrt(Dot(M, M));
  ComResults.rDipoleTotal = total;
  ComResults.rDipoleX = -M[0], ComResults.rDipoleY = -M[1], ComResults.rDipoleZ = -M[2];
  if (logs) Log(kEmdDipoleMoment, -M[0], -M[1], -M[2], total);
  *e = energy * kDipoleFactor;
  return e;
}

void EDDipole(int32_t atom, int32_t nbonds) {
  const int32_t n = e_molinfo.natoms;
  if (fUseElectrostatic == 0 || atom < 1 || atom > n || !DipolesFit(n) || e_bond.numdipoles < 2) return;
  const size_t a = U(atom - 1), nd = U(e_bond.numdipoles);
  const int32_t kind = MechanicsInfo.nCutoffType;
  int32_t found = 0;
  for (size_t ip = 0; ip < nd && found < nbonds; ++ip) {
    const int32_t a1 = e_bond.dipoleAtom1[ip] - 1, a2 = e_bond.dipoleAtom2[ip] - 1;
    if (U(a1) != a && U(a2) != a) continue;
    ++found;
    const Dipole p = FormDipole(ip);
    if (p.len == 0) continue;  // no direction; the energy refuses such a bond
    const double cp = p.a1 == a ? -1.0 : 1.0;
    for (size_t it = 0; it < nd; ++it) {
      if (it == ip) continue;
      const Dipole t = FormDipole(it);
      if (t.len == 0 || (e_options.nElectrostatics == 0 && Share(p, t))) continue;
      // A pair of two dipoles of this atom is taken once, from its first dipole, with both moving.
      const double ct = t.a1 == a ? -1.0 : t.a2 == a ? 1.0 : 0.0;
      if (ct != 0 && it < ip) continue;
      double r[3];
      MidpointDifference(p, t, r);
      double s = Dot(r, r);
      if (kind != kCutoffNone && s >= Roff2) continue;
      if (s < kMinPairR2) s = kMinPairR2;
      // Moving the atom moves each of its midpoints by one half: r changes only when t stays.
      AddDipolePair(p, t, r, s, SwitchAt(kind, s), cp, ct, ct != 0 ? 0.0 : 0.5, e_derivatives);
    }
  }
}

}  // namespace mech
