/*
 * Turns a method's tab-separated parameter files into the flat tables and element pairs the back
 * ends use, and finds the folder those files sit in. Loading picks a file stem from the method
 * code, zero-fills the tables, then resolves the header into one table and slot per column before
 * the rows are read, so each value is stored by plain indexing. The line and column numbers met on
 * the way are kept as sources, so that later messages can point into the file. What is malformed
 * throws std::runtime_error, and nothing is returned half filled.
 */
#include "frontend/params_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "frontend/bounded_file.hpp"

namespace frontend {

namespace {

// A name's position in these lists is its slot in the table's rows, so "beta" is slot 6.
// Reordering a list moves values to other slots; adding a name also means changing the counts in
// FindColumn and the widths in LoadParameterFile.
const char *const kCindoNames[12] = {"hs", "hp", "hd", "xs", "xp", "xd", "beta", "g1", "g2", "eisolCNDO", "eisolINDO", "h"};
const char *const kNddoNames[25] = {"Uss", "Upp", "Udd", "betaS", "betaP", "betaD", "zetaS", "zetaP", "zetaD",
                                    "alpha", "EISOL", "EHEAT", "Gss", "Gsp", "Gpp", "Gp2", "Hsp", "F0sdPM3",
                                    "G2sdPM3", "Gdd", "chargeSepSP", "chargeSepPP", "halfInvRhoMono",
                                    "halfInvRhoDip", "halfInvRhoQuad"};
const char *const kZindoNames[32] = {"zs",   "zp",   "zd",   "hs",   "hp",  "hd",  "betas", "betap",
                                     "betad", "zd1", "cd1",  "zd2",  "cd2", "f2pp", "g1sp", "f2pd",
                                     "f2dd", "f4dd", "g1pd", "g2sd", "g3pd", "eisol", "eheat", "hs2",
                                     "hp2",  "hd2",  "hs3",  "hp3",  "hd3", "hc1",  "hc2",  "hc3"};
const char *const kZindosNames[3] = {"gass", "gasd", "gadd"};

using TableMember = std::vector<double> ParameterTables::*;

// Where a column's values go: a table and a slot of its rows.
struct Target {
  // A null table marks a column that stores nothing.
  TableMember table = nullptr;
  int width = 0;
  int slot = 0;
};

// Resolves a column name under the lists that the method code allows; the first mask that matches
// decides, so a name from another method's list is not found. An unknown name gives an empty
// Target, which ReadElementFile turns into an error.
Target FindColumn(const std::string &name, int code) {
  auto in = [&](const char *const *names, int n, TableMember table) -> Target {
    for (int k = 0; k < n; ++k)
      if (name == names[k]) return {table, n, k};
    return {};
  };
  Target f;
  if (InMask(kCindoMask, code)) return in(kCindoNames, 12, &ParameterTables::cindo);
  if (InMask(kZindoMask, code)) {
    if ((f = in(kZindoNames, 32, &ParameterTables::zindo)).table) return f;
    return in(kZindosNames, 3, &ParameterTables::zindos);
  }
  if ((f = in(kNddoNames, 25, &ParameterTables::kelvo)).table) return f;
  // These three names share slots with chargeSepSP, chargeSepPP and halfInvRhoDip in the list
  // above.
  if (name == "ionS3") return {&ParameterTables::kelvo, 25, 20};
  if (name == "ionP3") return {&ParameterTables::kelvo, 25, 21};
  if (name == "gammaMINDO3") return {&ParameterTables::kelvo, 25, 23};
  if (name.size() >= 2 && (name[0] == 'K' || name[0] == 'L' || name[0] == 'M')) {
    const std::string digits = name.substr(1);
    // At most two digits reach atoi, so it cannot overflow. K, L and M each take ten slots of a
    // 30-wide row: "L3" goes to slot 10 + 3 - 1 = 12, while "K0" and "K11" match nothing.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int k = std::atoi(digits.c_str());
      if (k >= 1 && k <= 10) return {&ParameterTables::am1, 30, (name[0] == 'K' ? 0 : name[0] == 'L' ? 10 : 20) + k - 1};
    }
  }
  return {};
}

// An empty cell between tabs is kept, but getline yields none after a final tab: "a\t\tb" gives
// three cells and "a\tb\t" two. A row whose last cell is left empty therefore fails the callers'
// column count.
std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) {
    if (!cell.empty() && cell.back() == '\r') cell.pop_back();
    out.push_back(cell);
  }
  return out;
}

