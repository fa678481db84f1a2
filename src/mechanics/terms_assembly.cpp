// Energy and derivative assembly: the unit conversion of the force constants around a
// derivative pass, the energy by terms of the single point, the one-pass energy of the
// derivative passes, the gradient pass and the per-atom derivatives.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mechanics/dihedral_geometry.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/nonbonded.hpp"
#include "mechanics/parameter_assignment.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/term_bonded.hpp"
#include "mechanics/term_torsion.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdHessianValues = 0x1010;
inline constexpr EMD kEmdInitialEnergy = 0x1050;
inline constexpr EMD kEmdPairType = 0x10c0;

// Coulomb factor of the charge energy (kcal A / (mol e^2)).
inline constexpr double kCoulomb = 332.05382372751603;
// Field in atomic units (hartree per e per bohr) to kcal/(mol A e).
inline constexpr double kFieldToGradient = 627.509551577 / 0.52917725;

// Set by EDVal while it runs: the per-atom pass leaves the van der Waals derivatives out, and
// EDVal adds them for the whole molecule in one pass over the pairs.
bool gVdwByPairs = false;

size_t U(int32_t i) { return static_cast<size_t>(i); }

// The first count entries of a list (never past its end).
size_t Count(size_t size, int32_t count) { return std::min(size, count > 0 ? U(count) : size_t{0}); }

// Multiplies (toDerivative) or divides every constant of the lists by its factor: stretch-bend,
// stretch, bend and out-of-plane constants by 143.88, ideal angles by the radian factor, the
// torsion constants by 0.5.
void ConvertConstants(bool toDerivative) {
  const auto apply = [toDerivative](double &v, double f) { v = toDerivative ? v * f : v / f; };
  for (double &k : e_angle.Ksb) apply(k, kMdynToKcal);
  for (size_t i = 0, n = Count(e_bond.Kr.size(), e_bond.numbonds); i < n; ++i) apply(e_bond.Kr[i], kMdynToKcal);
  for (size_t i = 0, n = Count(e_angle.theta0.size(), e_angle.numangles); i < n; ++i)
    apply(e_angle.theta0[i], kDegToRad);
  for (size_t i = 0, n = Count(e_angle.Kb.size(), e_angle.numangles); i < n; ++i) apply(e_angle.Kb[i], kMdynToKcal);
  for (size_t i = 0, n = Count(e_angle.Koop.size(), maxoop); i < n; ++i) apply(e_angle.Koop[i], kMdynToKcal);
  for (size_t r = 0, n = Count(e_torsion.V.size(), e_torsion.numrows); r < n; ++r)
    for (double &v : e_torsion.V[r]) apply(v, 0.5);
}

// A derivative pass: the constants in derivative units and the van der Waals derivatives left
// to the pair pass for its lifetime, both restored also when a fatal error leaves the pass.
class GradientPass {
 public:
  GradientPass() {
    ToDerivativeUnits();
    gVdwByPairs = true;
  }
  ~GradientPass() {
    gVdwByPairs = false;
    ToFileUnits();
  }
  GradientPass(const GradientPass &) = delete;
  GradientPass &operator=(const GradientPass &) = delete;
};

bool IsFixed(int32_t i) { return e_molinfo.fixed[U(i)] != 0; }

// The position of atom i for the van der Waals term: a hydrogen is moved toward its first
// neighbour by the factor f (when relocate is set); a hydrogen without neighbours, like every
// other atom, keeps its own position.
void VdwPosition(int32_t i, double f, bool relocate, double p[3]) {
  const MolInfo &m = e_molinfo;
  p[0] = m.x[U(i)], p[1] = m.y[U(i)], p[2] = m.z[U(i)];
  const int32_t n = m.neighbour[0][U(i)];
  if (!relocate || m.type[U(i)] != HYDROGEN || n < 1) return;
  const size_t N = U(n - 1);
  double d[3] = {p[0] - m.x[N], p[1] - m.y[N], p[2] - m.z[N]};
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&d[0], &d[1], &d[2]);
  p[0] = m.x[N] + f * d[0];
  p[1] = m.y[N] + f * d[1];
  p[2] = m.z[N] + f * d[2];
}

