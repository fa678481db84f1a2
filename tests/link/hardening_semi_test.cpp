// Hostile blocks for the semi-empirical programs, through the real programs over the link: a
// task that does not list every atom of the quantum region once, reals that are not finite or
// make no sense, integers at the ends of their range, batch settings that would lose the job's
// texts, and maxima of the front end that would size the arrays. Each is refused with one error
// text before anything is computed, or (the maxima) does not change the job at all.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>

#include "frontend/eht_job.hpp"
#include "frontend/job.hpp"
#include "frontend/results_decode.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kWater = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

frontend::JobRequest Request(const std::string &method, const std::string &task) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = task;
  req.molecule = frontend::ParseXyz(kWater, "water");
  frontend::FindBonds(req.molecule);
  return req;
}

frontend::SemiJob Job(const std::string &method, const std::string &task = "single-point") {
  return frontend::SemiJobOf(Request(method, task));
}

// A short molecular-dynamics run of the water molecule.
void Dynamics(frontend::SemiJob &j) {
  ComputeInfoRecord &c = j.compute;
  c.nCalType = 2;
  c.nMDKind = 0;
  c.rStartTemperature = c.rSimulationTemperature = c.rFinalTemperature = 300;
  c.rHeatTime = c.rCoolTime = 0;
  c.rRunTime = 0.002;
  c.rStepSize = 0.001;
  c.rTemperatureStep = 10;
  c.nRefreshCycles = 1;
}

// Row of element z in a parameter table of the given width.
size_t Row(int z, int width) { return static_cast<size_t>(z - 1) * static_cast<size_t>(width); }

frontend::RunResult RunSemi(const frontend::SemiJob &job, const std::string &dir = FreshDir("harden")) {
  frontend::RunOptions o;
  o.program = Program(job.ndoEdition ? "orlondo" : "orlopelmo");
  o.workdir = dir;
  o.timeoutSeconds = 120;
  if (!job.ndoEdition) {
    const std::string pelmo = std::string(ORLO_SOURCE_DIR) + "/data/pelmo";
    o.env.push_back("ORLO_RUNFILE_DIR=" + pelmo + "/runfiles/");
    std::filesystem::copy_file(pelmo + "/pelmo3/default.abp", dir + "/default.abp",
                               std::filesystem::copy_options::overwrite_existing);
  }
  return frontend::Run(o, frontend::ScriptOf(job));
}

size_t ResultsRecords(const frontend::RunResult &r) {
  size_t n = 0;
  for (const frontend::Message &m : r.messages)
    if (m.type == MSG_DATA && m.body.size() == COM_RESULTS_BYTES) ++n;
  return n;
}

struct Refusal {
  const char *what;
  const char *method;
  std::function<void(frontend::SemiJob &)> change;
  const char *text;  // what the one error text begins with
  int status = 3;    // 3: refused at reception; 0: refused inside the task driver
};

void ExpectRefused(const std::vector<Refusal> &cases) {
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::SemiJob job = Job(c.method);
    c.change(job);
    const frontend::RunResult r = RunSemi(job);
    EXPECT_TRUE(r.Exited(c.status)) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    EXPECT_EQ(errors.size(), 1u) << r.Ending();
    if (!errors.empty()) {
      EXPECT_EQ(errors.front().rfind(c.text, 0), 0u) << errors.front();
    }
    EXPECT_EQ(ResultsRecords(r), 0u);
    EXPECT_TRUE(r.OfType(MSG_CHARGES).empty());
  }
}

}  // namespace