// A cell's value; `where` is "FILE:LINE" and `column` names the cell's column.
double Number(const std::string &text, const std::string &where, const std::string &column) {
  char *end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The empty test is needed because strtod stops at the terminator of an empty string, which
  // would pass as 0. Anything left after the number, even a blank, is refused.
  if (text.empty() || *end != 0) throw std::runtime_error(where + ": " + column + ": '" + text + "' is not a number");
  // strtod accepts "inf" and "nan" and turns "1e999" into infinity, so these are caught here.
  if (!std::isfinite(v)) throw std::runtime_error(where + ": " + column + ": '" + text + "' is no finite number");
  return v;
}

std::string ColumnName(const std::vector<std::string> &header, size_t c) {
  return "column " + std::to_string(c + 1) + " ('" + header[c] + "')";
}

// Refuses a header that names a column twice: the later one would silently win.
void RefuseRepeatedColumns(const std::vector<std::string> &header, const std::string &where) {
  for (size_t c = 0; c < header.size(); ++c)
    for (size_t k = 0; k < c; ++k)
      if (header[k] == header[c])
        throw std::runtime_error(where + ": the header names the column '" + header[c] + "' twice (columns " + std::to_string(k + 1) +
                                 " and " + std::to_string(c + 1) + "); remove one");
}

// The non-comment lines of a file with their line numbers.
std::vector<std::pair<int, std::vector<std::string>>> ReadTable(const std::string &path) {
  std::istringstream f(ReadRegularFile(path, kMaxParameterTableBytes, "a parameter file"));
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  std::string line;
  // Skipped lines are counted too, so n is the line number an editor shows.
  for (int n = 1; std::getline(f, line); ++n) {
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    rows.emplace_back(n, SplitTabs(line));
  }
  // Callers take rows.front() as the header without a test of their own, and rely on this.
  if (rows.empty()) throw std::runtime_error(path + ": no column names");
  return rows;
}

int ColumnOf(const std::vector<std::string> &header, const std::string &name, const std::string &path) {
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  throw std::runtime_error(path + ": no column '" + name + "'");
}

