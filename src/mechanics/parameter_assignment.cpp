/*
 * Turns the molecule's bonds, torsions, atoms and angles into force constants and natural
 * geometries. The four assignments share one scheme: look for a parameter row for the item's own
 * types, then for wildcard patterns with type 0, and only then compute a default from elements,
 * hybridisation and bond types. Results go into the shared lists e_bond, e_torsion and e_angle and
 * into the per-atom vectors RStar and Epsilon. The parameter tables must be loaded and the
 * interaction lists built beforehand. kbond has to run before ktheta, because the stretch-bend
 * data look up bond numbers that kbond hands out.
 */
#include "mechanics/parameter_assignment.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <new>

#include "mechanics/element_table.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

// Message ids of this stage: the first goes to Status for the once-per-job notice, the rest to Log
// for per-item detail.
inline constexpr EMD kEmdDefaultsUsed = 0x2340;
inline constexpr EMD kEmdAngleZero = 0x3010;
inline constexpr EMD kEmdAngleUnknown = 0x3020;
inline constexpr EMD kEmdOOPUnknown = 0x3030;
inline constexpr EMD kEmdAngleDefault = 0x3040;
inline constexpr EMD kEmdOOPInstead = 0x3045;
inline constexpr EMD kEmdTorsionUnknown = 0x3050;
inline constexpr EMD kEmdTorsionDefault = 0x3060;
inline constexpr EMD kEmdBondUnknown = 0x3070;
inline constexpr EMD kEmdBondDefault = 0x3080;
inline constexpr EMD kEmdVdwUnknown = 0x3090;
inline constexpr EMD kEmdVdwDefault = 0x30a0;

// Each kind is a separate bit because they are combined in oktelldefault; 1 and 4 set together
// give 5 and still leave bends unannounced.
inline constexpr int32_t kDefStretch = 1, kDefBend = 2, kDefTorsion = 4, kDefVdw = 0x10;
// A row with this force constant marks its pattern as refused. The search of that pass stops
// there, and the caller goes on to the next, more general pattern. The exact comparison works
// because 999 has an exact double representation.
inline constexpr double kRefused = 999.0;

bool Detail() { return fLogging != 0 && MechanicsInfo.PrintLevel > 5; }

// Announces the use of defaults of one kind once per job.
void AnnounceDefaults(int32_t bit, const char *kind) {
  if ((oktelldefault & bit) != 0) return;
  oktelldefault |= bit;
  Status(kEmdDefaultsUsed, kind);
}

// A negative number becomes a huge index here, so a value that may be negative has to be tested
// before the conversion, as TypeName does.
size_t U(int32_t i) { return static_cast<size_t>(i); }
int32_t TypeOf(int32_t a) { return e_molinfo.type[U(a - 1)]; }  // a 1-based
int32_t Degree(int32_t a) { return e_molinfo.nbonds[U(a - 1)]; }
// An atom with two to four neighbours can stand in the middle of an angle. The ring tests use this
// to drop terminal atoms, which cannot be ring members.
bool IsCentre(int32_t a) { return Degree(a) >= 2 && Degree(a) <= 4; }
// The type's name, "" for a number outside the type table.
const char *TypeName(int32_t t) { return t >= 0 && U(t) < typ.size() ? typ[U(t)].data() : ""; }

// Slot of the 1-based atom b among the neighbours of a, -1 when not bonded.
int SlotOf(int32_t a, int32_t b) {
  // The neighbour table is indexed by slot first and atom second. The second bound keeps the scan
  // inside the table's slots even for a larger degree.
  for (int k = 0; k < Degree(a) && k < kMaxNeighbours; ++k)
    if (e_molinfo.neighbour[U(k)][U(a - 1)] == b) return k;
  return -1;
}
bool Bonded(int32_t a, int32_t b) { return SlotOf(a, b) >= 0; }
// Neighbours of a whose type is HYDROGEN, leaving out the atoms skip1 and skip2.
int32_t HydrogenNeighbours(int32_t a, int32_t skip1 = 0, int32_t skip2 = 0) {
  // Atom numbers start at 1, so the default skip value 0 leaves out nobody.
  int32_t n = 0;
  for (int k = 0; k < Degree(a); ++k) {
    const int32_t x = e_molinfo.neighbour[U(k)][U(a - 1)];
    if (x != skip1 && x != skip2 && TypeOf(x) == HYDROGEN) ++n;
  }
  return n;
}

