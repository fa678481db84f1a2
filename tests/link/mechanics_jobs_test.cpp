// Whole mechanics jobs through orlovarmex over the peer: the command line, the hello, the order
// in which the job is pulled, what each task sends, and the refusal of what the
// front end got wrong (atom types, box, neighbours, parameter files), each ending with exactly
// one error text and never a crash or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "frontend/mm2_job.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/wire.hpp"
#include "support.hpp"

namespace {

using namespace testing_support;

constexpr const char *kVarmex = "orlovarmex";
constexpr int kNoFrameStatus = 3;

// Ethane with MM2 types: carbons C4 (1), hydrogens H (5); all bonds single.
frontend::JobRequest Ethane(const std::string &task) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = task;
  req.molecule = frontend::ParseXyz(
      "8\nethane\n"
      "C 0 0 0.7680\nC 0 0 -0.7680\n"
      "H 1.0192 0 1.1573\nH -0.5096 0.8826 1.1573\nH -0.5096 -0.8826 1.1573\n"
      "H -1.0192 0 -1.1573\nH 0.5096 -0.8826 -1.1573\nH 0.5096 0.8826 -1.1573\n",
      "ethane");
  frontend::FindBonds(req.molecule);
  for (auto &a : req.molecule.atoms) {
    a.type = a.z == 6 ? 1 : 5;
    a.bondTypes.assign(a.bonds.size(), 1);
  }
  return req;
}

frontend::Mm2Job EthaneJob(const std::string &task = "single-point") {
  return frontend::Mm2JobOf(Ethane(task));
}

frontend::RunResult RunVarmex(const frontend::Script &script, const std::string &tag) {
  return RunIn(FreshDir(tag), kVarmex, script, {"0", "0", "1"}, 120);
}

// The job ended on a fatal error: exactly one error text, holding want, then exit status 3.
void ExpectOneError(const frontend::RunResult &r, const std::string &want) {
  EXPECT_TRUE(r.Exited(kNoFrameStatus)) << r.Ending();
  const std::vector<std::string> errors = r.Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 1u) << r.Ending();
  EXPECT_NE(errors[0].find(want), std::string::npos) << errors[0];
}

// Count of the pieces the script answers with (what the back end pulls).
int Answers(const frontend::Script &s) {
  int n = 0;
  for (const auto &step : s.steps) n += step.kind == frontend::Step::Answer;
  return n;
}

}  // namespace

TEST(MechanicsJobs, VersionPrintsOneLineAndAnyOtherCommandLineEndsWithMinusOneSilently) {
  {
    const std::string dir = FreshDir("mm-version");
    frontend::RunOptions o;
    o.program = Program(kVarmex);
    o.args = {"version"};
    o.workdir = dir;
    o.stdoutFile = dir + "/stdout.txt";
    auto r = frontend::Run(o, frontend::Script{});
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(ReadFile(dir + "/stdout.txt"), "Varmex for LINUX/i386 version 8.0\n");
  }
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"version", "x"}, {"0", "0"}, {"0", "0", "1", "2"}}) {
    SCOPED_TRACE(std::to_string(args.size()) + " arguments");
    const std::string dir = FreshDir("mm-usage");
    frontend::RunOptions o;
    o.program = Program(kVarmex);
    o.args = args;
    o.workdir = dir;
    o.stdoutFile = dir + "/stdout.txt";
    auto r = frontend::Run(o, frontend::Script{});
    ASSERT_TRUE(r.Exited(255)) << r.Ending();
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(ReadFile(dir + "/stdout.txt"), "");
  }
}

