#include "mechanics/mech_dynamics.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "mechanics/mech_optimisers.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/periodic_box.hpp"
#include "mechanics/snapshot_file.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/motion/dynamics.hpp"
#include "semiempirical/motion/random_velocity.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdRunSettings = 0xf223;  // name of the run
// Below this a step, a time or a temperature counts as zero.
inline constexpr double kGuard = 1e-12;

size_t U(int32_t i) { return static_cast<size_t>(i); }
bool Fixed(int32_t i) { return e_molinfo.fixed[U(i)] != 0; }
double &Coord(int32_t i, int c) {
  MolInfo &m = e_molinfo;
  return (c == 0 ? m.x : c == 1 ? m.y : m.z)[U(i)];
}

// Refuses a run that could not move any atom or whose settings are not usable numbers.
void CheckRun(const char *name) {
  if (FreeAtoms <= 0) _Error(kEmdAllAtomsFixed, name);
  const ComputeInfoRecord &ci = ComputeInfo;
  const double finite[] = {ci.rStepSize, ci.rHeatTime, ci.rRunTime, ci.rCoolTime, ci.rTemperatureStep,
                           ci.rFrictionCoefficient, ci.rBathRelaxationTime};
  const double temperatures[] = {ci.rStartTemperature, ci.rSimulationTemperature, ci.rFinalTemperature};
  for (double v : finite)
    if (!std::isfinite(v)) _Error(kEmdRunSettings, name);
  for (double t : temperatures)
    if (!(std::isfinite(t) && t >= 0)) _Error(kEmdRunSettings, name);
  // A step below the guard ends the run with its own text.
  CheckRunSteps(ci, kGuard);
}

// The energy and gradient of the current geometry; a non-finite energy or gradient ends the job.
void Evaluate(const char *name, long step) {
  EDVal();
  if (!std::isfinite(et) || !std::isfinite(dt)) _Error(kEmdDynamicsNotFinite, name, step);
}

// Mean square gradient component above 1e6: a warning; above 1e10: the end of the job.
void LargeGradientTest(long step) {
  const double m = dt / (3.0 * FreeAtoms);
  if (m > 1e10) _Error(kEmdMechLargeGradient, step, std::sqrt(m));
  if (m > 1e6) Warning(kEmdMechLargeGradient, step, std::sqrt(m));
}

double CheckedTemperature(const double *v, const char *name, long step) {
  const double t = CalcTemperature(v);
  if (!std::isfinite(t)) _Error(kEmdDynamicsNotFinite, name, step);
  return t;
}

// The start of a dynamics run: the refusals, then a time step too small to advance the run (its
// step counts would be unbounded) or a velocity array that cannot be had gives the error text and
// no run; in batch mode the snapshot file is created.
bool StartDynamics(const char *name, const char *prefix, std::vector<double> &v) {
  CheckRun(name);
  if (!(ComputeInfo.rStepSize >= kGuard)) {
    ErrorPrint((std::string(prefix) + ": Integration step size is too small\n").c_str());
    return false;
  }
  try {
    v.assign(3 * U(e_molinfo.natoms), 0.0);
  } catch (const std::bad_alloc &) {
    ErrorPrint((std::string(prefix) + ": trouble with malloc of velocity packet\n").c_str());
    return false;
  }
  if (ComputeMode != 0) CreateSnapFiles();
  return true;
}


// Start velocities: from the front end, or Maxwell-Boltzmann at tInit scaled exactly to it.
// Fixed atoms start at rest either way.
void StartVelocities(std::vector<double> &v, double tInit) {
  const ComputeInfoRecord &ci = ComputeInfo;
  if (ci.fRestartVelocities != 0) {
    RecvVelocity(v.data());
    for (int32_t i = 0; i < e_molinfo.natoms; ++i)
      if (Fixed(i)) v[3 * U(i)] = v[3 * U(i) + 1] = v[3 * U(i) + 2] = 0;
    return;
  }
  AssignVelocity(v.data(), tInit, ci.nRandomSeed);
  if (tInit > kGuard) ScaleVelocity(v.data(), std::sqrt(tInit / std::fmax(CalcTemperature(v.data()), kGuard)));
}

// The velocities of a report step: kept for the snapshot frame (batch) or sent (interactive).
void ReportVelocities(const std::vector<double> &v) {
  if (ComputeMode != 0) dveloc = v;
  else SendVelocity(v.data());
}

