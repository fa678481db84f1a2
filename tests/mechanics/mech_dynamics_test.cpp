// Molecular dynamics, Langevin dynamics and Monte Carlo on the MM2 force field, run in batch mode
// so that every report lands in the snapshot file, which the tests read back: energy
// conservation of constant-energy runs, the heat bath, reproducible Monte Carlo, the snapshot
// layout field by field, and the refusals of unusable settings.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/sender_fixture.hpp"
#include "mechanics/mech_dynamics.hpp"
#include "mechanics/snapshot_file.hpp"
#include "mechanics/molecule_setup.hpp"
#include "mechanics/term_fixture.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/motion/dynamics.hpp"
#include "semiempirical/motion/random_velocity.hpp"
#include "frame/scratch_dir.hpp"

namespace {

double F64At(const std::string &b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}
int32_t I32At(const std::string &b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// One frame of the snapshot file as read back.
struct Frame {
  std::vector<double> xyz, vel;
  double temperature, potential, kinetic, total, time;
  int32_t finished;
};

class MechDynamics : public mech_test::TermTest {
 protected:
  void SetUp() override {
    TermTest::SetUp();
    ResetRandomState();
    mech::ResetSnapshotState();
    AtomEnergy = {};
    dir_ = testing_support::ScratchPath("mechdyn");
    path_ = (dir_ / "Batch1.snp").string();
    std::snprintf(szSnpPath, sizeof szSnpPath, "%s", path_.c_str());
    ComputeMode = 1;
    ComputeInfo = ComputeInfoRecord{};
    ComputeInfo.nCalType = 2;
    ComputeInfo.nRandomSeed = 12345;
    ComputeInfo.nRefreshCycles = 1;
  }
  void TearDown() override {
    mech::ResetSnapshotState();
    AtomEnergy = {};
    ComputeMode = 0;
    szSnpPath[0] = 0;
    ComputeInfo = ComputeInfoRecord{};
    std::filesystem::remove_all(dir_);
    TermTest::TearDown();
  }
  // Runs one of the three runs as the driver does in batch mode; returns the fatal error id.
  EMD Run(void (*run)()) {
    return FatalOf([&] {
      run();
      mech::EndSnapShots();
    });
  }
  std::string File() const { return mech_test::ReadWhole(path_); }
  // The frames of the file (n atoms each).
  std::vector<Frame> Frames() const {
    const std::string b = File();
    std::vector<Frame> out;
    if (b.size() < 16) return out;
    const size_t n = static_cast<size_t>(I32At(b, 8));
    const size_t header = 16 + 336 + 4 + 120 * n, size = 48 * n + 400;
    for (size_t at = header; at + size <= b.size(); at += size) {
      Frame f;
      for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 3; ++c) {
          f.xyz.push_back(F64At(b, at + 48 * i + 8 * c));
          f.vel.push_back(F64At(b, at + 48 * i + 24 + 8 * c));
        }
      const size_t r = at + 48 * n;
      f.total = F64At(b, r);
      f.temperature = F64At(b, r + 248);
      f.potential = F64At(b, r + 256);
      f.kinetic = F64At(b, r + 264);
      f.time = F64At(b, r + 288);
      f.finished = I32At(b, r + 308);
      out.push_back(f);
    }
    return out;
  }
  static double Mean(const std::vector<double> &v, size_t from) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i) s += v[i];
    return s / static_cast<double>(v.size() - from);
  }
  std::filesystem::path dir_;
  std::string path_;
};

