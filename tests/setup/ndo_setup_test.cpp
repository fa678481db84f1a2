// The NDO edition's set-up in the test process: hybrid constants of every element slot for each
// method family, the settings report of each calculation type, and the electron counts,
// occupations and CI sizes that only this edition has (septets) or that mend a fault (CI sizes).
#include <cmath>
#include <functional>

#include "lib/util/numeric.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Fixture for set-up runs inside the test process. Tests of the hybrid constants fill parameter
// rows through Row and call Hybrid, which runs HybridizationParams alone. Tests of the log and the
// electron counts call Fresh and then Mndo, which runs the whole of maincalc, and read the results
// from the globals and the log text.
class NdoSetup : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    gEdition = Edition::Ndo;
  }
  // SetUp runs once per test, so a test that loops over several cases calls this before each of
  // them. The edition is set after ResetAll, as in SetUp, so that it holds whatever the reset
  // leaves behind.
  void Fresh() {
    ResetAll();
    gEdition = Edition::Ndo;
    ComputeMode = 1;
    fLogging = 1;
    fSendWarnings = 1;
    // Mode w+ empties the file, so that a case never matches text logged by the one before, and
    // lets the log be read back through the same stream.
    outputfile = std::fopen("texts.txt", "w+");
  }
  // An MNDO job (element rows of the published set) of `atoms`, set up by maincalc.
  EMD Mndo(const std::vector<TestAtom> &atoms, const std::function<void()> &prepare = {}) {
    // Returns the message id of the run, 0 when the set-up succeeds. The molecule and the rows are
    // in place before prepare runs, so a case can override any setting, and maincalc sees the
    // result.
    SetMolecule(atoms, 4);
    LoadNddoRows(ReadTsv(FixturePath("nddo-mndo.tsv")), KELVOParam);
    // Element z has row z - 1 and its capping form row z + 104, which is 105 rows further on:
    // carbon is row 5 and capping carbon row 110.
    for (int z = 1; z <= NUM_ELEMENTS; ++z)  // capping rows copy the elements'
      for (int k = 0; k < KELVO_WIDTH; ++k)
        KELVOParam[static_cast<size_t>(z + 104) * KELVO_WIDTH + k] = KELVOParam[static_cast<size_t>(z - 1) * KELVO_WIDTH + k];
    // Cases without special settings pass an empty function, which would throw if it were called.
    if (prepare) prepare();
    return RunFrame([] { maincalc(); });
  }
  // The constants of a method whose tables the caller filled.
  void Hybrid(int code) {
    extra->method = code;
    // The fill value -1 is one that no test expects. A slot that HybridizationParams fails to
    // write then shows up as -1 instead of passing the checks for 0.
    HybridParam->sp.assign(210, -1.0);
    HybridParam->pd.assign(210, -1.0);
    HybridizationParams();
  }
};

// Row `slot` of a parameter table, counted from 0, so that an element has its atomic number less
// one. The table is sized and zeroed only when it is empty. Rows filled earlier therefore survive,
// and pointers from earlier calls stay valid.
double *Row(std::vector<double> &table, int width, int slot) {
  if (table.empty()) table.assign(210 * static_cast<size_t>(width), 0.0);
  return &table[static_cast<size_t>(slot) * static_cast<size_t>(width)];
}

