// Whole extended-Hueckel jobs through orloeht over the peer: orbital energies, total energy,
// net charges and dipole against reference values of H2, CH4, H2O, C2H4 and TiCl4 (an
// independent evaluation of the same model, and YAeHMOP given the same bohr distances), the
// messages of a job, and the batch export file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "frontend/eht_job.hpp"
#include "frontend/results_decode.hpp"
#include "support.hpp"

namespace {

using namespace testing_support;

struct Xyz {
  int z;
  double x, y, z_;
};

const std::map<std::string, std::vector<Xyz>> kMolecules = {
    {"H2", {{1, 0, 0, 0}, {1, 0, 0, 0.74}}},
    {"CH4",
     {{6, 0, 0, 0},
      {1, 0.629312, 0.629312, 0.629312},
      {1, -0.629312, -0.629312, 0.629312},
      {1, -0.629312, 0.629312, -0.629312},
      {1, 0.629312, -0.629312, -0.629312}}},
    {"H2O", {{8, 0, 0, 0}, {1, 0.756950, 0.585882, 0}, {1, -0.756950, 0.585882, 0}}},
    {"C2H4",
     {{6, 0, 0, 0.6695},
      {6, 0, 0, -0.6695},
      {1, 0.928797, 0, 1.234217},
      {1, -0.928797, 0, 1.234217},
      {1, 0.928797, 0, -1.234217},
      {1, -0.928797, 0, -1.234217}}},
    {"TiCl4",
     {{22, 0, 0, 0},
      {17, 1.25285, 1.25285, 1.25285},
      {17, -1.25285, -1.25285, 1.25285},
      {17, -1.25285, 1.25285, -1.25285},
      {17, 1.25285, -1.25285, -1.25285}}},
};

// Reference values by (molecule, source, weighted): quantity -> values in index order.
struct Reference {
  std::map<std::string, std::vector<double>> q;
};

std::map<std::string, Reference> LoadReference() {
  std::ifstream in(std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/eht-reference.tsv");
  std::map<std::string, Reference> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("molecule", 0) == 0) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 9 || f[4] != "ours") continue;  // distances in bohr as this program makes them
    out[f[0] + "/" + f[1] + "/" + f[2]].q[f[5]].push_back(std::stod(f[8]));
  }
  return out;
}

// The methyl radical, a doublet of 7 electrons.
frontend::JobRequest Methyl() {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("EHT");
  req.multiplicity = 2;
  for (const Xyz &a : std::vector<Xyz>{{6, 0, 0, 0}, {1, 1.08, 0, 0}, {1, -0.54, 0.935307, 0}, {1, -0.54, -0.935307, 0}}) {
    frontend::InputAtom in;
    in.z = a.z, in.x = a.x, in.y = a.y, in.z_ = a.z_;
    req.molecule.atoms.push_back(in);
  }
  return req;
}

frontend::JobRequest Request(const std::string &molecule) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("EHT");
  for (const Xyz &a : kMolecules.at(molecule)) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x;
    in.y = a.y;
    in.z_ = a.z_;
    req.molecule.atoms.push_back(in);
  }
  return req;
}

struct EhtOutcome {
  frontend::RunResult run;
  frontend::DecodedResults results;
};

EhtOutcome RunEht(const frontend::JobRequest &req, const frontend::EhtJob &job, const std::string &tag) {
  EhtOutcome o;
  o.run = RunIn(FreshDir(tag), "orloeht", frontend::EhtScriptOf(job));
  o.results = frontend::DecodeResults(frontend::ContextOf(req), o.run);
  return o;
}

class EhtReference : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(EhtReference, MatchesTheModelAndYaehmop) {
  static const std::map<std::string, Reference> ref = LoadReference();
  const auto [molecule, weighted] = GetParam();
  const frontend::JobRequest req = Request(molecule);
  frontend::EhtJob job = frontend::EhtJobOf(req);
  job.quantum.fWeightedHuckel = weighted;
  const EhtOutcome o = RunEht(req, job, "eht_ref_" + molecule + std::to_string(weighted));
  ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
  ASSERT_TRUE(o.run.Texts(MSG_ERROR).empty()) << o.run.Texts(MSG_ERROR).front();
  const frontend::DecodedBlock *answers = o.results.Last("answers");
  const frontend::DecodedBlock *charges = o.results.Last("charges");
  const frontend::DecodedBlock *orbitals = o.results.Last("orbital-info");
  ASSERT_TRUE(answers && charges && orbitals);

