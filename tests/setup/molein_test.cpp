// The molecule set-up: every refusal and warning of the molecule, parameter and electron checks
// with its exact text, and the electron counts and occupations of the examples.
#include <functional>

#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;
using ::testing::HasSubstr;

namespace {

// Shared fixture for the molecule set-up tests. Each test passes atoms, a method code and an
// optional change of state to Run, which drives maincalc inside a frame and hands back its error
// id, 0 when the set-up finishes. The tests then read the global state and the text file that the
// run left behind, so a test that runs more than one molecule has to reset both in between.
class Molein : public SetupTest {
 protected:
  // Runs the whole set-up of `atoms` under `code`: PELMO/1 and PELMO/2 with the installation's
  // files (records in `cindoFirst` come before the file's own, so they win), PELMO/3 with the
  // RM1 element rows and the installation's PELMO/3 file (records in `rm1First` likewise).
  EMD Run(int code, const std::vector<TestAtom> &atoms, const std::function<void()> &prepare = {},
          const std::string &cindoFirst = "", const std::string &rm1First = "") {
    // The order in this method matters: the molecule and the parameter files come first, then
    // `prepare`, then maincalc. A `prepare` can therefore overwrite anything the first two steps
    // set, and maincalc sees the result.
    SetMolecule(atoms, code);
    // Only one of the two record strings is ever used: `rm1First` with code 5 and `cindoFirst`
    // with the other codes. A record handed over for the wrong family is ignored without notice.
    if (code == 5) {
      UseRm1();
      if (!rm1First.empty()) {
        // The whole file is read before the next statement opens it for writing, because opening
        // the stream truncates it.
        std::string text = ReadFile("default.abp");
        // The file's own first line is dropped and written anew as RM1, so that the extra records
        // stand directly below the header and above the existing rows. The temporary stream closes
        // at the end of the statement, which puts the text on disk before maincalc runs.
        std::ofstream("default.abp") << "RM1\n" << rm1First << text.substr(text.find('\n') + 1);
      }
    } else if (!cindoFirst.empty()) {
      // The directory may be left from an earlier case of the same test. create_directory accepts
      // an existing one, and the copy below overwrites its target for the same reason.
      std::filesystem::create_directory("run");
      // The run directory takes the place of the whole installation directory, so the type file
      // has to be there beside the changed default.abp.
      std::filesystem::copy_file(SourcePath("data/pelmo/runfiles/amber3.par"), "run/amber3.par",
                                 std::filesystem::copy_options::overwrite_existing);
      // The records go in front of an unchanged copy of the installation's file; the source file
      // itself is only read.
      std::ofstream("run/default.abp") << cindoFirst << ReadFile(SourcePath("data/pelmo/runfiles/default.abp"));
      // This outlasts the call: the variable keeps pointing at the changed files until a test sets
      // it back. The path is built from dir_, while the files above are written relative to the
      // working directory, so both must name the same place.
      setenv("ORLO_RUNFILE_DIR", (dir_ + "/run").c_str(), 1);
    }
    // An empty std::function converts to false. Calling it without this test would throw
    // std::bad_function_call, and many cases pass {} here.
    if (prepare) prepare();
    // A refusal comes back as its error id instead of ending the test program, which lets the
    // table compare ids directly.
    return RunFrame([] { maincalc(); });
  }
};

// Takes the atoms by value, so the caller's list stays as it was. The new atom goes last and the
// others keep their numbers: added to water it is atom 4, added to methane atom 6, which are the
// numbers the expected texts name.
std::vector<TestAtom> With(std::vector<TestAtom> atoms, const TestAtom &more) {
  atoms.push_back(more);
  return atoms;
}

// One row of the refusal table. The rows are aggregate initialised, so the order of the fields is
// the order of the columns; a field added in the middle shifts every row.
struct Case {
  const char *what;
  // 1 is PELMO/1, 2 is PELMO/2 and 5 is PELMO/3. The code also decides which of the two record
  // strings below takes effect.
  int code;
  std::vector<TestAtom> atoms;
  // Runs after the molecule and the parameter files are in place, just before maincalc; {} changes
  // nothing.
  std::function<void()> prepare;
  std::string cindoFirst, rm1First;
  // Warnings also carry 0 here, since the set-up reports them and goes on. For those rows only the
  // text proves that the check took place.
  EMD id;        // 0: the set-up finishes
  std::string text;  // a whole line that the texts hold (the last one for a refusal)
};

// Runs each row from a reset state and compares both the error id and the exact wording. Each row
// is built to pass the checks that come before the one it is meant for, so a change in the order
// of the checks can show up here as another id.
TEST_F(Molein, EveryRefusalAndWarningWithItsText) {
  const std::string cindoH = "H 1.2 0 0 -7.176 0 0 9 0 0 0 0 0 0 0\n";
  // A point charge has 1 after its type and a capping atom -1. A capping atom's number is its
  // element plus 105: 111 is reported as element 6, 106 as 1 and 211 as 106. In the electron rows
  // water has 8 electrons in 6 orbitals: charge 9 leaves -1 electrons, charge 1 leaves 7, which
  // cannot form a singlet, and charge -5 gives 13, one more than the orbitals can hold.
  const std::vector<Case> cases = {
      // the molecule against the method
      {"a system of dummy atoms", 5, {{0, 0, 0, 0}}, {}, "", "", 0x605d, "The current system has no real atoms."},
      {"a selection of dummy atoms", 5, {{0, 0, 0, 0}, {6, 1, 0, 0, tCT, 1}}, {}, "", "", 0x605e,
       "The current selection has no real atoms."},
      {"a capping atom is real", 5, {{0, 0, 0, 0}, {111, 1, 0, 0, tCT, -1}}, {}, "", "", 0x6022,
       "Capping atom 2 with atomic number 6: the Slater exponent of s orbital is less than or equal to zero.  Please "
       "check your parameter file am1_1.abp, or deselect all atoms to do a calculation on the whole system."},
      {"a mass of 1e-10", 5, {{8, 0, 0, 0, tOH, 0, 16}, {1, 1, 0, 0, tH, 0, 1e-10}}, {}, "", "", 0x60a0,
       "The mass for atom 2 is too small (0.000000)."},
      {"copper in PELMO/1", 1, {{29, 0, 0, 0, tH}}, {}, "", "", 0x6003,
       "Sorry, the method that you have chosen is not available for systems with transition metals (atom 1).  Please "
       "switch to ZINDO/1 or ZINDO/S."},
      {"an iron point charge in PELMO/3", 5, With(Water(), {26, 5, 0, 0, tH, 1, 55.8}), {}, "", "", 0x6003,
       "Sorry, the method that you have chosen is not available for systems with transition metals (atom 4).  Please "
       "switch to ZINDO/1 or ZINDO/S."},
      {"element 106 among the point charges", 5, With(Water(), {106, 5, 0, 0, tH, 1}), {}, "", "", 0x6002,
       "Atomic number 106 is too high when running the semi-empirical methods.  The allowed maximum atomic number is 105."},
      {"a capping atom of element 106", 5, With(Water(), {211, 5, 0, 0, tH, -1}), {}, "", "", 0x6002,
       "Atomic number 106 is too high when running the semi-empirical methods.  The allowed maximum atomic number is 105."},
      {"a zinc point charge passes", 5, With(Water(), {30, 5, 0, 0, tH, 1, 65.4}), {}, "", "", 0,
       "Starting AM1 calculation for LINUX/i386 versions 8.0 with 6 orbitals"},
      {"cerium (sixteen orbitals)", 1, {{58, 0, 0, 0, tCT}}, {}, "", "", kEmdUnsupportedElement,
       "Sorry, the current method that you have chosen is not available for systems with Lanthanides (atom 1), please "
       "switch to Extended-Huckel."},
      {"uranium (sixteen orbitals)", 2, {{1, 0, 0, 0}, {92, 2, 0, 0, tCT}}, {}, "", "", kEmdUnsupportedElement,
       "Sorry, the current method that you have chosen is not available for systems with Actinides (atom 2), please "
       "switch to Extended-Huckel."},
      {"a type beyond the type file", 5, {{8, 0, 0, 0, 19}, {1, 1, 0, 0, tH}, {1, 0, 1, 0, tH}}, {}, "", "",
       kEmdUndefinedAtomType, "Atom type 19 for atom 1 isn't defined."},
      {"a negative type", 1, {{1, 0, 0, 0, -1}, {1, 1, 0, 0, tH}}, {}, "", "", kEmdUndefinedAtomType,
       "Atom type -1 for atom 1 isn't defined."},
      // the parameter rows
      {"a zero s exponent (PELMO/1)", 1, Methane(), {}, "H 0 0 0 -7.176 0 0 9 0 0 0 0 0 0 0\n", "", 0x6010,
       "Atom 2 with atomic number 1: the Slater exponent of s orbital is less than or equal to zero, please check your "
       "parameter file cindo.abp."},
      {"a point charge without a row (PELMO/1)", 1, With(Methane(), {35, 3, 0, 0, tBR, 1}), {}, "", "", 0x6010,
       "Atom 6 with atomic number 35: the Slater exponent of s orbital is less than or equal to zero, please check your "
       "parameter file cindo.abp."},
      {"a positive s term (PELMO/1)", 1, Methane(), {}, "H 1.2 0 0 0.5 0 0 9 0 0 0 0 0 0 0\n", "", 0,
       "Atom 2 with atomic number 1: the negative of average ionization potential and electron affinity of s orbital is "
       "bigger than or equal to zero, please check your parameter file cindo.abp."},
      {"a zero bonding parameter (PELMO/1)", 1, Methane(), {}, "H 1.2 0 0 -7.176 0 0 0 0 0 0 0 0 0 0\n", "", 0,
       "Atom 2 with atomic number 1: the value of bonding parameter is less than or equal to zero, please check your "
       "paramater file cindo.abp."},
      {"no INDO G1 for sulphur (PELMO/2)", 2, {{16, 0, 0, 0, tS2, 0, 32}, {1, 1.3, 0, 0}, {1, 0, 1.3, 0}}, {}, "", "", 0,
       "Atom 1 with atomic number 16: the value of the Slater-Condon constant G1(s,p) is less than or equal to zero, "
       "please check your parameter file cindo.abp."},
      {"no INDO F2 for sulphur (PELMO/2)", 2, {{16, 0, 0, 0, tS2, 0, 32}, {1, 1.3, 0, 0}, {1, 0, 1.3, 0}}, {}, "", "", 0,
       "Atom 1 with atomic number 16: the value of the Slater-Condon constant F2(p,p) is less than or equal to zero, "
       "please check your parameter file cindo.abp."},
      {"a capping atom without a row (PELMO/1)", 1, {{6, 0, 0, 0, tCT}, {106, 1.5, 0, 0, tH, -1}}, {}, "", "", 0x6020,
       "Capping atom 2 with atomic number 1: the Slater exponent of s orbital is less than or equal to zero.  Please "
       "check your parameter file cindo.abp, or deselect all atoms to do a calculation on the whole system."},
      {"a zero p exponent (PELMO/3)", 5, Water(), {}, "", "OH -96.9 -77.8 0 -29.8 -29.1 0 3.18 0 0 4.17 -312 59.6\n", 0x6015,
       "Atom 1 with atomic number 8: the Slater exponent of p orbital is less than or equal to zero, please check your "
       "parameter file am1_1.abp."},
      {"a positive Uss (PELMO/3)", 5, Water(), {}, "", "H 0.5 0 0 -5.77 0 0 1.08 0 0 3.07 -11.96 52.1\n", 0,
       "Atom 2 with atomic number 1: the value of one-center core-electron attraction integral U(ss) is bigger than "
       "zero, please check your parameter file am1_1.abp."},
      {"a zero monopole term (PELMO/3)", 5, Water(),
       [] { OLDKELVOParam[kGss] = 0, OLDKELVOParam[kHalfInvRhoMono] = 0; }, "", "", 0,
       "Atom 2 with atomic number 1: the value of the monopole-monopole interaction parameter is less than or equal to "
       "zero, please check your parameter file am1_2.abp."},
      // electrons, multiplicity and CI
      {"a negative electron count", 5, Water(), [] { QuantumInfo.nTotalCharge = 9; }, "", "", 0x6030,
       "Number of electrons in the system is negative, please reduce total charge."},
      {"fewer electrons than the multiplicity", 5, Water(),
       [] { QuantumInfo.nTotalCharge = 8, QuantumInfo.nMultiplicity = 2; }, "", "", 0x6031,
       "Number of electrons in the system is less than the spin-multiplicity requested, please reduce the total charge "
       "or spin multiplicity."},
      {"more electron pairs than orbitals", 5, Water(), [] { QuantumInfo.nTotalCharge = -5; }, "", "", 0x6032,
       "Number of electrons in the system is too big, please raise the total charge."},
      {"a one-atom vibrational analysis", 5, {{1, 0, 0, 0}}, [] { ComputeInfo.nCalType = 4, QuantumInfo.nMultiplicity = 2; },
       "", "", 0x6033, "Sorry, vibrational analysis is not available for a system with only one atom."},
      {"UHF with the next-lowest state", 5, Water(), [] { QuantumInfo.nHFMethod = 1, QuantumInfo.fExcitedState = 1; }, "", "",
       0x6034, "Sorry, the next lowest state can not be used with UHF in the current Quenvale."},
      {"UHF with CI", 5, Water(), [] { QuantumInfo.nHFMethod = 1, QuantumInfo.nCIMethod = 1; }, "", "", 0x6035,
       "Sorry, configuration-interaction only applies to RHF in the current Quenvale."},
      {"a singlet with 7 electrons", 5, Water(), [] { QuantumInfo.nTotalCharge = 1; }, "", "", 0x6037,
       "Singlet state specified with odd number of electrons, please correct the fault."},
      {"a UHF doublet with 8 electrons", 5, Water(), [] { QuantumInfo.nHFMethod = 1, QuantumInfo.nMultiplicity = 2; }, "",
       "", 0x6038, "Doublet state specified with even number of electrons, please correct the fault."},
      {"multiplicity 7 (RHF)", 5, Methane(), [] { QuantumInfo.nMultiplicity = 7; }, "", "", 0x603d,
       "The specified multiplicity is not available in this version of Quenvale."},
      {"multiplicity 7 (UHF)", 5, Methane(), [] { QuantumInfo.nMultiplicity = 7, QuantumInfo.nHFMethod = 1; }, "", "",
       0x603d, "The specified multiplicity is not available in this version of Quenvale."},
      {"a negative multiplicity", 5, Methane(), [] { QuantumInfo.nMultiplicity = -1; }, "", "", 0x603d,
       "The specified multiplicity is not available in this version of Quenvale."},
      {"a next-lowest triplet", 5, Methane(), [] { QuantumInfo.nMultiplicity = 3, QuantumInfo.fExcitedState = 1; }, "", "",
       0x603d, "The specified multiplicity is not available in this version of Quenvale."},
      {"too many alpha electrons", 5, {{1, 0, 0, 0}},
       [] { QuantumInfo.nTotalCharge = -1, QuantumInfo.nMultiplicity = 3, QuantumInfo.nHFMethod = 1; }, "", "", 0x603f,
       "Number of Alpha electrons is bigger than the total number of orbitals, please reduce spin multiplicity."},
      {"a next-lowest singlet without electrons", 5, {{1, 0, 0, 0}},
       [] { QuantumInfo.nTotalCharge = 1, QuantumInfo.fExcitedState = 1; }, "", "", 0x6041,
       "Impossible spin multiplicity, please reduce spin multiplicity."},
      {"more levels than orbitals", 5, {{1, 0, 0, 0}}, [] { QuantumInfo.nTotalCharge = -1, QuantumInfo.nMultiplicity = 3; },
       "", "", 0x6042,
       "Number of doubly and partly filled levels is bigger than the total number of orbitals, please reduce spin "
       "multiplicity."},
      {"dynamics with CI", 5, Water(), [] { QuantumInfo.nCIMethod = 1, ComputeInfo.nCalType = 2; }, "", "", 0x6044,
       "Sorry, molecular dynamics with configuration interaction is not available in the current version of Quenvale."},
      {"vibrations with CI", 5, Water(), [] { QuantumInfo.nCIMethod = 1, ComputeInfo.nCalType = 4; }, "", "", 0x6045,
       "Sorry, vibrational analysis with configuration interaction is not available in the current version of Quenvale."},
      {"an optimisation with the half-electron approximation", 5, Water(),
       [] { QuantumInfo.nTotalCharge = 1, QuantumInfo.nMultiplicity = 2, ComputeInfo.nCalType = 1; }, "", "", 0,
       "The optimized geometry may not correspond to the geometry with the minimum energy because of the half electron "
       "approximation."},
      {"no occupied CI orbitals", 5, Water(), [] { QuantumInfo.nCIMethod = 1, QuantumInfo.nCIOrbitalCriterion = 1; }, "", "",
       0x6050, "The number of occupied orbitals can not be less than or equal to zero in CI calculations."},
      {"too many occupied CI orbitals", 5, Water(),
       [] { QuantumInfo.nCIMethod = 1, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 5; }, "", "", 0x6051,
       "The requested number of occupied orbitals in CI calculation is bigger than the real occupied orbitals in the "
       "system."},
      {"negative unoccupied CI orbitals", 5, Water(),
       [] {
         // One occupied orbital is a valid request for water, which has four, so the refusal can
         // only come from the negative unoccupied count.
         QuantumInfo.nCIMethod = 1, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 1;
         QuantumInfo.nCIUnoccupied = -1;
       },
       "", "", 0x6052, "The number of unoccupied orbitals can not be less than zero."},
      {"too many unoccupied CI orbitals", 5, Water(),
       [] {
         // Water has 6 orbitals, 4 of them occupied, which leaves 2 unoccupied. Asking for 3 is
         // the smallest count that is too big.
         QuantumInfo.nCIMethod = 1, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 1;
         QuantumInfo.nCIUnoccupied = 3;
       },
       "", "", 0x6053,
       "The requested number of unoccupied orbitals is bigger than the real number of unoccupied orbitals in the system."},
      {"a microstate CI by energy", 5, Water(), [] { QuantumInfo.nCIMethod = 2; }, "", "", 0x6054,
       "The energy criterion for choosing the molecular orbitals in CI may not be used in Microstates CI calculation."},
      {"a negative CI window", 5, Water(), [] { QuantumInfo.nCIMethod = 1, QuantumInfo.rCIMaxExcitation = -1; }, "", "",
       0x6055, "The maximum excitation energy for choosing the molecular orbitals in CI may not be less than zero."},
      {"a large CI", 5, Methane(),
       [] {
         // Methane has 8 orbitals, 4 occupied and 4 empty, so this takes all of them and stays
         // just within both limits. The set-up only warns about the size and finishes.
         QuantumInfo.nCIMethod = 2, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 4;
         QuantumInfo.nCIUnoccupied = 4;
       },
       "", "", 0, "A large CI matrix must be calculated.  Please wait..."},
      {"a microstate CI that cannot hold the open levels", 5, Water(),
       [] {
         // Charge 2 leaves 6 electrons; as a triplet they fill 2 levels doubly and 2 singly. An
         // active space with 1 occupied orbital cannot hold both single levels, and the text gives
         // that 2 in brackets.
         QuantumInfo.nTotalCharge = 2, QuantumInfo.nMultiplicity = 3, QuantumInfo.nCIMethod = 2;
         QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 1;
       },
       "", "", kEmdCIActiveSpace,
       "The number of occupied orbitals in CI calculations can not be less than the number of singly occupied levels (2)."},
  };
  // All cases share one process and one set of globals, so the state, the switches, the text file
  // and the environment are set up again for each row.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Comes before the assignments below, which set up the freshly reset state for this row.
    ResetAll();
    ComputeMode = 1;
    fLogging = 1;
    fSendWarnings = 1;
    // Mode w+ empties the file, so the texts of the previous row cannot satisfy this row's check.
    outputfile = std::fopen("texts.txt", "w+");
    // Takes back the redirection that a row with `cindoFirst` leaves behind. Without it the
    // PELMO/1 row after the zero s exponent would still read that hydrogen record and be refused
    // for atom 2 instead of for the point charge, atom 6.
    setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
    // EXPECT and not ASSERT, so that a wrong id still lets the text be compared, which shows what
    // check fired instead.
    EXPECT_EQ(Run(c.code, c.atoms, c.prepare, c.cindoFirst, c.rm1First), c.id);
    const std::string texts = Texts();
    if (c.id != 0) {
      // Guards the subtraction in the next line: the sizes are unsigned, so with a shorter text
      // the start position would wrap round and substr would throw. A failure here leaves the
      // whole test, and the remaining rows do not run.
      ASSERT_GE(texts.size(), c.text.size() + 1);
      // The refusal has to be the last thing written, with its newline, so nothing may be logged
      // after it. What stands before it is not looked at.
      EXPECT_EQ(texts.substr(texts.size() - c.text.size() - 1), c.text + "\n");
    } else {
      // The newline put in front lets a message on the very first line match too, and the newlines
      // round the expected text make it match a whole line and not a part of one.
      EXPECT_THAT("\n" + texts, HasSubstr("\n" + c.text + "\n"));
    }
  }
}

