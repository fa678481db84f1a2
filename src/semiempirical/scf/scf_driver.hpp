// The SCF of the semi-empirical back ends: one complete self-consistent-field run at the
// current working geometry, closed by the open-shell correction or CI, the symmetry labels of
// the last SCF of a task, the gradient and the results.
#pragma once
#include <functional>
#include <vector>

#include "semiempirical/integrals/overlap.hpp"

// The start of each SCF of a task: the atoms take the working coordinates, the molecule's centre
// of mass is formed, and the SCF is counted (the point count of an optimisation too).
void StartScfAtWorkingGeometry();

// Runs one SCF for the job's method family (NDDO with MINDO/3, CNDO/INDO, ZINDO); a method code
// outside the families returns at once. Returns 0.
int scfiter();

// What one run of SCF cycles ends with: the electronic and core-core energies (eV for the NDDO
// family, hartree for CNDO/INDO/ZINDO), the last energy change (kcal/mol), whether it
// converged and how many cycles ran.
struct ScfOutcome {
  double E = 0, Ecore = 0, diff = 0;
  bool converged = false;
  int cycles = 0;
};
// Energy limit (kcal/mol) of the displaced runs of the correction's gradient, or the job's own
// when tighter.
constexpr double kDisplacedConvergence = 1e-10;
// The integrals and core Hamiltonian at the working coordinates, then the SCF cycles from the
// densities in place. A quiet run writes no log lines and sends no status.
ScfOutcome RunScfCycles(bool quiet);
// The same; with fromDensity the cycles start from the densities in place also in the first SCF
// of a task, where they would start from the guess.
ScfOutcome RunScfCycles(bool quiet, bool fromDensity);
// The same from the densities in place (a quiet run), where a restricted NDDO open shell's
// orbitals after the first cycle are first taken by Newton steps to the nearest stationary point
// of the SCF energy, from which the cycles go on: a start beside a saddle that the cycles swing
// about reaches the solution there.
ScfOutcome RunScfCyclesFromStationaryPoint();
// Another run of SCF cycles at the geometry of the run before, from the densities in place: the
// integrals and the core-core energy Ecore of that run stay. leaveEarly, asked in each cycle
// before the diagonalisation with the energy of the density in place (that of the cycle before,
// in the first cycle the starting one) and the cycle's number, ends the run at once (unconverged)
// when it answers true.
ScfOutcome RerunScfCycles(double Ecore, const std::function<bool(double, int)> &leaveEarly);
// The same without leaveEarly, where a restricted open shell's orbitals after the first cycle are
// first taken by direct minimisation to the nearest minimum of the SCF energy, from which the
// cycles go on: a start whose cycles swing about a saddle (near a degenerate level, where the
// diagonalisation moves along the level's turns by steps far shorter than the way down) reaches
// the minimum beside it.
ScfOutcome RerunScfCyclesFromMinimum(double Ecore);
// Overlap, two-electron integrals and core Hamiltonian at the working coordinates; returns the
// core-core energy.
double FormScfIntegrals();
// The correction to the SCF energy E + Ecore of the orbitals in place: the CI state's energy
// less the SCF energy into *state (the lowest state's into *ground) when CI is asked, else the
// half-electron correction of an open shell into *state, else zero.
void FormEnergyCorrection(bool closedShell, double E, double Ecore, double *state, double *ground);
// The end of an SCF run that both the real and the complex drivers share: the converged flag and
// the warning when the energy did not converge, CI or the half-electron correction, the symmetry
// labels and the orbital log. The gradient and the results follow in the caller.
void EndScfRun(bool fEnergyConverged, double diff, bool closedShell, double E, double Ecore, int T);
// The same where the gradient's displaced runs (of the correction's derivative) ran: their
// failure clears the converged flag too, with a warning of its own.
void EndScfRun(bool fEnergyConverged, bool displacedConverged, double diff, bool closedShell, double E,
               double Ecore, int T);

// *energy := 0.5 * sum over the slab of P (H + F). The T argument is not read.
void FormLocalEnergy(const double *H, const double *F, const double *P, double *energy, int T);
// *dst := *src.
void FormTotalNuclearEnergy(const double *src, double *dst);

// Returns the SCF's own per-job state (scratch, node atom list) to its state at process start.
void ResetScfDriverState();

// The task's atoms as the overlap code reads them, filled into atoms (which must outlive the
// result), and the job's overlap system over them, with T orbitals in all.
OverlapSystem TaskOverlapSystem(std::vector<OverlapAtom> &atoms, int T);
