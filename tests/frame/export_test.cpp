// The batch export file: the continuation-line rule, the sections of each kind of job against
// golden files, occupations by electron counts, and a file that cannot be written.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "frame/sender_fixture.hpp"
#include "semiempirical/frame/export.hpp"

using namespace sender_test;

namespace {

// Fills the shared result globals by hand, writes a batch export file and compares its text with
// golden files or with strings built here. Each export test calls Molecule and FillOrbitalResults
// first, then sets the counts, energies and coefficients it needs. Tests of good output go through
// ExportFileSz by way of Write and read the file back, while the failure tests run DoExport on
// szExtPath inside an error frame and look at the recorded error. The line-break rule is tested
// alone, on plain strings.
std::string Fixture(const std::string &name) {
  return ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/frame/fixtures/" + name);
}

std::string Repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ExportLineBreaks, BreaksAfterColumn72AndBeforeComments) {
  // Ten characters a piece make the columns easy to follow: the seventh comma stands in column 70
  // and the eighth in column 80, the first one beyond 72. Twenty pieces and a "7" therefore split
  // into 8, 8 and 4 pieces.
  const std::string v = "-1.123456,";  // 10 characters
  struct Case {
    const char *what;
    std::string in, out;
  };
  const Case cases[] = {
      {"short list", "1,2,3", "1,2,3\n"},
      {"empty list", "", "\n"},
      {"the first separator beyond column 72 ends the line",
       Repeat(v, 20) + "7", Repeat(v, 8) + "\\\n" + Repeat(v, 8) + "\\\n" + Repeat(v, 4) + "7\n"},
      {"a comment starts its own line", "; Orbital #1:\n1,2,; Orbital #2:\n3,4",
       "; Orbital #1:\n1,2,\\\n; Orbital #2:\n3,4\n"},
      {"no second break before a comment right after one", Repeat(v, 8) + "; Orbital #2:\n5",
       Repeat(v, 8) + "\\\n; Orbital #2:\n5\n"},
      {"... nor after blanks that follow it", Repeat(v, 8) + "  ; c\n5", Repeat(v, 8) + "\\\n  ; c\n5\n"},
      {"a separator with one character after it gets no break", Repeat(v, 8) + "5", Repeat(v, 8) + "5\n"},
      {"a line feed restarts the count", Repeat(v, 5) + "\n" + Repeat(v, 5) + "1",
       Repeat(v, 5) + "\n" + Repeat(v, 5) + "1\n"},
      {"blanks are separators too", Repeat("-1.123456 ", 8) + "ab", Repeat("-1.123456 ", 8) + "\\\nab\n"},
      {"no break before a backslash two places on", Repeat(v, 8) + "a\\b", Repeat(v, 8) + "a\\b\n"},
  };
  // The continuation mark is a backslash before the line feed, and every result ends in a line
  // feed, even that of the empty list.
  for (const Case &c : cases) EXPECT_EQ(WithLineBreaks(c.in), c.out) << c.what;
}

class ExportTest : public SenderTest {
 protected:
  // Writes the current globals to a file in the test's directory and returns its text. The check
  // is an EXPECT because a gtest ASSERT returns without a value and so can't stand in a function
  // that returns a string.
  std::string Write() {
    const std::string path = Dir() + "/Batch3.ext";
    EXPECT_EQ(ExportFileSz(path.c_str()), 1);
    return ReadFile(path);
  }
};

TEST_F(ExportTest, ClosedShellSinglePoint) {
  Molecule({{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}});
  // The flag chooses between one set of orbitals (false) and separate alpha and beta sets (true).
  FillOrbitalResults(false);
  ComputeInfo.nCalType = 0;
  NumElecs = 2;
  ComResults.rTotalEnergy = -1234.5;
  ComResults.rDipoleTotal = 1.5;
  ComResults.rDipoleX = 1.0;
  ComResults.rDipoleY = -0.5;
  ComResults.rDipoleZ = 0.25;
  MAOResults->eigenvalues = {-20.1, -10.2, 5.3};
  // Three orbitals over three basis functions need nine coefficients. All nine differ, so a
  // swapped index shows up in the golden file.
  ca = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  EXPECT_EQ(Write(), Fixture("export_single_point.ext"));
}

