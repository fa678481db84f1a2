// Whole mechanics jobs of every calculation type through orlovarmex, in both modes: the batch
// export file (with [coordinates] after an optimisation and the IR sections after a vibrational
// analysis) and the snapshot file of the runs agree value for value with what the same job sends
// in interactive mode; and the settings a run cannot use end with a text, never a crash, a hang
// or a silent loss.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "frontend/mm2_typing.hpp"
#include "frontend/trajectory.hpp"
#include "lib/commun/common/wire.hpp"
#include "support.hpp"

namespace {

using namespace testing_support;

constexpr int kNoFrameStatus = 3;
constexpr int kBatchIndex = 3;

// Staggered ethane, typed as the front end types it.
frontend::JobRequest Ethane(const std::string &task) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = task;
  req.molecule = frontend::ParseXyz(
      "8\nethane\nC 0 0 0.7680\nC 0 0 -0.7680\nH 1.0192 0 1.1573\nH -0.5096 0.8826 1.1573\n"
      "H -0.5096 -0.8826 1.1573\nH -1.0192 0 -1.1573\nH 0.5096 -0.8826 -1.1573\nH 0.5096 0.8826 -1.1573\n",
      "ethane");
  frontend::AssignMm2Types(req.molecule);
  return req;
}

// Water at TINKER's MM2 minimum, where every gradient is below 1e-6 kcal/(mol A).
frontend::JobRequest WaterAtItsMinimum(const std::string &task) {
  frontend::JobRequest req = Ethane(task);
  const std::string text = ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/mechanics/fixtures/mm2-minimized-geometries.txt");
  const size_t at = text.find("     3  water\n");
  req.molecule = frontend::ParseTinkerXyz(text.substr(at, text.find("---", at) - at), "water");
  return req;
}

// A job of a request with the settings of these tests: short runs reporting every 5 steps, the
// optimisers to an RMS gradient of 0.01.
frontend::Mm2Job JobOf(const frontend::JobRequest &req, int optimizer = 3) {
  frontend::Mm2Job job = frontend::Mm2JobOf(req);
  ComputeInfoRecord &c = job.compute;
  if (c.nCalType == 1) {
    c.nOptimizer = optimizer;
    c.nMaxCycles = 500;
    c.rRmsGradientLimit = 0.01;
  }
  if (c.nCalType == 2 || c.nCalType == 7 || c.nCalType == 8) {
    c.rStepSize = c.nCalType == 8 ? 0.02 : 0.0005;
    c.rRunTime = c.nCalType == 8 ? 40 : 0.02;  // Monte Carlo: sweeps
    c.nRefreshCycles = 5;
    c.nRandomSeed = 4711;
  }
  return job;
}

frontend::RunResult RunVarmex(const frontend::Mm2Job &job, const std::string &tag) {
  return RunIn(FreshDir(tag), "orlovarmex", frontend::Mm2ScriptOf(job), {"0", "0", "1"}, 120);
}

// The same request in batch mode, in a fresh batch directory.
frontend::JobRequest InBatch(frontend::JobRequest req, const std::string &tag) {
  req.batchDir = FreshDir(tag);
  req.batchIndex = kBatchIndex;
  return req;
}

int32_t I32At(const std::string &b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<double> Coordinates(const frontend::InputMolecule &m) {
  std::vector<double> v;
  for (const frontend::InputAtom &a : m.atoms) v.insert(v.end(), {a.x, a.y, a.z_});
  return v;
}

}  // namespace

