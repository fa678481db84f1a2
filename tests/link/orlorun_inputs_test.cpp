// What orlorun makes of a chemist's input files and what its reports tell beyond the numbers:
// deuterium's mass reaching the vibrations, a geometry in the wrong unit warned of, a file that
// cannot be read with its reason, the version and the job's time, and ZINDO/1 from a parameter
// table of the user's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// The first frequency of the VIBRATIONS table of a report (NAN when there is none).
double FirstFrequency(const std::string &report) {
  const size_t at = report.find("   symmetry   number in it\n");
  if (at == std::string::npos) return NAN;
  int mode = 0;
  double f = NAN;
  return std::sscanf(report.c_str() + report.find('\n', at) + 1, "%d %lf", &mode, &f) == 2 ? f : NAN;
}

// The rows of the VIBRATIONS table of a report: each mode's frequency and symmetry label.
std::vector<std::pair<double, std::string>> Modes(const std::string &report) {
  std::vector<std::pair<double, std::string>> out;
  size_t at = report.find("   symmetry   number in it\n");
  if (at == std::string::npos) return out;
  for (at = report.find('\n', at) + 1; at < report.size();) {
    const size_t end = report.find('\n', at);
    char label[16] = {};
    int mode = 0;
    double frequency = 0, intensity = 0;
    if (std::sscanf(report.substr(at, end - at).c_str(), "%d %lf %lf %15s", &mode, &frequency, &intensity, label) != 4) break;
    out.emplace_back(frequency, label);
    at = end + 1;
  }
  return out;
}

// The symmetry column of the VIBRATIONS table of a report, the modes' labels joined by blanks.
std::string ModeLabels(const std::string &report) {
  std::string out;
  for (const auto &[frequency, label] : Modes(report)) out += (out.empty() ? "" : " ") + label;
  return out;
}

// What the VIBRATIONS section of a report says after "Point group of the modes: " up to the end of
// its line ("" when it names no group of the modes).
std::string ModesGroupLine(const std::string &report) {
  const size_t section = report.find("\nVIBRATIONS\n");
  const std::string key = "  Point group of the modes: ";
  const size_t at = section == std::string::npos ? std::string::npos : report.find(key, section);
  return at == std::string::npos ? "" : report.substr(at + key.size(), report.find('\n', at) - at - key.size());
}

}  // namespace