// Constant-energy dynamics conserves potential + kinetic energy. Leapfrog's total energy
// fluctuates by an amount of order h^2 around a constant: halving the step quarters the
// fluctuation, and there is no drift (the mean of the last quarter of the run equals that of the
// first). The same holds for Langevin dynamics without friction, which is velocity Verlet.
TEST_F(MechDynamics, ConstantEnergyRunsConserveTheTotalEnergy) {
  SetUpReference("n-butane");
  for (int calType : {2, 7}) {
    SCOPED_TRACE(calType);
    double spread[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(SetUpMolecule(mech_test::ReferenceMolecule("n-butane")), 0u);
      ComputeInfo.nCalType = calType;
      ComputeInfo.rSimulationTemperature = 300;
      ComputeInfo.rStepSize = k == 0 ? 0.0005 : 0.00025;
      ComputeInfo.rRunTime = 0.2;
      ComputeInfo.nRefreshCycles = k == 0 ? 4 : 8;
      ASSERT_EQ(Run(calType == 2 ? mech::Verlet : mech::Langevin), 0u);
      const std::vector<Frame> f = Frames();
      ASSERT_EQ(f.size(), 101u);
      double kmin = 1e9, kmax = -1e9, emin = 1e9, emax = -1e9;
      std::vector<double> total;
      for (const Frame &x : f) {
        EXPECT_NEAR(x.total, x.potential + x.kinetic, 1e-9);
        kmin = std::min(kmin, x.kinetic), kmax = std::max(kmax, x.kinetic);
        emin = std::min(emin, x.total), emax = std::max(emax, x.total);
        total.push_back(x.total);
      }
      EXPECT_GT(kmax - kmin, 2.0);  // the molecule really moves
      spread[k] = emax - emin;
      EXPECT_LT(spread[k], 0.03 * (kmax - kmin));
      const std::vector<double> first(total.begin(), total.begin() + 25);
      EXPECT_NEAR(Mean(first, 0), Mean(total, 76), 0.25 * spread[k]);
      EXPECT_EQ(f.back().finished, 1);
      EXPECT_NEAR(f.back().time, 0.2, 1e-12);
      // Start temperature: the velocities are scaled to exactly 300 K before the first step.
      EXPECT_NEAR(f.front().temperature, 300, 60);
    }
    EXPECT_NEAR(spread[0] / spread[1], 4.0, 1.0);
  }
}

// With friction the random force of the bath brings molecules at rest to the bath temperature:
// the mean temperature of the second half of 1 ps is 300 K within the statistical spread.
TEST_F(MechDynamics, LangevinBathBringsAMoleculeAtRestToItsTemperature) {
  SetUpReference("n-butane");
  ComputeInfo.nCalType = 7;
  ComputeInfo.rFrictionCoefficient = 20;
  const int n = mech::e_molinfo.natoms;
  std::vector<double> v(3 * n, 0.0);
  LangevinTemp = 300;
  LangevinSeed = 777;
  LangevinInit = 1;
  const double h = 0.0005;
  std::vector<double> temps;
  mech::EDVal();
  for (int step = 0; step < 2000; ++step) {
    mech::UpdateLangevin(0, n, v.data(), h);
    mech::EDVal();
    mech::UpdateLangevin2(0, n, v.data(), h);
    temps.push_back(mech::CalcTemperature(v.data()));
  }
  EXPECT_LT(Mean(temps, 0) , Mean(temps, 1000));  // it warms up from 0 K
  EXPECT_NEAR(Mean(temps, 1000), 300, 45);
}

// The driver's schedule: heating from 100 K to 300 K, then a run coupled to a bath at 300 K.
TEST_F(MechDynamics, HeatingAndBathCouplingReachTheSimulationTemperature) {
  SetUpReference("n-butane");
  ComputeInfo.nCalType = 2;
  ComputeInfo.rStartTemperature = 100;
  ComputeInfo.rSimulationTemperature = 300;
  ComputeInfo.rTemperatureStep = 50;
  ComputeInfo.rHeatTime = 0.05;
  ComputeInfo.rRunTime = 0.25;
  ComputeInfo.fBathCoupling = 1;
  ComputeInfo.rBathRelaxationTime = 0.01;
  ComputeInfo.rStepSize = 0.0005;
  ComputeInfo.nRefreshCycles = 5;
  ASSERT_EQ(Run(mech::Verlet), 0u);
  const std::vector<Frame> f = Frames();
  ASSERT_EQ(f.size(), 121u);
  EXPECT_NEAR(f.front().temperature, 100, 30);
  std::vector<double> t;
  for (const Frame &x : f) t.push_back(x.temperature);
  EXPECT_NEAR(Mean(t, 60), 300, 30);
}

