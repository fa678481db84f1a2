// Harmonic vibrational analysis of the quantum region: force matrix and dipole derivatives by
// central differences of analytic gradients, mass weighting, removal of translations and
// rotations, normal modes, frequencies, IR intensities and the log reports. The results stay in
// the spectra state (results_spectra.hpp) for the IR sender and the export file.
//
// Coordinates: T = TotalCoords = 3 per real atom (task positions below SelectedAtoms -
// NumOnBoundary with a positive atnum), x, y, z per atom. Matrices are row-major with row
// stride T; a mode vector k is the T doubles from k * T.
#pragma once
#include <cstdint>
#include <vector>

// Kept between analyses of one process: the unweighted Cartesian force matrix (mdyn/A), the
// dipole derivatives (T rows of x, y, z, 0 in Debye/A) and the coordinate count they belong to.
inline std::vector<double> format;
inline std::vector<double> dipoles;
inline int32_t TotalCoords_Save = 0;
// Set once the normal modes have been given symmetry labels (or the labelling has run).
inline int32_t VibsSymmetry = 0;
// The displaced SCF runs behind the kept force matrix, and how many of them did not converge.
inline int32_t ForceMatrixRuns = 0;
inline int32_t ForceMatrixFailures = 0;

inline void ResetVibrationState() {
  format = {};
  dipoles = {};
  TotalCoords_Save = 0;
  VibsSymmetry = 0;
  ForceMatrixRuns = 0;
  ForceMatrixFailures = 0;
}

// The whole analysis (calculation type 4).
void VibrationAnalysis();

// Force matrix F (T x T) and dipole derivatives D (T x 4) by central differences of step 1/120
// length units; S is scratch of 3T doubles. Runs 6 SCFs per real atom and one at the reference.
// Each displaced SCF that does not converge is reported and counted in ForceMatrixFailures.
void FormMyForceMatrix(double *F, double *D, double *S);
// Per-atom-pair force constants K (rows of SelectedAtoms), printed at print level 9 or below.
void FormMyForceConstant(const double *F, double *K);
// Weights F by 1/sqrt(m_I m_J) and the dipole rows by 1/sqrt(m).
void FormMyWeightedForceMatrix(double *F, double *D);

// Centre (W, x, y, z), rotational constants (cm^-1, 0 below 0.0003 amu A^2) and principal axes
// (rows, increasing moment, right-handed); mode 1 weights by mass, 0 by one, else by atom number.
void PrincipalInertiaAxis(double centre[4], double constants[3], double axes[9], int mode);
// Principal axes, NumTRModes, and the translations and rotations added to the force matrix with
// large shifts; work holds 7T doubles (rotated coordinates, then the T x 6 projector).
void Frame(double *F, double constants[3], int mode, double *work);

// Switches the node split to the coordinates.
void vibrationtask();
// Diagonalises F into the mode vectors V and eigenvalues lambda, orders them (eigmap) and removes
// the shifts of Frame.
int FormMyFrequency(double *F, double *V, double *lambda, int32_t *eigmap);
// Frequencies, intensities, IRResults, the zero-point energy and the log report.
void NormalCoordinateAnalysis(const double *V, double *lambda, const int32_t *eigmap, double *D,
                              const double constants[3], double *S);
// IRResults[k] for the sorted positions k < T: wavenumber k, mode column map[k], and that
// column's dipole derivatives x, y, z and intensity (modeDipoles, four per column).
void StoreIRModes(const double *wavenumbers, const int32_t *map, const double *modeDipoles, int T);
// Zero-point energy (kcal/mol) of the M vibrations with real frequencies (cm^-1).
double ZeroPointEnergy(const double *frequencies, int M);

// The IR spectrum of the first n records of IRResults (when logging): the banner, then the M
// vibrations and the translations and rotations after them, each with its dipole derivatives.
void LogIRSpectrum(int n, int M);
// Log tables: the modes with their transformation matrix, and the pair force constants.
void PrintOutAnalysis(const double *V, const double *values, const int32_t *eigmap);
void ForceMatrixOutput(const double *K);
