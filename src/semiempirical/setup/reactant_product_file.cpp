/*
 * Reads a text file that lists the same atoms twice, hands out the coordinates of the task's atoms
 * from both copies, and aligns two coordinate sets by shifting and turning them. Mlf takes the
 * file into memory, fills one copy after the other line by line, and picks atoms through
 * task->indexreal only once everything has parsed, so natoms, atom and task must be set before the
 * call. The key matchers go through Match and empty the line they use, so they can be tried in
 * turn on one buffer.
 */
#include "semiempirical/setup/reactant_product_file.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/util/files.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

constexpr const char *kFile = "rp.mlf";
constexpr int kLineBytes = 512;
constexpr long kMaxMlfBytes = 16L << 20;

// The position is the atomic number ("C" at 6, "Lr" at 103), so inserting or moving an entry
// renumbers those behind it.
const char *const kSymbols[] = {
    "Lp", "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br",
    "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",
    "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu",
    "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"};

template <class... A>
void Show(void (*sink)(const char *), const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  sink(debugbuff);
}

// The value as a word: leading and trailing white space dropped.
std::string Word(const char *value) {
  std::string w(value);
  while (!w.empty() && std::isspace(static_cast<unsigned char>(w.back()))) w.pop_back();
  size_t i = 0;
  while (i < w.size() && std::isspace(static_cast<unsigned char>(w[i]))) ++i;
  return w.substr(i);
}

bool OneOf(const std::string &w, std::initializer_list<const char *> words) {
  for (const char *x : words)
    if (stricmp(w.c_str(), x) == 0) return true;
  return false;
}

// One atom line of the file.
struct FileAtom {
  double x = 0, y = 0, z = 0;
};

}  // namespace

int AtnFromSz(const char *symbol, int line) {
  for (int z = 0; z < static_cast<int>(sizeof kSymbols / sizeof *kSymbols); ++z)
    if (stricmp(symbol, kSymbols[z]) == 0) return z;
  Show(WarningPrint, "Bad element in file %s (%s) at line %d", kFile, symbol, line);
  return -1;
}

int BTypeFromSz() { return 1; }

// The key is compared with its case, and only white space may stand between it and the equals
// sign: key "n" matches "n = 3" but not "nn = 3". The result points into line and keeps trailing
// white space; a missing value gives an empty string, not null.
char *Match(char *line, const char *key) {
  char *p = line;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const size_t n = std::strlen(key);
  if (std::strncmp(p, key, n) != 0) return nullptr;
  p += n;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p != '=') return nullptr;
  ++p;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// A word in neither list leaves *value as it was, yet the line still counts as used.
void MatchName(char *line, int *value, const char *key) {
  const char *v = Match(line, key);
  if (!v) return;
  const std::string w = Word(v);
  if (OneOf(w, {"1", "c", "cndo", "pelmo1"})) *value = 1;
  else if (OneOf(w, {"2", "i", "indo", "pelmo2"})) *value = 2;
  line[0] = 0;
  if (debug > 0) Show(DebugPrint, "%s = %s", key, *value == 1 ? "PELMO1" : "PELMO2");
}

void MatchBool(char *line, int *value, const char *key) {
  const char *v = Match(line, key);
  if (!v) return;
  const std::string w = Word(v);
  if (OneOf(w, {"1", "yes", "y", "true", "t"})) *value = 1;
  else if (OneOf(w, {"0", "no", "n", "false", "f"})) *value = 0;
  line[0] = 0;
  if (debug > 0) Show(DebugPrint, "%s = %s", key, *value ? "Yes" : "No");
}

// Unlike the word matchers, text that does not begin with a number stores 0 instead of keeping the
// old value.
void MatchInt(char *line, int *value, const char *key) {
  const char *v = Match(line, key);
  if (!v) return;
  *value = std::atoi(v);
  line[0] = 0;
  if (debug > 0) Show(DebugPrint, "%s = %d", key, *value);
}

void MatchReal(char *line, double *value, const char *key, double scale) {
  const char *v = Match(line, key);
  if (!v) return;
  *value = std::atof(v) * scale;
  line[0] = 0;
  if (debug > 0) Show(DebugPrint, " %s = %g", key, *value);
}

