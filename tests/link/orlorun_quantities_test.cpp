// What orlorun's report calls its numbers, checked against what they are: IR intensities against
// the dipole derivative along MOPAC 22's normal modes, two field options against one field along
// their sum, the symmetry and polarization of UV transitions against their transition dipoles,
// and MINDO/3's missing pair parameters as one warning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// The dipole vector (Debye) of the results record of a --json report.
std::vector<double> JsonDipole(const std::string &json) {
  std::vector<double> out;
  for (const char *c : {"\"rDipoleX\": ", "\"rDipoleY\": ", "\"rDipoleZ\": "}) out.push_back(NumberAfter(json, c));
  return out;
}

// An XYZ text of elements and coordinates (A).
struct Atom {
  std::string element;
  double r[3];
};
std::string Xyz(const std::vector<Atom> &atoms) {
  std::ostringstream out;
  out.precision(12);
  out << atoms.size() << "\nmolecule\n";
  for (const Atom &a : atoms) out << a.element << " " << a.r[0] << " " << a.r[1] << " " << a.r[2] << "\n";
  return out.str();
}

const std::string kMopacForce = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/optimisation/force_water_am1.out";

}  // namespace

// The IR intensity is the integrated band intensity in km/mol that other programs print,
// 42.2561 |d mu / dQ|^2 (Debye^2 / (A^2 amu)): the dipole derivative comes from orlorun's own
// dipoles at geometries moved along each of MOPAC 22's mass-weighted normal modes of AM1 water
// (force_water_am1.out, in MOPAC's orientation), not from the back end's vibrational analysis.
TEST(OrlorunQuantities, IrIntensitiesAreTheIntegratedBandIntensityInKmPerMol) {
  const std::string mopac = ReadFile(kMopacForce);
  std::vector<Atom> water;
  {
    std::istringstream in(mopac.substr(mopac.find("ORIENTATION OF MOLECULE IN FORCE CALCULATION")));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(in, line);
    for (int i = 0; i < 3; ++i) {
      Atom a;
      int number;
      in >> number >> a.element >> a.r[0] >> a.r[1] >> a.r[2];
      water.push_back(a);
    }
  }
  ASSERT_EQ(water[2].element, "H");
  std::vector<std::vector<double>> modes(3, std::vector<double>(9));
  {
    std::istringstream in(mopac.substr(mopac.find("MASS-WEIGHTED COORDINATE ANALYSIS")));
    std::string line;
    while (std::getline(in, line) && line.find("1885.3") == std::string::npos) {
    }
    std::getline(in, line);
    for (int row = 0; row < 9; ++row) {
      int number;
      in >> number >> modes[0][row] >> modes[1][row] >> modes[2][row];
    }
  }
  const std::string dir = Workspace("ir-km", {{"water.xyz", Xyz(water)}});
  const PersonRun vib = Person("--method AM1 --task vibrations water.xyz", dir);
  ASSERT_EQ(vib.status, 0) << vib.err;
  std::istringstream table(vib.out.substr(vib.out.find('\n', vib.out.find("IR intensity/(km/mol)")) + 1));
  const double mass[3] = {15.9994, 1.00794, 1.00794};
  const double h = 0.02;  // A amu^(1/2)
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    double mu[2][3];
    for (int side = 0; side < 2; ++side) {
      std::vector<Atom> moved = water;
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) moved[a].r[c] += (side ? -h : h) * modes[k][3 * a + c] / std::sqrt(mass[a]);
      std::ofstream(dir + "/moved.xyz") << Xyz(moved);
      const PersonRun r = Person("--method AM1 --json moved.xyz", dir);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<double> d = JsonDipole(r.out);
      for (int c = 0; c < 3; ++c) mu[side][c] = d[c];
    }
    double square = 0;
    for (int c = 0; c < 3; ++c) square += std::pow((mu[0][c] - mu[1][c]) / (2 * h), 2);
    int mode;
    double frequency, intensity;
    table >> mode >> frequency >> intensity;
    std::string rest;
    std::getline(table, rest);
    EXPECT_NEAR(intensity, 42.2561 * square, 0.01 * 42.2561 * square + 0.01);
  }
}

