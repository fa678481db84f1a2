/*
 * Moves the atoms with energies and gradients from RunScf, through three drivers that share one
 * heat, run and cool schedule. Each driver builds a Thermostat, fills its schedule with SetSteps,
 * then loops over steps or sweeps and fills ComResults before sending a report. Gradient, energy,
 * coordinates and the Langevin noise state are globals, so the order of calls matters: gradients
 * belong to the coordinates of the latest SCF, and FinalOutput has to be set before the last one.
 * Velocities stay in a local array per packet, in angstrom units, and are converted where they
 * meet bohr coordinates or gradients.
 */
#include "semiempirical/motion/dynamics.hpp"

#include <climits>
#include <cmath>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/motion_common.hpp"
#include "semiempirical/scf/correction_gradient.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr double kAngstromToBohr = 1.889725985;
// Bohr per angstrom again, used as a factor on gradients: a derivative per bohr times this is the
// derivative per angstrom.
constexpr double kGradientPerBohrToPerAngstrom = 1.8897259850078587;

// ceil(x - 0.1) as a step count: at most INT_MAX, never negative.
int32_t StepCount(double x) {
  // The 0.1 absorbs rounding in the quotient: 500.05 gives ceil(499.95) = 500, while 500.2 gives
  // 501. The negated test on the next line also turns a non-numeric quotient into 0.
  const double c = std::ceil(x - 0.1);
  if (!(c > 0)) return 0;
  return c > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(c);
}

// Steps between temperature increments of a phase of `steps` steps that spans `span` kelvin;
// 0 when the phase has no temperature change, and the fatal error when it rounds to 0.
int32_t IncrementPeriod(int32_t steps, double span, uint32_t tooShort) {
  // Only the size of the span matters here; Thermostat holds the direction. For 1000 steps, a 30 K
  // increment and a 300 K span the period is 1000 * 30 / 300 = 100 steps. One step for the same
  // span gives 0.1, which rounds to 0 and ends in the error.
  const double d = std::fabs(span);
  if (d < DynamicsGuard()) return 0;
  const int32_t period = StepCount(steps * ComputeInfo.rTemperatureStep / d);
  if (period == 0) _Error(tooShort);
  return period;
}

// The sum is formed in 64 bits, so two counts near INT32_MAX cap instead of wrapping to a negative
// total.
int32_t SumCapped(int64_t a, int64_t b) { return a + b > INT32_MAX ? INT32_MAX : static_cast<int32_t>(a + b); }

// Mean square gradient component above 1e6: a warning, or (fatal) above 1e10 the end of the run.
void LargeGradientTest(long step, bool fatalAbove1e10) {
  if (RingNode != 0 || FreeAtoms <= 0) return;
  const double m = dt / (3.0 * FreeAtoms);
  // With the fatal flag, values between 1e6 and 1e10 warn and larger ones end the run. Without it,
  // only values above 1e10 warn and the smaller ones pass silently. The message carries the root
  // mean square, not the mean square.
  if (m > 1e10) {
    if (fatalAbove1e10) {
      szErrorFileGlobal = "dynamics";
      _Error(kEmdLargeGradient, step, std::sqrt(m));
    }
    Warning(kEmdLargeGradient, step, std::sqrt(m));
  } else if (m > 1e6 && fatalAbove1e10) {
    Warning(kEmdLargeGradient, step, std::sqrt(m));
  }
}

// Start velocities: from the front end, or Maxwell-Boltzmann at tInit scaled exactly to it.
void StartVelocities(const VelocityPacket &pk, std::vector<double> &v, double tInit) {
  const ComputeInfoRecord &ci = ComputeInfo;
  if (ci.fRestartVelocities != 0) {
    RecvVelocity(pk.first, pk.count, v.data());
    return;
  }
  AssignVelocity(pk, v.data(), tInit, ci.nRandomSeed);
  // Temperature goes with the square of velocity, hence the root: a draw at 270 K for a 300 K
  // start is scaled by sqrt(300/270) = 1.054. The floor keeps an all-zero draw from dividing by
  // zero, and a start at practically 0 K is not scaled.
  if (tInit > 1e-6) ScaleVelocity(pk, v.data(), std::sqrt(tInit / std::fmax(CalcTemperature(pk, v.data()), 1e-6)));
}

