// Rings and interaction lists of the molecule, derived once per job from its neighbour lists:
// the three- and four-membered rings, the bond angles (with the out-of-plane partner of trigonal
// centres), the torsions in canonical order, and the class of every atom pair with the counts of
// bonds and van der Waals pairs. The parameter assignment attaches constants to these lists; the
// energy terms walk them. All atom numbers in the lists are 1-based.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/util/error.hpp"
#include "mechanics/mechanics_state.hpp"

namespace mech {

inline constexpr EMD kEmdFourRingLimit = 0xf0e0;     // limit
inline constexpr EMD kEmdMechBondMismatch = 0xf20e;  // atom, neighbour (1-based)

// Four-membered rings recorded at most.
inline constexpr int32_t kMaxFourRings = 400;
// Atom pairs given a class at most (one int32 each, 512 MiB): 16,384 atoms.
inline constexpr size_t kMaxAtomPairs = size_t{1} << 27;
static_assert(size_t{kMaxMechAtoms} * (kMaxMechAtoms - 1) / 2 <= kMaxAtomPairs &&
              size_t{kMaxMechAtoms + 1} * kMaxMechAtoms / 2 > kMaxAtomPairs);
// Torsions listed at most (each central bond gives at most 9).
inline constexpr size_t kMaxTorsions = size_t{1} << 27;

// Four-membered rings (i, j, k, l) in ring order with i the smallest atom and j < l; the
// three-membered rings are counted, not stored.
struct RingTable {
  std::array<std::array<int32_t, 4>, kMaxFourRings> fourRings{};
  int32_t nRings = 0;  // four-membered plus three-membered rings
  int32_t nFourRings = 0;
  int32_t nThreeRings = 0;
};
inline RingTable e_cyclc;

// One bond angle end1-centre-end2 (end1 < end2); third is the centre's remaining neighbour when
// the centre is trigonal with out-of-plane parameters, else 0.
struct AngleRecord {
  int32_t third = 0, end1 = 0, centre = 0, end2 = 0;
};
// Constants of one angle: stretch-bend class 0 to 4, 1-based out-of-plane row (0 none), and the
// 1-based numbers of the bonds end1-centre and centre-end2 the stretch-bend uses (0 none).
struct BendInfo {
  int32_t sbClass = 0, oopRow = 0, bondA = 0, bondB = 0;
};
struct AngleList {
  int32_t numangles = 0;
  int32_t nOutOfPlane = 0;
  std::vector<AngleRecord> angles;  // room for maxangles records
  // Filled by the parameter assignment (file units).
  std::vector<double> theta0, Kb;   // per angle: degrees, mdyn*A/rad^2
  std::vector<BendInfo> bendInfo;   // per angle
  std::array<double, 4> Ksb{};      // stretch-bend constants of classes 1 to 4
  std::vector<double> Koop;         // per out-of-plane row
  double sf = 0;                    // sextic bending factor
  std::vector<int32_t> firstAngle;  // per atom: 1-based first angle as a centre, 0 none
};
inline AngleList e_angle;

// Torsions a-b-c-d with a < d, sorted ascending; paramRow is the row of each torsion's
// constants, 0 until the parameter assignment sets it.
struct TorsionList {
  int32_t numtors = 0;
  std::vector<int32_t> paramRow;
  std::vector<std::array<int32_t, 4>> quads;
  // Filled by the parameter assignment: numrows rows of V1, V2, V3 (kcal/mol) and, per atom,
  // the 0-based index of the first torsion starting at it (0 for none).
  int32_t numrows = 0;
  std::vector<std::array<double, 3>> V;
  std::vector<int32_t> firstTorsion;
};
inline TorsionList e_torsion;

// Pair classes.
enum PairClass : int32_t {
  kPairBonded = 1,
  kPair13 = 3,      // ends of an angle
  kPair14 = 4,      // ends of a torsion
  kPairFar = 5,     // farther apart
  kPair14CH = 14,   // a 1,4 pair of a C4_CARBON and a HYDROGEN atom
  kPairFarCH = 15,  // a farther pair of a C4_CARBON and a HYDROGEN atom
};

// numbonds; numvdw, the pairs of class 4, 5, 14 or 15; pairClass per atom pair i < j (0-based),
// row by row: (0,1), (0,2) .. (0,n-1), (1,2) ..
struct BondList {
  int32_t numbonds = 0;
  int32_t numvdw = 0;
  std::vector<int32_t> pairClass;
  // Filled by the parameter assignment. bondIndex[k][i]: 1-based number of the bond between
  // atom i (0-based) and its neighbour in slot k (bonds numbered in pair order), 0 for an empty
  // slot; Kr (mdyn/A) and R0 (A) per bond.
  std::array<std::vector<int32_t>, 12> bondIndex;
  std::vector<double> Kr, R0;
  double hRelocation = 0;      // hydrogen shortening for the van der Waals term
  double KvCH = 0, RvCH = 0;   // well depth and distance of the C4-H pair classes
  // Bond dipoles: atoms (1-based, lower type first), moments (Debye), count per atom.
  int32_t numdipoles = 0;
  std::vector<int32_t> dipoleAtom1, dipoleAtom2, dipoleCount;
  std::vector<double> dipoleMoment;
  // Cubic stretch, copied from the parameter file's constant.
  double cs = 0, csOn = 1e12, csOff = 1e12, csInvRange3 = 1, csOffLess3On = 1;
};
inline BondList e_bond;

// Position in pairClass of the pair of 1-based atoms a < b in a molecule of n atoms.
inline size_t PairIndex(int32_t a, int32_t b, int32_t n) {
  const int64_t A = a, B = b, N = n;
  return static_cast<size_t>((N - 1) * (A - 1) + B - A * (A - 1) / 2 - 2);
}

// Refuses neighbour lists the lists cannot be built from: a neighbour outside the molecule,
// an atom bonded to itself or listing a neighbour twice, or a bond listed by one atom only.
void CheckNeighbourLists();
// Ring search.
void buta();
// Bond angles at every atom with 2 to 4 neighbours.
void listangles();
// Torsions from the angles, then ksort.
void listtorsions();
// Orients the first count torsions with first atom not above last and sorts them stably.
void ksort(int32_t count);
// Pair classes, numbonds and numvdw.
void listpairs();
int32_t min4(int32_t a, int32_t b, int32_t c, int32_t d);

// The set-up's sequence: the neighbour check, the ring search when fRings is set, then the
// angle, torsion and pair lists.
void ListInteractions();
// Frees every list and clears the ring table and the counts.
void ResetRingsLists();

}  // namespace mech
