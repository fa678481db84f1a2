// The set-up as the real orlondo program shows it: a single point of water under every method,
// started by the front-end peer. Whatever the later steps of a job do, the start banner, the
// settings and electron lines and the debug lines of the orbital tables have come first.
#include "link/ndo_setup_fixture.hpp"
#include "link/support.hpp"

using namespace ndo_setup_test;
using ::testing::Contains;

TEST(NdoWholeJobSetup, WaterUnderEveryMethod) {
  for (const MethodCase &m : kMethods) {
    SCOPED_TRACE(m.method);
    frontend::SemiJob job = NdoJob(m.method, kWater, 1);
    CompleteZindo1(job);
    const frontend::RunResult r =
        testing_support::RunIn(testing_support::FreshDir("ndo-setup"), "orlondo", frontend::ScriptOf(job));
    ASSERT_TRUE(r.started) << r.Ending();
    EXPECT_FALSE(r.timedOut) << r.Ending();
    EXPECT_THAT(r.Texts(MSG_STATUS), Contains(Banner(m, 6)));
    std::vector<std::string> log = Settings(m.zindo);
    for (const char *l : {"RHF Calculation:\n", "Singlet state calculation", "Number of electrons = 8",
                          "Number of Double Occupied Levels = 4", "Charge on the System = 0\nTotal Orbitals = 6", ""})
      log.push_back(l);
    EXPECT_TRUE(HasRun(r.Texts(MSG_LOG), log)) << Join(r.Texts(MSG_LOG));
    const std::vector<std::string> debug = r.Texts(MSG_DEBUG);
    EXPECT_TRUE(HasRun(debug, {"atom = 0 icolb = 1 icole = 4", "atom = 1 icolb = 5 icole = 5", "atom = 2 icolb = 6 icole = 6"}))
        << Join(debug);
    EXPECT_TRUE(HasRun(debug, {"Number of Real Atoms = 3\nNumber of d Orbitals = 0\nNumber of Total Atoms = 3"}));
  }
}

// Refusals as the real program ends them: the text through the error sink, then the job ends
// and the program closes its link as after a normal run.
TEST(NdoWholeJobSetup, RefusalsEndTheJob) {
  struct Case {
    const char *what, *method;
    std::vector<Atom> atoms;
    void (*prepare)(frontend::SemiJob &);
    std::string error;
    bool banner;
  };
  const std::vector<Case> cases = {
      {"a caesium point charge in CNDO", "CNDO", With(kWater, {55, 5, 0, 0}), [](frontend::SemiJob &j) { Unselect(j, {3}); },
       "Atomic number 55 is too high when running the semi-empirical methods.  The allowed maximum atomic number is 54.",
       false},
      {"a septet of eleven electrons", "MNDO", {{8, 0, 0, 0}, {8, 1.21, 0, 0}}, [](frontend::SemiJob &j) { Charge(j, 1, 7); },
       "Septet state specified with odd number of electrons, please correct the fault.", false},
      {"superposed atoms", "AM1", With(kWater, {1, 0.9605, 0, 0}), [](frontend::SemiJob &j) { Charge(j, 1, 1); },
       "Atom 4 superposes atom 2, their separate distance is 0.000500 angstroms.  Please correct this fault", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::SemiJob job = NdoJob(c.method, c.atoms);
    c.prepare(job);
    const frontend::RunResult r =
        testing_support::RunIn(testing_support::FreshDir("ndo-setup"), "orlondo", frontend::ScriptOf(job));
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), c.error);
    const std::vector<std::string> status = r.Texts(MSG_STATUS);
    EXPECT_EQ(std::find_if(status.begin(), status.end(), [](const std::string &s) { return s.rfind("Starting ", 0) == 0; }) !=
                  status.end(),
              c.banner);
  }
}
