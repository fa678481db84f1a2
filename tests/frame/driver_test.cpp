// The task driver with its computation behind the seam: the steps each calculation type runs,
// the blocks it sends in each mode (decoded by the front end's decoder), the export file in
// batch mode, and the error frame around it all.
#include <cmath>
#include <functional>
#include <new>

#include "frame/sender_fixture.hpp"
#include "frontend/results_decode.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/gradient_balance.hpp"

using namespace sender_test;

namespace {

// What the fake steps were called with, in order.
std::vector<std::string> gCalls;
// The gradient the fake SCF leaves: the O-H1 bond of the test's water pulled (no net force or
// torque), unless a test sets another.
const std::vector<double> kBalancedGradient = {-2.0, 0, 0, 2.0, 0, 0, 0, 0, 0};
// SetUp restores the balanced one, so a test assigns its own after SetUp and before OrloNDO, when
// FakeScf copies it into gradient.
std::vector<double> gFakeGradient;

int FakeMaincalc() {
  gCalls.push_back("maincalc");
  const int32_t T = TotalOrbitals;
  // Method 1 gets two sets of orbital results: with 6 orbitals the arrays below hold 12 entries,
  // otherwise 6.
  ResultBuffer = QuantumInfo.nHFMethod == 1 ? 2 * T : T;
  auto &r = *MAOResults;
  // Sized and zeroed here because tasks that run no SCF still send orbital data; FakeScf later
  // writes into the eigenvalues without resizing them.
  for (auto *v : {&r.eigenvalues, &r.occupancies, &r.populations}) v->assign(static_cast<size_t>(ResultBuffer), 0.0);
  r.order.assign(static_cast<size_t>(ResultBuffer), 0);
  r.symnumbers.assign(static_cast<size_t>(ResultBuffer), 0);
  r.labels.assign(static_cast<size_t>(ResultBuffer), {});
  ca.assign(static_cast<size_t>(T * T), 0.0);
  return T;
}
int FakeScf() {
  gCalls.push_back("scfiter");
  // Recognisable values that the tests look for again at the far end: -100 in the export file,
  // -12.5 in the answers block, 0.25 for each charge.
  ComResults.rTotalEnergy = -100.0;
  ComResults.rHeatOfFormation = -12.5;
  for (AtomRecord &a : atom) a.charge = 0.25;
  spinatom.assign(atom.size(), AtomSpin{0.5, 1.0});
  gradient = gFakeGradient;
  // Counts up from -5 over whatever length FakeMaincalc gave the array, so this step relies on
  // maincalc having run first.
  for (size_t i = 0; i < MAOResults->eigenvalues.size(); ++i) MAOResults->eigenvalues[i] = -5.0 + static_cast<double>(i);
  return 0;
}
// A Hessian's modes: nine coordinates, three vibrational modes.
void FakeModes() {
  TotalCoords = LocalCoords = MaxLocalCoords = 9;
  CoordBegin = 1;
  NumTRModes = 6;
  // 81 is the full 9 by 9 matrix of modes.
  vector.assign(81, 0.1);
  IRResults.assign(9, IRModeRecord{});
  // Rotates the indices: records 0, 1, 2 name modes 6, 7, 8, the three left after the NumTRModes =
  // 6 others, and records 3 to 8 name modes 0 to 5.
  for (int32_t r = 0; r < 9; ++r) IRResults[static_cast<size_t>(r)].nModeIndex = (r + 6) % 9;
}
int FakeSteepest(double limit, int cycles) {
  // The arguments become part of the recorded text, so a wrong limit or cycle count shows up as a
  // wrong call.
  gCalls.push_back("SteepestDescent " + std::to_string(limit) + " " + std::to_string(cycles));
  return 0;
}
void FakeFletcher(double, int) { gCalls.push_back("FletcherReeves"); }
void FakePolak(double, int) { gCalls.push_back("PolakRibiere"); }
// Leaves modes behind as the vibrational step does, because a transition-state run with the
// Hessian flag set also sends an ir-spectrum block.
void FakeFollow(double, int) {
  gCalls.push_back("EigenvectorFollowMain");
  FakeModes();
}
int FakeConjugate(double, int) {
  gCalls.push_back("ConjugateDirection");
  return 0;
}
void FakeSynch(double, int) { gCalls.push_back("SynchTransitEigenvectorFollow"); }
void FakeVerlet() { gCalls.push_back("Verlet"); }
void FakeLangevin() { gCalls.push_back("Langevin"); }
void FakeMonteCarlo() { gCalls.push_back("MonteCarlo"); }
void FakeVibrations() {
  gCalls.push_back("VibrationAnalysis");
  FakeModes();
}

void InstallFakes() {
  // The initialiser is positional. Several fakes share a signature, FakeFletcher and FakePolak for
  // one, so swapping them would still compile and only the recorded names would tell.
  gComputeSeam = ComputeSeam{FakeMaincalc, FakeScf,    FakeSteepest, FakeFletcher,   FakePolak,      FakeFollow,
                             FakeConjugate, FakeSynch, FakeVerlet,   FakeLangevin,   FakeMonteCarlo, FakeVibrations};
}

class DriverTest : public SenderTest {
 protected:
  // The table tests call this again for each row, so whatever a row changes has to be put back
  // here or in the base fixture. The base goes first, and the recorded calls, gradient and seam
  // are then set on top of it.
  void SetUp() override {
    SenderTest::SetUp();
    gCalls.clear();
    gFakeGradient = kBalancedGradient;
    InstallFakes();
    // Water, task order = atom order.
    Molecule({{8, 0, 0, 0, {1, 2}}, {1, 0.96, 0, 0, {0}}, {1, -0.24, 0.93, 0, {0}}});
    // These two values reappear in the expected SteepestDescent text of the steps table.
    ComputeInfo.rRmsGradientLimit = 0.5;
    ComputeInfo.nMaxCycles = 40;
  }