// The stretch of H2, HD and D2 at one geometry: one force constant, so the frequency goes as
// 1/sqrt(reduced mass): HD at sqrt(mu(H2)/mu(HD)) = 0.86616 and D2 at sqrt(1.00794/2.01410) =
// 0.70742 of H2's (masses 1.00794 and 2.01410 amu). MM2's masses come with its atom types, so it
// turns D in an XYZ file down.
TEST(OrlorunInputs, DeuteriumWeighsTwiceAsMuchInTheVibrations) {
  const std::string dir = Workspace("orlorun-deuterium", {{"h2.xyz", "2\nH2\nH 0 0 0\nH 0 0 0.68\n"},
                                                          {"hd.xyz", "2\nHD\nH1 0 0 0\nD2 0 0 0.68\n"},
                                                          {"d2.xyz", "2\nD2\nD 0 0 0\nD 0 0 0.68\n"}});
  const PersonOutcome h2 = RunAsPerson("--method AM1 --task vibrations h2.xyz", dir);
  ASSERT_EQ(h2.status, 0) << h2.err;
  const double fH2 = FirstFrequency(h2.out);
  ASSERT_GT(fH2, 1000) << h2.out;
  const struct {
    const char *file;
    double ratio;
  } cases[] = {{"hd.xyz", 0.86616}, {"d2.xyz", 0.70742}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const PersonOutcome r = RunAsPerson(std::string("--method AM1 --task vibrations ") + c.file, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(FirstFrequency(r.out) / fH2, c.ratio, 2e-4) << r.out;
  }
  const PersonOutcome mm2 = RunAsPerson("--method MM2 --task vibrations d2.xyz", dir);
  EXPECT_EQ(mm2.status, 2);
  EXPECT_EQ(mm2.err, "orlorun: atom 1 is deuterium (D), which MM2 does not take from an XYZ file: write H\n");
}

// MM2 in a TINKER typed file: deuterium is type 36, and its mass reaches the vibrations. CH3D has
// one C-D stretch near 2,200 cm-1 (C-H / sqrt(1.85), the ratio of the C-D and C-H reduced masses)
// beside three C-H stretches near 3,000, where CH4 has four C-H stretches, and its modes are
// labelled in C3v, which the report names; an atom named D with a hydrogen type is refused, since
// it would get hydrogen's mass.
TEST(OrlorunInputs, Mm2DeuteriumOfATypedFileVibratesWithItsMass) {
  const std::string methane = "5 %s\n1 C 0 0 0 1 2 3 4 5\n2 H 0.63 0.63 0.63 5 1\n3 H -0.63 -0.63 0.63 5 1\n"
                              "4 H -0.63 0.63 -0.63 5 1\n5 %s 0.63 -0.63 -0.63 %s 1\n";
  auto typed = [&](const char *title, const char *name, const char *type) {
    char text[256];
    std::snprintf(text, sizeof text, methane.c_str(), title, name, type);
    return std::string(text);
  };
  const std::string dir = Workspace("orlorun-mm2-deuterium", {{"ch4.txyz", typed("CH4", "H", "5")},
                                                              {"ch3d.txyz", typed("CH3D", "D", "36")},
                                                              {"wrong.txyz", typed("CH3D", "D", "5")}});
  const struct {
    const char *file;
    size_t above2500, from2000to2500;
    std::map<std::string, int> labels;
    const char *modesGroup;
  } cases[] = {{"ch4.txyz", 4, 0, {{"a1", 1}, {"e", 2}, {"t2", 6}}, ""}, {"ch3d.txyz", 3, 1, {{"a1", 3}, {"e", 6}}, "C3V"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const PersonOutcome r = RunAsPerson(std::string("--method MM2 --task vibrations ") + c.file, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, int> counts;
    for (const auto &[frequency, label] : Modes(r.out)) ++counts[label];
    EXPECT_EQ(counts, c.labels) << r.out;
    EXPECT_EQ(ModesGroupLine(r.out), *c.modesGroup ? std::string("C3V (the isotopes' masses lower the molecule's TD)") : "") << r.out;
    size_t above = 0, between = 0;
    for (const auto &[frequency, label] : Modes(r.out)) {
      above += frequency > 2500 ? 1 : 0;
      between += frequency > 2000 && frequency <= 2500 ? 1 : 0;
    }
    EXPECT_EQ(above, c.above2500) << r.out;
    EXPECT_EQ(between, c.from2000to2500) << r.out;
  }
  const PersonOutcome wrong = RunAsPerson("--method MM2 --task vibrations wrong.txyz", dir);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(Has(wrong.err, "wrong.txyz:6: atom 5 is named D, deuterium, but has MM2 type 5")) << wrong.err;
}

// The modes vibrate in the group of the masses they were computed with: HD is C∞v (its stretch
// σ, not σg) and HDO is Cs (three in-plane modes, all a'), while H2, D2, H2O and D2O keep D∞h and
// C2v. The orbitals, which masses do not change, keep the group of the framework, and the report
// names that group; where the modes' group is lower, the report and the JSON name it too.
TEST(OrlorunInputs, IsotopesLabelTheModesInTheGroupOfTheirMasses) {
  const char *water = "O 0 0 0\n%s 0.958 0 0\n%s -0.24 0.9275 0\n";
  auto triatomic = [&](const char *a, const char *b) {
    char text[128];
    std::snprintf(text, sizeof text, water, a, b);
    return std::string("3\nwater\n") + text;
  };
  const std::string dir = Workspace("orlorun-isotope-labels", {{"h2.xyz", "2\nH2\nH 0 0 0\nH 0 0 0.68\n"},
                                                               {"hd.xyz", "2\nHD\nH 0 0 0\nD 0 0 0.68\n"},
                                                               {"d2.xyz", "2\nD2\nD 0 0 0\nD 0 0 0.68\n"},
                                                               {"h2o.xyz", triatomic("H", "H")},
                                                               {"hdo.xyz", triatomic("H", "D")},
                                                               {"d2o.xyz", triatomic("D", "D")}});
  const struct {
    const char *file, *group, *labels, *modesGroup;
  } cases[] = {{"h2.xyz", "D*H", "sig", ""},       {"hd.xyz", "D*H", "si", "C*V"},       {"d2.xyz", "D*H", "sig", ""},
               {"h2o.xyz", "C2V", "a1 b2 a1", ""}, {"hdo.xyz", "C2V", "a' a' a'", "CS"}, {"d2o.xyz", "C2V", "a1 b2 a1", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const PersonOutcome r = RunAsPerson(std::string("--method AM1 --task vibrations ") + c.file, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeLabels(r.out), c.labels) << r.out;
    EXPECT_TRUE(Has(r.out, std::string("Point group: ") + c.group + "\n")) << r.out;
    const std::string lower = *c.modesGroup ? std::string(c.modesGroup) + " (the isotopes' masses lower the molecule's " + c.group + ")" : "";
    EXPECT_EQ(ModesGroupLine(r.out), lower) << r.out;
    const PersonOutcome json = RunAsPerson(std::string("--method AM1 --task vibrations --json ") + c.file, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string named = *c.modesGroup ? std::string("\"") + c.modesGroup + "\"" : "null";
    EXPECT_TRUE(Has(json.out, "\"vibrations_point_group\": " + named + ",\n")) << json.out;
  }
}

// Benzene-1,4-d2 keeps its centre of mass, so only the masses tell its modes from benzene's:
// they vibrate in D2h, whose irreps the 30 modes fill as group theory counts them (6 ag, 2 au,
// 1 b1g, 5 b1u, 3 b2g, 5 b2u, 5 b3g, 3 b3u), none in an irrep of D6h, and the report names D2h
// beside the orbitals' D6h.
TEST(OrlorunInputs, DeuteratedBenzeneVibratesInTheGroupOfItsMasses) {
  std::string xyz = "12\nbenzene-1,4-d2\n";
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 6; ++k) {
      const double a = k * 3.14159265358979323846 / 3, r = pass == 0 ? 1.39 : 2.47;
      char line[96];
      std::snprintf(line, sizeof line, "%s %.10f %.10f 0\n", pass == 0 ? "C" : k % 3 == 0 ? "D" : "H", r * std::cos(a),
                    r * std::sin(a));
      xyz += line;
    }
  const std::string dir = Workspace("orlorun-benzene-d2", {{"c6h4d2.xyz", xyz}});
  const PersonOutcome r = RunAsPerson("--method AM1 --task vibrations c6h4d2.xyz", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, int> counts;
  std::istringstream labels(ModeLabels(r.out));
  for (std::string label; labels >> label;) ++counts[label];
  const std::map<std::string, int> expected = {{"ag", 6}, {"au", 2}, {"b1g", 1}, {"b1u", 5},
                                               {"b2g", 3}, {"b2u", 5}, {"b3g", 5}, {"b3u", 3}};
  EXPECT_EQ(counts, expected) << r.out;
  EXPECT_TRUE(Has(r.out, "Point group: D6H\n")) << r.out;
  EXPECT_EQ(ModesGroupLine(r.out), "D2H (the isotopes' masses lower the molecule's D6H)") << r.out;
}

// Octatetrayne H(C#C)4H turned and with every atom moved by 0.009 A (two copies), within the
// distance of a line that makes it linear: MM2 and AM1 alike give it 3N - 5 = 25 modes, both bends
// of each pair among them, and label every one in D-infinity-h as group theory counts them
// (5 sigma_g, 4 sigma_u, 4 pi_g and 4 pi_u pairs). In the second copy MM2's modes at the noisy
// geometry mix so far that one set of 19 has the characters of both 2 sigma_g + pi_u and
// pi_g + 2 sigma_u under the table's operations.
TEST(OrlorunInputs, NearLinearMoleculesHaveThreeNMinusFiveModesInEveryMethod) {
  const std::string first =
      "10\noctatetrayne\n"
      "H -3.7186810345 3.3671566212 2.3177928185\nC -3.0059967225 2.7192961547 1.8752367944\n"
      "C -2.1953709090 1.9811912950 1.3741739626\nC -1.2750941271 1.1625907781 0.7917452899\n"
      "C -0.4606476219 0.4261144749 0.2885957287\nC 0.4596411441 -0.4083486488 -0.2867216920\n"
      "C 1.2817258429 -1.1497701853 -0.7901203578\nC 2.1887964265 -1.9886066465 -1.3681764711\n"
      "C 3.0171316063 -2.7190257343 -1.8735909675\nH 3.7318522350 -3.3667663526 -2.3266156762\n";
  const std::string second =
      "10\noctatetrayne\n"
      "H -2.8950643093 3.6149026575 3.0172513362\nC -2.3435897848 2.9381966290 2.4393442568\n"
      "C -1.7038484353 2.1424335340 1.7752761647\nC -0.9890858877 1.2333086410 1.0291002744\n"
      "C -0.3523526599 0.4465050506 0.3800073148\nC 0.3657332508 -0.4501302270 -0.3786965167\n"
      "C 0.9998721674 -1.2387552220 -1.0306188252\nC 1.7117943968 -2.1310587002 -1.7756853868\n"
      "C 2.3408971931 -2.9208504395 -2.4431857038\nH 2.8876660500 -3.6232826466 -3.0215450948\n";
  const std::string dir = Workspace("orlorun-near-linear", {{"first.xyz", first}, {"second.xyz", second}});
  for (const char *file : {"first.xyz", "second.xyz"})
    for (const char *method : {"MM2", "AM1"}) {
      SCOPED_TRACE(std::string(method) + " " + file);
      const PersonOutcome r = RunAsPerson(std::string("--method ") + method + " --task vibrations " + file, dir);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(Has(r.out, "  25 modes (translations and rotations left out)")) << r.out;
      std::map<std::string, int> counts;
      std::istringstream labels(ModeLabels(r.out));
      for (std::string label; labels >> label;) ++counts[label];
      EXPECT_EQ(counts, (std::map<std::string, int>{{"pig", 8}, {"piu", 8}, {"sig", 5}, {"siu", 4}})) << r.out;
    }
}

// Water written in nanometres (O-H 0.0958) is 0.096 A long as read: warned of with each pair and
// its distance, on stderr, in the report and in the JSON; water in Angstrom is not.
TEST(OrlorunInputs, AtomsCloserThanHalfAnAngstromInTheInputAreWarnedOf) {
  const std::string dir = Workspace("orlorun-nm", {{"nm.xyz", "3\nwater in nm\nO 0 0 0\nH 0.0958 0 0\nH -0.024 0.093 0\n"},
                                                   {"a.xyz", "3\nwater\nO 0 0 0\nH 0.958 0 0\nH -0.24 0.93 0\n"}});
  const std::string warning =
      "atom collapse in the input geometry (atoms closer than 0.5 A): 1 O - 2 H 0.096 A, 1 O - 3 H 0.096 A, 2 H - 3 H "
      "0.152 A; is the file in Angstrom?";
  const PersonOutcome nm = RunAsPerson("--method AM1 nm.xyz", dir);
  EXPECT_EQ(nm.status, 0) << nm.err;
  EXPECT_TRUE(Has(nm.err, "orlorun: warning: " + warning + "\n")) << nm.err;
  EXPECT_TRUE(Has(nm.out, "\nWARNINGS\n  " + warning + "\n")) << nm.out;
  const PersonOutcome json = RunAsPerson("--method AM1 --json nm.xyz", dir);
  EXPECT_TRUE(Has(json.out, "\"warnings\": [\"" + warning + "\"")) << json.out;
  const PersonOutcome a = RunAsPerson("--method AM1 a.xyz", dir);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_FALSE(Has(a.err + a.out, "collapse")) << a.err << a.out;
}

// A file that cannot be read says why; --version names the version that the report and the JSON
// name too, with the time the job took.
TEST(OrlorunInputs, MissingFilesVersionAndTimeAreNamed) {
  const std::string dir = Workspace("orlorun-version", {{"h2.xyz", "2\nH2\nH 0 0 0\nH 0 0 0.68\n"}});
  const PersonOutcome missing = RunAsPerson("--method AM1 water.xyz", dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "orlorun: water.xyz: cannot be read: No such file or directory\n");

  const PersonOutcome version = RunAsPerson("--version", dir);
  EXPECT_EQ(version.status, 0);
  ASSERT_EQ(version.out.rfind("orlorun ", 0), 0u) << version.out;
  const std::string number = version.out.substr(8, version.out.find('\n') - 8);
  EXPECT_NE(number.find_first_of("0123456789"), std::string::npos) << version.out;

  const PersonOutcome report = RunAsPerson("--method AM1 h2.xyz", dir);
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_TRUE(Has(report.out, " s (wall clock), orlorun " + number + "\n")) << report.out;
  EXPECT_GE(NumberAfter(report.out, "\nJob time: "), 0.0) << report.out;
  const PersonOutcome json = RunAsPerson("--method AM1 --json h2.xyz", dir);
  EXPECT_TRUE(Has(json.out, "\"orlorun_version\": \"" + number + "\"")) << json.out;
  EXPECT_GE(NumberAfter(json.out, "\"job_seconds\": "), 0.0) << json.out;
}

// The project ships no ZINDO/1 table; a folder of the user's that holds one runs the method, and
// its values reach the job: another oxygen s level, another energy. Hydrogen carries a p
// exponent, which ZINDO/1's set-up asks for; the values are ZINDO/S-like, made up for the route.
TEST(OrlorunInputs, Zindo1RunsFromAParameterTableOfTheUsersOwn) {
  auto table = [](const std::string &oxygenS) {
    return "# a hand-made ZINDO/1 table for water\n"
           "Z\tsymbol\tzs\tzp\ths\thp\tbetas\tbetap\tf2pp\tg1sp\thc1\n"
           "1\tH\t1.2\t1.2\t13.06\t0\t12\t0\t0\t0\t1\n"
           "8\tO\t2.275\t2.275\t" + oxygenS + "\t15.88\t34\t34\t0.2537\t0.4342\t1\n";
  };
  const std::string water = "3\nwater\nO 0 0 0\nH 0.958 0 0\nH -0.24 0.93 0\n";
  const std::string dir = Workspace("orlorun-zindo1", {{"water.xyz", water}});
  std::filesystem::create_directory(dir + "/mine");
  std::filesystem::create_directory(dir + "/deeper");
  std::ofstream(dir + "/mine/zindo1.tsv") << table("32.49");
  std::ofstream(dir + "/deeper/zindo1.tsv") << table("34.49");

  const PersonOutcome shipped = RunAsPerson("--method ZINDO/1 water.xyz", dir);
  EXPECT_EQ(shipped.status, 2);
  EXPECT_TRUE(Has(shipped.err, "ZINDO1 needs a ZINDO/1 parameter table, which the project does not ship")) << shipped.err;

  const PersonOutcome mine = RunAsPerson("--method ZINDO/1 --params mine --json water.xyz", dir);
  ASSERT_EQ(mine.status, 0) << mine.err << mine.out;
  const PersonOutcome deeper = RunAsPerson("--method ZINDO/1 --params deeper --json water.xyz", dir);
  ASSERT_EQ(deeper.status, 0) << deeper.err;
  const double e1 = NumberAfter(mine.out, "\"total_energy\": "), e2 = NumberAfter(deeper.out, "\"total_energy\": ");
  ASSERT_TRUE(std::isfinite(e1) && std::isfinite(e2)) << mine.out;
  EXPECT_GT(std::fabs(e2 - e1), 1.0) << mine.out << deeper.out;
}
