// The compiled-in element table of the mechanics back end: per row (0 a lone pair, Z the element
// of atomic number Z, up to 103) the mass, the covalent radius and the usual valence electron
// count, and the two van der Waals default tables (distance Rv in Angstrom, well depth Eps in
// kcal/mol; 0 means no value), which hold no entry for the lone pair.
#pragma once
#include <cstdint>

namespace mech {

inline constexpr int kElementTableRows = 104;

struct ElementRow {
  const char *symbol;
  double mass;           // g/mol
  double covalentRadius; // Angstrom
  int32_t valence;       // valence electron count
  double rv;             // van der Waals default distance, Angstrom (0: none)
  double eps;            // van der Waals default well depth, kcal/mol (0: none)
};

// True for a row the table holds (0 to 103).
constexpr bool IsElementRow(int32_t z) { return z >= 0 && z < kElementTableRows; }
// The row of element z; z must satisfy IsElementRow.
const ElementRow &ElementOf(int32_t z);

// The mass column of row z, for the parameter file's per-element inverse masses; 0 outside the
// table.
double ElementMassOfTableRow(int row);

}  // namespace mech