// Monte Carlo with a fixed seed is reproducible move by move; another seed takes other moves.
// At 0 K only downhill moves stand, so the energy never rises, and the reported potential energy
// (a running sum of accepted changes) is the energy of the final geometry.
TEST_F(MechDynamics, MonteCarloWithAFixedSeedIsReproducible) {
  SetUpReference("n-butane");
  struct Outcome {
    int32_t accept, reject;
    std::vector<double> x;
    double potential;
  };
  auto run = [&](int32_t seed, double temperature) {
    ASSERT_EQ(SetUpMolecule(mech_test::ReferenceMolecule("n-butane")), 0u);
    ComputeInfo.nCalType = 8;
    ComputeInfo.nRandomSeed = seed;
    ComputeInfo.rSimulationTemperature = temperature;
    ComputeInfo.rStepSize = 0.05;
    ComputeInfo.rRunTime = 6;
    ComputeInfo.nRefreshCycles = 2;
    ASSERT_EQ(Run(mech::MonteCarlo), 0u);
  };
  auto outcome = [&] { return Outcome{nAccept, nReject, mech::e_molinfo.x, mech::ComResults.rPotentialEnergy}; };
  run(4242, 300);
  const Outcome a = outcome();
  const std::vector<Frame> fa = Frames();
  run(4242, 300);
  const Outcome b = outcome();
  run(999, 300);
  const Outcome c = outcome();
  EXPECT_EQ(a.accept + a.reject, 6 * 14);
  EXPECT_GT(a.accept, 0);
  EXPECT_GT(a.reject, 0);
  EXPECT_EQ(a.accept, b.accept);
  EXPECT_EQ(a.reject, b.reject);
  EXPECT_EQ(a.x, b.x);
  EXPECT_NE(a.x, c.x);
  ASSERT_EQ(fa.size(), 4u);  // sweep 0 and sweeps 2, 4, 6
  EXPECT_EQ(fa.back().finished, 1);
  EXPECT_EQ(fa.back().time, 6);

  // Any seed the front end sends is usable, the most negative one too.
  run(INT32_MIN, 300);
  EXPECT_EQ(nAccept + nReject, 6 * 14);

  run(4242, 0);
  const Outcome cold = outcome();
  const std::vector<Frame> f = Frames();
  for (size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i].potential, f[i - 1].potential);
  EXPECT_LT(f.back().potential, f.front().potential);
  mech::EDVal();
  EXPECT_NEAR(cold.potential, mech::et, 1e-8);
}

// Monte Carlo holds its temperature: at Boltzmann equilibrium each of water's three vibrations
// (nearly harmonic at 300 K) holds kT/2 of potential energy on average, while translations and
// rotations cost none, so the mean energy above the minimum is 3 kT/2 (0.894 kcal/mol at 300 K,
// 0.447 at 150 K). Water starts at its minimum (TINKER's, energy 0 here too).
TEST_F(MechDynamics, MonteCarloSamplesTheBathTemperature) {
  for (double temperature : {150.0, 300.0}) {
    SCOPED_TRACE(temperature);
    LoadMm2();
    ASSERT_EQ(SetUpMolecule(mech_test::TinkerMinimum("water")), 0u);
    ComputeInfo.nCalType = 8;
    ComputeInfo.nRandomSeed = 8086;
    ComputeInfo.rSimulationTemperature = temperature;
    ComputeInfo.rStepSize = 0.03;
    ComputeInfo.rRunTime = 20000;
    ComputeInfo.nRefreshCycles = 10;
    ASSERT_EQ(Run(mech::MonteCarlo), 0u);
    const std::vector<Frame> f = Frames();
    ASSERT_EQ(f.size(), 2001u);
    std::vector<double> e;
    for (const Frame &x : f) e.push_back(x.potential);
    const double want = 1.5 * 0.001987191682600382 * temperature, mean = Mean(e, 200);
    EXPECT_NEAR(mean, want, 0.08 * want);
    const double ratio = double(nAccept) / (nAccept + nReject);
    EXPECT_GT(ratio, 0.2);
    EXPECT_LT(ratio, 0.8);
    mech::Cleanup();
  }
}