void FinalLines(double time, double kinetic, double total, double temperature) {
  if (RingNode != 0) return;
  FormatTo(debugbuff, sizeof debugbuff,
           " Time = %.4f ps\n Kinetic Energy = %.4f kcal/mol\n Total Energy = %.4f kcal/mol\n Temperature = %.2f K",
           time, kinetic, total, temperature);
  LogPrint(debugbuff);
  // The status line reads ComResults rather than the arguments, so FillDynamicsReport has to run
  // first, as it does in both callers.
  FormatTo(debugbuff, sizeof debugbuff, "Time=%.4f ps TotalEnergy=%.4f kcal/mol T=%.2f K [final]",
           ComResults.rTime, ComResults.rTotalEnergy, ComResults.rTemperature);
  StatusPrint(debugbuff);
}

// Takes the potential energy from the global et, so it belongs after the SCF of the step it
// reports.
void FillDynamicsReport(bool finished, double temperature, double time, double kinetic) {
  FillDynamicsFields(ComResults, et, finished, temperature, time, kinetic);
}

// The common start of Verlet and Langevin: a usable step (else the error text and no run), the
// velocity array, the thermostat and its schedule.
bool StepUsable(const char *text) {
  if (ComputeInfo.rStepSize >= 1e-6) return true;
  // A step this small makes the step counts unbounded: the run ends after the message.
  ErrorPrint(text);
  return false;
}

// Zero velocities for the packet, sized for the largest task of a node.
std::vector<double> VelocityArray(const VelocityPacket &pk) {
  return std::vector<double>(3 * static_cast<size_t>(std::max(MaxLocalAtoms, pk.count)), 0.0);
}


}  // namespace

double DynamicsGuard() { return IsMechanicsEdition() ? 1e-12 : 1e-6; }

double InitialTemperature() {
  const ComputeInfoRecord &ci = ComputeInfo;
  return ci.rHeatTime < DynamicsGuard() ? ci.rSimulationTemperature : ci.rStartTemperature;
}

void FillDynamicsFields(ComResultsRecord &r, double potential, bool finished, double temperature, double time,
                        double kinetic) {
  r.fFinished = finished ? 1 : 0;
  r.rTemperature = temperature;
  r.rTime = time;
  r.rPotentialEnergy = potential;
  r.rKineticEnergy = kinetic;
  r.rTotalEnergy = potential + kinetic;
}

// Increments get their sign here, so Factor can just add them whether a phase warms or cools. The
// bath coupling is step over relaxation time, for example 0.001 / 0.1 = 0.01; a relaxation time no
// longer than the step gives 1, a full rescale at each run step.
Thermostat::Thermostat(const ComputeInfoRecord &ci) {
  tSim = ci.rSimulationTemperature;
  tFinal = ci.rFinalTemperature;
  tHeat = ci.rStartTemperature;
  tCool = tSim;
  dHeat = ci.rStartTemperature < tSim ? ci.rTemperatureStep : -ci.rTemperatureStep;
  dCool = tFinal > tSim ? ci.rTemperatureStep : -ci.rTemperatureStep;
  bath = ci.fBathCoupling != 0;
  cRun = bath && ci.rBathRelaxationTime > ci.rStepSize ? ci.rStepSize / ci.rBathRelaxationTime : 1.0;
}

