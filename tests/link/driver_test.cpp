// Whole jobs through the task driver of the real programs: the blocks each calculation type
// sends in both modes, decoded as the front end decodes them, the export file of batch mode,
// the front end's atom order whatever the task order, and what a person sees of the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "frontend/job.hpp"
#include "frontend/pelmo_types.hpp"
#include "frontend/report.hpp"
#include "frontend/results_decode.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kWater = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
const std::string kMethyl = "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.935 0\nH -0.54 -0.935 0\n";

frontend::JobRequest Request(const std::string &method, const std::string &xyz, const std::string &task = "single-point") {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = task;
  req.molecule = frontend::ParseXyz(xyz, "test");
  frontend::FindBonds(req.molecule);
  return req;
}

struct Outcome {
  frontend::RunResult run;
  frontend::DecodedResults results;
  std::string dir;
};

// The job of a request; in the PELMO edition with the atom types of the installation files.
frontend::SemiJob JobOf(const frontend::JobRequest &req) {
  frontend::SemiJob job = frontend::SemiJobOf(req);
  if (!job.ndoEdition) {
    const std::vector<int> types = frontend::PelmoAtomTypes(req.molecule);
    for (size_t i = 0; i < types.size(); ++i) job.atoms[i].type = types[i];
  }
  return job;
}

// Runs a job in a fresh working directory; the PELMO edition finds its installation files in
// the source tree and its PELMO/3 parameter file in the working directory.
Outcome RunJob(const frontend::SemiJob &job, const std::string &dir = FreshDir("driver"), int nodes = 1) {
  Outcome o;
  o.dir = dir;
  frontend::RunOptions opt;
  opt.program = Program(job.ndoEdition ? "orlondo" : "orlopelmo");
  opt.args = {"0", "0", std::to_string(nodes)};
  opt.workdir = dir;
  opt.timeoutSeconds = 240;
  if (!job.ndoEdition) {
    const std::string pelmo = std::string(ORLO_SOURCE_DIR) + "/data/pelmo";
    opt.env.push_back("ORLO_RUNFILE_DIR=" + pelmo + "/runfiles/");
    std::filesystem::copy_file(pelmo + "/pelmo3/default.abp", dir + "/default.abp",
                               std::filesystem::copy_options::overwrite_existing);
  }
  o.run = frontend::Run(opt, frontend::ScriptOf(job));
  o.results = frontend::DecodeResults(frontend::ContextOf(job), o.run);
  return o;
}

using Kinds = std::vector<std::string>;
const Kinds kSinglePoint = {"hello", "answers", "charges", "spins", "gradients", "orbital-info"};

TEST(DriverJobs, BlocksOfTheCalculationTypesThatNeedNoLaterStep) {
  struct Case {
    const char *what;
    int calType, optimizer, mdKind;
    bool batch;
    Kinds sent;
    bool exported;
  };
  const Case cases[] = {
      {"single point", 0, 0, 0, false, kSinglePoint, false},
      {"single point, batch", 0, 0, 0, true, {"hello"}, true},
      {"optimiser kind 3", 1, 3, 0, false, {"hello", "answers", "coordinates", "charges", "spins", "gradients", "orbital-info"}, false},
      {"optimiser kind 3, batch", 1, 3, 0, true, {"hello"}, true},
      {"dynamics kind 3", 2, 0, 3, false, {"hello"}, false},
      {"type 3", 3, 0, 0, false, {"hello"}, false},
  };
  for (const char *method : {"AM1", "PELMO3"})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(method) + ": " + c.what);
      frontend::JobRequest req = Request(method, kWater);
      if (c.batch) {
        req.batchDir = FreshDir("driver-batch");
        req.batchIndex = 4;
      }
      frontend::SemiJob job = JobOf(req);
      job.compute.nCalType = c.calType;
      job.compute.nOptimizer = c.optimizer;
      job.compute.nMDKind = c.mdKind;
      Outcome o = RunJob(job);
      ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
      EXPECT_TRUE(o.run.Texts(MSG_ERROR).empty()) << o.run.Texts(MSG_ERROR).front();
      EXPECT_TRUE(o.results.problems.empty()) << o.results.problems.front();
      EXPECT_EQ(o.results.Kinds(), c.sent);
      const std::string ext = req.batchDir + "/Batch4.ext";
      EXPECT_EQ(c.batch && FileExists(ext), c.exported);
      if (c.exported) {
        const std::string text = ReadFile(ext);
        EXPECT_EQ(text.rfind("[Quenvale begin]\n", 0), 0u);
        EXPECT_EQ(text.size() - text.rfind("[Quenvale end]\n"), 15u);
        EXPECT_EQ(text.find("[coordinates]") != std::string::npos, c.calType == 1);
        EXPECT_TRUE(FileExists(req.batchDir + "/Batch4.txt"));
      }
    }
}

