// Restraint energies and gradients: each kind against differences of its energy, the special
// geometries (tether on its point, target 0, straight and zero angles, planar torsions, targets
// that differ by a full turn), atoms outside the quantum region, the coordinates read, the
// dispatch by kind and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "lib/util/error.hpp"
#include "restraint_records.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/gradient/restraints.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr double kPi = 3.141592653589793;

class Restraints : public ::testing::Test {
 protected:
  // Five atoms; atoms 0 to 3 form the quantum region (task positions 1 to 4), atom 4 lies
  // outside it.
  void SetUp() override {
    natoms = 5;
    atom.assign(5, AtomRecord{});
    datom = {0.1, 0.2, -0.1, 1.3, 0.3, 0.2, 1.9, 1.4, -0.2, 3.1, 1.6, 0.9, -1.0, 0.5, 0.4};
    AtomIndex = {1, 2, 3, 4, -1};
    atom[4].unselected = 1;
    SelectedAtoms = 4;
    task->iatbegin = 1;
    task->iatend = 4;
    task->indexreal = {1, 2, 3, 4};
  }
  void TearDown() override {
    ResetMoleculeState();
    ResetJobArrays();
    ResetResultsState();
    ResetErrorState();
  }

  void Set(std::vector<RestraintRecord> records, int list = -1) {
    for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k) {
      preRestraint[k].clear();
      rgcNumRestraints[k] = 0;
    }
    for (const RestraintRecord &r : records) gradient_test::AppendRestraint(r, list);
  }
  static RestraintRecord Record(int kind, std::vector<int> atoms, double k, double target, double y = 0,
                                double z = 0) {
    return gradient_test::MakeRestraint(kind, std::move(atoms), k, target, y, z);
  }

  // The restraint energy at the current coordinates with a fresh gradient and et.
  double Energy() {
    gradient.assign(3 * static_cast<size_t>(SelectedAtoms), 0.0);
    et = 0.0;
    analytic_gradient::EDRestraint();
    return et;
  }

  void ExpectGradientMatchesEnergy(double tolerance = 1e-6) {
    Energy();
    const std::vector<double> analytic = gradient;
    const double h = 1e-5;
    for (int i = 0; i < SelectedAtoms; ++i)
      for (int c = 0; c < 3; ++c) {
        const size_t q = 3 * static_cast<size_t>(i) + c;
        const double x = datom[q];
        datom[q] = x + h;
        const double plus = Energy();
        datom[q] = x - h;
        const double minus = Energy();
        datom[q] = x;
        EXPECT_NEAR(analytic[q], (plus - minus) / (2 * h), tolerance * std::max(1.0, std::fabs(analytic[q])))
            << "atom " << i << " component " << c;
      }
    Energy();
  }

  // The signed torsion A-B-C-D: positive when, seen along B to C, A-B turns clockwise onto C-D.
  static double Torsion(const double *a, const double *b, const double *c, const double *d) {
    double b1[3], b2[3], b3[3];
    for (int k = 0; k < 3; ++k) {
      b1[k] = b[k] - a[k];
      b2[k] = c[k] - b[k];
      b3[k] = d[k] - c[k];
    }
    auto cross = [](const double *u, const double *v, double *w) {
      w[0] = u[1] * v[2] - u[2] * v[1];
      w[1] = u[2] * v[0] - u[0] * v[2];
      w[2] = u[0] * v[1] - u[1] * v[0];
    };
    auto dot = [](const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    double n1[3], n2[3];
    cross(b1, b2, n1);
    cross(b2, b3, n2);
    return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2));
  }
  double *X(int i) { return &datom[3 * static_cast<size_t>(i)]; }
};

TEST_F(Restraints, EachKindMatchesDifferencesOfItsEnergy) {
  const std::vector<RestraintRecord> cases = {
      Record(kTether, {1}, 4.0, 1.0, -0.5, 0.7), Record(kDistance, {0, 2}, 3.0, 1.2),
      Record(kAngle, {0, 1, 2}, 2.5, 1.9), Record(kTorsion, {0, 1, 2, 3}, 1.5, 0.7),
      Record(kTorsion, {3, 1, 2, 0}, 1.5, -2.9)};
  for (const RestraintRecord &r : cases) {
    SCOPED_TRACE(r.kind);
    Set({r});
    EXPECT_GT(Energy(), 1e-3);
    ExpectGradientMatchesEnergy();
  }
}

