// What orlorun prints of a geometry task, from recorded back-end messages: the course of the
// search, how it ended, the Hessian's negative eigenvalues, the final geometry (from the
// finished results, or from a batch export file), the XYZ file written from it, and the warnings
// a person must see.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/molecule.hpp"
#include "frontend/report.hpp"
#include "frontend/results_decode.hpp"
#include "frame/scratch_dir.hpp"

namespace {

frontend::JobRequest Ammonia(const std::string &task) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.task = task;
  req.molecule = frontend::ParseXyz("4\nNH3\nN 0 0 0.05\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n", "nh3.xyz");
  return req;
}

void Add(frontend::RunResult &r, int type, std::vector<unsigned char> body) {
  frontend::Message m;
  m.type = type;
  m.body = std::move(body);
  r.messages.push_back(std::move(m));
}

ComResultsRecord Answers(int cycle, int finished, int converged, int points, int negative, double heat) {
  ComResultsRecord a;
  a.nCycle = cycle;
  a.fFinished = finished;
  a.fConverged = converged;
  a.nPoints = points;
  a.nNegativeEigenvalues = negative;
  a.rHeatOfFormation = heat;
  a.rRmsGradient = 0.25;
  return a;
}

// One report of a search as the back end sends it: answers, coordinates, charges, spins, gradients.
void Report(frontend::RunResult &r, const ComResultsRecord &a, const std::vector<double> &xyz) {
  Add(r, MSG_DATA, EncodeToBytes(kComResultsWire, a));
  Add(r, MSG_DATA, EncodeDoubleArray(xyz));
  Add(r, MSG_CHARGES, EncodeDoubleArray(std::vector<double>(4, 0.0)));
  Add(r, MSG_SPINS, EncodeDoubleArray(std::vector<double>(4, 0.0)));
  Add(r, MSG_SPINS, EncodeDoubleArray(std::vector<double>(4, 0.0)));
  Add(r, MSG_DATA, EncodeDoubleArray(std::vector<double>(12, 0.0)));
}

void OrbitalInfo(frontend::RunResult &r) {
  OrbitalInfoBlock b;
  b.eigenvalues = {-30, -15, -12, -10, 3, 5, 6};
  b.occupancies = {2, 2, 2, 2, 0, 0, 0};
  b.order = {0, 1, 2, 3, 4, 5, 6};
  b.populations.assign(7, 1.0);
  b.symnumbers.assign(7, 1);
  b.labels.assign(7, {'A', '1', 0, 0});
  Add(r, MSG_DATA, EncodeInt32(7));
  Add(r, MSG_DATA, EncodeOrbitalInfo(b));
}

const std::vector<double> kMidway = {0, 0, 0.02, 0.95, 0, 0, -0.475, 0.82, 0, -0.475, -0.82, 0};
const std::vector<double> kPlanar = {0, 0, 0, 0.9945, 0, 0, -0.49725, 0.861262, 0, -0.49725, -0.861262, 0};

// A search with one report at cycle 10 that finished with `finished` at the coordinates xyz.
frontend::RunResult EndedSearch(const ComResultsRecord &finished, const std::vector<double> &xyz) {
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Report(r, Answers(10, 0, 0, 11, 2, 47.5), kMidway);
  Report(r, finished, xyz);
  OrbitalInfo(r);
  return r;
}

frontend::RunResult FinishedSearch() { return EndedSearch(Answers(13, 1, 1, 14, 1, 46.25), kPlanar); }

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

