// What orlorun prints of a geometry task, from recorded back-end messages: the course of the
// search, how it ended, the Hessian's negative eigenvalues, the final geometry (from the
// finished results, or from a batch export file) and the XYZ file written from it.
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

frontend::RunResult FinishedSearch() {
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Report(r, Answers(10, 0, 0, 11, 2, 47.5), kMidway);
  Report(r, Answers(13, 1, 1, 14, 1, 46.25), kPlanar);
  OrbitalInfo(r);
  return r;
}

TEST(GeometryReport, ShowsTheCourseTheEndAndTheFinalGeometryOfASearch) {
  const frontend::JobRequest req = Ammonia("transition-state");
  const frontend::RunResult r = FinishedSearch();
  const std::string text = frontend::ReportText(req, r, "ts.xyz");
  for (const char *line : {"  Search              : transition-state search along Hessian mode 1\n",
                           "  Search result       : converged after 13 cycles, 14 energy evaluations\n",
                           "  Negative eigenvalues= 1 (of the Hessian at the last cycle)\n",
                           "        10         47.500000          0.250000   2\n",
                           "FINAL GEOMETRY (Angstrom)\n",
                           "     2  H          0.994500         0.000000         0.000000\n",
                           "Final geometry written to ts.xyz\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The intermediate geometry is not the final one.
  EXPECT_EQ(text.find("0.950000"), std::string::npos) << text;

  const std::string json = frontend::ReportJson(req, r, "ts.xyz");
  for (const char *field : {"\"converged\": true", "\"cycles\": 13", "\"energy_evaluations\": 14",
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
}

TEST(GeometryReport, ASearchCutShortHasNoFinalGeometry) {
  const frontend::JobRequest req = Ammonia("transit");
  frontend::RunResult r;
  r.started = true;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Report(r, Answers(10, 0, 0, 11, 1, 47.5), kMidway);
  const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, r);
  EXPECT_FALSE(g.Present());
  EXPECT_EQ(g.problem, "no final coordinates came back");
  EXPECT_NE(frontend::ReportText(req, r).find("FINAL GEOMETRY: no final coordinates came back"), std::string::npos);
}

TEST(GeometryReport, HessianOnlyShowsTheEigenvaluesAndCountsTheNegativeOnes) {
  frontend::JobRequest req = Ammonia("transition-state");
  req.hessianOnly = true;
  frontend::RunResult r;
  r.started = true;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Add(r, MSG_DATA, EncodeToBytes(kComResultsWire, Answers(0, 1, 0, 1, 0, 46.0)));
  Add(r, MSG_CHARGES, EncodeDoubleArray(std::vector<double>(4, 0.0)));
  Add(r, MSG_SPINS, EncodeDoubleArray(std::vector<double>(8, 0.0)));
  Add(r, MSG_DATA, EncodeDoubleArray(std::vector<double>(12, 0.0)));
  OrbitalInfo(r);
  // Six Hessian eigenvalues in place of frequencies; a tiny one counts as zero.
  const double eigen[] = {-52.5, -4e-7, 310.25, 310.25, 1500.0, 1600.0};
  std::vector<IRModeRecord> modes(6);
  for (size_t i = 0; i < 6; ++i) {
    modes[i].rFrequency = eigen[i];
    modes[i].rIntensity = 10.0;
  }
  Add(r, MSG_DATA, EncodeInt32(6));
  Add(r, MSG_DATA, EncodeRecordArray<IRModeRecord>(kIRModeWire, modes));
  Add(r, MSG_DATA, EncodeInt32(0));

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
  std::string templ = "/tmp/orlo-report-XXXXXX";
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  frontend::JobRequest req = Ammonia("optimize");
  req.batchDir = templ;
  frontend::RunResult r;
  r.started = true;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  EXPECT_EQ(frontend::FinalGeometryOf(req, r).problem, templ + "/Batch0.ext cannot be read");
  std::ofstream(templ + "/Batch0.ext") << kExport;
  const frontend::FinalGeometry g = frontend::FinalGeometryOf(req, r);
  ASSERT_TRUE(g.Present()) << g.problem;
  EXPECT_EQ(g.source, templ + "/Batch0.ext");
  EXPECT_DOUBLE_EQ(g.molecule.atoms[3].y, -0.861262);
  const std::string text = frontend::ReportText(req, r);
  EXPECT_NE(text.find("FINAL GEOMETRY (Angstrom), from " + templ + "/Batch0.ext\n"), std::string::npos) << text;
  // A molecule of another size than the export file's is not matched up.
  req.molecule.atoms.pop_back();
  EXPECT_EQ(frontend::FinalGeometryOf(req, r).problem, "the final coordinates hold 12 values, not 3 for each of 3 atoms");
  std::filesystem::remove_all(templ);
}

}  // namespace
