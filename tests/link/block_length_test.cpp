// Blocks whose length is not the length their record or announced count needs, through the real
// programs over the link: the link fills only the front of a receiver's buffer from a shorter
// block and cuts a longer one, so every receiver refuses such a block with one error text, sends
// no results and ends as the error's place asks (status 3 without an error frame, 0 inside the
// semi-empirical task driver's).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/eht_job.hpp"
#include "frontend/job.hpp"
#include "frontend/mm2_job.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

using Bytes = std::vector<unsigned char>;

const std::string kParams = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
const char *const kWater = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

frontend::JobRequest Request(const std::string &method, const std::string &task) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = kParams;
  req.task = task;
  req.molecule = frontend::ParseXyz(kWater, "water");
  frontend::FindBonds(req.molecule);
  return req;
}

// Water with MM2 types: ether/alcohol oxygen (6), hydroxyl hydrogens (21).
frontend::JobRequest Mm2Water(const std::string &task) {
  frontend::JobRequest req = Request("MM2", task);
  for (auto &a : req.molecule.atoms) {
    a.type = a.z == 8 ? 6 : 21;
    a.bondTypes.assign(a.bonds.size(), 1);
  }
  return req;
}

RestraintRecord Distance(int a, int b, double target) {
  RestraintRecord r;
  r.kind = 1;
  r.atoms[0] = a;
  r.atoms[1] = b;
  r.rForceConstant = 10;
  r.rTarget = target;
  return r;
}

// A short molecular dynamics run with the start velocities of every atom from the front end.
void RestartDynamics(ComputeInfoRecord &c, std::vector<double> &velocities, size_t atoms) {
  c.nCalType = 2;
  c.nMDKind = 0;
  c.fRestartVelocities = 1;
  c.rStartTemperature = c.rSimulationTemperature = c.rFinalTemperature = 300;
  c.rHeatTime = c.rCoolTime = 0;
  c.rRunTime = 0.002;
  c.rStepSize = 0.001;
  c.rTemperatureStep = 10;
  c.nRefreshCycles = 1;
  velocities.assign(3 * atoms, 0.001);
}

// A synchronous transit of water to a slightly bent water, with one distance restraint.
frontend::SemiJob TransitJob(const std::string &method) {
  frontend::SemiJob j = frontend::SemiJobOf(Request(method, "single-point"));
  j.compute.nCalType = 6;
  j.compute.rRmsGradientLimit = 0.1;
  j.compute.nMaxCycles = 5;
  for (const AtomWireRecord &a : j.atoms) j.geoR.insert(j.geoR.end(), {a.x, a.y, a.z});
  j.geoP = j.geoR;
  j.geoP[7] += 0.1;
  j.compute.fRestraints = 1;
  j.restraints[1] = {Distance(0, 1, 0.96)};
  return j;
}

frontend::SemiJob DynamicsJob(const std::string &method) {
  frontend::SemiJob j = frontend::SemiJobOf(Request(method, "single-point"));
  RestartDynamics(j.compute, j.velocities, j.atoms.size());
  return j;
}

frontend::SemiJob BatchJob(const std::string &method, const std::string &dir) {
  frontend::SemiJob j = frontend::SemiJobOf(Request(method, "single-point"));
  j.debugWord = frontend::DebugWord(0, 1, 3);
  j.batchDirectory = frontend::BatchDirectoryMessage(dir);
  return j;
}

frontend::Mm2Job Mm2DynamicsJob() {
  frontend::Mm2Job j = frontend::Mm2JobOf(Mm2Water("single-point"));
  RestartDynamics(j.compute, j.velocities, j.atoms.size());
  j.compute.fRestraints = 1;
  j.restraints[1] = {Distance(0, 1, 0.96)};
  return j;
}

frontend::EhtJob EhtJob() {
  frontend::EhtJob j = frontend::EhtJobOf(Request("EHT", "single-point"));
  j.compute.fRestraints = 1;
  j.restraints[1] = {Distance(0, 1, 0.96)};
  return j;
}

// One program and one job to run it with; only blocks of the given label are changed when one is
// given (in batch mode every later error goes to the batch file, not to the front end).
struct Target {
  std::string program;
  frontend::Script script;
  std::string only = {};
};

frontend::RunResult RunTarget(const Target &t, const frontend::Script &script, const std::string &dir) {
  frontend::RunOptions o;
  o.program = Program(t.program);
  o.workdir = dir;
  o.timeoutSeconds = 120;
  if (t.program == "orlopelmo") {
    const std::string pelmo = std::string(ORLO_SOURCE_DIR) + "/data/pelmo";
    o.env.push_back("ORLO_RUNFILE_DIR=" + pelmo + "/runfiles/");
    std::filesystem::copy_file(pelmo + "/pelmo3/default.abp", dir + "/default.abp",
                               std::filesystem::copy_options::overwrite_existing);
  }
  return frontend::Run(o, script);
}

size_t ResultsRecords(const frontend::RunResult &r) {
  size_t n = 0;
  for (const frontend::Message &m : r.messages)
    if (m.type == MSG_DATA && m.body.size() == COM_RESULTS_BYTES) ++n;
  return n;
}

// The message of a step with its body resized to n bytes (a longer body gets bytes 0x55).
Bytes Resized(const frontend::Step &step, size_t n) {
  const CSEND_MSG h = DecodeHeader(step.bytes.data());
  Bytes body(step.bytes.begin() + CSEND_MSG_BYTES, step.bytes.end());
  body.resize(n, 0x55);
  return frontend::MakeMessage(h.type, body);
}

size_t BodySize(const frontend::Step &step) { return step.bytes.size() - CSEND_MSG_BYTES; }