TEST(DriverJobs, SinglePointResults) {
  for (const char *method : {"AM1", "MNDO", "PELMO3"}) {
    SCOPED_TRACE(method);
    Outcome o = RunJob(JobOf(Request(method, kWater)));
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    ASSERT_EQ(o.results.Kinds(), kSinglePoint);
    const ComResultsRecord &a = o.results.Last("answers")->answers;
    EXPECT_EQ(a.fConverged, 1);
    EXPECT_EQ(a.fFinished, 0);
    EXPECT_LT(a.rHeatOfFormation, -40.0);
    EXPECT_NEAR(a.rTotalEnergy, a.rElectronicEnergy + a.rCoreCoreEnergy, 1e-6 * std::fabs(a.rTotalEnergy));
    const std::vector<double> &q = o.results.Last("charges")->values;
    ASSERT_EQ(q.size(), 3u);
    EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 1e-6);
    EXPECT_LT(q[0], 0.0);
    const OrbitalInfoBlock &orb = o.results.Last("orbital-info")->orbitals;
    EXPECT_EQ(orb.occupancies, (std::vector<double>{2, 2, 2, 2, 0, 0}));
    double electrons = 0;
    for (double p : orb.populations) electrons += p;
    EXPECT_NEAR(electrons, 8.0, 1e-6);
  }
}

TEST(DriverJobs, TheFrontEndsAtomOrderWhateverTheTaskOrder) {
  frontend::SemiJob job = frontend::SemiJobOf(Request("AM1", kWater));
  job.quantum.fSendEigenvectors = 1;
  Outcome plain = RunJob(job);
  job.task.indexreal = {3, 1, 2};
  Outcome shuffled = RunJob(job);
  for (const Outcome *o : {&plain, &shuffled}) {
    ASSERT_TRUE(o->run.Exited(0)) << o->run.Ending();
    Kinds want = kSinglePoint;
    want.push_back("eigenvectors-alpha");
    ASSERT_EQ(o->results.Kinds(), want);
  }
  const std::vector<double> &qa = plain.results.Last("charges")->values, &qb = shuffled.results.Last("charges")->values;
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(qa[i], qb[i], 1e-6) << i;
  const OrbitalInfoBlock &a = plain.results.Last("orbital-info")->orbitals, &b = shuffled.results.Last("orbital-info")->orbitals;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(a.populations[i], b.populations[i], 1e-6) << i;
    EXPECT_NEAR(a.eigenvalues[i], b.eigenvalues[i], 1e-6) << i;
  }
  // Row i is the orbital at position i, coefficients in atom order: equal up to its sign, and
  // of unit length in the orthogonal basis of the NDDO methods.
  const std::vector<double> &va = plain.results.Last("eigenvectors-alpha")->values;
  const std::vector<double> &vb = shuffled.results.Last("eigenvectors-alpha")->values;
  for (size_t i = 0; i < 6; ++i) {
    double norm = 0, dot = 0;
    for (size_t j = 0; j < 6; ++j) {
      norm += va[i * 6 + j] * va[i * 6 + j];
      dot += va[i * 6 + j] * vb[i * 6 + j];
    }
    EXPECT_NEAR(norm, 1.0, 1e-8) << i;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-6) << i;
  }
}

TEST(DriverJobs, OptimiserKind3FinishesWithZeroSpinsAndGradients) {
  frontend::SemiJob job = frontend::SemiJobOf(Request("AM1", kWater, "optimize"));
  job.compute.nOptimizer = 3;
  Outcome o = RunJob(job);
  ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
  ASSERT_EQ(o.results.Kinds(), (Kinds{"hello", "answers", "coordinates", "charges", "spins", "gradients", "orbital-info"}));
  EXPECT_EQ(o.results.Last("answers")->answers.fFinished, 1);
  EXPECT_EQ(o.results.Last("spins")->values, std::vector<double>(3, 0.0));
  EXPECT_EQ(o.results.Last("spins")->totals, std::vector<double>(3, 0.0));
  EXPECT_EQ(o.results.Last("gradients")->values, std::vector<double>(9, 0.0));
  const std::vector<double> &xyz = o.results.Last("coordinates")->values;
  EXPECT_EQ(xyz[3], 0.96);
  EXPECT_EQ(xyz[7], 0.93);
}