TEST(GeometryReport, ShowsTheCourseTheEndAndTheFinalGeometryOfASearch) {
  const frontend::JobRequest req = Ammonia("transition-state");
  const frontend::RunResult r = FinishedSearch();
  const std::string text = frontend::ReportText(req, r, "ts.xyz");
  for (const char *line : {"  Search              : transition-state search along Hessian mode 1\n",
                           "  Convergence test    : RMS gradient below 0.1 kcal/(mol A)\n",
                           "  Search result       : converged after 13 cycles, 14 energy evaluations\n"
                           "                        (not counting the calculations of the finite-difference Hessian)\n",
                           "  Negative eigenvalues= 1 (of the updated Hessian at the last cycle, an estimate)\n",
                           "        10         47.500000          0.250000   2\n",
                           "FINAL GEOMETRY (Angstrom)\n",
                           "     2  H          0.994500         0.000000         0.000000\n",
                           "Final geometry written to ts.xyz\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The intermediate geometry is not the final one.
  EXPECT_EQ(text.find("0.950000"), std::string::npos) << text;

  const std::string json = frontend::ReportJson(req, r, "ts.xyz");
  for (const char *field : {"\"convergence_test\": \"RMS gradient below 0.1 kcal/(mol A)\"", "\"converged\": true",
                            "\"cycles\": 13", "\"energy_evaluations\": 14",
                            "\"energy_evaluations_leave_out\": \"the finite-difference Hessian\"", "\"warnings\": []",
                            "\"negative_eigenvalues\": 1", "{\"element\": \"H\", \"x\": 0.99450000000000005, \"y\": 0, \"z\": 0}",
                            "\"output_file\": \"ts.xyz\"", "\"problems\": []"})
    EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;
}

TEST(GeometryReport, TheFinalGeometryMakesAnXyzFileThatReadsBack) {
  const frontend::JobRequest req = Ammonia("optimize");
  const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, FinishedSearch());
  ASSERT_TRUE(g.Present()) << g.problem;
  const frontend::InputMolecule back = frontend::ParseXyz(frontend::XyzText(g.molecule), "written.xyz");
  ASSERT_EQ(back.atoms.size(), 4u);
  EXPECT_EQ(back.title, "AM1 optimize: final geometry, converged, heat of formation 46.250000 kcal/mol");
  const int elements[] = {7, 1, 1, 1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.atoms[i].z, elements[i]);
    EXPECT_NEAR(back.atoms[i].x, kPlanar[3 * i], 1e-8);
    EXPECT_NEAR(back.atoms[i].y, kPlanar[3 * i + 1], 1e-8);
    EXPECT_NEAR(back.atoms[i].z_, kPlanar[3 * i + 2], 1e-8);
  }
  // Other optimisers keep no Hessian: no eigenvalue count is shown for them.
  frontend::JobRequest sd = req;
  sd.optimizer = 0;
  EXPECT_EQ(frontend::ReportText(sd, FinishedSearch()).find("Negative eigenvalues"), std::string::npos);
  EXPECT_NE(frontend::ReportText(req, FinishedSearch()).find("Negative eigenvalues= 1"), std::string::npos);
  // The count is of an updated Hessian: a minimisation is told how to confirm its minimum; a
  // transition-state search, which looks for one negative eigenvalue, is not.
  const std::string confirm = "a symmetric start can converge on a saddle point: run --task vibrations on the\n"
                              "                        final geometry to confirm a minimum";
  EXPECT_TRUE(Has(frontend::ReportText(req, FinishedSearch()), confirm));
  EXPECT_FALSE(Has(frontend::ReportText(Ammonia("transition-state"), FinishedSearch()), confirm));
}

TEST(GeometryReport, ASearchCutShortHasNoFinalGeometry) {
  const frontend::JobRequest req = Ammonia("transit");
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Report(r, Answers(10, 0, 0, 11, 1, 47.5), kMidway);
  const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, r);
  EXPECT_FALSE(g.Present());
  EXPECT_EQ(g.problem, "no final coordinates came back");
  EXPECT_NE(frontend::ReportText(req, r).find("FINAL GEOMETRY: no final coordinates came back"), std::string::npos);
  // The last report is not the search's end: nothing is said of its convergence.
  EXPECT_TRUE(frontend::ResultWarnings(req, r).empty());
}

// A rejected step is taken back and formed again within its cycle, and every try sends a report:
// the course shows each cycle once, with its last try.
TEST(GeometryReport, TheCourseShowsEachCycleOnceWithItsLastTry) {
  const frontend::JobRequest req = Ammonia("transition-state");
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  for (const ComResultsRecord &a : {Answers(10, 0, 0, 11, 2, 50.0), Answers(10, 0, 0, 11, 2, 49.0), Answers(10, 0, 0, 11, 1, 48.0),
                                    Answers(20, 0, 0, 21, 2, 47.0), Answers(20, 0, 0, 21, 1, 46.5)})
    Report(r, a, kMidway);
  Report(r, Answers(23, 1, 1, 24, 1, 46.25), kPlanar);
  OrbitalInfo(r);
  const std::string text = frontend::ReportText(req, r);
  const std::string course = "\nCOURSE (reports during the search)\n"
                             "     cycle   heat of formation     RMS gradient   negative eigenvalues\n"
                             "        10         48.000000          0.250000   1\n"
                             "        20         46.500000          0.250000   1\n\n";
  EXPECT_TRUE(Has(text, course)) << text;
}

