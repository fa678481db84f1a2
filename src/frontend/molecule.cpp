#include "frontend/molecule.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "frontend/text_lines.hpp"

namespace frontend {

namespace {

const char *const kSymbols[105] = {
    "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P",
    "S", "Cl", "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W", "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
};

// Covalent radii in Angstrom (Cordero et al., Dalton Trans. 2008), 1.5 where none is published.
const double kCovalentRadius[105] = {
    0.31, 0.28, 1.28, 0.96, 0.84, 0.76, 0.71, 0.66, 0.57, 0.58, 1.66, 1.41, 1.21, 1.11, 1.07,
    1.05, 1.02, 1.06, 2.03, 1.76, 1.70, 1.60, 1.53, 1.39, 1.39, 1.32, 1.26, 1.24, 1.32, 1.22,
    1.22, 1.20, 1.19, 1.20, 1.20, 1.16, 2.20, 1.95, 1.90, 1.75, 1.64, 1.54, 1.47, 1.46, 1.42,
    1.39, 1.45, 1.44, 1.42, 1.39, 1.39, 1.38, 1.39, 1.40, 2.44, 2.15, 2.07, 2.04, 2.03, 2.01,
    1.99, 1.98, 1.98, 1.96, 1.94, 1.92, 1.92, 1.89, 1.90, 1.87, 1.87, 1.75, 1.70, 1.62, 1.51,
    1.44, 1.41, 1.36, 1.36, 1.32, 1.45, 1.46, 1.48, 1.40, 1.50, 1.50, 2.60, 2.21, 2.15, 2.06,
    2.00, 1.96, 1.90, 1.87, 1.80, 1.69, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50, 1.50,
};

}  // namespace

int ElementNumber(const std::string &symbol) {
  for (int z = 1; z <= 105; ++z) {
    const char *s = kSymbols[z - 1];
    size_t n = std::char_traits<char>::length(s);
    if (n != symbol.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(symbol[i])) != std::tolower(static_cast<unsigned char>(s[i])))
        same = false;
    if (same) return z;
  }
  return 0;
}

const char *ElementSymbol(int z) { return z >= 1 && z <= 105 ? kSymbols[z - 1] : "?"; }

namespace {

std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool IsReal(const std::string &w) {
  char *end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  return !w.empty() && *end == '\0' && std::isfinite(v);
}

bool IsWhole(const std::string &w) {
  return !w.empty() && w.size() <= 9 && w.find_first_not_of("0123456789") == std::string::npos;
}

std::string AtomsWord(long n) { return std::to_string(n) + (n == 1 ? " atom" : " atoms"); }

}  // namespace

bool LooksLikeAtomLine(const std::string &line) {
  const std::vector<std::string> w = Words(line);
  // XYZ: a symbol or atomic number, then x, y and z (further columns are not read).
  if (w.size() >= 4 && (ElementNumber(w[0]) != 0 || IsWhole(w[0])) && IsReal(w[1]) && IsReal(w[2]) && IsReal(w[3]))
    return true;
  // TINKER: number, name, x, y, z, type, bonded atom numbers.
  if (w.size() < 6 || !IsWhole(w[0]) || IsReal(w[1]) || !IsWhole(w[5])) return false;
  for (size_t k = 2; k < 5; ++k)
    if (!IsReal(w[k])) return false;
  return true;
}

std::string AtomCountMismatch(long announced, long lines) {
  return "the first line says " + AtomsWord(announced) + ", but the file holds " + std::to_string(lines) +
         (lines == 1 ? " atom line" : " atom lines") + "; correct the count on the first line";
}

void RefuseMoreAtomLines(std::istream &rest, long announced, const std::string &name) {
  long more = 0;
  for (std::string line; std::getline(rest, line) && LooksLikeAtomLine(line);) ++more;
  if (more > 0) throw std::runtime_error(name + ":1: " + AtomCountMismatch(announced, announced + more));
}

