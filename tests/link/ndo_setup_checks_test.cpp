// The NDO edition's refusals and warnings of real jobs, each with its exact text: the molecule
// against the method, the parameters the front end sent, and the electrons, multiplicities and
// CI sizes; with the counts and occupations the set-up leaves.
#include <functional>

#include "link/ndo_setup_fixture.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_errors.hpp"

using namespace ndo_setup_test;
using ::testing::HasSubstr;

namespace {

// Twelve valence electrons when neutral, so charge 2 leaves the ten of the accepted septet and
// charge 1 the odd eleven that refuse it.
const std::vector<Atom> kOxygen2 = {{8, 0, 0, 0}, {8, 1.21, 0, 0}};
// Iron stands first, which is why the expected texts call it atom 1. Iron and water bring 8
// valence electrons each; the charge of 2 used with this molecule leaves 14, an even number as a
// quintet needs.
const std::vector<Atom> kIronWater = {{26, 0, 0, 0}, {8, 2.0, 0, 0}, {1, 2.6, 0.76, 0}, {1, 2.6, -0.76, 0}};

// InError compares the last error text, InWarnings and InLog look for the text among all lines of
// their kind, and NoError asks that no error text was sent; warnings are then still allowed.
enum Kind { InError, InWarnings, InLog, NoError };

// One row of the table: a job, a change to it, and what its set-up must answer. The id and the
// kind are independent, because a warning or log line goes with id 0: the set-up speaks and still
// finishes.
struct Case {
  const char *what;
  const char *method;
  std::vector<Atom> atoms;
  // Runs on the finished job just before it is sent; left empty when the job is to go out as the
  // front end built it.
  std::function<void(frontend::SemiJob &)> prepare;
  EMD id;            // 0: the set-up finishes
  Kind kind;         // where the text stands: the last error text, or among the warnings or log lines
  std::string text;  // "" for NoError
};

}  // namespace