// The layout of the snapshot file: 3 atoms and 10 reports give a header of 716 bytes and a file
// of 716 + 10 x (3 x 48 + 400) = 6156 bytes; the header carries the final frame count and period,
// the settings with 0x200 in the calculation type, and the atom records as received.
TEST_F(MechDynamics, SnapshotFileLayoutReadBackFieldByField) {
  SetUpReference("water");
  ComputeInfo.nCalType = 2;
  ComputeInfo.rSimulationTemperature = 200;
  ComputeInfo.rStepSize = 0.0002;
  ComputeInfo.rRunTime = 0.0018;  // 9 steps: reports at steps 0 .. 9
  ComputeInfo.nRefreshCycles = 1;
  const std::vector<double> x0 = mech::e_molinfo.x, y0 = mech::e_molinfo.y;
  ASSERT_EQ(Run(mech::Verlet), 0u);
  EXPECT_EQ(ComputeInfo.nCalType, 2);
  const std::string b = File();
  ASSERT_EQ(b.size(), 6156u);
  EXPECT_EQ(I32At(b, 0), 10);   // frames
  EXPECT_EQ(I32At(b, 4), 716);  // header bytes
  EXPECT_EQ(I32At(b, 8), 3);    // atoms
  EXPECT_EQ(I32At(b, 12), 1);   // period
  EXPECT_EQ(I32At(b, 16), 0x202);
  EXPECT_EQ(F64At(b, 16 + 168), 0.0002);  // rStepSize at +168 of the settings
  EXPECT_EQ(I32At(b, 352), 3);
  for (int i = 0; i < 3; ++i) {
    const size_t r = 356 + 120 * static_cast<size_t>(i);
    EXPECT_EQ(I32At(b, r), i + 1);                       // number
    EXPECT_EQ(I32At(b, r + 4), i == 0 ? 8 : 1);           // element
    EXPECT_EQ(F64At(b, r + 88), mech::atom[i].x);         // x as received
  }
  const std::vector<Frame> f = Frames();
  ASSERT_EQ(f.size(), 10u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f[0].xyz[3 * i], x0[i]);
    EXPECT_EQ(f[0].xyz[3 * i + 1], y0[i]);
  }
  EXPECT_EQ(f[9].xyz[0], mech::e_molinfo.x[0]);
  for (int k = 0; k < 10; ++k) {
    EXPECT_NEAR(f[k].time, 0.0002 * k, 1e-15);
    EXPECT_EQ(f[k].finished, k == 9 ? 1 : 0);
  }
  // The 88 reserved bytes of every results record are zero.
  const size_t last = 716 + 9 * 544 + 144 + 312;
  EXPECT_EQ(b.substr(last, 88), std::string(88, '\0'));
  // Frame velocities are those of the report step, before its update: the first frame carries
  // the start velocities, whose momentum is zero.
  double p[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) p[c] += mech::atom[i].mass * f[0].vel[3 * i + c];
  for (double q : p) EXPECT_NEAR(q, 0, 1e-9);
}

// A refresh period of 0 reports the last step only; ending a file with no frame leaves the
// creation header.
TEST_F(MechDynamics, RefreshPeriodZeroReportsTheLastStepOnly) {
  SetUpReference("water");
  ComputeInfo.rSimulationTemperature = 100;
  ComputeInfo.rStepSize = 0.0005;
  ComputeInfo.rRunTime = 0.005;
  ComputeInfo.nRefreshCycles = 0;
  for (void (*run)() : {mech::Verlet, mech::Langevin, mech::MonteCarlo}) {
    ComputeInfo.nCalType = run == mech::Verlet ? 2 : run == mech::Langevin ? 7 : 8;
    ComputeInfo.rRunTime = ComputeInfo.nCalType == 8 ? 3 : 0.005;  // Monte Carlo counts sweeps
    SCOPED_TRACE(ComputeInfo.nCalType);
    ASSERT_EQ(Run(run), 0u);
    const std::vector<Frame> f = Frames();
    // Langevin always reports its step 0.
    ASSERT_EQ(f.size(), ComputeInfo.nCalType == 7 ? 2u : 1u);
    EXPECT_EQ(f.back().finished, 1);
    EXPECT_EQ(I32At(File(), 12), 0);
  }
  mech::CreateSnapFiles();
  mech::EndSnapShots();
  const std::string b = File();
  EXPECT_EQ(I32At(b, 0), 0);
  EXPECT_EQ(I32At(b, 4), 0);
  EXPECT_EQ(I32At(b, 12), 1);
}

