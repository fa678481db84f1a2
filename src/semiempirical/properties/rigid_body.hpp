// The rigid-body part of a vibrational analysis, shared by the back ends: the principal axes of
// inertia of a set of points and the translations and rotations that are shifted far above every
// vibration in the mass-weighted force matrix.
#pragma once
#include <array>
#include <vector>

// One point: position, weight of the inertia tensor, square-root mass of the mass-weighted
// vectors and the first of its three rows (coordinates) in the force matrix.
struct RigidPoint {
  double x = 0, y = 0, z = 0;
  double weight = 0;
  double sqrtMass = 1;
  int row = 0;
};

// What the diagonalisation of the inertia tensor went through, for debug listings: the tensor
// as built, the 0-based sweep that ended the iteration (6 when none did) and the axes after the
// sweeps, before they are sorted and made right-handed.
struct PrincipalAxesTrace {
  double tensor[9] = {};
  int endingSweep = 0;
  double sweptAxes[9] = {};
};

// Centre (total weight, x, y, z), moments (ascending) and axes (rows, right-handed) of the points.
// The six independent tensor elements are seeded with 1e-10 .. 6e-10 (xx, xy, yy, xz, yz, zz) so
// that equal moments stay apart; at most six Jacobi sweeps, ending below 1e-10; sweep(s) is
// called after each sweep s (1-based) when given, and trace is filled when given.
void PrincipalAxesOf(const std::vector<RigidPoint> &points, double centre[4], double moments[3], double axes[9],
                     void (*sweep)(int) = nullptr, PrincipalAxesTrace *trace = nullptr);

// The three translations and three rotations of the points (rotations in the principal frame
// turned back into the molecule's axes), normalised where their squared norm exceeds 1e-5, added
// to the T x T matrix F as sum_k lambda_k v_k v_k^T with lambda_k = 100 k + 400 (vibrational
// analysis) or 1e5 k + 4e5. work holds 7T doubles: the principal-axis coordinates, then the T x 6
// vectors. norms receives the six squared norms before the normalisation.
void AddRigidBodyShifts(const std::vector<RigidPoint> &points, const double centre[4], const double axes[9],
                        bool vibrationalAnalysis, double *F, int T, double *work, double norms[6]);

// The two halves of AddRigidBodyShifts, for callers that list the vectors between them: the
// principal-axis coordinates and the unnormalised vectors into work, with their squared norms;
// then the normalisation and the shifts.
void RigidBodyVectors(const std::vector<RigidPoint> &points, const double centre[4], const double axes[9], int T,
                      double *work, double norms[6]);
void ShiftRigidBodyVectors(const double norms[6], bool vibrationalAnalysis, double *F, int T, double *work);

// The line through the points whose largest distance from them is (nearly) smallest, by
// reweighting each point with its distance (Lawson): a point of it into `through`, its unit
// direction into `dir`; returns that largest distance (0 with dir (0, 0, 1) for coincident
// points).
double MinimaxLine(const std::vector<std::array<double, 3>> &points, double through[3], double dir[3]);
// Puts two or more points on the line that fits them best when every one lies within
// `tolerance` of it, and says whether it did: a molecule within the symmetry distance of a line
// vibrates as a linear one, whose rotation about the line (of next to no length, whose
// normalised vector would be a bend) vanishes, leaving 3N - 5 modes with both bends.
bool PutOnLine(std::vector<RigidPoint> &points, double tolerance);
