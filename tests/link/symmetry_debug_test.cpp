// The debug lines of the point-group search, the group table and the labelling, through real
// jobs at debug level 1: their texts, their order, and their formats (each line must be its
// format applied to the values read back from it).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct Lines {
  std::vector<std::string> all;    // debug and log texts in the order they came
  std::vector<std::string> debug;  // the debug texts alone
};

Lines RunDebugJob(const std::string &method, const std::string &molecule, bool vibrations, const std::string &tag) {
  frontend::JobRequest req =
      RequestFor(method, std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + molecule + ".xyz");
  if (vibrations) req.task = "vibrations";
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.debugWord = frontend::DebugWord(1, 0, 0);
  job.quantum.PrintLevel = 1;  // the matrices go to the log
  if (vibrations) job.quantum.fRecalculate = 1;
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir(tag);
  o.timeoutSeconds = 300;
  frontend::PrepareRun(req, o);
  const frontend::RunResult r = frontend::Run(o, frontend::ScriptOf(job));
  EXPECT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  Lines out;
  for (const frontend::Message &m : r.messages) {
    if (m.type != MSG_DEBUG && m.type != MSG_LOG) continue;
    out.all.push_back(m.Text());
    if (m.type == MSG_DEBUG) out.debug.push_back(m.Text());
  }
  return out;
}

// Splits a printf format into literal text and conversions (%d, %Nd, %N.Mf, %s, %.Ns).
struct Piece {
  bool conversion;
  std::string text;  // the literal, or the whole conversion
  char kind;         // d, f or s
};
std::vector<Piece> Pieces(const std::string &fmt) {
  std::vector<Piece> out;
  std::string lit;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      lit += fmt[i];
      continue;
    }
    size_t j = i + 1;
    while (j < fmt.size() && (std::isdigit(static_cast<unsigned char>(fmt[j])) || fmt[j] == '.')) ++j;
    if (!lit.empty()) out.push_back({false, lit, 0}), lit.clear();
    out.push_back({true, fmt.substr(i, j - i + 1), fmt[j]});
    i = j;
  }
  if (!lit.empty()) out.push_back({false, lit, 0});
  return out;
}

// A number of exactly L characters, a sign counted in L: an integer (M < 0) or M decimals.
std::string NumberOf(int L, int M) {
  const int I = M < 0 ? L : L - M - 1;  // the integer part with its sign
  if (I < 1) return "(?!)";
  std::string out = "(?:[0-9]{" + std::to_string(I) + "}";
  if (I > 1) out += "|-[0-9]{" + std::to_string(I - 1) + "}";
  out += ")";
  if (M >= 0) out += "\\.[0-9]{" + std::to_string(M) + "}";
  return out;
}

// One numeric conversion (%Nd, %N.Mf): right-aligned in its width with blanks, or wider
// without them.
std::string FieldPattern(const std::string &conv, char kind) {
  const int width = std::atoi(conv.c_str() + 1);
  const size_t dot = conv.find('.');
  const int M = kind == 'd' ? -1 : dot == std::string::npos ? 6 : std::atoi(conv.c_str() + dot + 1);
  std::string out = "(";
  for (int L = 1; L < width; ++L) out += std::string(static_cast<size_t>(width - L), ' ') + NumberOf(L, M) + "|";
  return out + "-?[0-9]+" + (M >= 0 ? "\\.[0-9]{" + std::to_string(M) + "}" : "") + ")";
}

