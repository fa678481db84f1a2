// The Hessians of eigenvector following: the empirical force constants on the Z-matrix, the
// finite-difference Hessian on model potentials with analytic second derivatives, and the
// diagonalisation with translations and rotations shifted to the end of the spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/util/error.hpp"
#include "motion/ef_geometry.hpp"
#include "motion/motion_model.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"

namespace {

using ef_test::PlacedAtom;
using ef_test::PlaceMolecule;
using ef_test::BuildZMatrix;
using motion_test::gModel;

// ---------------------------------------------------------------------------------------------
// Empirical force constants
// ---------------------------------------------------------------------------------------------

const double kAng = 627.509551577 * 1.3;

// One row of the table: the atoms, the settings to run them with, and the diagonal expected in
// Z-matrix order, that is bond, then bond and angle, then bond, angle and torsion. Two, three and
// four atoms therefore give 1, 3 and 6 entries.
struct EmpiricalCase {
  std::string name;
  std::vector<PlacedAtom> atoms;
  int method;
  // Copied into fValenceForceField: with 0 the rows expect 1000 for a bond and 500 for an angle,
  // with 1 constants that depend on the elements and the bond length.
  int valence;
  std::vector<double> diagonal;  // expected; NAN: any value other than the plain constants
};

// Each row isolates one choice of constant. The position of the hydrogen matters: at either end of
// an angle it gives 0.160 * kAng, while a hydrogen at the vertex still gives the heavy-atom value
// 0.250 * kAng. Bromine and the capping atom fall back to the plain constants for their own bonds
// and angles.
TEST(EmpiricalHessian, PlainAndValenceForceFieldConstants) {
  const double ch = 1014.1411816561648;  // C-H at 1.09 A, rows (1,2), B = 0.352
  const std::vector<EmpiricalCase> cases = {
      {"two atoms, plain", {{6, 0, 0, 0}, {8, 0.3, 1.1, 0.2}}, 4, 0, {1000.0}},
      {"water, plain", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}}, 4, 0, {1000.0, 1000.0, 500.0}},
      {"C-H, NDDO", {{6, 0, 0, 0}, {1, 1.09, 0, 0}}, 4, 1, {ch}},
      {"C-H, CNDO in bohr", {{6, 0, 0, 0}, {1, 0, 2.06, 0}}, 1, 1, {567.7788133780592}},
      {"hydrogen at the moving end", {{6, 0, 0, 0}, {8, 1.2, 0, 0}, {1, -0.5, 0.9, 0}}, 4, 1, {NAN, NAN, 0.160 * kAng}},
      {"hydrogen only at the vertex", {{6, 0, 0, 0}, {1, 1.09, 0, 0}, {8, 1.6, 0.95, 0}}, 4, 1, {ch, NAN, 0.250 * kAng}},
      {"hydrogen at the far end", {{1, 0, 0, 0}, {6, 1.09, 0, 0}, {8, 2.3, 0.3, 0}}, 4, 1, {ch, NAN, 0.160 * kAng}},
      {"heavy atoms", {{6, 0, 0, 0}, {7, 1.3, 0, 0}, {8, 1.8, 1.1, 0}}, 4, 1, {NAN, NAN, 0.250 * kAng}},
      {"H-C-C-H torsion",
       {{6, 0, 0, 0}, {6, 1.54, 0, 0}, {1, 0, 1.09, 0}, {1, 1.54, 0, 1.09}},
       4,
       1,
       {NAN, ch, 0.160 * kAng, ch, 0.160 * kAng, 54.53256781253992}},
      {"bromine takes the plain constants",
       {{35, 0, 0, 0}, {6, 1.94, 0, 0}, {8, 2.6, 1.1, 0}, {1, 3.5, 1.5, 0.3}},
       4,
       1,
       {1000.0, NAN, 500.0, NAN, 0.160 * kAng, 200.0}},
      {"capping hydrogen counts beyond argon", {{6, 0, 0, 0}, {1, 1.09, 0, 0, -1}}, 4, 1, {1000.0}},
  };
  for (const EmpiricalCase &c : cases) {
    SCOPED_TRACE(c.name);
    PlaceMolecule(c.atoms, c.method);
    // Must follow PlaceMolecule, which replaces QuantumInfo with a fresh record and would wipe the
    // flag.
    QuantumInfo.fValenceForceField = c.valence;
    BuildZMatrix();
    // Read after BuildZMatrix, because the count belongs to the Z-matrix just built. The assertion
    // below keeps the loops from indexing past the expected diagonal.
    const int n = nFreedoms;
    ASSERT_EQ(n, static_cast<int>(c.diagonal.size()));
    // The fill of -1 makes an element that EmpiricalHessian leaves unwritten fail, since
    // off-diagonals must be exactly 0 and diagonals positive.
    std::vector<double> F(static_cast<size_t>(n * n), -1.0);
    EmpiricalHessian(F.data());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double v = F[static_cast<size_t>(i * n + j)];
        if (i != j) {
          EXPECT_EQ(v, 0.0);
        } else if (std::isnan(c.diagonal[static_cast<size_t>(i)])) {
          // A NAN row pins no number: it asks for a positive constant that is neither the plain
          // bond value nor the plain angle value, so a silent fallback is still caught.
          EXPECT_GT(v, 0.0) << i;
          EXPECT_NE(v, 1000.0) << i;
          EXPECT_NE(v, 500.0) << i;
        } else {
          EXPECT_NEAR(v, c.diagonal[static_cast<size_t>(i)], 1e-9 * std::fabs(v)) << i;
        }
      }
  }
}

