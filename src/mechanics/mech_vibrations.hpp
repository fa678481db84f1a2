// Vibrational analysis of the whole molecule on the force field: the Cartesian force matrix and
// the dipole derivatives by central differences of analytic gradients (EDVal), mass weighting
// with the masses of the atom records, translations and rotations shifted far above every
// vibration, diagonalisation, wavenumbers, IR intensities and the symmetry labels of the modes
// from the point-group code. The results stay in the spectra state (TotalCoords, NumTRModes,
// vector, IRResults, rMomentOfInertia) for SendIRSpectrum and the export file.
//
// Coordinates are numbered atom by atom, x, y, z (T = 3 natoms). Matrices are T x T and
// symmetric; mode vector k is the T doubles from k * T.
#pragma once
#include <cstdint>
#include <cstdio>

namespace mech {

// Step of the central differences (A) and the factor that turns kcal/(mol A^2) into mdyn/A.
inline constexpr double kVibrationStep = 1.0 / 120.0;
inline constexpr double kKcalToMdyn = 0.00695125;

// The whole analysis (calculation type 4). Without fRecalculate it reuses the force matrix and
// dipole derivatives of an earlier analysis of the same molecule in this process, and computes
// them anew when there are none.
void VibrationAnalysis();

// F (T x T, mdyn/A) and D (T rows of the dipole derivatives x, y, z in Debye/A and a 0) by
// central differences; work holds 2T doubles. Runs 6 natoms + 1 energy-and-gradient passes and
// leaves the working coordinates and the gradient of the start geometry as they were.
void FormMyForceMatrix(double *F, double *D, double *work);
// The same with another step h (A).
void FormForceMatrixWithStep(double *F, double *D, double *work, double h);
// Divides F by sqrt(m_a m_b) and each dipole row of atom a by sqrt(m_a).
void FormMyWeightedForceMatrix(double *F, double *D);
// Centre (total mass, x, y, z), rotational constants 16.8576522 / I (0 below 0.0003 amu A^2) and
// principal axes (rows, increasing moment, right-handed) of the atom records; weighting 1 by
// mass, otherwise by one.
void PrincipalInertiaAxis(double centre[4], double moments[3], double axes[9], int weighting);
// Principal axes, NumTRModes, and the mass-weighted translations and rotations added to F with
// shifts 100 k + 400 (k = 1 .. 6); work holds 7T doubles.
void Frame(double *F, double moments[3], int massWeighted, double *work);
// Diagonalises F into the mode vectors V and eigenvalues, sorts them ascending (map: the column
// of each sorted position) and takes the shifts back off.
void FormMyFrequency(double *F, double *V, double *values, int32_t *map);
// Wavenumbers (cm^-1, negative for a negative eigenvalue), the dipole derivative of each mode
// and its intensity 18.354488 |dmu/dQ|^2, into IRResults; work holds 4T doubles.
void NormalCoordinateAnalysis(const double *V, double *values, const int32_t *map, const double *D,
                              const double moments[3], double *work);

// The IR block and the normal-mode block to the front end.
void SendIRSpectrum();
// Copies count mode columns into the front end's atom order, leaving out atoms of element 0.
void ReOrderingAtoms(const double *source, double *target, int count);
// The IR sections of the export file ("[ir-band-count]" to "[moments-of-inertia]").
void ExportIRSections(FILE *file);

}  // namespace mech