InputMolecule ParseXyz(const std::string &text, const std::string &name) {
  std::istringstream in(text);
  std::string line;
  auto fail = [&](int lineNo, const std::string &what) {
    throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + what);
  };
  if (!std::getline(in, line)) fail(1, "empty file; an XYZ file starts with the atom count");
  std::istringstream countLine(line);
  long count = -1;
  std::string extra;
  if (!(countLine >> count) || (countLine >> extra) || count < 1 || count > 100000)
    fail(1, "the first line must hold the number of atoms (1 to 100000)");
  InputMolecule m;
  if (!std::getline(in, m.title)) fail(2, "missing title line");
  for (long i = 0; i < count; ++i) {
    int lineNo = static_cast<int>(i) + 3;
    // The atom lines end early: at the end of the file, a blank line or the next frame's count.
    if (!std::getline(in, line) || Words(line).size() <= 1) fail(1, AtomCountMismatch(count, i));
    std::istringstream fields(line);
    std::string symbol;
    InputAtom a;
    if (!(fields >> symbol >> a.x >> a.y >> a.z_)) fail(lineNo, "expected an element symbol and three coordinates");
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z_)) fail(lineNo, "coordinates must be finite");
    a.z = ElementNumber(symbol);
    if (a.z == 0) {
      bool numeric = !symbol.empty() && std::isdigit(static_cast<unsigned char>(symbol[0]));
      if (numeric) {
        int zz = std::atoi(symbol.c_str());
        if (zz >= 1 && zz <= 105) a.z = zz;
      }
    }
    if (a.z == 0) fail(lineNo, "unknown element '" + symbol + "'");
    m.atoms.push_back(a);
  }
  RefuseMoreAtomLines(in, count, name);
  return m;
}

std::string ReadMoleculeText(const std::string &path) {
  TextLines in(path, kMaxTextLineBytes, kMaxTextLineBytes + 1, "more than its first line");
  if (!in.IsOpen()) throw std::runtime_error(path + ": cannot be read");
  std::string line, text;
  if (!in.Next(line)) return text;
  text = line + "\n";
  // The count leads the first line (alone in an XYZ file, before the title in a TINKER one); a
  // line without a count in range is left to the parsers to refuse.
  char *stop = nullptr;
  const long count = std::strtol(line.c_str(), &stop, 10);
  if (stop == line.c_str() || count < 1 || count > kMaxMoleculeAtoms) return text;
  const size_t atoms = static_cast<size_t>(count);
  in.Bound(kMoleculeHeaderBytes + atoms * kMoleculeBytesPerAtom,
           "more than a molecule of " + AtomsWord(count) + " needs (the count on its first line)");
  for (size_t i = 0; i <= atoms && in.Next(line); ++i) text += line + "\n";
  // Atom lines beyond the count are read too (within the bound), so that the parsers can refuse
  // a count that is too small; a blank line or the count line of a further frame ends them.
  while (in.Next(line)) {
    text += line + "\n";
    if (!LooksLikeAtomLine(line)) break;
  }
  return text;
}

InputMolecule ReadXyz(const std::string &path) { return ParseXyz(ReadMoleculeText(path), path); }

std::string XyzText(const InputMolecule &m) {
  std::string title = m.title;
  for (char &c : title)
    if (c == '\n' || c == '\r') c = ' ';
  std::string out = std::to_string(m.atoms.size()) + "\n" + title + "\n";
  for (const InputAtom &a : m.atoms) {
    char line[128];
    std::snprintf(line, sizeof line, "%-2s %15.8f %15.8f %15.8f\n", ElementSymbol(a.z), a.x, a.y, a.z_);
    out += line;
  }
  return out;
}

void FindBonds(InputMolecule &m) {
  for (InputAtom &a : m.atoms) a.bonds.clear();
  const size_t n = m.atoms.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      const InputAtom &a = m.atoms[i], &b = m.atoms[j];
      double dx = a.x - b.x, dy = a.y - b.y, dz = a.z_ - b.z_;
      double limit = kCovalentRadius[a.z - 1] + kCovalentRadius[b.z - 1] + 0.45;
      double r2 = dx * dx + dy * dy + dz * dz;
      if (r2 < limit * limit && r2 > 0.01 && m.atoms[i].bonds.size() < 12 && m.atoms[j].bonds.size() < 12) {
        m.atoms[i].bonds.push_back(static_cast<int>(j));
        m.atoms[j].bonds.push_back(static_cast<int>(i));
      }
    }
}

}  // namespace frontend