// Single point, every optimiser and the vibrational analysis: the batch job sends nothing but
// its hello and writes the export file, whose values are those the interactive job sends
// ("%lf": 1e-6).
TEST(MechanicsTasks, BatchExportFilesHoldWhatTheInteractiveJobSends) {
  struct Case {
    const char *task;
    int optimizer;
  } cases[] = {{"single-point", 0}, {"optimize", 0}, {"optimize", 1}, {"optimize", 2}, {"optimize", 3}, {"vibrations", 0}};
  double singlePoint = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.task) + " " + std::to_string(c.optimizer));
    const frontend::JobRequest req = Ethane(c.task);
    const frontend::RunResult live = RunVarmex(JobOf(req, c.optimizer), "mm-tasks-live");
    ASSERT_TRUE(live.Exited(0)) << live.Ending();
    ASSERT_TRUE(live.Texts(MSG_ERROR).empty());
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), live);
    ASSERT_TRUE(d.problems.empty()) << d.problems[0];
    const frontend::DecodedBlock *answers = d.Last("answers");
    ASSERT_NE(answers, nullptr);
    // The vibrational analysis leaves the flag as the single point before it has it.
    EXPECT_EQ(answers->answers.fFinished, std::string(c.task) == "vibrations" ? 0 : 1);

    const frontend::JobRequest breq = InBatch(req, "mm-tasks-batch");
    const frontend::RunResult batch = RunVarmex(JobOf(breq, c.optimizer), "mm-tasks-batchrun");
    ASSERT_TRUE(batch.Exited(0)) << batch.Ending();
    EXPECT_EQ(batch.messages.size(), 1u);  // the hello alone
    const std::string text = ReadFile(frontend::BatchExportPath(breq.batchDir, kBatchIndex));
    ASSERT_EQ(text.rfind("[Quenvale begin]\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 15), "[Quenvale end]\n");
    const std::vector<double> total = frontend::ExportSection(text, "[total-energy]");
    ASSERT_EQ(total.size(), 1u);
    EXPECT_NEAR(total[0], answers->answers.rTotalEnergy, 1e-6);
    const std::vector<double> dipole = frontend::ExportSection(text, "[dipole-moment]");
    ASSERT_EQ(dipole.size(), 1u);
    EXPECT_NEAR(dipole[0], answers->answers.rDipoleTotal, 1e-6);

    const std::string task = c.task;
    const std::vector<double> xyz = frontend::ExportSection(text, "[coordinates]");
    if (task == "single-point") singlePoint = total[0];
    if (task == "optimize") {
      EXPECT_EQ(answers->answers.fConverged, 1);
      EXPECT_LT(answers->answers.rRmsGradient, 0.01);
      EXPECT_LT(total[0], singlePoint - 0.05);
      const frontend::DecodedBlock *coords = d.Last("coordinates");
      ASSERT_NE(coords, nullptr);
      ASSERT_EQ(xyz.size(), 24u);
      for (size_t k = 0; k < 24; ++k) EXPECT_NEAR(xyz[k], coords->values[k], 1e-6) << k;
      EXPECT_NE(xyz, Coordinates(req.molecule));
    } else {
      EXPECT_TRUE(xyz.empty());
    }
    if (task == "vibrations") {
      // The energy of the molecule itself, not of a displaced geometry or zero.
      EXPECT_NEAR(total[0], singlePoint, 1e-6);
      const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
      ASSERT_NE(ir, nullptr);
      ASSERT_EQ(ir->modes.size(), 18u);
      const std::vector<double> count = frontend::ExportSection(text, "[ir-band-count]");
      ASSERT_EQ(count.size(), 1u);
      EXPECT_EQ(count[0], 18);
      const std::vector<double> f = frontend::ExportSection(text, "[ir-frequency]");
      const std::vector<double> intensity = frontend::ExportSection(text, "[ir-intensity]");
      ASSERT_EQ(f.size(), 18u);
      ASSERT_EQ(intensity.size(), 18u);
      for (size_t k = 0; k < 18; ++k) {
        EXPECT_NEAR(f[k], ir->modes[k].rFrequency, 1e-6) << k;
        EXPECT_NEAR(intensity[k], ir->modes[k].rIntensity, 1e-6) << k;
      }
      EXPECT_EQ(frontend::ExportSection(text, "[ir-intensity-components]").size(), 3 * 18u);
      EXPECT_EQ(frontend::ExportSection(text, "[ir-normal-mode]").size(), 18 * 24u);
      EXPECT_EQ(CountOf(text, "; IR transition #"), 18u);
      const std::vector<double> moments = frontend::ExportSection(text, "[moments-of-inertia]");
      ASSERT_EQ(moments.size(), 3u);
      // Ethane is a symmetric top (to the 4 decimals of its coordinates): the two larger moments
      // are equal.
      EXPECT_NEAR(moments[0], moments[1], 1e-3);
      EXPECT_GT(moments[1], moments[2]);
    } else {
      EXPECT_TRUE(frontend::ExportSection(text, "[ir-band-count]").empty());
    }
  }
}