  // The model evaluated independently (no perturbation, exact integrals): close agreement. The
  // program differs in its own auxiliary integrals and, for TiCl4, by normalising the Ti
  // double-zeta coefficients (N = 0.999984) that are kept as sent here.
  const struct {
    const char *source;
    double eV, charge;
  } sources[] = {{"model", 2e-6, 1e-6}, {"yaehmop", molecule == "TiCl4" ? 1e-3 : 5e-6, molecule == "TiCl4" ? 1e-4 : 1e-6}};
  for (const auto &src : sources) {
    const Reference &r = ref.at(molecule + "/" + src.source + "/" + std::to_string(weighted));
    const std::vector<double> &eps = r.q.at("orbital_energy");
    ASSERT_EQ(orbitals->orbitals.eigenvalues.size(), eps.size()) << src.source;
    for (size_t i = 0; i < eps.size(); ++i)
      // The 1e-8 perturbations before the two diagonalisations move the high virtual orbitals
      // by up to about 1e-7 of their energy.
      EXPECT_NEAR(orbitals->orbitals.eigenvalues[i], eps[i], src.eV + 1e-7 * std::fabs(eps[i]))
          << src.source << " orbital " << i + 1;
    EXPECT_NEAR(answers->answers.rTotalEnergy, r.q.at("total_energy_kcal")[0], 23.061 * 2 * eps.size() * src.eV)
        << src.source;
    const std::vector<double> &q = r.q.at("net_charge");
    ASSERT_EQ(charges->values.size(), q.size());
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(charges->values[i], q[i], src.charge) << src.source << " atom " << i + 1;
    EXPECT_NEAR(answers->answers.rDipoleTotal, r.q.at("dipole_debye")[0], 1e-4) << src.source;
  }
  // Occupations of a closed shell: 2 for the lowest NumElecs/2 orbitals.
  const int electrons = static_cast<int>(ref.at(molecule + "/model/" + std::to_string(weighted)).q.at("n_electrons")[0]);
  for (size_t i = 0; i < orbitals->orbitals.occupancies.size(); ++i)
    EXPECT_EQ(orbitals->orbitals.occupancies[i], static_cast<int>(i) < electrons / 2 ? 2.0 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(Molecules, EhtReference,
                         ::testing::Combine(::testing::Values("H2", "CH4", "H2O", "C2H4", "TiCl4"), ::testing::Values(0, 1)),
                         [](const auto &info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "_weighted" : "_unweighted");
                         });

TEST(EhtJobs, StatusLinesVersionAndUsage) {
  const frontend::JobRequest req = Request("H2O");
  const EhtOutcome o = RunEht(req, frontend::EhtJobOf(req), "eht_status");
  ASSERT_TRUE(o.run.Exited(0)) << o.run.Ending();
  const std::vector<std::string> status = o.run.Texts(MSG_STATUS);
  ASSERT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0], "Starting Extended-Huckel calculation for Linux/i386 version 8.0 with 6 orbitals");
  EXPECT_EQ(status[1].rfind("Energy=", 0), 0u);
  // Nothing else than the results was sent: answers, charges, orbital information.
  EXPECT_EQ(o.results.Kinds(), (std::vector<std::string>{"hello", "answers", "charges", "orbital-info"}));
  // Print level 1: the orbital energies and coefficients under this program's own ids, then the
  // results report.
  std::string log;
  for (const std::string &t : o.run.Texts(MSG_LOG)) log += t + "\n";
  EXPECT_NE(log.find("                       Eigenvalues (eV)  and Eigenvectors"), std::string::npos) << log;
  EXPECT_NE(log.find("Mol. Orbital       1          2          3          4          5          6"), std::string::npos);
  EXPECT_NE(log.find("  S  O   1 "), std::string::npos);
  EXPECT_NE(log.find("NET CHARGES AND COORDINATES"), std::string::npos);
  EXPECT_EQ(log.find("Density Matrix"), std::string::npos);

  frontend::RunOptions v;
  v.program = Program("orloeht");
  v.args = {"version"};
  v.stdoutFile = FreshDir("eht_version") + "/out.txt";
  const frontend::RunResult rv = frontend::Run(v, frontend::Script{});
  EXPECT_TRUE(rv.Exited(0));
  EXPECT_EQ(ReadFile(v.stdoutFile), "EHT for Linux/i386 version 8.0\n");
}

