/*
 * Finds the principal frame of a set of weighted points and uses it to lift overall translation
 * and rotation out of a force matrix. The centre and axes from PrincipalAxesOf feed
 * RigidBodyVectors, which leaves six unnormalised vectors in the caller's work array;
 * ShiftRigidBodyVectors then scales them there and adds their outer products to F. PutOnLine
 * flattens nearly collinear points onto the line found by MinimaxLine, and since it moves the
 * points it has to run before the centre and axes are computed.
 */
#include "semiempirical/properties/rigid_body.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "semiempirical/scf/eigensolver.hpp"

void PrincipalAxesOf(const std::vector<RigidPoint> &points, double centre[4], double moments[3], double axes[9],
                     void (*sweep)(int), PrincipalAxesTrace *trace) {
  double W = 0, c[3] = {0, 0, 0};
  for (const RigidPoint &p : points) {
    W += p.weight;
    c[0] += p.weight * p.x, c[1] += p.weight * p.y, c[2] += p.weight * p.z;
  }
  centre[0] = W;
  // A total weight of zero puts the centre at the origin instead of dividing by zero.
  for (int d = 0; d < 3; ++d) centre[d + 1] = W != 0 ? c[d] / W : 0.0;

  double Ixx = 1e-10, Ixy = 2e-10, Iyy = 3e-10, Ixz = 4e-10, Iyz = 5e-10, Izz = 6e-10;
  for (const RigidPoint &p : points) {
    const double w = p.weight;
    const double dx = p.x - centre[1], dy = p.y - centre[2], dz = p.z - centre[3];
    // A point of weight 2 displaced by (1, 2, 0) adds 8 to Ixx, 2 to Iyy and 10 to Izz, and takes
    // 4 from Ixy.
    Ixx += w * (dy * dy + dz * dz);
    Iyy += w * (dz * dz + dx * dx);
    Izz += w * (dx * dx + dy * dy);
    Ixy -= w * dx * dy;
    Ixz -= w * dx * dz;
    Iyz -= w * dy * dz;
  }
  double M[9] = {Ixx, Ixy, Ixz, Ixy, Iyy, Iyz, Ixz, Iyz, Izz};
  if (trace) std::copy(M, M + 9, trace->tensor);
  for (int i = 0; i < 9; ++i) axes[i] = (i % 4 == 0) ? 1.0 : 0.0;
  static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  int s = 0;
  for (; s < 6; ++s) {
    double sum = 0;
    for (const auto &p : pairs) {
      const double h = interact(axes + 3 * p[0], axes + 3 * p[1], M + 3 * p[0], M + 3 * p[1], 3);
      sum += h * h;
    }
    // Called before the convergence test, so the sweep that ends the loop is reported too.
    if (sweep) sweep(s + 1);
    if (sum < 1e-10) break;
  }
  if (trace) {
    trace->endingSweep = s;
    std::copy(axes, axes + 9, trace->sweptAxes);
  }
  // Each moment is the dot product of row k of M with axis k, not a diagonal element of M.
  for (int k = 0; k < 3; ++k)
    moments[k] = M[3 * k] * axes[3 * k] + M[3 * k + 1] * axes[3 * k + 1] + M[3 * k + 2] * axes[3 * k + 2];
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (moments[i] > moments[j]) {
        // Moment and axis row move together, so moments[i] keeps belonging to row i. A swap
        // reverses the handedness, which is why the determinant is taken only after sorting.
        std::swap(moments[i], moments[j]);
        for (int d = 0; d < 3; ++d) std::swap(axes[3 * i + d], axes[3 * j + d]);
      }
  const double det = axes[0] * (axes[4] * axes[8] - axes[5] * axes[7]) - axes[1] * (axes[3] * axes[8] - axes[5] * axes[6]) +
                     axes[2] * (axes[3] * axes[7] - axes[4] * axes[6]);
  // Negating one row flips the sign of the determinant, and the reversed direction is still a
  // principal axis.
  if (det < 0)
    for (int d = 0; d < 3; ++d) axes[d] = -axes[d];
}