// Direction-free type matches.
bool PairMatches(int32_t r1, int32_t r2, int32_t t1, int32_t t2) {
  // Sum and absolute difference together fix an unordered pair: rows (1, 5) and (5, 1) both give 6
  // and 4, while (2, 4) gives 6 and 2.
  return r1 + r2 == t1 + t2 && std::abs(r1 - r2) == std::abs(t1 - t2);
}
bool QuadMatches(int32_t r1, int32_t r2, int32_t r3, int32_t r4, const std::array<int32_t, 4> &t) {
  // The outer and inner pairs are matched without direction, so the last test ties their
  // directions together. For types 1-2-3-4 it gives |1+3-2-4| = 2, and the reversed 4-3-2-1 gives
  // 2 as well, but the mixed 1-3-2-4 gives 4 and is rejected.
  return PairMatches(r1, r4, t[0], t[3]) && PairMatches(r2, r3, t[1], t[2]) &&
         std::abs(r1 + r3 - r2 - r4) == std::abs(t[0] + t[2] - t[1] - t[3]);
}

// --- Bonds.

// Natural-length radius by element and the atom's own hybridisation.
double BondRadius(int32_t z, int32_t hyb) {
  switch (z) {
    case 5: return hyb == 2 ? 0.79 : 0.88;
    case 6: return hyb == 1 ? 0.602 : hyb == 2 ? 0.67 : hyb == 4 ? 0.70 : 0.77;
    case 7: return hyb == 1 ? 0.556 : hyb == 2 ? 0.615 : hyb == 4 ? 0.65 : 0.702;
    case 8: return hyb == 1 ? 0.528 : hyb == 2 ? 0.56 : 0.66;
    default: return IsElementRow(z) ? ElementOf(z).covalentRadius : 0.0;
  }
}
double SingleBondCorrection(int32_t hyb) { return hyb == 1 ? 0.09 : hyb == 2 ? 0.06 : hyb == 4 ? 0.03 : 0.0; }

// One stretch pass: the first row matching (p1, p2) decides; -1 when it is refused or none matches.
int32_t StretchRow(int32_t p1, int32_t p2, bool bothManyH, double *kr, double *len) {
  for (int32_t r = 0; r < maxstr; ++r) {
    if (!PairMatches(Atom1Str[U(r)], Atom2Str[U(r)], p1, p2)) continue;
    double l = r1[U(r)];
    // r1 is the preferred length. r0 replaces it when r1 is not given or when both atoms carry
    // more than one hydrogen.
    if (l == 0.0 || bothManyH) l = r0[U(r)];
    // The outputs are written only after this test, so a refused row leaves kr and len as they
    // were. Later rows with the same pattern are not tried.
    if (StrConst[U(r)] == kRefused || l == 0.0) return -1;
    *kr = StrConst[U(r)];
    *len = l;
    return r;
  }
  return -1;
}

// Stores the pair with the lower type number first, and with the lower atom number first for equal
// types, so the stored order does not depend on the order of the arguments. The arrays grow before
// the write, and capacity must match their current size.
void AddDipole(int32_t a, int32_t b, double moment, int32_t *capacity) {
  BondList &B = e_bond;
  if (B.numdipoles >= *capacity) ExtendDipPoleArray(capacity);
  const bool aFirst = TypeOf(a) < TypeOf(b) || (TypeOf(a) == TypeOf(b) && a < b);
  B.dipoleAtom1[U(B.numdipoles)] = aFirst ? a : b;
  B.dipoleAtom2[U(B.numdipoles)] = aFirst ? b : a;
  B.dipoleMoment[U(B.numdipoles)] = moment;
  ++B.numdipoles;
}

// --- Torsions.

bool IsGroup16(int32_t z) { return z == 8 || z == 16 || z == 34 || z == 52 || z == 84; }