// Advances tHeat and tCool as it goes, so it must be called once per step with rising i; a
// repeated call on an increment step would add the increment twice.
bool Thermostat::Factor(long i, double t, double *factor, double *bathTarget) {
  const double cur = std::fmax(t, DynamicsGuard());
  if (i <= s.nHeat && s.nUpPeriod != 0 && i % s.nUpPeriod == 0) {
    *bathTarget = tHeat + dHeat;
    tHeat += dHeat;
    // When the last heating step is an increment step, it lands on the simulation temperature
    // itself, whatever the increments added up to.
    if (i == s.nHeat) tHeat = tSim;
    *factor = std::sqrt(tHeat / cur);
    return true;
  }
  // Cooling increments fall on the first step of each period, heating ones on the last. With
  // nHeatRun = 1500, a period of 100 and nTotal = 2500 they come at 1501, 1601 and so on to 2401,
  // and that last one, being above 2400, is set to tFinal.
  if (i > s.nHeatRun && s.nDownPeriod != 0 && (i - s.nHeatRun - 1) % s.nDownPeriod == 0) {
    *bathTarget = tCool + dCool;
    tCool += dCool;
    if (i > static_cast<long>(s.nTotal) - s.nDownPeriod) tCool = tFinal;
    *factor = std::sqrt(tCool / cur);
    return true;
  }
  // Weak coupling during the run phase: at 330 K with a 300 K target and cRun = 0.01 the factor is
  // sqrt(1 - 0.000909) = 0.99955. Without a bath the run phase leaves velocities alone.
  if (i > s.nHeat && i <= s.nHeatRun && bath) {
    *bathTarget = tSim;
    *factor = std::sqrt((tSim / cur - 1.0) * cRun + 1.0);
    return true;
  }
  return false;
}

// Follows the same increment steps as Factor but keeps no state: the caller feeds each result back
// in as the next t, and between increments t returns unchanged.
double Thermostat::MonteCarloTemperature(long i, double t) const {
  if (i <= s.nHeat && s.nUpPeriod != 0 && i % s.nUpPeriod == 0) return i == s.nHeat ? tSim : t + dHeat;
  if (i > s.nHeatRun && s.nDownPeriod != 0 && (i - s.nHeatRun - 1) % s.nDownPeriod == 0)
    return i > static_cast<long>(s.nTotal) - s.nDownPeriod ? tFinal : t + dCool;
  if (i > s.nHeat && i <= s.nHeatRun) return tSim;
  return t;
}

int SetSteps(StepSchedule &s) {
  const ComputeInfoRecord &ci = ComputeInfo;
  const double h = ci.nCalType == 8 ? 1.0 : ci.rStepSize;
  s.nHeat = StepCount(ci.rHeatTime / h);
  s.nRun = StepCount(ci.rRunTime / h);
  s.nCool = StepCount(ci.rCoolTime / h);
  s.nHeatRun = SumCapped(s.nHeat, s.nRun);
  s.nTotal = SumCapped(s.nHeatRun, s.nCool);
  const bool mechanics = IsMechanicsEdition();
  // A phase without steps keeps a period of 0, which Thermostat tests before taking the remainder,
  // so it never divides by zero.
  if (s.nHeat != 0)
    s.nUpPeriod = IncrementPeriod(s.nHeat, ci.rSimulationTemperature - ci.rStartTemperature,
                                  mechanics ? kEmdMechHeatingTooShort : kEmdHeatingTooShort);
  if (s.nCool != 0)
    s.nDownPeriod = IncrementPeriod(s.nCool, ci.rSimulationTemperature - ci.rFinalTemperature,
                                    mechanics ? kEmdMechCoolingTooShort : kEmdCoolingTooShort);
  if (debug != 0 && RingNode == 0) {
    FormatTo(debugbuff, sizeof debugbuff,
             " Initial parameters for MD run: \n nHeatSteps:nRunSteps:nCoolSteps: %ld %ld %ld \n"
             " nUpPeriod:nDownPeriod: %ld %ld \n",
             long(s.nHeat), long(s.nRun), long(s.nCool), long(s.nUpPeriod), long(s.nDownPeriod));
    DebugPrint(debugbuff);
  }
  return ci.nCalType;
}

// Half kT for each of three components per free atom, with the gas constant turned from kJ to
// kcal: 100 atoms at 300 K give about 89.4 kcal/mol.
double KineticEnergyOf(double temperature) {
  // The same atoms that the temperature is normalised by, so that the kinetic energy reported is
  // the kinetic energy of the velocities.
  return FreeAtoms * 3 * 0.5 * 0.00831441 / 4.184 * temperature;
}