// Checks the fallback with exact equality, because the plain constant should be taken over as it
// is and not computed.
TEST(EmpiricalHessian, BondsInsideThePoleOfTheStretchFormulaTakeThePlainConstant) {
  // 0.15 A is below the C-C B of 1.085 bohr: the formula's constant would be negative.
  PlaceMolecule({{6, 0, 0, 0}, {6, 0.15, 0, 0}});
  QuantumInfo.fValenceForceField = 1;
  BuildZMatrix();
  // Two atoms have a single internal coordinate, so one double is the whole 1 x 1 matrix. It
  // starts at 0 so that an unwritten result fails.
  double F = 0;
  EmpiricalHessian(&F);
  EXPECT_EQ(F, 1000.0);
}

// ---------------------------------------------------------------------------------------------
// Finite-difference Hessian
// ---------------------------------------------------------------------------------------------

// Morse pairs between every two atoms: E = sum D (1 - exp(-a (r - r0)))^2, with the analytic
// Cartesian Hessian f'' e e^T + f'/r (1 - e e^T) per pair.
struct Morse {
  // The curvature at the minimum is 2 D a^2 = 2 * 100 * 4 = 800, which sets the size of the
  // Hessian elements that the tolerances below are measured against.
  double D = 100.0, a = 2.0, r0 = 1.5;
  double Energy(const std::vector<double> &x, int n) const {
    double e = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const double t = 1 - std::exp(-a * (Distance(x, i, j) - r0));
        e += D * t * t;
      }
    return e;
  }
  static double Distance(const std::vector<double> &x, int i, int j) {
    double s = 0;
    for (int c = 0; c < 3; ++c) s += (x[3 * i + c] - x[3 * j + c]) * (x[3 * i + c] - x[3 * j + c]);
    return std::sqrt(s);
  }
  // Returns the full row-major 3n x 3n matrix. No two atoms may coincide, because the pair
  // distance is a divisor.
  std::vector<double> Hessian(const std::vector<double> &x, int n) const {
    const int T = 3 * n;
    std::vector<double> H(static_cast<size_t>(T * T), 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const double r = Distance(x, i, j), q = std::exp(-a * (r - r0));
        // First and second derivative of the pair energy by r. At r = r0, q is 1, so d1 = 0 and d2
        // = 800; beyond r0 + ln 2 / a, about 1.85, q drops below 1/2 and d2 turns negative.
        const double d1 = 2 * D * a * q * (1 - q), d2 = 2 * D * a * a * q * (2 * q - 1);
        double e[3];
        for (int c = 0; c < 3; ++c) e[c] = (x[3 * i + c] - x[3 * j + c]) / r;
        for (int p = 0; p < 3; ++p)
          for (int s = 0; s < 3; ++s) {
            // The comparison p == s serves as the unit matrix, 1 on the diagonal and 0 elsewhere.
            const double k = d2 * e[p] * e[s] + d1 / r * ((p == s) - e[p] * e[s]);
            // The pair energy depends on the difference of the two positions alone, so the block
            // enters with plus on both atoms' own blocks and with minus on the two cross blocks.
            // Each row then sums to zero, as a common shift of all atoms requires.
            H[(3 * i + p) * T + 3 * i + s] += k;
            H[(3 * j + p) * T + 3 * j + s] += k;
            H[(3 * i + p) * T + 3 * j + s] -= k;
            H[(3 * j + p) * T + 3 * i + s] -= k;
          }
      }
    return H;
  }
};

