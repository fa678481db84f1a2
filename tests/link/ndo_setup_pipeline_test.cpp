// The NDO edition's set-up of real jobs: the front end builds each job from the project's
// parameter files, the receivers take it over an in-process link, and maincalc sets it up. For
// every method, water and a molecule with a second-row or d element: the start banner, the
// settings log lines, and the debug lines of the orbital tables and electron counts.
#include <cmath>

#include "lib/util/format.hpp"
#include "link/ndo_setup_fixture.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/orbital_map.hpp"

using namespace ndo_setup_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Water under every method: O has 4 orbitals, each H 1; 8 electrons in 4 doubly occupied levels.
TEST_F(NdoSetupPipeline, WaterUnderEveryMethod) {
  for (const MethodCase &m : kMethods) {
    SCOPED_TRACE(m.method);
    Next();
    frontend::SemiJob job = NdoJob(m.method, kWater, 1);
    CompleteZindo1(job);
    JobTexts t;
    ASSERT_EQ(Run(job, t), 0u) << Join(t.error);
    EXPECT_THAT(t.status, ElementsAre(Banner(m, 6)));
    EXPECT_TRUE(t.warning.empty()) << Join(t.warning);
    EXPECT_TRUE(t.error.empty()) << Join(t.error);

    // Settings, electrons and the empty line after the banner, in this order.
    std::vector<std::string> log = Settings(m.zindo);
    for (const char *l : {"RHF Calculation:\n", "Singlet state calculation", "Number of electrons = 8",
                          "Number of Double Occupied Levels = 4", "Charge on the System = 0\nTotal Orbitals = 6", ""})
      log.push_back(l);
    EXPECT_TRUE(HasRun(t.log, log)) << Join(t.log);

    // The debug lines of the set-up in order; the NDDO family lists the one-electron terms and
    // the initial populations (the oxygen's 6 electrons over 4 orbitals).
    std::vector<std::string> debug = {"atom = 0 icolb = 1 icole = 4", "atom = 1 icolb = 5 icole = 5", "atom = 2 icolb = 6 icole = 6"};
    if (m.nddo) {
      const double *o = &job.tables.kelvo[7 * 25], *h = &job.tables.kelvo[0];
      const double u[6] = {o[0], o[1], o[1], o[1], h[0], h[0]}, pop[6] = {1.5, 1.5, 1.5, 1.5, 1, 1};
      for (int i = 0; i < 6; ++i) {
        char line[128];
        FormatTo(line, sizeof line, "orbital = %ld one-elec term = %lf init atom orb popul = %lf", i, u[i], pop[i]);
        debug.push_back(line);
      }
    }
    EXPECT_TRUE(HasRun(t.debug, debug)) << Join(t.debug);
    EXPECT_TRUE(HasRun(t.debug, {"Number of Real Atoms = 3\nNumber of d Orbitals = 0\nNumber of Total Atoms = 3"}));
    EXPECT_TRUE(HasRun(t.debug, {"Im at start of maincalc", "got in HybridizationParams.", "After HybridizationParams"}))
        << Join(t.debug);
    EXPECT_TRUE(HasRun(t.debug, {"vboff=6", "After orbtask"})) << Join(t.debug);
    // Coordinates: bohr for the CNDO/INDO/ZINDO family, listed before the checks.
    const std::string hydrogen = m.bohr ? "i=1 atnum=1 x=1.814137 y=0.000000 z=0.000000" : "i=1 atnum=1 x=0.960000 y=0.000000 z=0.000000";
    EXPECT_EQ(HasRun(t.debug, {hydrogen + " a.u."}), m.bohr);
    EXPECT_TRUE(HasRun(t.debug, {hydrogen + " Angstroms"}));

    const OrbitalMap &map = *molorb;
    EXPECT_THAT(map.icolb, ElementsAre(1, 5, 6));
    EXPECT_THAT(map.icolsp, ElementsAre(4, 5, 6));
    EXPECT_THAT(map.icole, ElementsAre(4, 5, 6));
    EXPECT_EQ(TotalOrbitals, 6);
    EXPECT_EQ(NumElecs, 8);
    EXPECT_EQ(NumClosedShell, 4);
    EXPECT_EQ(NumOpenShell, 4);
    EXPECT_EQ(map.nOccupiedAlpha, 4);
    EXPECT_EQ(map.nOccupiedBeta, 4);
    EXPECT_EQ(map.rAlphaFraction, m.nddo ? 0.5 : 0.0);
    EXPECT_EQ(map.rBetaFraction, m.nddo ? 0.5 : 0.0);
    EXPECT_EQ(HybridParam->sp.size(), 210u);
    EXPECT_EQ(HybridParam->sp[0], 0.0);  // hydrogen never has one
  }
}