// Returns V1, V2 and V3 for a torsion without a table row, judged by the hybridisation of the two
// middle atoms.
std::array<double, 3> DefaultTorsion(int32_t a, int32_t b, int32_t c, int32_t d) {
  const MolInfo &m = e_molinfo;
  const int32_t hb = m.hybrid[U(b - 1)], hc = m.hybrid[U(c - 1)];
  // N is the number of end-atom combinations around the central bond, which share one barrier. Two
  // carbons with four neighbours each give 3 * 3 = 9 and so V3 = 2/9, about 0.222. The lower limit
  // of 1 prevents a division by zero.
  const double N = std::max(1, (Degree(b) - 1) * (Degree(c) - 1));
  const bool gb = IsGroup16(m.atnum[U(b - 1)]), gc = IsGroup16(m.atnum[U(c - 1)]);
  const bool tb = hb == 2 || hb == 4, tc = hc == 2 || hc == 4;
  // Two group 16 atoms get a negative twofold term instead of the threefold one; with two
  // neighbours each, N is 1 and V2 is -2.
  if (hb == 3 && hc == 3) return gb && gc ? std::array<double, 3>{0, -2 / N, 0} : std::array<double, 3>{0, 0, 2 / N};
  if (hb == 3 && tc) {
    if (gb) return {0, 2 / N, 0};
    // The outer atom on the unsaturated side decides here: if it has hybridisation 2 as well,
    // fixed constants without division by N apply. The next block is the mirror image, with a in
    // the place of d.
    if (m.hybrid[U(d - 1)] == 2) return {-0.167, 0, -0.1};
    return {0, 0, 2 / N};
  }
  if (tb && hc == 3) {
    if (gc) return {0, 2 / N, 0};
    if (m.hybrid[U(a - 1)] == 2) return {-0.167, 0, -0.1};
    return {0, 0, 2 / N};
  }
  if (tb && tc) {
    // Between two unsaturated atoms the type of the central bond sets the barrier. With three
    // neighbours on each atom N is 4, so bond type 2 gives V2 = 45/4 = 11.25 and a single bond 5/4
    // = 1.25, or 10/4 = 2.5 if both hybridisations are 4.
    const int k = SlotOf(b, c);
    const int32_t bt = k >= 0 ? m.bondType[U(k)][U(b - 1)] : 0;
    if (bt == 2) return {0, 45 / N, 0};
    if (bt == 4) return {0, 25 / N, 0};
    if (hb == 4 && hc == 4) return {0, 10 / N, 0};
    return {0, 5 / N, 0};
  }
  // Reached when a middle atom has a hybridisation other than 2, 3 or 4.
  return {0.2, 0.27, 0.093};
}

// True when the four atoms, in this order, run around a listed four-membered ring. The list holds
// one ordering per ring, so the four starting points are tried in both directions, eight orderings
// in all.
bool IsFourRingTorsion(const std::array<int32_t, 4> &q) {
  const RingTable &R = e_cyclc;
  if (R.nRings == 0 || !IsCentre(q[0]) || !IsCentre(q[3])) return false;
  // The clamp keeps the scan within the table's capacity whatever the counter says.
  const int32_t nf = std::clamp(R.nFourRings, 0, kMaxFourRings);
  for (int s = 0; s < 4; ++s) {
    const std::array<int32_t, 4> fwd{q[U(s)], q[U((s + 1) % 4)], q[U((s + 2) % 4)], q[U((s + 3) % 4)]};
    const std::array<int32_t, 4> rev{fwd[3], fwd[2], fwd[1], fwd[0]};
    for (int32_t r = 0; r < nf; ++r)
      if (R.fourRings[U(r)] == fwd || R.fourRings[U(r)] == rev) return true;
  }
  return false;
}

// --- Angles.

double DefaultTheta(int32_t centre) {
  // Hybridisation decides first; only atoms of hybridisation 3 are told apart by element, with the
  // tetrahedral angle for the elements not listed. Anything else, such as hybridisation 1, is
  // taken as linear.
  const int32_t h = e_molinfo.hybrid[U(centre - 1)];
  if (h == 2 || h == 4) return 120;
  if (h == 5) return 90;
  if (h != 3) return 180;
  switch (e_molinfo.atnum[U(centre - 1)]) {
    case 7: return 106.7;
    case 8: return 104.51;
    case 15: return 93.3;
    case 16: return 92.1;
    case 33: return 92.1;
    case 34: return 90.6;
    case 51: return 91.6;
    case 52: return 90.3;
    case 83: return 90;
    case 84: return 90;
    default: return 109.471;
  }
}

enum RingKind { kNoRing, kThreeRing, kFourRing };

// Classifies the angle by its end atoms: directly bonded ends close a three-membered ring, and a
// common neighbour other than the centre closes a four-membered one. The three-ring test comes
// first, so it wins where both would hold.
RingKind AngleRingKind(const AngleRecord &g) {
  if (e_cyclc.nRings == 0) return kNoRing;
  const int32_t e1 = g.end1, c = g.centre, e2 = g.end2;
  for (int k = 0; k < Degree(e2); ++k) {
    const int32_t x = e_molinfo.neighbour[U(k)][U(e2 - 1)];
    if (x != c && IsCentre(x) && x == e1) return kThreeRing;
  }
  if (!IsCentre(e1) || Bonded(e1, e2)) return kNoRing;
  for (int k = 0; k < Degree(e2); ++k) {
    const int32_t x = e_molinfo.neighbour[U(k)][U(e2 - 1)];
    if (x != c && IsCentre(x) && Bonded(x, e1)) return kFourRing;
  }
  return kNoRing;
}

