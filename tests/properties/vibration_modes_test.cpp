// The normal-mode analysis on model force fields whose answers are known: pair springs at their
// rest lengths (translation and rotation invariant), so the shifted projector, the
// diagonalisation, the shift removal, the frequencies and the intensities can be checked against
// closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/properties/vibrations.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

struct ModelAtom {
  double x, y, z, mass, charge;
};
struct Spring {
  int a, b;
  double k;  // mdyn/A
};

double Frequency(double lambda) { return std::sqrt(lambda * 6.02252e28) * 5.3088375e-12; }

class NormalModes : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVibrationState();
    ResetSpectraState();
    ResetMoleculeState();
    ComputeInfo = ComputeInfoRecord{};
    QuantumInfo = QuantumInfoRecord{};
    ComputeInfo.nCalType = 4;
    extra->method = 4;
  }

  // Places the atoms, sizes the counts as the driver does and forms the unweighted force matrix
  // of the springs and the dipole derivatives of fixed point charges (Debye/A).
  void Build(const std::vector<ModelAtom> &atoms, const std::vector<Spring> &springs) {
    const int n = static_cast<int>(atoms.size());
    natoms = SelectedAtoms = n;
    atom.assign(static_cast<size_t>(n), AtomRecord{});
    datom.assign(3 * static_cast<size_t>(n), 0.0);
    task->indexreal.clear();
    for (int i = 0; i < n; ++i) {
      atom[static_cast<size_t>(i)].atnum = 1;
      atom[static_cast<size_t>(i)].mass = atoms[static_cast<size_t>(i)].mass;
      datom[3 * static_cast<size_t>(i)] = atoms[static_cast<size_t>(i)].x;
      datom[3 * static_cast<size_t>(i) + 1] = atoms[static_cast<size_t>(i)].y;
      datom[3 * static_cast<size_t>(i) + 2] = atoms[static_cast<size_t>(i)].z;
      task->indexreal.push_back(i + 1);
    }
    task->iatbegin = 1;
    task->iatend = n;
    MaxLocalAtoms = n;
    T = TotalCoords = LocalCoords = CoordEnd = MaxLocalCoords = 3 * n;
    CoordBegin = 1;
    TotalOrbitals = 4;
    F.assign(static_cast<size_t>(T * T), 0.0);
    for (const Spring &s : springs) {
      const double *ra = &datom[3 * static_cast<size_t>(s.a)], *rb = &datom[3 * static_cast<size_t>(s.b)];
      double u[3] = {rb[0] - ra[0], rb[1] - ra[1], rb[2] - ra[2]};
      const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      for (double &v : u) v /= len;
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) {
          const double f = s.k * u[p] * u[q];
          F[static_cast<size_t>((3 * s.a + p) * T + 3 * s.a + q)] += f;
          F[static_cast<size_t>((3 * s.b + p) * T + 3 * s.b + q)] += f;
          F[static_cast<size_t>((3 * s.a + p) * T + 3 * s.b + q)] -= f;
          F[static_cast<size_t>((3 * s.b + p) * T + 3 * s.a + q)] -= f;
        }
    }
    D.assign(4 * static_cast<size_t>(T), 0.0);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) D[static_cast<size_t>(4 * (3 * i + c) + c)] = 4.80320 * atoms[static_cast<size_t>(i)].charge;
  }

  // Weighting, projection, diagonalisation and analysis as the driver runs them.
  void Analyse() {
    weighted = F;
    FormMyWeightedForceMatrix(weighted.data(), D.data());
    std::vector<double> work = weighted;
    std::vector<double> spaces(7 * static_cast<size_t>(T));
    Frame(work.data(), rMomentOfInertia, 1, spaces.data());
    vector.assign(static_cast<size_t>(T * T), 0.0);
    IRResults.assign(static_cast<size_t>(T), IRModeRecord{});
    lambda.assign(static_cast<size_t>(T), 0.0);
    std::vector<int32_t> eigmap(static_cast<size_t>(T));
    FormMyFrequency(work.data(), vector.data(), lambda.data(), eigmap.data());
    eigenvalues = lambda;
    NormalCoordinateAnalysis(vector.data(), lambda.data(), eigmap.data(), D.data(), rMomentOfInertia, spaces.data());
  }

  int T = 0;
  std::vector<double> F, D, weighted, lambda, eigenvalues;
};