// Needs the tables already sized, since it writes by index and never grows them. Slots without a
// column and elements without a row keep the zeros set by LoadParameterFile.
void ReadElementFile(const std::string &path, int code, ParameterTables &t, ParameterSources &sources) {
  auto rows = ReadTable(path);
  const std::vector<std::string> &header = rows.front().second;
  sources.file = path;
  sources.headerLine = rows.front().first;
  sources.rowLine.assign(106, 0);
  RefuseRepeatedColumns(header, path + ":" + std::to_string(rows.front().first));
  const int zCol = ColumnOf(header, "Z", path);
  std::vector<Target> targets(header.size());
  for (size_t c = 0; c < header.size(); ++c) {
    // Z and symbol keep an empty Target, so the value loop passes over them and a symbol's text is
    // never parsed as a number.
    if (static_cast<int>(c) == zCol || header[c] == "symbol") continue;
    targets[c] = FindColumn(header[c], code);
    if (!targets[c].table)
      throw std::runtime_error(path + ": the column '" + header[c] + "' is no parameter of this method");
    sources.columns.push_back({header[c], static_cast<int>(c) + 1, targets[c].table, targets[c].slot});
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::string where = path + ":" + std::to_string(rows[r].first);
    const std::vector<std::string> &cells = rows[r].second;
    // Checked before any cell is used, because the cells are indexed by header positions.
    if (cells.size() != header.size()) throw std::runtime_error(where + ": " + std::to_string(cells.size()) +
                                                                " columns, the header names " + std::to_string(header.size()));
    const size_t zc = static_cast<size_t>(zCol);
    const double z = Number(cells[zc], where, ColumnName(header, zc));
    if (z != static_cast<int>(z) || z < 1 || z > 105) throw std::runtime_error(where + ": no element " + cells[zc]);
    const int row = static_cast<int>(z) - 1;
    // A reference into rowLine: 0 means the element has not been seen yet, and the assignment
    // below records its line.
    int &line = sources.rowLine[static_cast<size_t>(z)];
    if (line != 0)
      throw std::runtime_error(where + ": a second row for element " + cells[zc] + ", whose row is line " + std::to_string(line) +
                               "; remove one");
    line = rows[r].first;
    for (size_t c = 0; c < cells.size(); ++c) {
      const Target &tg = targets[c];
      if (!tg.table) continue;
      const double v = Number(cells[c], where, ColumnName(header, c));
      std::vector<double> &table = t.*tg.table;
      // For Z = 6 and slot 9 of a 25-wide table, the value goes to 5 * 25 + 9 = 134 and its copy
      // to 110 * 25 + 9 = 2759. Z = 105 reaches row 209, so PARAM_SLOTS must be at least 210.
      table[static_cast<size_t>(row * tg.width + tg.slot)] = v;
      table[static_cast<size_t>((row + 105) * tg.width + tg.slot)] = v;  // its capping variant
    }
  }
}

// Appends four entries per row: 1 and 6 give (1, 6), (1, -6), (-1, 6) and (-1, -6), all with the
// same alpha and beta. Columns other than the four looked up here are accepted and ignored, unlike
// in the element file.
void ReadPairFile(const std::string &path, std::vector<Mindo3Pair> &pairs) {
  auto rows = ReadTable(path);
  const std::vector<std::string> &header = rows.front().second;
  const int ca = ColumnOf(header, "Z_A", path), cb = ColumnOf(header, "Z_B", path);
  const int cal = ColumnOf(header, "alpha", path), cbe = ColumnOf(header, "beta", path);
  RefuseRepeatedColumns(header, path + ":" + std::to_string(rows.front().first));
  std::vector<std::pair<std::pair<double, double>, int>> seen;  // each pair, lower number first, and its line
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::string where = path + ":" + std::to_string(rows[r].first);
    const std::vector<std::string> &cells = rows[r].second;
    if (cells.size() != header.size()) throw std::runtime_error(where + ": wrong number of columns");
    auto cell = [&](int c) { return Number(cells[static_cast<size_t>(c)], where, ColumnName(header, static_cast<size_t>(c))); };
    Mindo3Pair p{cell(ca), cell(cb), cell(cal), cell(cbe)};
    // Negative numbers are refused in the file because the capping variants are generated below.
    if (Mindo3Slot(p.za) == 0 || Mindo3Slot(p.zb) == 0 || p.za < 0 || p.zb < 0)
      throw std::runtime_error(where + ": no element pair");
    // Ordering the two numbers makes 6-1 and 1-6 the same pair, so giving both is refused.
    const std::pair<double, double> key{std::min(p.za, p.zb), std::max(p.za, p.zb)};
    for (const auto &[other, line] : seen)
      if (other == key)
        throw std::runtime_error(where + ": a second row for the element pair " + cells[static_cast<size_t>(ca)] + "-" +
                                 cells[static_cast<size_t>(cb)] + ", whose row is line " + std::to_string(line) + "; remove one");
    seen.push_back({key, rows[r].first});
    // The element pair and its variants with capping atoms (negative atomic numbers).
    for (int sa : {1, -1})
      for (int sb : {1, -1}) pairs.push_back({sa * p.za, sb * p.zb, p.alpha, p.beta});
  }
}

}  // namespace