// Each case builds a job from the project's parameter files, spoils or alters one aspect of it,
// and sends it through reception and set-up in the test process. Texts are compared whole, so a
// changed word, number format or parameter file name fails the case.
TEST_F(NdoSetupPipeline, EveryRefusalAndWarningWithItsText) {
  // Shared by two cases, a caesium point charge and a caesium capping atom: the limit also covers
  // atoms outside the quantum region. MNDO has a higher limit and so carries its own text.
  const std::string tooHigh54 =
      "Atomic number 55 is too high when running the semi-empirical methods.  The allowed maximum atomic number is 54.";
  const std::string transitionMetal =
      "Sorry, the method that you have chosen is not available for systems with transition metals (atom 1).  Please "
      "switch to ZINDO/1 or ZINDO/S.";
  // The texts number atoms from 1, while Unselect, Bond and job.atoms count from 0: an atom added
  // to water by With has index 3 and is called atom 4. Changes to parameters address whole element
  // rows, so setting hydrogen's value reaches both hydrogens of water, and the text names the
  // first of them, atom 2.
  const std::vector<Case> cases = {
      // the molecule against the method
      {"a caesium point charge in CNDO", "CNDO", With(kWater, {55, 5, 0, 0}), [](auto &j) { Unselect(j, {3}); }, 0x6002,
       InError, tooHigh54},
      {"a caesium capping atom in ZINDO/S", "ZINDOS", With(kWater, {55, 0, 0, 2.5}),
       [](auto &j) { Unselect(j, {3}), Bond(j, 0, 3); }, 0x6002 , InError, tooHigh54},
      {"element 106 among the point charges of MNDO", "MNDO", With(kWater, {106, 5, 0, 0}),
       [](auto &j) { Unselect(j, {3}), j.atoms[3].mass = 270; }, 0x6002, InError,
       "Atomic number 106 is too high when running the semi-empirical methods.  The allowed maximum atomic number is 105."},
      {"superposed atoms", "MNDO", With(kWater, {1, 0.9605, 0, 0}), [](auto &j) { Charge(j, 1, 1); }, 0x6102, InError,
       "Atom 4 superposes atom 2, their separate distance is 0.000500 angstroms.  Please correct this fault"},
      {"atoms 0.002 Angstrom apart", "MNDO", With(kWater, {1, 0.962, 0, 0}), [](auto &j) { Charge(j, 1, 1); }, 0, NoError,
       ""},
      {"iron in CNDO", "CNDO", kIronWater, [](auto &j) { Charge(j, 2, 5); }, 0x6003 , InError, transitionMetal},
      {"iron in MINDO/3", "MINDO3", kIronWater, [](auto &j) { Charge(j, 2, 5); }, 0x6003 , InError, transitionMetal},
      {"iron passes MNDO's element check but has no parameters", "MNDO", kIronWater, [](auto &j) { Charge(j, 2, 5); },
       0x6015, InError,
       "Atom 1 with atomic number 26: the Slater exponent of s orbital is less than or equal to zero, please check your "
       "parameter file mndo_1.abp."},
      {"a cerium point charge in AM1", "AM1", With(kWater, {58, 5, 0, 0}), [](auto &j) { Unselect(j, {3}); },
       kEmdUnsupportedElement, InError,
       "Sorry, the current method that you have chosen is not available for systems with Lanthanides (atom 4), please "
       "switch to Extended-Huckel."},
      {"uranium in PM3", "PM3", With(kWater, {92, 3, 0, 0}), {}, kEmdUnsupportedElement, InError,
       "Sorry, the current method that you have chosen is not available for systems with Actinides (atom 4), please "
       "switch to Extended-Huckel."},
      {"hafnium in MINDO/3 (nine orbitals)", "MINDO3", With(kWater, {72, 3, 0, 0}), {}, kEmdUnsupportedElement, InError,
       "Sorry, MINDO/3 is not available for systems with atoms that have d orbitals (atom 4), please switch to "
       "Extended-Huckel."},
      {"a massless point charge", "MNDO", With(kWater, {1, 5, 0, 0}), [](auto &j) { Unselect(j, {3}), j.atoms[3].mass = 0; },
       0x60a0 , InError, "The mass for atom 4 is too small (0.000000)."},
      {"a system of dummy atoms", "MNDO", {{0, 0, 0, 0}, {0, 1, 0, 0}},
       [](auto &j) { j.atoms[0].mass = j.atoms[1].mass = 1; }, 0x605d , InError, "The current system has no real atoms."},
      {"a selection of dummy atoms", "MNDO", With(kWater, {0, 5, 0, 0}),
       [](auto &j) { Unselect(j, {0, 1, 2}), j.atoms[3].mass = 1; }, 0x605e, InError,
       "The current selection has no real atoms."},
      // the parameters
      {"a zero s exponent (CNDO)", "CNDO", kWater, [](auto &j) { j.tables.cindo[3] = 0; }, 0x6010, InError,
       "Atom 2 with atomic number 1: the Slater exponent of s orbital is less than or equal to zero, please check your "
       "parameter file cindo.abp."},
      {"a capping hydrogen has no p exponent (MNDO)", "MNDO", kWater, [](auto &j) { Unselect(j, {2}), Bond(j, 0, 2); },
       0x6022, InError,
       "Capping atom 3 with atomic number 1: the Slater exponent of p orbital is less than or equal to zero.  Please "
       "check your parameter file mndo_1.abp, or deselect all atoms to do a calculation on the whole system."},
      {"a positive Uss names the PM3 files", "PM3", kWater, [](auto &j) { Nddo(j, 1, kUss) = 0.5; }, 0, InWarnings,
       "Atom 2 with atomic number 1: the value of one-center core-electron attraction integral U(ss) is bigger than zero, "
       "please check your parameter file pm3_1.abp."},
      {"a positive Uss names the MNDO/d files", "MNDOD", kWater, [](auto &j) { Nddo(j, 1, kUss) = 0.5; }, 0, InWarnings,
       "Atom 2 with atomic number 1: the value of one-center core-electron attraction integral U(ss) is bigger than zero, "
       "please check your parameter file mndod_1.abp."},
      {"a positive Uss names the RM1 files", "RM1", kWater, [](auto &j) { Nddo(j, 1, kUss) = 0.5; }, 0, InWarnings,
       "Atom 2 with atomic number 1: the value of one-center core-electron attraction integral U(ss) is bigger than zero, "
       "please check your parameter file rm1_1.abp."},
      {"no monopole term (AM1)", "AM1", kWater, [](auto &j) { Nddo(j, 1, kGss) = 0, Nddo(j, 1, kHalfInvRhoMono) = 0; }, 0,
       InWarnings,
       "Atom 2 with atomic number 1: the value of the monopole-monopole interaction parameter is less than or equal to "
       "zero, please check your parameter file am1_2.abp."},
      {"a MINDO/3 pair without alpha", "MINDO3", kWater,
       [](auto &j) {
         // The pair is matched in both orders, so the change does not depend on which of the two
         // elements the parameter table lists first.
         for (auto &p : j.pairs)
           if ((p.za == 8 && p.zb == 1) || (p.za == 1 && p.zb == 8)) p.alpha = 0;
       },
       0, InWarnings,
       "The bond parameter between atom 1 (element 8) and atom 2 (element 1), alpha(AB) is less than or equal to zero, "
       "please check your parameter file mindo3_3.abp."},
      {"a ZINDO/1 hydrogen without a p exponent", "ZINDO1", kWater, {}, 0x6011, InError,
       "Atom 2 with atomic number 1: the Slater exponent of p orbital is less than or equal to zero, please check your "
       "parameter file zindo1_1.abp."},
      {"a ZINDO/S point charge without its gamma", "ZINDOS", With(kWater, {1, 5, 0, 0}),
       [](auto &j) { Unselect(j, {3}), j.tables.zindos[0] = 0; }, 0, InWarnings,
       "Atom 4 with atomic number 1: the parameter of two-electron coulomb integral (Gamma ss) is less than or equal to "
       "zero, please check your parameter file zindos_4.abp."},
      {"iron's double zeta renormalised", "ZINDOS", kIronWater,
       [](auto &j) {
         Charge(j, 2, 5);
         // Equal exponents make the two parts of the d orbital the same function, with an overlap
         // of 1. The squared norm is then simply the square of the coefficient sum.
         Zindo(j, 26, 9) = Zindo(j, 26, 11) = 2.0;  // zd1 = zd2
         // The squared norm becomes (0.6 + 0.6)^2 = 1.44 instead of 1, which brings up the
         // warning. With the two exponents equal, any pair of coefficients adding up to 1 would
         // pass as normalized.
         Zindo(j, 26, 10) = Zindo(j, 26, 12) = 0.6;  // cd1 = cd2
       },
       0, InWarnings,
       "The double-zeta coefficients of the d-orbital of element Fe are not normalized and will be normalized in this "
       "calculation."},
      // electrons, multiplicities and CI
      {"more charge than valence electrons", "MNDO", kWater, [](auto &j) { Charge(j, 9, 1); }, 0x6030, InError,
       "Number of electrons in the system is negative, please reduce total charge."},
      {"a septet of ten electrons", "MNDO", kOxygen2, [](auto &j) { Charge(j, 2, 7); }, 0, InLog, "Septet state calculation"},
      {"a septet of eleven electrons", "MNDO", kOxygen2, [](auto &j) { Charge(j, 1, 7); }, 0x6046, InError,
       "Septet state specified with odd number of electrons, please correct the fault."},
      {"a UHF septet of eleven electrons", "MNDO", kOxygen2, [](auto &j) { Charge(j, 1, 7), j.quantum.nHFMethod = 1; },
       0x6046 , InError, "Septet state specified with odd number of electrons, please correct the fault."},
      {"multiplicity 8", "MNDO", kOxygen2, [](auto &j) { Charge(j, 1, 8); }, 0x603d, InError,
       "The specified multiplicity is not available in this version of Quenvale."},
      {"a quartet of eight electrons", "CNDO", kWater, [](auto &j) { Charge(j, 0, 4); }, 0x603a, InError,
       "Quartet state specified with even number of electrons, please correct the fault."},
      {"a one-atom vibrational analysis", "MNDO", {{1, 0, 0, 0}},
       [](auto &j) { Charge(j, 0, 2), j.compute.nCalType = 4; }, 0x6033, InError,
       "Sorry, vibrational analysis is not available for a system with only one atom."},
      {"the next-lowest singlet without electrons", "MNDO", {{1, 0, 0, 0}},
       [](auto &j) { Charge(j, 1, 1), j.quantum.fExcitedState = 1; }, 0x6041, InError,
       "Impossible spin multiplicity, please reduce spin multiplicity."},
      {"UHF with CI", "MNDO", kWater, [](auto &j) { j.quantum.nHFMethod = 1, j.quantum.nCIMethod = 1; }, 0x6035, InError,
       "Sorry, configuration-interaction only applies to RHF in the current Quenvale."},
      {"a microstate CI of 1225 configurations", "MNDOD", kHydrogenSulphide,
       [](auto &j) {
         // Three occupied and four empty orbitals make seven active ones. Three alpha and three
         // beta electrons are spread over them independently, which gives C(7,3)^2 = 35^2 = 1225
         // microstates, enough for the warning but within the memory budget.
         j.quantum.nCIMethod = 2, j.quantum.nCIOrbitalCriterion = 1, j.quantum.nCIOccupied = 3, j.quantum.nCIUnoccupied = 4;
       },
       0, InWarnings, "A large CI matrix must be calculated.  Please wait..."},
      {"a microstate CI beyond memory", "MNDOD", kHydrogenSulphide,
       [](auto &j) {
         // Sulphur has nine orbitals under MNDO/d and each hydrogen one, 11 in all. The eight
         // valence electrons fill four, so 4 occupied and 7 empty orbitals make the whole set
         // active.
         j.quantum.nCIMethod = 2, j.quantum.nCIOrbitalCriterion = 1, j.quantum.nCIOccupied = 4, j.quantum.nCIUnoccupied = 7;
       },
       // C(11,4)^2 = 108900 microstates over all 11 orbitals: 11^4 8 + 11 22 8 + 108900 (88 + 256) +
       // 108900^2 20 bytes, 226233 MiB.
       0x6000 , InError, "The CI of 108900 configurations over 11 active orbitals needs 226233 MiB of memory, more than its budget of 1024 MiB; it is not started."},
  };
  // The cases run in one process and share the program's global tables and state. SCOPED_TRACE
  // adds the description of the case to its failures, and the checks are EXPECTs, so one failing
  // case does not keep the rest from running.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the set-up and reception state that the previous case left, which may have stopped
    // halfway at a fatal error. Without it a result could depend on the order of the cases.
    Next();
    frontend::SemiJob job = NdoJob(c.method, c.atoms);
    // Some cases give no change, and calling an empty std::function throws.
    if (c.prepare) c.prepare(job);
    JobTexts t;
    EXPECT_EQ(Run(job, t), c.id) << Join(t.error);
    if (c.kind == InError) {
      // Reading back() of an empty list is undefined, so a set-up that sent no error text is
      // compared as an empty string and fails with a readable message.
      EXPECT_EQ(t.error.empty() ? "" : t.error.back(), c.text);
    } else if (c.kind == NoError) {
      EXPECT_TRUE(t.error.empty()) << Join(t.error);
    } else {
      // Contains asks for one line equal to the whole text and allows others beside it, as the
      // set-up may send further warnings and writes many log lines.
      EXPECT_THAT(c.kind == InWarnings ? t.warning : t.log, ::testing::Contains(c.text))
          << Join(c.kind == InWarnings ? t.warning : t.log);
    }
  }
}

