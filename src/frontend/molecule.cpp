#include "frontend/molecule.hpp"

#include <algorithm>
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

// A decimal number as people write them (1, -0.5, 1.2e-3): strtod's hexadecimal, infinity and
// NaN, and Fortran's 1.2D-3, are no coordinates.
bool IsReal(const std::string &w) {
  if (w.empty() || w.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char *end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

bool IsWhole(const std::string &w) {
  return !w.empty() && w.size() <= 9 && w.find_first_not_of("0123456789") == std::string::npos;
}

std::string AtomsWord(long n) { return std::to_string(n) + (n == 1 ? " atom" : " atoms"); }

// The element of an atom line's first word: an atomic number, or a symbol alone or followed by a
// number (O, O1, c12) as many programs label atoms; D is hydrogen. 0, with why, when it names none.
int ElementOfWord(const std::string &word, bool &deuterium, std::string *why) {
  deuterium = false;
  if (IsWhole(word)) {
    const long z = std::atol(word.c_str());
    if (z >= 1 && z <= 105) return static_cast<int>(z);
    if (why) *why = "unknown element '" + word + "': atomic numbers run from 1 to 105";
    return 0;
  }
  size_t letters = 0;
  while (letters < word.size() && std::isalpha(static_cast<unsigned char>(word[letters]))) ++letters;
  const std::string symbol = word.substr(0, letters), number = word.substr(letters);
  const bool labelled = letters > 0 && (number.empty() || IsWhole(number));
  if (labelled && (symbol == "D" || symbol == "d")) {
    deuterium = true;
    return 1;
  }
  if (labelled && ElementNumber(symbol) != 0) return ElementNumber(symbol);
  if (!why) return 0;
  // Ghost and dummy atoms, as quantum chemistry programs write them, are no atoms here.
  for (const char *ghost : {"bq", "gh", "x", "xx", "du"})
    if (labelled && symbol.size() == std::char_traits<char>::length(ghost) &&
        std::equal(symbol.begin(), symbol.end(), ghost, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
      *why = "'" + word + "' is a ghost or dummy atom (a point without a nucleus), which these methods have no place for; "
             "remove its line and lower the count on the first line";
      return 0;
    }
  if (letters == 0) {
    *why = "'" + word + "' is neither an element symbol nor an atomic number 1 to 105";
    return 0;
  }
  // The longest element symbol the label starts with, as the likeliest meaning.
  std::string guess;
  for (size_t n = std::min<size_t>(letters, 2); n >= 1 && guess.empty(); --n)
    if (ElementNumber(symbol.substr(0, n)) != 0) guess = ElementSymbol(ElementNumber(symbol.substr(0, n)));
  *why = "unknown element '" + word + "': write the element's symbol or atomic number, alone or followed by a number (" +
         (guess.empty() ? std::string("O, O1 or 8 for an oxygen") : guess + " or " + guess + "1 if the atom is " + guess) + ")";
  return 0;
}

// What is wrong with a coordinate word, for the line that refuses it.
std::string NotACoordinate(const std::string &word) {
  // A decimal number too large for any real (1e999) is one, beyond what a coordinate can be.
  if (!word.empty() && word.find_first_not_of("0123456789+-.eE") == std::string::npos) {
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end == '\0' && std::isinf(v))
      return "'" + word + "' is too large for a coordinate; x, y and z are numbers of Angstrom up to 1e6 in size";
  }
  std::string why = "'" + word + "' is not a number";
  if (word.find_first_of("dD") != std::string::npos) why += " (write an exponent with E: 1.2E-3)";
  return why + "; x, y and z are decimal numbers in Angstrom";
}

// Characters that look like a blank in an editor but are none, as UTF-8, and a Latin-1 no-break space.
const struct {
  const char *bytes, *name;
} kOddBlanks[] = {
    {"\xC2\xA0", "a no-break space (U+00A0)"},          {"\xE1\x9A\x80", "an Ogham space mark (U+1680)"},
    {"\xE2\x80\x80", "an en quad (U+2000)"},            {"\xE2\x80\x81", "an em quad (U+2001)"},
    {"\xE2\x80\x82", "an en space (U+2002)"},           {"\xE2\x80\x83", "an em space (U+2003)"},
    {"\xE2\x80\x84", "a three-per-em space (U+2004)"},  {"\xE2\x80\x85", "a four-per-em space (U+2005)"},
    {"\xE2\x80\x86", "a six-per-em space (U+2006)"},    {"\xE2\x80\x87", "a figure space (U+2007)"},
    {"\xE2\x80\x88", "a punctuation space (U+2008)"},   {"\xE2\x80\x89", "a thin space (U+2009)"},
    {"\xE2\x80\x8A", "a hair space (U+200A)"},          {"\xE2\x80\x8B", "a zero-width space (U+200B)"},
    {"\xE2\x80\xA8", "a line separator (U+2028)"},      {"\xE2\x80\xA9", "a paragraph separator (U+2029)"},
    {"\xE2\x80\xAF", "a narrow no-break space (U+202F)"}, {"\xE2\x81\x9F", "a medium mathematical space (U+205F)"},
    {"\xE2\x81\xA0", "a word joiner (U+2060)"},         {"\xE3\x80\x80", "an ideographic space (U+3000)"},
    {"\xEF\xBB\xBF", "a zero-width no-break space (U+FEFF, a byte-order mark)"},
};

}  // namespace

std::string OddBlank(const std::string &line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) continue;
    for (const auto &odd : kOddBlanks)
      if (line.compare(i, std::char_traits<char>::length(odd.bytes), odd.bytes) == 0) return odd.name;
    // 0xA0 after an ASCII byte starts no UTF-8 character: Latin-1's no-break space.
    if (c == 0xA0 && (i == 0 || static_cast<unsigned char>(line[i - 1]) < 0x80)) return "a no-break space (byte 0xA0, Latin-1)";
  }
  return "";
}

