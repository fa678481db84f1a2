// Whole SCF runs in process: cycle limits and convergence, the convergence aids switched on and
// off, unrestricted runs, repeated runs of a task, molecules whose spins have no occupied or no
// empty level, and a diagonalisation gone wrong in the cycle that ends a run.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "faulty_fock.hpp"
#include "reference_support.hpp"
#include "scf_job_fixture.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {
namespace {

int CountOf(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ScfDriver : public ScfJob {
 protected:
  JobSpec Water(int method = 4) {
    JobSpec spec;
    spec.method = method;
    spec.atoms = ReadXyz(GeometryPath("water"));
    return spec;
  }
  // Heat of formation of a run, which must succeed.
  double Hof(const JobSpec &spec) {
    Prepare(spec);
    EXPECT_EQ(RunSinglePoint(), 0u) << Texts();
    return ComResults.rHeatOfFormation;
  }
  double SpinSum() const {
    double s = 0;
    for (const AtomSpin &a : spinatom) s += a.rSpinTotal;
    return s;
  }
};

TEST_F(ScfDriver, CycleLimitIsReportedAsNotConverged) {
  JobSpec spec = Water();
  spec.iterations = 0;  // two cycles, the second ends the loop before its status line
  Hof(spec);
  const std::string texts = Texts();
  EXPECT_EQ(CountOf(texts, "Iteration = "), 0);
  EXPECT_EQ(ComResults.fConverged, 0);
  EXPECT_EQ(fScfConverged, 0);
  EXPECT_NE(texts.find("The SCF did not converge within 0 iterations"), std::string::npos) << texts;

  spec.iterations = 1;  // at most three cycles: one status line
  Hof(spec);
  EXPECT_EQ(CountOf(Texts(), "Iteration = "), 1);
  EXPECT_EQ(ComResults.fConverged, 0);

  spec.iterations = 200;
  Hof(spec);
  EXPECT_EQ(ComResults.fConverged, 1);
  EXPECT_EQ(CountOf(Texts(), "did not converge"), 0);
  // The first status line shows iteration 1; the last cycle has none.
  EXPECT_NE(Texts().find("Iteration = 1 Difference"), std::string::npos);
}

TEST_F(ScfDriver, ConvergenceAidsLeaveTheResult) {
  const double reference = Hof(Water());
  struct Case {
    int levelShiftStart, accelerator;
  } cases[] = {{1, 1}, {1, 0}, {0, 0}, {3, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.levelShiftStart << " " << c.accelerator);
    JobSpec spec = Water();
    spec.convergence = 1e-7;
    spec.levelShiftStart = c.levelShiftStart;
    spec.accelerator = c.accelerator;
    EXPECT_NEAR(Hof(spec), reference, 1e-4);
    EXPECT_EQ(ComResults.fConverged, 1);
  }
}

// The Fock build needs the exchange buffer for the node's header, charges and density (NDDO:
// 16 + 3 x 16 + 36 x 8 bytes for water's three atoms and six orbitals; MINDO/3: 16 + 6 x 8). One
// byte less stops the job with "Buffer overflow" from the Fock build; exactly enough changes
// nothing.
TEST_F(ScfDriver, AnExchangeBufferTooSmallStopsTheFockBuild) {
  const struct {
    int method, bytes;
  } cases[] = {{5, 352}, {3, 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const double reference = Hof(Water(c.method));
    Prepare(Water(c.method));
    EXPECT_EQ(RunSinglePoint([&] { BufferSize = c.bytes; }), 0u) << Texts();
    EXPECT_EQ(ComResults.rHeatOfFormation, reference);
    Prepare(Water(c.method));
    EXPECT_EQ(RunSinglePoint([&] { BufferSize = c.bytes - 1; }), 0x6200u);
    EXPECT_STREQ(szErrorFileGlobal, "myfocktw");
  }
}

TEST_F(ScfDriver, UnrestrictedClosedShellEqualsRestricted) {
  const double rhf = Hof(Water(5));
  JobSpec spec = Water(5);
  spec.uhf = true;
  EXPECT_NEAR(Hof(spec), rhf, 1e-4);
  EXPECT_NEAR(SpinSum(), 0.0, 1e-6);
  EXPECT_EQ(spinatom.size(), atom.size());
}

TEST_F(ScfDriver, SecondRunStartsFromTheLastDensity) {
  Prepare(Water());
  ASSERT_EQ(RunSinglePoint(), 0u);
  const double first = ComResults.rHeatOfFormation;
  const int linesBefore = CountOf(Texts(), "Iteration = ");
  EMD e = 0;
  if (!RunInErrorFrame("again", __LINE__, [] { scfiter(); })) e = ErrorID();
  ASSERT_EQ(e, 0u);
  EXPECT_EQ(NumScfIter, 1);
  EXPECT_NEAR(ComResults.rHeatOfFormation, first, 1e-6);
  EXPECT_LE(CountOf(Texts(), "Iteration = ") - linesBefore, 3);
}

// Atoms and ions whose spin sets have no occupied level (the beta set of H and H2+) or no empty
// one (He), with the level shift on: the shift must stay within the orbital arrays.
TEST_F(ScfDriver, SpinSetsWithoutOccupiedOrEmptyLevels) {
  const double hHeat = 52.102, heHeat = 0.0;  // EHEAT of H and He in the MNDO table
  {
    JobSpec spec;
    spec.atoms = {{1, 0, 0, 0}};
    spec.multiplicity = 2;
    spec.uhf = true;
    spec.levelShiftStart = 1;
    EXPECT_NEAR(Hof(spec), hHeat, 1e-6);
    EXPECT_EQ(molorb->nOccupiedBeta, 0);
    EXPECT_NEAR(SpinSum(), 1.0, 1e-12);
  }
  {
    JobSpec spec;
    spec.atoms = {{2, 0, 0, 0}};
    spec.levelShiftStart = 1;
    const double hof = Hof(spec);
    EXPECT_NEAR(hof, heHeat, 1e-6);
    EXPECT_EQ(molorb->nOccupiedAlpha, 1);
  }
  {
    JobSpec spec;
    spec.atoms = {{1, 0, 0, 0}, {1, 0.74, 0, 0}};
    spec.charge = 1;
    spec.multiplicity = 2;
    spec.uhf = true;
    spec.levelShiftStart = 1;
    Hof(spec);
    EXPECT_EQ(ComResults.fConverged, 1);
    EXPECT_NEAR(SpinSum(), 1.0, 1e-9);
    EXPECT_NEAR(atom[0].charge, 0.5, 1e-6);
  }
}

TEST_F(ScfDriver, SpinRecordsOfEveryKindOfRun) {
  Hof(Water());
  ASSERT_EQ(spinatom.size(), 3u);
  EXPECT_EQ(SpinSum(), 0.0);

  JobSpec radical;
  radical.atoms = ReadXyz(GeometryPath("methyl_radical"));
  radical.multiplicity = 2;
  Prepare(radical);
  InstallCIIntegrals();
  ASSERT_EQ(RunSinglePoint(), 0u);
  gScfSeams = ScfSeams{};
  EXPECT_NEAR(SpinSum(), 1.0, 1e-9);  // the singly occupied orbital, normalised
  EXPECT_LT(HalfElectronEnergy, 0.0);

  // Microstate CI of a restricted open shell fills no spins: the records still exist.
  radical.multiplicity = 2;
  Prepare(radical);
  gScfSeams.MicrostateCI = [](double *, double *, double *, double *, int32_t *, double, double, double *, double *,
                              int) {};
  QuantumInfo.nCIMethod = 2;
  QuantumInfo.nCIOrbitalCriterion = 1;
  QuantumInfo.nCIOccupied = 1;
  QuantumInfo.nCIUnoccupied = 1;
  ASSERT_EQ(RunSinglePoint(), 0u);
  gScfSeams.MicrostateCI = nullptr;
  EXPECT_EQ(spinatom.size(), atom.size());
}

// A half-electron SCF whose orbital response fails (here a stand-in solver that reports no
// convergence) is sent unconverged with a warning that names the response: not the SCF, which
// converged, nor runs at displaced geometries, of which there were none. A response that is
// solved leaves the job converged and quiet.
TEST_F(ScfDriver, AFailedHalfElectronResponseIsNamedAsSuch) {
  JobSpec radical;
  radical.atoms = ReadXyz(GeometryPath("methyl_radical"));
  radical.multiplicity = 2;
  for (const bool solved : {false, true}) {
    SCOPED_TRACE(solved ? "solved" : "failed");
    Prepare(radical);
    InstallCIIntegrals();
    gScfSeams.AddHalfElectronGradient = [](double *) {};
    gScfSeams.SolveHalfElectronResponse = solved ? [] { return true; } : [] { return false; };
    ASSERT_EQ(RunSinglePoint(), 0u);
    gScfSeams = ScfSeams{};
    const std::string texts = Texts();
    EXPECT_EQ(ComResults.fConverged, solved ? 1 : 0);
    EXPECT_EQ(CountOf(texts, "The SCF converged, but the analytic gradient of the half-electron energy could not be "
                             "formed: the equations of its orbital response did not converge."),
              solved ? 0 : 2)  // the warning and its log line
        << texts;
    EXPECT_EQ(CountOf(texts, "displaced"), 0) << texts;
    EXPECT_EQ(CountOf(texts, "did not converge within"), 0) << texts;
  }
}

// A diagonalisation gone wrong in the cycle that would end a converged run (the disturbed Fock
// build of FaultyFock, at the last build of an undisturbed run) passes both energy tests; its
// density must not be taken as converged. With cycles to spare the run goes on to the undisturbed run's
// density (or ends unconverged with the warning); where that cycle is the last the cycle limit
// allows (a closed shell, whose builds are the cycles after the first, run with the cycle limit
// at which the undisturbed run converges in its last cycle), the run ends unconverged. So with a
// Fock build whose diagonal moves by 1e-3 hartree in that cycle: the orbitals and density stay,
// the energy jumps by 2.5 kcal/mol, and the last allowed cycle too must see it.
TEST_F(ScfDriver, AWrongOrbitalInTheLastCycleIsNotTakenAsConverged) {
  const struct {
    const char *molecule;
    int method, multiplicity;
    bool uhf, lastAllowed;
  } cases[] = {{"water", 1, 1, false, false},
               {"formaldehyde", 2, 1, false, false},
               {"methyl_radical", 2, 2, true, false},
               {"water", 1, 1, false, true},
               {"ammonia", 2, 1, false, true}};
  // One run, its Fock build faultAt disturbed (-1: none) by a wrong orbital or, with a shift, a
  // moved energy; the id of a fatal error, or 0.
  const auto Run = [&](const JobSpec &spec, int faultAt, double shift = 0.0) {
    Prepare(spec);
    FaultyFock::Install(faultAt, false, shift);
    const EMD e = RunSinglePoint();
    gScfSeams = ScfSeams{};
    return e;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.molecule << (c.lastAllowed ? " in the last allowed cycle" : ""));
    JobSpec spec;
    spec.method = c.method;
    spec.atoms = ReadXyz(GeometryPath(c.molecule));
    spec.multiplicity = c.multiplicity;
    spec.uhf = c.uhf;
    spec.convergence = 1e-8;
    ASSERT_EQ(Run(spec, -1), 0u) << Texts();
    ASSERT_EQ(ComResults.fConverged, 1);
    if (c.lastAllowed) {
      // At most nIterations + 2 cycles: the undisturbed run must converge in cycle
      // nIterations + 2, after nIterations + 1 builds.
      const int unlimited = FaultyFock::calls;
      for (spec.iterations = unlimited - 1; spec.iterations > 0; --spec.iterations) {
        ASSERT_EQ(Run(spec, -1), 0u) << Texts();
        if (ComResults.fConverged && FaultyFock::calls == spec.iterations + 1) break;
      }
      ASSERT_GT(spec.iterations, 0);
    }
    const std::vector<double> undisturbed = ptot;
    const double heat = ComResults.rHeatOfFormation;
    const int builds = FaultyFock::calls;

    for (double shift : {0.0, 1e-3}) {
      SCOPED_TRACE(shift == 0.0 ? "wrong orbital" : "moved energy");
      ASSERT_EQ(Run(spec, builds, shift), 0u) << Texts();
      ASSERT_GE(FaultyFock::calls, builds);
      double apart = 0;
      for (size_t k = 0; k < ptot.size(); ++k) apart = std::max(apart, std::fabs(ptot[k] - undisturbed[k]));
      if (c.lastAllowed) {
        EXPECT_EQ(ComResults.fConverged, 0);
      }
      if (ComResults.fConverged) {
        EXPECT_LT(apart, 1e-4);
        EXPECT_NEAR(ComResults.rHeatOfFormation, heat, 1e-5);
      } else {
        EXPECT_NE(Texts().find("did not converge within"), std::string::npos) << Texts();
      }
    }
  }
}

// A job that asks for what only a missing subsystem gives stops with the text that names it.
TEST_F(ScfDriver, MissingStepsStopTheJob) {
  JobSpec radical;
  radical.atoms = ReadXyz(GeometryPath("methyl_radical"));
  radical.multiplicity = 2;
  Prepare(radical);
  EXPECT_EQ(RunSinglePoint(), kEmdStepUnavailable);
  EXPECT_NE(Texts().find("The molecular-orbital integral of the half-electron correction is not available"),
            std::string::npos);

  Prepare(Water());
  QuantumInfo.nCIMethod = 1;
  QuantumInfo.nCIOrbitalCriterion = 1;
  QuantumInfo.nCIOccupied = 1;
  QuantumInfo.nCIUnoccupied = 1;
  EXPECT_EQ(RunSinglePoint(), kEmdStepUnavailable);
  EXPECT_NE(Texts().find("configuration interaction"), std::string::npos);

  JobSpec cndo = Water(1);
  Prepare(cndo);
  EXPECT_EQ(RunSinglePoint(), kEmdStepUnavailable);
  EXPECT_NE(Texts().find("CNDO/INDO/ZINDO Fock matrix"), std::string::npos);
}

}  // namespace
}  // namespace scf_test