// The report says what the counts of each search are: conjugate directions count sweeps (their
// point count is the sweep count, not energy evaluations) and test the energy change of a sweep;
// eigenvector following that starts converged forms no Hessian, so has no eigenvalues to count.
TEST(GeometryReport, SaysWhatTheCountsOfEachSearchAre) {
  frontend::JobRequest cd = Ammonia("optimize");
  cd.optimizer = frontend::kOptimizerConjugateDirections;
  const std::string text = frontend::ReportText(cd, FinishedSearch());
  for (const char *line : {"  Convergence test    : energy change of a sweep below 0.1 kcal/mol, after at least two sweeps (no "
                           "gradient test)\n",
                           "  Search result       : converged after 13 sweeps\n", "     sweep   heat of formation"})
    EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
  EXPECT_FALSE(Has(text, "energy evaluations")) << text;
  EXPECT_FALSE(Has(text, "finite-difference Hessian")) << text;
  EXPECT_TRUE(Has(frontend::ReportJson(cd, FinishedSearch()), "\"cycles\": 13, \"cycles_are\": \"sweeps\", \"energy_evaluations\": null"));

  const frontend::JobRequest ef = Ammonia("optimize");
  frontend::RunResult atStart;
  atStart.started = true;
  atStart.exitStatus = 0;
  Add(atStart, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Report(atStart, Answers(0, 1, 1, 1, 0, 46.25), kPlanar);
  OrbitalInfo(atStart);
  const std::string start = frontend::ReportText(ef, atStart);
  EXPECT_TRUE(Has(start, "  Search result       : converged after 0 cycles, 1 energy evaluations\n")) << start;
  EXPECT_FALSE(Has(start, "Negative eigenvalues")) << start;
  EXPECT_FALSE(Has(frontend::ReportJson(ef, atStart), "negative_eigenvalues"));
}

// N and the first H 0.3 A apart; the rest as in kPlanar.
const std::vector<double> kCollapsed = {0, 0, 0, 0.3, 0, 0, -0.49725, 0.861262, 0, -0.49725, -0.861262, 0};

struct WarningCase {
  const char *name;
  const char *task;
  int optimizer;
  ComResultsRecord finished;
  std::vector<double> xyz;
  std::vector<std::string> warnings;
};

// The warnings of a finished search, in the order shown, on stderr and in both reports.
TEST(GeometryReport, WarnsOfUnconvergedSearchesFalseSaddlesAndCollapsedAtoms) {
  const WarningCase cases[] = {
      {"converged minimum", "optimize", 4, Answers(13, 1, 1, 14, 0, 46.25), kPlanar, {}},
      {"steepest descent out of cycles", "optimize", 0, Answers(200, 1, 0, 200, 0, 46.25), kPlanar,
       {"the search did not converge (optimisation by steepest descent): it stopped after 200 cycles with an RMS gradient "
        "of 0.2500 kcal/(mol A), limit 0.1; the final geometry is not a minimum"}},
      {"conjugate directions out of sweeps", "optimize", 5, Answers(200, 1, 0, 200, 0, 46.25), kPlanar,
       {"the search did not converge (optimisation by conjugate directions): it stopped after 200 sweeps without a sweep "
        "changing the energy by less than 0.1 kcal/mol; the final geometry is not a minimum"}},
      {"first-order saddle", "transition-state", 4, Answers(13, 1, 1, 14, 1, 46.25), kPlanar, {}},
      {"second-order saddle", "transition-state", 4, Answers(13, 1, 1, 14, 2, 46.25), kPlanar,
       {"not a transition state: the Hessian at the last cycle has 2 negative eigenvalues, where a transition state has "
        "exactly 1"}},
      {"transit into a minimum, out of cycles", "transit", 4, Answers(100, 1, 0, 120, 0, 46.25), kPlanar,
       {"the search did not converge (synchronous transit, quadratic tangent): it stopped after 100 cycles with an RMS "
        "gradient of 0.2500 kcal/(mol A), limit 0.1; the final geometry is not a transition state",
        "not a transition state: the Hessian at the last cycle has 0 negative eigenvalues, where a transition state has "
        "exactly 1"}},
      {"collapsed atoms", "optimize", 4, Answers(13, 1, 1, 14, 0, -120.0), kCollapsed,
       {"atom collapse in the final geometry (atoms closer than 0.5 A): 1 N - 2 H 0.300 A"}},
      {"everything collapsed", "transition-state", 4, Answers(13, 1, 1, 14, 1, -900.0), std::vector<double>(12, 0.125),
       {"atom collapse in the final geometry (atoms closer than 0.5 A): 1 N - 2 H 0.000 A, 1 N - 3 H 0.000 A, 1 N - 4 H "
        "0.000 A, 2 H - 3 H 0.000 A, 2 H - 4 H 0.000 A, 3 H - 4 H 0.000 A"}},
  };
  for (const WarningCase &c : cases) {
    SCOPED_TRACE(c.name);
    frontend::JobRequest req = Ammonia(c.task);
    req.optimizer = c.optimizer;
    const frontend::RunResult r = EndedSearch(c.finished, c.xyz);
    EXPECT_EQ(frontend::ResultWarnings(req, r), c.warnings);
    EXPECT_TRUE(frontend::MethodWarnings(req).empty());
    const std::string text = frontend::ReportText(req, r);
    const std::string json = frontend::ReportJson(req, r);
    EXPECT_EQ(Has(text, "\nWARNINGS\n"), !c.warnings.empty()) << text;
    for (const std::string &w : c.warnings) {
      EXPECT_TRUE(Has(text, "\n  " + w + "\n")) << text;
      EXPECT_TRUE(Has(json, frontend::JsonQuoted(w))) << json;
    }
  }
}

struct MethodWarningCase {
  const char *method;
  const char *task;
  bool hessianOnly;
  bool warns;
};

// ZINDO/S has no minimum at chemical geometries: every geometry task with it is warned of before
// it runs, and only those.
TEST(GeometryReport, WarnsOfGeometryTasksWithZindosBeforeTheyRun) {
  const MethodWarningCase cases[] = {
      {"ZINDOS", "optimize", false, true},        {"ZINDOS", "transition-state", false, true},
      {"ZINDOS", "transition-state", true, true}, {"ZINDOS", "transit", false, true},
      {"ZINDOS", "single-point", false, false},   {"ZINDOS", "vibrations", false, false},
      {"AM1", "optimize", false, false},          {"CNDO", "optimize", false, false},
      {"INDO", "transit", false, false},          {"PELMO2", "optimize", false, false},
  };
  for (const MethodWarningCase &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.task);
    frontend::JobRequest req = Ammonia(c.task);
    req.method = frontend::FindMethod(c.method);
    req.hessianOnly = c.hessianOnly;
    const std::vector<std::string> w = frontend::MethodWarnings(req);
    ASSERT_EQ(w.size(), c.warns ? 1u : 0u);
    if (!c.warns) continue;
    EXPECT_EQ(w[0].rfind("ZINDOS is made for electronic spectra: its energy surface has no minimum at chemical geometries", 0), 0u)
        << w[0];
    EXPECT_TRUE(Has(w[0], std::string("--task ") + c.task)) << w[0];
    // The report repeats it after the run.
    EXPECT_TRUE(Has(frontend::ReportText(req, FinishedSearch()), "\nWARNINGS\n  " + w[0] + "\n"));
  }
}