TEST(DriverJobs, VibrationsWithoutRecalculationEndWithTheirErrorText) {
  for (const char *method : {"AM1", "PELMO3"}) {
    SCOPED_TRACE(method);
    frontend::SemiJob job = JobOf(Request(method, kWater, "vibrations"));
    job.quantum.fRecalculate = 0;
    Outcome o = RunJob(job);
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    EXPECT_EQ(o.run.Texts(MSG_ERROR), std::vector<std::string>{"The force matrix isn't available, please choose "
                                                               "Compute/Vibrations to calculate the force matrix."});
    EXPECT_EQ(o.results.Kinds(), Kinds{"hello"});
  }
}

TEST(DriverJobs, AStepNotYetBuiltIsNeverASilentSuccess) {
  // Each of these needs a computation step that may or may not be part of the build: either its
  // results come back, or one error text names the missing step.
  struct Case {
    const char *task;
    int optimizer;
  };
  for (const Case &c : {Case{"optimize", 0}, Case{"optimize", 4}, Case{"dynamics", 0}, Case{"langevin", 0},
                        Case{"monte-carlo", 0}, Case{"transition-state", 0}}) {
    SCOPED_TRACE(std::string(c.task) + " " + std::to_string(c.optimizer));
    frontend::SemiJob job = frontend::SemiJobOf(Request("AM1", kWater, c.task));
    job.compute.nOptimizer = c.optimizer;
    job.compute.nMaxCycles = 3;
    job.compute.rRunTime = 0.002;
    job.compute.rHeatTime = job.compute.rCoolTime = 0;
    Outcome o = RunJob(job);
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    const std::vector<std::string> errors = o.run.Texts(MSG_ERROR);
    if (!errors.empty()) {
      EXPECT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("is not available in this build of the program"), std::string::npos) << errors[0];
      EXPECT_EQ(o.results.Kinds(), Kinds{"hello"});
    } else {
      EXPECT_GT(o.results.blocks.size(), 1u);
      EXPECT_EQ(o.results.blocks.back().kind, "orbital-info");
    }
  }
}

// The node count of the command line is announced in the hello and changes nothing else: the
// gradients and velocities that go round the ring of nodes come back as the node's own.
TEST(DriverJobs, TheNodeCountChangesNoResult) {
  frontend::SemiJob job = frontend::SemiJobOf(Request("AM1", kWater, "dynamics"));
  job.compute.nMaxCycles = 3;
  job.compute.rRunTime = 0.002;
  job.compute.rHeatTime = job.compute.rCoolTime = 0;
  job.compute.nRefreshCycles = 1;
  const Outcome one = RunJob(job), three = RunJob(job, FreshDir("driver"), 3);
  ASSERT_TRUE(one.run.Exited(0) && three.run.Exited(0)) << one.run.Ending() << three.run.Ending();
  ASSERT_EQ(one.run.messages.size(), three.run.messages.size());
  EXPECT_NE(one.run.messages[0].body, three.run.messages[0].body);  // the hello
  for (size_t i = 1; i < one.run.messages.size(); ++i) {
    EXPECT_EQ(one.run.messages[i].type, three.run.messages[i].type) << i;
    EXPECT_EQ(one.run.messages[i].body, three.run.messages[i].body) << i;
  }
  const Kinds kinds = one.results.Kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "gradients"), std::count(kinds.begin(), kinds.end(), "velocities"));
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), "velocities"), 2);
  bool moved = false;  // velocities that are not all zero
  for (const auto &b : one.results.blocks)
    if (b.kind == "velocities")
      for (double v : b.values) moved = moved || v != 0.0;
  EXPECT_TRUE(moved);
}