// The columns of one bend table.
struct BendTable {
  int32_t rows;
  const std::vector<int32_t> *a1, *a2, *a3;
  const std::vector<double> *k, *t0, *t1, *t2;
};
// The ring kind selects a whole table. ktheta keeps it for all passes, so a ring angle without a
// row there gets the built-in default and never a row of the ordinary table.
BendTable TableOf(RingKind kind) {
  if (kind == kThreeRing) return {maxben3, &Atom1Bend3, &Atom2Bend3, &Atom3Bend3, &BendConst3, &theta03, &theta13, &theta23};
  if (kind == kFourRing) return {maxben4, &Atom1Bend4, &Atom2Bend4, &Atom3Bend4, &BendConst4, &theta04, &theta14, &theta24};
  return {maxben, &Atom1Bend, &Atom2Bend, &Atom3Bend, &BendConst, &theta0, &theta1, &theta2};
}

// One bend pass; false when no row (or a refused row) decides.
bool BendPass(RingKind kind, const AngleRecord &g, const std::array<int32_t, 3> &p, double *kb, double *th) {
  const BendTable T = TableOf(kind);
  for (int32_t r = 0; r < T.rows; ++r) {
    const size_t i = U(r);
    // The centre must match exactly, while the ends may be swapped. The first matching row decides
    // the pass.
    if ((*T.a2)[i] != p[1] || !PairMatches((*T.a1)[i], (*T.a3)[i], p[0], p[2])) continue;
    // The refusal mark is honoured only in the ordinary table; ring rows are taken with whatever
    // constant they hold.
    if (kind == kNoRing && (*T.k)[i] == kRefused) return false;
    *kb = (*T.k)[i];
    // Counts the hydrogens on the centre that are not themselves ends of this angle. The count
    // picks theta0, theta1 or theta2 for none, one, or two and more.
    const int32_t nH = HydrogenNeighbours(g.centre, g.end1, g.end2);
    *th = (*T.t0)[i];
    // The count matters only if the row gives theta1 or theta2. If the chosen column is 0, theta0
    // stays in force: with 109.5, 0 and 109.0, one hydrogen gives 109.5 and two give 109.0.
    if ((*T.t1)[i] != 0.0 || (*T.t2)[i] != 0.0) {
      const double chosen = nH == 0 ? (*T.t0)[i] : nH == 1 ? (*T.t1)[i] : (*T.t2)[i];
      if (chosen != 0.0) {
        *th = chosen;
      } else if (Detail()) {
        Log(kEmdAngleZero, g.end1, g.centre, g.end2, TypeName(TypeOf(g.end1)), TypeName(TypeOf(g.centre)),
            TypeName(TypeOf(g.end2)));
      }
    }
    // A row whose natural angle for this angle is 0 gives no angle: the pass fails.
    if (*th == 0.0) return false;
    // With one further hydrogen on the centre, these type triples replace the row's constant. The
    // test uses the atoms' real types, so it also applies when a wildcard row matched.
    if (nH == 1) {
      const int32_t t1 = TypeOf(g.end1), tc = TypeOf(g.centre), t2 = TypeOf(g.end2);
      if (kind == kNoRing && t1 == 1 && tc == 1 && t2 == 1) *kb = 0.45;   // spcon
      if (kind == kFourRing && t1 == 1 && tc == 1 && t2 == 1) *kb = 0.29; // bcon
      if (kind == kThreeRing && t1 == 22 && tc == 22 && t2 == 22) *kb = 0.45;  // pcon
    }
    return true;
  }
  return false;
}