// Whether text is fmt applied to some values: the values are read back with a pattern made from
// the format, then formatted again conversion by conversion; the result must be text itself.
bool Fits(const std::string &text, const std::string &fmt) {
  const std::vector<Piece> pieces = Pieces(fmt);
  if (!pieces.empty() && !pieces[0].conversion && text.rfind(pieces[0].text, 0) != 0) return false;
  static std::map<std::string, std::regex> compiled;
  auto found = compiled.find(fmt);
  if (found == compiled.end()) {
    std::string pattern;
    for (const Piece &p : pieces) {
      if (!p.conversion) {
        for (char c : p.text) pattern += std::string(std::strchr("\\^$.|?*+()[]{}", c) && c ? "\\" : "") + c;
      } else if (p.kind == 'd' || p.kind == 'f') {
        pattern += FieldPattern(p.text, p.kind);
      } else {
        pattern += "([^\\n]*?)";
      }
    }
    found = compiled.emplace(fmt, std::regex(pattern)).first;
  }
  std::smatch m;
  if (!std::regex_match(text, m, found->second)) return false;
  std::string again;
  size_t group = 1;
  for (const Piece &p : pieces) {
    if (!p.conversion) {
      again += p.text;
      continue;
    }
    char buf[256];
    const std::string v = m[group++].str();
    if (p.kind == 'd') std::snprintf(buf, sizeof buf, p.text.c_str(), std::atoi(v.c_str()));
    else if (p.kind == 'f') std::snprintf(buf, sizeof buf, p.text.c_str(), std::atof(v.c_str()));
    else std::snprintf(buf, sizeof buf, p.text.c_str(), v.c_str());
    again += buf;
  }
  return again == text;
}

// One expected line: its format, the exact text when it is known, and whether it must be the
// very next line after the one before (else any number of other lines may come between).
struct Want {
  std::string fmt;
  std::string exact;
  bool next = false;
};

// Every wanted line in order within lines, starting at from; returns the index after the last.
size_t ExpectInOrder(const std::vector<std::string> &lines, const std::vector<Want> &wants, size_t from = 0) {
  size_t at = from;
  for (const Want &w : wants) {
    auto fits = [&](const std::string &t) { return (w.exact.empty() || t == w.exact) && Fits(t, w.fmt); };
    if (w.next) {
      if (at >= lines.size() || !fits(lines[at])) {
        ADD_FAILURE() << "wanted next: \"" << (w.exact.empty() ? w.fmt : w.exact) << "\" got \""
                      << (at < lines.size() ? lines[at] : "<end>") << "\"";
        return lines.size();
      }
      ++at;
      continue;
    }
    while (at < lines.size() && !fits(lines[at])) ++at;
    if (at == lines.size()) {
      ADD_FAILURE() << "missing after line " << from << ": \"" << (w.exact.empty() ? w.fmt : w.exact) << "\"";
      return at;
    }
    from = ++at;
  }
  return at;
}

Want Next(const std::string &fmt, const std::string &exact = "") { return {fmt, exact, true}; }
Want Later(const std::string &fmt, const std::string &exact = "") { return {fmt, exact, false}; }

size_t Count(const std::vector<std::string> &lines, const std::string &fmt) {
  size_t n = 0;
  for (const std::string &t : lines) n += Fits(t, fmt);
  return n;
}

TEST(SymmetryDebugFormat, TheCheckerTellsFormatsApart) {
  EXPECT_TRUE(Fits("i =   1  type = 100", "i = %3d  type = %2d"));
  EXPECT_FALSE(Fits("i =  1  type = 100", "i = %3d  type = %2d"));  // a field narrower than its width
  EXPECT_TRUE(Fits("tbl=     -1.0000000", "tbl=%15.7f"));
  EXPECT_FALSE(Fits("tbl=   -1.00000000", "tbl=%15.7f"));  // another precision
  EXPECT_TRUE(Fits("Symmetry = 2 b2  ", "Symmetry = %d %.4s"));
}