// A one-node program computes every atom of the quantum region, each once.
TEST(HardeningSemi, ATaskThatDoesNotListEveryAtomOnceIsRefused) {
  ExpectRefused({
      {"range from 2", "AM1", [](auto &j) { j.task.iatbegin = 2; }, "The task's atom range 2 to 3 is not 1 to 3"},
      {"range short of the last atom", "MNDO", [](auto &j) { j.task.iatend = 2; }, "The task's atom range 1 to 2 is not 1 to 3"},
      {"empty range", "CNDO", [](auto &j) { j.task.iatend = 0; }, "The task's atom range 1 to 0 is not 1 to 3"},
      {"range from INT_MAX", "PELMO3", [](auto &j) { j.task.iatbegin = INT_MAX; }, "The task's atom range"},
      {"an atom twice", "AM1", [](auto &j) { j.task.indexreal = {1, 3, 1}; }, "The task lists atom 1 more than once"},
      {"an atom twice, PELMO", "PELMO2", [](auto &j) { j.task.indexreal = {2, 2, 3}; }, "The task lists atom 2 more than once"},
      {"a capping atom in place of a quantum atom",
       "AM1",
       [](auto &j) {
         // Atoms 1 and 2 form the quantum region; atom 3, bonded to atom 1, caps it.
         j.atoms[0].selected = j.atoms[1].selected = 1;
         j.atoms[2].selected = 0;
         j.task.indexreal = {1, 3};
         j.task.iatend = 2;
       },
       "The task lists atom 3, which is not an atom of the quantum region."},
  });
}

// The front end's maxima size nothing: a job with any of them computes what the whole task
// computes, and a vibrational analysis (whose coordinate counts came from them) as well.
TEST(HardeningSemi, TheFrontEndsMaximaDoNotSizeTheArrays) {
  struct Case {
    const char *what;
    std::function<void(frontend::SemiJob &)> change;
  };
  const Case cases[] = {
      {"MaxLocalAtoms 1", [](auto &j) { j.task.MaxLocalAtoms = 1; }},
      {"MaxLocalAtoms 0", [](auto &j) { j.task.MaxLocalAtoms = 0; }},
      {"MaxLocalAtoms -7", [](auto &j) { j.task.MaxLocalAtoms = -7; }},
      {"MaxLocalAtoms 2^30", [](auto &j) { j.task.MaxLocalAtoms = 1 << 30; }},
      {"MaxLocalAtoms INT_MAX, orbitals INT_MAX",
       [](auto &j) {
         j.task.MaxLocalAtoms = INT_MAX;
         j.task.MaxLocalOrbitals = INT_MAX;
         j.task.icolend = INT_MAX;
       }},
  };
  for (const char *task : {"single-point", "vibrations"}) {
    const frontend::SemiJob plain = Job("AM1", task);
    const frontend::RunResult ref = RunSemi(plain);
    ASSERT_TRUE(ref.Exited(0)) << ref.Ending();
    ASSERT_TRUE(ref.Texts(MSG_ERROR).empty());
    const frontend::DecodedResults refResults = frontend::DecodeResults(frontend::ContextOf(plain), ref);
    const frontend::DecodedBlock *refAnswers = refResults.Last("answers");
    ASSERT_NE(refAnswers, nullptr);
    // Water by AM1: MOPAC 22 gives a heat of formation of -59.24 kcal/mol at its own minimum;
    // this bent geometry lies a few kcal/mol above it.
    EXPECT_NEAR(refAnswers->answers.rHeatOfFormation, -59.2, 10.0);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(task) + ": " + c.what);
      frontend::SemiJob job = plain;
      c.change(job);
      const frontend::RunResult r = RunSemi(job);
      EXPECT_TRUE(r.Exited(0)) << r.Ending();
      EXPECT_TRUE(r.Texts(MSG_ERROR).empty()) << r.Texts(MSG_ERROR).front();
      const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
      const frontend::DecodedBlock *a = d.Last("answers");
      EXPECT_NE(a, nullptr);
      if (!a) continue;
      EXPECT_DOUBLE_EQ(a->answers.rHeatOfFormation, refAnswers->answers.rHeatOfFormation);
      EXPECT_EQ(r.messages.size(), ref.messages.size());
      for (size_t k = 0; k < std::min(r.messages.size(), ref.messages.size()); ++k)
        EXPECT_EQ(r.messages[k].body, ref.messages[k].body) << "message " << k;
    }
  }
}