// Every task runs over the link in interactive mode and ends with its results: the optimisers
// lower the energy and end with answers, coordinates and gradient; the movers report answers,
// coordinates and gradient at each refresh; the vibrational analysis sends the answers, the IR
// block (M = 3N - 6 modes of 56 bytes) and the normal modes.
TEST(MechanicsJobs, EveryTaskEndsWithItsResultsOverTheLink) {
  frontend::Mm2Job sp = EthaneJob();
  auto first = RunVarmex(frontend::Mm2ScriptOf(sp), "mm-task-sp");
  ASSERT_TRUE(first.Exited(0)) << first.Ending();
  ComResultsRecord start;
  DecodeRecord(kComResultsWire, first.OfType(MSG_DATA)[1]->body.data(), &start, false);

  struct Case {
    int calType, optimizer;
  } cases[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 0}, {7, 0}, {8, 0}, {4, 0}};
  const size_t n = sp.atoms.size();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.calType) + "/" + std::to_string(c.optimizer));
    frontend::Mm2Job job = EthaneJob();
    job.compute.nCalType = c.calType;
    job.compute.nOptimizer = c.optimizer;
    job.compute.nMaxCycles = 200;
    job.compute.rRmsGradientLimit = 0.01;
    job.compute.nRefreshCycles = 0;
    job.compute.rStepSize = c.calType == 8 ? 0.01 : 0.0005;
    job.compute.rRunTime = c.calType == 8 ? 20 : 0.01;
    job.compute.rSimulationTemperature = 300;
    job.compute.rFrictionCoefficient = 5;
    job.compute.fRecalculate = 1;
    const frontend::Script s = frontend::Mm2ScriptOf(job);
    auto r = RunVarmex(s, "mm-task");
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
    EXPECT_EQ(r.requests, Answers(s));  // parameter pieces, settings and atoms all pulled
    const std::vector<const frontend::Message *> data = r.OfType(MSG_DATA);
    ASSERT_GE(data.size(), 4u);
    EXPECT_EQ(GetI32(data[0]->body.data()), (1 << 16) | 701);
    if (c.calType == 4) {
      // Answers, the IR count and records, the mode count and modes.
      ASSERT_EQ(data.size(), 6u);
      EXPECT_EQ(data[1]->body.size(), COM_RESULTS_BYTES);
      EXPECT_EQ(GetI32(data[2]->body.data()), 18);
      EXPECT_EQ(data[3]->body.size(), 18 * 56u);
      EXPECT_EQ(GetI32(data[4]->body.data()), 18);
      EXPECT_EQ(data[5]->body.size(), 18 * 3 * n * 8);
      continue;
    }
    // The last report: answers, coordinates, gradient.
    const size_t last = data.size() - 3;
    ASSERT_EQ(data[last]->body.size(), COM_RESULTS_BYTES);
    ASSERT_EQ(data[last + 1]->body.size(), 24 * n);
    ASSERT_EQ(data[last + 2]->body.size(), 24 * n);
    ComResultsRecord a;
    DecodeRecord(kComResultsWire, data[last]->body.data(), &a, false);
    EXPECT_EQ(a.fFinished, 1);
    EXPECT_TRUE(std::isfinite(a.rTotalEnergy));
    if (c.calType == 1 && c.optimizer <= 3) {
      EXPECT_LT(a.rTotalEnergy, start.rTotalEnergy - 0.05);
      EXPECT_LE(a.rRmsGradient, 0.01);
    } else if (c.calType == 1) {
      EXPECT_EQ(a.rTotalEnergy, 0.0);  // an optimiser code outside 0 to 3 runs nothing
    } else {
      EXPECT_GT(a.rTemperature, 0.0);
    }
  }
}

// Batch settings that would lose the job end with one error text over the link: a batch text
// file that cannot be created and an unknown compute mode.
TEST(MechanicsJobs, BatchSettingsThatWouldLoseTheJobAreRefused) {
  for (const BatchRefusal &c : BatchRefusals(FreshDir("mm-batch-refused"))) {
    SCOPED_TRACE(c.text);
    frontend::Mm2Job job = EthaneJob();
    job.debugWord = c.debugWord;
    job.batchDirectory = c.directory;
    ExpectOneError(RunVarmex(frontend::Mm2ScriptOf(job), "mm-batch-refused-run"), c.text);
  }
}

TEST(MechanicsJobs, TasksThatRunNothingEndCleanlyWithoutResults) {
  // Types 5, 6 and 9, and dynamics of a kind above 2: a warning, no answers, exit 0.
  for (auto [calType, mdKind] : std::vector<std::pair<int, int>>{{5, 0}, {6, 0}, {9, 0}, {2, 3}}) {
    SCOPED_TRACE(calType);
    frontend::Mm2Job job = EthaneJob();
    job.compute.nCalType = calType;
    job.compute.nMDKind = mdKind;
    auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-nothing");
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
    ASSERT_EQ(r.Texts(MSG_WARNING).size(), 1u);
    EXPECT_EQ(r.Texts(MSG_WARNING)[0], mdKind > 2 ? "Dynamics of kind " + std::to_string(mdKind) +
                                                        " runs nothing in Varmex; no results are sent."
                                                  : "Calculation type " + std::to_string(calType) +
                                                        " runs nothing in Varmex; no results are sent.");
    EXPECT_EQ(r.OfType(MSG_DATA).size(), 1u);
  }
  // Free energy with at most the stretch and bend terms: the one status line.
  frontend::Mm2Job job = EthaneJob();
  job.compute.nCalType = 3;
  job.compute.nTermFlags = 2;
  job.mechanics.PrintLevel = 1 << 16;
  auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-fe");
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  const std::vector<std::string> status = r.Texts(MSG_STATUS);
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[1], "FE not allowed");
}

