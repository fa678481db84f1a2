#include "mechanics/periodic_box.hpp"

#include <cmath>

#include "mechanics/mechanics_state.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace mech {

namespace {

void ToNearest(double &d, double half, double edge) {
  if (d >= half) d -= edge;
  else if (d < -half) d += edge;
}

// Brings c into [-half, +half). A coordinate many edges away takes as many steps as edges; the
// remainder gives the same result at once for those, so a far-flung (but finite) coordinate
// cannot keep the loop going for ages.
void Wrap(double &c, double half, double edge) {
  if (std::fabs(c) > 64.0 * edge) c = std::remainder(c, edge);
  while (c >= half) c -= edge;
  while (c < -half) c += edge;
}

}  // namespace

void CheckPeriodicBox() {
  if (ComputeInfo.fPeriodicBox == 0) return;
  const double e[3] = {ComputeInfo.rBoxX, ComputeInfo.rBoxY, ComputeInfo.rBoxZ};
  for (double edge : e)
    if (!std::isfinite(edge) || edge <= 0) _Error(kEmdBadBox, e[0], e[1], e[2]);
}

void NearestImage(double *dx, double *dy, double *dz) {
  ToNearest(*dx, halfBoxX, ComputeInfo.rBoxX);
  ToNearest(*dy, halfBoxY, ComputeInfo.rBoxY);
  ToNearest(*dz, halfBoxZ, ComputeInfo.rBoxZ);
}

double dist(double x1, double y1, double z1, double x2, double y2, double z2) {
  double dx = x1 - x2, dy = y1 - y2, dz = z1 - z2;
  if (ComputeInfo.fPeriodicBox != 0) NearestImage(&dx, &dy, &dz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int PeriodicTranslation(int first, int count) {
  int i = first;
  for (; i < first + count; ++i) {
    const size_t k = static_cast<size_t>(i);
    Wrap(e_molinfo.x[k], halfBoxX, ComputeInfo.rBoxX);
    Wrap(e_molinfo.y[k], halfBoxY, ComputeInfo.rBoxY);
    Wrap(e_molinfo.z[k], halfBoxZ, ComputeInfo.rBoxZ);
  }
  return i;
}

}  // namespace mech