// The distance of two points; 0 is the fatal error 0xf040.
double PairDistance(const double a[3], const double b[3]) {
  const double r = dist(a[0], a[1], a[2], b[0], b[1], b[2]);
  if (r == 0) _Error(kEmdSamePosition);
  return r;
}

// Stretch and van der Waals energies by one pass over the atom pairs.
void PairPass(int32_t fCubic, TermEnergies &e) {
  const MolInfo &m = e_molinfo;
  const BondList &b = e_bond;
  const int32_t n = m.natoms;
  const double f = b.hRelocation;
  const bool relocate = f != 1.0;
  const size_t classes = b.pairClass.size();
  const bool vdw = fUseNonBond != 0 && RStar.size() >= U(n) && Epsilon.size() >= U(n);
  size_t pair = 0;
  int32_t bond = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    double pi[3], pv[3];
    pi[0] = m.x[U(i)], pi[1] = m.y[U(i)], pi[2] = m.z[U(i)];
    VdwPosition(i, f, relocate, pv);
    for (int32_t j = i + 1; j < n; ++j, ++pair) {
      if (pair >= classes) return;
      const int32_t cls = b.pairClass[pair];
      const bool bothFixed = IsFixed(i) && IsFixed(j);
      if (cls == kPairBonded) {
        ++bond;
        if (fUseBond == 0 || bothFixed || U(bond) > b.Kr.size() || U(bond) > b.R0.size()) continue;
        const double r = dist(pi[0], pi[1], pi[2], m.x[U(j)], m.y[U(j)], m.z[U(j)]);
        const double dr = r - b.R0[U(bond - 1)];
        const double t = fCubic != 0 ? bonded::CubicSwitch(dr) : 0.0;
        e.rStretch += b.Kr[U(bond - 1)] * dr * dr * (1 + b.cs * t * dr);
        continue;
      }
      if (!vdw || !NonBondedClass(cls) || bothFixed) continue;
      const bool ch = cls >= kPair14CH;
      const double Kv = ch ? b.KvCH : MeanWell(Epsilon[U(i)], Epsilon[U(j)]);
      const double Rv = ch ? b.RvCH : RStar[U(i)] + RStar[U(j)];
      double pj[3];
      VdwPosition(j, f, relocate, pj);
      const double R = PairDistance(pv, pj);
      double s;
      if (!CutoffFactor(R * R, &s)) continue;
      const double E = s * VdwEnergy(R, Kv, Rv);
      if (cls == kPair14 || cls == kPair14CH) e.rVdw14 += E;
      else e.rVdw += E;
    }
  }
}

// Torsion energy over the list with the halved constants of a derivative pass.
double TorsionPass() {
  using namespace geom;
  const TorsionList &T = e_torsion;
  if (fUseTorsion == 0) return 0;
  double sum = 0;
  const int32_t n = e_molinfo.natoms;
  const size_t count = std::min({Count(T.quads.size(), T.numtors), T.paramRow.size()});
  for (size_t k = 0; k < count; ++k) {
    const int32_t row = T.paramRow[k];
    if (row < 1 || row > T.numrows || U(row) > T.V.size()) continue;
    const auto &q = T.quads[k];
    if (std::any_of(q.begin(), q.end(), [n](int32_t a) { return a < 1 || a > n; })) continue;
    if (std::all_of(q.begin(), q.end(), [](int32_t a) { return IsFixed(a - 1); })) continue;
    const Vec3 b = AtomPosition(q[1] - 1);
    const Vec3 r1 = ImagedDifference(AtomPosition(q[0] - 1), b);
    const Vec3 r2 = ImagedDifference(AtomPosition(q[2] - 1), b);
    const Vec3 r3 = ImagedDifference(AtomPosition(q[3] - 1), b);
    const Vec3 p = Cross(r1, r2), w = Cross(r3, r2);
    const double norms = std::sqrt(Dot(p, p)) * std::sqrt(Dot(w, w));
    const double c = norms > 1e-12 ? Dot(p, w) / norms : 1.0;
    const double omega = c >= 1 ? 0.0 : c <= -1 ? M_PI : std::acos(c);
    const auto &V = T.V[U(row - 1)];
    if (V[0] >= kDrivenTorsionV1) {
      // A driven torsion pulled toward its target angle, as the torsion derivatives have it.
      double &target = V[0] <= 300 ? e_ddrive.cos1 : e_ddrive.cos2;
      target = std::clamp(target, -1.0, 1.0);
      const double omega0 = target >= 1 ? 0.0 : target <= -1 ? M_PI : std::acos(target);
      sum += 10 * V[0] * (1 - std::cos(omega - omega0));
      continue;
    }
    if (V[0] != 0) sum += V[0] * (1 + std::cos(omega));
    if (V[1] != 0) sum += V[1] * (1 - std::cos(2 * omega));
    if (V[2] != 0) sum += V[2] * (1 + std::cos(3 * omega));
  }
  return sum;
}