TEST_F(ExportTest, UnrestrictedOptimisationWithBohrCoordinates) {
  Molecule({{1, 0, 0, 0}, {1, 1.0, 0, -1.0}}, {}, 2);  // INDO keeps bohr in datom
  FillOrbitalResults(true);
  ComputeInfo.nCalType = 1;
  NumAlphaElecs = 1;
  NumBetaElecs = 0;
  ComResults.rTotalEnergy = -10.0;
  // Two orbitals for each spin give four energies in one array, while the coefficients are kept
  // apart in ca and cb, four in each.
  MAOResults->eigenvalues = {-15.0, 2.0, -14.0, 3.0};
  // This is 1/sqrt(2), so two coefficients of this size make a vector of length one.
  const double h = 0.70710678;
  ca = {h, h, h, -h};
  cb = {-h, h, h, h};
  EXPECT_EQ(Write(), Fixture("export_uhf_optimisation.ext"));
}

TEST_F(ExportTest, OccupationsByElectronCounts) {
  struct Case {
    const char *what;
    bool uhf;
    int electrons, alpha, beta;
    // A null betaLine means that the file must have no beta section at all.
    const char *alphaLine, *betaLine;
  };
  const Case cases[] = {
      {"RHF doublet with 9 electrons: the single level shows 0", false, 9, 0, 0, "2,2,2,2,0,0,0,0", nullptr},
      {"RHF closed shell of 10 electrons", false, 10, 0, 0, "2,2,2,2,2,0,0,0", nullptr},
      {"UHF with 5 alpha and 4 beta electrons", true, 9, 5, 4, "1,1,1,1,1,0,0,0", "1,1,1,1,0,0,0,0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Two oxygen atoms give eight orbitals, hence eight entries in each occupation line. With 9
    // electrons in the restricted case, 9 / 2 = 4 levels show 2 and the fifth shows 0, so the line
    // adds up to 8 and not to 9.
    Molecule({{8, 0, 0, 0}, {8, 1.2, 0, 0}});
    FillOrbitalResults(c.uhf);
    NumElecs = c.electrons;
    NumAlphaElecs = c.alpha;
    NumBetaElecs = c.beta;
    const std::string text = Write();
    // The header before the values and the line feed after them tie the match to the whole line,
    // so a longer list would not pass.
    EXPECT_NE(text.find(std::string("[alpha-orbital-occupancy]\n") + c.alphaLine + "\n"), std::string::npos) << text;
    if (c.betaLine)
      EXPECT_NE(text.find(std::string("[beta-orbital-occupancy]\n") + c.betaLine + "\n"), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("[beta-"), std::string::npos);
    // UHF writes 2T energies, T entries in each occupation section.
    const size_t from = text.find("[scf-orbital-energy]\n"), to = text.find("[alpha-orbital-occupancy]");
    // The energies are the text between the two headers, so this relies on the energy section
    // coming before the occupations.
    const std::string section = text.substr(from, to - from);
    // Commas stand only between values: 16 energies give 15 of them and 8 energies give 7.
    EXPECT_EQ(std::count(section.begin(), section.end(), ','), c.uhf ? 15 : 7);
  }
}

TEST_F(ExportTest, VibrationalAnalysis) {
  // A bent triatomic: nine coordinates, six translations and rotations, three bands.
  Molecule({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}});
  FillOrbitalResults(false);
  ComputeInfo.nCalType = 4;
  NumElecs = 8;
  // Three atoms with three coordinates each give 9, and 9 - 6 = 3 leaves the bands filled in
  // below.
  TotalCoords = LocalCoords = MaxLocalCoords = 9;
  NumTRModes = 6;
  vector.assign(81, 0.0);
  // The value depends differently on c and k, so a transposed read is noticed: c = 1, k = 0 gives
  // 0.0125, but c = 0, k = 1 gives -0.001.
  for (size_t c = 0; c < 9; ++c)
    for (size_t k = 0; k < 9; ++k) vector[c * 9 + k] = 0.0125 * static_cast<double>(c) - 0.001 * static_cast<double>(k);
  IRResults.assign(9, IRModeRecord{});
  const double freq[] = {1627.41, 3879.6, 3986.05};
  // Modes 0 to 5 are the translations and rotations, so the three bands point at columns 6, 7 and
  // 8 of the vectors. The other six records keep their default values.
  const int32_t columns[] = {6, 7, 8};
  for (size_t r = 0; r < 3; ++r) {
    IRResults[r].rFrequency = freq[r];
    IRResults[r].nModeIndex = columns[r];
    IRResults[r].rIntensity = 10.0 * static_cast<double>(r + 1);
    IRResults[r].rIntensityX = 0.5;
    IRResults[r].rIntensityY = -0.25 * static_cast<double>(r);
    IRResults[r].rIntensityZ = 0.0;
  }
  rMomentOfInertia[0] = 0.0;  // below 0.000001: written as 0
  rMomentOfInertia[1] = 1.2;
  rMomentOfInertia[2] = 1.9;
  EXPECT_EQ(Write(), Fixture("export_vibrations.ext"));
}

