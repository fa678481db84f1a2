// How far the operations of the group may carry a normal mode out of its own span and the mode
// still take a label. A water in C2v has the totally symmetric stretch s and the antisymmetric
// stretch b, which C2 and one of the mirror planes turn into -b. The mode
// v = cos(t) s + sin(t) b (s and b orthogonal and normalised) goes under those two classes into
// cos(t) s - sin(t) b, whose overlap with v is 1 - d, d = 2 sin^2 t: the squared norm carried
// out of v's span is 1 - (1 - d)^2. The other two modes (a bend made orthogonal to s, and the
// oxygen moving out of the plane) are pure and orthogonal to s, b and every image of v, so no set
// of modes can take in what v loses: only the allowance of 0.35 on that loss decides whether v
// is labelled, just within it (d = 0.18, loss 0.33) as the totally symmetric modes, just beyond
// it (d = 0.21, loss 0.38) not at all, and then the labelling reports an error.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/properties/symmetry.hpp"

namespace {

using Vec = std::array<double, 9>;  // O, H1, H2: x, y, z each

Vec Normalised(Vec v) {
  double n = 0;
  for (double x : v) n += x * x;
  for (double &x : v) x /= std::sqrt(n);
  return v;
}

struct Labels {
  std::string mixed, bend, outOfPlane;
  int error;
};

// The labels of the modes (mixed, bend, oxygen out of the plane) of water in the xy plane with its C2
// axis along y, the mixed mode d from the totally symmetric row.
Labels LabelsAt(double d) {
  ResetSymmetryState();
  const double hx = 0.757, hy = 0.586, r = std::hypot(hx, hy);
  const double xyz[3][3] = {{0, 0, 0}, {hx, hy, 0}, {-hx, hy, 0}};
  for (int k = 0; k < 3; ++k) {
    SymmetryAtom a;
    a.x = xyz[k][0], a.y = xyz[k][1], a.z = xyz[k][2];
    a.atnum = k == 0 ? 8 : 1;
    a.mass = k == 0 ? 15.995 : 1.008;
    AtomCoord.push_back(a);
  }
  SearchPointGroup();
  EXPECT_EQ(fMolSym, 1);
  FormOperationMatrices();
  // s: each H out along its bond, O along -y; b: H1 out, H2 in, O along x; the bend: each H
  // across its bond in the plane, mirror images of each other, O along y.
  const Vec s = Normalised({0, -0.5, 0, hx / r, hy / r, 0, -hx / r, hy / r, 0});
  const Vec b = Normalised({0.5, 0, 0, hx / r, hy / r, 0, hx / r, -hy / r, 0});
  const Vec rawBend = Normalised({0, 0.4, 0, -hy / r, hx / r, 0, hy / r, hx / r, 0});
  double overlap = 0;
  for (size_t k = 0; k < 9; ++k) overlap += rawBend[k] * s[k];
  Vec bend;
  for (size_t k = 0; k < 9; ++k) bend[k] = rawBend[k] - overlap * s[k];
  bend = Normalised(bend);
  const Vec outOfPlane = {0, 0, 1, 0, 0, 0, 0, 0, 0};
  const double t = std::asin(std::sqrt(d / 2));
  std::vector<double> modes(81, 0.0);
  for (int k = 0; k < 9; ++k) {
    modes[static_cast<size_t>(k)] = std::cos(t) * s[static_cast<size_t>(k)] + std::sin(t) * b[static_cast<size_t>(k)];
    modes[static_cast<size_t>(9 + k)] = bend[static_cast<size_t>(k)];
    modes[static_cast<size_t>(18 + k)] = outOfPlane[static_cast<size_t>(k)];
  }
  TotalCoords = 9;
  NumOnBoundary = 0;
  IRResults.assign(9, IRModeRecord{});
  for (int k = 0; k < 9; ++k) IRResults[static_cast<size_t>(k)].nModeIndex = k;
  FormSymmetryLabels(0, nullptr, 0, modes.data(), 1, 0, 0);
  auto label = [](int k) { return std::string(IRResults[static_cast<size_t>(k)].szSymLabel, 4); };
  return {label(0), label(1), label(2), iError};
}

TEST(ModeLabels, AModeTheOperationsKeepWithinTheAllowanceTakesItsLabelAndOneBeyondItNone) {
  const Labels pure = LabelsAt(0);
  ASSERT_EQ(pure.error, 0);
  ASSERT_EQ(pure.mixed, pure.bend);
  ASSERT_NE(pure.outOfPlane, pure.bend);
  const struct {
    double d;
    bool labelled;
  } cases[] = {{0.1, true}, {0.18, true}, {0.21, false}, {0.6, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d);
    const Labels l = LabelsAt(c.d);
    EXPECT_EQ(l.bend, pure.bend);
    EXPECT_EQ(l.outOfPlane, pure.outOfPlane);
    EXPECT_EQ(l.mixed == pure.bend, c.labelled) << "'" << l.mixed << "'";
    EXPECT_EQ(l.error, c.labelled ? 0 : 99);
  }
}

}  // namespace
