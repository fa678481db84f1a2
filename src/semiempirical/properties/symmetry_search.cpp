// The point-group search: principal frame of the second moments, the symmetric-top and
// spherical-top placements, the element mask, and the class operations of the found group.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "semiempirical/properties/rigid_body.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/properties/symmetry_debug.hpp"
#include "semiempirical/scf/eigensolver.hpp"

namespace {

// A geometry has a group when, in the frame that fits it best, every operation of the group
// carries every atom to within twice kSymmetryDeviation of an atom of its element: what atoms within
// kSymmetryDeviation of a geometry with that exact symmetry give (a physical distance, the same in every
// unit). The search accepts images within gImage, which each attempt sets wider to absorb a frame
// placed from single noisy atoms; the group it finds is kept only when it holds as stated.
double Deviation() { return kSymmetryDeviation * SymmetryLengthScale; }
// 0.1 A^2 for squared distances from an axis or the centre (an atom counts as off the axis).
double Toler() { return 0.1 * SymmetryLengthScale * SymmetryLengthScale; }
double gImage = 0;   // image distance of the operation check (working unit)
double gMiss = 0;    // largest distance of an image from its atom in the checks since reset (working unit)
double gSpread = 0;  // largest split of equal second moments that images within 2 kSymmetryDeviation allow
double Shift[3] = {};
double sCube[3][3] = {};
int32_t iEqual = 0;

using Mat = double[3][3];

// Atoms an operation may exchange: the same element with the same mass (an isotope, such as the
// D of HD, is an atom of its own kind for the vibrations).
bool SameKind(const SymmetryAtom &a, const SymmetryAtom &b) { return a.atnum == b.atnum && a.mass == b.mass; }
bool KindBefore(const SymmetryAtom &a, const SymmetryAtom &b) {
  return a.atnum != b.atnum ? a.atnum < b.atnum : a.mass < b.mass;
}

void Identity(Mat m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

// P^T M P into slot (1-based).
void MatrixTransform(const Mat P, int slot) {
  Mat &M = sElem[slot - 1];
  Mat t, r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      t[i][j] = 0;
      for (int k = 0; k < 3; ++k) t[i][j] += M[i][k] * P[k][j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = 0;
      for (int k = 0; k < 3; ++k) r[i][j] += P[k][i] * t[k][j];
    }
  std::memcpy(M, r, sizeof r);
}

void GenerateOperationMatrix(int op, int slot) {
  static const int entry[20][3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, 1, -1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, -1},
                                   {3, 0, 1},   {4, 0, 1},   {5, 0, 1},   {6, 0, 1},  {7, 0, 1},  {8, 0, 1},  {4, 0, -1},
                                   {6, 0, -1},  {8, 0, -1},  {10, 0, -1}, {12, 0, -1}, {5, 0, -1}, {0, 0, -1}};
  Mat &M = sElem[slot - 1];
  const int *e = entry[op - 1];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = 0;
  M[0][0] = e[0], M[1][1] = e[1], M[2][2] = e[2];
  if (op == 20) {
    M[0][1] = M[1][0] = 1;
  } else if (e[0] > 1) {
    const double a = 6.283185307179586 / e[0];
    M[0][0] = M[1][1] = std::cos(a);
    M[0][1] = std::sin(a);
    M[1][0] = -std::sin(a);
  }
  if (op == 8 || op == 15) MatrixTransform(sCube, slot);
  SymmetryDebug("GenerateOperationMatrix:  iOper = %3d  iPlace = %3d", op, slot);
  SymmetryDebugMatrix(&M[0][0], 3, 3);
}

// The atoms by cell of a cubic grid, for finding the atoms near a point: every atom within
// `reach` of a point lies in one of the cells that the point's box of half-width `reach`
// overlaps. The atoms of a cage or a cluster shell share one distance from the centre, so this
// finds an image's neighbours among a few atoms where an ordering by distance would offer the
// whole shell. Cells are found through an open-addressing table of the occupied ones.
struct NearIndex {
  static constexpr double kHalfRange = 1 << 20;  // cell numbers per axis lie within +-kHalfRange
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  double edge = 0;
  bool single = false;                    // one cell holds every atom (no usable edge)
  std::vector<int> atoms;                 // by cell
  std::vector<uint64_t> slotKey;          // the table: a cell's key, or kEmpty
  std::vector<std::pair<int, int>> slot;  // its atoms: [first, last) in `atoms`
  uint64_t mask = 0;
  template <class Position>
  NearIndex(size_t n, double reach, Position position) : atoms(n) {
    double extent = 0;
    for (size_t i = 0; i < n; ++i) {
      const std::array<double, 3> p = position(i);
      extent = std::max({extent, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    }
    // Wider than the reach, so that a box mostly meets one or two cells and a cell holds an
    // atom or two (bonded atoms lie 0.7 A apart or more); wide enough that every point within the
    // atoms' extent (and the reach beyond) has a cell number well inside the range.
    edge = std::max({4 * reach, 0.25 * SymmetryLengthScale, (extent + reach) / (kHalfRange / 4)});
    single = !(edge > 0 && std::isfinite(edge));
    std::vector<std::pair<uint64_t, int>> keyed(n);
    for (size_t i = 0; i < n; ++i) {
      const std::array<double, 3> p = position(i);
      keyed[i] = {single ? 0 : Key(Cell(p[0]), Cell(p[1]), Cell(p[2])), static_cast<int>(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    mask = size - 1;
    slotKey.assign(size, kEmpty);
    slot.assign(size, {0, 0});
    for (size_t k = 0; k < n; ++k) {
      atoms[k] = keyed[k].second;
      if (k > 0 && keyed[k].first == keyed[k - 1].first) continue;
      size_t h = Hash(keyed[k].first);
      while (slotKey[h] != kEmpty) h = (h + 1) & mask;
      size_t last = k;
      while (last < n && keyed[last].first == keyed[k].first) ++last;
      slotKey[h] = keyed[k].first, slot[h] = {static_cast<int>(k), static_cast<int>(last)};
    }
  }
  size_t Hash(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask; }
  int64_t Cell(double x) const {
    return static_cast<int64_t>(std::floor(std::clamp(x / edge, -kHalfRange + 2, kHalfRange - 2)));
  }
  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    const int64_t o = static_cast<int64_t>(kHalfRange);
    return (static_cast<uint64_t>(x + o) << 42) | (static_cast<uint64_t>(y + o) << 21) | static_cast<uint64_t>(z + o);
  }
  // Calls visit(atom) for every atom of the cells the box around p overlaps (a superset of the
  // atoms within `reach` of p; every atom when the index has a single cell).
  template <class Visit>
  void ForEachNear(const std::array<double, 3> &p, double reach, Visit visit) const {
    if (single) {
      for (int a : atoms) visit(a);
      return;
    }
    const int64_t lo[3] = {Cell(p[0] - reach), Cell(p[1] - reach), Cell(p[2] - reach)};
    const int64_t hi[3] = {Cell(p[0] + reach), Cell(p[1] + reach), Cell(p[2] + reach)};
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          const uint64_t key = Key(x, y, z);
          for (size_t h = Hash(key); slotKey[h] != kEmpty; h = (h + 1) & mask) {
            if (slotKey[h] != key) continue;
            for (int k = slot[h].first; k < slot[h].second; ++k) visit(atoms[static_cast<size_t>(k)]);
            break;
          }
        }
  }
};

// The index of the list's atoms that the last operation check used, with the coordinates and the
// reach it was built for: the checks of one frame share it (the search turns the molecule only
// between groups of checks).
struct CheckIndex {
  std::vector<double> coordinates;
  double reach = 0, scale = 0;
  std::optional<NearIndex> index;
};
CheckIndex gCheckIndex;

const NearIndex &IndexOfList() {
  CheckIndex &c = gCheckIndex;
  bool same = c.index && c.reach == gImage && c.scale == SymmetryLengthScale && c.coordinates.size() == 3 * AtomCoord.size();
  for (size_t i = 0; i < AtomCoord.size() && same; ++i)
    same = c.coordinates[3 * i] == AtomCoord[i].x && c.coordinates[3 * i + 1] == AtomCoord[i].y &&
           c.coordinates[3 * i + 2] == AtomCoord[i].z;
  if (same) return *c.index;
  c.coordinates.resize(3 * AtomCoord.size());
  for (size_t i = 0; i < AtomCoord.size(); ++i)
    c.coordinates[3 * i] = AtomCoord[i].x, c.coordinates[3 * i + 1] = AtomCoord[i].y, c.coordinates[3 * i + 2] = AtomCoord[i].z;
  c.reach = gImage, c.scale = SymmetryLengthScale;
  c.index.emplace(AtomCoord.size(), gImage, [](size_t i) {
    const SymmetryAtom &a = AtomCoord[i];
    return std::array<double, 3>{a.x, a.y, a.z};
  });
  return *c.index;
}

void CheckSymmetricOperation(int slot) {
  const Mat &M = sElem[slot - 1];
  iEqual = 0;
  int found = 1;
  const int n = static_cast<int>(AtomCoord.size());
  const NearIndex &index = IndexOfList();
  for (int i = 0; i < n; ++i) {
    SymmetryAtom &a = AtomCoord[static_cast<size_t>(i)];
    const double x = a.x * M[0][0] + a.y * M[1][0] + a.z * M[2][0];
    const double y = a.x * M[0][1] + a.y * M[1][1] + a.z * M[2][1];
    const double z = a.x * M[0][2] + a.y * M[1][2] + a.z * M[2][2];
    // The nearest atom of the same kind within the image distance (the first in list
    // order of equals).
    int match = -1;
    double nearest = gImage * gImage;
    index.ForEachNear({x, y, z}, gImage, [&](int j) {
      const SymmetryAtom &b = AtomCoord[static_cast<size_t>(j)];
      if (!SameKind(a, b)) return;
      const double d = (b.x - x) * (b.x - x) + (b.y - y) * (b.y - y) + (b.z - z) * (b.z - z);
      if (d < nearest || (d == nearest && (match < 0 || j > match))) nearest = d, match = j;
    });
    if (match < 0) {
      found = 0;
      continue;
    }
    a.image[slot - 1] = match + 1;
    gMiss = std::max(gMiss, std::sqrt(nearest));
    if (match == i) ++iEqual;
  }
  iElem[slot - 1] = found;
  SymmetryDebug("CheckSymmetricOperation:  iOper = %3d  iResult = %3d  iEqual = %3d", slot, found, iEqual);
  SymmetryDebug("Matrix sElem");
  SymmetryDebugMatrix(&M[0][0], 3, 3);
}

void AlignMolecularAxes(int dir) {
  for (SymmetryAtom &a : AtomCoord) {
    const double r[3] = {a.x, a.y, a.z};
    double o[3];
    for (int k = 0; k < 3; ++k)
      o[k] = dir >= 0 ? S4r[k][0] * r[0] + S4r[k][1] * r[1] + S4r[k][2] * r[2]
                      : S4r[0][k] * r[0] + S4r[1][k] * r[1] + S4r[2][k] * r[2];
    a.x = o[0], a.y = o[1], a.z = o[2];
  }
  if (!debug) return;
  SymmetryDebug("Got in AlignMolecularAxes:\nNew Coordinates:");
  for (size_t i = 0; i < AtomCoord.size(); ++i)
    SymmetryDebug(" Atom %2d:  %15.7f  %15.7f  %15.7f", static_cast<int>(i + 1), AtomCoord[i].x, AtomCoord[i].y,
                  AtomCoord[i].z);
  SymmetryDebug("Transformation Matrix:");
  SymmetryDebug3x3(S4r);
}

void TwoDRotation(double s, double c, int a, int b) {
  AlignMolecularAxes(-1);
  double ra[3], rb[3];
  for (int k = 0; k < 3; ++k) {
    ra[k] = c * S4r[a - 1][k] + s * S4r[b - 1][k];
    rb[k] = -s * S4r[a - 1][k] + c * S4r[b - 1][k];
  }
  for (int k = 0; k < 3; ++k) S4r[a - 1][k] = ra[k], S4r[b - 1][k] = rb[k];
  AlignMolecularAxes(1);
}

// Eigenvectors of the symmetric A into the rows of V, eigenvalues ascending into e.
void Diagonal3x3Matrix(Mat A, Mat V, double e[3]) {
  Identity(V);
  static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  int sweep = 0;
  for (; sweep < 6; ++sweep) {
    double sum = 0;
    for (const auto &p : pairs) {
      const double h = interact(V[p[0]], V[p[1]], A[p[0]], A[p[1]], 3);
      sum += h * h;
    }
    if (sum < 1e-10) break;
  }
  SymmetryDebugLog("sweep = %d", sweep);
  SymmetryDebugLog("Eigenvectors of the Inertia Moment Matrix");
  SymmetryDebugMatrix(&V[0][0], 3, 3);
  for (int k = 0; k < 3; ++k) e[k] = A[k][0] * V[k][0] + A[k][1] * V[k][1] + A[k][2] * V[k][2];
  std::memcpy(A, V, sizeof(Mat));
  for (const auto &p : pairs)
    if (e[p[0]] > e[p[1]]) {
      std::swap(e[p[0]], e[p[1]]);
      for (int k = 0; k < 3; ++k) std::swap(V[p[0]][k], V[p[1]][k]);
    }
  SymmetryDebug("Eigenvectors of the Inertia Moment Matrix");
  SymmetryDebugMatrix(&V[0][0], 3, 3);
}

void CubicSymmetry(int stage) {
  SymmetryDebug("Got in CubicSymmetry with jump = %3d", stage);
  if (stage == 1) {
    iElem[18] = 1;
    int best = -1;
    double dmin = 1e35;
    const double toler = Toler();
    for (size_t i = 0; i < AtomCoord.size(); ++i) {
      const SymmetryAtom &a = AtomCoord[i];
      const double r2 = a.x * a.x + a.y * a.y + a.z * a.z;
      if (r2 >= toler && r2 <= dmin) {
        dmin = r2;
        best = static_cast<int>(i);
      }
    }
    if (best < 0) return;  // no atom off the centre: keep the principal frame
    AlignMolecularAxes(-1);
    const SymmetryAtom &a = AtomCoord[static_cast<size_t>(best)];
    const double len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double z[3] = {a.x / len, a.y / len, a.z / len};
    const double u = std::sqrt(z[0] * z[0] + z[1] * z[1]), A = std::sqrt(z[0] * z[0] + z[2] * z[2]);
    double x[3];
    if (A >= u) x[0] = z[2] / A, x[1] = 0, x[2] = -z[0] / A;
    else x[0] = z[1] / u, x[1] = -z[0] / u, x[2] = 0;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int k = 0; k < 3; ++k) S4r[0][k] = x[k], S4r[1][k] = y[k], S4r[2][k] = z[k];
    AlignMolecularAxes(1);
    return;
  }
  const double wink[2] = {0.955316618125, 0.6523581398};
  double c = 0;
  if (iElem[7]) {
    const int slots[2] = {14, 10};
    for (int i = 0; i < 2; ++i) {
      c = wink[i];
      TwoDRotation(std::sin(c), std::cos(c), 1, 3);
      CheckSymmetricOperation(slots[i]);
      if (iElem[slots[i] - 1]) break;
      c = -wink[i];
      TwoDRotation(std::sin(2 * c), std::cos(2 * c), 1, 3);
      CheckSymmetricOperation(slots[i]);
      if (iElem[slots[i] - 1]) break;
      TwoDRotation(std::sin(wink[i]), std::cos(wink[i]), 1, 3);
    }
    CheckSymmetricOperation(9);
    if (iElem[9]) CheckSymmetricOperation(17);
  } else {
    c = iElem[9] ? -wink[1] : -wink[0];
    TwoDRotation(-std::sin(c), std::cos(c), 1, 3);
    CheckSymmetricOperation(8);
    TwoDRotation(std::sin(c), std::cos(c), 1, 3);
    if (!iElem[7]) {
      if (iElem[8]) TwoDRotation(0.707106781186, 0.707106781186, 1, 2);
      else c = -c;
    }
  }
  sCube[0][0] = std::cos(c), sCube[0][1] = 0, sCube[0][2] = -std::sin(c);
  sCube[1][0] = 0, sCube[1][1] = 1, sCube[1][2] = 0;
  sCube[2][0] = std::sin(c), sCube[2][1] = 0, sCube[2][2] = std::cos(c);
  MatrixTransform(sCube, 8);
  MatrixTransform(sCube, 15);
  CheckSymmetricOperation(8);
  CheckSymmetricOperation(15);
}

// The distances from atom i to every other atom, sorted by kind (element, mass) and then by
// length.
struct SignatureEntry {
  int32_t atnum;
  double mass, distance;
  bool operator<(const SignatureEntry &o) const {
    return atnum != o.atnum ? atnum < o.atnum : mass != o.mass ? mass < o.mass : distance < o.distance;
  }
};
std::vector<SignatureEntry> DistanceSignature(int i) {
  const SymmetryAtom &a = AtomCoord[static_cast<size_t>(i)];
  std::vector<SignatureEntry> sig;
  sig.reserve(AtomCoord.size());
  for (size_t j = 0; j < AtomCoord.size(); ++j) {
    if (static_cast<int>(j) == i) continue;
    const SymmetryAtom &b = AtomCoord[j];
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    sig.push_back({b.atnum, b.mass, std::sqrt(dx * dx + dy * dy + dz * dz)});
  }
  std::sort(sig.begin(), sig.end());
  return sig;
}

// Equal kind by kind, each distance within what the operation check lets two images differ.
bool SameSignature(const std::vector<SignatureEntry> &a, const std::vector<SignatureEntry> &b) {
  const double distance = std::max(0.05 * SymmetryLengthScale, gImage);
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].atnum != b[k].atnum || a[k].mass != b[k].mass || std::fabs(a[k].distance - b[k].distance) > distance)
      return false;
  return true;
}

// How an attempt places the molecule: as its second moments say; as a spherical top; as a
// symmetric top about the first, second or third principal axis; or as an asymmetric top. The
// moments only choose the first placement: a group whose operations hold is found by one of
// the others even where noise splits equal moments or makes unequal ones look equal.
//
// A given axis (from the geometry, see AxisCandidates) becomes z of a symmetric-top or
// spherical-top placement: the second moments tilt under noise, and no atom need lie on the
// axes of a cage.
enum class Placement { kMoments, kCubic, kAxis1, kAxis2, kAxis3, kAsymmetric, kGiven };
double gAxis[3] = {0, 0, 1};  // the axis of kGiven, a unit vector in the input frame
// With gHasX, x of kGiven lies along gXAxis (a C2 axis or in a reflection plane, perpendicular
// to gAxis) instead of the bisector of a reference atom and its partner, which misses when the
// partner comes from an operation about another axis (the C3 of a Th group about a C2 axis).
bool gHasX = false;
double gXAxis[3] = {1, 0, 0};
// With gGivenTop, a given axis with equal second moments is placed as a symmetric top: the
// moments of an octahedral complex with three-fold ligands are equal without a cubic group (a
// D3 hexammine), and the turns of the spherical-top placement would replace its C3 about z.
bool gGivenTop = false;

// x and y of a right-handed frame whose z is the unit vector z, x as near the reference as
// possible.
void FrameAbout(const double z[3], const double reference[3], Mat frame) {
  double x[3], d = reference[0] * z[0] + reference[1] * z[1] + reference[2] * z[2];
  for (int k = 0; k < 3; ++k) x[k] = reference[k] - d * z[k];
  double l = std::hypot(x[0], x[1], x[2]);
  if (l < 1e-3) {  // the reference lies along z: any perpendicular
    const int k = std::fabs(z[0]) < 0.6 ? 0 : 1;
    const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, 0};
    d = z[k];
    for (int q = 0; q < 3; ++q) x[q] = e[q] - d * z[q];
    l = std::hypot(x[0], x[1], x[2]);
  }
  for (int k = 0; k < 3; ++k) frame[0][k] = x[k] / l, frame[2][k] = z[k];
  frame[1][0] = z[1] * frame[0][2] - z[2] * frame[0][1];
  frame[1][1] = z[2] * frame[0][0] - z[0] * frame[0][2];
  frame[1][2] = z[0] * frame[0][1] - z[1] * frame[0][0];
}