// Charge-charge energy by one pass over the atom pairs.
double ChargePass() {
  const MolInfo &m = e_molinfo;
  const BondList &b = e_bond;
  const int32_t n = m.natoms;
  const size_t classes = b.pairClass.size();
  double sum = 0;
  size_t pair = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double qi = m.charge[U(i)];
    const double pi[3] = {m.x[U(i)], m.y[U(i)], m.z[U(i)]};
    for (int32_t j = i + 1; j < n; ++j, ++pair) {
      if (pair >= classes) return sum * kCoulomb;
      const double qj = m.charge[U(j)];
      if (qi == 0 || qj == 0 || (IsFixed(i) && IsFixed(j))) continue;
      const int32_t cls = b.pairClass[pair];
      if (debug != 0) DebugEmd(kEmdPairType, static_cast<long>(pair), static_cast<long>(cls));
      if (cls < kPair14) continue;
      const double pj[3] = {m.x[U(j)], m.y[U(j)], m.z[U(j)]};
      const double R = PairDistance(pi, pj);
      double s;
      if (!CutoffFactor(R * R, &s)) continue;
      sum += s * qi * qj / R;
    }
  }
  return sum * kCoulomb;
}

void DebugDerivatives(const char *from) {
  if (debug == 0) return;
  const AtomDeriv &d = e_derivatives;
  DebugEmd(kEmdHessianValues, from, d.dx, d.dy, d.dz, d.dxx, d.dxy, d.dxz, d.dyy, d.dyz, d.dzz);
}

// The gradient report of a derivative pass: the energy, the r.m.s. gradient and every atom's
// gradient.
void LogGradient() {
  const int32_t n = e_molinfo.natoms;
  char line[800];
  const double rms = n > 0 ? std::sqrt(dt / (3.0 * n)) : 0.0;
  FormatTo(line, sizeof line, "Gradient vector for energy = %g r.m.s. grad = %g\natom\tdx\tdy\tdz", e_results.rTotal,
           rms);
  LogPrint(line);
  for (int32_t i = 0; i < n; ++i) {
    const double *g = &gradient[3 * U(i)];
    FormatTo(line, sizeof line, "%d\t%g\t%g\t%g", i + 1, g[0], g[1], g[2]);
    LogPrint(line);
  }
}

}  // namespace

void ToDerivativeUnits() { ConvertConstants(true); }

void ToFileUnits() { ConvertConstants(false); }

void SingleEnergy() {
  ixyz();
  double stretch = 0, electrostatic = 0, vdw = 0, vdw14 = 0, bend = 0, stretchBend = 0, torsion = 0;
  estr(&stretch);
  if (e_options.fCharges != 0) charge(&electrostatic);
  else EnergyDipole(&electrostatic, 1);
  evdw(&vdw, &vdw14);
  ebend(&bend, &stretchBend, 1);
  eomga(&torsion);
  const double sum = stretch + bend + stretchBend + vdw14 + vdw + torsion + electrostatic;
  e_results = {sum, stretch, vdw, torsion, bend, vdw14, stretchBend, electrostatic};
  if (debug != 0) DebugEmd(kEmdInitialEnergy, stretch, bend, stretchBend, vdw14, vdw, electrostatic, torsion, sum);
  EDVal();
}