// Two fields along x and y act as one field along their sum: water in the xy plane with fields
// of F along x and y has the heat and the dipole moment of the molecule turned by -45 degrees about
// z in a field of F sqrt(2) along x.
TEST(OrlorunQuantities, FieldsAlongTwoAxesActAsOneFieldAlongTheirSum) {
  const std::vector<Atom> water = {{"O", {0, 0, 0}}, {"H", {0.96, 0, 0}}, {"H", {-0.24, 0.93, 0}}};
  std::vector<Atom> turned = water;
  const double c = std::cos(-M_PI / 4), s = std::sin(-M_PI / 4);
  for (Atom &a : turned) {
    const double x = a.r[0], y = a.r[1];
    a.r[0] = c * x - s * y;
    a.r[1] = s * x + c * y;
  }
  const std::string dir = Workspace("two-fields", {{"water.xyz", Xyz(water)}, {"turned.xyz", Xyz(turned)}});
  const PersonRun two = Person("--method AM1 --json --field x=0.01 --field y=0.01 water.xyz", dir);
  const PersonRun one = Person("--method AM1 --json --field x=0.0141421356237309505 turned.xyz", dir);
  const PersonRun none = Person("--method AM1 --json water.xyz", dir);
  ASSERT_EQ(two.status, 0) << two.err;
  ASSERT_EQ(one.status, 0) << one.err;
  const double heat = NumberAfter(one.out, "\"heat_of_formation\": ");
  EXPECT_NEAR(NumberAfter(two.out, "\"heat_of_formation\": "), heat, 1e-4);
  EXPECT_GT(std::fabs(heat - NumberAfter(none.out, "\"heat_of_formation\": ")), 0.5);
  EXPECT_NEAR(NumberAfter(two.out, "\"dipole_moment\": "), NumberAfter(one.out, "\"dipole_moment\": "), 1e-4);
}

// Every allowed transition has a symmetry label or says why it has none ("?"); "-" is left for
// forbidden ones. The polarization names the axes that carry at least 10% of |mu|^2. p-Nitroaniline
// at MOPAC 22's AM1 minimum (Cs: its amino group is slightly pyramidal) in ZINDO/S, where the
// transitions in the mirror plane have small components off it; and AM1 benzene, whose group D6h
// has no labels here.
TEST(OrlorunQuantities, UvSymmetryIsMissingOnlyForForbiddenTransitionsOrSaysWhy) {
  const std::string pna =
      "16\np-nitroaniline, AM1 minimum of MOPAC 22 (AM1 EF GNORM=0.01)\n"
      "C 1.397767844 0.000260437 0.000066810\nC 0.697343289 1.219418936 0.001282804\n"
      "C -0.686640692 1.220478173 0.005798382\nC -1.414061600 0.000070376 0.001135659\n"
      "C -0.686449825 -1.220279775 0.005714307\nC 0.697511228 -1.219019792 0.001246517\n"
      "H 1.252180193 2.174344212 0.000603963\nH -1.222399979 2.181796553 0.004941631\n"
      "H -1.221881456 -2.181760180 0.004794079\nH 1.252274850 -2.173968956 0.000608995\n"
      "N 2.875650220 0.000008228 -0.000783246\nO 3.461848264 1.051117787 -0.000867464\n"
      "O 3.460951385 -1.051609154 -0.000382043\nN -2.790885262 -0.000170948 -0.064414744\n"
      "H -3.265824465 0.844301096 0.142959177\nH -3.265187421 -0.845353170 0.141494052\n";
  const std::string benzene = ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/benzene.xyz");
  const std::string dir = Workspace("uv-labels", {{"pna.xyz", pna}, {"benzene.xyz", benzene}});
  const std::regex row(
      "\\{\"state\": ([0-9]+), [^{}]*\"oscillator_strength\": ([^,]+), [^{}]*\"transition_dipole\": \\[([^,]+), ([^,]+), "
      "([^\\]]+)\\], \"polarization\": (null|\"[xyz]+\"), \"symmetry\": (null|\"(?:[^\"\\\\]|\\\\.)+\"), "
      "\"symmetry_not_told\": (null|\"[^\"]+\")\\}");
  const struct {
    const char *args;
    int labelled, untold;  // allowed transitions with a label, without one
  } cases[] = {
      {"--method ZINDO/S --ci singles --ci-occupied 4 --ci-virtual 4 pna.xyz", 15, 0},
      {"--method AM1 --ci singles --ci-occupied 4 --ci-virtual 4 pna.xyz", 16, 0},
      {"--method AM1 --ci singles benzene.xyz", 0, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonRun json = Person(std::string("--json ") + c.args, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    int labelled = 0, untold = 0;
    size_t rows = 0;
    for (std::sregex_iterator m(json.out.begin(), json.out.end(), row), end; m != end; ++m, ++rows) {
      const double f = std::atof((*m)[2].str().c_str());
      const double mu[3] = {std::atof((*m)[3].str().c_str()), std::atof((*m)[4].str().c_str()), std::atof((*m)[5].str().c_str())};
      const double square = mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2];
      const bool allowed = f >= 0.5e-6;
      std::string axes;
      for (int k = 0; k < 3 && allowed; ++k)
        if (mu[k] * mu[k] >= 0.1 * square) axes += static_cast<char>('x' + k);
      EXPECT_EQ((*m)[6].str(), allowed ? "\"" + axes + "\"" : "null") << (*m)[0];
      // A label, or a reason for its absence, for each allowed transition; neither for a forbidden one.
      EXPECT_EQ((*m)[7].str() != "null" || (*m)[8].str() != "null", allowed) << (*m)[0];
      labelled += (*m)[7].str() != "null";
      untold += (*m)[8].str() != "null";
    }
    EXPECT_EQ(rows, CountOf(json.out, "{\"state\": "));
    EXPECT_EQ(labelled, c.labelled);
    EXPECT_EQ(untold, c.untold);
    // The text report: "?" with the reason under the table.
    const PersonRun text = Person(c.args, dir);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find("  symmetry ? of state") != std::string::npos, c.untold > 0) << text.out;
    if (c.untold > 0) {
      EXPECT_NE(text.out.find("told only in the groups C1, Ci, Cs, C2, C2h, C2v, D2 and D2h, not in D6H"), std::string::npos)
          << text.out;
    }
  }
}

