// The PELMO edition's atom-type and parameter files: the installation's own files, both byte
// orders, the fallback, and every way a file can be unusable (each ends the job with its text).
#include <cstring>

#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;

namespace {

void Put32(std::string &s, uint32_t v, bool foreign) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  if (foreign) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  s.append(reinterpret_cast<char *>(b), 4);
}

// An atom-type file with the given names (each padded to its 5-byte slot), a section before the
// type section, and the end section.
std::string TypeFile(const std::vector<std::string> &names, bool foreign = false) {
  std::string s;
  Put32(s, 0, foreign);
  Put32(s, PARFILE_MARK, foreign);
  Put32(s, 7, foreign);  // some other section first
  Put32(s, 3, foreign);
  s += "xyz";
  std::string payload;
  Put32(payload, static_cast<uint32_t>(names.size()), foreign);
  payload.append(8 * names.size(), '\0');
  for (const std::string &n : names) payload += n + std::string(5 - n.size(), '\0');
  Put32(s, kSectionAtomTypeMass, foreign);
  Put32(s, static_cast<uint32_t>(payload.size()), foreign);
  s += payload;
  Put32(s, kSectionEnd, foreign);
  Put32(s, 0, foreign);
  return s;
}

void Write(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// 14 numbers whose first (xs) is x and fourth (hs) is h.
std::string CindoLine(const std::string &name, double x, double h = -5.0) {
  return name + " " + std::to_string(x) + " 1.1 0 " + std::to_string(h) + " -2 0 9 0.2 0.3 7 7 -10 -11 12\n";
}

class ParameterFiles : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    std::filesystem::create_directory("run");
    setenv("ORLO_RUNFILE_DIR", (dir_ + "/run").c_str(), 1);
  }
  double Cindo(int row, int slot) { return CINDOParam[static_cast<size_t>(row) * CINDO_WIDTH + slot]; }
  double Kelvo(int row, int slot) { return KELVOParam[static_cast<size_t>(row) * KELVO_WIDTH + slot]; }
};

TEST_F(ParameterFiles, TheInstallationFilesOfThePelmoEdition) {
  setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
  ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u) << Texts();
  ASSERT_EQ(MaxTypes, 19);
  EXPECT_STREQ(types[tCT].data(), "CT");
  EXPECT_STREQ(types[tCL].data(), "CL");
  ASSERT_EQ(CINDOParam.size(), 2u * 19 * CINDO_WIDTH);
  EXPECT_EQ(Cindo(tCT, kXs), 1.625);
  EXPECT_EQ(Cindo(tCT, kHs), -14.051);
  EXPECT_EQ(Cindo(tCT, kG1), 0.267708);
  EXPECT_EQ(Cindo(tCT, kG2), 0.17372);
  EXPECT_EQ(Cindo(tOH, kG1), 0.43423);
  EXPECT_EQ(Cindo(tP4, kBeta), 15.070);
  EXPECT_EQ(Cindo(tBR, kXs), 0.0);           // no published values
  EXPECT_EQ(Cindo(19 + tCT, kXs), 0.0);      // no capping records
  EXPECT_EQ(Cindo(tH, kEisolCNDO), -17.3799286327);  // the isolated atom's own energy (eV)
  EXPECT_EQ(Cindo(tOH, kH), 59.559);                 // the atom's heat of formation

  // PELMO/3 rows: slots 0 to 11 from the file, 12 to 24 from the element rows of the atoms in use.
  SetMolecule(Water(), 5);
  UseRm1();
  OLDKELVOParam[7 * KELVO_WIDTH + kHalfInvRhoQuad] = 0.75;
  ASSERT_EQ(RunFrame([] { ReadRM1Parameters(); }), 0u) << Texts();
  EXPECT_EQ(Kelvo(tOH, kUss), -96.9494807);
  EXPECT_EQ(Kelvo(tOH, kEHEAT), 59.559);
  EXPECT_EQ(Kelvo(tOH, kGss), 14.0024279);
  EXPECT_EQ(Kelvo(tOH, kHalfInvRhoQuad), 0.75);
  EXPECT_EQ(Kelvo(tO, kUss), -96.9494807);
  EXPECT_EQ(Kelvo(tO, kGss), 0.0);  // a type no atom uses keeps zeros in slots 12 to 24
  EXPECT_EQ(Kelvo(tH, kGss), 13.9832130);
  EXPECT_EQ(Kelvo(tI, kZetaS), 2.5300375);
}

