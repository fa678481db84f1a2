// Molecules as a person hands them to orlorun: a standard XYZ file in Angstrom, bonds found
// from covalent radii.
#pragma once
#include <istream>
#include <string>
#include <vector>

namespace frontend {

struct InputAtom {
  int z = 0;  // atomic number
  double x = 0, y = 0, z_ = 0;  // Angstrom
  std::vector<int> bonds;       // 0-based neighbours
  // Force-field atom type (MM2 numbers; 0 = none assigned) and, per entry of bonds, the bond
  // type the mechanics back end takes in the high 16 bits of a bond word (0 = not given).
  int type = 0;
  std::vector<int> bondTypes;
  double mass = 0;  // amu; 0: the element's standard atomic weight (an isotope's mass otherwise)
};

struct InputMolecule {
  std::string title;
  std::vector<InputAtom> atoms;
};

// Atomic number of an element symbol (any case), 0 when unknown.
int ElementNumber(const std::string &symbol);
// Symbol of an atomic number 1-105, "?" otherwise.
const char *ElementSymbol(int z);

// Mass of deuterium (amu), the atom an XYZ file calls D.
inline constexpr double kDeuteriumMass = 2.01410178;

// Most atoms a molecule file may hold.
inline constexpr long kMaxMoleculeAtoms = 100000;
// Bytes a molecule file may spend on each atom and on its count and title, from which the
// bound on what is read of it follows.
inline constexpr size_t kMoleculeBytesPerAtom = 1024;
inline constexpr size_t kMoleculeHeaderBytes = 65536;

// The lines of a molecule file (XYZ or TINKER XYZ) that its atom count covers: the count line,
// the title and one line per atom, and any atom lines beyond the count (for the parsers to
// refuse) or after blank lines (for the parsers to name), and the first other line (which may
// start a further frame, for the parsers to refuse); nothing after it is read. A byte-order mark
// stays for the parsers. The count on the first line bounds the rest before it is read; a file
// that runs on beyond that bound, a line longer than a few kilobytes or one holding control bytes
// is refused. Throws
// std::runtime_error with one line ("PATH: cannot be read: REASON" when it cannot be opened).
std::string ReadMoleculeText(const std::string &path);
// Whether a line has the shape of an atom line: an XYZ file's (an element symbol or atomic
// number, then x, y, z) or a TINKER typed file's (number, name, x, y, z, type, bonded atoms).
bool LooksLikeAtomLine(const std::string &line);
// The line that refuses a file whose first line announces `announced` atoms when `lines` atom
// lines follow.
std::string AtomCountMismatch(long announced, long lines);
// Refuses, with AtomCountMismatch, atom lines that follow the announced atoms in `rest`, and a
// further frame (the count line of one, after blank lines perhaps); the atoms' last line is
// line `lastAtomLine` of the file. Other lines after the atoms are not read.
void RefuseMoreAtomLines(std::istream &rest, long announced, long lastAtomLine, const std::string &name);
// Drops a UTF-8 byte-order mark from the start of a file's first line.
void SkipByteOrderMark(std::string &line);
// Drops a byte-order mark from a file's first line, and refuses ("NAME:1: ...") a second one or a
// character there that looks like a blank but is none.
void RefuseOddCountLine(std::string &line, const std::string &name);
// The name of the first character of a line that looks like a blank but is none (a no-break or em
// space, U+00A0, U+2003, ...), "" when the line holds none.
std::string OddBlank(const std::string &line);
// "WHERE holds ODD, which looks like a blank but is none; separate the columns ...".
std::string OddBlankRefusal(const std::string &where, const std::string &odd);
// Reads an XYZ file: each atom line an element (symbol, symbol followed by a number as in O1, or
// atomic number; D is deuterium) and x, y, z as decimal numbers; throws std::runtime_error with a
// line that says what is wrong and where.
InputMolecule ReadXyz(const std::string &path);
InputMolecule ParseXyz(const std::string &text, const std::string &name);
// A molecule as a standard XYZ file: count, title (one line), then element and x, y, z in
// Angstrom per atom.
std::string XyzText(const InputMolecule &m);
// Bonds between atoms closer than the sum of their covalent radii plus 0.45 Angstrom.
void FindBonds(InputMolecule &m);

}  // namespace frontend