TEST_F(ExportTest, SinglyExcitedCIWritesEveryExcitedState) {
  Molecule({{1, 0, 0, 0}, {1, 0.74, 0, 0}});
  FillOrbitalResults(false);
  NumElecs = 2;
  QuantumInfo.nCIMethod = 1;
  // Three states give two bands: record 0 is not written, and records 1 and 2 supply the values
  // expected below.
  NumConfig = 3;
  UVResults.assign(4, UVStateRecord{});  // one record more than the states: not written
  for (size_t i = 0; i < 4; ++i) {
    UVStateRecord &u = UVResults[i];
    u.rWavelength = i == 2 ? -80.0 : 100.0 * static_cast<double>(i);  // a negative one stays
    u.rSpin = static_cast<double>(i);
    u.rTotalDipole = 0.5 * static_cast<double>(i);
    u.rDipoleX = 1;
    u.rDipoleY = 2;
    u.rDipoleZ = 3;
    u.rOscillatorStrength = 0.125;
    u.rTransitionDipoleX = -1;
    u.rTransitionDipoleY = -2;
    u.rTransitionDipoleZ = -3;
  }
  const std::string text = Write();
  const std::string want =
      "[uv-band-count]\n2\n"
      "[uv-energy]\n100.000000,-80.000000\n"
      "[uv-spin]\n1.000000,2.000000\n"
      "[uv-total-dipole]\n0.500000,1.000000\n"
      "[uv-dipole-components]\n1.000000,2.000000,3.000000,1.000000,2.000000,3.000000\n"
      "[uv-oscillator-strength]\n0.125000,0.125000\n"
      "[uv-transition-dipole]\n-1.000000,-2.000000,-3.000000,-1.000000,-2.000000,-3.000000\n"
      "[Quenvale end]\n";
  // Without this stop a shorter text would make the unsigned subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(text.size(), want.size());
  // Only the end of the file is compared, so this test does not depend on the sections before the
  // bands.
  EXPECT_EQ(text.substr(text.size() - want.size()), want);
}

TEST_F(ExportTest, AFileThatCannotBeCreatedIsAnErrorText) {
  Molecule({{1, 0, 0, 0}});
  FillOrbitalResults(false);
  std::snprintf(szExtPath, sizeof szExtPath, "%s/no/such/dir/Batch1.ext", Dir().c_str());
  // RunInErrorFrame returns false when the code inside raised an error, and ErrorID then tells
  // which one.
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [] { DoExport(); }));
  EXPECT_EQ(ErrorID(), kEmdExportFile);
  szExtPath[0] = 0;
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [] { DoExport(); }));
  const std::vector<std::string> errors = Texts(MSG_ERROR);
  // Both failed exports must have left a message. This is an ASSERT because the next line indexes
  // the list.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "The export file \"" + Dir() + "/no/such/dir/Batch1.ext\" could not be written (No such file or directory).");
}

// A write that fails after the file was created (a full disc, a file-size limit) is the same
// error with the system's reason; a regular file cut short goes, a device stays.
TEST_F(ExportTest, AWriteThatFailsIsAnErrorTextAndLeavesNoFileCutShort) {
  Molecule({{6, 0, 0, 0}, {8, 0, 0, 1.21}, {1, 0, 0.94, -0.54}, {1, 0, -0.94, -0.54}});
  FillOrbitalResults(false);
  const std::string cut = Dir() + "/Batch2.ext";
  std::snprintf(szExtPath, sizeof szExtPath, "%s", cut.c_str());
  // The file-size limit in this process only while the file is written; SIGXFSZ ignored makes a
  // write beyond it fail instead of ending the process.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit drops to 64 bytes. The hard limit keeps its old value, since an
  // unprivileged process could not raise it again afterwards.
  const rlimit small{64, old.rlim_max};
  // The signal is ignored before the limit is set and restored after the limit is lifted, so no
  // write meets the small limit with the default action in force.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is back, because output of the test itself
  // that goes to a file would meet the limit too.
  const bool ran = RunInErrorFrame("test", __LINE__, [] { DoExport(); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ErrorID(), kEmdExportFile);
  EXPECT_FALSE(std::filesystem::exists(cut));
  // On Linux this device opens normally and fails each write with "No space left on device".
  std::snprintf(szExtPath, sizeof szExtPath, "/dev/full");
  EXPECT_FALSE(RunInErrorFrame("test", __LINE__, [] { DoExport(); }));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  const std::vector<std::string> errors = Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "The export file \"" + cut + "\" could not be written (File too large).");
  EXPECT_EQ(errors[1], "The export file \"/dev/full\" could not be written (No space left on device).");
}

}  // namespace