TEST(MechanicsJobs, WhatTheFrontEndGotWrongIsRefusedWithOneText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *name;
    std::function<void(frontend::Mm2Job &)> spoil;
    const char *text;
  } cases[] = {
      {"negative type", [](frontend::Mm2Job &j) { j.atoms[2].type = -1; }, "Atom 3 has the atom type -1; the force field has the types 1 to"},
      {"type beyond the tables", [](frontend::Mm2Job &j) { j.atoms[0].type = 100000; }, "Atom 1 has the atom type 100000"},
      {"box edge 0",
       [](frontend::Mm2Job &j) {
         j.compute.fPeriodicBox = 1;
         j.compute.rBoxX = 20, j.compute.rBoxY = 0, j.compute.rBoxZ = 20;
       },
       "The periodic box needs three edges longer than zero"},
      {"negative box edge",
       [](frontend::Mm2Job &j) {
         j.compute.fPeriodicBox = 1;
         j.compute.rBoxX = -5, j.compute.rBoxY = 20, j.compute.rBoxZ = 20;
       },
       "The periodic box needs three edges longer than zero"},
      {"NaN box edge",
       [nan](frontend::Mm2Job &j) {
         j.compute.fPeriodicBox = 1;
         j.compute.rBoxX = 20, j.compute.rBoxY = 20, j.compute.rBoxZ = nan;
       },
       "The periodic box needs three edges longer than zero"},
      {"neighbour outside", [](frontend::Mm2Job &j) { j.atoms[4].bonds[0] = (1 << 16) | 8; },
       "Atom 5 is bonded to atom 9, which is not in the molecule of 8 atoms."},
      {"13 neighbours", [](frontend::Mm2Job &j) { j.atoms[0].nbonds = 13; }, "Atom 1 has 13 bonded neighbours"},
      {"bond listed by one atom only",
       [](frontend::Mm2Job &j) { j.atoms[2].nbonds = 2, j.atoms[2].bonds[1] = (1 << 16) | 3; },
       "The bond between atom 3 and atom 4 is not listed exactly once by each of the two atoms."},
      {"element beyond the table", [](frontend::Mm2Job &j) { j.atoms[1].atnum = 104; }, "Atom 2 has the element number 104"},
      {"NaN coordinate", [nan](frontend::Mm2Job &j) { j.atoms[7].x = nan; }, "Atom 8 has a coordinate, charge or mass"},
      // A mass divides the force matrix by its square root: the vibrations of 5e-324 or 1e-300
      // amu were all NaN, sent as a success. 0 takes the element's mass; any other mass lies
      // from 0.001 to 10000 amu.
      {"mass 5e-324 for vibrations", [](frontend::Mm2Job &j) { j.compute.nCalType = 4, j.atoms[2].mass = 5e-324; },
       "Atom 3 has the mass 4.94066e-324 amu; a mass is 0 (the element's) or 0.001 to 10000 amu."},
      {"mass 1e-300 for vibrations", [](frontend::Mm2Job &j) { j.compute.nCalType = 4, j.atoms[0].mass = 1e-300; },
       "Atom 1 has the mass 1e-300 amu; a mass is 0 (the element's) or 0.001 to 10000 amu."},
      {"negative mass", [](frontend::Mm2Job &j) { j.atoms[4].mass = -1; }, "Atom 5 has the mass -1 amu;"},
      {"mass 20000", [](frontend::Mm2Job &j) { j.atoms[1].mass = 2e4; }, "Atom 2 has the mass 20000 amu;"},
      {"NaN mass", [nan](frontend::Mm2Job &j) { j.atoms[1].mass = nan; }, "Atom 2 has a coordinate, charge or mass that is not a finite number."},
      {"field 2 a.u.", [](frontend::Mm2Job &j) { j.compute.rFieldStrength = 2, j.compute.nFieldAxis = 3; },
       "The compute setting rFieldStrength (2) must be at most 1 in magnitude; nothing is computed."},
      {"no atoms", [](frontend::Mm2Job &j) { j.atoms.clear(); }, "Calculation request for system without any atoms."},
      {"tether atom outside",
       [](frontend::Mm2Job &j) {
         j.compute.fRestraints = 1;
         RestraintRecord t;
         t.kind = kTether;
         t.atoms[0] = 8;
         t.rForceConstant = 10;
         j.restraints[kTether].push_back(t);
       },
       "Restraint 1 (tether) names atom 9, which is not in the molecule of 8 atoms."},
      {"negative torsion atom",
       [](frontend::Mm2Job &j) {
         j.compute.fRestraints = 1;
         RestraintRecord t;
         t.kind = kTorsion;
         t.atoms[0] = 2, t.atoms[1] = 0, t.atoms[2] = 1, t.atoms[3] = -1;
         j.restraints[kTorsion].push_back(t);
       },
       "Restraint 1 (torsion) names atom 0"},
      {"outer cut-off 0",
       [](frontend::Mm2Job &j) { j.mechanics.nCutoffType = 2; },
       "The cutoff radii must be finite"},
      {"empty parameter file", [](frontend::Mm2Job &j) { j.parFile.clear(); }, "Received empty parameter file."},
      {"garbage parameter file", [](frontend::Mm2Job &j) { j.parFile.assign(4000, 0x5a); }, "Received parameter file with incorrect byte order."},
      {"truncated parameter file", [](frontend::Mm2Job &j) { j.parFile.resize(j.parFile.size() / 3); }, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    frontend::Mm2Job job = EthaneJob();
    c.spoil(job);
    frontend::Script s = frontend::Mm2ScriptOf(job);
    if (job.parFile.empty()) {
      // The length word 0 alone: the back end pulls nothing more.
      s = frontend::Script{};
      s.Answer(MSG_CONTROL, EncodeInt32(0), "parameter file length");
    }
    ExpectOneError(RunVarmex(s, "mm-refuse"), c.text);
  }
}

