// The periodic box: the molecule as one cell of a lattice of rectangular boxes centred on the
// origin, each axis the half-open interval [-half, +half). The box edges come from the compute
// settings (ComputeInfo.rBoxX/Y/Z) and the half edges from their receipt (halfBoxX/Y/Z).
#pragma once

namespace mech {

// Refuses (fatal error) a periodic box whose edges are not finite numbers above zero: wrapping
// into such a box could never end. Does nothing when the box is off.
void CheckPeriodicBox();

// The difference vector turned into the difference to the nearest image: at most one box edge
// added or subtracted per component. Callers use it only with the box on.
void NearestImage(double *dx, double *dy, double *dz);

// Distance between two points, through the nearest image when the box is on.
double dist(double x1, double y1, double z1, double x2, double y2, double z2);

// Wraps the count atoms of the molecule that begin at the 0-based index first into the box;
// returns the index one past the last atom wrapped. Callers use it only with the box on.
int PeriodicTranslation(int first, int count);

}  // namespace mech