TEST_F(ParameterFiles, NamesComeOutTheSameInEitherByteOrder) {
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    Write("run/amber3.par", TypeFile({"ct", "HC", "o"}, foreign));
    Write("run/default.abp", CindoLine("ct", 1.5) + CindoLine("-ct", 1.7) + CindoLine("HC", 1.2) + CindoLine("ct", 9));
    ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u) << Texts();
    ASSERT_EQ(MaxTypes, 3);
    EXPECT_STREQ(types[0].data(), "CT");
    EXPECT_STREQ(types[2].data(), "O");
    EXPECT_EQ(Cindo(0, kXs), 1.5);   // the first of two records of a name wins
    EXPECT_EQ(Cindo(3, kXs), 1.7);   // the capping row of CT
    EXPECT_EQ(Cindo(1, kXs), 1.2);
    EXPECT_EQ(Cindo(0, kEisolCNDO), -10);
    EXPECT_EQ(Cindo(0, kH), 12);
    EXPECT_EQ(Cindo(2, kXs), 0.0);   // a type without a record
  }
}

TEST_F(ParameterFiles, AFourCharacterTypeHasNoCappingRecord) {
  Write("run/amber3.par", TypeFile({"CTXY", "CTX"}));
  Write("run/default.abp", CindoLine("CTXY", 1.5) + CindoLine("-CTX", 1.7));
  ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u) << Texts();
  EXPECT_EQ(Cindo(2, kXs), 0.0);  // "-CTX" is the capping record of CTX, not of CTXY
  EXPECT_EQ(Cindo(3, kXs), 1.7);
}

TEST_F(ParameterFiles, AnEmptyTypeFileFallsBackToTheWorkingDirectory) {
  Write("run/amber3.par", "");
  Write("amber2.par", TypeFile({"A1"}));
  Write("run/default.abp", CindoLine("A1", 1.5));
  ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u);
  EXPECT_EQ(Texts(), "");
  EXPECT_EQ(Cindo(0, kXs), 1.5);
  std::filesystem::remove("run/amber3.par");
  ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u);
  EXPECT_EQ(Texts(), "PELMO cann't open file " + dir_ + "/run/amber3.par.\n");
}

TEST_F(ParameterFiles, QuantumInfoChoosesTheParameterFile) {
  Write("run/amber3.par", TypeFile({"A1"}));
  const char *names[] = {"default.abp", "pelmo.abp", "chemshift.abp", "coupling.abp", "custom.abp"};
  for (int i = 0; i < 5; ++i) Write(std::string("run/") + names[i], CindoLine("A1", 1.0 + i));
  for (int kind : {0, 1, 2, 3, 7}) {
    QuantumInfo.nParamFileKind = kind;
    ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u);
    EXPECT_EQ(Cindo(0, kXs), 1.0 + (kind == 7 ? 4 : kind));
  }
  char buf[16];
  EXPECT_STREQ(FindParamFile(-1, buf), "custom.abp");
}