int Mlf(std::vector<double> &reactant, std::vector<double> &product) {
  szErrorFileGlobal = "mlf";
  if (natoms < 1) {
    ErrorPrint("There is no atom.");
    return 0;
  }
  // Read within a bound first: a device or FIFO under the name would never end.
  std::vector<unsigned char> bytes;
  BoundedRead got = BoundedRead::Failed;
  try {
    got = ReadBoundedFile(kFile, kMaxMlfBytes, bytes);
  } catch (const std::bad_alloc &) {
    _Error(kEmdSetupMemory);
  }
  if (got == BoundedRead::NotRegular || got == BoundedRead::TooLarge) {
    Show(ErrorPrint, "The file %s is not a regular file of at most %ld bytes; it is not read.", kFile, kMaxMlfBytes);
    return 0;
  }
  if (got == BoundedRead::Read && bytes.empty()) bytes.push_back('\n');  // fmemopen needs a byte
  // The stream reads straight from bytes, which must stay alive and unresized until fclose. An
  // empty file has become one blank line by now; it yields no atoms and fails at the final count.
  FILE *f = got == BoundedRead::Read ? fmemopen(bytes.data(), bytes.size(), "r") : nullptr;
  if (!f) {
    Show(ErrorPrint, "Cannot open file: %s", kFile);
    return 0;
  }
  std::vector<FileAtom> copies[2];
  std::vector<AtomRecord> records;
  // Room for all atoms is taken here, so the push_back calls in the loop need no allocation and
  // cannot throw while f is open.
  try {
    copies[0].reserve(static_cast<size_t>(natoms));
    copies[1].reserve(static_cast<size_t>(natoms));
    records.reserve(static_cast<size_t>(natoms));
  } catch (const std::bad_alloc &) {
    std::fclose(f);
    _Error(kEmdSetupMemory);
  }
  char line[kLineBytes];
  int lineNo = 0, molecule = 0, offset = 0, inCopy = 0;
  bool failed = false;
  while (!failed && std::fgets(line, sizeof line, f)) {
    ++lineNo;
    if (strnicmp(line, "mol", 3) == 0) {
      ++molecule;
      offset = inCopy;
      continue;
    }
    if (strnicmp(line, "atom", 4) != 0) continue;
    const int copy = copies[0].size() < static_cast<size_t>(natoms) ? 0 : 1;
    if (copy == 1 && copies[1].size() >= static_cast<size_t>(natoms)) {
      Show(ErrorPrint, "There are too many atoms in file %s", kFile);
      failed = true;
      break;
    }
    if (copy == 1 && copies[1].empty()) inCopy = 0, offset = 0;
    char keyword[8], name[8], element[8], type[8], flags[8];
    int number = 0, nbonds = 0, used = 0;
    double charge = 0;
    FileAtom xyz;
    // The final %n is not counted, hence 11 conversions. Widths of 7 leave room for the zero in
    // the 8-byte arrays. The length tests must come after the scan's result, since the arrays are
    // unset when it fails, and the bound on nbonds keeps the index into bonds below MAX_BONDS.
    if (std::sscanf(line, "%7s %d %7s %7s %7s %7s %lf %lf %lf %lf %d%n", keyword, &number, name, element, type, flags,
                    &charge, &xyz.x, &xyz.y, &xyz.z, &nbonds, &used) < 11 ||
        std::strlen(name) > 4 || std::strlen(element) > 3 || std::strlen(type) > 4 || std::strlen(flags) > 6 ||
        nbonds < 0 || nbonds > MAX_BONDS) {
      Show(ErrorPrint, "Bad record in file %s at line %d", kFile, number);
      failed = true;
      break;
    }
    AtomRecord r;
    r.number = inCopy;
    r.atnum = std::isdigit(static_cast<unsigned char>(element[0])) ? std::atoi(element) : AtnFromSz(element, lineNo);
    r.type = std::isdigit(static_cast<unsigned char>(type[0])) ? std::atoi(type) : BTypeFromSz();
    r.molecule = molecule;
    r.unselected = std::strchr(flags, 's') || std::strchr(flags, 'S') ? 0 : 1;
    r.charge = charge;
    r.nbonds = nbonds;
    const char *p = line + used;
    for (int k = 0; k < nbonds; ++k) {
      int neighbour = 0, n = 0;
      char order[4];
      // n is the number of characters used and moves p to the next pair: " 2 s 3 d" gives 2 and s
      // with n = 4. Blanks before the order letter are optional.
      if (std::sscanf(p, "%d %1s%n", &neighbour, order, &n) < 2) {
        Show(ErrorPrint, "Bad record in file %s at line %d.", kFile, lineNo);
        failed = true;
        break;
      }
      if (!std::strchr("hsdta", std::tolower(static_cast<unsigned char>(order[0])))) {
        Show(ErrorPrint, "Bad bond order in file %s (%s) at line %d.", kFile, order, lineNo);
        failed = true;
        break;
      }
      r.bonds[k] = neighbour + offset - 1;
      p += n;
    }
    if (failed) break;
    if (debug > 0) Show(DebugPrint, "Read in atom %d   %15.7f %15.7f %15.7f", inCopy + 1, xyz.x, xyz.y, xyz.z);
    copies[copy].push_back(xyz);
    if (copy == 0) records.push_back(r);
    ++inCopy;
  }
  if (!failed && std::ferror(f)) {
    Show(ErrorPrint, "Error in reading file %s.", kFile);
    failed = true;
  }
  // The loop's errors set failed instead of returning, so that the stream is closed here on each
  // way out.
  std::fclose(f);
  if (failed) return 0;
  // The second copy gets atoms only after the first is full, so this test covers both.
  if (copies[1].size() < static_cast<size_t>(natoms)) {
    Show(ErrorPrint, "Error in reading file %s.", kFile);
    return 0;
  }
  // Cleared only now, so a failed read leaves the caller's vectors as they were.
  reactant.clear();
  product.clear();
  for (int32_t k = 0; k < SelectedAtoms && static_cast<size_t>(k) < task->indexreal.size(); ++k) {
    const int32_t number = task->indexreal[static_cast<size_t>(k)];
    // indexreal holds 1-based atom numbers: {3, 1} gives atom 3 first, then atom 1. Skipped
    // entries leave no gap, so the results can be shorter than SelectedAtoms triples, but both
    // stay equally long and in step.
    if (number < 1 || number > natoms || atom[static_cast<size_t>(number - 1)].atnum <= 0) continue;
    const FileAtom &r = copies[0][static_cast<size_t>(number - 1)], &q = copies[1][static_cast<size_t>(number - 1)];
    reactant.insert(reactant.end(), {r.x, r.y, r.z});
    product.insert(product.end(), {q.x, q.y, q.z});
  }
  if (debug > 0) {
    const char *titles[2] = {"Coordinates of Reactant:", "Coordinates of Product:"};
    const std::vector<double> *sets[2] = {&reactant, &product};
    for (int s = 0; s < 2; ++s) {
      DebugPrint(titles[s]);
      for (size_t i = 0; i + 2 < sets[s]->size(); i += 3)
        Show(DebugPrint, "Atom %d   %15.7f  %15.7f  %15.7f", static_cast<int>(i / 3) + 1, (*sets[s])[i], (*sets[s])[i + 1],
             (*sets[s])[i + 2]);
    }
  }
  return 1;
}