TEST(EhtJobs, OpenShellDoubletAndRestraintsIgnored) {
  // CH3 radical: 7 electrons, a doublet; the net charges sum to 0 and the SOMO carries one electron.
  frontend::JobRequest req = Methyl();
  frontend::EhtJob job = frontend::EhtJobOf(req);
  const EhtOutcome plain = RunEht(req, job, "eht_doublet");
  ASSERT_TRUE(plain.run.Exited(0)) << plain.run.Ending();
  const auto &orb = plain.results.Last("orbital-info")->orbitals;
  const std::vector<double> occ(orb.occupancies.begin(), orb.occupancies.begin() + 5);
  EXPECT_EQ(occ, (std::vector<double>{2, 2, 2, 1, 0}));
  double sum = 0;
  for (double q : plain.results.Last("charges")->values) sum += q;
  EXPECT_NEAR(sum, 0.0, 1e-7);
  const double E = plain.results.Last("answers")->answers.rTotalEnergy;
  EXPECT_NEAR(E, 23.061 * (2 * (orb.eigenvalues[0] + orb.eigenvalues[1] + orb.eigenvalues[2]) + orb.eigenvalues[3]), 1e-8);

  job.compute.fRestraints = 1;
  RestraintRecord r;
  r.kind = kDistance;
  r.atoms[0] = 0, r.atoms[1] = 1;
  r.rForceConstant = 100, r.rTarget = 1.2;
  job.restraints[kDistance].push_back(r);
  const EhtOutcome restrained = RunEht(req, job, "eht_restrained");
  ASSERT_TRUE(restrained.run.Exited(0)) << restrained.run.Ending();
  EXPECT_EQ(restrained.run.Texts(MSG_WARNING),
            (std::vector<std::string>{"The restraints that you have set up will be ignored in the extended-Huckel calculation."}));
  EXPECT_EQ(restrained.results.Last("answers")->answers.rTotalEnergy, E);
}

// A selection: the water molecule is the quantum region, a sodium ion outside it acts through its
// charge on the diagonal, and a hydrogen outside it bonded to the oxygen becomes a capping atom.
TEST(EhtJobs, PointChargesAndCappingAtoms) {
  frontend::JobRequest req = Request("H2O");
  frontend::InputAtom na;
  na.z = 11, na.x = 0, na.y = -3.0, na.z_ = 0;
  req.molecule.atoms.push_back(na);
  frontend::EhtJob job = frontend::EhtJobOf(req);
  const frontend::JobRequest water = Request("H2O");
  const EhtOutcome plain = RunEht(water, frontend::EhtJobOf(water), "eht_plain");
  job.atoms[3].selected = 0;
  job.atoms[3].charge = 1.0;
  job.task.iatend = 3;
  job.task.MaxLocalAtoms = 3;
  job.task.icolend = job.task.MaxLocalOrbitals = 6;
  job.task.indexreal = {1, 2, 3};
  const EhtOutcome charged = RunEht(req, job, "eht_pointcharge");
  ASSERT_TRUE(charged.run.Exited(0)) << charged.run.Ending();
  ASSERT_TRUE(plain.results.Last("orbital-info") && charged.results.Last("orbital-info") && charged.results.Last("charges"))
      << charged.results.Kinds().size();
  const auto &e0 = plain.results.Last("orbital-info")->orbitals.eigenvalues;
  const auto &e1 = charged.results.Last("orbital-info")->orbitals.eigenvalues;
  ASSERT_EQ(e1.size(), 6u);
  EXPECT_LT(e1[0], e0[0] - 0.5);  // a positive charge nearby lowers every level
  const std::vector<double> &q = charged.results.Last("charges")->values;
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[3], 1.0);  // outside the selection: as received
  // Without the scale the charge has no effect.
  job.quantum.rPointChargeScale = 0;
  const EhtOutcome unscaled = RunEht(req, job, "eht_unscaled");
  ASSERT_TRUE(unscaled.run.Exited(0)) << unscaled.run.Ending();
  ASSERT_TRUE(unscaled.results.Last("orbital-info"));
  const auto &e2 = unscaled.results.Last("orbital-info")->orbitals.eigenvalues;
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(e2[i], e0[i], 1e-12);

  // H2O with its second hydrogen outside the selection but bonded to O: a capping atom of 4
  // orbitals and core charge 7 (14 electrons over 9 orbitals).
  frontend::JobRequest capReq = Request("H2O");
  frontend::EhtJob cap = frontend::EhtJobOf(capReq);
  cap.atoms[0].nbonds = 2, cap.atoms[0].bonds[0] = 1, cap.atoms[0].bonds[1] = 2;
  cap.atoms[1].nbonds = 1, cap.atoms[1].bonds[0] = 0;
  cap.atoms[2].nbonds = 1, cap.atoms[2].bonds[0] = 0;
  cap.atoms[2].selected = 0;
  cap.task.iatend = 2;
  cap.task.MaxLocalAtoms = 2;
  cap.task.icolend = cap.task.MaxLocalOrbitals = 5;
  cap.task.indexreal = {1, 2};
  const EhtOutcome capped = RunEht(capReq, cap, "eht_capping");
  ASSERT_TRUE(capped.run.Exited(0)) << capped.run.Ending();
  ASSERT_TRUE(capped.run.Texts(MSG_ERROR).empty()) << capped.run.Texts(MSG_ERROR).front();
  ASSERT_TRUE(capped.results.Last("orbital-info"));
  const auto &orb = capped.results.Last("orbital-info")->orbitals;
  ASSERT_EQ(orb.eigenvalues.size(), 9u);
  double electrons = 0;
  for (double n : orb.occupancies) electrons += n;
  EXPECT_EQ(electrons, 14.0);
}