// The messages of a job on ammonia that computes its Hessian: results, charges, spins, gradient,
// orbitals, then six modes with these frequencies (or Hessian eigenvalues).
frontend::RunResult AmmoniaModes(const double (&frequencies)[6]) {
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Add(r, MSG_DATA, EncodeToBytes(kComResultsWire, Answers(0, 1, 0, 1, 0, 46.0)));
  Add(r, MSG_CHARGES, EncodeDoubleArray(std::vector<double>(4, 0.0)));
  Add(r, MSG_SPINS, EncodeDoubleArray(std::vector<double>(8, 0.0)));
  Add(r, MSG_DATA, EncodeDoubleArray(std::vector<double>(12, 0.0)));
  OrbitalInfo(r);
  std::vector<IRModeRecord> modes(6);
  for (size_t i = 0; i < 6; ++i) {
    modes[i].rFrequency = frequencies[i];
    modes[i].rIntensity = 10.0;
  }
  Add(r, MSG_DATA, EncodeInt32(6));
  Add(r, MSG_DATA, EncodeRecordArray<IRModeRecord>(kIRModeWire, modes));
  Add(r, MSG_DATA, EncodeInt32(0));
  return r;
}

TEST(GeometryReport, HessianOnlyShowsTheEigenvaluesAndCountsTheNegativeOnes) {
  frontend::JobRequest req = Ammonia("transition-state");
  req.hessianOnly = true;
  // Six Hessian eigenvalues in place of frequencies; a tiny one counts as zero.
  const frontend::RunResult r = AmmoniaModes({-52.5, -4e-7, 310.25, 310.25, 1500.0, 1600.0});

  const std::string text = frontend::ReportText(req, r);
  EXPECT_NE(text.find("HESSIAN EIGENVALUES (kcal/(mol A^2)) at the start geometry: 1 negative\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     1         -52.5000\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     6        1600.0000\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("FINAL GEOMETRY"), std::string::npos) << text;
  const std::string json = frontend::ReportJson(req, r);
  EXPECT_NE(json.find("\"hessian_eigenvalues\": [-52.5, -3.9999999999999998e-07, 310.25"), std::string::npos) << json;
  EXPECT_NE(json.find("\"negative_eigenvalues\": 1}"), std::string::npos) << json;
  // CNDO/2 works in bohr.
  req.method = frontend::FindMethod("CNDO");
  EXPECT_NE(frontend::ReportText(req, r).find("(kcal/(mol bohr^2))"), std::string::npos);
}

// An export file as the back end writes it: lists broken after a comma past column 72 with a
// backslash, comment lines in the eigenvector sections.
const char kExport[] =
    "[Quenvale begin]\n"
    "[coordinates]\n"
    "0.000000,0.000000,0.000000,0.994500,0.000000,0.000000,-0.497250,0.861262,\\\n"
    "0.000000,-0.497250,-0.861262,0.000000\n"
    "[total-energy]\n"
    "-7320.123456\n"
    "[dipole-moment]\n"
    "1.846744\n"
    "[dipole-moment-components]\n"
    "-0.000638, 0.000000, -1.846744\n"
    "[uhf]\n"
    "false\n"
    "[alpha-scf-eigenvector]\n"
    "; Orbital #1:\n"
    "0.5,0.5,\\\n"
    "; Orbital #2:\n"
    "0.7,-0.7\n"
    "[Quenvale end]\n";

TEST(GeometryReport, ReadsTheSectionsOfAnExportFile) {
  EXPECT_EQ(frontend::ExportSection(kExport, "[coordinates]"), kPlanar);
  EXPECT_EQ(frontend::ExportSection(kExport, "[total-energy]"), std::vector<double>{-7320.123456});
  EXPECT_EQ(frontend::ExportSection(kExport, "[alpha-scf-eigenvector]"), (std::vector<double>{0.5, 0.5, 0.7, -0.7}));
  EXPECT_TRUE(frontend::ExportSection(kExport, "[ir-frequency]").empty());
  EXPECT_THROW(frontend::ExportSection(kExport, "[uhf]"), std::runtime_error);
  EXPECT_THROW(frontend::ExportSection("[coordinates]\n1.0,nan,2.0\n", "[coordinates]"), std::runtime_error);
  EXPECT_EQ(frontend::BatchExportPath("/tmp/b", 3), "/tmp/b/Batch3.ext");
}

TEST(GeometryReport, InBatchModeTheFinalGeometryComesFromTheExportFile) {
  const std::string templ = testing_support::ScratchPath("report");
  frontend::JobRequest req = Ammonia("optimize");
  req.batchDir = templ;
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  EXPECT_EQ(frontend::FinalGeometryOf(req, r).problem, templ + "/Batch0.ext cannot be read");
  std::ofstream(templ + "/Batch0.ext") << kExport;
  const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, r);
  ASSERT_TRUE(g.Present()) << g.problem;
  EXPECT_EQ(g.source, templ + "/Batch0.ext");
  EXPECT_DOUBLE_EQ(g.molecule.atoms[3].y, -0.861262);
  const std::string text = frontend::ReportText(req, r);
  EXPECT_NE(text.find("FINAL GEOMETRY (Angstrom), from " + templ + "/Batch0.ext\n"), std::string::npos) << text;
  // What the export file has of the results is shown, and what it lacks is said.
  for (const std::string &line : std::vector<std::string>{std::string("  Total energy        =     -7320.123456 kcal/mol\n"),
                                 "  Dipole moment       =         1.846744 Debye  (x -0.000638, y 0.000000, z -1.846744)\n",
                                 "  The export file holds no heat of formation, convergence flag or cycle count;\n"
                                 "  the back end's texts, its status lines among them, are in " + templ + "/Batch0.txt\n"})
    EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
  const std::string json = frontend::ReportJson(req, r);
  for (const std::string &field : std::vector<std::string>{"\"batch_export\": {\"file\": \"" + templ + "/Batch0.ext\", \"log_file\": \"" + templ +
                                      "/Batch0.txt\", \"total_energy\": -7320.12345",
                                  std::string("\"dipole_components\": [-0.000638"), std::string("\"problems\": []}")})
    EXPECT_TRUE(Has(json, field)) << field << "\n" << json;
  EXPECT_TRUE(frontend::ResultWarnings(req, r).empty());
  // The warnings of the final geometry come from the export file too.
  std::string collapsed = kExport;
  collapsed.replace(collapsed.find("0.994500"), 8, "0.123000");
  std::ofstream(templ + "/Batch0.ext") << collapsed;
  EXPECT_EQ(frontend::ResultWarnings(req, r),
            std::vector<std::string>{"atom collapse in the final geometry (atoms closer than 0.5 A): 1 N - 2 H 0.123 A"});
  // A molecule of another size than the export file's is not matched up.
  req.molecule.atoms.pop_back();
  EXPECT_EQ(frontend::FinalGeometryOf(req, r).problem, "the final coordinates hold 12 values, not 3 for each of 3 atoms");
  std::filesystem::remove_all(templ);
}

// A microstate CI's states come only as the back end's log table, one line a message. The table
// is read when whole and well-formed, else not at all; of two tables (an optimisation's) the
// last counts; a level-0 report shows the table's states and none of that log.
TEST(MicrostateCIReport, ReadsOnlyAWholeWellFormedTable) {
  const std::vector<std::string> head = {
      "\n                        *****************************\n                        *** Microstate CI Results ***\n"
      "                        *****************************\n",
      "\n          (The Lowest  3 CI State Energies and Spins)",
      "\n*****************************************************************************\n",
      "\nState     Absolute           Relative             Spin\n      Energy(kcal/mol)   Energy(kcal/mol)     S(S+1)   S\n"};
  const std::vector<std::string> rows = {"  1    -10967.6321037          0.0000000      -0.00   0.00",
                                         "  2    -10910.5262916         57.1058122       2.00   1.00",
                                         "  3    -10901.1868704         66.4452334       0.00   0.00"};
  const std::string close = "\n*****************************************************************************\n";
  auto run = [&](const std::vector<std::string> &body, bool twice = false) {
    frontend::RunResult r;
    r.started = true;
    r.exitStatus = 0;
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
      for (const std::string &t : head) Add(r, MSG_LOG, std::vector<unsigned char>(t.begin(), t.end()));
      for (const std::string &t : body) Add(r, MSG_LOG, std::vector<unsigned char>(t.begin(), t.end()));
      Add(r, MSG_LOG, std::vector<unsigned char>(close.begin(), close.end()));
    }
    return r;
  };
  auto with = [&](size_t row, const std::string &line) {
    std::vector<std::string> b = rows;
    b[row] = line;
    return b;
  };
  const struct {
    const char *what;
    std::vector<std::string> body;
    size_t states;  // read, 0 for none
  } cases[] = {
      {"the whole table", rows, 3},
      {"a row missing", {rows[0], rows[1]}, 0},
      {"rows out of order", {rows[0], rows[2], rows[1]}, 0},
      {"a number not finite", with(1, "  2    -10910.5262916         nan       2.00   1.00"), 0},
      {"an infinite energy", with(2, "  3    -inf          66.4452334       0.00   0.00"), 0},
      {"a negative spin", with(1, "  2    -10910.5262916         57.1058122      -2.00  -1.00"), 0},
      {"text after a row", with(1, "  2    -10910.5262916         57.1058122       2.00   1.00 x"), 0},
      {"a row too few numbers", with(2, "  3    -10901.1868704         66.4452334       0.00"), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(frontend::MicrostateTableOf(run(c.body)).size(), c.states);
  }
  const std::vector<frontend::MicrostateCIState> t = frontend::MicrostateTableOf(run(rows));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].state, 2);
  EXPECT_DOUBLE_EQ(t[1].absolute, -10910.5262916);
  EXPECT_DOUBLE_EQ(t[1].relative, 57.1058122);
  EXPECT_DOUBLE_EQ(t[1].spinSquared, 2.0);
  EXPECT_DOUBLE_EQ(t[1].spin, 1.0);
  // A heading that claims more states than the back end lists, or none.
  for (const char *count : {"21", " 0", "-1", "xx"}) {
    frontend::RunResult r = run(rows);
    std::string h = "\n          (The Lowest " + std::string(count) + " CI State Energies and Spins)";
    r.messages[1].body.assign(h.begin(), h.end());
    EXPECT_TRUE(frontend::MicrostateTableOf(r).empty()) << count;
  }
  // Of two tables the last: the second here lacks a row.
  frontend::RunResult two = run(rows);
  const frontend::RunResult shorter = run({rows[0], rows[1]});
  two.messages.insert(two.messages.end(), shorter.messages.begin(), shorter.messages.end());
  EXPECT_TRUE(frontend::MicrostateTableOf(two).empty());
  EXPECT_EQ(frontend::MicrostateTableOf(run(rows, true)).size(), 3u);

  // The report: AM1 (23.061 kcal/mol per eV), states 2 and 3 as transitions 1 and 2 from state 1,
  // 57.1058122 / 23.061 = 2.476294 eV; no back-end log line at print level 0.
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.molecule = frontend::ParseXyz("2\nH2\nH 0 0 0\nH 0.74 0 0\n", "h2.xyz");
  req.ciMethod = frontend::kCIMicrostates;
  req.printLevel = 0;
  EXPECT_EQ(frontend::LogLevelSent(req), 1);
  frontend::RunResult finished = run(rows);
  Add(finished, MSG_DATA, EncodeToBytes(kComResultsWire, Answers(0, 1, 1, 0, 0, -31.6)));
  const std::string text = frontend::ReportText(req, finished);
  EXPECT_TRUE(Has(text, "CI STATES (microstate CI) above the lowest state (state 0) at -475.592216 eV\n")) << text;
  EXPECT_TRUE(Has(text, "       1     2.476294          500.66                     -   triplet    -          -\n")) << text;
  EXPECT_TRUE(Has(text, "       2     2.881282          430.28                     -   singlet    -          -\n")) << text;
  EXPECT_FALSE(Has(text, "Microstate CI Results")) << text;
  req.printLevel = 1;
  EXPECT_TRUE(Has(frontend::ReportText(req, finished), "Microstate CI Results"));
  // Batch mode asks for the request's level: the report reads no text file.
  req.printLevel = 0;
  req.batchDir = "/nonexistent";
  EXPECT_EQ(frontend::LogLevelSent(req), 0);
}