TEST_F(Restraints, EnergiesGoToTheirFieldsAndAddUp) {
  Set({Record(kTether, {0}, 2.0, 0.1, 0.2, 0.4), Record(kDistance, {0, 1}, 3.0, 1.0),
       Record(kAngle, {0, 1, 2}, 1.0, kPi / 2), Record(kTorsion, {0, 1, 2, 3}, 1.0, 0.0)});
  ComResults.rTetherRestraintEnergy = 99;  // rewritten, not added to
  const double total = Energy();
  EXPECT_NEAR(ComResults.rTetherRestraintEnergy, 2.0 * 0.25, 1e-12);  // 0.5 A from the point
  const double r = std::sqrt(1.2 * 1.2 + 0.1 * 0.1 + 0.3 * 0.3);
  EXPECT_NEAR(ComResults.rStretchRestraintEnergy, 3.0 * (r - 1.0) * (r - 1.0), 1e-12);
  double u[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = X(0)[k] - X(1)[k];
    w[k] = X(2)[k] - X(1)[k];
  }
  const double theta = std::acos((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) /
                                 std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2])));
  EXPECT_NEAR(ComResults.rBendRestraintEnergy, (theta - kPi / 2) * (theta - kPi / 2), 1e-12);
  const double phi = Torsion(X(0), X(1), X(2), X(3));
  EXPECT_NEAR(ComResults.rTorsionRestraintEnergy, phi * phi, 1e-12);
  EXPECT_NEAR(total, ComResults.rTetherRestraintEnergy + ComResults.rStretchRestraintEnergy +
                         ComResults.rBendRestraintEnergy + ComResults.rTorsionRestraintEnergy,
              1e-12);
}

TEST_F(Restraints, TetherOnItsPointAndDistanceTargetZero) {
  Set({Record(kTether, {2}, 5.0, X(2)[0], X(2)[1], X(2)[2])});
  EXPECT_EQ(Energy(), 0.0);
  for (double g : gradient) EXPECT_EQ(g, 0.0);

  // A target of 0 pulls like a tether between the two atoms, even when they coincide.
  Set({Record(kDistance, {0, 1}, 2.0, 0.0)});
  Energy();
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(gradient[c], 4.0 * (X(0)[c] - X(1)[c]), 1e-12);
    EXPECT_NEAR(gradient[3 + c], -4.0 * (X(0)[c] - X(1)[c]), 1e-12);
  }
  for (int c = 0; c < 3; ++c) X(1)[c] = X(0)[c];
  EXPECT_EQ(Energy(), 0.0);
}

TEST_F(Restraints, CoincidentAtomsStopTheJob) {
  InstallTextSeam();
  for (int c = 0; c < 3; ++c) X(1)[c] = X(0)[c];
  for (const RestraintRecord &r : {Record(kDistance, {0, 1}, 2.0, 1.0), Record(kAngle, {0, 1, 2}, 1.0, 1.0)}) {
    Set({r});
    EXPECT_FALSE(RunInErrorFrame("restraints", __LINE__, [&] { Energy(); }));
    EXPECT_EQ(ErrorID(), 0x6101u);
  }
}

TEST_F(Restraints, StraightAndZeroAnglesStayFinite) {
  // A straight angle at B, then a zero angle (C back on A's side).
  for (double side : {1.0, -1.0}) {
    for (int c = 0; c < 3; ++c) X(2)[c] = X(1)[c] + side * 0.7 * (X(1)[c] - X(0)[c]);
    Set({Record(kAngle, {0, 1, 2}, 2.0, 2.0)});
    const double E = Energy();
    const double theta = side > 0 ? kPi : 0.0;
    EXPECT_NEAR(E, 2.0 * (theta - 2.0) * (theta - 2.0), 1e-6);  // acos near +-1 keeps ~1e-8
    for (double g : gradient) EXPECT_TRUE(std::isfinite(g));
  }
}

TEST_F(Restraints, TorsionTargetsAFullTurnApartAgree) {
  const double phi = Torsion(X(0), X(1), X(2), X(3));
  Set({Record(kTorsion, {0, 1, 2, 3}, 1.0, kPi)});
  const double a = Energy();
  Set({Record(kTorsion, {0, 1, 2, 3}, 1.0, -kPi)});
  EXPECT_NEAR(Energy(), a, 1e-12);
  // A target 2 pi away from the torsion (350 degrees against -10 degrees) costs nothing.
  Set({Record(kTorsion, {0, 1, 2, 3}, 1.0, phi + 2 * kPi)});
  EXPECT_NEAR(Energy(), 0.0, 1e-20);
  Set({Record(kTorsion, {0, 1, 2, 3}, 1.0, phi + 0.3)});
  EXPECT_NEAR(Energy(), 0.09, 1e-12);
}