std::string OddBlankRefusal(const std::string &where, const std::string &odd) {
  return where + " holds " + odd + ", which looks like a blank but is none; separate the columns with blanks or tabs";
}

bool LooksLikeAtomLine(const std::string &line) {
  const std::vector<std::string> w = Words(line);
  bool deuterium = false;
  // XYZ: an element or atomic number, then x, y and z (further columns are not read).
  if (w.size() >= 4 && ElementOfWord(w[0], deuterium, nullptr) != 0 && IsReal(w[1]) && IsReal(w[2]) && IsReal(w[3]))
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

void RefuseMoreAtomLines(std::istream &rest, long announced, long lastAtomLine, const std::string &name) {
  long more = 0;
  std::string line;
  while (std::getline(rest, line) && LooksLikeAtomLine(line)) ++more;
  if (more > 0) throw std::runtime_error(name + ":1: " + AtomCountMismatch(announced, announced + more));
  // The count line of a further frame, after blank lines perhaps: a trajectory, of which no
  // frame is the evident one to take.
  long lineNo = lastAtomLine + 1;
  for (; rest && Words(line).empty() && std::getline(rest, line); ++lineNo) {
  }
  const std::vector<std::string> w = Words(line);
  if (!rest || w.empty() || !IsWhole(w[0]) || std::atol(w[0].c_str()) < 1) return;
  throw std::runtime_error(name + ":" + std::to_string(lineNo) +
                           ": the file holds more than one frame, as a trajectory does: the first on lines 1 to " +
                           std::to_string(lastAtomLine) + ", another from line " + std::to_string(lineNo) +
                           "; orlorun reads one molecule per file: save the frame you mean (an optimisation's is usually "
                           "its last) as a file of its own");
}

void SkipByteOrderMark(std::string &line) {
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
}

void RefuseOddCountLine(std::string &line, const std::string &name) {
  auto fail = [&](const std::string &what) { throw std::runtime_error(name + ":1: " + what); };
  SkipByteOrderMark(line);
  if (line.rfind("\xEF\xBB\xBF", 0) == 0)
    fail("the file starts with two byte-order marks (U+FEFF), where one at most belongs; remove the second");
  if (const std::string odd = OddBlank(line); !odd.empty()) fail(OddBlankRefusal("the first line", odd));
}

InputMolecule ParseXyz(const std::string &text, const std::string &name) {
  std::istringstream in(text);
  std::string line;
  auto fail = [&](long lineNo, const std::string &what) {
    throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + what);
  };
  if (!std::getline(in, line)) fail(1, "empty file; an XYZ file starts with the atom count");
  RefuseOddCountLine(line, name);
  const std::vector<std::string> head = Words(line);
  if (head.size() > 1 && IsWhole(head[0]))
    fail(1, "the first line holds the atom count and '" + head[1] +
                "' after it; in an XYZ file the count stands alone and the title is the second line: remove '" + head[1] + "'");
  const long count = head.size() == 1 && IsWhole(head[0]) ? std::atol(head[0].c_str()) : -1;
  if (count < 1 || count > 100000) fail(1, "the first line must hold the number of atoms (1 to 100000)");
  InputMolecule m;
  if (!std::getline(in, m.title)) fail(2, "missing title line");
  for (long i = 0; i < count; ++i) {
    const long lineNo = i + 3;
    const std::string atom = "atom " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (!std::getline(in, line)) fail(1, AtomCountMismatch(count, i));
    if (const std::string odd = OddBlank(line); !odd.empty()) fail(lineNo, OddBlankRefusal("the line of " + atom, odd));
    const std::vector<std::string> w = Words(line);
    // The atom lines end early, which the count is blamed for, at a blank line or the next
    // frame's count; a blank line with atom lines after it is itself the fault.
    if (w.empty() || (w.size() == 1 && IsWhole(w[0]))) {
      std::string next;
      while (std::getline(in, next) && Words(next).empty()) {
      }
      if (w.empty() && LooksLikeAtomLine(next))
        fail(lineNo, "a blank line where " + atom + " is expected, with atom lines after it; remove the blank line");
      fail(1, AtomCountMismatch(count, i));
    }
    for (size_t k = 0; k < w.size() && k < 4; ++k)
      if (w[k].find(',') != std::string::npos)
        fail(lineNo, "a comma in the line of " + atom + ", '" + line +
                         "': the columns are separated by blanks, and decimals take a point (1.25)");
    if (w.size() < 4)
      fail(lineNo, "expected an element symbol and three coordinates for " + atom + ", found '" + line + "'");
    InputAtom a;
    bool deuterium = false;
    std::string why;
    a.z = ElementOfWord(w[0], deuterium, &why);
    if (a.z == 0) fail(lineNo, why);
    for (size_t k = 1; k < 4; ++k)
      if (!IsReal(w[k])) fail(lineNo, NotACoordinate(w[k]));
    a.x = std::strtod(w[1].c_str(), nullptr);
    a.y = std::strtod(w[2].c_str(), nullptr);
    a.z_ = std::strtod(w[3].c_str(), nullptr);
    if (deuterium) a.mass = kDeuteriumMass;
    m.atoms.push_back(a);
  }
  RefuseMoreAtomLines(in, count, count + 2, name);
  return m;
}

std::string ReadMoleculeText(const std::string &path) {
  TextLines in(path, kMaxTextLineBytes, kMaxTextLineBytes + 1, "more than its first line");
  if (!in.IsOpen()) throw std::runtime_error(path + ": cannot be read: " + in.OpenError());
  std::string line, text;
  if (!in.Next(line)) return text;
  // The parsers take the byte-order mark off themselves, and name a second one.
  text = line + "\n";
  SkipByteOrderMark(line);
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
  // a count that is too small, and so are blank lines with atom lines after them, which a parser
  // names; any other line (the count line of a further frame) ends them.
  while (in.Next(line)) {
    text += line + "\n";
    if (!Words(line).empty() && !LooksLikeAtomLine(line)) break;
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
    std::snprintf(line, sizeof line, "%-2s %15.8f %15.8f %15.8f\n", a.mass > 0 && a.z == 1 ? "D" : ElementSymbol(a.z), a.x,
                  a.y, a.z_);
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