// Runs CompHessianXYZ on the model potential. A test builds the model, sets the coordinate counts
// and convergence, and calls ModelScf so that the gradient of the undisplaced geometry is in
// place; Run then computes the matrix and counts the SCF calls it took.
class FiniteDifferenceHessian : public motion_test::MotionModel {
 protected:
  // Gives this process the whole coordinate range, 1-based and inclusive. Run takes its array
  // sizes from TotalCoords, so this has to come first.
  void Sizes(int n) {
    TotalCoords = LocalCoords = MaxLocalCoords = CoordEnd = 3 * n;
    CoordBegin = 1;
  }
  // A bent, non-symmetric triatomic on Morse pairs, away from the minimum.
  void MorseTriatomic() {
    Build(3);
    Sizes(3);
    datom = {0.0, 0.0, 0.0, 1.62, 0.05, -0.02, 0.41, 1.38, 0.11};
    // The lambda keeps a pointer to the fixture and reads its morse member, so it is valid only
    // while this test object lives.
    gModel.energy = [this](const std::vector<double> &x) { return morse.Energy(x, 3); };
    motion_test::ModelScf();
  }
  std::vector<double> Run() {
    const size_t T = static_cast<size_t>(TotalCoords);
    // H starts at -1 to expose elements that are not written; the work array holds three values
    // per coordinate.
    std::vector<double> H(T * T, -1.0), work(3 * T);
    // Cleared after the set-up's own SCF, so the count covers just the displaced calculations of
    // CompHessianXYZ.
    gModel.calls = 0;
    CompHessianXYZ(H.data(), work.data());
    return H;
  }
  Morse morse;
};

// The potential is quadratic, so its gradient is linear and forward and central differences agree
// up to rounding. The scheme used therefore shows in the number of SCF calls and not in the
// matrix.
TEST_F(FiniteDifferenceHessian, HarmonicWellsForwardAndCentralBySCFConvergence) {
  struct Case {
    double convergence;
    int callsPerCoordinate;
  };
  // The cases bracket the switch: 0.0002 still takes one displacement per coordinate, 0.0001
  // already takes two.
  for (const Case c : {Case{0.001, 1}, Case{0.0002, 1}, Case{0.0001, 2}, Case{1e-6, 2}}) {
    Build(4, 1);
    Sizes(4);
    QuantumInfo.rConvergence = c.convergence;
    motion_test::ModelScf();
    const std::vector<double> g0 = gradient, x0 = datom;
    const std::vector<double> H = Run();
    // Three of the four atoms are displaced, giving 9 coordinates and 9 or 18 calls. That leaves
    // no call for the undisplaced point, whose gradient must be present beforehand.
    EXPECT_EQ(gModel.calls, 9 * c.callsPerCoordinate) << c.convergence;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        // The capping atom (last) has neither columns nor gradient: its rows stay zero.
        const double expected = i == j && i < 9 ? gModel.k[i] : 0.0;
        EXPECT_NEAR(H[i * 12 + j], expected, 1e-6) << i << " " << j;
      }
    // Gradient, geometry and convergence limit are shared job state, so they must come back bit
    // for bit for whatever runs next.
    EXPECT_EQ(gradient, g0);
    EXPECT_EQ(datom, x0);
    EXPECT_EQ(QuantumInfo.rConvergence, c.convergence);
  }
}