// The gradient is indexed by position in the packet order, while the mass needs the atom number
// from PacketAtom; the two indices are not interchangeable. Any length conversion is already
// folded into h by the caller.
void UpdateVelocity(const VelocityPacket &pk, double *v, double h) {
  for (int32_t k = 0; k < pk.count; ++k) {
    const double f = ScaledInverseMass(PacketAtom(pk.first + k)) * h;
    const double *g = &gradient[3 * static_cast<size_t>(pk.first + k)];
    for (int c = 0; c < 3; ++c) v[3 * k + c] -= f * g[c];
  }
}

// Needs x > 0, since f1 divides by it; callers with zero friction take another path. expm1 keeps
// the digits of 1 - exp(-x) that a plain subtraction would lose for small x.
StochasticFactors LangevinFactors(double x) {
  StochasticFactors c;
  c.e1 = std::exp(-x);
  c.a1 = -std::expm1(-x);
  c.a2 = -std::expm1(-2 * x);
  c.f1 = c.a1 / x;
  if (x < 0.5) {
    // f2 = sum_{n>=0} (-1)^n x^n / (n+2)! and b = sum_{n>=3} (-1)^(n+1) (2^n - 4) x^(n-2) / n!:
    // the closed forms lose every digit for small x (at x = 1e-6 b keeps none).
    double f2 = 0, term = 0.5;  // x^n / (n+2)!
    // The comma expression raises n before scaling, so the divisor is that of the new term: 0.5,
    // then x/6, then x^2/24.
    for (int n = 0; n < 30; ++n, term *= x / (n + 2)) f2 += n % 2 == 0 ? term : -term;
    double b = 0, p = x / 6, pow2 = 8;  // x^(n-2) / n! and 2^n from n = 3
    // The leading term is (8 - 4) x / 6 = 2x/3, so at x = 0.01 b is about 0.00667 - 0.00005 =
    // 0.00662.
    for (int n = 3; n < 40; ++n, p *= x / n, pow2 *= 2) b += (n % 2 == 1 ? 1.0 : -1.0) * (pow2 - 4) * p;
    c.f2 = f2;
    c.b = b;
  } else {
    c.f2 = (1 - c.f1) / x;
    c.b = (2 - (3 - 4 * c.e1 + std::exp(-2 * x)) / x) / x;
  }
  return c;
}

// First part of the step: moves the coordinates completely and the velocities with the old
// gradient's share. The SCF at the new positions must follow before UpdateLangevin2 adds the rest.
void UpdateLangevin(const VelocityPacket &pk, double *v, double h) {
  const double gamma = ComputeInfo.rFrictionCoefficient;
  const bool bohr = GammaFamily();
  const double cx = bohr ? kAngstromToBohr : 1.0, cg = bohr ? kGradientPerBohrToPerAngstrom : 1.0;
  const StochasticFactors c = gamma > 0 ? LangevinFactors(gamma * h) : StochasticFactors{};
  // Copied out because the component loops below reuse the name c for their index.
  const double e1 = c.e1, f1 = c.f1, f2 = c.f2;
  for (int32_t k = 0; k < pk.count; ++k) {
    const int32_t a = PacketAtom(pk.first + k);
    if (atom[static_cast<size_t>(a)].unselected != 0) continue;
    const double im = ScaledInverseMass(a);
    const double *g = &gradient[3 * static_cast<size_t>(pk.first + k)];
    double *u = v + 3 * k, *r = &datom[3 * static_cast<size_t>(a)];
    if (gamma > 0) {
      // kT/m at the current bath temperature, the scale of both random variances. Displacement and
      // velocity noise come from the same random force over the step, so they are drawn as a
      // correlated pair.
      const double kTm = LangevinTemp * kGasConstant * im;
      const double sr = std::sqrt(std::fmax(h * h * kTm * c.b, 0.0));
      const double sv = std::sqrt(c.a2 * kTm);
      // (h kT/m / x) (1 - e1)^2 / (sr sv); at most 1 by Cauchy-Schwarz, kept there against rounding.
      const double rho = sr * sv > 0 ? std::fmin(h * kTm * f1 * c.a1 / (sr * sv), 1.0) : 0.0;
      for (int c = 0; c < 3; ++c) {
        double dr = 0, dv = 0;
        Gauss2(sr, sv, rho, &dr, &dv, &LangevinSeed, &LangevinInit);
        // The position goes first because it needs the velocity from the start of the step; the
        // next line overwrites it.
        r[c] += cx * (f1 * h * u[c] - cx * f2 * h * h * im * g[c] + dr);
        // The old gradient gets weight f1 - f2 and the new one f2 in UpdateLangevin2. As friction
        // goes to zero these become 1/2 and 1/2.
        u[c] = e1 * u[c] - (f1 - f2) * h * im * cg * g[c] + dv;
      }
    } else {
      // Without friction there is no noise either, and the two halves reduce to velocity Verlet.
      for (int c = 0; c < 3; ++c) {
        r[c] += cx * (h * u[c] - 0.5 * h * h * im * cx * g[c]);
        u[c] -= 0.5 * h * im * cg * g[c];
      }
    }
  }
}

