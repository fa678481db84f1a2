// Rotation of real s, p and d functions from a local diatomic frame to the molecular frame,
// and its derivatives with respect to the pair vector.
//
// Function order (index 0 to 8): s, px, py, pz, d z2 (3z2 - r2), d xz, d yz, d x2-y2, d xy.
// T is 9 x 9, row-major: row i = local function i, column j = molecular function j, so a local
// function is the sum over j of T[i][j] times molecular function j. The local z axis is the
// given direction; local x = (cos t cos p, cos t sin p, -sin t), local y = (-sin p, cos p, 0).
// s, p and d never mix, so T is block diagonal.
#pragma once

// Rotation for the unit vector `direction` (not normalised here). lmax 0 fills T[0][0] only,
// 1 the s and p block, any other value the whole matrix; every other element is 0.
void harmtr(const double direction[3], double T[81], int lmax);

// T of the unit vector p / R and its derivatives with respect to px, py, pz (1/A when p is in A).
// R is taken as given (the length of p). Every element of the four matrices is written.
// Within the axial tolerance of harmtr (1 - z2 <= 1e-10) T and its derivatives come from a frame
// that turns smoothly with the pair vector and equals harmtr's frame on the axis, so the
// derivatives there are those of the rotation of a pair just off the axis.
void dharmtr(const double p[3], double R, double T[81], double dTx[81], double dTy[81],
             double dTz[81], int lmax);