// Spins by the multiplicity names the header uses, singlet to septet, and a number beyond them:
// a sextet state (S 5/2) is a sextet, S 4 is told by its number.
TEST(MicrostateCIReport, NamesEveryMultiplicityAsTheHeaderDoes) {
  const std::vector<std::string> texts = {
      "\n                        *****************************\n                        *** Microstate CI Results ***\n"
      "                        *****************************\n",
      "\n          (The Lowest  4 CI State Energies and Spins)",
      "\n*****************************************************************************\n",
      "\nState     Absolute           Relative             Spin\n      Energy(kcal/mol)   Energy(kcal/mol)     S(S+1)   S\n",
      "  1    -10967.6321037          0.0000000       6.00   2.00",
      "  2    -10910.5262916         57.1058122       8.75   2.50",
      "  3    -10901.1868704         66.4452334      12.00   3.00",
      "  4    -10900.1868704         67.4452334      20.00   4.00",
      "\n*****************************************************************************\n"};
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  for (const std::string &t : texts) Add(r, MSG_LOG, std::vector<unsigned char>(t.begin(), t.end()));
  Add(r, MSG_DATA, EncodeToBytes(kComResultsWire, Answers(0, 1, 1, 0, 0, -31.6)));
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.molecule = frontend::ParseXyz("2\nH2\nH 0 0 0\nH 0.74 0 0\n", "h2.xyz");
  req.ciMethod = frontend::kCIMicrostates;
  req.printLevel = 0;
  const std::string text = frontend::ReportText(req, r);
  EXPECT_TRUE(Has(text, "   sextet     -")) << text;
  EXPECT_TRUE(Has(text, "   septet     -")) << text;
  EXPECT_TRUE(Has(text, "   S=4.00     -")) << text;
  EXPECT_FALSE(Has(text, "S=2.50")) << text;
}