void EDVal() {
  const int32_t n = e_molinfo.natoms;
  const size_t values = 3 * U(std::max(n, 0));
  if (gradient.size() != values) AllocateOr(gradient, values, kEmdMechTooLarge);
  {
    GradientPass pass;
    e_ddv.cubic = 1.5 * e_bond.cs;
    for (int32_t i = 0; i < n; ++i) {
      AtomDVal(i);
      double *g = &gradient[3 * U(i)];
      g[0] = e_derivatives.dx;
      g[1] = e_derivatives.dy;
      g[2] = e_derivatives.dz;
    }
    if (fUseNonBond != 0) NonbondGradient(gradient.data());
    if (ComputeInfo.nCalType != 0) total(1);
    EDRestraint();
    if (ComputeInfo.nCalType != 0) et = e_results.rTotal;

    double sumSquares = 0, sx = 0, sy = 0, sz = 0;
    for (int32_t i = 0; i < n; ++i) {
      const double *g = &gradient[3 * U(i)];
      sumSquares += g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
      sx += g[0];
      sy += g[1];
      sz += g[2];
    }
    dt = sumSquares;
    ComResults.rRmsGradientX = sx;
    ComResults.rRmsGradientY = sy;
    ComResults.rRmsGradientZ = sz;
    if (fLogging != 0 && MechanicsInfo.PrintLevel > 3) LogGradient();
  }
  CheckFiniteEnergyAndGradient();
}

void total(int32_t fCubic) {
  e_results = TermEnergies{};
  TermEnergies &e = e_results;
  PairPass(fCubic, e);
  e.rStretch *= 0.5;  // Kr in derivative units is twice the 71.94 Kr of the stretch energy
  ebend(&e.rBend, &e.rStretchBend, 0);
  e.rTorsion = TorsionPass();
  if (fUseElectrostatic != 0) {
    if (e_options.fCharges != 0) e.rElectrostatic = ChargePass();
    else EnergyDipole(&e.rElectrostatic, 0);
  }
  e.rTotal = e.rStretch + e.rBend + e.rStretchBend + e.rVdw14 + e.rVdw + e.rTorsion + e.rElectrostatic;
}

void AtomDVal(int32_t atomIndex) {
  const MolInfo &m = e_molinfo;
  const size_t a = U(atomIndex);
  e_ddv.x = m.x[a], e_ddv.y = m.y[a], e_ddv.z = m.z[a];
  e_derivatives = AtomDeriv{};
  if (IsFixed(atomIndex)) return;

  drang(atomIndex);
  DebugDerivatives("drang");

  if (fUseElectrostatic != 0) {
    if (e_options.fCharges != 0) {
      dcharge(atomIndex + 1);
    } else if (e_options.nElectrostatics <= 2 && a < e_bond.dipoleCount.size() && e_bond.dipoleCount[a] != 0) {
      EDDipole(atomIndex + 1, m.nbonds[a]);
    }
    DebugDerivatives("dcharge");
  }

  if (fUseNonBond != 0 && !gVdwByPairs) {
    // A hydrogen's van der Waals position is N + f (H - N), N its first neighbour: it moves by
    // f with the hydrogen and by 1 - f with that neighbour.
    const double f = e_bond.hRelocation;
    const bool relocatedSelf = m.type[a] == HYDROGEN && m.neighbour[0][a] > 0;
    nonbond(atomIndex + 1, relocatedSelf ? f : 1.0);
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const int32_t h = m.neighbour[U(k)][a];
      if (h < 1) break;
      if (m.type[U(h - 1)] == HYDROGEN && m.neighbour[0][U(h - 1)] == atomIndex + 1) nonbond(h, 1.0 - f);
    }
    DebugDerivatives("nonbond");
  }

  if (fUseTorsion != 0) domga(atomIndex + 1);

  // The external field acts on the charges: a force along its axis, no energy term here.
  if (fUseElectrostatic != 0 && e_options.fCharges != 0 && ComputeInfo.fApplyField != 0) {
    const double g = m.charge[a] * ComputeInfo.rFieldStrength * kFieldToGradient;
    switch (ComputeInfo.nFieldAxis) {
      case 0: e_derivatives.dx += g; break;
      case 1: e_derivatives.dy += g; break;
      case 2: e_derivatives.dz += g; break;
      default: break;
    }
  }
  DebugDerivatives("domga");
}

}  // namespace mech
