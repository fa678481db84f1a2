#include "mechanics/rings_lists.hpp"

#include <algorithm>

#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

inline constexpr EMD kEmdFourRings = 0x2600;
inline constexpr EMD kEmdThreeRings = 0x2610;
inline constexpr EMD kEmdFourRingHeading = 0x2620;
inline constexpr EMD kEmdFourRingAtoms = 0x2630;

// Neighbour count of the 1-based atom a.
int32_t Degree(int32_t a) { return e_molinfo.nbonds[static_cast<size_t>(a - 1)]; }
// Neighbour k (slot order) of the 1-based atom a.
int32_t Neighbour(int32_t a, int32_t k) {
  return e_molinfo.neighbour[static_cast<size_t>(k)][static_cast<size_t>(a - 1)];
}
// Only atoms with two to four neighbours are angle centres and ring members.
bool IsCentre(int32_t a) { return Degree(a) >= 2 && Degree(a) <= 4; }

// Calls visit(a, b, c, d) once for every torsion a-b-c-d: b and c bonded angle centres with
// b < c, a a neighbour of b other than c, d a neighbour of c other than b, and a != d (a chain
// that closes a three-membered ring is no torsion). These are exactly the chains that two angles
// sharing the bond b-c give, each once; walking the bonds finds them in linear time.
template <class F>
void ForEachTorsion(F &&visit) {
  const int32_t n = e_molinfo.natoms;
  for (int32_t b = 1; b <= n; ++b) {
    if (!IsCentre(b)) continue;
    for (int32_t kc = 0; kc < Degree(b); ++kc) {
      const int32_t c = Neighbour(b, kc);
      if (c < b || !IsCentre(c)) continue;
      for (int32_t ka = 0; ka < Degree(b); ++ka) {
        const int32_t a = Neighbour(b, ka);
        if (a == c) continue;
        for (int32_t kd = 0; kd < Degree(c); ++kd) {
          const int32_t d = Neighbour(c, kd);
          if (d != b && d != a) visit(a, b, c, d);
        }
      }
    }
  }
}

}  // namespace

int32_t min4(int32_t a, int32_t b, int32_t c, int32_t d) { return std::min(std::min(a, b), std::min(c, d)); }

void CheckNeighbourLists() {
  const MolInfo &m = e_molinfo;
  const int32_t n = m.natoms;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t deg = Degree(i);
    if (deg < 0 || deg > kMaxNeighbours) _Error(kEmdMechTooManyBonds, i, deg);
    for (int32_t k = 0; k < deg; ++k) {
      const int32_t j = Neighbour(i, k);
      if (j < 1 || j > n) _Error(kEmdMechBondOutside, i, j, n);
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t k = 0; k < Degree(i); ++k) {
      const int32_t j = Neighbour(i, k);
      // The slots are sorted, so a neighbour listed twice sits next to itself.
      if (j == i || (k > 0 && Neighbour(i, k - 1) >= j)) _Error(kEmdMechBondMismatch, i, j);
      bool back = false;
      for (int32_t l = 0; l < Degree(j) && !back; ++l) back = Neighbour(j, l) == i;
      if (!back) _Error(kEmdMechBondMismatch, i, j);
    }
  }
}

void buta() {
  RingTable &r = e_cyclc;
  r = RingTable{};
  int32_t four = 0, three = 0;
  const int32_t n = e_molinfo.natoms;
  for (int32_t i = 1; i <= n; ++i) {
    if (!IsCentre(i)) continue;
    for (int32_t kj = 0; kj < Degree(i); ++kj) {
      const int32_t j = Neighbour(i, kj);
      if (j <= i || !IsCentre(j)) continue;
      for (int32_t kk = 0; kk < Degree(j); ++kk) {
        const int32_t k = Neighbour(j, kk);
        if (k == i || !IsCentre(k)) continue;
        for (int32_t kl = 0; kl < Degree(k); ++kl) {
          const int32_t l = Neighbour(k, kl);
          if (l == i && j < k) ++three;
          if (!(j < l) || !IsCentre(l)) continue;
          for (int32_t km = 0; km < Degree(l); ++km) {
            const int32_t mm = Neighbour(l, km);
            if (mm != i || !IsCentre(mm) || min4(i, j, k, l) != i) continue;
            if (four == kMaxFourRings) _Error(kEmdFourRingLimit, kMaxFourRings);
            r.fourRings[static_cast<size_t>(four++)] = {i, j, k, l};
          }
        }
      }
    }
  }
  r.nFourRings = four;
  r.nThreeRings = three;
  r.nRings = four + three;
  if (fLogging != 0) {
    if (four > 0) {
      Log(kEmdFourRings, four);
      Log(kEmdFourRingHeading);
      for (int32_t q = 0; q < four; ++q) {
        const auto &ring = r.fourRings[static_cast<size_t>(q)];
        Log(kEmdFourRingAtoms, ring[0], ring[1], ring[2], ring[3]);
      }
    }
    if (three > 0) Log(kEmdThreeRings, three);
  }
}