// What the report says beside the results: the program that ran, how a failed job ended, the
// energies of a run's last frame by name, and the final orbitals once at print level 1.
TEST(ReportText, SaysWhatRanHowItEndedAndWhichEnergyIsWhich) {
  frontend::JobRequest req = Ammonia("single-point");
  frontend::RunResult failed;
  failed.started = true;
  failed.exitStatus = 0;
  const std::string error = "Atom 2 superposes atom 1";
  Add(failed, MSG_ERROR, std::vector<unsigned char>(error.begin(), error.end()));
  const std::string text = frontend::ReportText(req, failed, "", "", "/opt/other/orlondo-test");
  EXPECT_TRUE(Has(text, "Method AM1 on 4 atoms (program /opt/other/orlondo-test)\n")) << text;
  EXPECT_TRUE(Has(text, "\nNO RESULTS: the back end reported an error: Atom 2 superposes atom 1\n")) << text;
  EXPECT_TRUE(Has(text, "Ending: the back end stopped the job with an error (the back end exited with status 0); the job "
                        "failed, and orlorun exits with status 2\n")) << text;
  EXPECT_TRUE(Has(frontend::ReportText(req, failed, "", "", "/usr/bin/orlondo"), " atoms (orlondo)\n"));
  EXPECT_TRUE(Has(frontend::ReportJson(req, failed, "", "", "/opt/other/orlondo-test"),
                  "\"program\": \"orlondo\",\n  \"program_run\": \"/opt/other/orlondo-test\",\n"));

  // A run's last frame: the binding energy -222.78 moves the atoms, 2.50 kinetic, -220.28 their
  // sum; the SCF's total is electronic plus core-core, -11343.55 + 3305.56 = -8037.99.
  ComResultsRecord a = Answers(0, 1, 1, 0, 0, -59.02);
  a.rElectronicEnergy = -11343.55;
  a.rCoreCoreEnergy = 3305.56;
  a.rBindingEnergy = a.rPotentialEnergy = -222.78;
  a.rKineticEnergy = 2.50;
  a.rTotalEnergy = -220.28;
  frontend::RunResult run;
  run.started = true;
  run.exitStatus = 0;
  Add(run, MSG_DATA, EncodeToBytes(kComResultsWire, a));
  req.task = "dynamics";
  const std::string md = frontend::ReportText(req, run);
  EXPECT_TRUE(Has(md, "  SCF total energy    =     -8037.990000 kcal/mol  (electronic plus core-core, at the last frame)\n")) << md;
  EXPECT_TRUE(Has(md, "  Potential energy    =      -222.780000 kcal/mol  (the binding energy: what the run moves the atoms on)\n")) << md;
  EXPECT_TRUE(Has(md, "  Kinetic energy      =         2.500000 kcal/mol\n")) << md;
  EXPECT_TRUE(Has(md, "  Potential + kinetic =      -220.280000 kcal/mol  (the run's total energy)\n")) << md;
  EXPECT_FALSE(Has(md, "  Total energy        =")) << md;
  const std::string json = frontend::ReportJson(req, run);
  EXPECT_TRUE(Has(json, "\"total_energy\": -220.28, \"scf_total_energy\": -8037.98999")) << json;
  EXPECT_TRUE(Has(json, "\"potential_energy\": -222.78, \"kinetic_energy\": 2.5, \"potential_plus_kinetic_energy\": -220.28")) << json;
  req.task = "single-point";
  EXPECT_TRUE(Has(frontend::ReportText(req, run), "  Total energy        =      -220.280000 kcal/mol\n"));

  // Print level 1: a search's last point and the final results' SCF at the same geometry both
  // log their orbitals; the report keeps the last before each set of results, alpha and beta.
  frontend::RunResult logged;
  logged.started = true;
  logged.exitStatus = 0;
  const std::vector<std::string> lines = {
      "\n                       Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -36.46298", "",
      "\n                       Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -36.42322", "",
      "\nENERGIES AND GRADIENT",
      "\n                    Alpha Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -39.24146", "",
      "\n                     Beta Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -34.57644", "",
      "\nENERGIES AND GRADIENT"};
  for (const std::string &t : lines) Add(logged, MSG_LOG, std::vector<unsigned char>(t.begin(), t.end()));
  req.printLevel = 1;
  const std::string once = frontend::ReportText(req, logged);
  EXPECT_FALSE(Has(once, "-36.46298")) << once;
  for (const char *kept : {"-36.42322", "-39.24146", "-34.57644"}) EXPECT_TRUE(Has(once, kept)) << kept << "\n" << once;
  req.printLevel = 3;
  EXPECT_TRUE(Has(frontend::ReportText(req, logged), "-36.46298"));
}

}  // namespace

