// How far a normal mode's characters may stray from a row of the character table and still take
// its label. A water in C2v has two totally symmetric modes, s (stretch) and a (bend), and one
// antisymmetric stretch b, which C2 and one of the mirror planes turn into -b. The mode
// cos(t) s + sin(t) b (s and b orthogonal and normalised) has the character
// cos^2 t - sin^2 t = 1 - 2 sin^2 t under those two classes and 1 under the others: it lies
// d = 2 sin^2 t from the totally symmetric row under two classes. Beside two pure totally
// symmetric modes no set of modes holds two symmetries, so nothing but the tolerance on d decides
// whether it is labelled: just within 0.3 it takes the label of the symmetric modes; just beyond,
// it stays unlabelled and the labelling reports an error.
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
  std::string mixed, bend, stretch;
  int error;
};

// The labels of the modes (mixed, bend, symmetric stretch) of water in the xy plane with its C2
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
  const Vec bend = Normalised({0, 0.4, 0, -hy / r, hx / r, 0, hy / r, hx / r, 0});
  const double t = std::asin(std::sqrt(d / 2));
  std::vector<double> modes(81, 0.0);
  for (int k = 0; k < 9; ++k) {
    modes[static_cast<size_t>(k)] = std::cos(t) * s[static_cast<size_t>(k)] + std::sin(t) * b[static_cast<size_t>(k)];
    modes[static_cast<size_t>(9 + k)] = bend[static_cast<size_t>(k)];
    modes[static_cast<size_t>(18 + k)] = s[static_cast<size_t>(k)];
  }
  TotalCoords = 9;
  NumOnBoundary = 0;
  IRResults.assign(9, IRModeRecord{});
  for (int k = 0; k < 9; ++k) IRResults[static_cast<size_t>(k)].nModeIndex = k;
  FormSymmetryLabels(0, nullptr, 0, modes.data(), 1, 0, 0);
  auto label = [](int k) { return std::string(IRResults[static_cast<size_t>(k)].szSymLabel, 4); };
  return {label(0), label(1), label(2), iError};
}

TEST(ModeLabels, ACharacterWithinTheToleranceOfARowTakesItsLabelAndOneBeyondItNone) {
  const Labels pure = LabelsAt(0);
  ASSERT_EQ(pure.error, 0);
  ASSERT_EQ(pure.mixed, pure.bend);
  ASSERT_EQ(pure.stretch, pure.bend);
  const struct {
    double d;
    bool labelled;
  } cases[] = {{0.1, true}, {0.29, true}, {0.31, false}, {0.6, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d);
    const Labels l = LabelsAt(c.d);
    EXPECT_EQ(l.bend, pure.bend);
    EXPECT_EQ(l.stretch, pure.bend);
    EXPECT_EQ(l.mixed == pure.bend, c.labelled) << "'" << l.mixed << "'";
    EXPECT_EQ(l.error, c.labelled ? 0 : 99);
  }
}

}  // namespace
