// The balance of a gradient: without an applied field, point charges or restraints to fixed
// points, the energy does not change when the molecule moves or turns as a whole, so its
// gradient has no net force and no net torque. A gradient that breaks this is not sent.
#pragma once
#include <vector>

// The working coordinates at which the job's gradient was last formed (the SCF writes them with
// the gradient): a search may report its geometry after a step and the gradient from before it.
// Empty: the working coordinates.
inline std::vector<double> gradientCoordinates;

// True when a rigid translation or rotation of the moving atoms changes the energy: an applied
// field on an axis, a classical point charge or a capping atom outside them (those stay where
// they are), a tether, or another restraint that names an atom outside them.
bool RigidMotionChangesEnergy();

// Largest net force (kcal/(mol Angstrom), summed over the atoms) and net torque (kcal/mol) a
// balanced gradient may show.
inline constexpr double kGradientBalanceLimit = 0.01;

// Net force (kcal/(mol Angstrom)) and net torque about the centroid (kcal/mol) of the job's
// gradient, the magnitudes of the sums over the task positions; false when the gradient does
// not cover every atom of the molecule (an atom outside the quantum region, a capping atom, a
// task that lists part of the atoms) or is not yet there.
bool GradientNetForceAndTorque(double *force, double *torque);

// Removes from d (laid out as the job's gradient) its part along the rigid rotations of the
// molecule (a turn about the centroid), when the gradient covers the whole molecule and nothing
// makes the energy depend on how it turns; its net force stays. For a term that holds a choice
// of the SCF (an orientation within a degenerate level) fixed in space, where it turns with the
// molecule.
void RemoveTurn(std::vector<double> &d);

// Shows an error text and raises 0x6155 when the gradient covers the whole molecule, nothing
// makes the energy depend on where the molecule lies and how it turns, and its net force or net
// torque reaches kGradientBalanceLimit. Returns otherwise, and for now after a CI.
void RefuseUnbalancedGradient();