// Dynamics, Langevin dynamics and Monte Carlo: the batch job writes the snapshot file, whose
// header has the final frame count and the period, the stored settings, the atoms and the
// sizes of its layout; read back, its frames are the reports the interactive job sends, frame
// by frame (the same seed gives the same run).
TEST(MechanicsTasks, SnapshotFilesHoldTheFramesTheInteractiveJobSends) {
  for (const char *task : {"dynamics", "langevin", "monte-carlo"}) {
    SCOPED_TRACE(task);
    const frontend::JobRequest req = Ethane(task);
    const frontend::Mm2Job job = JobOf(req);
    const frontend::RunResult live = RunVarmex(job, "mm-runs-live");
    ASSERT_TRUE(live.Exited(0)) << live.Ending();
    ASSERT_TRUE(live.Texts(MSG_ERROR).empty());
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), live);
    ASSERT_TRUE(d.problems.empty()) << d.problems[0];
    const frontend::Trajectory sent = frontend::TrajectoryOf(req, d);
    ASSERT_EQ(sent.problem, "");

    const frontend::JobRequest breq = InBatch(req, "mm-runs-batch");
    const frontend::RunResult batch = RunVarmex(JobOf(breq), "mm-runs-batchrun");
    ASSERT_TRUE(batch.Exited(0)) << batch.Ending();
    EXPECT_EQ(batch.messages.size(), 1u);  // the hello alone
    const std::string path = frontend::BatchSnapshotPath(breq.batchDir, kBatchIndex);
    const std::string b = ReadFile(path);
    // 40 steps (sweeps), a report every 5: frames 0, 5, ..., 40.
    const size_t n = 8, frames = 9, header = 16 + 336 + 4 + 120 * n;
    ASSERT_EQ(b.size(), header + frames * (48 * n + 400));
    EXPECT_EQ(I32At(b, 0), static_cast<int32_t>(frames));
    EXPECT_EQ(I32At(b, 4), static_cast<int32_t>(header));
    EXPECT_EQ(I32At(b, 8), static_cast<int32_t>(n));
    EXPECT_EQ(I32At(b, 12), 5);
    EXPECT_EQ(I32At(b, 16), job.compute.nCalType | 0x200);
    EXPECT_EQ(I32At(b, 352), static_cast<int32_t>(n));

    const frontend::Trajectory read = frontend::ReadSnapshotFile(path, n);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.period, 5);
    ASSERT_EQ(read.frames.size(), frames);
    ASSERT_EQ(sent.frames.size(), frames);
    const std::vector<double> start = Coordinates(req.molecule);
    for (size_t k = 0; k < 24; ++k) EXPECT_EQ(read.frames[0].xyz[k], start[k]) << k;
    for (size_t f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      EXPECT_EQ(read.frames[f].xyz, sent.frames[f].xyz);
      if (!sent.frames[f].velocities.empty()) {
        EXPECT_EQ(read.frames[f].velocities, sent.frames[f].velocities);
      }
      EXPECT_EQ(read.frames[f].results.rPotentialEnergy, sent.frames[f].results.rPotentialEnergy);
      EXPECT_EQ(read.frames[f].results.rTemperature, sent.frames[f].results.rTemperature);
      EXPECT_EQ(read.frames[f].results.rTime, sent.frames[f].results.rTime);
      EXPECT_EQ(read.frames[f].results.fFinished, f + 1 == frames ? 1 : 0);
    }
  }
}

// A refresh period of 0: the optimisers and the runs send their final report only (Langevin
// dynamics its start as well).
TEST(MechanicsTasks, RefreshPeriodZeroSendsTheFinalReportOnly) {
  struct Case {
    const char *task;
    int optimizer;
    size_t reports;
  } cases[] = {{"optimize", 0, 1}, {"optimize", 1, 1}, {"optimize", 2, 1}, {"optimize", 3, 1},
               {"dynamics", 0, 1}, {"langevin", 0, 2},  {"monte-carlo", 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.task) + " " + std::to_string(c.optimizer));
    const frontend::JobRequest req = Ethane(c.task);
    frontend::Mm2Job job = JobOf(req, c.optimizer);
    job.compute.nRefreshCycles = 0;
    const frontend::RunResult r = RunVarmex(job, "mm-refresh0");
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    ASSERT_TRUE(d.problems.empty()) << d.problems[0];
    const std::vector<const frontend::DecodedBlock *> answers = d.All("answers");
    ASSERT_EQ(answers.size(), c.reports);
    EXPECT_EQ(answers.back()->answers.fFinished, 1);
    EXPECT_EQ(d.Kinds().back(), "gradients");
  }
}