// 1-based out-of-plane row for a trigonal centre and its remaining neighbour, 0 for none.
int32_t OutOfPlaneRow(int32_t centre, int32_t third) {
  // An exact pair of centre and neighbour types is tried first, in this order only. Failing that,
  // the first row for the centre type is taken, whatever its neighbour type, and this counts as a
  // use of bend defaults.
  const int32_t tc = TypeOf(centre), tt = TypeOf(third);
  for (int32_t r = 0; r < maxoop; ++r)
    if (Atom1OOP[U(r)] == tc && Atom2OOP[U(r)] == tt) return r + 1;
  if (Detail()) Log(kEmdOOPUnknown, centre, third, TypeName(tc), TypeName(tt));
  for (int32_t r = 0; r < maxoop; ++r) {
    if (Atom1OOP[U(r)] != tc) continue;
    AnnounceDefaults(kDefBend, "bends");
    if (Detail()) Log(kEmdOOPInstead, TypeName(Atom1OOP[U(r)]), TypeName(Atom2OOP[U(r)]));
    return r + 1;
  }
  return 0;
}

// Number of the bond between the 1-based atoms a and b (0 when they are not bonded).
int32_t BondNumber(int32_t a, int32_t b) {
  const int k = SlotOf(a, b);
  return k >= 0 ? e_bond.bondIndex[U(k)][U(a - 1)] : 0;
}

// Derives the stretch-bend class and the numbers of the bonds to the ends that are not hydrogen.
// The class starts at 1, a hydrogen end adds 2 and a centre beyond element 10 adds 1. A carbon
// centre with one hydrogen end gives 3, a silicon centre gives 4.
BendInfo StretchBend(const AngleRecord &g) {
  const MolInfo &m = e_molinfo;
  BendInfo b;
  const int32_t zc = m.atnum[U(g.centre - 1)];
  if (!(m.atnum[U(g.end1 - 1)] > 0 && m.atnum[U(g.end2 - 1)] > 0 && zc < 19)) return b;
  b.sbClass = 1;
  if (TypeOf(g.end1) == HYDROGEN) b.sbClass = 3;
  else b.bondA = BondNumber(g.end1, g.centre);
  if (TypeOf(g.end2) == HYDROGEN) b.sbClass += 2;
  else b.bondB = BondNumber(g.centre, g.end2);
  if (zc > 10) b.sbClass += 1;
  // Two hydrogen ends give 5 or 6, past the four constants, so the angle gets an empty record
  // without stretch-bend coupling.
  if (b.sbClass > 4) b = BendInfo{};
  return b;
}

}  // namespace

void ExtendDipPoleArray(int32_t *capacity) {
  // The sum is formed in 64 bits so that it can be compared with the int32 limit before narrowing.
  // For 10 atoms, a capacity of 0 grows to 120.
  const int64_t grown = int64_t{*capacity} + 12 * int64_t{e_molinfo.natoms};
  if (grown > INT32_MAX) _Error(kEmdMechTooLarge);
  *capacity = static_cast<int32_t>(grown);
  BondList &B = e_bond;
  try {
    // resize keeps the dipoles already stored, so the arrays may grow in the middle of kbond's
    // loop.
    B.dipoleAtom1.resize(U(*capacity));
    B.dipoleAtom2.resize(U(*capacity));
    B.dipoleMoment.resize(U(*capacity));
  } catch (const std::bad_alloc &) {
    _Error(kEmdMechTooLarge);
  }
}