// Reals that are not finite, or negative where that means nothing, never reach a computation.
TEST(HardeningSemi, RealsThatAreNotFiniteOrMakeNoSenseAreRefused) {
  const double nan = std::nan(""), inf = INFINITY;
  ExpectRefused({
      {"AM1 Gaussian K of hydrogen NaN", "AM1", [=](auto &j) { j.tables.am1[Row(1, 30) + 0] = nan; },
       "The core-core Gaussian parameters of element slot 1 hold a value (number 0 of the row)"},
      {"EISOL of oxygen infinite", "MNDO", [=](auto &j) { j.tables.kelvo[Row(8, 25) + 10] = inf; },
       "The NDDO parameters of element slot 8 hold a value (number 10 of the row)"},
      {"CNDO beta NaN in the PELMO edition", "PELMO1", [=](auto &j) { j.tables.cindo[Row(8, 12) + 6] = nan; },
       "The CNDO/INDO parameters of element slot 8"},
      {"MINDO/3 pair alpha NaN", "MINDO3", [=](auto &j) { j.pairs.front().alpha = nan; },
       "The MINDO/3 pair parameters of record 1 are not finite numbers."},
      {"coordinate NaN", "AM1", [=](auto &j) { j.atoms[1].x = nan; }, "Atom 2 has a coordinate beyond 1e+06 Angstrom"},
      {"coordinate -inf", "PELMO3", [=](auto &j) { j.atoms[2].z = -inf; }, "Atom 3 has a coordinate beyond"},
      {"coordinate 1e200", "AM1", [](auto &j) { j.atoms[0].y = 1e200; }, "Atom 1 has a coordinate beyond"},
      {"charge NaN", "AM1", [=](auto &j) { j.atoms[0].charge = nan; }, "Atom 1 has a coordinate beyond"},
      {"field strength infinite", "AM1", [=](auto &j) { j.quantum.rFieldStrength1 = inf; },
       "The quantum setting rFieldStrength1 is not a finite number"},
      {"second field NaN", "CNDO", [=](auto &j) { j.quantum.rFieldStrength2 = nan; },
       "The quantum setting rFieldStrength2 is not a finite number"},
      // A field is at most 1 atomic unit (51.4 V/Angstrom) in magnitude, as orlorun allows it.
      {"second field 6903 a.u.", "AM1", [](auto &j) { j.quantum.rFieldStrength2 = 6903, j.quantum.nFieldAxis2 = 2; },
       "The quantum setting rFieldStrength2 (6903) must be at most 1 in magnitude; nothing is computed."},
      {"first field -1.5 a.u.", "PELMO3", [](auto &j) { j.quantum.rFieldStrength1 = -1.5, j.quantum.nFieldAxis1 = 1; },
       "The quantum setting rFieldStrength1 (-1.5) must be at most 1 in magnitude; nothing is computed."},
      {"ZINDO sigma overlap weight NaN", "ZINDOS", [=](auto &j) { j.quantum.rSigmaOverlapWeight = nan; },
       "The quantum setting rSigmaOverlapWeight is not a finite number"},
      {"SCF convergence NaN", "AM1", [=](auto &j) { j.quantum.rConvergence = nan; },
       "The quantum setting rConvergence is not a finite number"},
      {"SCF convergence negative", "AM1", [](auto &j) { j.quantum.rConvergence = -1; },
       "The quantum setting rConvergence (-1) must not be negative"},
      {"distance restraint target NaN",
       "AM1",
       [=](auto &j) {
         j.compute.fRestraints = 1;
         j.restraints[kDistance].push_back({1, {0, 1, 0, 0}, 100.0, nan, 0, 0});
       },
       "Restraint 1 of the distance restraints holds a force constant or target that is not a finite number."},
      {"tether point infinite",
       "MNDO",
       [=](auto &j) {
         j.compute.fRestraints = 1;
         j.restraints[kTether].push_back({0, {2, 0, 0, 0}, 10.0, 0.0, inf, 0});
       },
       "Restraint 1 of the tether restraints"},
      {"temperature NaN",
       "AM1",
       [=](auto &j) {
         Dynamics(j);
         j.compute.rSimulationTemperature = nan;
       },
       "The compute setting rSimulationTemperature is not a finite number"},
      {"temperature negative",
       "AM1",
       [](auto &j) {
         Dynamics(j);
         j.compute.rStartTemperature = -300;
       },
       "The compute setting rStartTemperature (-300) must not be negative"},
      {"run time infinite",
       "AM1",
       [=](auto &j) {
         Dynamics(j);
         j.compute.rRunTime = inf;
       },
       "The compute setting rRunTime is not a finite number"},
      {"run time of 1e300 ps",
       "AM1",
       [](auto &j) {
         Dynamics(j);
         j.compute.rRunTime = 1e300;
       },
       "The compute setting rRunTime (1e+300) with steps of 0.001 makes more than 100000000 steps"},
      {"Monte Carlo of 2^31 sweeps",
       "MNDO",
       [](auto &j) {
         Dynamics(j);
         j.compute.nCalType = 8;
         j.compute.rRunTime = 2147483648.0;
       },
       "The compute setting rRunTime (2.14748e+09) with steps of 1 makes more than 100000000 steps"},
      {"step NaN",
       "CNDO",
       [=](auto &j) {
         Dynamics(j);
         j.compute.rStepSize = nan;
       },
       "The compute setting rStepSize is not a finite number"},
      {"friction negative",
       "AM1",
       [](auto &j) {
         Dynamics(j);
         j.compute.nCalType = 7;
         j.compute.rFrictionCoefficient = -5;
       },
       "The compute setting rFrictionCoefficient (-5) must not be negative"},
      {"start velocity NaN (pulled by the run)",
       "AM1",
       [=](auto &j) {
         Dynamics(j);
         j.compute.fRestartVelocities = 1;
         j.velocities.assign(9, 0.001);
         j.velocities[4] = nan;
       },
       "The start velocity of atom 2 is not a finite number.", 0},
      {"transit product geometry NaN",
       "AM1",
       [=](auto &j) {
         j.compute.nCalType = 6;
         j.compute.rRmsGradientLimit = 0.1;
         j.compute.nMaxCycles = 5;
         for (const AtomWireRecord &a : j.atoms) j.geoR.insert(j.geoR.end(), {a.x, a.y, a.z});
         j.geoP = j.geoR;
         j.geoP[7] = nan;
       },
       "The product geometry places atom 3 beyond"},
  });
}