// Both values are reported by the same warning but treated differently: a zero monopole term is
// replaced by a tiny positive number, a negative one is kept as given.
TEST_F(Molein, ReplacedAndKeptValuesOfTheMonopoleTerm) {
  // The indices carry no row offset, so they address the first row of the table. That is
  // hydrogen's, as the warning for atom 2 of water in the table above shows.
  ASSERT_EQ(Run(5, Water(), [] { OLDKELVOParam[kGss] = 0, OLDKELVOParam[kHalfInvRhoMono] = 0; }), 0u) << Texts();
  // The working table holds one row per atom type, so the position is the type times the row width
  // plus the column. The zero has become 1e-10 here.
  EXPECT_EQ(KELVOParam[tH * KELVO_WIDTH + kHalfInvRhoMono], 1e-10);
  // The second half needs a fresh start: the reset clears the state of the first run, and
  // reopening the file drops its warning, which would otherwise satisfy the last check.
  ResetAll();
  ComputeMode = 1;
  outputfile = std::fopen("texts.txt", "w+");
  setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
  ASSERT_EQ(Run(5, Water(), [] { OLDKELVOParam[kHalfInvRhoMono] = -0.5; }), 0u) << Texts();
  // The warning appears, yet -0.5 reaches the working table unchanged. Only the exact zero of the
  // first half is seen to be replaced.
  EXPECT_EQ(KELVOParam[tH * KELVO_WIDTH + kHalfInvRhoMono], -0.5);
  EXPECT_THAT(Texts(), HasSubstr("the monopole-monopole interaction parameter"));
}