// Imaginary frequencies of a vibrational analysis: a few small ones (a methyl rotor at a geometry
// optimized to the default gradient limit) call for a tighter limit, a large one for an
// optimisation; one is counted in the singular.
TEST(VibrationsReport, ImaginaryFrequenciesAreCountedAndExplainedByTheirSize) {
  frontend::JobRequest req = Ammonia("vibrations");
  const struct {
    double frequencies[6];
    const char *says;
  } cases[] = {
      {{-10.5, 29.6, 1100, 1650, 1650, 3400}, "  1 imaginary frequency: it is above -50 cm-1"},
      {{-30, -12, 1100, 1650, 1650, 3400}, "  2 imaginary frequencies: all are above -50 cm-1"},
      {{-900, 1100, 1650, 1650, 3400, 3500}, "  1 imaginary frequency: the geometry is not a minimum (optimize it first)\n"},
      {{-900, -20, 1650, 1650, 3400, 3500}, "  2 imaginary frequencies: the geometry is not a minimum (optimize it first)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.says);
    const std::string text = frontend::ReportText(req, AmmoniaModes(c.frequencies));
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    const bool small = std::string(c.says).find("above") != std::string::npos;
    EXPECT_EQ(text.find("--gradient-limit 0.01") != std::string::npos, small) << text;
  }
}

// Print level 1 of a vibrational analysis: the orbitals the analysis logs after its banner are
// those the SCF logged at the same geometry; the report lists them once.
TEST(VibrationsReport, TheOrbitalsLoggedAgainByTheAnalysisAreListedOnce) {
  frontend::JobRequest req = Ammonia("vibrations");
  req.printLevel = 1;
  frontend::RunResult logged;
  logged.started = true;
  logged.exitStatus = 0;
  const std::vector<std::string> lines = {
      "\n                       Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -36.46298", "",
      "\nENERGIES AND GRADIENT",
      "\n                   **********************************\n                   ****** Vibrational Analysis ******",
      "\n                       Eigenvalues (eV)  and Eigenvectors", "Eigenvalue    -36.46299", "",
      "        ====  Force Constant Matrix in Milli-Dynes / Angstrom ===="};
  for (const std::string &t : lines) Add(logged, MSG_LOG, std::vector<unsigned char>(t.begin(), t.end()));
  const std::string text = frontend::ReportText(req, logged);
  EXPECT_NE(text.find("-36.46298"), std::string::npos) << text;
  EXPECT_EQ(text.find("-36.46299"), std::string::npos) << text;
  EXPECT_NE(text.find("Force Constant Matrix"), std::string::npos) << text;
}