TEST(EhtJobs, WrongParityIsRefused) {
  frontend::JobRequest req = Request("H2O");
  req.multiplicity = 2;
  const EhtOutcome o = RunEht(req, frontend::EhtJobOf(req), "eht_parity");
  ASSERT_FALSE(o.run.Texts(MSG_ERROR).empty());
  EXPECT_EQ(o.run.Texts(MSG_ERROR).front(), "Doublet State Specified with even number of electrons, please correct the fault.");
  EXPECT_EQ(o.results.Last("answers"), nullptr);
}

// A refusal of the receivers orloeht shares with the semi-empirical back ends arrives with its
// text, not empty.
TEST(EhtJobs, SharedReceiverRefusalsCarryTheirTexts) {
  const frontend::JobRequest req = Request("H2O");
  frontend::EhtJob job = frontend::EhtJobOf(req);
  job.atoms[0].nbonds = 1, job.atoms[0].bonds[0] = 8;
  const EhtOutcome o = RunEht(req, job, "eht_shared_refusal");
  const std::vector<std::string> errors = o.run.Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 1u) << o.run.Ending();
  EXPECT_EQ(errors[0], "Atom 1 is bonded to atom 9, which is not in the molecule of 3 atoms.");
  EXPECT_EQ(o.results.Last("answers"), nullptr);
}