// Parameters that are finite but absurd make a result that is not: it is an error, never a
// results record, and nothing reports convergence.
TEST(HardeningSemi, AResultThatIsNotFiniteIsAnErrorAndNeverConverged) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "interactive");
    frontend::SemiJob job = Job("AM1");
    // The isolated-atom energies of oxygen and hydrogen add up to more than a double holds.
    job.tables.kelvo[Row(8, 25) + 10] = 1.5e308;
    job.tables.kelvo[Row(1, 25) + 10] = 1.5e308;
    const std::string dir = FreshDir("harden-inf");
    if (batch) {
      job.debugWord = frontend::DebugWord(0, 1, 4);
      job.batchDirectory = frontend::BatchDirectoryMessage(dir);
    }
    const frontend::RunResult r = RunSemi(job, dir);
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_EQ(ResultsRecords(r), 0u);
    const std::string shown = batch ? ReadFile(dir + "/Batch4.txt") : (r.Texts(MSG_ERROR).empty() ? "" : r.Texts(MSG_ERROR).front());
    EXPECT_NE(shown.find("The results hold a value that is not a finite number ("), std::string::npos) << shown;
    if (batch) {
      EXPECT_FALSE(FileExists(dir + "/Batch4.ext"));
    } else {
      EXPECT_EQ(r.Texts(MSG_ERROR).size(), 1u);
    }
  }
}