TEST_F(NdoSetup, HybridConstantsOfCndoAndIndoBySlot) {
  double *c = Row(CINDOParam, CINDO_WIDTH, 5);  // carbon, row 2
  c[kXs] = 1.625, c[kXp] = 1.625;
  c = Row(CINDOParam, CINDO_WIDTH, 15);  // sulphur, row 3
  c[kXs] = 1.8, c[kXp] = 1.7, c[kXd] = 1.2;
  c = Row(CINDOParam, CINDO_WIDTH, 33);  // selenium, row 4
  c[kXs] = 2.1, c[kXp] = 1.9, c[kXd] = 1.4;
  c = Row(CINDOParam, CINDO_WIDTH, 49);  // tin, row 5
  c[kXs] = 2.2, c[kXp] = 2.0, c[kXd] = 1.5;
  Row(CINDOParam, CINDO_WIDTH, 0)[kXs] = 1.2;    // hydrogen: no row
  Row(CINDOParam, CINDO_WIDTH, 36)[kXs] = 1.0;   // rubidium: no row either
  Row(CINDOParam, CINDO_WIDTH, 110)[kXs] = 1.625;  // capping carbon
  for (int code : {1, 2}) {
    SCOPED_TRACE(code);
    NumOnBoundary = 0;
    Hybrid(code);
    const std::vector<double> &sp = HybridParam->sp, &pd = HybridParam->pd;
    // The sp constant is a factor for the row of the periodic table divided by the s exponent
    // alone; here 7.33697 / 1.625 = 4.51506.
    EXPECT_NEAR(sp[5], 7.33697 / 1.625, 1e-14);
    EXPECT_EQ(pd[5], 0.0);
    EXPECT_NEAR(sp[15], 10.27175 / 1.8, 1e-14);
    // The pd constants follow the radial dipole integral of two Slater functions. Shells n and m
    // give the exponents the powers n + 1/2 and m + 1/2, over their sum to the power n + m + 2.
    // For 3p with 3d that is 7/2, 7/2 and 8.
    EXPECT_NEAR(pd[15], 2036.8554 * std::sqrt(std::pow(1.7 * 1.2, 7)) / std::pow(2.9, 8), 1e-12);
    EXPECT_NEAR(sp[33], 13.20654 / 2.1, 1e-14);
    // In row 4 the d shell is 3d, one below 4p. The p exponent therefore has the power 9/2 against
    // 7/2 for d, which is the extra factor 1.9 * 1.9 under the root, and the sum has the power 9.
    // Tin's 5p with 4d gives 11/2, 9/2 and 11 in the same way.
    EXPECT_NEAR(pd[33], 4354.9801 * std::sqrt(std::pow(1.9 * 1.4, 7) * 1.9 * 1.9) / std::pow(3.3, 9), 1e-12);
    EXPECT_NEAR(sp[49], 16.141328 / 2.2, 1e-14);
    EXPECT_NEAR(pd[49], 22083.78 * std::sqrt(std::pow(2.0 * 1.5, 9) * 2.0 * 2.0) / std::pow(3.5, 11), 1e-12);
    EXPECT_EQ(sp[0], 0.0);
    EXPECT_EQ(sp[36], 0.0);
    EXPECT_EQ(sp[110], 0.0);  // capping slots only when the job has capping atoms
    EXPECT_EQ(sp[6], 0.0);    // a zero exponent leaves the constant at 0
    // Only the count of capping atoms changes between the two runs. Hybrid refills the tables with
    // -1, so the value found in slot 110 comes from the second run.
    NumOnBoundary = 1;
    Hybrid(code);
    EXPECT_NEAR(HybridParam->sp[110], 7.33697 / 1.625, 1e-14);
  }
}

TEST_F(NdoSetup, HybridConstantsOfMindo3BySlot) {
  // The power k is 2n + 1 for valence shell n: 5 in row 2, 7 in row 3, 15 in row 7. For carbon
  // with 1.8 and 1.5 the product is 2.7 and the sum 3.3, so the constant is 469.56193322 *
  // sqrt(2.7^5) / 3.3^6, about 4.355.
  auto expect = [](double c, int k, double zs, double zp) { return c * std::sqrt(powi(zs * zp, k)) / powi(zs + zp, k + 1); };
  // All the slots get the same exponents, so their constants can differ only by the row formula
  // that was applied. Slot 120 is capping sulphur, 105 capping hydrogen.
  for (int slot : {5, 15, 120, 105, 205}) {
    double *v = Row(KELVOParam, KELVO_WIDTH, slot);
    v[kZetaS] = 1.8, v[kZetaP] = 1.5;
  }
  NumOnBoundary = 0;
  Hybrid(3);
  const std::vector<double> &sp = HybridParam->sp, &pd = HybridParam->pd;
  EXPECT_NEAR(sp[5], expect(469.56193322, 5, 1.8, 1.5), 1e-12);
  EXPECT_NEAR(sp[15], expect(2629.107682607, 7, 1.8, 1.5), 1e-12);
  // Without capping atoms every capping slot keeps the value of the last row.
  const double row7 = expect(1442506.451, 15, 1.8, 1.5);
  EXPECT_NEAR(sp[120], row7, 1e-9 * row7);
  EXPECT_NEAR(sp[105], row7, 1e-9 * row7);
  EXPECT_EQ(pd[15], 0.0);
  // With them a capping slot gets its own row's value; capping hydrogen and the last row keep it.
  NumOnBoundary = 2;
  Hybrid(3);
  EXPECT_NEAR(sp[120], expect(2629.107682607, 7, 1.8, 1.5), 1e-12);
  EXPECT_NEAR(sp[105], row7, 1e-9 * row7);
  EXPECT_NEAR(sp[205], row7, 1e-9 * row7);
}