TEST_F(NormalModes, DiatomicSpringGivesItsClosedFormFrequencyAndFiveNearZeroModes) {
  // A spring along a slanted direction, so the principal frame is not the input frame.
  const double d[3] = {0.3, -0.5, 0.7};
  const double len = std::sqrt(0.83), s = 0.92 / len;
  Build({{0.1, 0.2, 0.3, 1.00783, 0.4}, {0.1 + s * d[0], 0.2 + s * d[1], 0.3 + s * d[2], 18.99840, -0.4}},
        {{0, 1, 9.0}});
  Analyse();
  EXPECT_EQ(NumTRModes, 5);
  const double mu = 1.00783 * 18.99840 / (1.00783 + 18.99840);
  EXPECT_NEAR(IRResults[0].rFrequency, Frequency(9.0 / mu), 1e-6 * Frequency(9.0 / mu));
  for (int k = 1; k < T; ++k) EXPECT_LT(std::fabs(IRResults[static_cast<size_t>(k)].rFrequency), 1.0) << k;
  // Translations carry no dipole change for a neutral pair of charges.
  for (int k = 1; k <= 3; ++k) EXPECT_LT(IRResults[static_cast<size_t>(k)].rIntensity, 1e-12) << k;
  // The stretch moves the dipole along the bond: |dmu/dQ| = q e / sqrt(mu), in Debye/(A amu^1/2).
  const double expected = 4.80320 * 0.4 / std::sqrt(mu);
  EXPECT_NEAR(IRResults[0].rIntensity, 18.354488 * expected * expected, 1e-9 * IRResults[0].rIntensity);
  EXPECT_EQ(rMomentOfInertia[0], 0.0);
  EXPECT_NEAR(rMomentOfInertia[1], 16.8576522 / (mu * 0.92 * 0.92), 1e-8);  // the tensor seeds
}

TEST_F(NormalModes, BentTriatomicKeepsTheTraceAndSortsTranslationsBeforeRotations) {
  Build({{0, 0, 0.12, 15.99491, -0.6}, {0, 0.755, -0.475, 1.00783, 0.3}, {0.0, -0.755, -0.475, 1.00783, 0.3}},
        {{0, 1, 8.0}, {0, 2, 8.0}, {1, 2, 0.7}});
  Analyse();
  ASSERT_EQ(NumTRModes, 6);
  const int M = T - 6;
  double trace = 0, sum = 0;
  for (int i = 0; i < T; ++i) trace += weighted[static_cast<size_t>(i * T + i)];
  for (int k = 0; k < M; ++k) {
    const double nu = IRResults[static_cast<size_t>(k)].rFrequency;
    EXPECT_GT(nu, 100.0);
    if (k > 0) {
      EXPECT_GE(nu, IRResults[static_cast<size_t>(k - 1)].rFrequency);
    }
    sum += eigenvalues[static_cast<size_t>(k)];
  }
  EXPECT_NEAR(sum, trace, 1e-8 * trace);
  for (int k = M; k < T; ++k) EXPECT_LT(std::fabs(IRResults[static_cast<size_t>(k)].rFrequency), 1.0) << k;
  for (int k = M; k < M + 3; ++k) EXPECT_LT(IRResults[static_cast<size_t>(k)].rIntensity, 1e-12) << k;
  // The mode vectors named by the records are orthonormal.
  for (int a = 0; a < T; ++a)
    for (int b = 0; b < T; ++b) {
      const double *va = &vector[static_cast<size_t>(IRResults[static_cast<size_t>(a)].nModeIndex * T)];
      const double *vb = &vector[static_cast<size_t>(IRResults[static_cast<size_t>(b)].nModeIndex * T)];
      double dot = 0;
      for (int i = 0; i < T; ++i) dot += va[i] * vb[i];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-9) << "modes " << a << ", " << b;
    }
  // The rotational constants are those of the principal moments, largest first.
  EXPECT_GT(rMomentOfInertia[0], rMomentOfInertia[1]);
  EXPECT_GT(rMomentOfInertia[1], rMomentOfInertia[2]);
}