// Integers at the ends of their range would overflow the arithmetic that uses them.
TEST(HardeningSemi, IntegersOutsideTheirRangeAreRefused) {
  ExpectRefused({
      {"charge INT_MIN", "AM1", [](auto &j) { j.quantum.nTotalCharge = INT_MIN; },
       "The quantum setting nTotalCharge (-2147483648) must lie between -1000000 and 1000000"},
      {"charge INT_MAX", "PELMO3", [](auto &j) { j.quantum.nTotalCharge = INT_MAX; }, "The quantum setting nTotalCharge"},
      {"SCF cycles INT_MAX", "AM1", [](auto &j) { j.quantum.nIterations = INT_MAX; }, "The quantum setting nIterations (2147483647)"},
      {"SCF cycles INT_MIN", "CNDO", [](auto &j) { j.quantum.nIterations = INT_MIN; }, "The quantum setting nIterations"},
      {"level shift from INT_MIN", "AM1", [](auto &j) { j.quantum.nLevelShiftStart = INT_MIN; },
       "The quantum setting nLevelShiftStart (-2147483648)"},
      {"field axis INT_MIN", "MNDO", [](auto &j) { j.quantum.nFieldAxis1 = INT_MIN; }, "The quantum setting nFieldAxis1 (-2147483648)"},
      {"field axis 4", "AM1", [](auto &j) { j.quantum.nFieldAxis1 = 4; }, "The quantum setting nFieldAxis1 (4) must lie between 0 and 3"},
      {"second field on axis 3", "AM1", [](auto &j) { j.quantum.rFieldStrength2 = 0.5, j.quantum.nFieldAxis2 = 3; },
       "The quantum setting nFieldAxis2 (3) must lie between 0 and 2"},
      {"second field on axis -1", "MNDO", [](auto &j) { j.quantum.rFieldStrength2 = 0.5, j.quantum.nFieldAxis2 = -1; },
       "The quantum setting nFieldAxis2 (-1) must lie between 0 and 2"},
      {"optimiser cycles INT_MIN", "AM1",
       [](auto &j) {
         j.compute.nCalType = 1;
         j.compute.nMaxCycles = INT_MIN;
       },
       "The compute setting nMaxCycles (-2147483648)"},
      {"report period INT_MIN", "AM1",
       [](auto &j) {
         Dynamics(j);
         j.compute.nRefreshCycles = INT_MIN;
       },
       "The compute setting nRefreshCycles (-2147483648)"},
  });
}

// A dynamics run with the generator seed at either end of its range runs as any other.
TEST(HardeningSemi, AnySeedRunsTheDynamics) {
  for (const int32_t seed : {INT_MIN, INT_MAX, 0}) {
    SCOPED_TRACE(seed);
    frontend::SemiJob job = Job("AM1");
    Dynamics(job);
    job.compute.nRandomSeed = seed;
    const frontend::RunResult r = RunSemi(job);
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
    EXPECT_GT(ResultsRecords(r), 0u);
  }
}

// Batch mode keeps the job's texts where the front end can find them, or says why it cannot.
TEST(HardeningSemi, BatchSettingsThatWouldLoseTheJobAreRefused) {
  const std::string base = FreshDir("harden-batch");
  ExpectRefused({
      {"unwritable batch directory",
       "AM1",
       [&](auto &j) {
         j.debugWord = frontend::DebugWord(0, 1, 6);
         j.batchDirectory = frontend::BatchDirectoryMessage(base + "/missing/dir/");
       },
       "The batch text file "},
      {"compute mode 2", "AM1", [](auto &j) { j.debugWord = frontend::DebugWord(0, 2, 1); },
       "The compute mode 2 is not available"},
      {"compute mode 15", "PELMO1", [](auto &j) { j.debugWord = frontend::DebugWord(0, 15, 1); },
       "The compute mode 15 is not available"},
  });
}