// The largest distance of the (centred) atoms from the line that fits them best, its direction
// into `dir`: first the caller's direction through the centre, then the line with the smallest
// largest distance. The mass-weighted axis alone lets light end atoms stray.
double FittedLine(double dir[3]) {
  double best = 0;
  for (const SymmetryAtom &a : AtomCoord) {
    const double along = a.x * dir[0] + a.y * dir[1] + a.z * dir[2];
    best = std::max(best, std::sqrt(std::max(0.0, a.x * a.x + a.y * a.y + a.z * a.z - along * along)));
  }
  // Near enough already, or far from any line.
  if (best <= Deviation() || best > 10 * Deviation()) return best;
  std::vector<std::array<double, 3>> points;
  for (const SymmetryAtom &a : AtomCoord) points.push_back({a.x, a.y, a.z});
  double through[3], u[3];
  const double fitted = MinimaxLine(points, through, u);
  if (fitted >= best) return best;
  for (int k = 0; k < 3; ++k) dir[k] = u[k];
  return fitted;
}

// One search: the element mask in a frame placed as `how` says, and the group of that mask.
void SearchOnce(Placement how) {
  Identity(sCube);
  for (int k = 1; k <= 20; ++k) {
    GenerateOperationMatrix(k, k);
    iElem[k - 1] = 0;
  }
  double M = 0;
  Shift[0] = Shift[1] = Shift[2] = 0;
  for (const SymmetryAtom &a : AtomCoord) {
    M += a.mass;
    Shift[0] += a.mass * a.x, Shift[1] += a.mass * a.y, Shift[2] += a.mass * a.z;
  }
  for (double &s : Shift) s /= M;
  for (SymmetryAtom &a : AtomCoord) a.x -= Shift[0], a.y -= Shift[1], a.z -= Shift[2];
  Mat T = {{1e-8, -1e-8, -1e-8}, {-1e-8, 1e-8, 1e-8}, {-1e-8, 1e-8, -1e-8}};
  for (const SymmetryAtom &a : AtomCoord) {
    const double r[3] = {a.x, a.y, a.z};
    for (int q = 0; q < 3; ++q)
      for (int s = 0; s < 3; ++s) T[q][s] += a.mass * r[q] * r[s];
  }
  SymmetryDebug("Inertia Moment Matrix:");
  SymmetryDebug3x3(T);
  double e[3];
  Diagonal3x3Matrix(T, S4r, e);
  SymmetryDebug("Eigenvectors of Inertia Moment Matrix:");
  SymmetryDebug3x3(S4r);
  const double toler = Toler();
  S4r[2][0] = S4r[0][1] * S4r[1][2] - S4r[0][2] * S4r[1][1];
  S4r[2][1] = S4r[0][2] * S4r[1][0] - S4r[0][0] * S4r[1][2];
  S4r[2][2] = S4r[0][0] * S4r[1][1] - S4r[0][1] * S4r[1][0];
  // Linear: every atom within the deviation of the line that fits the atoms best, which
  // becomes z.
  double line[3] = {S4r[2][0], S4r[2][1], S4r[2][2]};
  const bool linear = FittedLine(line) <= Deviation();
  if (linear) {
    const double reference[3] = {S4r[0][0], S4r[0][1], S4r[0][2]};
    FrameAbout(line, reference, S4r);
  } else if (how == Placement::kGiven) {
    const double reference[3] = {gHasX ? gXAxis[0] : S4r[0][0], gHasX ? gXAxis[1] : S4r[0][1],
                                 gHasX ? gXAxis[2] : S4r[0][2]};
    FrameAbout(gAxis, reference, S4r);
  }
  const bool spherical = how == Placement::kCubic ||
                         ((how == Placement::kMoments || (how == Placement::kGiven && !gGivenTop)) && e[2] - e[0] < gSpread);
  SymmetryDebug("Planar %3d %3d %3d  eig %15.7f %15.7f %15.7f", e[0] < gSpread, linear, spherical, e[0], e[1], e[2]);
  if (linear) {
    AlignMolecularAxes(1);
    iElem[19] = 1;
  } else {
    // The unique axis becomes z: with the moments, the smallest moment's axis when the two
    // largest are equal; otherwise the axis the placement names.
    const int unique = how == Placement::kAxis1 ? 0 : how == Placement::kAxis2 ? 1 : 2;
    const bool swap = how == Placement::kMoments ? !spherical && e[2] - e[1] <= gSpread
                      : how == Placement::kGiven ? false
                                                 : unique != 2;
    if (swap) {
      for (int k = 0; k < 3; ++k) {
        const double other = S4r[unique][k];
        S4r[unique][k] = S4r[2][k];
        S4r[2][k] = -other;
      }
      std::swap(e[unique], e[2]);
    }
    AlignMolecularAxes(1);
    if (spherical && how != Placement::kGiven) CubicSymmetry(1);
    if (spherical && how == Placement::kGiven) iElem[18] = 1;
    bool top = how == Placement::kMoments ? std::fabs(e[0] - e[1]) < gSpread : how != Placement::kAsymmetric;
    if (top) {
      int n = 2;
      for (int slot = 8; slot <= 18; ++slot) CheckSymmetricOperation(slot);
      for (int slot = 8; slot <= 13; ++slot)
        if (iElem[slot - 1]) n = slot - 5;
      // Reference atom off the axis and its nearest partner at the same distance from it.
      const int count = static_cast<int>(AtomCoord.size());
      int R = -1, Q = -1;
      for (int i = 0; i < count && R < 0; ++i) {
        const SymmetryAtom &a = AtomCoord[static_cast<size_t>(i)];
        if (a.x * a.x + a.y * a.y >= toler) R = i;
      }
      // The partner must be an atom that a symmetry operation can carry the reference atom
      // onto: the same element and the same distances to the atoms of each element. A nearer
      // atom of another kind on the same circle (the N beside a B in borazine, the C-H carbon
      // beside a C-F carbon) would put the bisector between two inequivalent atoms, where no
      // reflection plane lies.
      const bool givenX = how == Placement::kGiven && gHasX;
      if (R >= 0 && !givenX) {
        const SymmetryAtom &r = AtomCoord[static_cast<size_t>(R)];
        const double dR = r.x * r.x + r.y * r.y;
        const std::vector<SignatureEntry> sigR = DistanceSignature(R);
        double best = 1e35;
        for (int j = R + 1; j < count; ++j) {
          const SymmetryAtom &q = AtomCoord[static_cast<size_t>(j)];
          const double dQ = q.x * q.x + q.y * q.y;
          if (!SameKind(q, r) || std::fabs(std::sqrt(dQ) - std::sqrt(dR)) > gImage) continue;
          const double d = (r.x - q.x) * (r.x - q.x) + (r.y - q.y) * (r.y - q.y);
          // An image straight above or below (a horizontal plane's) shows no direction.
          if (d < toler) continue;
          if (d <= best && SameSignature(sigR, DistanceSignature(j))) best = d, Q = j;
        }
      }
      if (givenX) {
        if (spherical) CubicSymmetry(2);
      } else if (R < 0 || Q < 0) {
        // No atom has an equivalent partner, so z is no symmetry axis and the equal second
        // moments are accidental: place the molecule as an asymmetric top instead.
        iError = 1;
        for (int slot = 8; slot <= 19; ++slot) iElem[slot - 1] = 0;
        top = false;
      } else {
        const SymmetryAtom &r = AtomCoord[static_cast<size_t>(R)], &q = AtomCoord[static_cast<size_t>(Q)];
        const double hx = r.x + q.x, hy = r.y + q.y, L = std::sqrt(hx * hx + hy * hy);
        // Opposite partners leave no bisector: keep the reference atom's own direction.
        const double l = std::sqrt(r.x * r.x + r.y * r.y);
        const double sina = L > 1e-6 ? hy / L : r.y / l, cosa = L > 1e-6 ? hx / L : r.x / l;
        SymmetryDebug("i,j=%3d %3d  help=%15.7f %15.7f  sina=%15.7f %15.7f", R + 1, Q + 1, hx, hy, sina, cosa);
        TwoDRotation(sina, cosa, 1, 2);
        CheckSymmetricOperation(5);
        if (!iElem[4]) {
          CheckSymmetricOperation(1);
          if (iElem[0]) {
            const double a = 1.5707963268 / n;
            TwoDRotation(std::sin(a), std::cos(a), 1, 2);
            CheckSymmetricOperation(5);
            if (!iElem[4]) TwoDRotation(-std::sin(a), std::cos(a), 1, 2);
          }
        }
        if (spherical) CubicSymmetry(2);
      }
    }
    if (!top) {
      int w[6];
      for (int slot = 1; slot <= 6; ++slot) {
        CheckSymmetricOperation(slot);
        w[slot - 1] = (iEqual + 1) * iElem[slot - 1];
      }
      int Qa = 0;
      const int c2 = iElem[0] + iElem[1] + iElem[2];
      if (c2 >= 2) {
        Qa = 1;
        for (int k = 2; k <= 3; ++k)
          if (w[k - 1] > w[Qa - 1]) Qa = k;
      } else if (c2 == 1) {
        Qa = iElem[0] ? 1 : iElem[1] ? 2 : 3;
      } else {
        Qa = 3;
        if (w[4] > w[3]) Qa = 2;
        // The plane perpendicular to axis k is slot 7 - k.
        if (w[5] > w[7 - Qa - 1]) Qa = 1;
      }
      w[7 - Qa - 1] = -1;
      int R = 1;
      if (w[4] > w[5]) R = 2;
      if (w[3] > w[7 - R - 1]) R = 3;
      const int Tn = 6 - R - Qa;
      Mat frame;
      for (int k = 0; k < 3; ++k) frame[0][k] = S4r[R - 1][k], frame[1][k] = S4r[Tn - 1][k];
      frame[2][0] = frame[0][1] * frame[1][2] - frame[0][2] * frame[1][1];
      frame[2][1] = frame[0][2] * frame[1][0] - frame[0][0] * frame[1][2];
      frame[2][2] = frame[0][0] * frame[1][1] - frame[0][1] * frame[1][0];
      AlignMolecularAxes(-1);
      std::memcpy(S4r, frame, sizeof frame);
      AlignMolecularAxes(1);
    }
  }
  for (int slot = 1; slot <= 7; ++slot) CheckSymmetricOperation(slot);
  ElementMask = 0;
  for (int k = 0; k < 20; ++k) ElementMask += iElem[k] << k;
  SymmetryDebug("SearchPointGroup: ncode = %3d", ElementMask);
  for (int k = 0; k < 20; k += 5)
    SymmetryDebug(" %3d %3d %3d %3d %3d", iElem[k], iElem[k + 1], iElem[k + 2], iElem[k + 3], iElem[k + 4]);
  AlignMolecularAxes(-1);
  for (SymmetryAtom &a : AtomCoord) a.x += Shift[0], a.y += Shift[1], a.z += Shift[2];
  InitializePointGroups(ElementMask);
}