// A report: the snapshot frame (batch) or the answers, coordinates and gradient (interactive).
void ReportResults() {
  if (ComputeMode != 0) {
    SnapShot();
  } else {
    SendAnswers();
    SendCoords();
    SendGradients();
  }
}


bool ReportStep(long i, long total) {
  const int32_t period = ComputeInfo.nRefreshCycles;
  return (period != 0 && i % period == 0) || i >= total;
}

}  // namespace

LangevinCoefficients LangevinStep(double x, double h, double kTm) {
  LangevinCoefficients c;
  const double a = -std::expm1(-x), b = -std::expm1(-2 * x);  // 1 - E1, 1 - E2
  c.e1 = std::exp(-x);
  c.f1 = a / x;
  // f2 = (1 - f1)/x and B = (2 - (3 - 4 E1 + E2)/x)/x lose every digit to cancellation for
  // small x; there their series are used: f2 = sum_{n>=0} (-1)^n x^n / (n+2)!,
  // B = -sum_{n>=3} (-1)^n (2^n - 4) x^(n-2) / n!.
  double bracket = 0;
  if (x < 0.5) {
    double f2 = 0, term = 0.5;  // x^n / (n+2)!
    for (int n = 0; n < 30; ++n) {
      f2 += (n % 2 == 0 ? term : -term);
      term *= x / (n + 3);
    }
    c.f2 = f2;
    double p = x / 6.0, pow2 = 8;  // x^(n-2)/n! and 2^n at n = 3
    for (int n = 3; n < 40; ++n) {
      bracket -= (n % 2 == 0 ? 1.0 : -1.0) * (pow2 - 4) * p;
      p *= x / (n + 1);
      pow2 *= 2;
    }
  } else {
    c.f2 = (1 - c.f1) / x;
    bracket = (2 - (3 - 4 * c.e1 + std::exp(-2 * x)) / x) / x;
  }
  c.sigmaR = std::sqrt(std::fmax(h * h * kTm * bracket, 0.0));
  c.sigmaV = std::sqrt(b * kTm);
  const double s = c.sigmaR * c.sigmaV;
  c.rho = s > 0 ? std::fmin(h * kTm * c.f1 * a / s, 1.0) : 0.0;
  return c;
}

void AssignVelocity(double *v, double temperature, int32_t seed) {
  const MolInfo &m = e_molinfo;
  const double kT = temperature > 0 ? temperature * kMechGasConstant : 0.0;
  int32_t reset = 1;
  double weight = 0, momentum[3] = {0, 0, 0};
  for (int32_t i = 0; i < m.natoms; ++i) {
    double sigma = 0, w = 0;
    const double im = GetScaledInvMass(i);
    if (!Fixed(i) && im > 0) {
      sigma = std::sqrt(im * kT);
      w = 1.0 / im;
      weight += w;
    }
    for (int c = 0; c < 3; ++c) {
      v[3 * i + c] = Gauss(sigma, &seed, &reset);
      momentum[c] += w * v[3 * i + c];
    }
  }
  // Without any weighted atom there is no momentum to remove.
  double centre[3] = {0, 0, 0};
  if (weight > 0)
    for (int c = 0; c < 3; ++c) centre[c] = momentum[c] / weight;
  for (int32_t i = 0; i < m.natoms; ++i)
    for (int c = 0; c < 3; ++c) v[3 * i + c] = Fixed(i) ? 0.0 : v[3 * i + c] - centre[c];
}

double CalcTemperature(const double *v) {
  if (FreeAtoms <= 0) return 0;
  double s = 0;
  for (int32_t i = 0; i < e_molinfo.natoms; ++i) {
    const double im = GetScaledInvMass(i);
    if (im <= 0) continue;
    const double *u = v + 3 * i;
    s += (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) / im;
  }
  return s / (FreeAtoms * kMechThreeGasConstant);
}

void ScaleVelocity(double *v, double factor) {
  for (size_t k = 0; k < 3 * U(e_molinfo.natoms); ++k) v[k] *= factor;
}

double MechKineticEnergy(double temperature) {
  // Over the atoms the temperature is normalised by, so that it is the kinetic energy of the
  // velocities also when atoms are fixed.
  return FreeAtoms * 3 * 0.5 * kMechGasConstant * temperature;
}

