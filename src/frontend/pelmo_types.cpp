/*
 * Picks an atom type from an element number and a neighbour count by fixed rules, and applies them
 * to a whole molecule, where the first element without a type ends the work with an exception. The
 * enum's values double as indexes into the name table.
 */
#include "frontend/pelmo_types.hpp"

#include <stdexcept>

namespace frontend {

namespace {

// The atom-type file's types, in its order (see data/pelmo/make_pelmo_files.py).
enum Type { H, CT, C, C1, N3, N2, N1, N4, OH, O, F, S2, S1, S4, P3, P4, CL, BR, I, kTypeCount };
// Indexed by Type, so both lists must keep the same order.
const char *const kTypeNames[kTypeCount] = {"H",  "CT", "C",  "C1", "N3", "N2", "N1", "N4", "OH", "O",
                                            "F",  "S2", "S1", "S4", "P3", "P4", "CL", "BR", "I"};

}  // namespace

int PelmoTypeCount() { return kTypeCount; }

const char *PelmoTypeName(int type) { return type >= 0 && type < kTypeCount ? kTypeNames[type] : ""; }

int PelmoTypeOf(int z, int neighbours) {
  const int n = neighbours;
  switch (z) {
    case 1: return H;
    case 6: return n == 3 ? C : (n == 1 || n == 2) ? C1 : CT;  // an isolated carbon counts as sp3
    // Nitrogen with three neighbours, or with none, falls through to N3.
    case 7: return n == 1 ? N1 : n == 2 ? N2 : n >= 4 ? N4 : N3;
    case 8: return n == 1 ? O : OH;
    case 9: return F;
    case 15: return n >= 4 ? P4 : P3;
    // Two neighbours or none give S2, three or more S4.
    case 16: return n == 1 ? S1 : n >= 3 ? S4 : S2;
    case 17: return CL;
    case 35: return BR;
    case 53: return I;
    default: return -1;
  }
}

std::vector<int> PelmoAtomTypes(const InputMolecule &m) {
  std::vector<int> out;
  out.reserve(m.atoms.size());
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const InputAtom &a = m.atoms[i];
    const int t = PelmoTypeOf(a.z, static_cast<int>(a.bonds.size()));
    // Thrown before anything is returned, so callers get no partial list; the message counts atoms
    // from 1.
    if (t < 0)
      throw std::runtime_error("atom " + std::to_string(i + 1) + " (" + ElementSymbol(a.z) +
                               "): the PELMO methods have no atom type for this element");
    out.push_back(t);
  }
  return out;
}

}  // namespace frontend