// PELMO/1 works in bohr, so the set-up converts coordinates and restraints in place. Lengths are
// multiplied by 1.889725985, force constants per squared length are divided by its square, and
// angles stay as they are.
TEST_F(Molein, UnitsOfTheCindoFamily) {
  const std::vector<TestAtom> atoms = Methane();
  auto prepare = [] {
    // Set from `prepare`, and so before maincalc, because the conversion under test happens during
    // the run.
    ComputeInfo.fRestraints = 1;
    RestraintRecord tether, distance, angle;
    tether.kind = kTether, tether.rTarget = 1, tether.rTargetY = 2, tether.rTargetZ = 3, tether.rForceConstant = 10;
    distance.kind = kDistance, distance.rTarget = 1.5, distance.rForceConstant = 10;
    angle.kind = kAngle, angle.rTarget = 109.5, angle.rForceConstant = 10;
    // One record in each of three lists, so that the checks below can find every kind again at a
    // fixed position.
    preRestraint[0] = {tether};
    preRestraint[1] = {distance};
    preRestraint[2] = {angle};
  };
  ASSERT_EQ(Run(1, atoms, prepare), 0u) << Texts();
  // Index 1 is methane's first hydrogen: 0.63 Angstrom becomes about 1.1905 bohr.
  EXPECT_NEAR(atom[1].x, 0.63 * 1.889725985, 1e-15);
  EXPECT_NEAR(preRestraint[0][0].rTargetZ, 3 * 1.889725985, 1e-15);
  // The factor is 1 / 1.889725985², so 10 becomes about 2.80. With the lengths grown by
  // 1.889725985, the product of force constant and squared displacement keeps its value.
  EXPECT_NEAR(preRestraint[0][0].rForceConstant, 10 * 0.28002856191756254, 1e-14);
  EXPECT_NEAR(preRestraint[1][0].rTarget, 1.5 * 1.889725985, 1e-15);
  // An angle holds no length, so neither its target nor its force constant may change. EXPECT_EQ
  // catches even a rounding difference.
  EXPECT_EQ(preRestraint[2][0].rTarget, 109.5);
  EXPECT_EQ(preRestraint[2][0].rForceConstant, 10);
  EXPECT_EQ(QuantumInfo.nMultiplicity, 1);  // 0 is a singlet
}