// The Fock build reads the densities through the node exchange buffer, which a debug run lists
// before each Fock matrix. For H2 (two atoms, two orbitals) the NDDO buffer holds 16 header bytes,
// two charges per atom and the 2 x 2 density, the MINDO/3 buffer the header and the two diagonal
// populations; the last listing shows the converged density, 1 in every element by symmetry
// (each atom's charge 1).
TEST(DriverJobs, ADebugRunListsTheExchangeBuffer) {
  const std::string h2 = "2\nH2\nH 0 0 0\nH 0 0 0.74\n";
  for (const char *method : {"AM1", "MINDO3"}) {
    SCOPED_TRACE(method);
    frontend::SemiJob job = frontend::SemiJobOf(Request(method, h2));
    job.debugWord = frontend::DebugWord(1, 0, 0);
    const Outcome o = RunJob(job);
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    const bool nddo = std::string(method) == "AM1";
    std::vector<std::string> lines;  // debug and log lines in order
    for (const auto &m : o.run.messages)
      if (m.type == MSG_DEBUG || m.type == MSG_LOG) lines.push_back(m.Text());
    const std::string header =
        nddo ? "msglength = 80 atbegin =  1 atend =  2 nindex =  1" : "msglength = 32 atbegin = 1 atend = 2";
    const std::vector<std::string> last =
        nddo ? std::vector<std::string>{header,
                                        "buffer=  0 spC =       1.0000000",
                                        "buffer=  0 dC  =       0.0000000",
                                        "buffer=  1 spC =       1.0000000",
                                        "buffer=  1 dC  =       0.0000000",
                                        "buffer=  0  0       1.0000000",
                                        "buffer=  0  1       1.0000000",
                                        "buffer=  1  0       1.0000000",
                                        "buffer=  1  1       1.0000000",
                                        "Fock Matrix in FormMyTwoFock"}
             : std::vector<std::string>{header, "buffer= 1.000000", "buffer= 1.000000", "Fock Matrix in FormMyTwoFock"};
    size_t listings = 0, fockMatrices = 0, lastAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == header) ++listings, lastAt = i;
      if (lines[i] == "Fock Matrix in FormMyTwoFock") ++fockMatrices;
    }
    EXPECT_GE(listings, 2u);
    EXPECT_EQ(listings, fockMatrices);
    ASSERT_LE(lastAt + last.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(lastAt),
                                       lines.begin() + static_cast<ptrdiff_t>(lastAt + last.size())),
              last);
  }
}

TEST(DriverJobs, OpenShellOccupations) {
  struct Case {
    bool uhf;
    std::vector<double> occupancies;
  };
  const Case cases[] = {
      {false, {2, 2, 2, 1, 0, 0, 0}},
      {true, {1, 1, 1, 1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uhf ? "UHF" : "RHF");
    frontend::JobRequest req = Request("AM1", kMethyl);
    req.multiplicity = 2;
    req.uhf = c.uhf;
    frontend::SemiJob job = frontend::SemiJobOf(req);
    job.quantum.fSendEigenvectors = 1;
    Outcome o = RunJob(job);
    ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
    // The half-electron correction of an RHF open shell needs the CI integrals, which may not
    // be part of the build yet: then the job ends with the text that says so.
    const std::vector<std::string> errors = o.run.Texts(MSG_ERROR);
    if (!c.uhf && errors.size() == 1 && errors[0].find("not available in this build") != std::string::npos) continue;
    Kinds want = kSinglePoint;
    want.push_back("eigenvectors-alpha");
    if (c.uhf) want.push_back("eigenvectors-beta");
    ASSERT_EQ(o.results.Kinds(), want);
    const OrbitalInfoBlock &orb = o.results.Last("orbital-info")->orbitals;
    EXPECT_EQ(orb.occupancies, c.occupancies);
    double spin = 0;
    for (double s : o.results.Last("spins")->totals) spin += s;
    EXPECT_NEAR(spin, 1.0, 1e-6);
  }
}

TEST(DriverJobs, APersonSeesTheResultsAndAnSCFThatDidNotConverge) {
  frontend::JobRequest req = Request("AM1", kWater);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  Outcome good = RunJob(job);
  const std::string text = frontend::ReportText(req, good.run);
  for (const char *what : {"Heat of formation", "Total energy", "Electronic energy", "Dipole moment", "NET CHARGES",
                           "ORBITAL ENERGIES", "SCF                 : converged"})
    EXPECT_NE(text.find(what), std::string::npos) << what << "\n" << text;
  EXPECT_EQ(text.find("DID NOT CONVERGE"), std::string::npos);
  const std::string json = frontend::ReportJson(req, good.run);
  for (const char *what : {"\"kind\": \"answers\"", "\"rHeatOfFormation\": ", "\"kind\": \"orbital-info\"", "\"problems\": []"})
    EXPECT_NE(json.find(what), std::string::npos) << what;

  job.quantum.nIterations = 2;
  job.quantum.fAccelerator = 0;
  Outcome bad = RunJob(job);
  ASSERT_TRUE(bad.run.Exited(0)) << bad.run.Ending();
  EXPECT_EQ(bad.results.Last("answers")->answers.fConverged, 0);
  EXPECT_NE(frontend::ReportText(req, bad.run).find("*** WARNING: THE SCF DID NOT CONVERGE"), std::string::npos);
}

}  // namespace
