#include "semiempirical/scf/level_shift.hpp"

#include <cmath>
#include <vector>

#include "scf_fixture.hpp"

namespace {

class LevelShift : public OrbitalJob {
 protected:
  void TearDown() override {
    otshift = oshifta = oshiftb = 0.0;
    OrbitalJob::TearDown();
  }
  struct State {
    double a = 0, b = 0, t = 0, max = 0;
    int on = 0, tight = 0, accelerate = 0;
  };
  State Start() {
    State s;
    StartShiftValues(&s.a, &s.b, &s.t, &s.max, &s.on);
    return s;
  }
  void Change(State &s, double E, double Eolder, int h, int converged = 0) {
    ChangeShiftValues(&s.a, &s.b, &s.t, &s.max, E, Eolder, h, &s.tight, converged, 0, &s.accelerate);
  }
};

TEST_F(LevelShift, StartValues) {
  QuantumInfo.nLevelShiftStart = -1;
  State s = Start();
  EXPECT_EQ(s.on, 0);
  EXPECT_EQ(s.a, 0.0);
  QuantumInfo.nLevelShiftStart = 0;
  s = Start();
  EXPECT_EQ(s.on, 1);
  EXPECT_EQ(s.a, 1.0);
  EXPECT_EQ(s.b, 1.0);
  EXPECT_EQ(s.t, -4.44);
  EXPECT_EQ(s.max, 20.0);
}

TEST_F(LevelShift, AdaptationFromTheGapAndTheEnergyTrend) {
  SetOrbitals(4);
  QuantumInfo.nLevelShiftStart = 0;
  QuantumInfo.nIterations = 50;
  molorb->nOccupiedAlpha = 2;
  seigena = {-20.0, -12.0, 3.0, 6.0};  // gap 15
  State s = Start();
  Change(s, -100.0, -99.0, 2);  // falling energy
  EXPECT_DOUBLE_EQ(s.a, 1.0 + (-4.44 + 15.0));
  EXPECT_DOUBLE_EQ(s.t, -4.44 * 1.025);
  EXPECT_EQ(otshift, -4.44);

  // A rise with the shift above 4.5 lowers the bound to 4.5, then to 4.0, and clamps to it;
  // sitting on the bound then raises it by 0.01.
  s = Start();
  Change(s, -99.0, -100.0, 2);
  EXPECT_EQ(s.a, 4.0);
  EXPECT_DOUBLE_EQ(s.max, 4.01);
  EXPECT_DOUBLE_EQ(s.t, -5.44);

  // A shift clamped to its bound raises the bound by 0.01.
  s = Start();
  s.max = 1.0 + (-4.44 + 15.0);
  Change(s, -100.0, -99.0, 2);
  EXPECT_DOUBLE_EQ(s.a, 11.56);
  EXPECT_DOUBLE_EQ(s.max, 11.57);

  // Pulay requested: -8 until the density is tight, then 0.
  QuantumInfo.fAccelerator = 1;
  s = Start();
  Change(s, -100.0, -99.0, 2);
  EXPECT_EQ(s.a, -8.0);
  s.tight = 1;
  Change(s, -100.0, -99.0, 3);
  EXPECT_EQ(s.a, 0.0);

  // Before the start cycle nothing changes; after convergence or past the limit both are 0.
  QuantumInfo.nLevelShiftStart = 3;
  s = Start();
  Change(s, -100.0, -99.0, 4);
  EXPECT_EQ(s.a, 1.0);
  ChangeShiftValues(&s.a, &s.b, &s.t, &s.max, 0, 0, 5, &s.tight, 0, 1, &s.accelerate);
  EXPECT_EQ(s.a, 0.0);
  EXPECT_EQ(s.b, 0.0);
}

// In an unrestricted run both spins follow the same rule with their own gap: two spins in the
// same state get the same shift in every phase (the gap phase, a rise that lowers the bound, the
// tight phase), and spins with different gaps differ by the difference of the gaps.
TEST_F(LevelShift, BothSpinsFollowOneRule) {
  SetOrbitals(4);
  QuantumInfo.nLevelShiftStart = 0;
  QuantumInfo.nIterations = 50;
  QuantumInfo.nHFMethod = 1;
  molorb->nOccupiedAlpha = molorb->nOccupiedBeta = 2;
  seigena = seigenb = {-20.0, -12.0, 3.0, 6.0};  // gap 15 for both
  struct Step {
    double E, Eolder;
    int tight;
    double expected;
  } steps[] = {{-100.0, -99.0, 0, 1.0 + (-4.44 + 15.0)},  // falling: shift + tshift + gap
               {-99.0, -100.0, 0, 4.0},                   // rising: the bound drops to 4
               {-100.0, -99.0, 1, -0.1},                  // tight and falling
               {-99.99, -100.0, 1, 1.0}};                 // tight and rising by less than 1 eV
  for (const Step &st : steps) {
    SCOPED_TRACE(st.expected);
    State s = Start();
    s.tight = st.tight;
    Change(s, st.E, st.Eolder, 2);
    EXPECT_DOUBLE_EQ(s.a, st.expected);
    EXPECT_DOUBLE_EQ(s.b, st.expected);
  }
  seigenb = {-20.0, -13.0, 3.0, 6.0};  // gap 16
  State s = Start();
  Change(s, -100.0, -99.0, 2);
  EXPECT_DOUBLE_EQ(s.b - s.a, 1.0);
}

TEST_F(LevelShift, GapWithoutOccupiedOrEmptyLevels) {
  const double e[3] = {-3.0, -1.0, 2.0};
  EXPECT_EQ(FrontierGap(e, 1, 3), 2.0);
  EXPECT_EQ(FrontierGap(e, 0, 3), 0.0);  // beta set of H
  EXPECT_EQ(FrontierGap(e, 3, 3), 0.0);  // every level occupied (He)
}

// The shift stays inside the arrays for nOcc 0 and nOcc = T; sentinels around the arrays
// must not move.
TEST_F(LevelShift, ShiftStaysInsideTheOrbitalArrays) {
  SetOrbitals(2);
  QuantumInfo.nLevelShiftStart = 0;
  for (int nOcc : {0, 1, 2}) {
    SCOPED_TRACE(nOcc);
    std::vector<double> sorted = {77, -1.0, 1.0, 77}, energies = {77, -1.0, 1.0, 77};
    std::vector<double> F = {-1.0, 0.0, 0.0, 1.0};
    std::vector<double> P = {nOcc >= 1 ? 1.0 : 0.0, 0.0, 0.0, nOcc >= 2 ? 1.0 : 0.0};
    ShiftVirtualOrbitals(sorted.data() + 1, energies.data() + 1, F.data(), P.data(), 0.5, nOcc, 2);
    EXPECT_EQ(sorted[0], 77);
    EXPECT_EQ(sorted[3], 77);
    EXPECT_EQ(energies[0], 77);
    EXPECT_EQ(energies[3], 77);
    // Occupied levels keep their Fock energy, empty ones move down by the shift.
    EXPECT_DOUBLE_EQ(F[0], nOcc >= 1 ? -1.0 : -1.5);
    EXPECT_DOUBLE_EQ(F[3], nOcc >= 2 ? 1.0 : 0.5);
    EXPECT_DOUBLE_EQ(sorted[2], 1.5);
  }
}

}  // namespace