std::string LengthText(size_t got, size_t needed) {
  return " block from the front end holds " + std::to_string(got) + " bytes, but " + std::to_string(needed) +
         " are needed.";
}

// The run ended on the refusal of a block: one error text holding want, no results record, and
// the status of an error without an error frame (3) or inside the task driver's frame (0).
void ExpectRefused(const frontend::RunResult &r, const std::string &want, int status) {
  EXPECT_TRUE(r.Exited(status)) << r.Ending();
  const std::vector<std::string> errors = r.Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 1u) << r.Ending();
  EXPECT_NE(errors[0].find(want), std::string::npos) << errors[0];
  EXPECT_EQ(ResultsRecords(r), 0u);
}

// Every block of the target's job, one at a time, one byte short, one byte long and empty.
void ExpectEveryBlockOfAnotherLengthRefused(const Target &t) {
  const frontend::RunResult whole = RunTarget(t, t.script, FreshDir("blocklen-whole"));
  ASSERT_TRUE(whole.Exited(0)) << whole.Ending();
  ASSERT_TRUE(whole.Texts(MSG_ERROR).empty()) << whole.Texts(MSG_ERROR).front();
  if (t.only.empty()) {
    ASSERT_GT(ResultsRecords(whole), 0u);
  }

  for (size_t i = 0; i < t.script.steps.size(); ++i) {
    const frontend::Step &step = t.script.steps[i];
    if (step.kind == frontend::Step::Close || (!t.only.empty() && step.label != t.only)) continue;
    const size_t size = BodySize(step);
    std::vector<size_t> sizes = {size + 1};
    if (size > 0) sizes.insert(sizes.end(), {size - 1, 0});
    for (const size_t n : sizes) {
      SCOPED_TRACE(t.program + ": " + step.label + " (step " + std::to_string(i) + ") of " + std::to_string(n) +
                   " bytes instead of " + std::to_string(size));
      frontend::Script s = t.script;
      s.steps[i].bytes = Resized(step, n);
      const std::string dir = FreshDir("blocklen");
      const frontend::RunResult r = RunTarget(t, s, dir);
      if (step.label == "batch directory") {
        // A text: any length up to 256 bytes that holds its terminating zero.
        if (n == size + 1 && n <= 256) {
          EXPECT_TRUE(r.Exited(0)) << r.Ending();
          continue;
        }
        ExpectRefused(r, "The batch directory is not terminated", 3);
        continue;
      }
      // The semi-empirical dynamics pulls the velocities inside the task driver's error frame.
      const bool inTask = step.label == "velocities" && t.program != "orlovarmex";
      ExpectRefused(r, LengthText(n, size), inTask ? 0 : 3);
    }
  }
}

}  // namespace

TEST(BlockLength, OrlondoRefusesEveryBlockOfAnotherLength) {
  ExpectEveryBlockOfAnotherLengthRefused({"orlondo", frontend::ScriptOf(TransitJob("AM1"))});
  ExpectEveryBlockOfAnotherLengthRefused({"orlondo", frontend::ScriptOf(DynamicsJob("MINDO3"))});
  ExpectEveryBlockOfAnotherLengthRefused({"orlondo", frontend::ScriptOf(BatchJob("MNDO", FreshDir("blocklen-batch"))), "batch directory"});
}

TEST(BlockLength, OrlopelmoRefusesEveryBlockOfAnotherLength) {
  ExpectEveryBlockOfAnotherLengthRefused({"orlopelmo", frontend::ScriptOf(TransitJob("PELMO3"))});
  ExpectEveryBlockOfAnotherLengthRefused({"orlopelmo", frontend::ScriptOf(DynamicsJob("PELMO1"))});
}

TEST(BlockLength, OrlovarmexRefusesEveryBlockOfAnotherLength) {
  ExpectEveryBlockOfAnotherLengthRefused({"orlovarmex", frontend::Mm2ScriptOf(Mm2DynamicsJob())});
}

TEST(BlockLength, OrloehtRefusesEveryBlockOfAnotherLength) {
  ExpectEveryBlockOfAnotherLengthRefused({"orloeht", frontend::EhtScriptOf(EhtJob())});
}

// The faults as they were found: each job used to run to its end on a block of the wrong length.
TEST(BlockLength, TheFoundCasesAreRefused) {
  struct Case {
    const char *what;
    Target target;
    std::string label;  // the block changed
    size_t bytes;       // its new length
    std::string text;
    int status;
  };
  const frontend::SemiJob am1 = frontend::SemiJobOf(Request("AM1", "single-point"));
  const Case cases[] = {
      {"AM1 water with its parameter block cut to 1,000 bytes", {"orlondo", frontend::ScriptOf(am1)}, "parameter block",
       1000, "The parameter" + LengthText(1000, 92400), 3},
      {"a 16-byte quantum settings record", {"orlondo", frontend::ScriptOf(am1)}, "QuantumInfo", 16,
       "The QuantumInfo" + LengthText(16, 388), 3},
      {"a transit with an empty reactant block", {"orlondo", frontend::ScriptOf(TransitJob("AM1"))}, "reactant geometry", 0,
       "The reactant geometry" + LengthText(0, 72), 3},
      {"MM2 start velocities for 2 of 3 atoms", {"orlovarmex", frontend::Mm2ScriptOf(Mm2DynamicsJob())}, "velocities", 48,
       "The velocity" + LengthText(48, 72), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::Script s = c.target.script;
    size_t changed = 0;
    for (frontend::Step &step : s.steps)
      if (step.label == c.label) {
        step.bytes = Resized(step, c.bytes);
        ++changed;
      }
    ASSERT_EQ(changed, 1u);
    ExpectRefused(RunTarget(c.target, s, FreshDir("blocklen-found")), c.text, c.status);
  }
}
