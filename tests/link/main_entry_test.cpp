// The semi-empirical programs as the front end starts them: command line, the job sequence,
// batch mode, the debug greeting, and the end when the link fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/job.hpp"
#include "link/support.hpp"

using namespace testing_support;
using frontend::Script;

namespace {

// Only the command-line tests loop over both programs; the job tests run the one program that
// handles their method, either named outright or picked by the job's ndoEdition flag.
const char *const kPrograms[] = {"orlopelmo", "orlondo"};

// Builds a complete job for one water molecule: atom 0 is the oxygen, atoms 1 and 2 the hydrogens.
// Bonds are found before SemiJobOf turns the request into a job. With the default task "none"
// nothing is calculated, so a test sees just the exchange of blocks.
frontend::SemiJob WaterJob(const std::string &method, const std::string &task = "none") {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = task;
  req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n", "water");
  frontend::FindBonds(req.molecule);
  return frontend::SemiJobOf(req);
}

// Runs a program with exactly these arguments and its stdout in dir/stdout.txt. The script is
// empty, so no block is ever served: this suits only command lines that end without a job.
frontend::RunResult RunWithOutput(const std::string &dir, const std::string &program, std::vector<std::string> args) {
  frontend::RunOptions o;
  o.program = Program(program);
  o.args = std::move(args);
  o.workdir = dir;
  o.stdoutFile = dir + "/stdout.txt";
  o.timeoutSeconds = 120;
  return frontend::Run(o, Script{});
}

}  // namespace

TEST(MainEntry, VersionPrintsOneLineAndEndsWithZero) {
  for (const char *program : kPrograms) {
    const std::string dir = FreshDir("version");
    auto r = RunWithOutput(dir, program, {"version"});
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.messages.empty());  // nothing on the link, not even the hello
    // The std::string makes this a comparison of text; two const char pointers would compare
    // addresses.
    EXPECT_EQ(ReadFile(dir + "/stdout.txt"),
              std::string(program == std::string("orlondo") ? "NDO" : "PELMO") + " for LINUX/i386 version 8.0\n");
  }
}

TEST(MainEntry, AnyOtherCommandLinePrintsTheUsageAndEndsWithMinusOne) {
  // No argument, one too many after a valid word, the wrong case, and one number too few and too
  // many around the expected three.
  const std::vector<std::vector<std::string>> lines = {{}, {"version", "x"}, {"Version"}, {"0", "0"}, {"0", "0", "1", "2"}};
  for (const char *program : kPrograms)
    for (const auto &args : lines) {
      SCOPED_TRACE(std::string(program) + " with " + std::to_string(args.size()) + " arguments");
      const std::string dir = FreshDir("usage");
      auto r = RunWithOutput(dir, program, args);
      // An exit status keeps only the low eight bits, so -1 arrives as 255.
      ASSERT_TRUE(r.Exited(255)) << r.Ending();
      EXPECT_TRUE(r.messages.empty());
      EXPECT_EQ(ReadFile(dir + "/stdout.txt"), "Usage: " + Program(program) + " nCommPort nErrPort nNodes\n");
    }
}

TEST(MainEntry, AJobNotToBeCalculatedTakesFiveBlocksAndEnds) {
  for (const char *method : {"AM1", "CNDO", "ZINDOS", "PELMO1", "PELMO3"}) {
    SCOPED_TRACE(method);
    frontend::SemiJob job = WaterJob(method);
    // Eigenvectors are asked for, yet the hello must stay the only message, since nothing is
    // calculated.
    job.quantum.fSendEigenvectors = 1;
    const std::string program = job.ndoEdition ? "orlondo" : "orlopelmo";
    auto r = RunIn(FreshDir("nocalc"), program, frontend::ScriptOf(job));
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_EQ(r.requests, 5);  // probe, method word, parameters, QuantumInfo, ComputeInfo
    ASSERT_EQ(r.messages.size(), 1u);
    // The upper half of the hello's word is the node count, here 1.
    EXPECT_EQ(r.messages[0].Int(0), 0x000102BD);
  }
}