// Walks all atom pairs i < j and numbers the bonded ones from 1 in that order. Kr and R0 are
// indexed by bond number minus 1, and bondIndex records the number from both ends. The
// connectivity and numbonds must be set before the call.
void kbond() {
  const MolInfo &m = e_molinfo;
  BondList &B = e_bond;
  const int32_t n = m.natoms;
  B.cs = CubicStretch.cs;
  B.csOn = CubicStretch.csOn;
  B.csOff = CubicStretch.csOff;
  B.csInvRange3 = CubicStretch.csInvRange3;
  B.csOffLess3On = CubicStretch.csOffLess3On;
  AllocateOr(B.Kr, U(B.numbonds), kEmdMechTooLarge);
  AllocateOr(B.R0, U(B.numbonds), kEmdMechTooLarge);
  for (auto &slot : B.bondIndex) AllocateOr(slot, U(n), kEmdMechTooLarge);
  B.numdipoles = 0;
  // The arrays may be left from an earlier call; they are reused at their present size and
  // refilled from entry 0.
  int32_t capacity = static_cast<int32_t>(B.dipoleAtom1.size());
  const bool dipoles = e_options.nElectrostatics == 0 || e_options.nElectrostatics == 1;

  int32_t bond = 0;
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = i + 1; j <= n; ++j) {
      const int ks = SlotOf(i, j);
      if (ks < 0) continue;
      // Guards Kr and R0: more bonds in the neighbour table than numbonds announces end the job.
      if (bond >= B.numbonds) _Error(kEmdMechBondMismatch, i, j);
      ++bond;
      const int32_t ti = TypeOf(i), tj = TypeOf(j);
      const bool bothManyH = HydrogenNeighbours(i) > 1 && HydrogenNeighbours(j) > 1;
      double kr = 0, len = 0;
      int32_t row = -1;
      // The first pass uses the atoms' own types and the second the row 0-0. If either type is 0,
      // only the second is run.
      for (int pass = (ti == 0 || tj == 0) ? 1 : 0; pass < 2 && row < 0; ++pass) {
        row = pass == 0 ? StretchRow(ti, tj, bothManyH, &kr, &len) : StretchRow(0, 0, bothManyH, &kr, &len);
        if (row < 0 && Detail()) Log(kEmdBondUnknown, i, j, TypeName(ti), TypeName(tj));
      }
      if (row >= 0) {
        // Dipoles come only from table rows; a bond with computed constants has none.
        if (dipoles && BondMoment[U(row)] != 0.0) AddDipole(i, j, BondMoment[U(row)], &capacity);
      } else {
        const int32_t bt = m.bondType[U(ks)][U(i - 1)];
        // Bond type 3 gets 15, types 2 and 4 get 10 and everything else 5.
        kr = bt == 3 ? 15 : (bt == 2 || bt == 4) ? 10 : 5;
        const int32_t hi = m.hybrid[U(i - 1)], hj = m.hybrid[U(j - 1)];
        len = BondRadius(m.atnum[U(i - 1)], hi) + BondRadius(m.atnum[U(j - 1)], hj);
        if (bt == 1) len += SingleBondCorrection(hi) + SingleBondCorrection(hj);
        AnnounceDefaults(kDefStretch, "stretches");
        if (Detail()) Log(kEmdBondDefault, kr, len);
      }
      B.Kr[U(bond - 1)] = kr;
      B.R0[U(bond - 1)] = len;
      B.bondIndex[U(ks)][U(i - 1)] = bond;
      // Relies on a symmetric neighbour table, in which j lists i just as i lists j.
      B.bondIndex[U(SlotOf(j, i))][U(j - 1)] = bond;
    }
  }
  if (e_options.nElectrostatics <= 1) {
    AllocateOr(B.dipoleCount, U(n), kEmdMechTooLarge);
    // With fewer than two dipoles there is no dipole pair, so nothing is counted. The count of an
    // atom is capped at its number of neighbours.
    if (B.numdipoles >= 2) {
      for (int32_t d = 0; d < B.numdipoles; ++d)
        for (int32_t a : {B.dipoleAtom1[U(d)], B.dipoleAtom2[U(d)]})
          if (B.dipoleCount[U(a - 1)] < Degree(a)) ++B.dipoleCount[U(a - 1)];
    }
  }
}