// Unusable settings: a step of 0 or below runs nothing (no evaluation, no frame); a molecule
// whose atoms are all fixed, a non-finite or negative temperature and a snapshot file that cannot
// be written are refused with their texts.
TEST_F(MechDynamics, UnusableSettingsAreRefused) {
  SetUpReference("water");
  ComputeInfo.rSimulationTemperature = 300;
  ComputeInfo.rRunTime = 0.01;
  const std::vector<double> x0 = mech::e_molinfo.x;
  for (double step : {0.0, -0.001, 1e-13}) {
    for (void (*run)() : {mech::Verlet, mech::Langevin, mech::MonteCarlo}) {
      ComputeInfo.rStepSize = step;
      mech::et = 12345;
      ASSERT_EQ(Run(run), 0u);
      EXPECT_EQ(mech::et, 12345);  // never evaluated
      EXPECT_EQ(mech::e_molinfo.x, x0);
      EXPECT_FALSE(std::filesystem::exists(path_));
    }
  }
  ComputeInfo.rStepSize = 0.001;
  ComputeInfo.rSimulationTemperature = std::nan("");
  EXPECT_EQ(Run(mech::Verlet), 0xf223u);
  ComputeInfo.rSimulationTemperature = -1;
  EXPECT_EQ(Run(mech::MonteCarlo), 0xf223u);
  ComputeInfo.rSimulationTemperature = 300;

  std::snprintf(szSnpPath, sizeof szSnpPath, "%s", (dir_ / "no-such-dir" / "Batch1.snp").string().c_str());
  for (void (*run)() : {mech::Verlet, mech::Langevin, mech::MonteCarlo}) EXPECT_EQ(Run(run), mech::kEmdSnapshotFile);

  for (int32_t &f : mech::e_molinfo.fixed) f = 1;
  mech::FreeAtoms = 0;
  for (void (*run)() : {mech::Verlet, mech::Langevin, mech::MonteCarlo}) EXPECT_EQ(Run(run), mech::kEmdAllAtomsFixed);
}

// Fixed atoms keep their place and zero velocity in every run; the temperature is that of the
// free atoms.
TEST_F(MechDynamics, FixedAtomsNeverMove) {
  SetUpReference("n-butane");
  ComputeInfo.rSimulationTemperature = 300;
  ComputeInfo.rStepSize = 0.0005;
  ComputeInfo.rRunTime = 0.01;
  ComputeInfo.rFrictionCoefficient = 5;
  for (int calType : {2, 7, 8}) {
    SCOPED_TRACE(calType);
    ASSERT_EQ(SetUpMolecule(mech_test::ReferenceMolecule("n-butane")), 0u);
    mech::e_molinfo.fixed[0] = mech::e_molinfo.fixed[4] = 1;
    mech::FreeAtoms = mech::e_molinfo.natoms - 2;
    ComputeInfo.nCalType = calType;
    const double x0 = mech::e_molinfo.x[0], z4 = mech::e_molinfo.z[4];
    ASSERT_EQ(Run(calType == 2 ? mech::Verlet : calType == 7 ? mech::Langevin : mech::MonteCarlo), 0u);
    EXPECT_EQ(mech::e_molinfo.x[0], x0);
    EXPECT_EQ(mech::e_molinfo.z[4], z4);
    EXPECT_NE(mech::e_molinfo.x[1], mech::atom[1].x);
    for (const Frame &f : Frames())
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(f.vel[c], 0.0);
        EXPECT_EQ(f.vel[12 + c], 0.0);
      }
  }
  // The temperature of a velocity set divides by the free atoms: one free atom of unit scaled
  // inverse mass moving at 1 A/ps has T = 1 / (3 k) whatever the fixed ones do.
  std::vector<double> v(3 * mech::e_molinfo.natoms, 0.0);
  v[3] = 1;
  const double im = mech::GetScaledInvMass(1);
  EXPECT_NEAR(mech::CalcTemperature(v.data()), 1.0 / im / (12 * 0.005961575047801147), 1e-12);
}

// In a periodic box every dynamics step wraps the atoms back into the box: a water molecule at a
// face, hot enough to cross it, is found inside the box in every frame.
TEST_F(MechDynamics, DynamicsWrapsAtomsIntoThePeriodicBox) {
  SetUpReference("water");
  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = ComputeInfo.rBoxY = ComputeInfo.rBoxZ = 8.0;
  halfBoxX = halfBoxY = halfBoxZ = 4.0;
  for (int i = 0; i < 3; ++i) mech::e_molinfo.x[i] += 3.2;  // one hydrogen at x = 3.957, the oxygen at 3.2
  for (int calType : {2, 7}) {
    SCOPED_TRACE(calType);
    ComputeInfo.nCalType = calType;
    ComputeInfo.rSimulationTemperature = 3000;
    ComputeInfo.rStepSize = 0.0005;
    ComputeInfo.rRunTime = 0.1;
    ComputeInfo.rFrictionCoefficient = 1;
    ComputeInfo.nRefreshCycles = 1;
    ASSERT_EQ(Run(calType == 2 ? mech::Verlet : mech::Langevin), 0u);
    bool crossed = false;
    for (const Frame &f : Frames())
      for (size_t k = 0; k < f.xyz.size(); ++k) {
        EXPECT_GE(f.xyz[k], -4.0);
        EXPECT_LT(f.xyz[k], 4.0);
        if (k % 3 == 0 && f.xyz[k] < -3.0) crossed = true;
      }
    EXPECT_TRUE(crossed);  // some atom left at +x and came back at -x
  }
  ComputeInfo.fPeriodicBox = 0;
  halfBoxX = halfBoxY = halfBoxZ = 0;
}