void listangles() {
  AngleList &al = e_angle;
  al.numangles = al.nOutOfPlane = 0;
  al.angles = {};
  if (maxangles <= 0) return;
  // maxangles is at most 6 per atom (atoms with 2 to 4 neighbours), so it is bounded by the
  // atom count the receivers accept.
  AllocateOr(al.angles, static_cast<size_t>(maxangles), kEmdMechTooLarge);
  const MolInfo &m = e_molinfo;
  for (int32_t c = 1; c <= m.natoms; ++c) {
    if (!IsCentre(c)) continue;
    const int32_t deg = Degree(c);
    const int32_t t = m.type[static_cast<size_t>(c - 1)];
    // A type outside the tables (type 0) has no out-of-plane entry and counts as unflagged.
    const bool oop =
        deg == 3 && t >= 1 && static_cast<size_t>(t) <= OOPList.size() && OOPList[static_cast<size_t>(t - 1)] != 0;
    for (int32_t p = 0; p + 1 < deg; ++p)
      for (int32_t q = p + 1; q < deg; ++q) {
        // The capacity comes from the receivers' neighbour counts; a list that would outgrow it
        // is refused rather than written past its end.
        if (al.numangles >= maxangles) _Error(kEmdMechTooLarge);
        AngleRecord &a = al.angles[static_cast<size_t>(al.numangles++)];
        a.third = oop ? Neighbour(c, 3 - p - q) : 0;
        a.end1 = Neighbour(c, p);
        a.centre = c;
        a.end2 = Neighbour(c, q);
        if (oop) ++al.nOutOfPlane;
      }
  }
}

void listtorsions() {
  TorsionList &tl = e_torsion;
  tl = TorsionList{};
  size_t count = 0;
  ForEachTorsion([&](int32_t, int32_t, int32_t, int32_t) { ++count; });
  if (count == 0) return;
  if (count > kMaxTorsions) _Error(kEmdMechTooLarge);
  AllocateOr(tl.quads, count, kEmdMechTooLarge);
  AllocateOr(tl.paramRow, count, kEmdMechTooLarge);
  size_t t = 0;
  ForEachTorsion([&](int32_t a, int32_t b, int32_t c, int32_t d) { tl.quads[t++] = {a, b, c, d}; });
  tl.numtors = static_cast<int32_t>(count);
  ksort(tl.numtors);
}

void ksort(int32_t count) {
  TorsionList &tl = e_torsion;
  const size_t n = static_cast<size_t>(std::clamp<int32_t>(count, 0, tl.numtors));
  auto first = tl.quads.begin(), last = tl.quads.begin() + static_cast<std::ptrdiff_t>(n);
  for (auto it = first; it != last; ++it) {
    auto &q = *it;
    if (q[3] < q[0]) q = {q[3], q[2], q[1], q[0]};
  }
  // Lexicographic by first, second, third, fourth atom; equal torsions keep their order. The
  // paramRow entries are all 0 when the list is sorted, so they need not move.
  try {
    std::stable_sort(first, last);
  } catch (const std::bad_alloc &) {
    _Error(kEmdMechTooLarge);
  }
}

void listpairs() {
  const MolInfo &m = e_molinfo;
  BondList &bl = e_bond;
  bl = BondList{};
  const int32_t n = m.natoms;
  int64_t sum = 0;
  for (int32_t i = 1; i <= n; ++i) sum += Degree(i);
  bl.numbonds = static_cast<int32_t>(sum / 2);

  const size_t pairs = static_cast<size_t>(n) * static_cast<size_t>(n > 0 ? n - 1 : 0) / 2;
  if (pairs > kMaxAtomPairs) _Error(kEmdMechTooLarge);
  AllocateOr(bl.pairClass, pairs, kEmdMechTooLarge);
  std::fill(bl.pairClass.begin(), bl.pairClass.end(), static_cast<int32_t>(kPairFar));
  std::vector<int32_t> &pc = bl.pairClass;
  int64_t bonded = 0, ends13 = 0;
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t k = 0; k < Degree(i); ++k) {
      const int32_t j = Neighbour(i, k);
      if (j > i) {
        pc[PairIndex(i, j, n)] = kPairBonded;
        ++bonded;
      }
    }
  for (int32_t a = 0; a < e_angle.numangles; ++a) {
    const AngleRecord &r = e_angle.angles[static_cast<size_t>(a)];
    int32_t &cls = pc[PairIndex(r.end1, r.end2, n)];
    if (cls == kPairFar) ++ends13;  // each 1,3 pair once, however many angles span it
    if (cls != kPairBonded) cls = kPair13;
  }
  for (int32_t t = 0; t < e_torsion.numtors; ++t) {
    const auto &q = e_torsion.quads[static_cast<size_t>(t)];
    int32_t &cls = pc[PairIndex(q[0], q[3], n)];
    if (cls != kPairBonded && cls != kPair13) cls = kPair14;
  }
  if (HYDROGEN > 0 && C4_CARBON > 0) {
    size_t p = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t ti = m.type[static_cast<size_t>(i)];
      for (int32_t j = i + 1; j < n; ++j, ++p) {
        const int32_t tj = m.type[static_cast<size_t>(j)];
        if (!((ti == C4_CARBON && tj == HYDROGEN) || (ti == HYDROGEN && tj == C4_CARBON))) continue;
        if (pc[p] == kPair14)
          pc[p] = kPair14CH;
        else if (pc[p] == kPairFar)
          pc[p] = kPairFarCH;
      }
    }
  }
  // Every pair that is neither bonded nor the ends of an angle, each counted once.
  bl.numvdw = static_cast<int32_t>(static_cast<int64_t>(pairs) - bonded - ends13);
  if (debug != 0) {
    FormatTo(debugbuff, sizeof debugbuff, "numbonds=%ld, numangles=%ld, numtors=%ld, numvdw=%ld\n", bl.numbonds,
             e_angle.numangles, e_torsion.numtors, bl.numvdw);
    DebugPrint(debugbuff);
  }
}

void ListInteractions() {
  CheckNeighbourLists();
  e_cyclc = RingTable{};
  if (e_options.fRings != 0) buta();
  listangles();
  listtorsions();
  listpairs();
}

void ResetRingsLists() {
  e_cyclc = RingTable{};
  e_angle = AngleList{};
  e_torsion = TorsionList{};
  e_bond = BondList{};
}

}  // namespace mech
