// What the force field makes of a molecule before anything is computed: the MM2 type of every
// atom with its name in the parameter file, the rings of the bond graph, and the sizes of the
// interaction lists the mechanics back end builds from the same graph (bonds, bond angles,
// trigonal out-of-plane centres, torsions, van der Waals pairs).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/job.hpp"

namespace frontend {

// The parts of an MM2 parameter file this survey needs, indexed by type number.
struct Mm2TypeTables {
  std::vector<std::string> names;     // upper case, "" for a number without a name
  std::vector<bool> outOfPlaneCentre;  // a three-neighbour atom of this type is a trigonal centre
};
// Reads the type names and the out-of-plane centre types from the bytes of a parameter file in
// either byte order. Throws std::runtime_error with one line when the file is not one.
Mm2TypeTables ReadMm2TypeTables(const std::vector<unsigned char> &file);

struct Mm2Interactions {
  int64_t bonds = 0;
  int64_t angles = 0;               // at atoms with 2 to 4 neighbours
  int64_t outOfPlaneCentres = 0;    // three-neighbour atoms of an out-of-plane centre type
  int64_t torsions = 0;             // a-b-c-d with b, c angle centres and a != d
  int64_t pairs13 = 0;              // atom pairs spanned by an angle (not bonded)
  int64_t pairs14 = 0;              // ends of a torsion, neither bonded nor spanned by an angle
  int64_t pairsFar = 0;             // every other pair
  int64_t VdwPairs() const { return pairs14 + pairsFar; }
  // Out-of-plane bends: one per angle at a trigonal centre, three per centre.
  int64_t OutOfPlaneBends() const { return 3 * outOfPlaneCentres; }
  // The smallest set of smallest rings, each as its 0-based atoms in ring order starting with
  // the lowest; sorted by size, then by atoms.
  std::vector<std::vector<int>> rings;
  int64_t unresolvedRings = 0;  // independent rings the search could not place (0 in practice)
};

// Lists the interactions of a molecule whose atoms carry MM2 types and bonds, and its rings when
// findRings is set. Refuses (one line) neighbour lists that are not symmetric or name atoms
// outside the molecule.
Mm2Interactions CountMm2Interactions(const InputMolecule &m, const Mm2TypeTables &tables, bool findRings = true);

// The report of orlorun --method MM2 --task none, for a person and as JSON.
std::string Mm2SurveyText(const JobRequest &req, const Mm2TypeTables &tables, const Mm2Interactions &counts);
std::string Mm2SurveyJson(const JobRequest &req, const Mm2TypeTables &tables, const Mm2Interactions &counts);
// Reads the parameter file of the request, counts and reports; throws with one line.
std::string Mm2Survey(const JobRequest &req, bool json);

// True when orlorun answers the request itself, without starting a back end.
bool AnsweredWithoutBackEnd(const JobRequest &req);

}  // namespace frontend