// The operation of every class of the selected group into slots 2 .. C, in the current frame.
void BuildClassMatrices() {
  for (int k = 2; k <= Symmetry.nClasses; ++k) {
    const int o = Symmetry.rows[k - 1].nOperation;
    if (o <= 20) {
      GenerateOperationMatrix(o, k);
    } else {
      const int b = o / 10, j = o % 10;
      GenerateOperationMatrix(Symmetry.rows[b - 1].nOperation, k);
      Mat p;
      for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) {
          p[r][s] = 0;
          for (int t = 0; t < 3; ++t) p[r][s] += sElem[k - 1][r][t] * sElem[j - 1][t][s];
        }
      std::memcpy(sElem[k - 1], p, sizeof p);
    }
  }
}

using Vec = std::array<double, 3>;

// Every element of the group that the class matrices generate (row-vector convention), at most
// 240 of them; empty when the products do not close within that.
std::vector<std::array<double, 9>> GroupElements() {
  std::vector<std::array<double, 9>> g = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  auto known = [&](const std::array<double, 9> &m) {
    for (const std::array<double, 9> &e : g) {
      double d = 0;
      for (size_t k = 0; k < 9; ++k) d = std::max(d, std::fabs(e[k] - m[k]));
      if (d < 1e-6) return true;
    }
    return false;
  };
  std::vector<std::array<double, 9>> generators;
  for (int k = 2; k <= Symmetry.nClasses; ++k) {
    std::array<double, 9> m;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[static_cast<size_t>(3 * r + c)] = sElem[k - 1][r][c];
    generators.push_back(m);
    if (!known(m)) g.push_back(m);
  }
  // Every element times every class operation: the products of a finite set of generators close
  // into the group they generate.
  for (size_t i = 0; i < g.size(); ++i)
    for (const std::array<double, 9> &b : generators) {
      const std::array<double, 9> a = g[i];
      std::array<double, 9> p{};
      for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
          for (size_t t = 0; t < 3; ++t) p[3 * r + c] += a[3 * r + t] * b[3 * t + c];
      if (known(p)) continue;
      if (g.size() >= 240) return {};
      g.push_back(p);
    }
  return g;
}