// The labelling driver of AM1 water's vibrational analysis: the SCF's call labels the group and
// the orbitals, the analysis's call the modes with the list kept from the SCF. Water's group,
// its orbitals 2a1 1b2 3a1 1b1 | 4a1 2b2 and its modes a1 (bend), b2, a1 (AM1 puts the
// antisymmetric stretch below the symmetric one, as MOPAC does) are known without the code.
TEST(SymmetryDebug, LabellingDriverLines) {
  const Lines l = RunDebugJob("AM1", "water", true, "symdbg_driver");
  std::vector<std::string> driver;
  const char *orbital = "      Orbital = %3d   Symmetry = %d %.4s";
  const char *mode = "      Normal Mode = %3d   Symmetry = %d %.4s";
  const char *code = "i = %3d  type = %2d";
  for (const std::string &t : l.debug)
    for (const char *start : {"Got in S", "Got in O", "Got in V", "       ****", "Error code", "     ******", code, orbital,
                              mode})
      if (t.rfind(start, 0) == 0 || Fits(t, start)) driver.push_back(t);
  ExpectInOrder(driver, {
      Next("Got in SymmetrizeMolOrbsVibs with flags %d %d %d %d %d", "Got in SymmetrizeMolOrbsVibs with flags 1 1 0 1 0"),
      Next("       **********  Point Group:  %s  **********", "       **********  Point Group:  C2V  **********"),
      Next("Error code MolsSymm = %3d.", "Error code MolsSymm =   0."),
      Next("Got in OrbsSymm."),
      Next(code, "i =   1  type = 100"), Next(code, "i =   2  type = 101"), Next(code, "i =   3  type = 102"),
      Next(code, "i =   4  type = 103"), Next(code, "i =   5  type = 200"), Next(code, "i =   6  type = 300"),
      Next("     ******  Orbital Symmetries ******"),
      Next(orbital, "      Orbital =   1   Symmetry = 1 a1  "), Next(orbital, "      Orbital =   2   Symmetry = 1 b2  "),
      Next(orbital, "      Orbital =   3   Symmetry = 2 a1  "), Next(orbital, "      Orbital =   4   Symmetry = 1 b1  "),
      Next(orbital, "      Orbital =   5   Symmetry = 3 a1  "), Next(orbital, "      Orbital =   6   Symmetry = 2 b2  "),
      Next("Error code in OrbsSymm = %3d", "Error code in OrbsSymm =   0"),
      Next("Got in SymmetrizeMolOrbsVibs with flags %d %d %d %d %d", "Got in SymmetrizeMolOrbsVibs with flags 0 0 1 0 1"),
      Next("Got in VibsSymm."),
      Next("     ******  Vibration Normal-Mode Symmetries ******"),
      // mode labels are stored reversed: "  1a" is a1
      Next(mode, "      Normal Mode =   1   Symmetry = 1   1a"), Next(mode, "      Normal Mode =   2   Symmetry = 1   2b"),
      Next(mode, "      Normal Mode =   3   Symmetry = 2   1a"),
      Next("Error code in VibsSymm = %3d.", "Error code in VibsSymm =   0."),
  });
}

