// Harmonic geometry restraints: a tether of an atom to a point, a distance, a bond angle and a
// torsion. Energies in kcal/mol, lengths in the working unit (A for the NDDO family, bohr for
// CNDO/INDO/ZINDO, whose targets and constants the set-up has converted), angles in radians;
// gradient increments in kcal/mol per length unit, added to the rows that are given.
#pragma once

// One atom of a restraint.
struct RestraintAtom {
  const double *xyz = nullptr;  // current coordinates
  int unselected = 0;           // 0 quantum atom, 1 outside the quantum region, -1 capping atom
  double *row = nullptr;        // its gradient row (x, y, z), or null when it has none here
};

// k (r - r0)^2 between A and B. A target of 0 (the tether) allows coincident points; any other
// target raises 0x6101 "Two or more atoms are in the same position." below 1e-6.
double EDStretch(const RestraintAtom &A, const RestraintAtom &B, double k, double r0);
// k (theta - theta0)^2 of the angle A-B-C (apex B); 0x6101 when an arm vanishes.
double EDBend(const RestraintAtom &A, const RestraintAtom &B, const RestraintAtom &C, double k, double theta0);
// k dphi^2 of the torsion A-B-C-D, dphi the difference to phi0 wrapped into [-pi, pi]; signed 0
// compares the unsigned angle with |phi0|. Collinear atoms give finite values.
double EDImproper(const RestraintAtom &A, const RestraintAtom &B, const RestraintAtom &C, const RestraintAtom &D,
                  double k, double phi0, int signedTorsion);

namespace analytic_gradient {
// Every restraint of the job at the current coordinates (datom): the four restraint energies of
// the results record (rewritten), their sum added to et, their derivatives to the gradient rows
// of the task's atoms. Restraints whose atoms all lie outside the node's task are skipped; a
// record that names an atom outside the molecule stops the job (0x6119). The SCF's results step
// calls it through its seam (InstallGradient).
void EDRestraint();
}  // namespace analytic_gradient
