// What a newcomer meets first: a molecule file whose atom count disagrees with its atom lines,
// a radical run as a singlet, the methods by the names chemists write, and options given as
// --option=value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/scratch_dir.hpp"
#include "frontend/command_line.hpp"
#include "frontend/electrons.hpp"
#include "frontend/job.hpp"
#include "frontend/mm2_typing.hpp"
#include "frontend/molecule.hpp"
#include "frontend/progress.hpp"

namespace {

// A directory of its own in the test process's scratch directory, which goes when the process
// ends.
class Scratch {
 public:
  Scratch() : dir_(testing_support::ScratchPath("first-runs")) {}
  std::string Write(const std::string &name, const std::string &text) const {
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }

 private:
  std::string dir_;
};

// Ethylene: six atoms.
const char kEthyleneAtoms[] =
    "C 0 0 0.667\nC 0 0 -0.667\nH 0 0.923 1.238\nH 0 -0.923 1.238\nH 0 0.923 -1.238\nH 0 -0.923 -1.238\n";

std::string Ethylene(const std::string &count) { return count + "\nethylene\n" + kEthyleneAtoms; }

// The error a read gives, "" when it reads the file.
template <class Read>
std::string ErrorOf(Read read) {
  try {
    read();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

TEST(MoleculeFiles, ACountThatDisagreesWithTheAtomLinesIsRefusedWithBothNumbers) {
  const Scratch s;
  // n-butane's carbons as a TINKER typed file (count and title, then number, name, x, y, z, type, bonds).
  const std::string tinker3 =
      "1 C 0 0 0 1 2\n2 C 1.53 0 0 1 1 3\n3 C 2.04 1.44 0 1 2\n";
  const struct {
    const char *what;
    std::string text;
    std::string error;  // after "PATH:"; "" when the file is read
    size_t atoms;
  } cases[] = {
      {"fewer announced", Ethylene("4"), "1: the first line says 4 atoms, but the file holds 6 atom lines", 0},
      {"one announced", Ethylene("1"), "1: the first line says 1 atom, but the file holds 6 atom lines", 0},
      {"one fewer announced", Ethylene("5"), "1: the first line says 5 atoms, but the file holds 6 atom lines", 0},
      {"more announced", Ethylene("8"), "1: the first line says 8 atoms, but the file holds 6 atom lines", 0},
      {"more announced, blank line after", Ethylene("7") + "\n", "1: the first line says 7 atoms, but the file holds 6 atom lines", 0},
      {"as announced", Ethylene("6"), "", 6},
      {"a trailing blank line", Ethylene("6") + "\n", "", 6},
      {"trailing blank lines with spaces", Ethylene("6") + "  \n\n", "", 6},
      {"TINKER, fewer announced", "2 propane carbons\n" + tinker3, "1: the first line says 2 atoms, but the file holds 3 atom lines", 0},
      {"TINKER, more announced", "4 propane carbons\n" + tinker3, "1: the first line says 4 atoms, but the file holds 3 atom lines", 0},
      {"TINKER, as announced", "3 propane carbons\n" + tinker3, "", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = s.Write("m.xyz", c.text);
    frontend::InputMolecule m;
    const std::string error = ErrorOf([&] { m = frontend::ReadMoleculeFile(path); });
    if (c.error.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error.rfind(path + ":" + c.error + "; correct the count on the first line", 0), 0u) << error;
    EXPECT_EQ(m.atoms.size(), c.atoms);
    // The quantum methods read the same files as standard XYZ files.
    if (std::string(c.what).rfind("TINKER", 0) != 0) {
      EXPECT_EQ(ErrorOf([&] { frontend::ReadXyz(path); }), error);
    }
  }
}

// Each atom line is an element and three decimal numbers, word by word: a number that only starts
// like one, or an element word that is none, is refused with its line and what to write instead.
// Labels that number atoms (O1) take their element, D is deuterium, and a byte-order mark or
// further columns do no harm.
TEST(MoleculeFiles, AtomLinesAreReadWordByWordOrRefusedWithTheirLine) {
  const Scratch s;
  auto h2 = [](const std::string &second) { return "2\nH2\nH 0 0 0\n" + second + "\n"; };
  // Refused, with the start of the error after "PATH:".
  const struct {
    const char *what;
    std::string text, error;
  } refusals[] = {
      {"Fortran exponent", h2("H 0 0 7.4D-01"), "4: '7.4D-01' is not a number (write an exponent with E: 1.2E-3)"},
      {"decimal comma", h2("H 0 0 1,25"),
       "4: a comma in the line of atom 2 of 2, 'H 0 0 1,25': the columns are "
       "separated by blanks, and decimals take a point (1.25)"},
      {"two numbers run together", h2("H 0.74-0.1 0 0"), "4: '0.74-0.1' is not a number"},
      {"hexadecimal", h2("H 0 0 0x1p0"), "4: '0x1p0' is not a number"},
      {"not a number", h2("H 0 0 nan"), "4: 'nan' is not a number"},
      {"element 1e1", h2("1e1 0 0 0.74"), "4: '1e1' is neither an element symbol nor an atomic number"},
      {"element 1.9", h2("1.9 0 0 0.74"), "4: '1.9' is neither an element symbol nor an atomic number"},
      {"element 1x", h2("1x 0 0 0.74"), "4: '1x' is neither an element symbol nor an atomic number"},
      {"atomic number 106", h2("106 0 0 0.74"), "4: unknown element '106': atomic numbers run from 1 to 105"},
      {"water model label", h2("OW 0 0 0.74"),
       "4: unknown element 'OW': write the element's symbol or atomic number, alone or "
       "followed by a number (O or O1 if the atom is O)"},
      {"no element at all", h2("Q1 0 0 0.74"),
       "4: unknown element 'Q1': write the element's symbol or atomic number, alone or "
       "followed by a number (O, O1 or 8 for an oxygen)"},
      {"label and letters", h2("O1a 0 0 0.74"), "4: unknown element 'O1a'"},
      {"commas", "2\nH2\nH,0,0,0\nH,0,0,0.74\n", "3: a comma in the line of atom 1 of 2, 'H,0,0,0': the columns"},
      {"commas and blanks", "2\nH2\nH, 0, 0, 0\nH, 0, 0, 0.74\n", "3: a comma in the line of atom 1 of 2"},
      {"blank line after the title", "2\nH2\n\nH 0 0 0\nH 0 0 0.74\n",
       "3: a blank line where atom 1 of 2 is expected, with atom lines after it; remove the blank line"},
      {"blank lines among the atoms", "2\nH2\nH 0 0 0\n \n\nH 0 0 0.74\n",
       "4: a blank line where atom 2 of 2 is expected, with atom lines after it"},
      {"too few coordinates", h2("H 0 0"), "4: expected an element symbol and three coordinates for atom 2 of 2, found 'H 0 0'"},
      {"labels beyond the count", "1\nH\nH1 0 0 0\nH2 0 0 0.74\n",
       "1: the first line says 1 atom, but the file holds 2 atom lines"},
  };
  for (const auto &c : refusals) {
    SCOPED_TRACE(c.what);
    const std::string path = s.Write("m.xyz", c.text);
    const std::string error = ErrorOf([&] { frontend::ReadXyz(path); });
    EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
    // The force field reads standard files with the same reader.
    EXPECT_EQ(ErrorOf([&] { frontend::ReadMoleculeFile(path); }), error);
  }
  // Read: the second atom's element, at z = 0.74, and its mass (0: the element's standard mass).
  const struct {
    const char *what;
    std::string text;
    int z1;
    double mass;
  } reads[] = {
      {"numbered label", h2("H2 0 0 0.74"), 1, 0},
      {"label in lower case", h2("cl12 0 0 0.74"), 17, 0},
      {"atomic number", h2("8 0 0 0.74"), 8, 0},
      {"deuterium", h2("D 0 0 0.74"), 1, 2.014},
      {"numbered deuterium", h2("D2 0 0 0.74"), 1, 2.014},
      {"E exponent", h2("H 0 0 7.4E-01"), 1, 0},
      {"leading point", h2("H 0 0 .74"), 1, 0},
      {"further columns", h2("H 0 0 0.74 0.25 x"), 1, 0},
      {"byte-order mark", "\xEF\xBB\xBF" + h2("H 0 0 0.74"), 1, 0},
  };
  for (const auto &c : reads) {
    SCOPED_TRACE(c.what);
    const std::string path = s.Write("m.xyz", c.text);
    frontend::InputMolecule m;
    ASSERT_EQ(ErrorOf([&] { m = frontend::ReadXyz(path); }), "");
    EXPECT_EQ(ErrorOf([&] { frontend::ReadMoleculeFile(path); }), "");
    ASSERT_EQ(m.atoms.size(), 2u);
    EXPECT_EQ(m.atoms[1].z, c.z1);
    EXPECT_EQ(m.atoms[1].z_, 0.74);
    EXPECT_NEAR(m.atoms[1].mass, c.mass, 0.001);
  }
  // A file that cannot be opened says why.
  EXPECT_EQ(ErrorOf([&] { frontend::ReadXyz("/nonexistent/m.xyz"); }), "/nonexistent/m.xyz: cannot be read: No such file or directory");
}

// A file whose fault would be taken for another, or not noticed at all, is refused with the
// fault itself: a second frame (a trajectory), a character that looks like a blank, a number too
// large for any coordinate, a second byte-order mark, a ghost atom, a title on the count line.
TEST(MoleculeFiles, TheRealFaultIsNamed) {
  const Scratch s;
  auto h2 = [](const std::string &second) { return "2\nH2\nH 0 0 0\n" + second + "\n"; };
  const std::string frames =
      "the file holds more than one frame, as a trajectory does: the first on lines 1 to 8, another from line ";
  const std::string blank = ", which looks like a blank but is none; separate the columns with blanks or tabs";
  const std::string tinker = "3 propane carbons\n1 C 0 0 0 1 2\n2 C 1.53 0 0 1 1 3\n3 C 2.04 1.44 0 1 2\n";
  const struct {
    const char *what;
    std::string text, error;  // after "PATH:"
    bool standard;            // a standard XYZ file, which both readers refuse alike
  } cases[] = {
      {"two frames", Ethylene("6") + Ethylene("6"), "9: " + frames + "9; orlorun reads one molecule per file", true},
      {"two frames, blank lines between", Ethylene("6") + "\n \n" + Ethylene("6"), "11: " + frames + "11", true},
      {"TINKER, two frames", tinker + tinker,
       "5: the file holds more than one frame, as a trajectory does: the first on lines 1 to 4, another from line 5", false},
      {"no-break space", h2("H\xC2\xA0" "0 0 0.74"), "4: the line of atom 2 of 2 holds a no-break space (U+00A0)" + blank, true},
      {"em space", h2("H 0\xE2\x80\x83" "0 0.74"), "4: the line of atom 2 of 2 holds an em space (U+2003)" + blank, true},
      {"Latin-1 no-break space", h2("H 0\xA0" "0 0.74"), "4: the line of atom 2 of 2 holds a no-break space (byte 0xA0, Latin-1)", true},
      {"no-break space after the count", "2\xC2\xA0\nH2\nH 0 0 0\nH 0 0 0.74\n", "1: the first line holds a no-break space (U+00A0)" + blank, true},
      {"TINKER, em space", "2 CC\n1 C 0 0 0 1 2\n2 C\xE2\x80\x83" "1.53 0 0 1 1\n", "3: the line of atom 2 holds an em space (U+2003)", false},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + h2("H 0 0 0.74"),
       "1: the file starts with two byte-order marks (U+FEFF), where one at most belongs; remove the second", true},
      {"beyond any real", h2("H 0 0 1e999"), "4: '1e999' is too large for a coordinate; x, y and z are numbers of Angstrom up to 1e6 in size", true},
      {"ghost atom", h2("Bq 0 0 0.74"), "4: 'Bq' is a ghost or dummy atom (a point without a nucleus)", true},
      {"dummy atom", h2("X1 0 0 0.74"), "4: 'X1' is a ghost or dummy atom", true},
      {"a title on the count line", "2 H2\nhydrogen\nH 0 0 0\nH 0 0 0.74\n",
       "1: the first line holds the atom count and 'H2' after it; in an XYZ file the count stands alone and the title is "
       "the second line: remove 'H2'", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = s.Write("m.xyz", c.text);
    const std::string error = ErrorOf([&] { frontend::ReadMoleculeFile(path); });
    EXPECT_EQ(error.rfind(path + ":" + c.error, 0), 0u) << error;
    if (c.standard) {
      EXPECT_EQ(ErrorOf([&] { frontend::ReadXyz(path); }), error);
    }
  }
}

TEST(MethodNames, TheNamesChemistsWriteAreTaken) {
  const struct {
    const char *written, *method;
  } cases[] = {
      {"CNDO/2", "CNDO"},   {"cndo/2", "CNDO"},     {"CNDO2", "CNDO"},     {"CNDO", "CNDO"},     {"INDO", "INDO"},
      {"MINDO/3", "MINDO3"}, {"mindo3", "MINDO3"},  {"MNDO", "MNDO"},      {"AM1", "AM1"},       {"am1", "AM1"},
      {"RM1", "RM1"},       {"PM3", "PM3"},         {"ZINDO/S", "ZINDOS"}, {"INDO/S", "ZINDOS"}, {"zindos", "ZINDOS"},
      {"MNDO/d", "MNDOD"},  {"MNDOd", "MNDOD"},     {"PELMO1", "PELMO1"},  {"EHT", "EHT"},       {"MM2", "MM2"},
  };
  for (const auto &c : cases) {
    const frontend::MethodInfo *m = frontend::FindMethod(c.written);
    ASSERT_NE(m, nullptr) << c.written;
    EXPECT_STREQ(m->name, c.method) << c.written;
  }
  for (const char *unknown : {"CNDO/3", "AM2", "MNDO/e", ""}) EXPECT_EQ(frontend::FindMethod(unknown), nullptr) << unknown;
  // Every name that the list and --help give is taken.
  std::string names = frontend::MethodNames();
  names = names.substr(0, names.find(';'));
  for (char &ch : names)
    if (ch == ',' || ch == '(' || ch == ')') ch = ' ';
  std::istringstream words(names);
  int listed = 0;
  for (std::string w; words >> w;) {
    if (w == "semi-empirical" || w == "extended" || w == "Hueckel" || w == "force" || w == "field") continue;
    EXPECT_NE(frontend::FindMethod(w), nullptr) << w;
    EXPECT_NE(std::string(frontend::kOrlorunUsage).find(w), std::string::npos) << w << " is not in --help";
    ++listed;
  }
  EXPECT_EQ(listed, 14);
}

TEST(OptionValues, AnOptionEqualsValueIsTheOptionAndItsValue) {
  const Scratch s;
  const std::string water = s.Write("water.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
  const std::string params = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  auto job = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--params", params});
    args.push_back(water);
    frontend::CommandLine cl = frontend::ParseCommandLine(args);
    frontend::ReadMolecules(cl);
    return cl.request;
  };
  const frontend::JobRequest spaced = job({"--method", "PM3", "--task", "optimize", "--charge", "-1", "--multiplicity", "2",
                                           "--optimizer", "pr", "--max-cycles", "17", "--gradient-limit", "0.05"});
  const frontend::JobRequest joined = job({"--method=PM3", "--task=optimize", "--charge=-1", "--multiplicity=2",
                                           "--optimizer=pr", "--max-cycles=17", "--gradient-limit=0.05"});
  EXPECT_STREQ(joined.method->name, "PM3");
  EXPECT_EQ(joined.task, "optimize");
  EXPECT_EQ(joined.charge, -1);
  EXPECT_EQ(joined.multiplicity, 2);
  EXPECT_EQ(joined.optimizer, 2);
  EXPECT_EQ(joined.maxCycles, 17);
  EXPECT_DOUBLE_EQ(joined.gradientLimit, 0.05);
  EXPECT_EQ(spaced.optimizer, joined.optimizer);
  EXPECT_EQ(spaced.charge, joined.charge);
  // A value may itself hold '=' (--field AXIS=F), and a switch takes none.
  EXPECT_DOUBLE_EQ(job({"--method=AM1", "--field=z=0.01"}).fieldStrength, 0.01);
  EXPECT_EQ(ErrorOf([&] { job({"--method=AM1", "--uhf=yes"}); }), "--uhf takes no value, not '--uhf=yes'");
  EXPECT_EQ(ErrorOf([&] { job({"--method="}); }), "unknown method ''; known: " + frontend::MethodNames());
  EXPECT_EQ(ErrorOf([&] { job({"--method=AM1", "--colour=red"}); }), "unknown option --colour=red");
}

TEST(Multiplicity, ValenceElectronsAsTextbooksCountThem) {
  // Main groups: the s and p electrons; transition metals: s and d (group 12 its s pair);
  // lanthanides to ytterbium: every electron beyond [Xe]; lutetium on: the f shell is core.
  const struct {
    const char *symbol;
    int electrons;
  } cases[] = {{"H", 1},  {"He", 2}, {"Li", 1}, {"C", 4},   {"N", 5},  {"O", 6},  {"F", 7},  {"Ne", 8},  {"Na", 1},
               {"Si", 4}, {"S", 6},  {"Cl", 7}, {"K", 1},   {"Sc", 3}, {"Fe", 8}, {"Cu", 11}, {"Zn", 2}, {"Ga", 3},
               {"Br", 7}, {"Kr", 8}, {"Ag", 11}, {"Cd", 2}, {"I", 7},  {"Xe", 8}, {"Cs", 1}, {"La", 3},  {"Gd", 10},
               {"Yb", 16}, {"Lu", 3}, {"Pt", 10}, {"Au", 11}, {"Hg", 2}, {"Pb", 4}, {"Rn", 8}, {"U", 6},  {"No", 16},
               {"Lr", 3}, {"Db", 5}};
  for (const auto &c : cases) EXPECT_EQ(frontend::ValenceElectrons(frontend::ElementNumber(c.symbol)), c.electrons) << c.symbol;
  EXPECT_EQ(frontend::ValenceElectrons(0), 0);
  EXPECT_EQ(frontend::ValenceElectrons(106), 0);
}

TEST(Multiplicity, OneThatTheElectronsCannotTakeIsRefusedWithThoseThatFit) {
  const Scratch s;
  const std::string methyl = s.Write("methyl.xyz", "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.94 0\nH -0.54 -0.94 0\n");
  const std::string h = s.Write("h.xyz", "1\nhydrogen atom\nH 0 0 0\n");
  const std::string params = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  auto refusal = [&](const std::string &line, const std::string &file) {
    std::vector<std::string> args = {"--params", params};
    std::istringstream words(line);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back(file);
    return ErrorOf([&] {
      frontend::CommandLine cl = frontend::ParseCommandLine(args);
      frontend::ReadMolecules(cl);
    });
  };
  // CH3: 4 + 3 = 7 valence electrons; CH3+ and CH3-: 6 and 8; H: 1.
  const struct {
    const char *line;
    const std::string *file;
    std::string says;  // after the file's path; "" when taken
  } cases[] = {
      {"--method AM1", &methyl,
       " with charge 0 has 7 valence electrons in AM1, an odd number, which multiplicity 1 (singlet) cannot have; the "
       "multiplicities that fit are 2 (doublet), 4 (quartet) or 6 (sextet): run with --multiplicity 2"},
      {"--method AM1 --uhf", &methyl, " with charge 0 has 7 valence electrons in AM1, an odd number, which multiplicity 1"},
      {"--method AM1 --multiplicity 3", &methyl, " with charge 0 has 7 valence electrons in AM1, an odd number, which multiplicity 3 (triplet)"},
      {"--method EHT", &methyl, " with charge 0 has 7 valence electrons in EHT, an odd number"},
      {"--method PELMO1", &methyl, " with charge 0 has 7 valence electrons in PELMO1, an odd number"},
      {"--method AM1 --multiplicity 2", &methyl, ""},
      {"--method AM1 --multiplicity 6", &methyl, ""},
      {"--method AM1 --charge 1", &methyl, ""},
      {"--method AM1 --charge -1 --multiplicity 3", &methyl, ""},
      {"--method AM1 --charge 1 --multiplicity 2", &methyl,
       " with charge 1 has 6 valence electrons in AM1, an even number, which multiplicity 2 (doublet) cannot have; the "
       "multiplicities that fit are 1 (singlet), 3 (triplet), 5 (quintet) or 7 (septet): run with --multiplicity 1"},
      {"--method AM1 --multiplicity 8", &methyl, " with charge 0 has 7 valence electrons in AM1, AM1 takes multiplicities up to 7;"},
      {"--method PELMO1 --charge -1 --multiplicity 7", &methyl, " with charge -1 has 8 valence electrons in PELMO1, PELMO1 takes multiplicities up to 6;"},
      {"--method AM1 --multiplicity 4", &h,
       " with charge 0 has 1 valence electron in AM1, multiplicity 4 (quartet) needs 3 unpaired electrons; the multiplicities "
       "that fit are 2 (doublet): run with --multiplicity 2"},
      {"--method AM1 --charge 2 --multiplicity 2", &h, " with charge 2 has -1 valence electrons in AM1: the charge removes more"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string error = refusal(c.line, *c.file);
    if (c.says.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error.rfind(*c.file + c.says, 0), 0u) << error;
  }
}

// An element the method has no parameters or atom type for is named before the electron count,
// whose advice (another multiplicity) would lead to that refusal next.
TEST(Multiplicity, AnElementTheMethodCannotTakeIsNamedFirst) {
  const Scratch s;
  const std::string feh = s.Write("feh.xyz", "2\nFeH\nFe 0 0 0\nH 0 0 1.6\n");
  const std::string uf = s.Write("uf.xyz", "2\nUF\nU 0 0 0\nF 0 0 2.0\n");
  const struct {
    const char *method;
    const std::string *file;
    const char *error;
  } cases[] = {
      {"PELMO1", &feh, "atom 1 (Fe): the PELMO methods have no atom type for this element"},
      {"PELMO3", &uf, "atom 1 (U): the PELMO methods have no atom type for this element"},
      {"AM1", &uf, "AM1 has no parameters for U"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(ErrorOf([&] {
                frontend::CommandLine cl = frontend::ParseCommandLine({"--method", c.method, *c.file});
                frontend::ReadMolecules(cl);
              }),
              c.error);
  }
}


// Before a search's first energy the back end reports E and Grad as 0: the status shows the SCF's
// course alone. Lines with an energy, and other lines, stay as they are.
TEST(Progress, AStatusShowsOnlyWhatIsKnown) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"E=0.0000 Grad=0.000 Conv=NO(0 cycles 0 points) [Iter=3 Diff=4.23985]", "SCF at the start geometry [Iter=3 Diff=4.23985]"},
      {"E=0.0000 Grad=0.000 NumOfNegEigenvalues=0 Conv=NO(0 cycles 0 points) [Iter=1 Diff=12.5]",
       "SCF at the start geometry [Iter=1 Diff=12.5]"},
      {"E=0.0000 Conv=NO(0 cycles 0 points) [Iter=2 Diff=0.00100]", "SCF at the start geometry [Iter=2 Diff=0.00100]"},
      {"E=-223.0181 Grad=0.041 Conv=YES(4 cycles 5 points) [Iter=1 Diff=0.00000]",
       "E=-223.0181 Grad=0.041 Conv=YES(4 cycles 5 points) [Iter=1 Diff=0.00000]"},
      {"E=0.0000 Grad=0.512 Conv=NO(3 cycles 4 points) [Iter=1 Diff=0.1]", "E=0.0000 Grad=0.512 Conv=NO(3 cycles 4 points) [Iter=1 Diff=0.1]"},
      {"Computing the initial Hessian: done 20%.", "Computing the initial Hessian: done 20%."},
  };
  for (const auto &c : cases) EXPECT_EQ(frontend::KnownStatus(c.in), c.out);
}


// The README as a newcomer reads it: its synopsis shows every option group of --help's, and its
// examples name the example molecules where an installed copy has them (cmake --install puts
// data/ at share/quenvale/data), each of which is shipped.
TEST(Readme, TheSynopsisAndExamplesMatchTheProgramAndTheInstallation) {
  const std::string root = ORLO_SOURCE_DIR;
  auto read = [](const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  const std::string readme = read(root + "/README.md"), cmake = read(root + "/CMakeLists.txt");
  const std::string usage = frontend::kOrlorunUsage;
  const std::string helpSynopsis = usage.substr(0, usage.find("\n  every option"));
  const size_t from = readme.find("    build/bin/orlorun ");
  ASSERT_NE(from, std::string::npos);
  const std::string synopsis = readme.substr(from, readme.find("\n\n", from) - from);
  int groups = 0;
  for (size_t at = helpSynopsis.find('['); at != std::string::npos; at = helpSynopsis.find('[', at + 1)) {
    const std::string group = helpSynopsis.substr(at, helpSynopsis.find(']', at) - at + 1);
    EXPECT_NE(synopsis.find(group), std::string::npos) << group << " is not in the README's synopsis";
    ++groups;
  }
  EXPECT_EQ(groups, 16);

  ASSERT_NE(cmake.find("install(DIRECTORY data/ DESTINATION share/quenvale/data"), std::string::npos);
  const std::string ex = "EX=~/quenvale/share/quenvale/data/examples";
  EXPECT_NE(readme.find(ex), std::string::npos);
  EXPECT_NE(readme.find("cmake --install build --prefix ~/quenvale"), std::string::npos);
  int named = 0;
  for (size_t at = readme.find("$EX/"); at != std::string::npos; at = readme.find("$EX/", at + 1)) {
    const size_t end = readme.find_first_of(" \n`", at);
    const std::string name = readme.substr(at + 4, end - at - 4);
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/data/examples/" + name)) << name;
    ++named;
  }
  EXPECT_GE(named, 19);
  // No example runs on a bare example name, which exists only in the examples' directory.
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    orlorun ", 0) != 0) continue;
    for (const char *bare : {" water.xyz", " formaldehyde.xyz", " benzene.xyz", " butane.xyz", " ammonia.xyz", " cluster.xyz"}) {
      EXPECT_EQ(line.find(bare), std::string::npos) << line;
    }
  }
}

}  // namespace
