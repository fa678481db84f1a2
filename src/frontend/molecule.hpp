// Molecules as a person hands them to orlorun: a standard XYZ file in Angstrom, bonds found
// from covalent radii.
#pragma once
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
};

struct InputMolecule {
  std::string title;
  std::vector<InputAtom> atoms;
};

// Atomic number of an element symbol (any case), 0 when unknown.
int ElementNumber(const std::string &symbol);
// Symbol of an atomic number 1-105, "?" otherwise.
const char *ElementSymbol(int z);

// The whole text of a file; throws std::runtime_error "PATH: cannot be read".
std::string ReadTextFile(const std::string &path);
// Reads an XYZ file; throws std::runtime_error with a line that says what is wrong.
InputMolecule ReadXyz(const std::string &path);
InputMolecule ParseXyz(const std::string &text, const std::string &name);
// A molecule as a standard XYZ file: count, title (one line), then element and x, y, z in
// Angstrom per atom.
std::string XyzText(const InputMolecule &m);
// Bonds between atoms closer than the sum of their covalent radii plus 0.45 Angstrom.
void FindBonds(InputMolecule &m);

}  // namespace frontend