TEST_F(NdoSetup, HybridConstantsOfZindoBySlot) {
  // Columns of a ZINDO row: zs, zp and zd are 0 to 2, and the double-zeta exponents and
  // coefficients zd1, cd1, zd2 and cd2 are 9 to 12.
  enum { zs, zp, zd, zd1 = 9, cd1, zd2, cd2 };
  double *z = Row(ZINDOParam, ZINDO_WIDTH, 15);  // sulphur, row 3: one d exponent
  z[zs] = 1.9, z[zp] = 1.7, z[zd] = 1.1;
  z = Row(ZINDOParam, ZINDO_WIDTH, 25);  // iron, row 4: double zeta
  // The single d exponent in column 2 stays 0 here, so the pd constant has to come from the two
  // exponent and coefficient pairs.
  z[zs] = 1.9, z[zp] = 1.9, z[zd1] = 5.35, z[cd1] = 0.5366, z[zd2] = 1.8, z[cd2] = 0.6678;
  z = Row(ZINDOParam, ZINDO_WIDTH, 44);  // rhodium, row 5
  z[zs] = 2.1, z[zp] = 2.1, z[zd1] = 4.3, z[cd1] = 0.55, z[zd2] = 1.97, z[cd2] = 0.6;
  NumOnBoundary = 0;
  Hybrid(9);
  const std::vector<double> &sp = HybridParam->sp, &pd = HybridParam->pd;
  EXPECT_NEAR(sp[15], 10.27175 / 1.9, 1e-14);
  EXPECT_NEAR(pd[15], 2036.8554 * std::sqrt(std::pow(1.7 * 1.1, 7)) / std::pow(2.8, 8), 1e-12);
  // t is the 4p-3d integral without its factor and u the 5p-4d one, the same forms as in the CNDO
  // and INDO test.
  auto t = [](double p, double d) { return std::sqrt(std::pow(p * d, 7) * p * p) / std::pow(p + d, 9); };
  auto u = [](double p, double d) { return std::sqrt(std::pow(p * d, 9) * p * p) / std::pow(p + d, 11); };
  EXPECT_NEAR(sp[25], 13.20654 / 1.9, 1e-14);
  // The two d functions add up weighted by their coefficients: about 0.27 from exponent 5.35 and
  // 3.15 from 1.8, 3.41 in all.
  EXPECT_NEAR(pd[25], 4354.9801 * (0.5366 * t(1.9, 5.35) + 0.6678 * t(1.9, 1.8)), 1e-11);
  EXPECT_NEAR(sp[44], 16.141328 / 2.1, 1e-14);
  EXPECT_NEAR(pd[44], 22083.78 * (0.55 * u(2.1, 4.3) + 0.6 * u(2.1, 1.97)), 1e-11);
  EXPECT_EQ(sp[0], 0.0);
}