// Uses the gradient at the moved coordinates and skips the same unselected atoms as the first
// part. The f2 here must match the one subtracted there, or the total gradient weight would no
// longer be f1.
void UpdateLangevin2(const VelocityPacket &pk, double *v, double h) {
  const double gamma = ComputeInfo.rFrictionCoefficient;
  const double cg = GammaFamily() ? kGradientPerBohrToPerAngstrom : 1.0;
  const double f2 = gamma > 0 ? LangevinFactors(gamma * h).f2 : 0.0;
  for (int32_t k = 0; k < pk.count; ++k) {
    const int32_t a = PacketAtom(pk.first + k);
    if (atom[static_cast<size_t>(a)].unselected != 0) continue;
    const double im = ScaledInverseMass(a);
    const double *g = &gradient[3 * static_cast<size_t>(pk.first + k)];
    for (int c = 0; c < 3; ++c) v[3 * k + c] -= gamma > 0 ? cg * im * f2 * h * g[c] : 0.5 * h * im * cg * g[c];
  }
}

void Verlet() {
  const ComputeInfoRecord &ci = ComputeInfo;
  const VelocityPacket pk = TaskVelocityPacket();
  if (!StepUsable("Verlet: Integration step size is too small\n")) return;
  const double h = ci.rStepSize;
  std::vector<double> v = VelocityArray(pk);
  const double tInit = InitialTemperature();
  Thermostat th(ci);
  SetSteps(th.s);
  StartVelocities(pk, v, tInit);
  const bool bohr = GammaFamily();
  // Unit conversion lives in the two step lengths: hv carries the per-bohr gradient to angstrom
  // velocities, hx carries angstrom velocities to bohr displacements.
  const double hv = bohr ? h / 0.52917725 : h, hx = bohr ? h * 1.889725985 : h;
  double tPrev = CalcTemperature(pk, v.data()), kPrev = KineticEnergyOf(tPrev);
  const long total = th.s.nTotal;
  // Velocities sit half a step off the coordinates: pass i computes the gradient at position i,
  // carries the velocities across it, then moves to position i + 1. A total of 0 still gives one
  // SCF and one final report.
  for (long i = 0;;) {
    const bool report = ReportDue(i, ci.nRefreshCycles) || i >= total;
    if (report && ComputeMode == 0) SendVelocity(pk.first, pk.count, v.data());
    // Set before the SCF, so that the last calculation runs as the final one.
    if (i >= total) FinalOutput = 1;
    RunScf();
    LargeGradientTest(i, true);
    UpdateVelocity(pk, v.data(), hv);
    const double t = CalcTemperature(pk, v.data()), k = KineticEnergyOf(t);
    // The mean of the half-step values before and after position i estimates the kinetic energy at
    // the same time as the potential energy et.
    const double kAvg = 0.5 * (k + kPrev), tAvg = 0.5 * (t + tPrev);
    kPrev = k;
    tPrev = t;
    if (report) {
      FillDynamicsReport(i >= total, tAvg, i * h, kAvg);
      ComResults.rRandomSeed = ci.nRandomSeed;
      if (i == total) FinalLines(i * h, kAvg, et + kAvg, tAvg);
      SendDynamicsReport();
    }
    // Leaves before the next move, so the final coordinates are those of the last energy and
    // gradient.
    if (++i > total) return;
    double factor = 1, bath = 0;
    if (th.Factor(i, tPrev, &factor, &bath)) ScaleVelocity(pk, v.data(), factor);
    NewPosition(v.data(), hx, 0);
  }
}