// The task must list every selected atom once from 1; the front end's maxima size nothing, so
// a job with MaxLocalAtoms 0 or 1 and huge orbital maxima still computes water.
TEST(EhtJobs, TheTaskListsEverySelectedAtomOnceAndItsMaximaSizeNothing) {
  const frontend::JobRequest req = Request("H2O");
  struct Case {
    const char *name, *error;  // error: the start of the one error text; null: results
    std::function<void(TaskMessage &)> spoil;
  } cases[] = {
      {"no atom maximum", nullptr, [](TaskMessage &t) { t.MaxLocalAtoms = 0; }},
      {"one atom maximum", nullptr, [](TaskMessage &t) { t.MaxLocalAtoms = 1, t.MaxLocalOrbitals = INT32_MAX, t.icolend = INT32_MAX; }},
      {"range from 2", "The task's atom range 2 to 3 is not 1 to 3", [](TaskMessage &t) { t.iatbegin = 2; }},
      {"short range", "The task's atom range 1 to 2 is not 1 to 3", [](TaskMessage &t) { t.iatend = 2; }},
      {"atom twice", "The task lists atom 1 more than once", [](TaskMessage &t) { t.indexreal = {1, 1, 2}; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    c.spoil(job.task);
    const EhtOutcome o = RunEht(req, job, "eht_task");
    const std::vector<std::string> errors = o.run.Texts(MSG_ERROR);
    if (!c.error) {
      ASSERT_TRUE(errors.empty()) << errors.front();
      ASSERT_NE(o.results.Last("orbital-info"), nullptr);
      EXPECT_EQ(o.results.Last("orbital-info")->orbitals.eigenvalues.size(), 6u);
      continue;
    }
    ASSERT_EQ(errors.size(), 1u) << o.run.Ending();
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    EXPECT_EQ(o.results.Last("answers"), nullptr);
  }
}

// Batch settings that would lose the job end with an error over the link, in orloeht as in the
// other back ends: a batch text file that cannot be created and an unknown compute mode.
TEST(EhtJobs, BatchSettingsThatWouldLoseTheJobAreRefused) {
  const frontend::JobRequest req = Request("H2O");
  for (const BatchRefusal &c : BatchRefusals(FreshDir("eht_batch_refused"))) {
    SCOPED_TRACE(c.text);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    job.debugWord = c.debugWord;
    job.batchDirectory = c.directory;
    const EhtOutcome o = RunEht(req, job, "eht_batch_refused_run");
    const std::vector<std::string> errors = o.run.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << o.run.Ending();
    EXPECT_EQ(errors[0].rfind(c.text, 0), 0u) << errors[0];
    EXPECT_FALSE(o.run.Exited(0));
  }
}

TEST(EhtJobs, BatchExportFile) {
  frontend::JobRequest req = Request("H2O");
  const std::string dir = FreshDir("eht_batch");
  req.batchDir = dir;
  req.batchIndex = 3;
  const frontend::EhtJob job = frontend::EhtJobOf(req);
  const frontend::RunResult r = RunIn(dir, "orloeht", frontend::EhtScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  const std::string ext = ReadFile(dir + "/Batch3.ext");
  EXPECT_EQ(ext.rfind("[Quenvale begin]\n[total-energy]\n", 0), 0u) << ext;
  EXPECT_NE(ext.find("[uhf]\nfalse\n[orbital-count]\n6\n"), std::string::npos);
  EXPECT_NE(ext.find("[alpha-orbital-occupancy]\n2,2,2,2,0,0\n"), std::string::npos);
  EXPECT_NE(ext.find("; Orbital #6:"), std::string::npos);
  EXPECT_NE(ext.find("[dipole-moment-components]\n"), std::string::npos);
  EXPECT_EQ(ext.substr(ext.size() - 15), "[Quenvale end]\n");
  EXPECT_NE(ReadFile(dir + "/Batch3.txt").find("Energy="), std::string::npos);
}

}  // namespace

namespace {

using namespace testing_support;

TEST(EhtJobs, OtherByteOrderGivesTheSameResults) {
  const frontend::JobRequest req = Request("H2O");
  frontend::EhtJob job = frontend::EhtJobOf(req);
  const EhtOutcome native = RunEht(req, job, "eht_native");
  job.foreign = true;
  frontend::ResultsContext ctx = frontend::ContextOf(req);
  ctx.foreign = true;
  const frontend::RunResult r = RunIn(FreshDir("eht_foreign"), "orloeht", frontend::EhtScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(ctx, r);
  ASSERT_TRUE(d.Last("answers") && native.results.Last("answers"));
  EXPECT_EQ(d.Last("answers")->answers.rTotalEnergy, native.results.Last("answers")->answers.rTotalEnergy);
  EXPECT_EQ(d.Last("charges")->values, native.results.Last("charges")->values);
}

TEST(EhtJobs, OpenShellExportWritesTheRealOccupancies) {
  frontend::JobRequest req = Methyl();
  const std::string dir = FreshDir("eht_batch_doublet");
  req.batchDir = dir;
  const frontend::RunResult r = RunIn(dir, "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req)));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_NE(ReadFile(dir + "/Batch0.ext").find("[alpha-orbital-occupancy]\n2,2,2,1,0,0,0\n"), std::string::npos)
      << ReadFile(dir + "/Batch0.ext");
}

TEST(EhtJobs, OrlorunRunsTheMethod) {
  const std::string xyz = FreshDir("eht_orlorun") + "/water.xyz";
  std::ofstream(xyz) << "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";
  const std::string cmd = Program("orlorun") + " --params " + ORLO_SOURCE_DIR + "/data/parameters --method EHT " + xyz + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_NE(out.find("Total energy        ="), std::string::npos) << out;
  EXPECT_EQ(out.find("SCF"), std::string::npos) << out;
  EXPECT_NE(out.find("ORBITAL ENERGIES (eV) AND OCCUPATIONS\n  Point group: C2V\n"), std::string::npos) << out;
  // Water's four occupied orbitals: a1, b2, a1, b1 (C2v, molecule in the xy plane: b1 and b2
  // depend on the axes the point-group search chooses, so only the a1 rows are pinned).
  EXPECT_NE(out.find("2.000  a1\n"), std::string::npos) << out;
}

}  // namespace

namespace {

using namespace testing_support;

// Silane with d orbitals on Si: 9 + 4 orbitals, the provisional range widened by the receiver;
// without them 4 + 4.
TEST(EhtJobs, SiliconDOrbitalsOnRequest) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("EHT");
  const double a = 1.48 / std::sqrt(3.0);
  for (const Xyz &x : std::vector<Xyz>{{14, 0, 0, 0}, {1, a, a, a}, {1, -a, -a, a}, {1, -a, a, -a}, {1, a, -a, -a}}) {
    frontend::InputAtom in;
    in.z = x.z, in.x = x.x, in.y = x.y, in.z_ = x.z_;
    req.molecule.atoms.push_back(in);
  }
  for (int flag : {0, 1}) {
    frontend::EhtJob job = frontend::EhtJobOf(req);
    job.quantum.fValenceForceField = flag;
    const frontend::RunResult r = RunIn(FreshDir("eht_silane"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(r.Exited(0)) << r.Ending();
    ASSERT_TRUE(r.Texts(MSG_ERROR).empty()) << r.Texts(MSG_ERROR).front();
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    ASSERT_TRUE(d.Last("orbital-info"));
    EXPECT_EQ(d.Last("orbital-info")->orbitals.eigenvalues.size(), flag ? 13u : 8u);
    const std::vector<std::string> status = r.Texts(MSG_STATUS);
    ASSERT_FALSE(status.empty());
    EXPECT_NE(status[0].find(flag ? "with 13 orbitals" : "with 8 orbitals"), std::string::npos) << status[0];
  }
}

}  // namespace

namespace {

using namespace testing_support;

TEST(EhtJobs, DebugLinesAtDebugLevel) {
  const frontend::JobRequest req = Request("H2O");
  frontend::EhtJob job = frontend::EhtJobOf(req);
  job.debugWord = frontend::DebugWord(1, 0, 0);
  const frontend::RunResult r = RunIn(FreshDir("eht_debug"), "orloeht", frontend::EhtScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  const std::vector<std::string> lines = r.Texts(MSG_DEBUG);
  for (const char *want : {"did task sync", "got iatbegin=1", "got icolend=6", "i=2 indexreal=3", "modified icolend=6",
                           "Im at OrloEHT", "natoms = 3 SelectedAtoms = 3 charge = 0 multip = 1",
                           "Molecular Orbital Occupancies", "i =    4   occupancy = 2.000", "i =    5   occupancy = 0.000",
                           "overlap matrix", "Get in InitializeVector", "Perturbed Core Hamiltonian Matrix in CoreHToFock",
                           "The Input Matrix in TransposeMatrix", "Transformation Matrix (c+*sqrt(s)*c) in TransMatrix",
                           "Hamiltonian Matrix in Slater Basis", "Hamiltonian Matrix in Orthogonalized Basis",
                           "Coeffient Matrix in Slater Basis", "nDouble = 4, nSingle = 4", "Product Matrix in FormPS"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  const std::vector<std::string> log = r.Texts(MSG_LOG);
  for (const char *want : {"Parameters received from the front-end.", "Received parameters.",
                           "Eigenvectors of overlap matrix in TransMatrix", "Reduced Overlap Integral Matrix for 1 and 8",
                           "ijatom= 2  1   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000"})
    EXPECT_NE(std::find(log.begin(), log.end(), want), log.end()) << want;
}

}  // namespace

namespace {

using namespace testing_support;

TEST(EhtJobs, NothingToCalculateAndUsage) {
  frontend::JobRequest req = Request("H2O");
  req.task = "none";
  frontend::EhtJob job = frontend::EhtJobOf(req);
  job.quantum.fSendEigenvectors = 1;
  const frontend::RunResult r = RunIn(FreshDir("eht_none"), "orloeht", frontend::EhtScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // Only the hello: no results and, without orbitals, no eigenvectors.
  EXPECT_EQ(r.messages.size(), 1u);

  frontend::RunOptions u;
  u.program = Program("orloeht");
  u.args = {"0", "0"};
  u.stdoutFile = FreshDir("eht_usage") + "/out.txt";
  const frontend::RunResult ru = frontend::Run(u, frontend::Script{});
  EXPECT_TRUE(ru.Exited(255)) << ru.Ending();
  EXPECT_NE(ReadFile(u.stdoutFile).find("Usage: "), std::string::npos);
}

}  // namespace