TEST_F(NdoSetup, HybridConstantsOfTheNddoMethodsBySlot) {
  // The records are filled by hand, without NDDODeriveParams, so the test depends only on the
  // separations it sets itself.
  NddoDParam.assign(210, NddoDParamRecord{});
  Row(KELVOParam, KELVO_WIDTH, 0)[kChargeSepSP] = 0.7;  // hydrogen keeps 0 all the same
  Row(KELVOParam, KELVO_WIDTH, 15)[kChargeSepSP] = 1.1;
  NddoDParam[15].Dpd = 0.9;
  Row(KELVOParam, KELVO_WIDTH, 120)[kChargeSepSP] = 1.1;
  for (int code : {4, 5, 6, 7, 10}) {
    SCOPED_TRACE(code);
    Hybrid(code);
    // The NDDO constants are a fixed factor times a charge separation: sp takes slot 20 of the row
    // and pd takes Dpd of the derived record. Here they are 5.59152 and 4.57488. Neighbouring
    // doubles of this size are about 9e-16 apart, so the tolerance allows a single rounding step.
    EXPECT_NEAR(HybridParam->sp[15], 5.0832 * 1.1, 1e-15);
    EXPECT_NEAR(HybridParam->pd[15], 5.0832 * 0.9, 1e-15);
    EXPECT_NEAR(HybridParam->sp[120], 5.0832 * 1.1, 1e-15);
    EXPECT_EQ(HybridParam->sp[0], 0.0);
    EXPECT_EQ(HybridParam->pd[0], 0.0);
    EXPECT_EQ(HybridParam->sp[16], 0.0);
  }
}

// The settings report of each calculation type, as the log shows it.
TEST_F(NdoSetup, SettingsReportByCalculationType) {
  // One calculation type: prepare selects it, `lines` must appear in the log as one unbroken
  // piece, and `absent` must not appear at all.
  struct Report {
    const char *what;
    std::function<void()> prepare;
    std::string lines;  // consecutive log lines after the acceleration line
    std::string absent;
  };
  const std::vector<Report> reports = {
      {"steepest descent", [] { ComputeInfo.nCalType = 1, ComputeInfo.nOptimizer = 0, ComputeInfo.rRmsGradientLimit = 0.1,
                                ComputeInfo.nMaxCycles = 50; },
       "Optimization algorithm = Steepest Descent\nCriterion of RMS gradient = 0.1000 kcal/(A mol)  Maximum cycles = 50\n", ""},
      {"eigenvector following", [] { ComputeInfo.nCalType = 1, ComputeInfo.nOptimizer = 4, ComputeInfo.nMaxCycles = 50; },
       "Accelerate convergence = NO\nCriterion of RMS gradient = 0.0000 kcal/(A mol)  Maximum cycles = 50\n",
       "Optimization algorithm"},
      {"Langevin dynamics",
       [] {
         ComputeInfo.nCalType = 7, ComputeInfo.rHeatTime = 0.5, ComputeInfo.rRunTime = 2, ComputeInfo.rStepSize = 0.001;
         ComputeInfo.rStartTemperature = 100, ComputeInfo.rSimulationTemperature = 300, ComputeInfo.rFrictionCoefficient = 5;
       },
       "Heat time = 0.5000 ps  Run time = 2.0000 ps\nCool time = 0.0000 ps  Time step = 0.0010 ps\nStarting temperature = "
       "100.0000 K  Simulation temperature = 300.0000 K\nFinal temperature = 0.0000 K  Temperature step = 0.0000 K\n"
       "Friction coefficient =       5.0000000\n",
       ""},
      {"Monte Carlo",
       [] {
         // Monte Carlo reads the time fields as step counts. The heat time of 2.9 is there to show
         // that the fraction is cut off, not rounded: the log says 2.
         ComputeInfo.nCalType = 8, ComputeInfo.rHeatTime = 2.9, ComputeInfo.rRunTime = 100, ComputeInfo.rCoolTime = 3;
         ComputeInfo.rStepSize = 0.05, ComputeInfo.rStartTemperature = 300, ComputeInfo.rSimulationTemperature = 300;
       },
       "Heat steps = 2  Run steps = 100\nCool steps = 3  Maximum delta = 0.0500 ps\nStarting temperature = 300.0000 K  "
       "Simulation temperature = 300.0000 K\n",
       "Heat time"},
      {"vibrations", [] { ComputeInfo.nCalType = 4; }, "Accelerate convergence = NO\nRHF Calculation:\n", "Heat"},
  };
  for (const Report &r : reports) {
    SCOPED_TRACE(r.what);
    Fresh();
    ASSERT_EQ(Mndo(Water(), r.prepare), 0u) << Texts();
    const std::string t = Texts();
    EXPECT_THAT(t, HasSubstr("Convergence limit = 0.0000000  Iteration limit = 0\nAccelerate convergence = NO\n"));
    EXPECT_THAT(t, HasSubstr(r.lines));
    // An empty string is a substring of every text, so the negated match would fail for reports
    // that name nothing to exclude.
    if (!r.absent.empty()) {
      EXPECT_THAT(t, ::testing::Not(HasSubstr(r.absent)));
    }
    EXPECT_THAT(t, ::testing::Not(HasSubstr("Overlap weighting factors")));
    // Six orbitals are four on oxygen and one on each hydrogen.
    EXPECT_THAT(t, HasSubstr("Starting MNDO calculation for LINUX/i386 versions 8.0 with 6 orbitals\n\n"));
  }
}