struct HeavyCase {
  const char *method;
  std::vector<Atom> atoms;
  int charge, multiplicity;
  std::vector<int> icolb, icolsp, icole;
  std::vector<std::string> log;  // the electron lines, consecutive
  int dAtoms;
};

// x^n by repeated multiplication.
double Pow(double x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// The hybrid constants of sulphur (slot 15) or iron (slot 25) that each method's formula gives
// from the parameters the job sent.
void ExpectHybridConstants(const std::string &method, const frontend::SemiJob &job) {
  const std::vector<double> &sp = HybridParam->sp, &pd = HybridParam->pd;
  if (method == "CNDO") {
    const double *c = &job.tables.cindo[15 * 12];  // hs hp hd xs xp xd ...
    EXPECT_NEAR(sp[15], 10.27175 / c[3], 1e-12);
    EXPECT_NEAR(pd[15], 2036.8554 * std::sqrt(Pow(c[4] * c[5], 7)) / Pow(c[4] + c[5], 8), 1e-10);
    EXPECT_GT(pd[15], 0.0);
  } else if (method == "MINDO3") {
    const double zs = job.tables.kelvo[15 * 25 + 6], zp = job.tables.kelvo[15 * 25 + 7];
    EXPECT_NEAR(sp[15], 2629.107682607 * std::sqrt(Pow(zs * zp, 7)) / Pow(zs + zp, 8), 1e-10);
    EXPECT_EQ(pd[15], 0.0);
  } else if (method == "ZINDO1" || method == "ZINDOS") {
    const double *z = &job.tables.zindo[25 * 32];  // zs zp zd ... zd1 cd1 zd2 cd2 at 9 to 12
    const double p = z[1];
    auto t = [p](double d) { return std::sqrt(Pow(p * d, 7) * p * p) / Pow(p + d, 9); };
    EXPECT_NEAR(sp[25], 13.20654 / z[0], 1e-12);
    EXPECT_NEAR(pd[25], 4354.9801 * (z[10] * t(z[9]) + z[12] * t(z[11])), 1e-10);
    EXPECT_GT(pd[25], 0.0);
  } else {
    // NDDO methods: the derived s-p and p-d charge separations in Debye.
    EXPECT_NEAR(sp[15], 5.0832 * KELVOParam[15 * 25 + 20], 1e-12);
    EXPECT_GT(sp[15], 0.0);
    EXPECT_NEAR(pd[15], 5.0832 * NddoDParam[15].Dpd, 1e-12);
    EXPECT_EQ(pd[15] > 0.0, method == "MNDOD");
  }
}

// A second-row element, or iron for the ZINDO methods (INDO's set has none of them): its
// orbital ranges, electron lines, d-atom count and hybrid constants.
TEST_F(NdoSetupPipeline, SecondRowAndDElements) {
  const std::vector<Atom> ironWater = {{26, 0, 0, 0}, {8, 2.0, 0, 0}, {1, 2.6, 0.76, 0}, {1, 2.6, -0.76, 0}};
  const std::vector<std::string> closed = {"RHF Calculation:\n", "Singlet state calculation", "Number of electrons = 8",
                                           "Number of Double Occupied Levels = 4"};
  const std::vector<std::string> quintet = {"RHF Calculation:\n",
                                            "Quintet state calculation",
                                            "The half-electron approximation will be used",
                                            "Number of electrons = 14",
                                            "Number of Double Occupied Levels = 5",
                                            "Number of Single Occupied Levels = 4",
                                            "Charge on the System = 2\nTotal Orbitals = 15"};
  const std::vector<HeavyCase> cases = {
      {"CNDO", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"MINDO3", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"MNDO", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"AM1", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"RM1", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"PM3", kHydrogenSulphide, 0, 1, {1, 5, 6}, {4, 5, 6}, {4, 5, 6}, closed, 0},
      {"ZINDO1", ironWater, 2, 5, {1, 10, 14, 15}, {4, 13, 14, 15}, {9, 13, 14, 15}, quintet, 1},
      {"ZINDOS", ironWater, 2, 5, {1, 10, 14, 15}, {4, 13, 14, 15}, {9, 13, 14, 15}, quintet, 1},
      {"MNDOD", kHydrogenSulphide, 0, 1, {1, 10, 11}, {4, 10, 11}, {9, 10, 11}, closed, 1},
  };
  for (const HeavyCase &c : cases) {
    SCOPED_TRACE(c.method);
    Next();
    frontend::SemiJob job = NdoJob(c.method, c.atoms, 1);
    job.quantum.nTotalCharge = job.task.charge = c.charge;
    job.quantum.nMultiplicity = job.task.multip = c.multiplicity;
    CompleteZindo1(job);
    JobTexts t;
    ASSERT_EQ(Run(job, t), 0u) << Join(t.error);
    const MethodCase &m = *std::find_if(std::begin(kMethods), std::end(kMethods),
                                        [&](const MethodCase &k) { return std::string(k.method) == c.method; });
    const int T = c.icole.back();
    EXPECT_THAT(t.status, ElementsAre(Banner(m, T)));
    EXPECT_TRUE(HasRun(t.log, c.log)) << Join(t.log);
    EXPECT_THAT(molorb->icolb, ElementsAreArray(c.icolb));
    EXPECT_THAT(molorb->icolsp, ElementsAreArray(c.icolsp));
    EXPECT_THAT(molorb->icole, ElementsAreArray(c.icole));
    EXPECT_EQ(TotalOrbitals, T);
    EXPECT_EQ(molorb->ndheavy, c.dAtoms);
    std::vector<std::string> atoms;
    for (size_t k = 0; k < c.icolb.size(); ++k)
      atoms.push_back("atom = " + std::to_string(k) + " icolb = " + std::to_string(c.icolb[k]) +
                      " icole = " + std::to_string(c.icole[k]));
    EXPECT_TRUE(HasRun(t.debug, atoms)) << Join(t.debug);
    const std::string counts = "Number of Real Atoms = " + std::to_string(c.atoms.size()) + "\nNumber of d Orbitals = " +
                               std::to_string(c.dAtoms) + "\nNumber of Total Atoms = " + std::to_string(c.atoms.size());
    EXPECT_TRUE(HasRun(t.debug, {counts})) << Join(t.debug);
    ExpectHybridConstants(c.method, job);
  }
}

// MNDO/d gives sulphur nine orbitals; its d orbitals take Udd and, like s and p, a ninth of the
// core charge in the initial density.
TEST_F(NdoSetupPipeline, TheDOrbitalsOfSulphurUnderMndoD) {
  const frontend::SemiJob job = NdoJob("MNDOD", kHydrogenSulphide, 1);
  JobTexts t;
  ASSERT_EQ(Run(job, t), 0u) << Join(t.error);
  const double *s = &job.tables.kelvo[15 * 25], *h = &job.tables.kelvo[0];
  std::vector<std::string> lines;
  for (int i = 0; i < 11; ++i) {
    const double u = i == 0 ? s[0] : i < 4 ? s[1] : i < 9 ? s[2] : h[0];
    char line[128];
    FormatTo(line, sizeof line, "orbital = %ld one-elec term = %lf init atom orb popul = %lf", i, u, i < 9 ? 6.0 / 9 : 1.0);
    lines.push_back(line);
  }
  EXPECT_TRUE(HasRun(t.debug, lines)) << Join(t.debug);
  for (int i = 4; i < 9; ++i) EXPECT_NEAR(molorb->popinit[static_cast<size_t>(i)], 6.0 / 9, 1e-15);
  EXPECT_EQ(molorb->nheavy, 1);  // the d atom counts among the atoms with p orbitals too
  // The store's size: c = 1 d atom, n = 1 atom with p orbitals, h = S - n - c = 1.
  EXPECT_EQ(CoulombBuffer, 900 * 1 * 1 + 1 * 0 + (20 * 1 + 90 * 1) * 1);
}

}  // namespace