// The block-diagonal optimiser at a minimum with a limit of 0: after the first sweep (which
// moves the oxygen by 4e-9 A) no gradient reaches 1e-6 and no atom moves, the steps of the
// coordinate sequence vanish, and the extrapolation stops without ending the job, which runs
// to its cycle limit and reports.
TEST(MechanicsTasks, VanishingNewtonStepsEndTheExtrapolationNotTheJob) {
  const frontend::JobRequest req = WaterAtItsMinimum("optimize");
  frontend::Mm2Job job = JobOf(req, 3);
  job.compute.rRmsGradientLimit = 0;
  job.compute.nMaxCycles = 12;
  const frontend::RunResult r = RunVarmex(job, "mm-extrap");
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *answers = d.Last("answers");
  ASSERT_NE(answers, nullptr);
  EXPECT_EQ(answers->answers.fFinished, 1);
  EXPECT_EQ(answers->answers.fConverged, 0);
  EXPECT_EQ(answers->answers.nCycle, 12);
  EXPECT_LT(answers->answers.rTotalEnergy, 1e-9);
  const frontend::DecodedBlock *coords = d.Last("coordinates");
  ASSERT_NE(coords, nullptr);
  const std::vector<double> start = Coordinates(req.molecule);
  ASSERT_EQ(coords->values.size(), start.size());
  for (size_t k = 0; k < start.size(); ++k) EXPECT_NEAR(coords->values[k], start[k], 1e-8) << k;
}

// A step of 0 or below: the run refuses with its text and sends nothing; in batch mode no
// snapshot file is left.
TEST(MechanicsTasks, AStepOfZeroOrBelowIsRefused) {
  struct Case {
    const char *task, *text;
  } cases[] = {{"dynamics", "Verlet: Integration step size is too small"},
               {"langevin", "Langevin: Integration step size is too small"},
               {"monte-carlo", "MonteCarlo: Integration step size is too small"}};
  for (const Case &c : cases)
    for (double step : {0.0, -0.001}) {
      for (bool batch : {false, true}) {
        SCOPED_TRACE(std::string(c.task) + " " + std::to_string(step) + (batch ? " batch" : ""));
        const frontend::JobRequest req = batch ? InBatch(Ethane(c.task), "mm-step0") : Ethane(c.task);
        frontend::Mm2Job job = JobOf(req);
        job.compute.rStepSize = step;
        const frontend::RunResult r = RunVarmex(job, "mm-step0run");
        EXPECT_TRUE(r.Exited(0)) << r.Ending();
        EXPECT_EQ(r.OfType(MSG_DATA).size(), 1u);  // the hello alone
        if (batch) {
          // Batch mode: the text goes to the batch text file.
          EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
          EXPECT_EQ(CountOf(ReadFile(frontend::BatchLogPath(req.batchDir, kBatchIndex)), c.text), 1u);
          EXPECT_FALSE(FileExists(frontend::BatchSnapshotPath(req.batchDir, kBatchIndex)));
        } else {
          const std::vector<std::string> errors = r.Texts(MSG_ERROR);
          ASSERT_EQ(errors.size(), 1u);
          EXPECT_NE(errors[0].find(c.text), std::string::npos) << errors[0];
        }
      }
    }
}