// The point-group search and the group table of a symmetric top (ammonia, C3v) and a spherical
// top (methane, Td): the operation matrices, the frame, the placement steps, the element mask
// with its twenty flags, the selected group's classes and characters and the class operations.
TEST(SymmetryDebug, SearchAndTableLines) {
  const char *generate = "GenerateOperationMatrix:  iOper = %3d  iPlace = %3d";
  const char *check = "CheckSymmetricOperation:  iOper = %3d  iResult = %3d  iEqual = %3d";
  const char *flags = " %3d %3d %3d %3d %3d";
  const char *row = " %s %10d %10d %10d %10d %10d %10d";
  const char *characters = " %15.7f %15.7f %15.7f %15.7f %15.7f %15.7f";
  const char *frame = "%15.7f  %15.7f  %15.7f\n%15.7f  %15.7f  %15.7f\n%15.7f  %15.7f  %15.7f";
  const char *align = "Got in AlignMolecularAxes:\nNew Coordinates:";
  const char *atom = " Atom %2d:  %15.7f  %15.7f  %15.7f";
  // One line of six characters, the rest of the twelve zero.
  auto chars = [&](double a, double b, double c) {
    char t[128];
    std::snprintf(t, sizeof t, characters, a, b, c, 0.0, 0.0, 0.0);
    return Next(characters, t);
  };
  const Want zeros = chars(0, 0, 0);

  // Ammonia: the twenty candidates in their own slots, the frame of the second moments, C3 on z
  // and the reference pair, then mask 144 (slots 5 and 8) and group 17 with the classes
  // E, 2 C3 (code 3140208: slot 8, type 4, axis 31), 3 sigma (20305).
  {
    const Lines l = RunDebugJob("AM1", "ammonia", false, "symdbg_nh3");
    std::vector<Want> wants;
    for (int k = 1; k <= 20; ++k) {
      char t[80];
      std::snprintf(t, sizeof t, generate, k, k);
      wants.push_back(Later(generate, t));
    }
    const std::vector<Want> rest = {
        Later("Inertia Moment Matrix:"), Next(frame), Next("sweep = %d"),
        Next("Eigenvectors of the Inertia Moment Matrix"), Later("Eigenvectors of the Inertia Moment Matrix"),
        Later("Eigenvectors of Inertia Moment Matrix:"), Next(frame),
        Next("Planar %3d %3d %3d  eig %15.7f %15.7f %15.7f"), Next(align), Next(atom, ""), Next(atom), Next(atom),
        Next(atom), Next("Transformation Matrix:"), Next(frame),
        Later(check), Later("i,j=%3d %3d  help=%15.7f %15.7f  sina=%15.7f %15.7f"),
        Later("SearchPointGroup: ncode = %3d", "SearchPointGroup: ncode = 144"),
        Next(flags, "   0   0   0   0   1"), Next(flags, "   0   0   1   0   0"), Next(flags, "   0   0   0   0   0"),
        Next(flags, "   0   0   0   0   0"),
        Later("InitializePointGroups: iGroup = %d %s", "InitializePointGroups: iGroup = 17 C3V "),
        Next(row, " A1            1          0          0          0          0          0"),
        Next(row, " A2            2          8          4         31          0          0"),
        Next(row, " E             3          5          2          0          0          0"),
        // characters class by class: E (1, 1, 2), C3 (1, 1, -1), sigma (1, -1, 0)
        chars(1, 1, 2), zeros, chars(1, 1, -1), zeros, chars(1, -1, 0), zeros,
        Later(generate, "GenerateOperationMatrix:  iOper =   8  iPlace =   2"),
        Later(generate, "GenerateOperationMatrix:  iOper =   5  iPlace =   3"),
        Later(check, ""), Later(check),
        Later("FormOperationMatrices"),
        // the C3 leaves N in place, each plane N and one H
        Next(row, " A1            1          0          0          0          0          0"),
        Next(row, " A2            2          8          4         31          1          0"),
        Next(row, " E             3          5          2          0          2          0"),
        Next(row, "           0          0          0          0          0          0"),
    };
    wants.insert(wants.end(), rest.begin(), rest.end());
    ExpectInOrder(l.all, wants);
    EXPECT_EQ(Count(l.debug, "Got in CubicSymmetry with jump = %3d"), 0u);
  }
  // Methane: both stages of the spherical top, mask 270516 (slots 3, 5, 6, 8, 14, 19), group 39.
  {
    const Lines l = RunDebugJob("AM1", "methane", false, "symdbg_ch4");
    ExpectInOrder(l.debug, {
        Later("Planar %3d %3d %3d  eig %15.7f %15.7f %15.7f"),
        Later("Got in CubicSymmetry with jump = %3d", "Got in CubicSymmetry with jump =   1"),
        Later("i,j=%3d %3d  help=%15.7f %15.7f  sina=%15.7f %15.7f"),
        Later("Got in CubicSymmetry with jump = %3d", "Got in CubicSymmetry with jump =   2"),
        Later("SearchPointGroup: ncode = %3d", "SearchPointGroup: ncode = 270516"),
        Next(flags, "   0   0   1   0   1"), Next(flags, "   1   0   1   0   0"), Next(flags, "   0   0   0   1   0"),
        Next(flags, "   0   0   0   1   0"),
        Later("InitializePointGroups: iGroup = %d %s", "InitializePointGroups: iGroup = 39 TD  "),
    });
  }
}