void Langevin() {
  const ComputeInfoRecord &ci = ComputeInfo;
  const VelocityPacket pk = TaskVelocityPacket();
  if (!StepUsable("Langevin: Integration step size is too small\n")) return;
  const double h = ci.rStepSize;
  std::vector<double> v = VelocityArray(pk);
  const double tInit = InitialTemperature();
  // The noise temperature must be in place before the first UpdateLangevin; later it changes only
  // when Factor supplies a new target.
  LangevinTemp = tInit;
  Thermostat th(ci);
  SetSteps(th.s);
  LangevinSeed = ci.nRandomSeed;
  LangevinInit = 1;
  StartVelocities(pk, v, tInit);
  const long total = th.s.nTotal;

  double t = CalcTemperature(pk, v.data()), k = KineticEnergyOf(t);
  if (0 >= total) FinalOutput = 1;
  RunScf();
  LargeGradientTest(0, true);
  if (ComputeMode == 0) SendVelocity(pk.first, pk.count, v.data());
  FillDynamicsReport(0 >= total, t, 0, k);
  SendDynamicsReport();

  for (long i = 1;;) {
    // The order is fixed: move with the old gradient, SCF at the new positions, finish the
    // velocities with the new gradient. Only then do velocities and coordinates belong to the same
    // time, so temperature and energy need no averaging here.
    UpdateLangevin(pk, v.data(), h);
    if (i >= total) FinalOutput = 1;
    RunScf();
    UpdateLangevin2(pk, v.data(), h);
    LargeGradientTest(i, true);
    t = CalcTemperature(pk, v.data());
    k = KineticEnergyOf(t);
    if (ReportDue(i, ci.nRefreshCycles) || i >= total) {
      if (ComputeMode == 0) SendVelocity(pk.first, pk.count, v.data());
      FillDynamicsReport(i >= total, t, i * h, k);
      if (i == total) FinalLines(i * h, k, et + k, t);
      SendDynamicsReport();
    }
    if (i >= total) return;
    ++i;
    double factor = 1, bath = LangevinTemp;
    // Rescales for the coming step from the temperature just measured and moves the noise to the
    // same target; otherwise friction and noise would pull the atoms back to the old temperature.
    if (th.Factor(i, t, &factor, &bath)) {
      ScaleVelocity(pk, v.data(), factor);
      LangevinTemp = bath;
    }
  }
}

// Tries one move per movable atom, in atom order, each judged against the geometry left by the
// trial before. Random numbers come from the seed in ComputeInfo, which advances, so the number
// and order of draws decide the course of a run.
int UpdateMonteCarlo(int32_t *reset) {
  const EnergyOnlyScf energyOnly;  // the trials read only energies
  const ComputeInfoRecord &ci = ComputeInfo;
  const double beta = 1.0 / (ci.rSimulationTemperature * kGasConstant);
  const double scale = GammaFamily() ? kAngstromToBohr : 1.0;
  const bool everyAtom = FreeAtoms == natoms;
  int lastRejected = 0;
  for (int32_t a = 0; a < natoms; ++a) {
    if (!everyAtom && atom[static_cast<size_t>(a)].unselected != 0) continue;
    RunScf();
    AtomEnergy[static_cast<size_t>(a)] = ComResults.rTotalEnergy;
    double delta[3];
    // Uniform in each direction within the maximum displacement: a draw of 0.75 with a step of 0.1
    // gives 0.05 angstrom, or 0.0945 in bohr coordinates.
    for (double &d : delta) d = (2.0 * RandomUniform(&ComputeInfo.nRandomSeed, reset) - 1.0) * ci.rStepSize * scale;
    double *r = &datom[3 * static_cast<size_t>(a)];
    const double before[3] = {r[0], r[1], r[2]};
    for (int c = 0; c < 3; ++c) r[c] += delta[c];
    RunScf();
    const double x = (ComResults.rTotalEnergy - AtomEnergy[static_cast<size_t>(a)]) * beta;
    bool accept = false;
    if (x < 75) {  // false also for a non-numeric x
      // A move that does not raise the energy is accepted without a draw; at x = 1 the chance is
      // exp(-1), about 0.37. From x = 75 on the chance is below 1e-32 and the move is refused
      // without a draw.
      accept = x <= 0 || RandomUniform(&ComputeInfo.nRandomSeed, reset) < std::exp(-x);
    }
    if (accept) {
      ++nAccept;
      lastRejected = 0;
    } else {
      ++nReject;
      ComResults.rTotalEnergy = AtomEnergy[static_cast<size_t>(a)];
      // The coordinates as they were, not less the move, so no rounding remains.
      for (int c = 0; c < 3; ++c) r[c] = before[c];
      // Tells the caller that the last SCF belongs to a geometry that has since been undone.
      lastRejected = 1;
    }
  }
  return lastRejected;
}