// The coefficients of a Langevin step agree with their closed forms where those are accurate,
// and stay finite and correct for a friction so small that the closed forms lose every digit.
TEST_F(MechDynamics, LangevinCoefficientsHoldForEveryFriction) {
  const double h = 0.001, kTm = 2.0;
  for (double x : {0.05, 0.3, 0.49, 0.51, 1.0, 4.0}) {
    SCOPED_TRACE(x);
    const long double X = x, E1 = std::exp(-X), E2 = std::exp(-2 * X);
    const long double f1 = (1 - E1) / X, f2 = (1 - f1) / X;
    const long double sr2 = (h * h * kTm / X) * (2 - (3 - 4 * E1 + E2) / X);
    const mech::LangevinCoefficients c = mech::LangevinStep(x, h, kTm);
    EXPECT_NEAR(c.f1, static_cast<double>(f1), 1e-12);
    EXPECT_NEAR(c.f2, static_cast<double>(f2), 1e-9);
    EXPECT_NEAR(c.sigmaR * c.sigmaR, static_cast<double>(sr2), 1e-9 * static_cast<double>(sr2));
    EXPECT_NEAR(c.sigmaV, std::sqrt(static_cast<double>((1 - E2) * kTm)), 1e-12);
  }
  for (double x : {1e-6, 1e-12, 1e-300}) {
    const mech::LangevinCoefficients c = mech::LangevinStep(x, h, kTm);
    EXPECT_NEAR(c.f2, 0.5, 1e-6);
    EXPECT_NEAR(c.f1, 1.0, 1e-6);
    // sigma_r^2 -> (2/3) h^2 kT/m x and rho -> sqrt(3)/2 as x -> 0.
    EXPECT_NEAR(c.sigmaR * c.sigmaR / (h * h * kTm * x), 2.0 / 3.0, 1e-5);
    if (x > 1e-200) {
      EXPECT_NEAR(c.rho, std::sqrt(3.0) / 2, 1e-5);
    }
    EXPECT_TRUE(std::isfinite(c.rho));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interactive runs over a link to ourselves: nothing goes to a snapshot file; every report sends
// the velocities, the answers, the coordinates and the gradient, in this order.

namespace {

class MechDynamicsSend : public sender_test::SenderTest {};

TEST_F(MechDynamicsSend, EachReportSendsVelocitiesAnswersCoordinatesAndGradient) {
  mech_test::MoleculeSetUp m;
  m.SetUp();
  m.SetUpReference("water");
  ComputeMode = 0;
  ComputeInfo = ComputeInfoRecord{};
  ComputeInfo.nCalType = 2;
  ComputeInfo.nRandomSeed = 5;
  ComputeInfo.rSimulationTemperature = 300;
  ComputeInfo.rStepSize = 0.0005;
  ComputeInfo.rRunTime = 0.001;  // steps 0, 1, 2
  ComputeInfo.nRefreshCycles = 1;
  mech::Verlet();
  const std::vector<frontend::Message> msg = Results();
  ASSERT_EQ(msg.size(), 12u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(msg[4 * r].body.size(), 72u);
    EXPECT_EQ(msg[4 * r + 1].body.size(), 424u);
    EXPECT_EQ(msg[4 * r + 2].body.size(), 72u);
    EXPECT_EQ(msg[4 * r + 3].body.size(), 72u);
    ComResultsRecord back;
    DecodeRecord(kComResultsWire, msg[4 * r + 1].body.data(), &back);
    EXPECT_EQ(back.fFinished, r == 2 ? 1 : 0);
    EXPECT_NEAR(back.rTime, 0.0005 * static_cast<double>(r), 1e-15);
    EXPECT_NEAR(back.rTotalEnergy, back.rPotentialEnergy + back.rKineticEnergy, 1e-12);
  }
  // The last coordinates sent are the final geometry.
  const std::vector<double> xyz = sender_test::Doubles(msg[10].body);
  EXPECT_EQ(xyz[0], mech::e_molinfo.x[0]);
  ComputeInfo = ComputeInfoRecord{};
  m.TearDown();
}

}  // namespace