  // Call it after SetUp and before OrloNDO. Exported and the export test look for the same file
  // name, so the name has to change in all of them together.
  void Batch() {
    ComputeMode = 1;
    std::snprintf(szExtPath, sizeof szExtPath, "%s/Batch5.ext", Dir().c_str());
  }
  bool Exported() { return std::filesystem::exists(Dir() + "/Batch5.ext"); }

  // The blocks sent, decoded as the front end decodes them.
  frontend::DecodedResults Decoded() {
    frontend::RunResult run;
    // A made-up first message goes ahead of the collected ones, and its block is erased again
    // below, so Kinds() lists just what the driver sent.
    frontend::Message hello;
    hello.type = MSG_DATA;
    hello.body = EncodeInt32(1 << 16 | 701);
    run.messages.push_back(hello);
    for (frontend::Message &m : Collect()) run.messages.push_back(m);
    // The decoder is told the same task, mode and atom count that the driver ran with, so these
    // globals must still hold the run's values when Decoded is called.
    frontend::ResultsContext c;
    c.natoms = natoms;
    c.calType = ComputeInfo.nCalType;
    c.interactive = ComputeMode == 0;
    c.uhf = QuantumInfo.nHFMethod != 0;
    frontend::DecodedResults d = frontend::DecodeResults(c, run);
    // The streamed part is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(d.problems.empty()) << d.problems.front();
    d.blocks.erase(d.blocks.begin());  // the hello
    return d;
  }
  // The job ended through the driver's frame with this one error text and sent nothing.
  void ExpectEndedWithOnly(const std::string &text) {
    // A null pehrCur shows that the driver's error frame was taken down again and the error did
    // not leave it on the stack.
    EXPECT_EQ(pehrCur, nullptr);
    EXPECT_EQ(Texts(MSG_ERROR), std::vector<std::string>{text});
    EXPECT_TRUE(Results().empty());
  }
};

using Kinds = std::vector<std::string>;
// The order counts: these lists are compared element by element with the blocks in the order they
// were sent.
const Kinds kSinglePoint = {"answers", "charges", "spins", "gradients", "orbital-info"};
const Kinds kGeometry = {"answers", "coordinates", "charges", "spins", "gradients", "orbital-info"};

// Rows are filled by position: task, optimiser, dynamics kind, then the batch, recalculate,
// hessian and follow flags. A row that ends after its sent list expects no export file.
struct DriverCase {
  const char *what;
  int calType, optimizer = 0, mdKind = 0;
  bool batch = false, recalculate = false, hessian = false, follow = false;
  std::vector<std::string> calls;
  Kinds sent;
  bool exported = false;
};

TEST_F(DriverTest, StepsAndBlocksOfEachCalculationType) {
  // Built with to_string like the fake's own record, which gives "SteepestDescent 0.500000 40".
  const std::string sd = "SteepestDescent " + std::to_string(0.5) + " 40";
  // Batch mode does not simply swap blocks for a file. Dynamics still sends its orbital-info and
  // writes no file, a plain transition state does neither, and a transition state with the Hessian
  // flag sends its blocks instead of exporting.
  const std::vector<DriverCase> cases = {
      {"single point", 0, 0, 0, false, false, false, false, {"maincalc", "scfiter"}, kSinglePoint},
      {"single point, batch", 0, 0, 0, true, false, false, false, {"maincalc", "scfiter"}, {}, true},
      {"steepest descent", 1, 0, 0, false, false, false, false, {"maincalc", "scfiter", sd}, kGeometry},
      {"Fletcher-Reeves", 1, 1, 0, false, false, false, false, {"maincalc", "scfiter", "FletcherReeves"}, kGeometry},
      {"Polak-Ribiere", 1, 2, 0, false, false, false, false, {"maincalc", "scfiter", "PolakRibiere"}, kGeometry},
      {"optimiser kind 3 runs nothing", 1, 3, 0, false, false, false, false, {"maincalc"}, kGeometry},
      {"eigenvector following without an SCF first", 1, 4, 0, false, false, false, false,
       {"maincalc", "EigenvectorFollowMain"}, kGeometry},
      {"conjugate directions", 1, 5, 0, false, false, false, false, {"maincalc", "scfiter", "ConjugateDirection"},
       kGeometry},
      {"optimiser kind 6 runs nothing", 1, 6, 0, false, false, false, false, {"maincalc"}, kGeometry},
      {"optimisation, batch", 1, 0, 0, true, false, false, false, {"maincalc", "scfiter", sd}, {}, true},
      {"dynamics", 2, 0, 0, false, false, false, false, {"maincalc", "Verlet"}, {"orbital-info"}},
      {"dynamics, batch", 2, 0, 2, true, false, false, false, {"maincalc", "Verlet"}, {"orbital-info"}},
      {"dynamics kind 3 runs nothing", 2, 0, 3, false, false, false, false, {"maincalc"}, {}},
      {"type 3", 3, 0, 0, false, false, false, false, {}, {}},
      {"type 9", 9, 0, 0, false, false, false, false, {}, {}},
      {"vibrations", 4, 0, 0, false, true, false, false, {"maincalc", "scfiter", "VibrationAnalysis"},
       {"answers", "charges", "spins", "gradients", "orbital-info", "ir-spectrum"}},
      {"vibrations, batch", 4, 0, 0, true, true, false, false, {"maincalc", "scfiter", "VibrationAnalysis"}, {}, true},
      {"transition state", 5, 0, 0, false, false, false, false, {"maincalc", "EigenvectorFollowMain"}, kSinglePoint},
      {"transition state, follow mode", 5, 0, 0, false, false, false, true, {"maincalc", "EigenvectorFollowMain"},
       kGeometry},
      {"transition state, Hessian", 5, 0, 0, false, false, true, false, {"maincalc", "EigenvectorFollowMain"},
       {"answers", "charges", "spins", "gradients", "orbital-info", "ir-spectrum"}},
      {"transition state, batch", 5, 0, 0, true, false, false, false, {"maincalc", "EigenvectorFollowMain"}, {}},
      {"transition state, batch, follow mode", 5, 0, 0, true, false, false, true,
       {"maincalc", "EigenvectorFollowMain"}, {}, true},
      {"transition state, batch, Hessian", 5, 0, 0, true, false, true, false, {"maincalc", "EigenvectorFollowMain"},
       {"answers", "charges", "spins", "gradients", "orbital-info", "ir-spectrum"}},
      {"synchronous transit", 6, 0, 0, false, false, false, false, {"maincalc", "SynchTransitEigenvectorFollow"},
       kGeometry},
      {"synchronous transit, batch", 6, 0, 0, true, false, false, false,
       {"maincalc", "SynchTransitEigenvectorFollow"}, {}, true},
      {"Langevin", 7, 0, 0, false, false, false, false, {"maincalc", "Langevin"}, {"orbital-info"}},
      {"Monte Carlo, batch", 8, 0, 0, true, false, false, false, {"maincalc", "MonteCarlo"}, {"orbital-info"}},
  };
  for (const DriverCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The framework calls SetUp once before the test and TearDown once after it. Tearing down
    // first and setting up again keeps the two paired while each row starts from a fresh state.
    TearDown();
    SetUp();
    ComputeInfo.nCalType = c.calType;
    ComputeInfo.nOptimizer = c.optimizer;
    ComputeInfo.nMDKind = c.mdKind;
    QuantumInfo.fRecalculate = c.recalculate;
    QuantumInfo.fComputeHessian = c.hessian;
    QuantumInfo.fFollowMode = c.follow;
    // Comes after SetUp so that the fresh state does not undo the batch settings.
    if (c.batch) Batch();
    OrloNDO();
    EXPECT_EQ(pehrCur, nullptr);
    // Compares the whole list, so an extra step or a changed order fails as well as a missing one.
    EXPECT_EQ(gCalls, c.calls);
    const frontend::DecodedResults d = Decoded();
    EXPECT_EQ(d.Kinds(), c.sent);
    EXPECT_EQ(Exported(), c.exported);
    // Of the rows above, just the batch transition state with the Hessian flag expects 1.
    EXPECT_EQ(fSkipBatchTermination, c.batch && c.hessian ? 1 : 0);
    // Rows without an answers block, such as dynamics and most batch runs, have nothing to check
    // here.
    if (const frontend::DecodedBlock *a = d.Last("answers")) {
      // Optimisations (1), transition states (5) and synchronous transit (6) report finished; a
      // single point or a vibrational run reports 0.
      EXPECT_EQ(a->answers.fFinished, c.calType == 1 || c.calType == 5 || c.calType == 6 ? 1 : 0);
    }
  }
}

TEST_F(DriverTest, OptimiserKind3SendsZerosWhereNothingRan) {
  ComputeInfo.nCalType = 1;
  // This kind runs maincalc alone, so the fake SCF fills neither spins nor gradient. The blocks
  // must still have full length, 3 atoms and 9 components, and the answers still say finished.
  ComputeInfo.nOptimizer = 3;
  OrloNDO();
  const frontend::DecodedResults d = Decoded();
  ASSERT_EQ(d.Kinds(), kGeometry);
  EXPECT_EQ(d.Last("answers")->answers.fFinished, 1);
  EXPECT_EQ(d.Last("spins")->values, std::vector<double>(3, 0.0));
  EXPECT_EQ(d.Last("spins")->totals, std::vector<double>(3, 0.0));
  EXPECT_EQ(d.Last("gradients")->values, std::vector<double>(9, 0.0));
  // Index 3 is the x coordinate of the second atom, the first hydrogen: real coordinates are sent
  // even though no optimiser moved them.
  EXPECT_EQ(d.Last("coordinates")->values[3], 0.96);
}

TEST_F(DriverTest, SinglePointResultsAndItsUVSpectrum) {
  ComputeInfo.nCalType = 0;
  QuantumInfo.nCIMethod = 1;
  NumConfig = 3;
  UVResults.assign(3, UVStateRecord{});
  // Three records go in, one of them with a negative wavelength, and the decoded spectrum is
  // expected to hold two states.
  UVResults[1].rWavelength = -1.0;
  OrloNDO();
  const frontend::DecodedResults d = Decoded();
  Kinds want = kSinglePoint;
  // The spectrum comes after the regular single-point blocks.
  want.push_back("uv-spectrum");
  ASSERT_EQ(d.Kinds(), want);
  EXPECT_EQ(d.Last("answers")->answers.rHeatOfFormation, -12.5);
  EXPECT_EQ(d.Last("charges")->values, std::vector<double>(3, 0.25));
  EXPECT_EQ(d.Last("spins")->totals, std::vector<double>(3, 1.0));
  EXPECT_EQ(d.Last("gradients")->values, kBalancedGradient);
  // One eigenvalue per orbital, 4 on oxygen and 1 on each hydrogen; the set is not doubled here.
  EXPECT_EQ(d.Last("orbital-info")->orbitals.eigenvalues.size(), 6u);
  EXPECT_EQ(d.Last("uv-spectrum")->states.size(), 2u);
}

TEST_F(DriverTest, SinglePointInBatchWritesTheExportFileAndSendsNoData) {
  ComputeInfo.nCalType = 0;
  Batch();
  OrloNDO();
  EXPECT_TRUE(Results().empty());
  const std::string text = ReadFile(Dir() + "/Batch5.ext");
  // rfind with position 0 can match just at the start, so this is a prefix test. The energy is
  // FakeScf's -100 with six decimals.
  EXPECT_EQ(text.rfind("[Quenvale begin]\n[total-energy]\n-100.000000\n", 0), 0u) << text;
}

TEST_F(DriverTest, AStepThisBuildLacksEndsTheJobWithItsName) {
  struct Case {
    int calType, optimizer;
    const char *text;
  };
  const Case cases[] = {
      {1, 0, "The steepest-descent optimiser is not available in this build of the program; the calculation stops here."},
      {1, 4, "The eigenvector-following optimiser is not available in this build of the program; the calculation "
             "stops here."},
      {2, 0, "The molecular dynamics is not available in this build of the program; the calculation stops here."},
      {4, 0, "The vibrational analysis is not available in this build of the program; the calculation stops here."},
      {5, 0, "The transition-state search is not available in this build of the program; the calculation stops here."},
      {8, 0, "The Monte Carlo run is not available in this build of the program; the calculation stops here."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    // Clears the whole seam and puts back just the set-up and the SCF, so whichever later step the
    // task asks for is the one that is absent.
    gComputeSeam = ComputeSeam{};
    gComputeSeam.maincalc = FakeMaincalc;
    gComputeSeam.scfiter = FakeScf;
    ComputeInfo.nCalType = c.calType;
    ComputeInfo.nOptimizer = c.optimizer;
    // Needed by the vibrations row: without it that task stops earlier, with the force-matrix
    // message.
    QuantumInfo.fRecalculate = 1;
    OrloNDO();
    ExpectEndedWithOnly(c.text);
  }
}

TEST_F(DriverTest, VibrationsWithoutRecalculationHaveNoForceMatrix) {
  // With the step absent too, the expected text shows that the recalculate flag is tested before
  // the step is looked up. The empty call list shows that it is also tested before maincalc.
  gComputeSeam.VibrationAnalysis = nullptr;
  ComputeInfo.nCalType = 4;
  QuantumInfo.fRecalculate = 0;
  OrloNDO();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(Texts(MSG_ERROR), std::vector<std::string>{"The force matrix isn't available, please choose "
                                                       "Compute/Vibrations to calculate the force matrix."});
  EXPECT_TRUE(Results().empty());
}

TEST_F(DriverTest, AFatalErrorInTheSetUpSendsNothing) {
  struct Case {
    // A plain function pointer, because it is stored in the seam; the lambdas below capture
    // nothing and state int as their return type, which a body without a return statement would
    // not give.
    int (*setup)();
    const char *text;
  };
  const Case cases[] = {
      {[] () -> int { _Error(0x6000); },
       "The molecule selected for calculation is too large and has consumed all available memory."},
      {[] () -> int { throw std::bad_alloc(); }, "This application has exhausted all available memory."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    // Takes the place of FakeMaincalc, so the failure comes from inside the driver's frame and no
    // call gets recorded.
    gComputeSeam.maincalc = c.setup;
    ComputeInfo.nCalType = 0;
    OrloNDO();
    ExpectEndedWithOnly(c.text);
    EXPECT_TRUE(gCalls.empty());
  }
}

}  // namespace

namespace {

// A negative limit would act as its magnitude, a non-finite one never or always holds: none of
// the optimisations and searches starts with one, and nothing is sent. 0 is allowed: the run
// goes to its cycle limit.
TEST_F(DriverTest, AnRmsGradientLimitThatIsNegativeOrNotFiniteStartsNoOptimisation) {
  struct Case {
    int calType, optimizer;
    double limit;
    const char *text;
  };
  // The rows cover an optimiser, eigenvector following, the transition-state search and
  // synchronous transit, with a negative limit, NaN and both infinities.
  const Case cases[] = {
      {1, 0, -1.0, "The RMS gradient limit (-1) is not a finite number of 0 or more; the optimization cannot start."},
      {1, 4, NAN, "The RMS gradient limit (nan) is not a finite number of 0 or more; the optimization cannot start."},
      {5, 4, INFINITY, "The RMS gradient limit (inf) is not a finite number of 0 or more; the optimization cannot start."},
      {6, 0, -INFINITY,
       "The RMS gradient limit (-inf) is not a finite number of 0 or more; the optimization cannot start."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    ComputeInfo.nCalType = c.calType;
    ComputeInfo.nOptimizer = c.optimizer;
    ComputeInfo.rRmsGradientLimit = c.limit;
    OrloNDO();
    ExpectEndedWithOnly(c.text);
    // The limit is tested before any work: not even maincalc has run.
    EXPECT_TRUE(gCalls.empty());
  }
}

}  // namespace

namespace {

// Without a field, point charges or a restraint to a fixed point, a gradient with a net force of
// 0.01 kcal/(mol A) or more (here the O-H1 pull with one end off by a little) is refused with an
// error text before the results, in every task that sends one; one just below that is sent. The
// CNDO/INDO/ZINDO family's gradient is per bohr: 0.0055 kcal/(mol bohr) is 0.0104 per A, over the
// limit, 0.0052 is 0.0098, under it. A net torque (here the two O-H1 forces pointing the same way
// round, 1.92 kcal/mol about the centroid) is the mark of an SCF stopped short of convergence and
// is sent.
TEST_F(DriverTest, AGradientWithANetForceIsNotSent) {
  // The x components sum to exactly off, so the argument is the net force in the gradient's own
  // unit.
  const auto pulled = [](double off) { return std::vector<double>{-2.0 + off, 0, 0, 2.0, 0, 0, 0, 0, 0}; };
  // The two forces cancel, so the net force is zero and only a torque is left.
  const std::vector<double> turned = {0, -2.0, 0, 0, 2.0, 0, 0, 0, 0};
  // The force is given as the text prints it, a magnitude with four decimals, so pulls of 0.0101
  // and -0.0101 expect the same message.
  const auto refused = [](const char *force) {
    return std::string("The gradient has a net force of ") + force +
           " kcal/(mol Angstrom) (at most 0.01 is allowed), which an energy that depends only on the atoms' positions "
           "relative to each other cannot have: the gradient is in error, and the results are not sent.";
  };
  struct Case {
    const char *what;
    int method, calType;
    std::vector<double> g;
    std::string text;  // empty: sent
  };
  // The number 0.0055 appears under two methods: INDO refuses it after conversion to 0.0104 per
  // Angstrom, while AM1 takes it as it is and sends it. The unit makes the difference, not the
  // number.
  const Case cases[] = {
      {"AM1 single point, over", 5, 0, pulled(0.0101), refused("0.0101")},
      {"AM1 optimisation, over", 5, 1, pulled(-0.0101), refused("0.0101")},
      {"AM1 single point, under", 5, 0, pulled(0.0099), ""},
      {"AM1 optimisation, under", 5, 1, pulled(-0.0099), ""},
      {"INDO per bohr, over", 2, 0, pulled(0.0055), refused("0.0104")},
      {"ZINDO/S per bohr, over", 8, 0, pulled(-0.0055), refused("0.0104")},
      {"CNDO/2 per bohr, under", 1, 0, pulled(0.0052), ""},
      {"AM1, the INDO case's number per A", 5, 0, pulled(0.0055), ""},
      {"single point, net torque", 5, 0, turned, ""},
      {"optimisation, net torque", 5, 1, turned, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    extra->method = c.method;
    gFakeGradient = c.g;
    ComputeInfo.nCalType = c.calType;
    ComputeInfo.nOptimizer = 0;
    OrloNDO();
    if (!c.text.empty()) {
      ExpectEndedWithOnly(c.text);
      // A refused run has no blocks to decode.
      continue;
    }
    EXPECT_TRUE(Texts(MSG_ERROR).empty());
    const frontend::DecodedResults d = Decoded();
    ASSERT_EQ(d.Kinds(), c.calType == 0 ? kSinglePoint : kGeometry);
    const std::vector<double> &sent = d.Last("gradients")->values;
    // Guards the iterator range below, which reads nine elements.
    ASSERT_GE(sent.size(), c.g.size());
    // The values arrive in the unit they were held in: the CNDO/2 row is converted for the test of
    // the net force, but 0.0052 itself is sent.
    EXPECT_EQ(std::vector<double>(sent.begin(), sent.begin() + 9), c.g);
  }
}

TEST_F(DriverTest, AGradientThatMayBeUnbalancedIsSent) {
  // Sums to 6 along each axis, far over the limit, so without one of the causes below it would be
  // refused.
  const std::vector<double> shifted(9, 2.0);
  struct Case {
    const char *what;
    void (*set)();
  };
  const Case cases[] = {
      {"field", [] { QuantumInfo.rFieldStrength1 = 0.01, QuantumInfo.nFieldAxis1 = 2; }},
      {"tether", [] {
         // The count and the list are separate globals, both indexed by restraint kind, and have
         // to be set together.
         rgcNumRestraints[kTether] = 1;
         RestraintRecord r{};
         r.kind = kTether;
         r.rForceConstant = 10;
         preRestraint[kTether] = {r};
       }},
      {"charged atom outside", [] {
         // atom, natoms and datom must grow together; resize puts the new coordinates at 5.0, well
         // away from the water. FakeScf later sets this charge to 0.25 like the others, which is
         // still not zero.
         atom.push_back(AtomRecord{});
         atom.back().atnum = 11, atom.back().unselected = 1, atom.back().charge = 1.0;
         natoms += 1;
         datom.resize(3 * static_cast<size_t>(natoms), 5.0);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Has to follow SetUp, which puts the balanced gradient back.
    gFakeGradient = shifted;
    c.set();
    ComputeInfo.nCalType = 0;
    OrloNDO();
    const frontend::DecodedResults d = Decoded();
    ASSERT_EQ(d.Kinds(), kSinglePoint);
    const std::vector<double> &sent = d.Last("gradients")->values;
    ASSERT_GE(sent.size(), shifted.size());
    // The row with an added atom may send more than nine values, so just the water's part is
    // compared.
    EXPECT_EQ(std::vector<double>(sent.begin(), sent.begin() + 9), shifted);
  }
}

// What makes the energy change when the quantum atoms move or turn as one: a restraint that
// names an atom outside them (that atom stays where it is), a tether, a field; not a restraint
// among the moving atoms, nor one whose force constant is zero, nor an uncharged atom outside.
TEST_F(DriverTest, RigidMotionChangesTheEnergyOnlyAgainstSomethingFixed) {
  // Installs one restraint as the sole entry of its kind. The list must have as many atoms as the
  // kind uses: two for a distance, three for an angle, four for a torsion.
  const auto restraint = [](int kind, std::vector<int> atoms, double k) {
    RestraintRecord r{};
    r.kind = kind;
    for (size_t j = 0; j < atoms.size(); ++j) r.atoms[j] = atoms[j];
    r.rForceConstant = k;
    rgcNumRestraints[kind] = 1;
    preRestraint[kind] = {r};
  };
  struct Case {
    const char *what;
    // A std::function, since most rows capture the restraint helper by reference and could not be
    // plain function pointers.
    std::function<void()> set;
    bool changes;
  };
  // Indices 0 to 2 are the water and 3 is the argon added in the loop. The first row has the argon
  // but no restraint, which shows that an uncharged outside atom alone does not count.
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"distance among the moving atoms", [&] { restraint(kDistance, {0, 1}, 20); }, false},
      {"angle among the moving atoms", [&] { restraint(kAngle, {1, 0, 2}, 20); }, false},
      {"distance to the atom outside", [&] { restraint(kDistance, {0, 3}, 20); }, true},
      {"angle through the atom outside", [&] { restraint(kAngle, {1, 3, 2}, 20); }, true},
      {"torsion to the atom outside", [&] { restraint(kTorsion, {3, 0, 1, 2}, 20); }, true},
      {"distance to the atom outside, no force constant", [&] { restraint(kDistance, {0, 3}, 0); }, false},
      {"tether", [&] { restraint(kTether, {0}, 20); }, true},
      {"field", [] { QuantumInfo.rFieldStrength2 = 0.01, QuantumInfo.nFieldAxis2 = 0; }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Water and an uncharged argon outside the quantum region.
    Molecule({{8, 0, 0, 0, {1, 2}}, {1, 0.96, 0, 0, {0}}, {1, -0.24, 0.93, 0, {0}}, {18, 4, 0, 0, {}, 1}});
    // Runs after the molecule is built, because atom 3 does not exist before that.
    c.set();
    // Asks the predicate directly, so no calculation runs and the fakes play no part.
    EXPECT_EQ(RigidMotionChangesEnergy(), c.changes);
  }
}

}  // namespace