// Input and expected results of one electron count. A UHF case fills alpha and beta and leaves
// closed and open at 0; an RHF case does the reverse.
struct Counts {
  const char *what;
  std::vector<TestAtom> atoms;
  std::function<void()> prepare;
  // For RHF, open is the index of the last occupied level and not the number of singly occupied
  // ones: two double and six single levels give 8, and a closed shell gives open equal to closed.
  int alpha, beta, closed, open;  // open: NumOpenShell after the set-up
  double fa, fb, spin;
  int config;
  std::string log;  // consecutive log lines
};

// A straight chain with one electron and one orbital per atom, so an even n gives n/2 occupied and
// n/2 empty levels to choose a CI space from.
std::vector<TestAtom> Hydrogens(int n) {
  std::vector<TestAtom> atoms;
  for (int i = 0; i < n; ++i) atoms.push_back({1, 0.9 * i, 0, 0, 0, 0, 1.008});
  return atoms;
}

TEST_F(NdoSetup, ElectronCountsOccupationsAndCISizes) {
  const std::vector<TestAtom> o2 = {{8, 0, 0, 0, 0, 0, 16}, {8, 1.21, 0, 0, 0, 0, 16}};
  auto ci = [](int method, int occ, int unocc) {
    // Method 1 is the singly excited CI: 3 x 4 orbitals give 1 + 2 * 3 * 4 = 25 configurations.
    // Method 2 takes every alpha string with every beta string: 3 electrons in 7 orbitals make 35
    // strings per spin, so 35 * 35 = 1225.
    QuantumInfo.nCIMethod = method, QuantumInfo.nCIOrbitalCriterion = 1;
    QuantumInfo.nCIOccupied = occ, QuantumInfo.nCIUnoccupied = unocc;
  };
  // The charged oxygen cases have 12 - 2 = 10 valence electrons, and a septet leaves 6 of them
  // unpaired. RHF gets (10 - 6) / 2 = 2 double levels; UHF gets 8 alpha and 2 beta electrons,
  // hence the fractions 0.8 and 0.2. The UHF hydrogen atom has no beta electron, yet its beta
  // fraction is expected to be 0.5 and not 0.
  const std::vector<Counts> cases = {
      {"water", Water(), {}, 0, 0, 4, 4, 0.5, 0.5, 1.0, 0,
       "RHF Calculation:\n\nSinglet state calculation\nNumber of electrons = 8\nNumber of Double Occupied Levels = 4\n"},
      {"O2 2+, RHF septet", o2, [] { QuantumInfo.nTotalCharge = 2, QuantumInfo.nMultiplicity = 7; }, 0, 0, 2, 8, 0.5, 0.5,
       1.0, 0,
       "Septet state calculation\nThe half-electron approximation will be used\nNumber of electrons = 10\nNumber of "
       "Double Occupied Levels = 2\nNumber of Single Occupied Levels = 6\n"},
      {"O2 2+, UHF septet", o2, [] { QuantumInfo.nTotalCharge = 2, QuantumInfo.nMultiplicity = 7, QuantumInfo.nHFMethod = 1; },
       8, 2, 0, 0, 0.8, 0.2, 1.0, 0,
       "UHF Calculation:\n\nSeptet state calculation\nNumber of electrons = 10\nin which\nNumber of Alpha Electrons = "
       "8\nNumber of Beta Electrons = 2\n"},
      {"water, UHF triplet", Water(), [] { QuantumInfo.nMultiplicity = 3, QuantumInfo.nHFMethod = 1; }, 5, 3, 0, 0, 5.0 / 8,
       3.0 / 8, 1.0, 0, "Triplet state calculation\nNumber of electrons = 8\n"},
      {"water, UHF singlet", Water(), [] { QuantumInfo.nHFMethod = 1; }, 4, 4, 0, 0, 0.5, 0.5, 1.1, 0, ""},
      {"hydrogen atom, UHF", {{1, 0, 0, 0, 0, 0, 1.008}}, [] { QuantumInfo.nMultiplicity = 2, QuantumInfo.nHFMethod = 1; },
       1, 0, 0, 0, 1.0, 0.5, 1.0, 0, ""},
      {"multiplicity 0 is a singlet", Water(), [] { QuantumInfo.nMultiplicity = 0; }, 0, 0, 4, 4, 0.5, 0.5, 1.0, 0,
       "Singlet state calculation\n"},
      {"singly excited CI, 3 x 4", Hydrogens(14), [&] { ci(1, 3, 4); }, 0, 0, 7, 7, 0.5, 0.5, 1.0, 25,
       "Number of Occupied Orbitals Used in CI = 3\nNumber of Unoccupied Orbitals Used in CI = 4\n"},
      {"microstate CI, 3 x 4", Hydrogens(14), [&] { ci(2, 3, 4); }, 0, 0, 7, 7, 0.5, 0.5, 1.0, 1225, ""},
      // 25 active orbitals: beyond the factorial table the strings are counted exactly.
      {"microstate CI, 1 x 24", Hydrogens(50), [&] { ci(2, 1, 24); }, 0, 0, 25, 25, 0.5, 0.5, 1.0, 625, ""},
  };
  for (const Counts &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    ASSERT_EQ(Mndo(c.atoms, c.prepare), 0u) << Texts();
    EXPECT_EQ(NumAlphaElecs, c.alpha);
    EXPECT_EQ(NumBetaElecs, c.beta);
    EXPECT_EQ(NumClosedShell, c.closed);
    EXPECT_EQ(NumOpenShell, c.open);
    // One of the two terms is 0 in each case, so the same sum serves UHF and RHF.
    EXPECT_EQ(molorb->nOccupiedAlpha, c.alpha + c.open);
    EXPECT_EQ(molorb->nOccupiedBeta, c.beta + c.open);
    EXPECT_NEAR(molorb->rAlphaFraction, c.fa, 1e-15);
    EXPECT_NEAR(molorb->rBetaFraction, c.fb, 1e-15);
    EXPECT_EQ(molorb->rSpinFactor, c.spin);
    EXPECT_EQ(NumConfig, c.config);
    // The set-up has to replace a multiplicity of 0 in QuantumInfo itself, not just treat it as a
    // singlet in the report.
    EXPECT_EQ(QuantumInfo.nMultiplicity == 0, false);
    EXPECT_THAT(Texts(), HasSubstr(c.log));
  }
}