// Gives each torsion a 1-based row number into T.V, where 0 means no torsion term. numrows and the
// length of T.V grow together, so the row number is always the position of the entry just added.
// Torsions of the same type pattern can share a row through the map.
void komega() {
  TorsionList &T = e_torsion;
  const int32_t n = e_molinfo.natoms;
  T.numrows = 0;
  AllocateOr(T.paramRow, U(T.numtors), kEmdMechTooLarge);
  AllocateOr(T.firstTorsion, U(n), kEmdMechTooLarge);
  T.V.clear();
  try {
    // A torsion adds at most one row, so this reserve covers the whole loop and the later
    // push_back calls do not reallocate.
    T.V.reserve(U(T.numtors));
  } catch (const std::bad_alloc &) {
    _Error(kEmdMechTooLarge);
  }
  // Rows taken from the ordinary torsion table, by the pattern's signature.
  std::map<std::array<int32_t, 5>, int32_t> seen;
  int32_t previousFirst = 0;
  for (int32_t u = 0; u < T.numtors; ++u) {
    const std::array<int32_t, 4> q = T.quads[U(u)];
    const int32_t a = q[0], b = q[1], c = q[2], d = q[3];
    const bool fourRing = IsFourRingTorsion(q);
    // Records the 0-based index where a run of torsions with the same first atom begins, which
    // requires quads to be grouped by first atom.
    if (a != previousFirst) T.firstTorsion[U(a - 1)] = u;
    previousFirst = a;
    const std::array<int32_t, 4> t{TypeOf(a), TypeOf(b), TypeOf(c), TypeOf(d)};
    // Passes that would only repeat a more general pattern are skipped: a middle type 0 leaves
    // just the all-wildcard pass, and an outer type 0 starts with open ends.
    const int start = (t[1] == 0 || t[2] == 0) ? 2 : (t[0] == 0 || t[3] == 0) ? 1 : 0;
    int32_t row = 0;
    bool done = false;
    for (int pass = start; pass < 3 && !done; ++pass) {
      const std::array<int32_t, 4> p = pass == 0   ? t
                                       : pass == 1 ? std::array<int32_t, 4>{0, t[1], t[2], 0}
                                                   : std::array<int32_t, 4>{0, 0, 0, 0};
      if (p[1] == 4 || p[2] == 4) {
        done = true;  // no torsion term about a bond to such an atom
        break;
      }
      // The same five quantities QuadMatches compares, so two patterns share a key exactly when
      // they match the same rows, including reversed ones.
      const std::array<int32_t, 5> sig{p[0] + p[3], std::abs(p[0] - p[3]), p[1] + p[2], std::abs(p[1] - p[2]),
                                       std::abs(p[0] + p[2] - p[1] - p[3])};
      const auto hit = seen.find(sig);
      // Four-ring torsions use another table and must not pick up rows from this map. Torsions
      // whose two ends both have two to four neighbours also search the table again and get a row
      // of their own.
      if (hit != seen.end() && !fourRing && !(IsCentre(a) && IsCentre(d))) {
        row = hit->second;
        done = true;
        break;
      }
      const int32_t rows = fourRing ? maxtor4 : maxtor;
      for (int32_t r = 0; r < rows && !done; ++r) {
        const size_t i = U(r);
        const bool match = fourRing ? QuadMatches(Atom1Tor4[i], Atom2Tor4[i], Atom3Tor4[i], Atom4Tor4[i], p)
                                    : QuadMatches(Atom1Tor[i], Atom2Tor[i], Atom3Tor[i], Atom4Tor[i], p);
        if (!match) continue;
        T.V.push_back(fourRing ? std::array<double, 3>{Tor4ConstV1[i], Tor4ConstV2[i], Tor4ConstV3[i]}
                               : std::array<double, 3>{TorConstV1[i], TorConstV2[i], TorConstV3[i]});
        row = ++T.numrows;
        // emplace keeps an existing entry, so the first row stored for a pattern remains the
        // shared one.
        if (!fourRing) seen.emplace(sig, row);
        done = true;
      }
      if (!done && Detail())
        Log(kEmdTorsionUnknown, a, b, c, d, TypeName(t[0]), TypeName(t[1]), TypeName(t[2]), TypeName(t[3]));
    }
    if (!done) {
      // A default depends on hybridisation, degree and bond type, not on atom types alone, so it
      // gets its own row and is not entered in the map.
      const std::array<double, 3> v = DefaultTorsion(a, b, c, d);
      T.V.push_back(v);
      row = ++T.numrows;
      AnnounceDefaults(kDefTorsion, "torsions");
      if (Detail()) Log(kEmdTorsionDefault, v[0], v[1], v[2]);
    }
    T.paramRow[U(u)] = row;
  }
}

void kvdw() {
  const MolInfo &m = e_molinfo;
  const int32_t n = m.natoms;
  AllocateOr(RStar, U(n), kEmdMechTooLarge);
  AllocateOr(Epsilon, U(n), kEmdMechTooLarge);
  // Rows the van der Waals tables really hold; a row past them carries no radius.
  const size_t held = std::min(RStarParameter.size(), EpsilonParameter.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t t = m.type[U(i)];
    // The atom's own row, then the fallback row 0.
    bool found = false;
    const int32_t rows[2] = {t, 0};
    for (int r = (t == 0 ? 1 : 0); r < 2 && !found; ++r) {
      const int32_t row = rows[r];
      // Rows are addressed directly by type number. A radius of 1e-4 or less counts as not given,
      // and the search moves on to row 0.
      if (row >= 0 && U(row) < held && RStarParameter[U(row)] > 1e-4) {
        RStar[U(i)] = RStarParameter[U(row)];
        Epsilon[U(i)] = EpsilonParameter[U(row)];
        found = true;
      } else if (Detail()) {
        Log(kEmdVdwUnknown, i + 1, TypeName(t));
      }
    }
    if (found) continue;
    const int32_t z = m.atnum[U(i)];
    // An element number outside the table uses element row 0.
    const ElementRow &e = ElementOf(IsElementRow(z) ? z : 0);
    // The element's radius is halved when present; otherwise the covalent radius plus 0.76 serves.
    // The well depth is likewise the scaled table value or 0.1.
    RStar[U(i)] = e.rv > 0.001 ? e.rv / 2 : e.covalentRadius + 0.76;
    Epsilon[U(i)] = e.eps > 0.001 ? e.eps / 1.125 : 0.1;
    AnnounceDefaults(kDefVdw, "van der Waals");
    if (Detail()) Log(kEmdVdwDefault, RStar[U(i)], Epsilon[U(i)]);
  }
  // Only a value of 0 is replaced, so a relocation factor set earlier survives.
  if (e_bond.hRelocation == 0.0) e_bond.hRelocation = 0.915;
  e_bond.KvCH = 0.046;
  e_bond.RvCH = 3.34;
}

