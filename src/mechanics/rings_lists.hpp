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

namespace mech {

inline constexpr EMD kEmdFourRingLimit = 0xf0e0;     // limit
inline constexpr EMD kEmdMechBondMismatch = 0xf20e;  // atom, neighbour (1-based)

// Four-membered rings recorded at most.
inline constexpr int32_t kMaxFourRings = 400;
// Atom pairs given a class at most (one int32 each, 512 MiB): about 16 000 atoms.
inline constexpr size_t kMaxAtomPairs = size_t{1} << 27;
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
struct AngleList {
  int32_t numangles = 0;
  int32_t nOutOfPlane = 0;
  std::vector<AngleRecord> angles;  // room for maxangles records
};
inline AngleList e_angle;

// Torsions a-b-c-d with a < d, sorted ascending; paramRow is the row of each torsion's
// constants, 0 until the parameter assignment sets it.
struct TorsionList {
  int32_t numtors = 0;
  std::vector<int32_t> paramRow;
  std::vector<std::array<int32_t, 4>> quads;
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