TEST(MechanicsJobs, AnOversizedParameterFileIsRefusedBeforeAnythingIsAllocated) {
  for (int32_t length : {std::numeric_limits<int32_t>::max(), 64 * 1024 * 1024 + 1, -16}) {
    SCOPED_TRACE(length);
    frontend::Script s;
    s.Answer(MSG_CONTROL, EncodeInt32(length), "parameter file length");
    auto r = RunVarmex(s, "mm-oversize");
    ExpectOneError(r, length < 0 ? "Received empty parameter file." : "Received a parameter file of " + std::to_string(length) + " bytes");
    EXPECT_EQ(r.requests, 1);
  }
}

TEST(MechanicsJobs, TheDebugHelloTheTypeLogLineAndTheBatchFile) {
  // The hello debug line comes only at debug level 1; the counts of the interaction lists at
  // any non-zero level (ethane: 7 bonds, 12 angles, 9 torsions, 9 H-H pairs across the C-C bond).
  for (int level : {1, 2}) {
    frontend::Mm2Job job = EthaneJob();
    job.debugWord = frontend::DebugWord(level, 0, 0);
    auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-debug");
    std::vector<std::string> debug = r.Texts(MSG_DEBUG);
    if (level == 1) {
      ASSERT_GE(debug.size(), 2u);
      EXPECT_EQ(debug[0], "hello world\ndebug=1\n");
      debug.erase(debug.begin());
    }
    // The single point's own debug lines follow: the energy by terms once, the derivatives of
    // every atom, the answers' energy and gradient once.
    ASSERT_GE(debug.size(), 1u);
    EXPECT_EQ(debug[0], "numbonds=7, numangles=12, numtors=9, numvdw=9\n");
    size_t initial = 0, answers = 0, derivatives = 0;
    for (const std::string &d : debug) {
      initial += d.rfind("Initial Energy\nStretch = ", 0) == 0;
      answers += d.rfind("Total Energy = ", 0) == 0;
      derivatives += d.rfind("Hessian values from (drang):\ndx = ", 0) == 0;
    }
    EXPECT_EQ(initial, 1u);
    EXPECT_EQ(answers, 1u);
    EXPECT_EQ(derivatives, 8u);
  }
  // An atom of type 0 is logged at print level 6 (not at 5), once, then computed (see
  // ATypeZeroAtomTakesTheWildcardsAndRowZero).
  for (int print : {6, 5}) {
    frontend::Mm2Job job = EthaneJob();
    job.atoms[0].type = 0;
    job.mechanics.PrintLevel = print;
    auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-typelog");
    EXPECT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const std::vector<std::string> log = r.Texts(MSG_LOG);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Invalid atom type for atom 1."), print == 6 ? 1 : 0);
    if (print == 6) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log[0], "Invalid atom type for atom 1.");
    }
  }
  // Batch mode: the texts go to the batch text file, nothing but the hello goes over the link.
  const std::string dir = FreshDir("mm-batch");
  frontend::JobRequest req = Ethane("single-point");
  req.batchDir = dir;
  req.batchIndex = 4;
  frontend::Mm2Job job = frontend::Mm2JobOf(req);
  job.mechanics.PrintLevel = 1 << 16;
  auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-batchrun");
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(ReadFile(dir + "/Batch4.txt"), "Starting Varmex calculation for LINUX/i386 version 8.0\n");
  EXPECT_TRUE(FileExists(dir + "/Batch4.ext"));
}

