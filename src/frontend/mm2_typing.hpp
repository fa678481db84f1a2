// Molecules for the MM2 force field: TINKER's typed XYZ files read as they are, and plain XYZ
// molecules given MM2 atom types and bond orders perceived from their geometry.
#pragma once
#include <string>

#include "frontend/molecule.hpp"

namespace frontend {

// Bond orders as the mechanics back end takes them in the high 16 bits of a bond word.
inline constexpr int kBondSingle = 1;
inline constexpr int kBondDouble = 2;
inline constexpr int kBondTriple = 3;
inline constexpr int kBondAromatic = 4;

// True when the text is a TINKER typed XYZ file: the atom count and the title share the first
// line, or the count stands alone and the next line is already an atom line (number, name,
// x, y, z, type, neighbours).
bool LooksLikeTinkerXyz(const std::string &text);

// Reads a TINKER typed XYZ text: per atom its number (1 to N in order), name, x, y, z (Angstrom),
// MM2 type and bonded atom numbers. Fills z (from the name, checked against the type's element),
// coordinates, type, bonds (0-based) and bondTypes (perceived from the geometry; single where the
// perception finds no partner). Throws std::runtime_error with one line "name:line: what".
InputMolecule ParseTinkerXyz(const std::string &text, const std::string &name);

// Reads a molecule file in either form, told apart by its content, not its name: a TINKER typed
// file comes back with types, bonds and bond types; a standard XYZ file with elements and
// coordinates only. Throws std::runtime_error with one line.
InputMolecule ReadMoleculeFile(const std::string &path);

// Makes a molecule ready for MM2. When every atom already has a type (a typed file), the types
// and bonds stay as given and only missing bond types are perceived. Otherwise bonds are found
// from covalent radii when the molecule has none, bond orders are perceived from valence and
// geometry, and every atom gets its MM2 type. Throws std::runtime_error with one line naming the
// first atom that cannot be typed (its number, element and neighbours).
void AssignMm2Types(InputMolecule &m);

}  // namespace frontend