// r M for a row vector r.
Vec Apply(const std::array<double, 9> &M, const Vec &r) {
  Vec o;
  for (int c = 0; c < 3; ++c) o[static_cast<size_t>(c)] = r[0] * M[static_cast<size_t>(c)] + r[1] * M[static_cast<size_t>(3 + c)] + r[2] * M[static_cast<size_t>(6 + c)];
  return o;
}

// For each element, the nearest atom of the same kind to each atom's image.
std::vector<std::vector<int>> Images(const std::vector<std::array<double, 9>> &G, const std::vector<Vec> &s) {
  const size_t n = s.size();
  std::vector<std::vector<int>> P(G.size(), std::vector<int>(n, 0));
  const double window = 16 * Deviation();
  const NearIndex index(n, window, [&](size_t i) { return s[i]; });
  for (size_t g = 0; g < G.size(); ++g)
    for (size_t i = 0; i < n; ++i) {
      const Vec t = Apply(G[g], s[i]);
      auto distance = [&](size_t j) {
        return (t[0] - s[j][0]) * (t[0] - s[j][0]) + (t[1] - s[j][1]) * (t[1] - s[j][1]) + (t[2] - s[j][2]) * (t[2] - s[j][2]);
      };
      // Near the image first; every atom when none lies within the window.
      double best = 1e300;
      index.ForEachNear(t, window, [&](int a) {
        const size_t j = static_cast<size_t>(a);
        if (!SameKind(AtomCoord[j], AtomCoord[i])) return;
        const double d = distance(j);
        if (d < best || (d == best && a < P[g][i])) best = d, P[g][i] = a;
      });
      if (best <= window * window) continue;
      for (size_t j = 0; j < n; ++j) {
        if (!SameKind(AtomCoord[j], AtomCoord[i])) continue;
        const double d = distance(j);
        if (d < best) best = d, P[g][i] = static_cast<int>(j);
      }
    }
  return P;
}