namespace {

// A parameter file of the other byte order holding only the force-field id and six atom types
// (1 "C4", 5 "H"), every word and double with its bytes reversed.
std::vector<unsigned char> ForeignTypesOnlyFile() {
  std::vector<unsigned char> f;
  const auto i32 = [&](int32_t v) {
    unsigned char b[4];
    PutI32(b, v, true);
    f.insert(f.end(), b, b + 4);
  };
  const auto f64 = [&](double v) {
    unsigned char b[8];
    PutF64(b, v, true);
    f.insert(f.end(), b, b + 8);
  };
  i32(0);  // header word
  i32(8);  // the mark
  i32(2), i32(4), i32(1);  // force field 1
  const char *names[6] = {"", "C4", "", "", "", "H"};
  i32(4), i32(4 + 6 * 8 + 6 * 5), i32(6);
  for (double m : {0.0, 12.0, 0.0, 0.0, 0.0, 1.008}) f64(m);
  for (const char *n : names) {
    char b[5] = {};
    std::snprintf(b, sizeof b, "%s", n);
    f.insert(f.end(), b, b + 5);
  }
  i32(1), i32(0);  // end
  return f;
}


// An atom of type 0 (the first carbon of ethane) is logged and then computed: every item with it
// searches the wildcard passes only (a bond and a torsion or angle with it inside from the
// all-zero pass, an angle with it at an end from the pass with zero ends), finds no row in the
// force field and takes the defaults by element and hybridisation; its van der Waals radius
// comes from row 0 or, as there, the carbon defaults. Expected values from the default rules:
// C-C 1.54 A and C-H 0.77 + 0.32 A at K 5, sp3 C-C torsions V3 2/9, angles at an sp3 carbon
// 109.471 deg at K 0.695, carbon R* 3.8983 / 2 and E* 0.0951 / 1.125.
TEST(MechanicsJobs, ATypeZeroAtomTakesTheWildcardsAndRowZero) {
  frontend::Mm2Job job = EthaneJob();
  job.atoms[0].type = 0;
  job.mechanics.PrintLevel = 6;
  auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-type0");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const std::vector<const frontend::Message *> data = r.OfType(MSG_DATA);
  ASSERT_GE(data.size(), 2u);
  ComResultsRecord answers;
  DecodeRecord(kComResultsWire, data[1]->body.data(), &answers, false);
  EXPECT_TRUE(std::isfinite(answers.rTotalEnergy));
  EXPECT_EQ(answers.fFinished, 1);

  const std::vector<std::string> log = r.Texts(MSG_LOG);
  const auto count = [&](const std::string &text) { return std::count(log.begin(), log.end(), text); };
  const auto starting = [&](const std::string &text) {
    return std::count_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(text, 0) == 0; });
  };
  EXPECT_EQ(count("Invalid atom type for atom 1."), 1);
  // Bonds 1-2, 1-3, 1-4, 1-5: one pass each, then the defaults.
  EXPECT_EQ(starting("Unknown bond constant for\natoms (   1 "), 4);
  EXPECT_EQ(starting("Unknown bond constant for"), 4);
  EXPECT_EQ(count("Using default values\nK=5.000000\nR=1.540000."), 1);
  EXPECT_EQ(count("Using default values\nK=5.000000\nR=1.090000."), 3);
  // The nine torsions about the 1-2 bond: one pass each.
  EXPECT_EQ(starting("Unknown torsion constant for"), 9);
  EXPECT_EQ(count("Using default torsion constants\nV1 = 0.000000\nV2 = 0.000000\nV3 = 0.222222."), 9);
  // Six angles at atom 1 (one pass each) and three at atom 2 ending at atom 1 (two passes each).
  EXPECT_EQ(starting("Unknown angle constant for"), 6 + 3 * 2);
  EXPECT_EQ(count("Using default values\nK = 0.695000, Theta = 109.471000."), 6 + 3);
  EXPECT_EQ(count("Using default values\nR*=1.949150\nE*=0.084533."), 1);
  EXPECT_EQ(starting("Undefined (or zero) Van der Waals radius for \natom (   1)"), 1);
  // The stretch table shows the default constants of the type-0 carbon's C-C bond.
  EXPECT_EQ(count("  (  1) - C4(  2)     1.5360    1.5400    5.0000    0.0058"), 1);
}

}  // namespace