// A CI whose matrix no array can hold is refused before anything is allocated for it, and an
// active space that cannot hold the open levels is refused for either CI.
TEST_F(NdoSetup, CISizesThatCannotBeBuilt) {
  struct Refusal {
    const char *what;
    std::vector<TestAtom> atoms;
    std::function<void()> prepare;
    EMD id;
    std::string text;
  };
  const std::vector<Refusal> cases = {
      {"microstate CI of 12870 x 12870 strings", Hydrogens(16),
       [] {
         // Eight of 16 orbitals are filled per spin, which makes 12870 strings each. The N^2 term
         // dominates the estimate, with about 5.5e17 bytes.
         QuantumInfo.nCIMethod = 2, QuantumInfo.nCIOrbitalCriterion = 1;
         QuantumInfo.nCIOccupied = 8, QuantumInfo.nCIUnoccupied = 8;
       },
       // 16^4 8 + 16 32 8 + N (128 + 256) + N^2 20 bytes with N = 12870^2 = 165636900.
       kEmdSetupMemory,
       "The CI of 165636900 configurations over 16 active orbitals needs 523292271078 MiB of memory, more than its "
       "budget of 1024 MiB; it is not started."},
      {"singly excited CI from too few occupied orbitals", Water(),
       [] {
         // Six electrons in a triplet leave two singly occupied levels, which an active space with
         // one occupied orbital cannot contain.
         QuantumInfo.nTotalCharge = 2, QuantumInfo.nMultiplicity = 3, QuantumInfo.nCIMethod = 1;
         QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 1;
       },
       kEmdCIActiveSpace,
       "The number of occupied orbitals in CI calculations can not be less than the number of singly occupied levels (2)."},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    EXPECT_EQ(Mndo(c.atoms, c.prepare), c.id);
    const std::string t = Texts();
    // Without this check a log shorter than the text would make the unsigned subtraction below
    // wrap round, and substr would throw.
    ASSERT_GE(t.size(), c.text.size() + 1);
    // The refusal must be the very last text in the log, followed only by its line end, so nothing
    // of the calculation was reported after it.
    EXPECT_EQ(t.substr(t.size() - c.text.size() - 1), c.text + "\n");
    EXPECT_EQ(NumConfig, 0);
  }
}