// Solves the symmetric n x n system A x = b (n <= 6) by elimination with partial pivoting.
bool Solve(std::array<std::array<double, 7>, 6> &A, int n, double x[6]) {
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(A[static_cast<size_t>(r)][static_cast<size_t>(c)]) > std::fabs(A[static_cast<size_t>(p)][static_cast<size_t>(c)])) p = r;
    std::swap(A[static_cast<size_t>(c)], A[static_cast<size_t>(p)]);
    const double d = A[static_cast<size_t>(c)][static_cast<size_t>(c)];
    if (!(std::fabs(d) > 0)) return false;
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = A[static_cast<size_t>(r)][static_cast<size_t>(c)] / d;
      for (int k = c; k <= n; ++k) A[static_cast<size_t>(r)][static_cast<size_t>(k)] -= f * A[static_cast<size_t>(c)][static_cast<size_t>(k)];
    }
  }
  for (int c = 0; c < n; ++c) x[c] = A[static_cast<size_t>(c)][static_cast<size_t>(n)] / A[static_cast<size_t>(c)][static_cast<size_t>(c)];
  return std::isfinite(x[0] + x[1] + x[2] + x[3] + x[4] + x[5]);
}

// The frame (S4r, Shift) that best maps the atoms onto their images under every element of the
// found group, and whether every element then carries every atom to within twice the deviation
// of an atom of its element, one atom onto each. The order of the group when it holds (linear
// groups count as 1000), else 0. With `keep` the refined frame stays; otherwise it is restored,
// and given to `refined` when the group holds.
int VerifyGroup(bool keep, Mat *refined = nullptr, double *refinedShift = nullptr) {
  const int32_t savedDebug = debug;
  debug = 0;
  struct Restore {
    int32_t value;
    ~Restore() { debug = value; }
  } restoreDebug{savedDebug};
  Mat savedFrame;
  std::memcpy(savedFrame, S4r, sizeof savedFrame);
  const double savedShift[3] = {Shift[0], Shift[1], Shift[2]};
  auto restore = [&] {
    if (keep) return;
    std::memcpy(S4r, savedFrame, sizeof savedFrame);
    for (int k = 0; k < 3; ++k) Shift[k] = savedShift[k];
  };
  BuildClassMatrices();
  const std::vector<std::array<double, 9>> G = GroupElements();
  const bool linearGroup = Symmetry.nLinear > 0;
  if (G.empty() || (!linearGroup && static_cast<int>(G.size()) != Symmetry.nOrder)) return restore(), 0;
  const size_t n = AtomCoord.size();
  std::vector<Vec> s(n);
  auto place = [&] {
    for (size_t i = 0; i < n; ++i) {
      const double r[3] = {AtomCoord[i].x - Shift[0], AtomCoord[i].y - Shift[1], AtomCoord[i].z - Shift[2]};
      for (int k = 0; k < 3; ++k) s[i][static_cast<size_t>(k)] = S4r[k][0] * r[0] + S4r[k][1] * r[1] + S4r[k][2] * r[2];
    }
  };
  place();
  // Gauss-Newton on a small rotation w and a shift c of the centre: s' = R(w) (s - c). With
  // column vectors and A = M^T the residual A s'_i - s'_j changes by (-A [s_i]x + [s_j]x) w +
  // (I - A) c; directions the group leaves free (rotation about a sole axis) get no step.
  // Least squares first; then Lawson's reweighting (each weight times its residual) moves the
  // frame towards the one with the smallest largest miss, which is what the test below asks.
  std::vector<double> weight(G.size() * n, 1.0);
  const double limit = 2 * Deviation() * (1 + 1e-9);
  std::vector<std::vector<int>> P;
  double leastWorst = 1e300;
  int lastGain = 0;
  for (int iter = 0; iter < 200; ++iter) {
    // The images change only while the first steps move the frame.
    if (iter == 0 || iter == 4) P = Images(G, s);
    std::array<std::array<double, 7>, 6> N{};
    double largest = 0, worst = 0;
    double scale = 0;
    for (size_t g = 0; g < G.size(); ++g) {
      double A[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) A[r][c] = G[g][static_cast<size_t>(3 * c + r)];
      for (size_t i = 0; i < n; ++i) {
        const Vec &si = s[i], &sj = s[static_cast<size_t>(P[g][i])];
        const double X[3][3] = {{0, -si[2], si[1]}, {si[2], 0, -si[0]}, {-si[1], si[0], 0}};
        const double Y[3][3] = {{0, -sj[2], sj[1]}, {sj[2], 0, -sj[0]}, {-sj[1], sj[0], 0}};
        double J[3][6], f[3];
        for (int r = 0; r < 3; ++r) {
          f[r] = A[r][0] * si[0] + A[r][1] * si[1] + A[r][2] * si[2] - sj[static_cast<size_t>(r)];
          for (int c = 0; c < 3; ++c) {
            double ax = 0;
            for (int t = 0; t < 3; ++t) ax += A[r][t] * X[t][c];
            J[r][c] = -ax + Y[r][c];
            J[r][3 + c] = (r == c ? 1.0 : 0.0) - A[r][c];
          }
        }
        double &w = weight[g * n + i];
        const double miss = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        worst = std::max(worst, miss);
        if (iter >= 4) w *= miss;
        largest = std::max(largest, w);
        for (int a = 0; a < 6; ++a) {
          for (int b = 0; b < 6; ++b)
            for (int r = 0; r < 3; ++r) N[static_cast<size_t>(a)][static_cast<size_t>(b)] += w * J[r][a] * J[r][b];
          for (int r = 0; r < 3; ++r) N[static_cast<size_t>(a)][6] -= w * J[r][a] * f[r];
        }
      }
    }
    // Done once every image is near its atom in a frame whose images are settled.
    if (iter >= 1 && worst <= limit) break;
    // The reweighting converges slowly: stop once the largest miss no longer shrinks.
    if (worst < 0.995 * leastWorst) leastWorst = worst, lastGain = iter;
    if (iter - lastGain > 12) break;
    if (!(largest > 0)) break;
    for (double &w : weight) w /= largest;
    // A turn about the group's own axis only turns the misses, which the linear model reads as a
    // change of them: such directions are held by a damping of 1 % of the stiffest rotation
    // (shift) of the frame, which slows the others by no more than that.
    double shiftScale = 0;
    for (int a = 0; a < 3; ++a) scale = std::max(scale, N[static_cast<size_t>(a)][static_cast<size_t>(a)]);
    for (int a = 3; a < 6; ++a) shiftScale = std::max(shiftScale, N[static_cast<size_t>(a)][static_cast<size_t>(a)]);
    if (!(scale > 0)) break;
    for (int a = 0; a < 6; ++a) N[static_cast<size_t>(a)][static_cast<size_t>(a)] += 1e-2 * (a < 3 ? scale : shiftScale) + 1e-12 * scale;
    double x[6];
    if (!Solve(N, 6, x)) break;
    const double w[3] = {x[0], x[1], x[2]}, c[3] = {x[3], x[4], x[5]};
    const double angle = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (angle > 0.2) break;  // not a refinement: the frame is far off
    // R(w) by Rodrigues' formula; S4r <- R S4r and Shift <- Shift + S4r^T c.
    Mat R;
    Identity(R);
    if (angle > 0) {
      const double k[3] = {w[0] / angle, w[1] / angle, w[2] / angle}, sa = std::sin(angle), ca = 1 - std::cos(angle);
      const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
      for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
          double kk = 0;
          for (int t = 0; t < 3; ++t) kk += K[r][t] * K[t][q];
          R[r][q] += sa * K[r][q] + ca * kk;
        }
    }
    for (int k = 0; k < 3; ++k) Shift[k] += S4r[0][k] * c[0] + S4r[1][k] * c[1] + S4r[2][k] * c[2];
    Mat F;
    for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q) F[r][q] = R[r][0] * S4r[0][q] + R[r][1] * S4r[1][q] + R[r][2] * S4r[2][q];
    std::memcpy(S4r, F, sizeof F);
    place();
  }
  // Every element a permutation of the atoms, and every image near its atom.
  P = Images(G, s);
  for (const std::vector<int> &p : P) {
    std::vector<char> hit(n, 0);
    for (int j : p) hit[static_cast<size_t>(j)] = 1;
    if (std::find(hit.begin(), hit.end(), 0) != hit.end()) return restore(), 0;
  }
  for (size_t g = 0; g < G.size(); ++g)
    for (size_t i = 0; i < n; ++i) {
      const Vec t = Apply(G[g], s[i]), &sj = s[static_cast<size_t>(P[g][i])];
      if (std::hypot(t[0] - sj[0], t[1] - sj[1], t[2] - sj[2]) > limit) return restore(), 0;
    }
  if (refined) std::memcpy(*refined, S4r, sizeof(Mat));
  if (refinedShift) std::memcpy(refinedShift, Shift, sizeof Shift);
  restore();
  return linearGroup ? 1000 : Symmetry.nOrder;
}

