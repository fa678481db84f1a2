// The energy terms of the force field and their assembly: the records every term shares, the
// unit convention of the force constants around a derivative pass, and the term routines.
//
// Units: between evaluations the force constants of the interaction lists are in the units of
// the parameter file; a derivative pass converts them to derivative units (ToDerivativeUnits)
// and back (ToFileUnits). Atom numbers are 1-based where a routine takes an atom number and
// 0-based where it takes an atom index, as each declaration says.
#pragma once
#include <array>
#include <cstdint>

namespace mech {

// Energies by term (kcal/mol). rTotal is the sum of the seven terms (plus restraints).
struct TermEnergies {
  double rTotal = 0, rStretch = 0, rVdw = 0, rTorsion = 0, rBend = 0, rVdw14 = 0, rStretchBend = 0,
         rElectrostatic = 0;
};
inline TermEnergies e_results;

// First derivatives (kcal/(mol A)) and the 3x3 block of second derivatives (kcal/(mol A^2)) of
// the energy with respect to the coordinates of the atom last passed to AtomDVal.
struct AtomDeriv {
  double dx = 0, dy = 0, dz = 0, dxx = 0, dxy = 0, dxz = 0, dyy = 0, dyz = 0, dzz = 0;
};
inline AtomDeriv e_derivatives;

// The atom being differentiated: its position, a scratch value of the bend derivatives and the
// cubic-stretch derivative factor 1.5*cs (0 switches the cubic part off in the derivatives).
struct MovingAtom {
  double x = 0, y = 0, z = 0, scratch = 0, cubic = 0;
};
inline MovingAtom e_ddv;

// Bond work array of the moving atom: twelve blocks of twelve values, the value of neighbour
// slot k of block b at b*12 + k; filled by the stretch derivatives, read by the bend ones.
inline std::array<double, 144> e_dran{};

// Drive targets of driven torsions, each held as a cosine (nothing sets them; zero at start).
struct DriveRecord {
  double cos1 = 0, cos2 = 0;
};
inline DriveRecord e_ddrive;

// Total energy of the last derivative pass and the sum of squared gradient components.
inline double et = 0;

// Principal moments of inertia of the last inertia report (10^-39 g cm^2).
inline std::array<double, 3> e_inertia{};

// Conversion factors of the force constants for a derivative pass.
inline constexpr double kMdynToKcal = 143.88;
inline constexpr double kDegToRad = 0.017453292520882225;

// ---- unit conversion (terms_assembly.cpp) ----
void ToDerivativeUnits();
void ToFileUnits();

// ---- masses, dipole, inertia (mech_properties.cpp) ----
double GetScaledInvMass(int32_t atomIndex);  // 0-based
double GetMass(int32_t atomIndex);           // 0-based
void CalcMolecularDipole();
void ixyz();
void hdiag(double A[9], double V[9]);

// ---- assembly (terms_assembly.cpp) ----
void SingleEnergy();
void EDVal();
void total(int32_t fCubic);
void AtomDVal(int32_t atomIndex);  // 0-based

// ---- stretch, bend, stretch-bend, out-of-plane (term_bonded.cpp) ----
void estr(double *e);
void ebend(double *bend, double *stretchBend, int32_t fLog);
void drang(int32_t atomIndex);  // 0-based
double angs(double ax, double ay, double az, double bx, double by, double bz, double la, double lb);

// ---- torsions (term_torsion.cpp) ----
void eomga(double *e);
void domga(int32_t atom);  // 1-based

// ---- van der Waals (term_vdw.cpp) ----
void evdw(double *vdw, double *vdw14);
void nonbond(int32_t atom, double sigma);  // 1-based
// The whole-molecule van der Waals gradient added into grad (3 per atom), with the same
// results as nonbond over every free atom (used by the gradient pass for speed).
void NonbondGradient(double *grad);

// ---- electrostatics (term_electrostatics.cpp) ----
void charge(double *e);
void dcharge(int32_t atom);  // 1-based
double *EnergyDipole(double *e, int32_t report);
void EDDipole(int32_t atom, int32_t nbonds);  // 1-based

// ---- restraints (restraints.cpp) ----
void EDRestraint();
// The restraint energies of the last EDRestraint pass by kind (tether, distance, angle, torsion).
inline std::array<double, 4> e_restraintEnergy{};
void AtomDRestraint(int32_t atomIndex);  // 0-based

// The non-bonded cut-off factor s of a pair at squared distance r2 (1 without a cut-off);
// false when the pair lies beyond the outer cut-off and is skipped.
bool CutoffFactor(double r2, double *s);

// Fatal errors of the terms.
}  // namespace mech