// One row of the electron table: a molecule, the changes to its state, and the counts, shares and
// configuration number expected after a set-up that succeeds.
struct Counts {
  const char *what;
  std::vector<TestAtom> atoms;
  std::function<void()> prepare;
  // The alpha and beta counts are 0 in the RHF rows, and the closed and open counts are 0 in the
  // UHF rows. For RHF, `open` is the number of occupied levels, doubly and singly filled together:
  // the water cation has 3 double levels and 1 single one, which gives 4.
  int elecs, alpha, beta, closed, open;  // open: NumOpenShell after the set-up
  // For RHF both equal `open`; for UHF they are the alpha and beta counts, 7 and 5 for O2.
  int occA, occB;
  // The shares are electrons of one spin over all electrons in UHF, 7/12 and 5/12 for O2, and one
  // half each in RHF. The hydrogen atom has no beta electron, yet its beta share is 0.5 and not 0.
  // The spin factor is 1.1 for the UHF singlet and 1.0 in the other rows.
  double fa, fb, spin;
  int config;
};

// All rows use PELMO/3 and leave the calculation type alone, which the FinalOutput check at the
// end of the loop relies on.
TEST_F(Molein, ElectronCountsAndOccupations) {
  // Two oxygens give 12 electrons. As a triplet, alpha exceeds beta by 2, so they split into 7 and
  // 5.
  auto o2 = std::vector<TestAtom>{{8, 0, 0, 0, tO, 0, 16}, {8, 1.21, 0, 0, tO, 0, 16}};
  const std::vector<Counts> cases = {
      {"methane", Methane(), {}, 8, 0, 0, 4, 4, 4, 4, 0.5, 0.5, 1.0, 0},
      {"methane, UHF singlet", Methane(), [] { QuantumInfo.nHFMethod = 1; }, 8, 4, 4, 0, 0, 4, 4, 0.5, 0.5, 1.1, 0},
      {"O2, UHF triplet", o2, [] { QuantumInfo.nHFMethod = 1, QuantumInfo.nMultiplicity = 3; }, 12, 7, 5, 0, 0, 7, 5,
       7.0 / 12, 5.0 / 12, 1.0, 0},
      {"water cation, RHF doublet", Water(), [] { QuantumInfo.nTotalCharge = 1, QuantumInfo.nMultiplicity = 2; }, 7, 0, 0, 3,
       4, 4, 4, 0.5, 0.5, 1.0, 0},
      {"water, next-lowest singlet", Water(), [] { QuantumInfo.fExcitedState = 1; }, 8, 0, 0, 3, 5, 5, 5, 0.5, 0.5, 1.0, 0},
      {"hydrogen atom, UHF", {{1, 0, 0, 0}}, [] { QuantumInfo.nHFMethod = 1, QuantumInfo.nMultiplicity = 2; }, 1, 1, 0, 0, 0,
       1, 0, 1.0, 0.5, 1.0, 0},
      {"singly excited CI, 2 x 3", Methane(),
       [] {
         // The expected 13 is 1 + 2 x 2 x 3: one reference and two configurations for each pair of
         // an occupied and an unoccupied orbital.
         QuantumInfo.nCIMethod = 1, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 2;
         QuantumInfo.nCIUnoccupied = 3;
       },
       8, 0, 0, 4, 4, 4, 4, 0.5, 0.5, 1.0, 13},
      {"microstate CI, 2 x 2", Methane(),
       [] {
         // Four electrons in four orbitals, two of each spin: 6 ways to place the alpha electrons
         // times 6 for the beta ones gives 36.
         QuantumInfo.nCIMethod = 2, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 2;
         QuantumInfo.nCIUnoccupied = 2;
       },
       8, 0, 0, 4, 4, 4, 4, 0.5, 0.5, 1.0, 36},
      {"microstate CI, 4 x 4", Methane(),
       [] {
         // All 8 orbitals with 4 electrons of each spin: 70 x 70 = 4900 configurations.
         QuantumInfo.nCIMethod = 2, QuantumInfo.nCIOrbitalCriterion = 1, QuantumInfo.nCIOccupied = 4;
         QuantumInfo.nCIUnoccupied = 4;
       },
       8, 0, 0, 4, 4, 4, 4, 0.5, 0.5, 1.0, 4900},
  };
  for (const Counts &c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    ComputeMode = 1;
    outputfile = std::fopen("texts.txt", "w+");
    setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
    // ASSERT, because the counts read below mean nothing after a set-up that was refused; the
    // collected texts then tell why.
    ASSERT_EQ(Run(5, c.atoms, c.prepare), 0u) << Texts();
    EXPECT_EQ(NumElecs, c.elecs);
    EXPECT_EQ(NumAlphaElecs, c.alpha);
    EXPECT_EQ(NumBetaElecs, c.beta);
    EXPECT_EQ(NumClosedShell, c.closed);
    EXPECT_EQ(NumOpenShell, c.open);
    EXPECT_EQ(molorb->nOccupiedAlpha, c.occA);
    EXPECT_EQ(molorb->nOccupiedBeta, c.occB);
    // The number of doubly filled levels is kept on the alpha side only; the beta side is 0 in
    // every row, UHF included.
    EXPECT_EQ(molorb->nDoubleAlpha, c.closed);
    EXPECT_EQ(molorb->nDoubleBeta, 0);
    EXPECT_NEAR(molorb->rAlphaFraction, c.fa, 1e-15);
    EXPECT_NEAR(molorb->rBetaFraction, c.fb, 1e-15);
    EXPECT_EQ(molorb->rSpinFactor, c.spin);
    EXPECT_EQ(NumConfig, c.config);
    EXPECT_EQ(NumScfIter, -1);
    EXPECT_EQ(FinalOutput, 1);
  }
}