// Every unusable file ends the job with one text that names it.
TEST_F(ParameterFiles, UnusableFilesEndTheJobWithTheirText) {
  const std::string typePath = dir_ + "/run/amber3.par";
  const std::string abpPath = dir_ + "/run/default.abp";
  const std::string good = TypeFile({"A1", "B2"});
  std::string badMark = good;
  badMark[4] = 9;
  std::string truncated = good.substr(0, good.size() - 12);
  std::string noTypes = good.substr(0, 8 + 8 + 3);  // the first section, then the end
  Put32(noTypes, kSectionEnd, false);
  Put32(noTypes, 0, false);
  std::string zero = TypeFile({});
  std::string longName = TypeFile({"A1"});
  std::memcpy(&longName[longName.size() - 8 - 5], "ABCDE", 5);
  struct Case {
    std::string types, abp;
    bool rm1;
    std::string text;
  };
  const std::string ok = CindoLine("A1", 1.5);
  const Case cases[] = {
      {"", ok, false, "PELMO cann't open file " + typePath + ".\nPELMO cann't open file amber2.par.\n"
                      "orlopelmo cann't open Amber's type file (amber2.par or amber3.par).\n"},
      {badMark, ok, false, "Bad " + typePath + ".\n"},
      {truncated, ok, false, "Bad " + typePath + ".\n"},
      {noTypes, ok, false, "AtomTypeMass has not been found in " + typePath + ".\n"},
      {zero, ok, false, "The atom types are not defined in " + typePath + ".\n"},
      {longName, ok, false, "The name of atom type 0 in " + typePath + " is longer than 4 characters.\n"},
      {good, "", false, "Trouble has occured when opening " + abpPath + ".\n"},
      {good, "# only a comment\n\n", false, "The parameter file " + abpPath + " holds no parameters.\n"},
      {good, ok + "B2 1 2 3 4 5 6 7 8 9 10 11 12 13\n", false,
       "Bad record in " + abpPath + " at line 2: a name and 14 numbers are expected.\n"},
      {good, ok + "B2 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", false,
       "Bad record in " + abpPath + " at line 2: a name and 14 numbers are expected.\n"},
      {good, "A1 1 2 3 4 5 6 x 8 9 10 11 12 13 14\n", false,
       "Bad record in " + abpPath + " at line 1: a name and 14 numbers are expected.\n"},
      {good, "ABCDE 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", false,
       "The name ABCDE in " + abpPath + " at line 1 is longer than 4 characters.\n"},
      {good, "rm1\nA1 1 2 3 4 5 6 7 8 9 10 11 12\n", true,
       "Attempting to read PELMO/3 (RM1-like) parameter set but the parameters appear not to be for PELMO/3. That is, "
       "there is no RM1 header.\n"},
      {good, "RM1\nA1 1 2 3 4 5 6 7 8 9 10 11\n", true,
       "Bad record in default.abp at line 2: a name and 12 numbers are expected.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove("run/amber3.par");
    std::filesystem::remove("run/default.abp");
    std::filesystem::remove("default.abp");
    if (!c.types.empty()) Write("run/amber3.par", c.types);
    if (!c.abp.empty()) Write(c.rm1 ? "default.abp" : "run/default.abp", c.abp);
    ClearTexts();
    EXPECT_EQ(RunFrame([&] { c.rm1 ? ReadRM1Parameters() : ReadParameters(); }), kEmdInstallationFile);
    EXPECT_EQ(Texts(), c.text);
  }
}

TEST_F(ParameterFiles, ThePelmo3FileAcceptsItsHeaderAndComments) {
  Write("run/amber3.par", TypeFile({"A1"}));
  Write("default.abp", "RM1 parameters\n# a comment\nA1 -1 -2 0 -3 -4 0 1.5 1.4 0 2 -10 50  # trailing\n");
  SetMolecule({{6, 0, 0, 0, 0}}, 5);
  ASSERT_EQ(RunFrame([] { ReadRM1Parameters(); }), 0u) << Texts();
  EXPECT_EQ(Kelvo(0, kZetaS), 1.5);
  EXPECT_EQ(Kelvo(0, kEHEAT), 50);
  EXPECT_EQ(Kelvo(1, kZetaS), 0.0);
}

// An atom whose type or atomic number names no row is left alone by the copy of slots 12 to 24
// (the molecule checks refuse it afterwards).
TEST_F(ParameterFiles, AtomsOutsideTheTablesAreNotCopied) {
  Write("run/amber3.par", TypeFile({"A1"}));
  Write("default.abp", "RM1\nA1 -1 -2 0 -3 -4 0 1.5 1.4 0 2 -10 50\n");
  OLDKELVOParam.assign(210 * KELVO_WIDTH, 3.0);
  SetMolecule({{6, 0, 0, 0, 5}, {6, 0, 0, 0, -1}, {0, 0, 0, 0, 0}}, 5);
  ASSERT_EQ(RunFrame([] { ReadRM1Parameters(); }), 0u) << Texts();
  EXPECT_EQ(Kelvo(0, kGss), 0.0);
  EXPECT_EQ(TypeRowOfAtom(atom[0]), -1);
  EXPECT_EQ(TypeRowOfAtom(atom[2]), 0);
}

}  // namespace