TEST_F(FiniteDifferenceHessian, AnharmonicPotentialAgainstTheAnalyticHessian) {
  for (const double convergence : {0.001, 1e-5}) {
    MorseTriatomic();
    QuantumInfo.rConvergence = convergence;
    const std::vector<double> analytic = morse.Hessian(datom, 3);
    const std::vector<double> H = Run();
    const bool central = convergence <= 0.0001;
    EXPECT_EQ(gModel.calls, central ? 18 : 9);
    // Along a bond the third and fourth derivatives are about 6 D a^3 and 14 D a^4: forward
    // differences err by h/2 times the first (some 13), central ones by h^2/24 times the second
    // (some 0.03), h being 0.00529167 A.
    const double tolerance = central ? 0.05 : 20.0;
    double worst = 0;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        // Exact equality holds only if both halves of the matrix receive the same averaged number,
        // not two separately rounded ones.
        EXPECT_EQ(H[i * 9 + j], H[j * 9 + i]);
        EXPECT_NEAR(H[i * 9 + j], analytic[i * 9 + j], tolerance) << i << " " << j;
        worst = std::max(worst, std::fabs(H[i * 9 + j] - analytic[i * 9 + j]));
      }
    if (!central) {
      EXPECT_GT(worst, 0.1);  // the two schemes really differ
    }
  }
}

// Repeats the forward scheme by hand and compares it with the result, so the step length and the
// averaging are both pinned, which the wide tolerance of the analytic comparison cannot do.
TEST_F(FiniteDifferenceHessian, ForwardColumnsAreAveragedIntoASymmetricMatrix) {
  MorseTriatomic();
  QuantumInfo.rConvergence = 0.01;
  const std::vector<double> g0 = gradient, x0 = datom;
  // The columns by hand: one displaced gradient per coordinate.
  const double h = 0.00529167;
  std::vector<std::vector<double>> C(9);
  for (int i = 0; i < 9; ++i) {
    datom[i] = x0[i] + h;
    motion_test::ModelScf();
    C[i].resize(9);
    for (int j = 0; j < 9; ++j) C[i][j] = (gradient[j] - g0[j]) / h;
    datom = x0;
  }
  // The loop leaves the gradient of the last displaced geometry behind. Without this SCF at x0,
  // Run would subtract the wrong reference gradient.
  motion_test::ModelScf();
  const std::vector<double> H = Run();
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) {
      // The columns of a forward difference are not symmetric on an anharmonic potential, so
      // element (0, 1) is half of C[0][1] + C[1][0].
      const double expected = i == j ? C[i][i] : 0.5 * (C[i][j] + C[j][i]);
      EXPECT_NEAR(H[i * 9 + j], expected, 1e-9) << i << " " << j;
    }
}

// With three atoms the shares are 1/3, 2/3 and 1; the text gives them in whole tens, rounded down,
// hence 30 and 60 rather than 33 and 67.
TEST_F(FiniteDifferenceHessian, StatusLinesReportTheShareOfAtomsDone) {
  MorseTriatomic();
  QuantumInfo.rConvergence = 0.001;
  const std::string log = ef_test::CaptureLog([this] { Run(); });
  EXPECT_EQ(log,
            "Computing the initial Hessian: done 30%.\n"
            "Computing the initial Hessian: done 60%.\n"
            "Computing the initial Hessian: done 100%.\n");
}

// Every displaced SCF must start from the undisplaced densities and run at the tighter limit.
int gDensityMismatches = 0;
// The largest limit seen in any call, so that a single SCF run at a looser limit shows up.
double gSeenConvergence = 0;
// Stands in for the SCF: it compares the densities with the pattern 0.25, 0.5, 0.75 and so on,
// then spoils them, so a caller that does not restore them is caught at its next call. Multiples
// of 0.25 are exact in a double, which makes the plain comparison valid.
int DensityCheckingScf() {
  for (const std::vector<double> *v : {&pa, &pb, &ptot})
    for (size_t i = 0; i < v->size(); ++i)
      if ((*v)[i] != 0.25 * static_cast<double>(i + 1)) ++gDensityMismatches;
  gSeenConvergence = std::max(gSeenConvergence, QuantumInfo.rConvergence);
  // The SCF leaves its own densities behind.
  for (std::vector<double> *v : {&pa, &pb, &ptot})
    for (double &d : *v) d = -3.0;
  return motion_test::ModelScf();
}