// The pointer leads into columns, so it holds only while this object lives and that vector is
// unchanged.
const ParameterSources::Column *ParameterSources::ColumnOf(std::vector<double> ParameterTables::*table, int slot) const {
  for (const Column &c : columns)
    if (c.table == table && c.slot == slot) return &c;
  return nullptr;
}

// The names must match the files on disc. The empty string for an unknown code is what
// LoadParameters tests for.
std::string ParameterFileStem(int code) {
  switch (code) {
    case 1: return "cndo2";
    case 2: return "indo";
    case 3: return "mindo3";
    case 4: return "mndo";
    case 5: return "am1";
    case 6: return "rm1";
    case 7: return "pm3";
    case 8: return "zindo1";
    case 9: return "zindos";
    case 10: return "mndod";
    default: return "";
  }
}

// The code chooses the accepted columns and whether a pair file is read; the stem only chooses the
// file names.
MethodParameters LoadParameterFile(const std::string &dir, const std::string &stem, int code) {
  MethodParameters m;
  ParameterTables &t = m.tables;
  // Every table gets its full size whatever the method, so unused ones are zeros rather than
  // empty.
  auto zero = [](std::vector<double> &v, int width) { v.assign(static_cast<size_t>(PARAM_SLOTS) * width, 0.0); };
  zero(t.cindo, 12);
  zero(t.kelvo, 25);
  zero(t.am1, 30);
  zero(t.zindo, 32);
  zero(t.zindos, 3);
  ReadElementFile(dir + "/" + stem + ".tsv", code, t, m.sources);
  if (code == 3) ReadPairFile(dir + "/" + stem + "-pairs.tsv", m.pairs);
  return m;
}

MethodParameters LoadParameters(const std::string &dir, int code) {
  const std::string stem = ParameterFileStem(code);
  if (stem.empty()) throw std::runtime_error("no parameters for method code " + std::to_string(code) + " in " + dir);
  return LoadParameterFile(dir, stem, code);
}

namespace {

// The README is the marker of a real data folder: without it the folder is passed over, even if
// its tables are there. The error_code overload makes a path that cannot be examined count as
// false instead of throwing.
bool HoldsParameters(const std::filesystem::path &dataDir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dataDir / "parameters" / "README.md", ec);
}

}  // namespace

// Where the programs are installed (cmake --install), the data sits in share/quenvale/data beside
// bin/; in a build tree it is the source tree's data/ above the program or, for a build directory
// elsewhere, the source tree the programs were built from.
std::string DefaultDataDir() {
  namespace fs = std::filesystem;
  // An empty variable counts as unset. A given folder is taken without checking its contents, and
  // a relative one is resolved against the current directory.
  if (const char *env = std::getenv("ORLO_DATA"); env && *env) return fs::absolute(env).lexically_normal().string();
  char buf[4096];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    const fs::path self = fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
    if (HoldsParameters(self.parent_path() / "share" / "quenvale" / "data"))
      return (self.parent_path() / "share" / "quenvale" / "data").string();
    fs::path dir = self;
    // Tries the program's own folder and up to five above it: for /a/b/build/bin/prog, /a/b/data
    // is the third tried.
    for (int up = 0; up < 6 && !dir.empty(); ++up, dir = dir.parent_path()) {
      if (HoldsParameters(dir / "data")) return (dir / "data").string();
      // The root is its own parent, so without this the walk would test it again.
      if (dir == dir.parent_path()) break;
    }
  }
#ifdef ORLO_SOURCE_DATA_DIR
  if (HoldsParameters(ORLO_SOURCE_DATA_DIR)) return ORLO_SOURCE_DATA_DIR;
#endif
  // The last resort is returned unchecked, so a missing folder shows only when a file in it is
  // read.
  return fs::absolute("data").string();
}

// ORLO_PARAMS replaces the parameter folder alone; DefaultDataDir is not consulted then and its
// result does not change.
std::string DefaultParamsDir() {
  if (const char *env = std::getenv("ORLO_PARAMS"); env && *env) return std::filesystem::absolute(env).lexically_normal().string();
  return DefaultDataDir() + "/parameters";
}

}  // namespace frontend