// The characters and the labelling runs of MNDO/d hydrogen sulfide (C2v, d shell on S): the d
// transformation of the frame and of each class once per labelling run, with the class
// matrices of a d shell known by hand (in the final frame: C2 about z, reflections in xz and
// yz), each orbital's character under each class and the running sums that choose its label.
TEST(SymmetryDebug, CharacterAndLabelLines) {
  const Lines l = RunDebugJob("MNDOD", "hydrogen_sulfide", true, "symdbg_h2s");
  const char *dline = "FormDTransMatrix:  iOper = %3d  and Transformation Matrix (d-orbs)";
  const char *chatbl = "chatbl: i=%3d  j=%3d  map=%3d  tbl=%15.7f";
  const char *checkl = "check: orb=%3d  rep=%3d  op=%3d  check=%10.6f  tbl=%10.6f %16.6f";
  const char *orbital = "OrbitalCharacter: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d";
  const char *vibration = "Vibration: c1 = %15.7f  c2 = %15.7f  c/c = %15.7f  ioper = %3d";
  // d functions z2, xz, yz, x2-y2, xy: their signs under C2(z), sigma(xz), sigma(yz).
  const double diag[3][5] = {{1, -1, -1, 1, 1}, {1, 1, -1, 1, -1}, {1, -1, 1, 1, -1}};
  std::vector<int> seen;
  for (size_t i = 0; i < l.all.size(); ++i) {
    int k = 0;
    if (!Fits(l.all[i], dline) || std::sscanf(l.all[i].c_str(), "FormDTransMatrix:  iOper = %d", &k) != 1) continue;
    seen.push_back(k);
    if (k < 2 || k > 4) continue;
    ASSERT_LT(i + 8, l.all.size());
    for (int r = 0; r < 5; ++r) {  // after the 3x3 operation, the 5x5 matrix row by row
      double v[5];
      ASSERT_EQ(std::sscanf(l.all[i + 4 + r].c_str(), "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]), 5)
          << l.all[i + 4 + r];
      for (int c = 0; c < 5; ++c) EXPECT_NEAR(v[c], r == c ? diag[k - 2][r] : 0.0, 1e-6) << "class " << k;
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));  // built once, in the orbital run only

  // Each orbital's character under class c is added to sum c - 1 at once: for a run of one
  // orbital the sum is that character. The sums are then compared with the table, one "check"
  // line per comparison, and every orbital and mode is labelled.
  size_t orbitals = 0, vibrations = 0;
  for (size_t i = 0; i + 1 < l.debug.size(); ++i) {
    const bool o = Fits(l.debug[i], orbital), v = Fits(l.debug[i], vibration);
    if (!o && !v) continue;
    (o ? orbitals : vibrations)++;
    double c1, c2, chi, sum;
    int op, pos, j, map;
    std::sscanf(l.debug[i].c_str() + l.debug[i].find("c1 ="), "c1 = %lf  c2 = %lf  c/c = %lf  ioper = %d", &c1, &c2,
                &chi, &op);
    EXPECT_NEAR(chi, c2 / c1, 1e-6) << l.debug[i];
    ASSERT_TRUE(Fits(l.debug[i + 1], chatbl)) << l.debug[i + 1];
    std::sscanf(l.debug[i + 1].c_str(), "chatbl: i=%d  j=%d  map=%d  tbl=%lf", &pos, &j, &map, &sum);
    EXPECT_EQ(j, op - 1);
    EXPECT_NEAR(sum, chi, 1e-6) << l.debug[i + 1];  // C2v has no degenerate sets: every run is one orbital
  }
  EXPECT_EQ(orbitals, 11u * 3u);  // 11 orbitals (9 on S), three classes beyond E
  EXPECT_EQ(vibrations, 3u * 3u);
  EXPECT_GE(Count(l.debug, checkl), 11u * 4u);
  ExpectInOrder(l.debug, {Later(checkl), Later("iError = %d in SearchOrbitalSymm.", "iError = 0 in SearchOrbitalSymm."),
                          Later(vibration), Later(checkl),
                          Later("iError = %d in SearchVibrationSymm.", "iError = 0 in SearchVibrationSymm.")});
}

}  // namespace