// Checks the wording and the order of the log lines as one block, so a line inserted between them
// fails the test as well.
TEST_F(Molein, LogLinesOfAnOpenShell) {
  // Water without one electron has 7: three double levels and one single level, the numbers in the
  // log. Calculation type 1 is an optimisation, which changes FinalOutput below.
  ASSERT_EQ(Run(5, Water(), [] { QuantumInfo.nTotalCharge = 1, QuantumInfo.nMultiplicity = 2, ComputeInfo.nCalType = 1; }),
            0u);
  EXPECT_THAT(Texts(), HasSubstr("RHF Calculation:\n\nDoublet state calculation\nThe half-electron approximation will be "
                                 "used\nNumber of electrons = 7\nNumber of Double Occupied Levels = 3\nNumber of Single "
                                 "Occupied Levels = 1\n"));
  // The electron table expects 1 with the calculation type left alone; for an optimisation the
  // set-up leaves it at 0.
  EXPECT_EQ(FinalOutput, 0);
  // One electron in one singly occupied level gives an occupancy of 1.
  EXPECT_EQ(molorb->rOpenShellOccupancy, 1.0);
}

// The window is given in eV and converted in place, while the log still shows the number as it was
// entered.
TEST_F(Molein, AnEnergyWindowIsKeptInKcalPerMol) {
  // The orbital criterion is left unset, which selects orbitals by energy, so the window applies.
  ASSERT_EQ(Run(5, Water(), [] { QuantumInfo.nCIMethod = 1, QuantumInfo.rCIMaxExcitation = 2; }), 0u);
  // 2 eV times 23.061 gives 46.122 kcal/mol.
  EXPECT_NEAR(QuantumInfo.rCIMaxExcitation, 2 * 23.061, 1e-12);
  EXPECT_THAT(Texts(), HasSubstr("Maximum Excitation Energy(Orbital Eenergy) for Choosing Molecular Orbitals in CI = "
                                 "2.000000 (eV)\n"));
}

}  // namespace