TEST_F(FiniteDifferenceHessian, DensitiesAreRestoredBeforeEveryDisplacedCalculation) {
  MorseTriatomic();
  QuantumInfo.nHFMethod = 1;
  QuantumInfo.rConvergence = 0.001;
  for (std::vector<double> *v : {&pa, &pb, &ptot}) {
    v->resize(16);
    for (size_t i = 0; i < v->size(); ++i) (*v)[i] = 0.25 * static_cast<double>(i + 1);
  }
  gDensityMismatches = 0;
  gSeenConvergence = 0;
  // Installed once the densities hold the pattern and the counters are cleared; the set-up called
  // ModelScf directly and so did not pass through the check.
  gComputeSeam.scfiter = DensityCheckingScf;
  Run();
  // Also guards the next check, which would hold trivially if the checking SCF had not run.
  EXPECT_EQ(gModel.calls, 9);
  EXPECT_EQ(gDensityMismatches, 0);
  // The displaced runs use 0.00001 although the job asks for 0.001. The 9 calls show that the
  // choice between forward and central follows the job's own limit, not the tightened one.
  EXPECT_EQ(gSeenConvergence, 0.00001);
  EXPECT_EQ(QuantumInfo.rConvergence, 0.001);
  // The densities are globals, so they are emptied for the tests that follow.
  pa = pb = ptot = {};
}

TEST_F(FiniteDifferenceHessian, NonFiniteGradientEndsTheTaskInsteadOfGivingAHessian) {
  MorseTriatomic();
  QuantumInfo.rConvergence = 0.001;
  const std::vector<double> g0 = gradient, x0 = datom;
  // Coordinate 4 is y of the second atom, 0.05 at the start. The limit of 0.051 lies between that
  // and the displaced 0.0553, so the undisplaced geometry stays finite and its displacement does
  // not.
  const double limit = datom[4] + 0.001;
  gModel.energy = [this, limit](const std::vector<double> &x) { return x[4] > limit ? NAN : morse.Energy(x, 3); };
  std::vector<double> H(81, 0.0), work(27);
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [&] { CompHessianXYZ(H.data(), work.data()); }));
  EXPECT_EQ(ErrorID(), kFatalEmd);
  // The saved state must be put back on the fatal path too, not just after a completed Hessian.
  EXPECT_EQ(gradient, g0);
  EXPECT_EQ(datom, x0);
  EXPECT_EQ(QuantumInfo.rConvergence, 0.001);
}

// ---------------------------------------------------------------------------------------------
// Diagonalisation
// ---------------------------------------------------------------------------------------------

struct Spring {
  // 0-based atom indices.
  int a, b;
  double k;  // kcal/(mol A^2)
};

// Springs at rest: a Hessian that translations and rotations leave at zero.
std::vector<double> SpringHessian(const std::vector<Spring> &springs) {
  const int T = TotalCoords;
  std::vector<double> H(static_cast<size_t>(T * T), 0.0);
  for (const Spring &s : springs) {
    const ef_test::V3 d = ef_test::Sub(ef_test::At(s.b), ef_test::At(s.a));
    const double L = ef_test::Norm(d), e[3] = {d.x / L, d.y / L, d.z / L};
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        // For a spring at its rest length the first derivative is zero, so just the stretch term
        // along the bond remains, without the d1 / r part of Morse::Hessian. That missing part is
        // what would give rotations a non-zero eigenvalue.
        const double f = s.k * e[p] * e[q];
        H[(3 * s.a + p) * T + 3 * s.a + q] += f;
        H[(3 * s.b + p) * T + 3 * s.b + q] += f;
        H[(3 * s.a + p) * T + 3 * s.b + q] -= f;
        H[(3 * s.b + p) * T + 3 * s.a + q] -= f;
      }
  }
  return H;
}

// Mode k occupies elements k * T to k * T + T - 1 of vectors and belongs to values[k].
struct Decomposition {
  std::vector<double> H, vectors, values;
  std::vector<int32_t> map;
};

// Needs PlaceMolecule first, for TotalCoords and the geometry. It works on a copy of H, so the
// caller can still test the eigenpairs against the original matrix; the map starts at -1 to reveal
// entries left unset.
Decomposition Diagonalise(const std::vector<double> &H) {
  const size_t T = static_cast<size_t>(TotalCoords);
  Decomposition d{H, std::vector<double>(T * T), std::vector<double>(T), std::vector<int32_t>(T, -1)};
  DiagonalHessian(d.H.data(), d.vectors.data(), d.values.data(), d.map.data());
  return d;
}