TEST(MainEntry, Mindo3AddsItsPairCountAndPairBlock) {
  frontend::SemiJob job = WaterJob("MINDO3");
  auto r = RunIn(FreshDir("mindo"), "orlondo", frontend::ScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // The five blocks of any job plus the two that this method adds.
  EXPECT_EQ(r.requests, 7);
  EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
}

TEST(MainEntry, BatchModePullsTheDirectoryAndCreatesTheBatchTextFile) {
  for (const char *method : {"PM3", "PELMO2"}) {
    SCOPED_TRACE(method);
    // The batch directory differs from the working directory, so finding the file there shows that
    // the pulled path was used.
    const std::string out = FreshDir("batchdir");
    frontend::SemiJob job = WaterJob(method);
    // Level 0 keeps the greeting away, 1 turns batch mode on, and 42 returns in the name
    // Batch42.txt.
    job.debugWord = frontend::DebugWord(0, 1, 42);
    job.batchDirectory = frontend::BatchDirectoryMessage(out);
    job.quantum.fSendEigenvectors = 1;
    auto r = RunIn(FreshDir("batch"), job.ndoEdition ? "orlondo" : "orlopelmo", frontend::ScriptOf(job));
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    // The usual five blocks and the batch directory.
    EXPECT_EQ(r.requests, 6);
    EXPECT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(FileExists(out + "/Batch42.txt"));
  }
}

TEST(MainEntry, ADebugWordWithALevelGreetsTheFrontEnd) {
  const std::string dir = FreshDir("greet");
  frontend::SemiJob job = WaterJob("AM1");
  job.debugWord = frontend::DebugWord(1, 0, 5);
  auto r = RunIn(dir, "orlondo", frontend::ScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // The whole list is compared, so the greeting must be the only debug text of this job.
  EXPECT_EQ(r.Texts(MSG_DEBUG), std::vector<std::string>{"hello new world\ndebug=1"});
  EXPECT_EQ(ReadFile(dir + "/debug.out"), "DebugPrint!: hello new world\ndebug=1 \n");
}

TEST(MainEntry, AWholeJobOfCalculationTypeThreeIsReceivedAndNothingIsComputed) {
  // Ethane-like chain: the quantum region is atoms 0 and 1, atom 2 becomes a capping atom.
  frontend::SemiJob job = WaterJob("MNDO", "free-energy");
  // Atom 2 is a hydrogen bonded to the selected oxygen, so the bond crosses the edge of the
  // quantum region and makes atom 2 a boundary atom.
  job.atoms[2].selected = 0;
  job.atoms[1].selected = 1;
  job.atoms[0].selected = 1;
  // indexreal counts from 1 while atoms counts from 0: {1, 2} means atoms 0 and 1, and the program
  // later appends 3 for atom 2.
  job.task.indexreal = {1, 2};
  job.task.iatend = 2;
  // Five orbitals are four on oxygen and one on hydrogen. The capping atom adds four more,
  // although it is a hydrogen here, which gives the 9 expected in the last debug line.
  job.task.icolend = job.task.MaxLocalOrbitals = 5;
  job.task.MaxLocalAtoms = 2;
  job.compute.fRestraints = 1;
  // Restrains the distance between atoms 0 and 1; 0.96 is their distance in WaterJob's geometry.
  // This entry accounts for the restraint counts and the distance block among the ten requests.
  job.restraints[kDistance].push_back({1, {0, 1, 0, 0}, 10.0, 0.96, 0, 0});
  // Level 1 is needed for the debug lines checked below.
  job.debugWord = frontend::DebugWord(1, 0, 0);
  auto r = RunIn(FreshDir("type3"), "orlondo", frontend::ScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // probe, method, parameters, QuantumInfo, ComputeInfo, atom count, atoms, restraint counts,
  // distance restraints, task
  EXPECT_EQ(r.requests, 10);
  EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
  const auto debugLines = r.Texts(MSG_DEBUG);
  // Looks for a whole text, not a part of one, at any position; the order of the lines is not
  // checked.
  auto has = [&](const std::string &line) { return std::find(debugLines.begin(), debugLines.end(), line) != debugLines.end(); };
  EXPECT_TRUE(has("natoms=3"));
  EXPECT_TRUE(has("i=0 BoundaryAtom=2"));
  EXPECT_TRUE(has("SelectedAtoms=2"));
  EXPECT_TRUE(has("i=2  extra indexreal=3"));
  EXPECT_TRUE(has("Local Stuff Has Been Modified by Including Boundary Atoms"));
  EXPECT_TRUE(has("MaxLocalOrbitals=9 MaxLocalAtoms=3 SelectedAtoms=3 BoundaryAtom=1 iatend=3 icolend=9"));
}

TEST(MainEntry, ThreeHundredAtomsArriveInThreePieces) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("PELMO3");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = "free-energy";
  for (int i = 0; i < 300; ++i) {
    frontend::InputAtom a;
    a.z = 1;
    // z is the atomic number and z_ the coordinate: a row of hydrogens at 0, 1, 2 and so on.
    a.z_ = 1.0 * i;
    req.molecule.atoms.push_back(a);
  }
  auto r = RunIn(FreshDir("pieces"), "orlopelmo", frontend::BuildJob(req));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // The five blocks of any job, the atom count, three pieces of atoms, and the task.
  EXPECT_EQ(r.requests, 5 + 1 + 3 + 1);
  EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
}

TEST(MainEntry, WhenTheLinkFailsTheProgramEndsAtOnceWithZero) {
  frontend::SemiJob job = WaterJob("AM1", "free-energy");
  Script full = frontend::ScriptOf(job);
  Script s;
  // Keeps the steps before QuantumInfo, which answer the probe, the method word and the
  // parameters. The fourth request then meets a closed link, hence the count of 4 below.
  for (const frontend::Step &step : full.steps) {
    if (step.label == "QuantumInfo") break;
    s.steps.push_back(step);
  }
  s.CloseOnRequest();
  auto r = RunIn(FreshDir("linkfail"), "orlondo", s);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_EQ(r.requests, 4);
  EXPECT_EQ(r.messages.size(), 1u);  // the hello, nothing after
}