// Columns 0 to 2 of V are the translations, already along the molecular axes; columns 3 to 5 are
// the rotations about principal axes 0 to 2. Only V is cleared here, so entries of rel that no
// point covers keep what work held before.
void RigidBodyVectors(const std::vector<RigidPoint> &points, const double centre[4], const double axes[9], int T,
                      double *work, double norms[6]) {
  double *rel = work;
  double *V = work + T;  // T rows of 6
  std::fill(V, V + 6 * static_cast<size_t>(T), 0.0);
  for (const RigidPoint &pt : points) {
    const int row = pt.row;
    // A point whose three rows do not fit in 0 .. T - 1 contributes nothing to the vectors or
    // norms.
    if (row < 0 || row + 3 > T) continue;
    const double r[3] = {pt.x - centre[1], pt.y - centre[2], pt.z - centre[3]};
    double p[3];
    for (int h = 0; h < 3; ++h) p[h] = r[0] * axes[3 * h] + r[1] * axes[3 * h + 1] + r[2] * axes[3 * h + 2];
    for (int h = 0; h < 3; ++h) rel[row + h] = p[h];
    const double s = pt.sqrtMass;
    double *x = V + 6 * row, *y = x + 6, *z = y + 6;
    // Column 3 holds s (0, p[2], -p[1]), the rotation about the axis of smallest moment. For
    // points on a line along that axis p[1] and p[2] vanish, and so does the column.
    x[0] = s, x[4] = s * p[2], x[5] = s * p[1];
    y[1] = s, y[3] = s * p[2], y[5] = -s * p[0];
    z[2] = s, z[3] = -s * p[1], z[4] = -s * p[0];
    // Rotations from the principal frame back into the molecular frame.
    for (int o = 3; o < 6; ++o) {
      const double v[3] = {x[o], y[o], z[o]};
      double m[3];
      // The axes are rows, so multiplying by the transpose leads from principal to molecular
      // components.
      for (int d = 0; d < 3; ++d) m[d] = axes[d] * v[0] + axes[3 + d] * v[1] + axes[6 + d] * v[2];
      x[o] = m[0], y[o] = m[1], z[o] = m[2];
    }
  }
  double N[6] = {};
  for (int i = 0; i < T; ++i)
    for (int o = 0; o < 6; ++o) N[o] += V[6 * i + o] * V[6 * i + o];
  std::copy(N, N + 6, norms);
}

// Needs the work array and norms just as RigidBodyVectors left them. The vectors are scaled in
// place, so a second call on the same work would scale them again.
void ShiftRigidBodyVectors(const double norms[6], bool vibrationalAnalysis, double *F, int T, double *work) {
  double *V = work + T;
  for (int o = 0; o < 6; ++o) {
    // A vector of (almost) no length, the rotation about the axis of a linear molecule, shrinks
    // further instead of being blown up.
    const double f = norms[o] > 1e-5 ? std::sqrt(1.0 / norms[o]) : norms[o];
    // A squared norm of 4 gives the factor 0.5 and unit length; one of 1e-8 is itself the factor,
    // leaving a squared length of 1e-24 and practically no shift.
    for (int i = 0; i < T; ++i) V[6 * i + o] *= f;
  }
  double lambda[6];
  // The shifts run from 500 to 1000 for a vibrational analysis and from 5e5 to 1e6 otherwise.
  for (int o = 0; o < 6; ++o) lambda[o] = vibrationalAnalysis ? 100.0 * (o + 1) + 400 : 1e5 * (o + 1) + 4e5;
  for (int i = 0; i < T; ++i) {
    const double *vi = V + 6 * i;
    double *Fi = F + static_cast<size_t>(i) * T;
    for (int j = 0; j < T; ++j) {
      const double *vj = V + 6 * j;
      double add = 0;
      for (int o = 0; o < 6; ++o) add += vi[o] * lambda[o] * vj[o];
      Fi[j] += add;
    }
  }
}

void AddRigidBodyShifts(const std::vector<RigidPoint> &points, const double centre[4], const double axes[9],
                        bool vibrationalAnalysis, double *F, int T, double *work, double norms[6]) {
  RigidBodyVectors(points, centre, axes, T, work, norms);
  ShiftRigidBodyVectors(norms, vibrationalAnalysis, F, T, work);
}