// Each pair is an eigenpair of the original matrix and the vectors are orthonormal.
void ExpectEigenpairs(const std::vector<double> &H, const Decomposition &d) {
  const int T = TotalCoords;
  double scale = 0;
  // The residual is judged relative to the largest element, since the matrices hold values of many
  // hundreds.
  for (double v : H) scale = std::max(scale, std::fabs(v));
  for (int k = 0; k < T; ++k) {
    EXPECT_EQ(d.map[k], k);
    const double *v = &d.vectors[static_cast<size_t>(k * T)];
    for (int i = 0; i < T; ++i) {
      double Hv = 0;
      for (int j = 0; j < T; ++j) Hv += H[i * T + j] * v[j];
      EXPECT_NEAR(Hv, d.values[k] * v[i], 1e-7 * scale) << "mode " << k << " component " << i;
    }
    // Running l up to k covers each pair once and includes the norm at l == k.
    for (int l = 0; l <= k; ++l)
      EXPECT_NEAR(nDot(v, &d.vectors[static_cast<size_t>(l * T)], T), l == k ? 1.0 : 0.0, 1e-8);
  }
}

// The vibrational vectors carry no net translation.
void ExpectNoTranslation(const Decomposition &d, int modes) {
  const int T = TotalCoords;
  for (int k = 0; k < modes; ++k)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // Adds one Cartesian component over all atoms without mass weights, which is the overlap
      // with a uniform shift along that axis.
      for (int i = c; i < T; i += 3) sum += d.vectors[static_cast<size_t>(k * T + i)];
      EXPECT_NEAR(sum, 0.0, 1e-8) << "mode " << k;
    }
}

// Checks order, count and values together: M vibrations ascending, then 6 rigid motions, or 5 for
// a linear molecule, which has no rotation about its own axis. With 9 coordinates that leaves M =
// 3 or 4.
TEST(DiagonalHessian, VibrationsAscendingFirstTranslationsAndRotationsLast) {
  struct Case {
    std::string name;
    std::vector<PlacedAtom> atoms;
    std::vector<Spring> springs;
    int method, trModes;
  };
  const std::vector<Case> cases = {
      {"bent triatomic", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0.05}}, {{0, 1, 900}, {0, 2, 850}, {1, 2, 120}}, 4, 6},
      {"bent triatomic in bohr", {{8, 0, 0, 0}, {1, 1.81, 0, 0}, {1, -0.45, 1.76, 0.1}}, {{0, 1, 900}, {0, 2, 850}, {1, 2, 120}}, 1, 6},
      {"saddle", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0.05}}, {{0, 1, 900}, {0, 2, 850}, {1, 2, -300}}, 4, 6},
      {"linear triatomic", {{8, 0, 0, 0}, {6, 1.16, 0, 0}, {8, 2.32, 0, 0}}, {{0, 1, 1100}, {1, 2, 1100}, {0, 2, 90}}, 4, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlaceMolecule(c.atoms, c.method);
    const std::vector<double> H = SpringHessian(c.springs);
    const Decomposition d = Diagonalise(H);
    EXPECT_EQ(NumTRModes, c.trModes);
    const int T = TotalCoords, M = T - NumTRModes;
    for (int k = 0; k + 1 < M; ++k) EXPECT_LE(d.values[k], d.values[k + 1]);
    for (int k = M; k < T; ++k) EXPECT_NEAR(d.values[k], 0.0, 1e-6);
    double trace = 0, sum = 0;
    for (int i = 0; i < T; ++i) trace += H[i * T + i];
    for (int k = 0; k < M; ++k) sum += d.values[k];
    // The rigid motions add nothing, so the vibrations alone must make up the trace. Each spring
    // contributes 2 k, giving 2 * (900 + 850 + 120) = 3740 for the bent molecule and 2900 for the
    // saddle.
    EXPECT_NEAR(sum, trace, 1e-8 * trace);
    if (c.name == "saddle") {
      EXPECT_LT(d.values[0], -1.0);
    }
    ExpectEigenpairs(H, d);
    ExpectNoTranslation(d, M);
    // The shared w0 must be left with TotalOrbitals entries, 4 here, although the matrix just
    // treated has 9 rows.
    EXPECT_EQ(w0.size(), static_cast<size_t>(TotalOrbitals));

    PackHessianEigens(T, d.values.data(), d.vectors.data(), d.map.data());
    ASSERT_EQ(IRResults.size(), static_cast<size_t>(T));
    for (int k = 0; k < T; ++k) {
      const IRModeRecord &r = IRResults[static_cast<size_t>(k)];
      // The record takes the eigenvalue unchanged, with no conversion to a wavenumber, and the
      // intensities are fixed fillers.
      EXPECT_EQ(r.rFrequency, d.values[k]);
      EXPECT_EQ(r.nModeIndex, k);
      EXPECT_EQ(r.rIntensity, 10.0);
      EXPECT_EQ(r.rIntensityX, 0.0);
      EXPECT_EQ(r.rIntensityY, 0.0);
      EXPECT_EQ(r.rIntensityZ, 0.0);
    }
  }
}