// MINDO/3 has no F-Cl pair parameters: CF2Cl2 runs (MOPAC 7 gives a heat of about 1,550 kcal/mol
// too), and the report says once, in its warnings and in --json "warnings", that the pair is
// missing and the results mean nothing, instead of 16 back-end warnings naming a file of its own.
TEST(OrlorunQuantities, MissingMindo3PairParametersAreOneWarningNamingThePairs) {
  const std::string dir = Workspace("mindo-pairs", {{"cf2cl2.xyz", "5\nCF2Cl2\nC 0 0 0\nF 0 1.08 0.76\nF 0 -1.08 0.76\n"
                                                                   "Cl 1.45 0 -1.02\nCl -1.45 0 -1.02\n"}});
  const PersonRun text = Person("--method MINDO/3 cf2cl2.xyz", dir);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out.find("mindo3_3.abp"), std::string::npos) << text.out;
  const std::string says = "MINDO3 has no parameters for the element pair F-Cl (alpha(AB) and beta(AB))";
  const size_t warnings = text.out.find("\nWARNINGS\n");
  ASSERT_NE(warnings, std::string::npos) << text.out;
  EXPECT_NE(text.out.find(says, warnings), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("not meaningful", warnings), std::string::npos) << text.out;
  EXPECT_EQ(CountOf(text.err, "orlorun: warning: " + says), 1u) << text.err;
  const PersonRun json = Person("--method MINDO/3 --json cf2cl2.xyz", dir);
  ASSERT_EQ(json.status, 0) << json.err;
  const size_t at = json.out.find("\"warnings\": [");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(json.out.find(says, at), std::string::npos) << json.out.substr(at);
  // The back end's own texts stay in "messages", as they came.
  EXPECT_EQ(CountOf(json.out, "please check your parameter file mindo3_3.abp."), 16u);
  // Pairs that have parameters give no such warning.
  const PersonRun water = Person("--method MINDO/3 --json cf2cl2.xyz", Workspace("mindo-water", {{"cf2cl2.xyz", "3\nw\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n"}}));
  EXPECT_EQ(water.out.find("has no parameters for the element pair"), std::string::npos) << water.out;
}