void UpdateVelocity(double *v, double h) {
  for (int32_t i = 0; i < e_molinfo.natoms; ++i) {
    double *u = v + 3 * i;
    if (debug != 0) DebugEmd(kEmdVelocityBefore, u[0], u[1], u[2]);
    if (!Fixed(i)) {
      const double f = GetScaledInvMass(i) * h;
      for (int c = 0; c < 3; ++c) u[c] -= f * gradient[3 * U(i) + U(c)];
    }
    if (debug != 0) DebugEmd(kEmdVelocityAfter, u[0], u[1], u[2]);
  }
}

void UpdateLangevin(int32_t first, int32_t count, double *v, double h) {
  const double gamma = ComputeInfo.rFrictionCoefficient;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = first + k;
    if (Fixed(i)) continue;
    const double im = GetScaledInvMass(i);
    const double *g = &gradient[3 * U(i)];
    double *u = v + 3 * k;
    if (gamma > 0) {
      const LangevinCoefficients lc = LangevinStep(gamma * h, h, LangevinTemp * kMechGasConstant * im);
      for (int c = 0; c < 3; ++c) {
        double dr = 0, dv = 0;
        Gauss2(lc.sigmaR, lc.sigmaV, lc.rho, &dr, &dv, &LangevinSeed, &LangevinInit);
        Coord(i, c) += lc.f1 * h * u[c] - lc.f2 * h * h * im * g[c] + dr;
        u[c] = lc.e1 * u[c] - (lc.f1 - lc.f2) * h * im * g[c] + dv;
      }
    } else {
      for (int c = 0; c < 3; ++c) {
        Coord(i, c) += h * u[c] - 0.5 * h * h * im * g[c];
        u[c] -= 0.5 * h * im * g[c];
      }
    }
  }
  DebugPrint("Updating PBC's\n");
  if (ComputeInfo.fPeriodicBox != 0) PeriodicTranslation(first, count);
  DebugPrint("Updating packet\n");
  DebugPrint("Done updating packet\n");
}

void UpdateLangevin2(int32_t first, int32_t count, double *v, double h) {
  const double gamma = ComputeInfo.rFrictionCoefficient;
  const double f2 = gamma > 0 ? LangevinStep(gamma * h, h, 0).f2 : 0.5;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = first + k;
    if (Fixed(i)) continue;
    const double im = GetScaledInvMass(i);
    for (int c = 0; c < 3; ++c) v[3 * k + c] -= im * f2 * h * gradient[3 * U(i) + U(c)];
  }
}

namespace {
// 1 when the last trial move of the sweep was rejected, so that the results of the evaluation
// in hand belong to a geometry that was undone.
int gLastRejected = 0;
}  // namespace

void UpdateMonteCarlo(int32_t *reset) {
  ComputeInfoRecord &ci = ComputeInfo;
  const double beta = 1.0 / (ci.rSimulationTemperature * kMechGasConstant);
  for (int32_t i = 0; i < e_molinfo.natoms; ++i) {
    if (Fixed(i)) continue;  // every atom when none is fixed
    EDVal();
    AtomEnergy[U(i)] = et;
    double delta[3], before[3];
    for (double &d : delta) d = (2.0 * RandomUniform(&ci.nRandomSeed, reset) - 1.0) * ci.rStepSize;
    for (int c = 0; c < 3; ++c) {
      before[c] = Coord(i, c);
      Coord(i, c) += delta[c];
    }
    EDVal();
    const double change = et - AtomEnergy[U(i)];
    const double x = change * beta;
    bool accept = false;
    if (x < 75) accept = x <= 0 || RandomUniform(&ci.nRandomSeed, reset) < std::exp(-x);  // false for NaN
    if (accept) {
      ++nAccept;
      ComResults.rPotentialEnergy += change;
      gLastRejected = 0;
    } else {
      ++nReject;
      // The coordinates as they were, not less the move, so that no rounding remains.
      for (int c = 0; c < 3; ++c) Coord(i, c) = before[c];
      gLastRejected = 1;
    }
  }
}