// A heating, run or cooling time of more than 1e8 steps (Monte Carlo: sweeps) is refused before
// anything is computed, with the text the semi-empirical programs give for it; a step below the
// guard keeps its own text. Without the bound each of these ran 2^31 - 1 steps, for days.
TEST(MechanicsTasks, ARunOfMoreThanAHundredMillionStepsIsRefused) {
  struct Case {
    const char *task;
    double ComputeInfoRecord::*time;
    double value, step;
    const char *text;
  } cases[] = {
      {"dynamics", &ComputeInfoRecord::rRunTime, 1e6, 0.0005,
       "The compute setting rRunTime (1e+06) with steps of 0.0005 makes more than 100000000 steps; nothing is computed."},
      {"dynamics", &ComputeInfoRecord::rHeatTime, 1.79e308, 0.0005,
       "The compute setting rHeatTime (1.79e+308) with steps of 0.0005 makes more than 100000000 steps; nothing is computed."},
      {"dynamics", &ComputeInfoRecord::rRunTime, 0.02, 1e-11,
       "The compute setting rRunTime (0.02) with steps of 1e-11 makes more than 100000000 steps; nothing is computed."},
      {"langevin", &ComputeInfoRecord::rCoolTime, 1e300, 0.0005,
       "The compute setting rCoolTime (1e+300) with steps of 0.0005 makes more than 100000000 steps; nothing is computed."},
      {"langevin", &ComputeInfoRecord::rRunTime, 50.0001, 5e-7,
       "The compute setting rRunTime (50.0001) with steps of 5e-07 makes more than 100000000 steps; nothing is computed."},
      {"monte-carlo", &ComputeInfoRecord::rRunTime, 2147483648.0, 0.02,
       "The compute setting rRunTime (2.14748e+09) with steps of 1 makes more than 100000000 steps; nothing is computed."},
      {"monte-carlo", &ComputeInfoRecord::rHeatTime, 100000001, 0.02,
       "The compute setting rHeatTime (1e+08) with steps of 1 makes more than 100000000 steps; nothing is computed."},
      {"monte-carlo", &ComputeInfoRecord::rRunTime, 1e6, 1e-13, "MonteCarlo: Integration step size is too small"},
      {"langevin", &ComputeInfoRecord::rRunTime, 1e6, 1e-13, "Langevin: Integration step size is too small"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.task) + " " + c.text);
    frontend::Mm2Job job = JobOf(Ethane(c.task));
    job.compute.rStepSize = c.step;
    job.compute.*c.time = c.value;
    if (c.time == &ComputeInfoRecord::rHeatTime) job.compute.rStartTemperature = 0;
    job.compute.nRefreshCycles = 0;  // a run that went on would be silent, so the time-out ends it
    const frontend::RunResult r = RunIn(FreshDir("mm-long"), "orlovarmex", frontend::Mm2ScriptOf(job), {"0", "0", "1"}, 120);
    ASSERT_FALSE(r.timedOut) << r.Ending();
    EXPECT_EQ(r.OfType(MSG_DATA).size(), 1u);  // the hello alone
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_EQ(errors[0].rfind(c.text, 0), 0u) << errors[0];
  }
}

// Every atom fixed: the runs refuse before a temperature is divided by the free atoms; the
// optimisers find nothing to move and report the start geometry, converged, with an RMS
// gradient of 0 (never 0/0); so does a single point.
TEST(MechanicsTasks, AMoleculeWithEveryAtomFixed) {
  for (const char *task : {"dynamics", "langevin", "monte-carlo", "optimize", "single-point"}) {
    for (int optimizer : {0, 1, 2, 3}) {
      if (std::string(task) != "optimize" && optimizer > 0) continue;
      SCOPED_TRACE(std::string(task) + " " + std::to_string(optimizer));
      const frontend::JobRequest req = Ethane(task);
      frontend::Mm2Job job = JobOf(req, optimizer);
      for (AtomWireRecord &a : job.atoms) a.fixed = 1;
      const frontend::RunResult r = RunVarmex(job, "mm-fixed");
      if (frontend::SamplesTrajectory(req)) {
        EXPECT_TRUE(r.Exited(kNoFrameStatus)) << r.Ending();
        const std::vector<std::string> errors = r.Texts(MSG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("fixed"), std::string::npos) << errors[0];
        EXPECT_EQ(r.OfType(MSG_DATA).size(), 1u);
        continue;
      }
      ASSERT_TRUE(r.Exited(0)) << r.Ending();
      EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
      const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
      const frontend::DecodedBlock *answers = d.Last("answers");
      ASSERT_NE(answers, nullptr);
      EXPECT_EQ(answers->answers.rRmsGradient, 0.0);
      EXPECT_TRUE(std::isfinite(answers->answers.rTotalEnergy));
      if (std::string(task) == "optimize") {
        EXPECT_EQ(answers->answers.fConverged, 1);
        EXPECT_EQ(d.Last("coordinates")->values, Coordinates(req.molecule));
      }
    }
  }
}

// A snapshot file that cannot be created (a directory stands at its path) ends the batch run
// with its error text, which names the file, in the batch text file; nothing is sent but the
// hello.
TEST(MechanicsTasks, ASnapshotFileThatCannotBeWrittenIsAnErrorText) {
  for (const char *task : {"dynamics", "langevin", "monte-carlo"}) {
    SCOPED_TRACE(task);
    const frontend::JobRequest req = InBatch(Ethane(task), "mm-snapfail");
    const std::string path = frontend::BatchSnapshotPath(req.batchDir, kBatchIndex);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    const frontend::RunResult r = RunVarmex(JobOf(req), "mm-snapfailrun");
    EXPECT_TRUE(r.Exited(kNoFrameStatus)) << r.Ending();
    EXPECT_EQ(r.OfType(MSG_DATA).size(), 1u);
    const std::string text = ReadFile(frontend::BatchLogPath(req.batchDir, kBatchIndex));
    EXPECT_EQ(CountOf(text, path), 1u) << text;
  }
}