// Directions through the centre of mass that may carry a rotation axis or be the normal of a
// reflection plane, taken from the atoms rather than from the second moments: the atoms alone
// at their distance from the centre, and for the smallest sets of like atoms at one distance
// (which every operation permutes among themselves) one atom's direction, its sums and
// differences with the others of the set, and the normals of the triangles it makes with its
// nearest partners (a pentagon's normal is the C5 of a fullerene, a triangle's the C3 of a
// cuboctahedron). Each direction is tested with images within the loosest distance of the
// attempts; one direction of each kind of element (rotation order, reflection, improper
// rotation) is kept, highest rotation order first.
struct AxisAttempt {
  Vec z;
  bool hasX;
  Vec x;
  bool top = false;  // placed as a symmetric top whatever the moments say
};
std::vector<AxisAttempt> AxisCandidates() {
  const size_t n = AtomCoord.size();
  double M = 0, c[3] = {0, 0, 0};
  for (const SymmetryAtom &a : AtomCoord) M += a.mass, c[0] += a.mass * a.x, c[1] += a.mass * a.y, c[2] += a.mass * a.z;
  if (!(M > 0) || n < 2) return {};
  std::vector<Vec> p(n);
  std::vector<double> rad(n);
  for (size_t i = 0; i < n; ++i) {
    p[i] = {AtomCoord[i].x - c[0] / M, AtomCoord[i].y - c[1] / M, AtomCoord[i].z - c[2] / M};
    rad[i] = std::hypot(p[i][0], p[i][1], p[i][2]);
  }
  const double tol = 8 * Deviation(), offCentre = std::sqrt(Toler());
  const NearIndex index(n, tol, [&](size_t i) { return p[i]; });
  auto holds = [&](const double R[3][3]) {
    for (size_t i = 0; i < n; ++i) {
      const Vec t = {R[0][0] * p[i][0] + R[0][1] * p[i][1] + R[0][2] * p[i][2],
                     R[1][0] * p[i][0] + R[1][1] * p[i][1] + R[1][2] * p[i][2],
                     R[2][0] * p[i][0] + R[2][1] * p[i][1] + R[2][2] * p[i][2]};
      bool found = false;
      index.ForEachNear(t, tol, [&](int a) {
        const size_t j = static_cast<size_t>(a);
        found = found || (SameKind(AtomCoord[j], AtomCoord[i]) &&
                          std::hypot(t[0] - p[j][0], t[1] - p[j][1], t[2] - p[j][2]) <= tol);
      });
      if (!found) return false;
    }
    return true;
  };
  // The kind of elements about u: 1000 x the largest rotation order (2 to 8), 100 for the plane
  // normal to u, and the largest improper rotation order (4 to 12); 0 when none holds.
  auto kind = [&](const Vec &u) {
    auto rotation = [&](int order, bool improper, double R[3][3]) {
      const double a = 6.283185307179586 / order, co = std::cos(a), si = std::sin(a);
      const double K[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
      for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q) {
          R[r][q] = (r == q ? co : 0) + si * K[r][q] + (1 - co) * u[static_cast<size_t>(r)] * u[static_cast<size_t>(q)];
        }
      if (improper)  // followed by the reflection in the plane normal to u
        for (int q = 0; q < 3; ++q) {
          const double along = u[0] * R[0][q] + u[1] * R[1][q] + u[2] * R[2][q];
          for (int r = 0; r < 3; ++r) R[r][q] -= 2 * u[static_cast<size_t>(r)] * along;
        }
    };
    double R[3][3];
    int result = 0;
    for (int order = 8; order >= 2 && result == 0; --order) {
      rotation(order, false, R);
      if (holds(R)) result = 1000 * order;
    }
    rotation(1, true, R);
    if (holds(R)) result += 100;
    for (int order = 12; order >= 4; order -= 2) {
      rotation(order, true, R);
      if (holds(R)) {
        result += order;
        break;
      }
    }
    return result;
  };
  // Sets of like atoms at one distance from the centre, off the centre.
  std::vector<size_t> byKind(n);
  for (size_t i = 0; i < n; ++i) byKind[i] = i;
  std::sort(byKind.begin(), byKind.end(), [&](size_t a, size_t b) {
    if (!SameKind(AtomCoord[a], AtomCoord[b])) return KindBefore(AtomCoord[a], AtomCoord[b]);
    return rad[a] < rad[b];
  });
  std::vector<std::vector<size_t>> sets;
  for (size_t k = 0; k < n; ++k) {
    const size_t i = byKind[k];
    if (rad[i] < offCentre) continue;
    if (!sets.empty() && SameKind(AtomCoord[sets.back().back()], AtomCoord[i]) && rad[i] - rad[sets.back().back()] <= tol)
      sets.back().push_back(i);
    else
      sets.push_back({i});
  }
  std::stable_sort(sets.begin(), sets.end(), [](const auto &a, const auto &b) { return a.size() < b.size(); });
  std::vector<Vec> raw;
  auto add = [&](const Vec &v) {
    const double l = std::hypot(v[0], v[1], v[2]);
    if (l > 1e-9) raw.push_back({v[0] / l, v[1] / l, v[2] / l});
  };
  int singles = 0, groups = 0;
  for (const std::vector<size_t> &set : sets) {
    const Vec &a = p[set[0]];
    if (set.size() == 1) {
      if (singles++ < 4) add(a);
      continue;
    }
    if (groups++ >= 3) break;
    add(a);
    // Partners nearest first; pairs of a large set only with its nearest partners.
    std::vector<std::pair<double, size_t>> near;
    for (size_t k = 1; k < set.size(); ++k) {
      const Vec &b = p[set[k]];
      near.emplace_back(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), set[k]);
    }
    std::sort(near.begin(), near.end());
    for (size_t k = 0; k < near.size() && k < 64; ++k) {
      const Vec &b = p[near[k].second];
      const Vec sum = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
      if (std::hypot(sum[0], sum[1], sum[2]) > tol) add(sum);
      add({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
    }
    for (size_t k = 0; k < near.size() && k < 8; ++k)
      for (size_t q = k + 1; q < near.size() && q < 8; ++q) {
        const Vec &b = p[near[k].second], &d = p[near[q].second];
        const Vec u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        add({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]});
      }
  }
  // Distinct directions and their kinds.
  std::vector<Vec> seen;
  std::vector<std::pair<int, Vec>> classified, kept;
  for (const Vec &u : raw) {
    bool known = false;
    for (const Vec &v : seen) known = known || std::fabs(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) > 0.99999;
    if (known) continue;
    seen.push_back(u);
    const int k = kind(u);
    if (k == 0) continue;
    classified.emplace_back(k, u);
    bool have = false;
    for (const auto &e : kept) have = have || e.first == k;
    if (!have) kept.emplace_back(k, u);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  // Each kept axis alone, and with x along the first C2 axis perpendicular to it, else in the
  // first reflection plane that contains it.
  std::vector<AxisAttempt> out;
  for (size_t k = 0; k < kept.size() && k < 6; ++k) {
    const Vec &z = kept[k].second;
    out.push_back({z, false, {}});
    const std::pair<int, Vec> *c2 = nullptr, *plane = nullptr;
    for (const auto &e : classified) {
      const Vec &v = e.second;
      if (std::fabs(v[0] * z[0] + v[1] * z[1] + v[2] * z[2]) > 0.05) continue;
      if (!c2 && e.first >= 2000) c2 = &e;
      if (!plane && (e.first / 100) % 10 == 1) plane = &e;
    }
    if (c2) {
      out.push_back({z, true, c2->second});
    } else if (plane) {
      const Vec &v = plane->second;
      out.push_back({z, true, {z[1] * v[2] - z[2] * v[1], z[2] * v[0] - z[0] * v[2], z[0] * v[1] - z[1] * v[0]}});
    }
  }
  return out;
}

// Whether the three second moments about the centre of mass lie within gSpread of each other.
bool EqualMoments() {
  double M = 0, c[3] = {0, 0, 0};
  for (const SymmetryAtom &a : AtomCoord) M += a.mass, c[0] += a.mass * a.x, c[1] += a.mass * a.y, c[2] += a.mass * a.z;
  if (!(M > 0)) return false;
  Mat T = {}, V;
  for (const SymmetryAtom &a : AtomCoord) {
    const double r[3] = {a.x - c[0] / M, a.y - c[1] / M, a.z - c[2] / M};
    for (int q = 0; q < 3; ++q)
      for (int t = 0; t < 3; ++t) T[q][t] += a.mass * r[q] * r[t];
  }
  double e[3];
  Diagonal3x3Matrix(T, V, e);
  return e[2] - e[0] < gSpread;
}

// The groups of the table whose elements all lie in the mask, largest first: a mask the table
// does not name (D7h, D8h, Th) yields the largest subgroup that it does.
std::vector<int32_t> SubgroupMasks(int32_t mask) {
  std::vector<std::pair<int, int32_t>> found;
  for (const PointGroupEntry &e : PointGroupTable()) {
    if (e.mask == 0 || (e.mask & ~mask) != 0) continue;
    int order = 1;
    for (int32_t v : e.classes) order += (v / 100) % 100;
    found.emplace_back(order, e.mask);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  std::vector<int32_t> out;
  for (const auto &f : found) out.push_back(f.second);
  return out;
}

}  // namespace

void SearchPointGroup() {
  // The split of equal second moments that images within twice the deviation allow.
  double M = 0, c[3] = {0, 0, 0};
  for (const SymmetryAtom &a : AtomCoord) M += a.mass, c[0] += a.mass * a.x, c[1] += a.mass * a.y, c[2] += a.mass * a.z;
  gSpread = 0;
  const double eps = Deviation();
  for (const SymmetryAtom &a : AtomCoord) {
    const double r = std::hypot(a.x - c[0] / M, a.y - c[1] / M, a.z - c[2] / M);
    gSpread += a.mass * (4 * r * eps + 4 * eps * eps);
  }
  // Quiet attempts: every placement, the fixed ones and one about each axis the atoms suggest,
  // each with images accepted within 2, 4 and 8 deviations (a frame placed from single noisy
  // atoms tilts the far atoms' images); the largest group that holds in its best-fitting frame
  // wins, the first of equals. A mask the table does not name gives its largest named subgroup
  // that holds. Then that attempt again, with its debug lines, keeping the refined frame.
  const int32_t savedDebug = debug, savedError = iError;
  debug = 0;
  // Where the second moments are equal, each axis the atoms suggest is tried as a spherical top
  // and as a symmetric top.
  std::vector<AxisAttempt> axes;
  const bool equalMoments = EqualMoments();
  for (const AxisAttempt &a : AxisCandidates()) {
    axes.push_back(a);
    if (equalMoments) axes.push_back(a), axes.back().top = true;
  }
  const Placement fixed[6] = {Placement::kMoments, Placement::kCubic,  Placement::kAxis1,
                              Placement::kAxis2,   Placement::kAxis3, Placement::kAsymmetric};
  const int attempts = 6 + static_cast<int>(axes.size());
  auto place = [&](int p) {
    if (p < 6) return fixed[p];
    const AxisAttempt &a = axes[static_cast<size_t>(p - 6)];
    gHasX = a.hasX, gGivenTop = a.top;
    for (size_t k = 0; k < 3; ++k) gAxis[k] = a.z[k], gXAxis[k] = a.x[k];
    return Placement::kGiven;
  };
  const double levels[3] = {2, 4, 8};
  int bestOrder = 0, bestPlacement = 0, bestLevel = 0;
  int32_t bestMask = 0;
  // Groups that did not hold, with the frame they were tried in: attempts that end in the same
  // group and nearly the same frame are not refined again.
  struct Tried {
    int32_t mask;
    Mat frame;
    double shift[3];
  };
  std::vector<Tried> failed;
  auto triedBefore = [&](int32_t mask) {
    for (const Tried &t : failed) {
      if (t.mask != mask) continue;
      double d = 0;
      for (int r = 0; r < 3; ++r) {
        for (int q = 0; q < 3; ++q) d = std::max(d, std::fabs(t.frame[r][q] - S4r[r][q]));
        d = std::max(d, std::fabs(t.shift[r] - Shift[r]) / (10 * eps));
      }
      if (d < 1e-3) return true;
    }
    return false;
  };
  // The outcome of the best attempt so far (at first the first attempt's frame, where C1 is
  // placed when nothing holds): its refined frame, the cube turn of its class operations and
  // its elements.
  struct Outcome {
    Mat frame, cube;
    double shift[3];
    int32_t mask;
    int32_t elements[20];
  } best{};
  auto keep = [&] {
    std::memcpy(best.frame, S4r, sizeof(Mat)), std::memcpy(best.cube, sCube, sizeof(Mat));
    std::memcpy(best.shift, Shift, sizeof Shift), std::memcpy(best.elements, iElem, sizeof iElem);
    best.mask = ElementMask;
  };
  // Nothing exceeds a linear group or Ih (order 120): once one holds, the rest are skipped.
  for (int p = 0; p < attempts && bestOrder < 120; ++p)
    for (int l = 0; l < 3 && bestOrder < 120; ++l) {
      gImage = levels[l] * eps;
      fMolSym = 0;
      SearchOnce(place(p));
      if (p == 0 && l == 0) keep();
      const int32_t found = ElementMask;
      const std::vector<int32_t> masks = fMolSym ? std::vector<int32_t>{found} : SubgroupMasks(found);
      for (int32_t mask : masks) {
        if (!fMolSym || mask != found) InitializePointGroups(mask);
        const int candidate = !fMolSym ? 0 : Symmetry.nLinear > 0 ? 1000 : Symmetry.nOrder;
        if (candidate <= bestOrder) break;
        if (triedBefore(mask)) continue;
        Mat refined;
        double refinedShift[3];
        const int order = VerifyGroup(false, &refined, refinedShift);
        if (order == 0) {
          failed.push_back({mask, {}, {Shift[0], Shift[1], Shift[2]}});
          std::memcpy(failed.back().frame, S4r, sizeof(Mat));
        }
        if (order > bestOrder) {
          bestOrder = order, bestPlacement = p, bestLevel = l, bestMask = mask;
          keep();
          std::memcpy(best.frame, refined, sizeof(Mat)), std::memcpy(best.shift, refinedShift, sizeof refinedShift);
          break;
        }
      }
    }
  debug = savedDebug;
  // The debugging listing shows the winning attempt's lines.
  if (debug) {
    fMolSym = 0;
    gImage = levels[bestLevel] * eps;
    SearchOnce(place(bestPlacement));
    if (bestOrder > 0) {
      InitializePointGroups(bestMask);
      VerifyGroup(true);
    }
  }
  iError = savedError;
  std::memcpy(S4r, best.frame, sizeof(Mat)), std::memcpy(sCube, best.cube, sizeof(Mat));
  std::memcpy(Shift, best.shift, sizeof Shift), std::memcpy(iElem, best.elements, sizeof iElem);
  ElementMask = best.mask;
  InitializePointGroups(bestOrder > 0 ? bestMask : 0);  // C1 when no group holds
  // The class operations are checked against the same images a symmetric geometry within the
  // deviation allows.
  gImage = 2 * eps * (1 + 1e-9);
}

void FormOperationMatrices() {
  for (SymmetryAtom &a : AtomCoord) a.x -= Shift[0], a.y -= Shift[1], a.z -= Shift[2];
  AlignMolecularAxes(1);
  const int C = Symmetry.nClasses;
  BuildClassMatrices();
  gMiss = 0;
  for (int k = 2; k <= C; ++k) {
    CheckSymmetricOperation(k);
    Symmetry.rows[k - 1].nUnmoved = iEqual;
    if (!iElem[k - 1]) iError = 5;
  }
  SymmetryMiss = gMiss / SymmetryLengthScale;
  AlignMolecularAxes(-1);
  for (SymmetryAtom &a : AtomCoord) a.x += Shift[0], a.y += Shift[1], a.z += Shift[2];
  if (!debug) return;
  SymmetryDebug("FormOperationMatrices");
  for (const SymmetryRow &row : Symmetry.rows) SymmetryDebugRow(row);
}