TEST_F(NormalModes, NegativeEigenvalueGivesANegativeFrequencyThatSortsFirst) {
  // A spring with a negative constant makes the stretch unstable.
  Build({{0, 0, 0, 12.0, 0}, {0, 0, 1.2, 12.0, 0}, {0, 1.1, 0, 1.0, 0}}, {{0, 1, -0.5}, {0, 2, 5.0}, {1, 2, 0.3}});
  Analyse();
  EXPECT_LT(IRResults[0].rFrequency, 0.0);
  EXPECT_NEAR(IRResults[0].rFrequency, -Frequency(-eigenvalues[0]), 1e-9 * std::fabs(IRResults[0].rFrequency));
}

TEST(ZeroPoint, CountsRealVibrationsOnly) {
  const double nu[] = {-300.0, 1000.0, 2000.0, 0.5};
  EXPECT_DOUBLE_EQ(ZeroPointEnergy(nu, 3), 0.0014295718 * 3000.0);
  EXPECT_NEAR(ZeroPointEnergy(nu + 1, 1), 1.4295718, 1e-12);
}

TEST(VibrationTask, SplitsTheCoordinatesInTwoHalves) {
  LocalCoords = 9;
  CoordBegin = 1;
  MaxLocalCoords = 15;
  vibrationtask();
  EXPECT_EQ(myjob->m, 9);
  EXPECT_EQ(myjob->mb, 4);
  EXPECT_EQ(myjob->ma, 5);
  EXPECT_EQ(myjob->indexb, CoordBegin + 5);
  EXPECT_EQ(myjob->vboff, 15);
  EXPECT_EQ(myjob->vaoff, 16);
}

TEST_F(NormalModes, PairForceConstantsAndWeights) {
  Build({{0, 0, 0, 4.0, 0}, {0, 0, 1.0, 9.0, 0}}, {{0, 1, 2.0}});
  std::vector<double> K(4);
  QuantumInfo.PrintLevel = 10;  // no table
  FormMyForceConstant(F.data(), K.data());
  // Each block is +-2 along z: half the root of the squared sum.
  for (double k : K) EXPECT_DOUBLE_EQ(k, 1.0);
  std::vector<double> W = F;
  std::vector<double> Dw(4 * 6, 1.0);
  FormMyWeightedForceMatrix(W.data(), Dw.data());
  EXPECT_DOUBLE_EQ(W[2 * 6 + 5], -2.0 / 6.0);  // 1 / sqrt(4 * 9)
  EXPECT_DOUBLE_EQ(W[5 * 6 + 5], 2.0 / 9.0);
  EXPECT_DOUBLE_EQ(Dw[4 * 3 + 0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(Dw[0], 0.5);          // 1 / sqrt(4)
  EXPECT_DOUBLE_EQ(Dw[3], 1.0);          // fourth entries stay
  EXPECT_DOUBLE_EQ(Dw[4 * 3 + 3], 1.0);
}

TEST_F(NormalModes, ReuseWithoutAKeptMatrixIsRefused) {
  Build({{0, 0, 0, 4.0, 0}, {0, 0, 1.0, 9.0, 0}}, {{0, 1, 2.0}});
  QuantumInfo.fRecalculate = 0;
  EXPECT_FALSE(RunInErrorFrame("vib", __LINE__, [] { VibrationAnalysis(); }));
  EXPECT_EQ(IRResults.size(), 0u);
}

}  // namespace