// The same molecule in both editions of one build: the NDO edition spreads the core charge over
// the d orbitals too and counts d atoms, the PELMO edition starts them empty and counts d orbitals.
TEST_F(NdoSetup, DAtomsInTheTwoEditions) {
  for (Edition e : {Edition::Ndo, Edition::Pelmo}) {
    SCOPED_TRACE(e == Edition::Ndo ? "NDO" : "PELMO");
    Fresh();
    // This must come after Fresh, which sets the NDO edition.
    gEdition = e;
    debug = 1;
    const std::vector<TestAtom> h2s = {{16, 0, 0, 0, 0, 0, 32}, {1, 1.34, 0, 0, 0, 0, 1}, {1, -0.03, 1.34, 0, 0, 0, 1}};
    SetMolecule(h2s, e == Edition::Ndo ? 10 : 5);
    // The rows go to KELVOParam in the NDO edition and to OLDKELVOParam in the PELMO edition,
    // where KELVOParam is built by atom type.
    LoadNddoRows(ReadTsv(FixturePath("nddo-mndod.tsv")), e == Edition::Ndo ? KELVOParam : OLDKELVOParam);
    if (e == Edition::Pelmo) {
      // PELMO/3 builds its rows by atom type; the d orbitals come from the element rows.
      std::filesystem::copy_file(SourcePath("data/pelmo/pelmo3/default.abp"), "default.abp",
                                 std::filesystem::copy_options::overwrite_existing);
      atom[0].type = tS2;
      atom[1].type = atom[2].type = tH;
    }
    ASSERT_EQ(RunFrame([] { maincalc(); }), 0u) << Texts();
    // Running orbital totals by atom: nine on sulphur with its d shell, then one for each
    // hydrogen.
    EXPECT_THAT(molorb->icole, ElementsAre(9, 10, 11));
    // Index 4 is the first d orbital, after s and three p. Sulphur's six valence electrons over
    // nine orbitals give 0.667 each.
    EXPECT_EQ(molorb->popinit[4], e == Edition::Ndo ? 6.0 / 9 : 0.0);
    EXPECT_THAT(Texts(), HasSubstr(e == Edition::Ndo ? "Number of d Orbitals = 1\n" : "Number of d Orbitals = 5\n"));
    // The NDO edition keeps one constant per element slot, while the PELMO edition has three
    // entries for this molecule of three atoms.
    EXPECT_EQ(HybridParam->sp.size(), e == Edition::Ndo ? 210u : 3u);
  }
}

}  // namespace