TEST(HardeningSemi, ABatchDirectoryWithoutItsSeparatorHoldsTheFiles) {
  const std::string dir = FreshDir("harden-sep");
  frontend::SemiJob job = Job("AM1");
  job.debugWord = frontend::DebugWord(0, 1, 9);
  job.batchDirectory.assign(dir.begin(), dir.end());
  job.batchDirectory.push_back(0);
  const frontend::RunResult r = RunSemi(job, dir);
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_TRUE(FileExists(dir + "/Batch9.txt"));
  EXPECT_TRUE(FileExists(dir + "/Batch9.ext"));
  EXPECT_FALSE(FileExists(dir + "Batch9.txt"));
  EXPECT_NE(ReadFile(dir + "/Batch9.ext").find("[total-energy]"), std::string::npos);
}

// Counts from the front end are bounded before anything is allocated for them; an atom count
// outside 1 to 1,000,000 is refused by its range in each back end that takes atoms this way.
TEST(HardeningSemi, CountsBeyondTheirBoundsAreRefusedBeforeAllocating) {
  frontend::JobRequest eht = Request("EHT", "single-point");
  for (const char *program : {"orlondo", "orlopelmo", "orloeht"}) {
    for (const int32_t count : {INT_MAX, 1000001, 0, -1}) {
      SCOPED_TRACE(std::string(program) + " " + std::to_string(count));
      frontend::Script s = std::string(program) == "orloeht" ? frontend::EhtScriptOf(frontend::EhtJobOf(eht))
                                                             : frontend::ScriptOf(Job(program == std::string("orlondo") ? "AM1" : "PELMO3"));
      for (frontend::Step &step : s.steps)
        if (step.label == "atom count") step.bytes = frontend::MakeMessage(MSG_DATA, EncodeInt32(count));
      const frontend::RunResult r = RunIn(FreshDir("harden-count"), program, s);
      EXPECT_TRUE(r.Exited(3)) << r.Ending();
      ASSERT_EQ(r.Texts(MSG_ERROR).size(), 1u) << r.Ending();
      EXPECT_EQ(r.Texts(MSG_ERROR).front(),
                "Received an atom count of " + std::to_string(count) + "; this program takes 1 to 1000000 atoms.");
    }
  }

  frontend::SemiJob many = Job("MNDO");
  many.compute.fRestraints = 1;
  frontend::Script t = frontend::ScriptOf(many);
  for (frontend::Step &step : t.steps)
    if (step.label == "restraint counts") {
      std::vector<unsigned char> counts;
      for (int32_t n : {0, INT_MAX, 0, 0}) {
        const std::vector<unsigned char> w = EncodeInt32(n);
        counts.insert(counts.end(), w.begin(), w.end());
      }
      step.bytes = frontend::MakeMessage(MSG_DATA, counts);
    }
  const frontend::RunResult q = RunIn(FreshDir("harden-count"), "orlondo", t);
  EXPECT_TRUE(q.Exited(3)) << q.Ending();
  ASSERT_EQ(q.Texts(MSG_ERROR).size(), 1u);
  EXPECT_EQ(q.Texts(MSG_ERROR).front(), "The number of distance restraints (2147483647) is not valid.");
}

