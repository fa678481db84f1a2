// Point groups of the quantum region and the symmetry labels of its molecular orbitals and
// normal modes: the point-group search, the table of 43 groups with their characters, and the
// labelling of consecutive orbitals (modes) by the characters of their class operations.
#pragma once
#include <cstdint>
#include <vector>

// One atom of the point-group list: coordinates (working length unit), mass, atomic number, and
// per operation slot 1..20 the 1-based list position of its image.
struct SymmetryAtom {
  double x = 0, y = 0, z = 0;
  double mass = 0;
  int32_t atnum = 0;
  int32_t image[20] = {};
};

struct SymmetryRow {
  char label[4] = {};
  int32_t nClassSize = 0;
  int32_t nOperation = 0;
  int32_t nElementType = 0;
  int32_t nAxisCode = 0;
  int32_t nUnmoved = 0;
  int32_t reserved = 0;
};

struct SymmetryInfo {
  int32_t nIrreps = 0;
  int32_t nClasses = 0;
  int32_t nLinear = 0;
  int32_t nOrder = 0;
  SymmetryRow rows[12];
  double rCharacter[12][12] = {};  // [class][irrep]
};

// One entry of the group table: name, element mask, class codes after the identity, irrep
// labels and the character codes of each irrep (classes 1..C); an empty character list stands
// for the totally symmetric row.
struct PointGroupEntry {
  const char *name;
  int32_t mask;
  std::vector<int32_t> classes;
  std::vector<const char *> labels;
  std::vector<std::vector<int32_t>> characters;  // rows 2..I
};
const std::vector<PointGroupEntry> &PointGroupTable();
// Character of a stored code: below 10 the value itself, else 2 cos(2 pi m / n), n = q / 10.
double CharacterOfCode(int32_t code);

inline std::vector<SymmetryAtom> AtomCoord;
inline int32_t SelectedRealAtoms = 0;
inline SymmetryInfo Symmetry;
inline int32_t fMolSym = 0;
inline int32_t iError = 0;
inline int32_t TotalVectors = 0;
inline int32_t ElementMask = 0;
// The largest distance (angstrom) between an atom's image under a class operation of the found
// group and the atom it lands on, as FormOperationMatrices last found it.
inline double SymmetryMiss = 0;
inline double S4r[3][3] = {};
// Working length units of the list's coordinates per angstrom (1 for angstrom, 1 / 0.52917725 for
// bohr). The tolerances of the search are physical distances: a geometry gets the same group
// whatever the unit its method works in.
inline double SymmetryLengthScale = 1.0;
// A geometry has a group when every atom lies within this distance (angstrom) of a geometry with
// that exact symmetry; a molecule within it of a line is linear.
inline constexpr double kSymmetryDeviation = 0.01;
inline double sElem[20][3][3] = {};
inline int32_t iElem[20] = {};

// Selects the group of an element mask into Symmetry (fMolSym 1), or error 2.
void InitializePointGroups(int32_t mask);
// The search over AtomCoord (coordinates come back unchanged) and the class matrices.
void SearchPointGroup();
void FormOperationMatrices();

// The labelling entry of the SCF and the vibrational analysis (the symmetry slot of the SCF seams).
void FormSymmetryLabels(int fMols, double *orbitals, int fOrbs, double *modes, int fVibs, int fBuildAtoms,
                           int fFreeAtoms);
// Character of the coefficient row (one per basis function of the list's atoms, in list order)
// or of a mode vector under class c (1-based).
double OrbitalCharacter(const double *orbital, int c);
double VibrationCharacter(const double *mode, int c, int n);

inline void ResetSymmetryState() {
  AtomCoord = {};
  SelectedRealAtoms = 0;
  Symmetry = SymmetryInfo{};
  fMolSym = iError = TotalVectors = ElementMask = 0;
  SymmetryLengthScale = 1.0;
  SymmetryMiss = 0;
}