TEST_F(Restraints, PlanarTorsionsNearZeroUseTheSeriesAndStayContinuous) {
  // A-B-C-D in the xy plane, D turned out of it by phi about the B-C axis.
  datom = {1, 1, 0, 0, 0, 0, 0, -1.5, 0, 1, -1.5, 0, -1.0, 0.5, 0.4};
  const double angles[] = {0.0, 0.05, 0.1, 0.2, -0.08};
  for (double phi : angles) {
    X(3)[0] = std::cos(phi);
    X(3)[1] = -1.5;
    X(3)[2] = std::sin(phi);
    SCOPED_TRACE(phi);
    Set({Record(kTorsion, {0, 1, 2, 3}, 3.0, 0.0)});
    EXPECT_NEAR(Torsion(X(0), X(1), X(2), X(3)), phi, 1e-12);
    EXPECT_NEAR(Energy(), 3.0 * phi * phi, 1e-12);
    for (double g : gradient) EXPECT_TRUE(std::isfinite(g));
    // The series stands for 2 phi / sin(phi) to within phi^4 / 25.
    if (phi != 0.0) ExpectGradientMatchesEnergy(1e-5);
  }
}

TEST_F(Restraints, AtomsOutsideTheQuantumRegion) {
  // Counted in full; the outside atom has no row.
  Set({Record(kDistance, {0, 4}, 2.0, 0.5)});
  const double E = Energy();
  double r2 = 0;
  for (int c = 0; c < 3; ++c) r2 += (X(0)[c] - X(4)[c]) * (X(0)[c] - X(4)[c]);
  EXPECT_NEAR(E, 2.0 * (std::sqrt(r2) - 0.5) * (std::sqrt(r2) - 0.5), 1e-12);
  EXPECT_NE(gradient[0], 0.0);
  ExpectGradientMatchesEnergy();

  // All atoms outside: skipped.
  atom[3].unselected = 1;
  AtomIndex[3] = -1;
  Set({Record(kDistance, {3, 4}, 2.0, 0.5), Record(kTether, {4}, 2.0, 0, 0, 0)});
  EXPECT_EQ(Energy(), 0.0);
  EXPECT_EQ(ComResults.rStretchRestraintEnergy, 0.0);
  EXPECT_EQ(ComResults.rTetherRestraintEnergy, 0.0);
}

TEST_F(Restraints, CurrentCoordinatesAreRead) {
  // The atom records lag behind the working coordinates.
  for (int i = 0; i < natoms; ++i) atom[i].x = atom[i].y = atom[i].z = 7.0;
  Set({Record(kDistance, {0, 1}, 1.0, 0.0)});
  double r2 = 0;
  for (int c = 0; c < 3; ++c) r2 += (X(0)[c] - X(1)[c]) * (X(0)[c] - X(1)[c]);
  EXPECT_NEAR(Energy(), r2, 1e-12);
}

TEST_F(Restraints, RecordsGoByTheirOwnKind) {
  // A torsion record in the tether list is a torsion; an unknown kind is ignored.
  RestraintRecord unknown = Record(kTether, {0}, 1.0, 0.0);
  unknown.kind = 7;
  Set({Record(kTorsion, {0, 1, 2, 3}, 1.0, 0.0), unknown}, 0);
  const double E = Energy();
  EXPECT_GT(E, 0.0);
  EXPECT_EQ(ComResults.rTetherRestraintEnergy, 0.0);
  EXPECT_NEAR(ComResults.rTorsionRestraintEnergy, E, 1e-15);
}

TEST_F(Restraints, AnAtomOutsideTheMoleculeStopsTheJob) {
  InstallTextSeam();
  // The receiver checked one atom for the tether list; the record's own kind names four.
  Set({Record(kTorsion, {0, 1, 2, 9}, 1.0, 0.0)}, 0);
  EXPECT_FALSE(RunInErrorFrame("restraints", __LINE__, [&] { Energy(); }));
  EXPECT_EQ(ErrorID(), 0x6119u);
}

}  // namespace