// What the checks leave in the tables and how often they speak: iron's coefficients are
// renormalised once for two iron atoms, a MINDO/3 pair is warned about from both of its atoms,
// and a zero monopole term goes on as 1e-10.
TEST_F(NdoSetupPipeline, WhatTheParameterChecksLeave) {
  // Two atoms of the same element, because both read one row of the parameter table: the first
  // check repairs the row, and the second must find it already normalized.
  frontend::SemiJob iron = NdoJob("ZINDOS", {{26, 0, 0, 0}, {26, 2.2, 0, 0}});
  Zindo(iron, 26, 9) = Zindo(iron, 26, 11) = 2.0;
  Zindo(iron, 26, 10) = Zindo(iron, 26, 12) = 0.6;
  JobTexts t;
  ASSERT_EQ(Run(iron, t), 0u) << Join(t.error);
  EXPECT_EQ(std::count(t.warning.begin(), t.warning.end(),
                       "The double-zeta coefficients of the d-orbital of element Fe are not normalized and will be "
                       "normalized in this calculation."),
            1);
  // The squared norm of 1.44 means dividing by 1.2, so each coefficient goes from 0.6 to 0.5. The
  // row is Z - 1 = 25, and slots 10 and 12 hold the two coefficients. The global table is read
  // here, not the job's, since the job keeps the values that were sent.
  EXPECT_NEAR(ZINDOParam[25 * ZINDO_WIDTH + 10], 0.5, 1e-15);
  EXPECT_NEAR(ZINDOParam[25 * ZINDO_WIDTH + 12], 0.5, 1e-15);

  Next();
  frontend::SemiJob mindo3 = NdoJob("MINDO3", kWater);
  for (auto &p : mindo3.pairs)
    if ((p.za == 8 && p.zb == 1) || (p.za == 1 && p.zb == 8)) p.alpha = 0;
  JobTexts m;
  ASSERT_EQ(Run(mindo3, m), 0u) << Join(m.error);
  // ElementsAre also fixes the number and order of the warnings: oxygen against each hydrogen,
  // then each hydrogen against oxygen. The hydrogen-hydrogen pair keeps its alpha and must stay
  // silent.
  EXPECT_THAT(m.warning, ::testing::ElementsAre(
                             HasSubstr("atom 1 (element 8) and atom 2 (element 1), alpha(AB)"),
                             HasSubstr("atom 1 (element 8) and atom 3 (element 1), alpha(AB)"),
                             HasSubstr("atom 2 (element 1) and atom 1 (element 8), alpha(AB)"),
                             HasSubstr("atom 3 (element 1) and atom 1 (element 8), alpha(AB)")));

  Next();
  frontend::SemiJob am1 = NdoJob("AM1", kWater);
  Nddo(am1, 1, kGss) = 0, Nddo(am1, 1, kHalfInvRhoMono) = 0;
  JobTexts a;
  ASSERT_EQ(Run(am1, a), 0u) << Join(a.error);
  // Hydrogen is row 0 of the table, so the slot number alone is the index. The exact comparison is
  // meant: the value is a replacement put in by the check and not the outcome of a calculation.
  EXPECT_EQ(KELVOParam[kHalfInvRhoMono], 1e-10);
  EXPECT_EQ(a.warning.size(), 1u);  // the second hydrogen reads the replaced value of their row
}