// The PELMO edition reads its atom-type file from the run-file directory and its parameter file
// from there (PELMO/1, PELMO/2) or from the working directory (PELMO/3). Each is read within a
// bound: a device, a FIFO or a file beyond 16 MiB under the name ends the job at once with one
// text naming the file, before it can fill the memory or wait for a writer.
TEST(HardeningSemi, InstallationFilesAreReadWithinABound) {
  const std::string pelmo = std::string(ORLO_SOURCE_DIR) + "/data/pelmo";
  struct Case {
    const char *what;
    const char *method;
    const char *file;  // the file replaced: in the run-file directory, or "./" the working directory
    const char *kind;  // "zero" (a link to /dev/zero), "fifo", "large" (16 MiB + 1 byte)
  } cases[] = {
      {"atom types from /dev/zero", "PELMO3", "amber3.par", "zero"},
      {"atom types from a FIFO", "PELMO1", "amber3.par", "fifo"},
      {"atom types beyond 16 MiB", "PELMO2", "amber3.par", "large"},
      {"PELMO/1 parameters from /dev/zero", "PELMO1", "default.abp", "zero"},
      {"PELMO/3 parameters from a FIFO", "PELMO3", "./default.abp", "fifo"},
      {"PELMO/3 parameters beyond 16 MiB", "PELMO3", "./default.abp", "large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FreshDir("harden-runfile");
    const std::string runfiles = dir + "/runfiles/";
    std::filesystem::create_directory(runfiles);
    for (const char *name : {"amber3.par", "default.abp"})
      std::filesystem::copy_file(pelmo + "/runfiles/" + name, runfiles + name);
    std::filesystem::copy_file(pelmo + "/pelmo3/default.abp", dir + "/default.abp");
    // The PELMO/3 parameter file is opened, and named, by its name in the working directory.
    const std::string file = c.file[0] == '.' ? dir + "/" + (c.file + 2) : runfiles + c.file;
    const std::string named = c.file[0] == '.' ? std::string(c.file + 2) : file;
    std::filesystem::remove(file);
    const std::string kind = c.kind;
    if (kind == "zero") std::filesystem::create_symlink("/dev/zero", file);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    if (kind == "large") {
      std::ofstream(file).close();
      std::filesystem::resize_file(file, (16u << 20) + 1);
    }
    frontend::RunOptions o;
    o.program = Program("orlopelmo");
    o.workdir = dir;
    o.timeoutSeconds = 60;
    o.env.push_back("ORLO_RUNFILE_DIR=" + runfiles);
    const frontend::RunResult r = frontend::Run(o, frontend::ScriptOf(Job(c.method)));
    ASSERT_FALSE(r.timedOut) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    const std::string want = kind == "large"
                                 ? "The installation file " + named + " is larger than 16777216 bytes; it is not read."
                                 : "The installation file " + named +
                                       " is not a regular file (a device, a FIFO or a directory); it is not read.";
    EXPECT_EQ(errors.front(), want);
    EXPECT_EQ(ResultsRecords(r), 0u);
    std::filesystem::remove_all(dir);
  }
}

// Two atoms closer than 0.001 Angstrom are no molecule: both editions end the job at the
// "superposes" text, as the extended-Hueckel program does, instead of sending results after it.
// The results it sent were the model's numbers at a geometry where the model has no meaning:
// AM1's core-core Gaussian terms, (Za Zb / R) K exp(-L (R - M)^2), grow as 1/R, and the pair has
// no axis for its integrals and their derivatives.
TEST(HardeningSemi, SuperposedAtomsEndTheJobAtTheirText) {
  for (const char *method : {"AM1", "MNDO", "CNDO", "PELMO1", "PELMO2", "PELMO3"}) {
    SCOPED_TRACE(method);
    frontend::JobRequest req = Request(method, "single-point");
    req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH 0.9605 0 0\n", "water");
    frontend::FindBonds(req.molecule);
    const frontend::RunResult r = RunSemi(frontend::SemiJobOf(req));
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_EQ(errors.front(), "Atom 3 superposes atom 2, their separate distance is 0.000500 angstroms.  Please correct this fault");
    EXPECT_EQ(ResultsRecords(r), 0u);
    EXPECT_TRUE(r.OfType(MSG_CHARGES).empty());
  }
}
