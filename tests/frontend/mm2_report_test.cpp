// What orlorun prints of a molecular-mechanics job, from back-end messages recorded here: the
// per-term report of a single point (as TINKER's analyze lists it, with the interaction counts of
// the bond graph), the gradient of every atom on request, every field of the results record and
// the gradients by name in JSON, and the blocks told apart as the mechanics back end sends them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/mm2_typing.hpp"
#include "frontend/report.hpp"
#include "frontend/results_decode.hpp"

namespace {

void Add(frontend::RunResult &r, int type, std::vector<unsigned char> body) {
  frontend::Message m;
  m.type = type;
  m.body = std::move(body);
  r.messages.push_back(std::move(m));
}

// A triple block as the back end sends it: at most 682 atoms per message.
void AddTriples(frontend::RunResult &r, const std::vector<double> &xyz) {
  for (size_t at = 0; at < xyz.size(); at += 3 * 682) {
    const size_t end = std::min(xyz.size(), at + 3 * 682);
    Add(r, MSG_DATA, EncodeDoubleArray(std::vector<double>(xyz.begin() + static_cast<long>(at), xyz.begin() + static_cast<long>(end))));
  }
}

frontend::JobRequest Butane() {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt");
  std::string text;
  for (std::string line; std::getline(f, line) && line != "---";)
    if (line.rfind("#", 0) != 0) text += line + "\n";
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.molecule = frontend::ParseTinkerXyz(text, "butane");
  return req;
}

// n-butane's terms (kcal/mol) as TINKER's analyze prints them with MM2 parameters (digits 8;
// the bend includes the out-of-plane bends, the van der Waals sum the 1,4 pairs).
ComResultsRecord ButaneAnswers() {
  ComResultsRecord a;
  a.rStretchEnergy = 0.50541830;
  a.rBendEnergy = 0.26289261;
  a.rStretchBendEnergy = 0.03618587;
  a.rTorsionEnergy = 0.00887524;
  a.rVdwEnergy = 1.99430378;
  a.rElectrostaticEnergy = 0;
  a.rTotalEnergy = a.rPotentialEnergy = 2.80767579;
  a.rRmsGradient = 5.5;
  a.fFinished = 1;
  return a;
}

// TINKER testgrad's analytic gradient of n-butane (kcal/(mol A)), atoms 1 to 14.
const std::vector<double> kButaneGradient = {
    -9.26409337, -0.54402248, 0,           1.90035683,  -6.28916670, 0,          -1.90035683, 6.28916670,  0,
    9.26409337,  0.54402248,  0,           4.30379303,  9.28439972,  0,          4.18856106,  -4.35351960, 7.92402286,
    4.18856106,  -4.35351960, -7.92402286, -4.30379303, -9.28439972, 0,          -4.18856106, 4.35351960,  7.92402286,
    -4.18856106, 4.35351960,  -7.92402286, -2.40762808, 3.89928492,  -6.28603698, -2.40762808, 3.89928492, 6.28603698,
    2.40762808,  -3.89928492, -6.28603698, 2.40762808,  -3.89928492, 6.28603698,
};

frontend::RunResult SinglePoint(const ComResultsRecord &a, const std::vector<double> &gradient) {
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  Add(r, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Add(r, MSG_DATA, EncodeToBytes(kComResultsWire, a));
  AddTriples(r, gradient);
  return r;
}

// The number after `label` on the line that starts with it (NAN when absent).
double After(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The whole line of text that starts with `label`.
std::string LineOf(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

TEST(Mm2Report, EachTermWithItsInteractionsTheTotalAndTheGradientOnRequest) {
  frontend::JobRequest req = Butane();
  const frontend::RunResult r = SinglePoint(ButaneAnswers(), kButaneGradient);
  std::string text = frontend::ReportText(req, r);
  // TINKER analyze's counts for n-butane: 13 stretches, 24 bends, 27 torsions, 54 vdW pairs.
  const struct {
    const char *label;
    double value;
    const char *count;
  } rows[] = {
      {"  Bond Stretching", 0.50541830, "13"}, {"  Angle Bending", 0.26289261, "24"},
      {"  Stretch-Bend", 0.03618587, ""},      {"  Torsional Angle", 0.00887524, "27"},
      {"  Van der Waals", 1.99430378, "54"},   {"  Dipole-Dipole", 0, ""},
      {"  Total Potential Energy", 2.80767579, ""},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_NEAR(After(text, row.label), row.value, 5e-9) << text;
    const std::string line = LineOf(text, row.label);
    const std::string count = row.count;
    if (!count.empty()) {
      EXPECT_EQ(line.substr(line.rfind(' ') + 1), count) << line;
    }
  }
  EXPECT_EQ(text.find("SCF"), std::string::npos) << text;  // a force field has no SCF to converge
  EXPECT_EQ(text.find("Restraints"), std::string::npos) << text;  // none unless their energy is not zero
  EXPECT_EQ(text.find("GRADIENT ("), std::string::npos) << text;
  EXPECT_NE(text.find("Electrostatics      : bond dipoles"), std::string::npos) << text;

  req.showGradients = true;
  text = frontend::ReportText(req, r);
  const std::string atom6 = LineOf(text, "      6  H ");
  ASSERT_FALSE(atom6.empty()) << text;
  double g[3];
  ASSERT_EQ(std::sscanf(atom6.c_str(), "%*d H %lf %lf %lf", &g[0], &g[1], &g[2]), 3) << atom6;
  EXPECT_NEAR(g[0], 4.18856106, 5e-9);
  EXPECT_NEAR(g[1], -4.35351960, 5e-9);
  EXPECT_NEAR(g[2], 7.92402286, 5e-9);

  // Switched-off terms say so; restraint energies show when they are not zero.
  ComResultsRecord a = ButaneAnswers();
  a.rTorsionRestraintEnergy = 1.25;
  req.mm2.terms = frontend::kMm2TermStretch | frontend::kMm2TermVdw;
  text = frontend::ReportText(req, SinglePoint(a, kButaneGradient));
  EXPECT_NE(LineOf(text, "  Torsional Angle").find(" off"), std::string::npos) << text;
  EXPECT_NEAR(After(text, "  Torsion Restraints"), 1.25, 1e-12) << text;
  // Under a cut-off the van der Waals pairs counted are those inside it: no count from the graph.
  req.mm2.cutoff = frontend::Mm2Cutoff::kSwitched;
  text = frontend::ReportText(req, SinglePoint(a, kButaneGradient));
  const std::string vdw = LineOf(text, "  Van der Waals");
  EXPECT_EQ(vdw.substr(vdw.rfind(' ') + 1), "1.99430378") << vdw;
  EXPECT_NE(text.find("Non-bonded cut-off  : switched from 8 to 12 A"), std::string::npos) << text;
}

TEST(Mm2Report, JsonNamesEveryResultsFieldAndTheGradientOfEveryAtom) {
  const frontend::JobRequest req = Butane();
  const std::string json = frontend::ReportJson(req, SinglePoint(ButaneAnswers(), kButaneGradient));
  for (const WireField &f : kComResultsFields) EXPECT_NE(json.find(std::string("\"") + f.name + "\""), std::string::npos) << f.name;
  EXPECT_NE(json.find("\"kind\": \"gradients\""), std::string::npos) << json;
  // The gradient rows read back as the numbers sent.
  const size_t from = json.find("\"gradients\": [[");
  ASSERT_NE(from, std::string::npos) << json;
  std::string rows = json.substr(from + 14, json.find("]]", from) - from - 14);
  for (char &ch : rows)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  std::vector<double> back;
  for (const char *p = rows.c_str();;) {
    char *end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    back.push_back(v);
    p = end;
  }
  EXPECT_EQ(back, kButaneGradient);
  // The energies by name under "energies", as the quantum methods name theirs.
  const size_t energies = json.find("\n  \"energies\": {\"bond_stretching\": ");
  ASSERT_NE(energies, std::string::npos) << json;
  EXPECT_NEAR(After(json.substr(energies), "\"van_der_waals\": "), 1.99430378, 1e-15) << json;
  EXPECT_NEAR(After(json.substr(energies), "\"total_potential_energy\": "), 2.80767579, 1e-15) << json;
  EXPECT_NE(json.find("\"unit\": \"kcal/mol\", \"dipole_moment_unit\": \"Debye\", \"rms_gradient_unit\": \"kcal/(mol A)\"}", energies),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"vdw_pairs_listed\": 54"), std::string::npos) << json;
}

TEST(Mm2Report, BlocksAreToldApartAsTheMechanicsBackEndSendsThem) {
  // 683 atoms: each triple block comes in two messages of 682 and 1 atoms.
  frontend::ResultsContext c;
  c.natoms = 683;
  c.mechanics = true;
  std::vector<double> g(3 * 683), x(3 * 683), v(3 * 683);
  for (size_t i = 0; i < g.size(); ++i) g[i] = 0.5 * static_cast<double>(i), x[i] = -1.0 * static_cast<double>(i), v[i] = 2.0;
  frontend::RunResult single;
  Add(single, MSG_DATA, EncodeInt32(1 << 16 | 701));
  Add(single, MSG_DATA, EncodeToBytes(kComResultsWire, ButaneAnswers()));
  AddTriples(single, g);
  ASSERT_EQ(single.messages.size(), 4u);
  frontend::DecodedResults d = frontend::DecodeResults(c, single);
  EXPECT_EQ(d.Kinds(), (std::vector<std::string>{"hello", "answers", "gradients"}));
  ASSERT_NE(d.Last("gradients"), nullptr);
  EXPECT_EQ(d.Last("gradients")->values, g);
  EXPECT_EQ(d.Last("gradients")->messages, 2u);
  EXPECT_TRUE(d.problems.empty());

  // An optimisation report: results, coordinates, gradients; dynamics: velocities first.
  c.calType = 1;
  frontend::RunResult report;
  Add(report, MSG_DATA, EncodeInt32(1 << 16 | 701));
  AddTriples(report, v);
  Add(report, MSG_DATA, EncodeToBytes(kComResultsWire, ButaneAnswers()));
  AddTriples(report, x);
  AddTriples(report, g);
  d = frontend::DecodeResults(c, report);
  EXPECT_EQ(d.Kinds(), (std::vector<std::string>{"hello", "velocities", "answers", "coordinates", "gradients"}));
  ASSERT_NE(d.Last("coordinates"), nullptr);
  EXPECT_EQ(d.Last("coordinates")->values, x);

  // A gradient block one atom short is named as such, not taken for something else.
  single.messages.pop_back();
  d = frontend::DecodeResults(frontend::ResultsContext{683, 0, true, false, false, 0, false, true}, single);
  ASSERT_EQ(d.problems.size(), 1u);
  EXPECT_NE(d.problems[0].find("gradients do not add up"), std::string::npos) << d.problems[0];
}

}  // namespace