TEST(MechanicsJobs, AFrontEndOfTheOtherByteOrderIsReadFieldByField) {
  frontend::Mm2Job job = EthaneJob();
  job.parFile = ForeignTypesOnlyFile();
  job.foreign = true;
  {
    // The single point runs on the file's types with default constants; its answers and
    // gradient go back in the front end's byte order, field by field.
    auto r = RunVarmex(frontend::Mm2ScriptOf(job), "mm-foreign");
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
    const std::vector<const frontend::Message *> data = r.OfType(MSG_DATA);
    ASSERT_EQ(data.size(), 3u);
    ComResultsRecord answers;
    DecodeRecord(kComResultsWire, data[1]->body.data(), &answers, true);
    EXPECT_EQ(answers.fFinished, 1);
    EXPECT_EQ(answers.rPotentialEnergy, answers.rTotalEnergy);
    EXPECT_GT(answers.rStretchEnergy, 0.0);
    std::vector<double> g(3 * job.atoms.size());
    ASSERT_EQ(data[2]->body.size(), 8 * g.size());
    DecodeDoubles(data[2]->body.data(), g.size(), g.data(), true);
    double sum = 0;
    for (double v : g) sum += v * v;
    EXPECT_NEAR(answers.rRmsGradient, std::sqrt(sum / static_cast<double>(g.size())), 1e-9);
  }
  // The reals arrive whole: the refusal quotes the box edges as sent.
  job.compute.fPeriodicBox = 1;
  job.compute.rBoxX = 20.5, job.compute.rBoxY = -3.25, job.compute.rBoxZ = 12;
  ExpectOneError(RunVarmex(frontend::Mm2ScriptOf(job), "mm-foreign-box"),
                 "received 20.5 x -3.25 x 12 Angstrom.");
  // So do the atom records: a neighbour outside the molecule is named as sent.
  job.compute.fPeriodicBox = 0;
  job.atoms[6].bonds[0] = (1 << 16) | 41;
  ExpectOneError(RunVarmex(frontend::Mm2ScriptOf(job), "mm-foreign-atoms"), "Atom 7 is bonded to atom 42");
  // A type beyond the file's six types is refused.
  job.atoms[6].bonds[0] = 1;
  job.atoms[3].type = 6;
  ExpectOneError(RunVarmex(frontend::Mm2ScriptOf(job), "mm-foreign-type"), "Atom 4 has the atom type 6; the force field has the types 1 to 5 (0: no type).");
}

TEST(MechanicsJobs, RestraintAndAtomCountsAreCheckedBeforeTheyAreAllocated) {
  struct Case {
    const char *label;
    std::vector<int32_t> words;
    const char *text;
  } cases[] = {
      {"restraint counts", {0, 2000000000, 0, 0}, "Received 2000000000 distance restraints; this program takes at most"},
      {"restraint counts", {0, 0, -1, 0}, "Received -1 angle restraints"},
      {"atom count", {-8}, "Received an atom count of -8"},
      {"atom count", {2147483647}, "Received an atom count of 2147483647"},
      // One int per atom pair (2^27 at most) bounds the molecule at 16,384 atoms.
      {"atom count", {16385}, "Received an atom count of 16385; this program takes 1 to 16384 atoms."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    frontend::Mm2Job job = EthaneJob();
    job.compute.fRestraints = 1;
    frontend::Script s = frontend::Mm2ScriptOf(job);
    for (auto &step : s.steps)
      if (step.label == c.label) {
        std::vector<unsigned char> body;
        for (int32_t w : c.words) {
          const auto e = EncodeInt32(w);
          body.insert(body.end(), e.begin(), e.end());
        }
        step.bytes = frontend::MakeMessage(MSG_DATA, body);
      }
    ExpectOneError(RunVarmex(s, "mm-counts"), c.text);
  }
}
