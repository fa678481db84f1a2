// The balance of a gradient: without an applied field, point charges or restraints to fixed points,
// the energy depends only on where the atoms lie relative to each other, so its gradient has no net
// force. That holds at any density the gradient is taken at, converged or not (every integral,
// every core-core term and every restraint depends on differences of positions only), and so for
// the response terms of the half-electron correction and of a CI state too; a correction taken from
// differences at displaced geometries keeps it to the differences' error, far below the limit. A
// net force marks a gradient in error, and such a gradient is not sent. The net torque is not
// checked: it vanishes only at a converged density (turning the atoms under a density held fixed
// turns them against their orbitals' axes), so it measures the SCF's convergence, which the SCF's
// own warning reports, and not the gradient.
#pragma once
#include <optional>
#include <vector>

// True when a rigid translation or rotation of the moving atoms changes the energy: an applied
// field on an axis, a classical point charge or a capping atom outside them (those stay where
// they are), a tether, or another restraint that names an atom outside them.
bool RigidMotionChangesEnergy();

// Largest net force (kcal/(mol Angstrom), summed over the atoms) a balanced gradient may show.
inline constexpr double kGradientBalanceLimit = 0.01;

// Net force (kcal/(mol Angstrom)) of the job's gradient, the magnitude of the sum over the task
// positions; false when the gradient does not cover every atom of the molecule (an atom outside
// the quantum region, a capping atom, a task that lists part of the atoms) or is not yet there.
bool GradientNetForce(double *force);

// Removes from d (laid out as the job's gradient) its part along the rigid rotations of the
// molecule (a turn about the centroid), when the gradient covers the whole molecule and nothing
// makes the energy depend on how it turns; its net force stays. For a term that holds a choice
// of the SCF (an orientation within a degenerate level) fixed in space, where it turns with the
// molecule.
void RemoveTurn(std::vector<double> &d);

// The rigid motions of the molecule, each laid out as the job's gradient: the three translations
// and, with `turns`, the three turns about the centroid, where RemoveTurn would act (the gradient
// covers the whole molecule and nothing makes the energy depend on where it lies or how it
// turns); none otherwise. The gradient of the energy has no part along any of them.
std::vector<std::vector<double>> RigidMotions(bool turns);

// The point nearest `a` whose every component k lies within [lo[k], hi[k]] and that has no part
// along any of `motions` (each as long as `a`; one that depends on the others counts once); none
// where no such point exists.
std::optional<std::vector<double>> NearestWithout(const std::vector<double> &a, const std::vector<double> &lo,
                                                  const std::vector<double> &hi,
                                                  const std::vector<std::vector<double>> &motions);

// Shows an error text and raises 0x6155 when the gradient covers the whole molecule, nothing
// makes the energy depend on where the molecule lies, and its net force reaches
// kGradientBalanceLimit; returns otherwise, whatever the SCF's convergence and for every kind
// of state (closed shell, UHF, half-electron, CI).
void RefuseUnbalancedGradient();