// Turns the product in the three coordinate planes, with steps of 16, 4 and 1 degrees, and follows
// a direction until the summed squared distance grows. This finds a nearby minimum, not
// necessarily the lowest one. Both arrays are changed in place, whichever value is returned.
int CoincideReactProdct(double *reactant, double *product, int n) {
  if (n < 1) return 1;
  for (double *g : {reactant, product}) {
    double c[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) c[k] += g[3 * i + k];
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) g[3 * i + k] -= c[k] / n;
  }
  auto distance = [&] {
    double d = 0;
    for (int i = 0; i < 3 * n; ++i) d += (reactant[i] - product[i]) * (reactant[i] - product[i]);
    return d;
  };
  // Calling this again with -s undoes the turn, which the search relies on.
  auto rotate = [&](int a, int b, double c, double s) {
    for (int i = 0; i < n; ++i) {
      const double u = product[3 * i + a], v = product[3 * i + b];
      product[3 * i + a] = c * u + s * v;
      product[3 * i + b] = -s * u + c * v;
    }
  };
  double D = distance();
  const int planes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (double steps : {16.0, 4.0, 1.0}) {
    const double angle = steps * 0.01745329;
    const double c = std::cos(angle);
    for (const auto &plane : planes) {
      double s = std::sqrt(std::fabs(1.0 - c * c));
      for (int trial = 0; trial < 10; ++trial) {
        rotate(plane[0], plane[1], c, s);
        const double next = distance();
        // A worse first turn only flips the direction: if the distance went from 10 to 12, trial 1
        // turns back to 10 and trial 2 explores the other side. D takes the 12 meanwhile, so trial
        // 1 counts as progress. A later worse turn is undone and ends this plane, leaving D at the
        // last good value.
        if (next > D) {
          s = -s;
          if (trial > 0) {
            rotate(plane[0], plane[1], c, s);
            break;
          }
        }
        D = next;
      }
    }
  }
  if (debug > 0) {
    Show(DebugPrint, "Number of atoms in CoincideReactProdct: %d", n);
    const char *titles[2] = {"Coordinates of the Reactant:", "Coordinates of the Product:"};
    const double *sets[2] = {reactant, product};
    for (int s = 0; s < 2; ++s) {
      DebugPrint(titles[s]);
      for (int i = 0; i < n; ++i)
        Show(DebugPrint, "Atom %3d    %15.7f  %15.7f  %15.7f", i + 1, sets[s][3 * i], sets[s][3 * i + 1], sets[s][3 * i + 2]);
    }
  }
  if (D < 0.00001) {
    ErrorPrint("Both geometries of the reactant and product are identical; please define two different geometries.");
    return 0;
  }
  return 1;
}