void Verlet() {
  const char *name = "molecular dynamics";
  std::vector<double> v;
  if (!StartDynamics(name, "Verlet", v)) return;
  const ComputeInfoRecord &ci = ComputeInfo;
  const double h = ci.rStepSize;
  const double tInit = InitialTemperature();
  Thermostat th(ci);
  SetSteps(th.s);
  StartVelocities(v, tInit);
  const int32_t n = e_molinfo.natoms;
  double tPrev = CalcTemperature(v.data()), kPrev = MechKineticEnergy(tPrev);
  const long total = th.s.nTotal;
  for (long i = 0;;) {
    const bool report = ReportStep(i, total);
    if (report) ReportVelocities(v);
    Evaluate(name, i);
    LargeGradientTest(i);
    UpdateVelocity(v.data(), h);
    const double t = CheckedTemperature(v.data(), name, i), k = MechKineticEnergy(t);
    const double kAvg = 0.5 * (k + kPrev), tAvg = 0.5 * (t + tPrev);
    kPrev = k;
    tPrev = t;
    if (report) {
      FillDynamicsFields(ComResults, et, i >= total, tAvg, i * h, kAvg);
      ReportResults();
    }
    if (++i > total) return;
    double factor = 1, bath = 0;
    if (th.Factor(i, tPrev, &factor, &bath)) ScaleVelocity(v.data(), factor);
    UpdatePosition(0, n, v.data(), h);
  }
}

void Langevin() {
  const char *name = "Langevin dynamics";
  std::vector<double> v;
  if (!StartDynamics(name, "Langevin", v)) return;
  const ComputeInfoRecord &ci = ComputeInfo;
  const double h = ci.rStepSize;
  const double tInit = InitialTemperature();
  LangevinTemp = tInit;
  Thermostat th(ci);
  SetSteps(th.s);
  LangevinSeed = ci.nRandomSeed;
  LangevinInit = 1;
  StartVelocities(v, tInit);
  const int32_t n = e_molinfo.natoms;
  const long total = th.s.nTotal;

  double t = CalcTemperature(v.data()), k = MechKineticEnergy(t);
  ReportVelocities(v);
  Evaluate(name, 0);
  FillDynamicsFields(ComResults, et, 0 >= total, t, 0, k);
  FillAnswers();
  ReportResults();

  for (long i = 1;;) {
    UpdateLangevin(0, n, v.data(), h);
    Evaluate(name, i);
    UpdateLangevin2(0, n, v.data(), h);
    LargeGradientTest(i);
    t = CheckedTemperature(v.data(), name, i);
    k = MechKineticEnergy(t);
    if (ReportStep(i, total)) {
      ReportVelocities(v);
      FillDynamicsFields(ComResults, et, i >= total, t, i * h, k);
      ReportResults();
    }
    if (i >= total) return;
    ++i;
    double factor = 1, bath = LangevinTemp;
    if (th.Factor(i, t, &factor, &bath)) {
      ScaleVelocity(v.data(), factor);
      LangevinTemp = bath;
    }
  }
}

void MonteCarlo() {
  const char *name = "Monte Carlo";
  CheckRun(name);
  ComputeInfoRecord &ci = ComputeInfo;
  const int32_t n = e_molinfo.natoms;
  if (AtomEnergy.size() != U(n)) {
    try {
      AtomEnergy.assign(U(n), 0.0);
    } catch (const std::bad_alloc &) {
      ErrorPrint("MonteCarlo: trouble with malloc of energies.\n");
      return;
    }
  }
  if (!(ci.rStepSize >= kGuard)) {
    ErrorPrint("MonteCarlo: Integration step size is too small\n");
    return;
  }
  if (ComputeMode != 0) CreateSnapFiles();
  nAccept = nReject = 0;
  Thermostat th(ci);
  SetSteps(th.s);
  const long total = th.s.nTotal;
  double tMC = th.s.nHeat <= 0 ? th.tSim : ci.rStartTemperature;
  const double k0 = MechKineticEnergy(tMC);
  ComResultsRecord &r = ComResults;

  Evaluate(name, 0);
  r.rPotentialEnergy = et;
  LargeGradientTest(0);
  auto report = [&](long i) {
    r.fFinished = i >= total && i > 0 ? 1 : 0;
    r.rTemperature = tMC;
    r.rTime = static_cast<double>(i);
    r.rKineticEnergy = k0;
    r.rTotalEnergy = r.rPotentialEnergy + k0;
    const int32_t trials = nAccept + nReject;
    r.rAcceptanceRatio = trials > 0 ? static_cast<double>(nAccept) / trials : 0.0;
    FillAnswers();
    ReportResults();
  };
  if (ci.nRefreshCycles != 0 || total <= 0) report(0);

  int32_t reset = 1;
  gLastRejected = 0;
  for (long i = 1;; ++i) {
    tMC = th.MonteCarloTemperature(i, tMC);
    UpdateMonteCarlo(&reset);
    if (ReportStep(i, total)) {
      // The gradient and term energies reported belong to the geometry that stands.
      if (gLastRejected) Evaluate(name, i);
      report(i);
    }
    if (i >= total) break;
  }
}

}  // namespace mech