void MonteCarlo() {
  ComputeInfoRecord &ci = ComputeInfo;
  AtomEnergy.assign(static_cast<size_t>(natoms), 0.0);
  nAccept = nReject = 0;
  Thermostat th(ci);
  SetSteps(th.s);
  if (ci.rStepSize < 1e-6) ErrorPrint("MonteCarlo: Max displacement is too small\n");
  const StepSchedule &s = th.s;
  double tMC = s.nHeat < 1 ? th.tSim : ci.rStartTemperature;
  const double k0 = KineticEnergyOf(tMC);
  // Declared outside the loop, so the generator flag carries over from sweep to sweep.
  int32_t reset = 1;

  RunScf();
  LargeGradientTest(0, false);
  FinalOutput = 0;
  ComResultsRecord &r = ComResults;
  r.fFinished = 0;
  r.rTemperature = tMC;
  r.rTime = 0;
  r.rPotentialEnergy = et;
  r.rKineticEnergy = k0;
  r.rTotalEnergy = et + k0;
  r.rAcceptanceRatio = 0;
  r.rRandomSeed = ci.nRandomSeed;
  SendDynamicsReport();

  const long total = s.nTotal;
  for (long i = 1;; ++i) {
    tMC = th.MonteCarloTemperature(i, tMC);
    const int lastRejected = UpdateMonteCarlo(&reset);
    if (ReportDue(i, ci.nRefreshCycles) || i >= total) {
      // The results reported belong to the geometry that stands: the last calculation of the
      // final sweep is the final one, and a rejected last trial is recomputed where it was undone.
      if (i == total) {
        FinalOutput = 1;
        RunScf();
      } else {
        FinalOutput = 0;
        // Trials compute energies only. After an accepted last trial the SCF already fits the
        // standing geometry and just the gradient is completed; after a rejected one the whole
        // calculation is repeated.
        if (lastRejected)
          RunScf();
        else
          CompleteGradient();
      }
      r.fFinished = i >= total ? 1 : 0;
      r.rTemperature = tMC;
      r.rTime = static_cast<double>(i);
      r.rPotentialEnergy = et;
      r.rKineticEnergy = k0;
      r.rTotalEnergy = et + k0;
      const int32_t trials = nAccept + nReject;
      // Counted from the start of the run, not per report; the test covers a system in which no
      // atom was tried.
      r.rAcceptanceRatio = trials > 0 ? static_cast<double>(nAccept) / trials : 0.0;
      // Reads the seed as the sweeps have advanced it, since ci refers to the global record.
      r.rRandomSeed = ci.nRandomSeed;
      if (i == total && RingNode == 0) {
        FormatTo(debugbuff, sizeof debugbuff,
                 " Steps = %g\n Acceptance Ratio = %.4f\n Total Energy = %.4f kcal/mol\n Temperature = %.2f K",
                 static_cast<double>(i), r.rAcceptanceRatio, et + k0, tMC);
        LogPrint(debugbuff);
        FormatTo(debugbuff, sizeof debugbuff, "Steps=%.4f TotalEnergy=%.4f kcal/mol T=%.2f K [final]", r.rTime,
                 r.rTotalEnergy, r.rTemperature);
        StatusPrint(debugbuff);
      }
      SendDynamicsReport();
    }
    if (i >= total) break;
  }
}