// Assigns bend constants, stretch-bend records and out-of-plane rows to every angle. It needs the
// bond numbers from kbond and must run once per freshly built angle list, because it clears
// rec.third after using it.
void ktheta() {
  AngleList &A = e_angle;
  const MolInfo &m = e_molinfo;
  // The sextic factor and the out-of-plane constants are set before the early return, so they are
  // valid for a molecule without angles too.
  if (A.sf == 0.0) A.sf = sixf;
  A.Koop = OOPConst;
  if (A.numangles == 0) return;
  std::copy(std::begin(stbn), std::end(stbn), A.Ksb.begin());
  AllocateOr(A.theta0, U(A.numangles), kEmdMechTooLarge);
  AllocateOr(A.Kb, U(A.numangles), kEmdMechTooLarge);
  AllocateOr(A.bendInfo, U(A.numangles), kEmdMechTooLarge);
  AllocateOr(A.firstAngle, U(m.natoms), kEmdMechTooLarge);
  for (int32_t g = 0; g < A.numangles; ++g) {
    AngleRecord &rec = A.angles[U(g)];
    const RingKind kind = AngleRingKind(rec);
    const std::array<int32_t, 3> t{TypeOf(rec.end1), TypeOf(rec.centre), TypeOf(rec.end2)};
    // A centre of type 0 leaves only the all-wildcard pass, and an end of type 0 skips the pass
    // with the atoms' own types.
    const int start = t[1] == 0 ? 2 : (t[0] == 0 || t[2] == 0) ? 1 : 0;
    double kb = 0, th = 0;
    bool found = false;
    for (int pass = start; pass < 3 && !found; ++pass) {
      const std::array<int32_t, 3> p = pass == 0   ? t
                                       : pass == 1 ? std::array<int32_t, 3>{0, t[1], 0}
                                                   : std::array<int32_t, 3>{0, 0, 0};
      found = BendPass(kind, rec, p, &kb, &th);
      if (!found && Detail())
        Log(kEmdAngleUnknown, rec.end1, rec.centre, rec.end2, TypeName(t[0]), TypeName(t[1]), TypeName(t[2]));
    }
    // BendPass may have written kb or th before failing, so both are set again here.
    if (!found) {
      kb = 0.695;
      th = DefaultTheta(rec.centre);
      AnnounceDefaults(kDefBend, "bends");
      if (Detail()) Log(kEmdAngleDefault, kb, th);
    }
    A.Kb[U(g)] = kb;
    A.theta0[U(g)] = th;
    BendInfo info = StretchBend(rec);
    // third is the centre's remaining neighbour; 0 means the angle has no out-of-plane term. The
    // row number is 1-based, so row 1 belongs to OOPConst[0].
    info.oopRow = rec.third != 0 ? OutOfPlaneRow(rec.centre, rec.third) : 0;
    A.bendInfo[U(g)] = info;
    rec.third = 0;
  }
  // Numbers angles from 1, unlike the 0-based firstTorsion, and assumes they are stored centre by
  // centre in atom order. A centre with nb neighbours has nb * (nb - 1) / 2 angles: if atom 1 has
  // four neighbours it owns angles 1 to 6, and the next centre starts at 7.
  int64_t running = 1;
  for (int32_t i = 0; i < m.natoms; ++i) {
    const int32_t nb = m.nbonds[U(i)];
    if (nb == 1 || nb > 4) continue;
    A.firstAngle[U(i)] = static_cast<int32_t>(running);
    running += nb * (nb - 1) / 2;
  }
}

// Clearing the announcement bits lets the next job report its own use of defaults.
void ResetParameterAssignment() {
  RStar = {};
  Epsilon = {};
  oktelldefault = 0;
}

}  // namespace mech
