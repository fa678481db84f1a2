#include "frontend/mode_group.hpp"

#include <cstring>
#include <map>
#include <vector>

#include "frontend/job.hpp"
#include "semiempirical/properties/symmetry.hpp"
#include "semiempirical/scf/scf_seams.hpp"

namespace frontend {

namespace {

// The mass each back end weights atom a by: its own (an isotope's) or its element's.
double MassOf(const InputAtom &a) { return a.mass > 0 ? a.mass : ElementMass(a.z); }

// The group the back ends' search finds for m's atoms (their positions in Angstrom, each weighing
// its own mass or its element's), by its name without padding.
std::string SearchedGroup(const InputMolecule &m, bool isotopes) {
  char saved[4];
  std::memcpy(saved, MolSymmetry, sizeof saved);
  ResetSymmetryState();
  for (const InputAtom &a : m.atoms) {
    if (a.z < 1) continue;
    SymmetryAtom s;
    s.x = a.x, s.y = a.y, s.z = a.z_;
    s.mass = isotopes ? MassOf(a) : ElementMass(a.z);
    s.atnum = a.z;
    AtomCoord.push_back(s);
  }
  SelectedRealAtoms = static_cast<int32_t>(AtomCoord.size());
  std::string name;
  if (AtomCoord.size() > 1) {
    SearchPointGroup();
    for (char c : MolSymmetry)
      if (c != '\0' && c != ' ') name += c;
  }
  ResetSymmetryState();
  std::memcpy(MolSymmetry, saved, sizeof saved);
  return name;
}

}  // namespace

std::string ModesPointGroupBelowMolecule(const InputMolecule &m, std::string *moleculeGroup) {
  // Only atoms of one element with different masses make a group of their own.
  std::map<int, double> first;
  bool mixed = false;
  for (const InputAtom &a : m.atoms) mixed = first.emplace(a.z, MassOf(a)).first->second != MassOf(a) || mixed;
  if (!mixed) return "";
  const std::string molecule = SearchedGroup(m, false), modes = SearchedGroup(m, true);
  if (modes.empty() || modes == molecule) return "";
  if (moleculeGroup) *moleculeGroup = molecule;
  return modes;
}

}  // namespace frontend