// Four atoms give 12 coordinates: 3 zero modes of the placeholder, 3 vibrations and 6 rigid
// motions, in that order. Spring indices start at 1 because the placeholder is atom 0.
TEST(DiagonalHessian, AtomsWithoutAtomicNumberStayOutOfTheRigidMotions) {
  PlaceMolecule({{0, 2, 2, 2}, {8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0.05}});
  const std::vector<double> H = SpringHessian({{1, 2, 900}, {1, 3, 850}, {2, 3, 120}});
  const Decomposition d = Diagonalise(H);
  ASSERT_EQ(NumTRModes, 6);
  ExpectEigenpairs(H, d);
  const int T = TotalCoords;
  // The placeholder's three coordinates give three zero vibrations of its own; the rigid
  // motions of the real atoms do not touch it.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.values[k], 0.0, 1e-9);
  for (int k = 3; k < 6; ++k) EXPECT_GT(d.values[k], 1.0);
  for (int k = 6; k < T; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.vectors[static_cast<size_t>(k * T + i)], 0.0, 1e-12);
  // Covers the vibrations as well as the rigid motions, so the placeholder's zero modes must not
  // mix into either group, even though the rigid motions share their eigenvalue.
  for (int k = 3; k < T; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.vectors[static_cast<size_t>(k * T + i)], 0.0, 1e-9);
}

}  // namespace

namespace {

// Runs the same molecule without and with debug output and compares the outcomes; the log is
// searched only for landmarks, so its number formats may change.
TEST(EfHessianLogs, DebugOutputLeavesTheResultsAsTheyAre) {
  const std::vector<PlacedAtom> water = {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0.05}};
  const std::vector<Spring> springs = {{0, 1, 900}, {0, 2, 850}, {1, 2, 120}};
  PlaceMolecule(water);
  const Decomposition quiet = Diagonalise(SpringHessian(springs));
  // Placing the molecule again resets the shared state, so both runs start alike.
  PlaceMolecule(water);
  QuantumInfo.fValenceForceField = 1;
  Decomposition loud;
  std::vector<double> F(9), Fx(81);
  const std::string log = ef_test::CaptureLog([&] {
    // Switched on inside the captured body and off again before it ends, so debug output neither
    // reaches other tests nor misses the capture file.
    debug = 1;
    BuildZMatrix();
    // BuildZMatrix has to come before this and the transformation, which both work on the 3
    // internal coordinates it defines; 3 and 9 are the internal and Cartesian dimensions of F and
    // Fx.
    EmpiricalHessian(F.data());
    TransformForceConstFromCarToInt(F.data(), Fx.data(), 3, 9);
    loud = Diagonalise(SpringHessian(springs));
    PackHessianEigens(9, loud.values.data(), loud.vectors.data(), loud.map.data());
    debug = 0;
  });
  for (const char *text : {"Internal Coordinates:", "Total number of freedoms = 3.", "Berny's valence force field is used.",
                           "b-matrix:", "g-matrix inversion:", "Initial Formce Constant Matrix in Cartesian (last):",
                           "Force Constant Matrix (10**5 dynes/cm)", "Hessian eigenvalues (kcal)", "IR Spectrum",
                           "Normal Mode", "Translation", "Rotation"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  // Compared exactly, because printing must not disturb even the last bit of the results.
  EXPECT_EQ(loud.values, quiet.values);
  EXPECT_EQ(loud.vectors, quiet.vectors);
}

}  // namespace