// Each round fits a weighted least-squares line through the weighted centroid, then raises the
// weights of distant points for the next round. The largest distance need not fall every round, so
// the best line so far is kept. Without points the result is 1e300.
double MinimaxLine(const std::vector<std::array<double, 3>> &points, double through[3], double dir[3]) {
  const size_t n = points.size();
  std::vector<double> w(n, 1.0);
  double best = 1e300;
  through[0] = through[1] = through[2] = 0, dir[0] = dir[1] = 0, dir[2] = 1;
  for (int iter = 0; iter < 40; ++iter) {
    double W = 0, c[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i)
      for (int q = 0; q < 3; ++q) c[q] += w[i] * points[i][static_cast<size_t>(q)];
    for (double v : w) W += v;
    if (!(W > 0)) break;
    for (double &v : c) v /= W;
    double S[3][3] = {};
    for (size_t i = 0; i < n; ++i)
      for (int q = 0; q < 3; ++q)
        for (int r = 0; r < 3; ++r)
          S[q][r] += w[i] * (points[i][static_cast<size_t>(q)] - c[q]) * (points[i][static_cast<size_t>(r)] - c[r]);
    // The dominant eigenvector by power iteration, from the column of the largest diagonal.
    int k = 0;
    // The diagonal holds the weighted variances, so the largest one picks a nonzero starting
    // column unless all the spread is zero.
    for (int q = 1; q < 3; ++q)
      if (S[q][q] > S[k][k]) k = q;
    double u[3] = {S[0][k], S[1][k], S[2][k]};
    for (int it = 0; it < 30; ++it) {
      double v[3];
      for (int q = 0; q < 3; ++q) v[q] = S[q][0] * u[0] + S[q][1] * u[1] + S[q][2] * u[2];
      const double l = std::hypot(v[0], v[1], v[2]);
      if (!(l > 0)) break;
      for (int q = 0; q < 3; ++q) u[q] = v[q] / l;
    }
    const double lu = std::hypot(u[0], u[1], u[2]);
    if (!(lu > 0)) {  // every point at the centre
      // In later rounds a vanishing spread only means that the weight has gathered in one place,
      // so the best line found earlier stands.
      if (iter == 0) best = 0, through[0] = c[0], through[1] = c[1], through[2] = c[2];
      break;
    }
    for (double &v : u) v /= lu;
    double worst = 0, largest = 0;
    for (size_t i = 0; i < n; ++i) {
      const double p[3] = {points[i][0] - c[0], points[i][1] - c[1], points[i][2] - c[2]};
      const double a = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
      // Rounding can push the difference slightly below zero for a point on the line; the clamp
      // keeps the root real.
      const double d = std::sqrt(std::max(0.0, p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - a * a));
      worst = std::max(worst, d);
      // The small addend keeps a point lying exactly on this line from losing its weight for good.
      w[i] *= d + 1e-12;
      largest = std::max(largest, w[i]);
    }
    if (worst < best) {
      best = worst;
      for (int q = 0; q < 3; ++q) through[q] = c[q], dir[q] = u[q];
    }
    if (!(largest > 0)) break;
    // Rescaling to a largest weight of 1 stops repeated products from underflowing: 0.2 and 0.1
    // become 1 and 0.5.
    for (double &v : w) v /= largest;
  }
  return best;
}

// On false the points are unchanged. On true each is projected at right angles onto the line,
// while its weight, mass and row stay as they were.
bool PutOnLine(std::vector<RigidPoint> &points, double tolerance) {
  if (points.size() < 2) return false;
  std::vector<std::array<double, 3>> at;
  for (const RigidPoint &p : points) at.push_back({p.x, p.y, p.z});
  double through[3], dir[3];
  // Written as a negated comparison so that a distance that is not a number is refused as well.
  if (!(MinimaxLine(at, through, dir) <= tolerance)) return false;
  for (RigidPoint &p : points) {
    const double a = (p.x - through[0]) * dir[0] + (p.y - through[1]) * dir[1] + (p.z - through[2]) * dir[2];
    p.x = through[0] + a * dir[0], p.y = through[1] + a * dir[1], p.z = through[2] + a * dir[2];
  }
  return true;
}
