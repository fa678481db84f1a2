/*
 * Surveys a molecule for MM2 without running a calculation: it reads type names and out-of-plane
 * types from the parameter file, counts the interactions that follow from the bond graph, and
 * finds a set of small rings. Mm2Survey drives the path from file to tables to counts to text or
 * JSON. The neighbour lists are checked before anything else is counted, because the counting
 * loops and the ring search index by neighbour without checks of their own. The ring search keeps
 * scratch arrays for one connected piece at a time, which its path helpers share.
 */
#include "frontend/mm2_lists.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "frontend/mm2_job.hpp"
#include "frontend/results_decode.hpp"

namespace frontend {

namespace {

// The section numbers and the name width are also defined in mm2_job.cpp for the byte-order
// conversion; the two sets must agree.
constexpr int32_t kParFileMark = 8;
constexpr int32_t kSectionEnd = 1;
constexpr int32_t kSectionTypes = 4;
constexpr int32_t kSectionOutOfPlane = 25;
constexpr size_t kTypeNameBytes = 5;
// More type numbers than any force field has: a count beyond it is a damaged file.
constexpr int32_t kMaxTypes = 100000;
// Rings the text report lists atom by atom.
constexpr size_t kRingsListed = 200;
// Largest piece of fused rings (in bonds) whose rings are also sought from every atom's tree.
constexpr size_t kMaxTreeSearchBonds = 4000;

// Reads the int32s of a parameter file in its own byte order, never past its end.
class ParReader {
 public:
  // The size test comes first because the mark is read from bytes 4 to 7. Bytes 08 00 00 00 read
  // as 8 and need no swap; 00 00 00 08 read as 0x08000000, which is 8 once swapped.
  explicit ParReader(const std::vector<unsigned char> &f) : f_(f) {
    if (f.size() < 8) throw std::runtime_error("the MM2 parameter file is too short to be one");
    if (Raw(4) == kParFileMark) swap_ = false;
    else if (Swapped(Raw(4)) == kParFileMark) swap_ = true;
    else throw std::runtime_error("the MM2 parameter file has no byte-order mark");
  }
  // Compares by subtraction after checking the offset, so a large byte count cannot overflow the
  // sum at + bytes.
  bool Fits(size_t at, size_t bytes) const { return at <= f_.size() && bytes <= f_.size() - at; }
  int32_t Int(size_t at) const {
    if (!Fits(at, 4)) throw std::runtime_error("the MM2 parameter file ends inside a section");
    return swap_ ? Swapped(Raw(at)) : Raw(at);
  }
  // Does no bounds check: the caller must have shown that the range fits, as RowCount does for the
  // type names.
  const unsigned char *Bytes(size_t at) const { return f_.data() + at; }

 private:
  // Builds the value from single bytes, lowest first, so the result depends neither on the
  // machine's byte order nor on alignment.
  int32_t Raw(size_t at) const {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | f_[at + static_cast<size_t>(k)];
    return static_cast<int32_t>(v);
  }
  static int32_t Swapped(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24));
  }
  // A reference, not a copy: the file's bytes must outlive the reader.
  const std::vector<unsigned char> &f_;
  bool swap_ = false;
};

// A count of rows or types that the section's payload of `length` bytes can hold.
int32_t RowCount(const ParReader &r, size_t at, size_t length, size_t bytesPerRow) {
  // Spare bytes after the rows are accepted, unlike in ToNativeParFile, which wants an exact fit.
  // A payload too short for the count itself also fails, since 4 alone already exceeds its length.
  const int32_t n = r.Int(at);
  if (n < 0 || n > kMaxTypes || 4 + static_cast<size_t>(n) * bytesPerRow > length)
    throw std::runtime_error("the MM2 parameter file has a section whose row count does not fit it");
  return n;
}

// Neighbour lists as the back end checks them: inside the molecule, no atom bonded to itself
// or listed twice, every bond listed by both atoms.
void CheckNeighbours(const InputMolecule &m) {
  // Range is tested before the neighbour's own list is opened, so a bad index throws instead of
  // reading outside the atoms. The counts scan whole lists, which is cheap while atoms have few
  // bonds.
  const size_t n = m.atoms.size();
  for (size_t i = 0; i < n; ++i) {
    const std::vector<int> &b = m.atoms[i].bonds;
    for (size_t k = 0; k < b.size(); ++k) {
      const int j = b[k];
      if (j < 0 || static_cast<size_t>(j) >= n || static_cast<size_t>(j) == i ||
          std::count(b.begin(), b.end(), j) != 1)
        throw std::runtime_error("atom " + std::to_string(i + 1) + " lists a neighbour outside the molecule, itself or twice");
      const std::vector<int> &back = m.atoms[static_cast<size_t>(j)].bonds;
      if (std::count(back.begin(), back.end(), static_cast<int>(i)) != 1)
        throw std::runtime_error("atom " + std::to_string(i + 1) + " is bonded to atom " + std::to_string(j + 1) +
                                 ", which does not list it");
    }
  }
}

// The ring search: a smallest set of smallest rings of the bond graph. Bridges lie on no ring;
// in each connected piece of the remaining ring bonds the number of independent rings is
// bonds - atoms + 1. Candidates are the shortest ring through each bond, then, only when those
// do not span every independent ring, the rings closed by each non-tree bond of a shortest-path
// tree from every atom; they are taken shortest first when independent of those taken (GF(2)
// elimination over their bonds).
class RingSearch {
 public:
  // Each bond gets one number, given when its lower atom is visited, and that number goes into the
  // link lists of both ends. This relies on CheckNeighbours: a bond listed by the higher atom
  // alone would be lost here.
  explicit RingSearch(const InputMolecule &m) : n_(m.atoms.size()), adj_(n_) {
    for (size_t i = 0; i < n_; ++i)
      for (int j : m.atoms[i].bonds)
        if (static_cast<size_t>(j) > i) {
          const int e = static_cast<int>(ends_.size());
          ends_.push_back({static_cast<int>(i), j});
          adj_[i].push_back({j, e});
          adj_[static_cast<size_t>(j)].push_back({static_cast<int>(i), e});
        }
  }

  // Bridges go first, since the pieces are joined from ring bonds alone and the formula for
  // independent rings holds per connected piece. Rings and the unresolved count are added to what
  // the caller passes in.
  void Run(std::vector<std::vector<int>> &rings, int64_t &unresolved) {
    MarkBridges();
    // Pieces of the ring-bond graph, by union of the ends of every ring bond.
    std::vector<int> parent(n_);
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents to the representative atom and shortens the chain on the way by pointing
    // atoms at their grandparents, which keeps later lookups short.
    auto find = [&](int a) {
      while (parent[static_cast<size_t>(a)] != a) a = parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
      return a;
    };
    for (size_t e = 0; e < ends_.size(); ++e)
      if (!bridge_[e]) parent[static_cast<size_t>(find(ends_[e][0]))] = find(ends_[e][1]);
    // Grouping needs a second pass: representatives may still change until the last bond has been
    // joined.
    std::map<int, std::vector<int>> pieceBonds;
    for (size_t e = 0; e < ends_.size(); ++e)
      if (!bridge_[e]) pieceBonds[find(ends_[e][0])].push_back(static_cast<int>(e));
    for (auto &[root, bonds] : pieceBonds) {
      (void)root;
      Piece(bonds, rings, unresolved);
    }
    // Sorts by size, then by atom numbers, so the output order does not depend on the order of the
    // pieces.
    std::sort(rings.begin(), rings.end(), [](const std::vector<int> &a, const std::vector<int> &b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
  }

 private:
  struct Link {
    int to, bond;
  };
  using Bits = std::vector<uint64_t>;

  // A depth-first walk numbers atoms as it reaches them (disc) and records the earliest atom
  // reachable from each subtree by a bond outside the tree (low). The stack is explicit, so a long
  // chain of atoms cannot exhaust the call stack.
  void MarkBridges() {
    bridge_.assign(ends_.size(), false);
    std::vector<int> disc(n_, -1), low(n_, 0);
    int clock = 0;
    // The field next remembers which link to try when the walk comes back to this atom.
    struct Frame {
      int atom, viaBond;
      size_t next;
    };
    for (size_t s = 0; s < n_; ++s) {
      if (disc[s] >= 0) continue;
      std::vector<Frame> stack = {{static_cast<int>(s), -1, 0}};
      disc[s] = low[s] = clock++;
      while (!stack.empty()) {
        Frame &f = stack.back();
        const size_t a = static_cast<size_t>(f.atom);
        if (f.next < adj_[a].size()) {
          const Link l = adj_[a][f.next++];
          // Compares bond numbers, so just the bond the walk arrived by is ignored.
          if (l.bond == f.viaBond) continue;
          const size_t b = static_cast<size_t>(l.to);
          if (disc[b] < 0) {
            disc[b] = low[b] = clock++;
            // The push may move the stack's storage and leave f dangling, so f must not be used
            // after it; the continue below sees to that.
            stack.push_back({l.to, l.bond, 0});
          } else {
            low[a] = std::min(low[a], disc[b]);
          }
          continue;
        }
        // Copied because pop_back destroys the frame that f refers to.
        const Frame done = f;
        stack.pop_back();
        if (!stack.empty()) {
          const size_t p = static_cast<size_t>(stack.back().atom);
          low[p] = std::min(low[p], low[static_cast<size_t>(done.atom)]);
          // The subtree has no other way back. For two atoms in a chain low is 1 and disc of the
          // parent 0, so the bond is a bridge; in a triangle low drops to 0 and it is not.
          if (low[static_cast<size_t>(done.atom)] > disc[p]) bridge_[static_cast<size_t>(done.viaBond)] = true;
        }
      }
    }
  }

  // Shortest paths over the ring bonds of the current piece from `from`, without bond `skip`:
  // the bond each atom was reached by (-1 for none), written into via_ for the atoms of the piece.
  void Paths(int from, int skip) {
    // The value -2 stands for not reached. Resetting just this piece's atoms is enough, because
    // the walk cannot leave the piece.
    for (int a : atoms_) via_[static_cast<size_t>(a)] = -2;
    via_[static_cast<size_t>(from)] = -1;
    std::vector<int> queue = {from};
    for (size_t q = 0; q < queue.size(); ++q) {
      const int a = queue[q];
      for (const Link &l : adj_[static_cast<size_t>(a)]) {
        // A local_ value below 0 shuts out bridges and bonds of other pieces. The first visit
        // wins, and as the queue goes outwards level by level, that visit is by a shortest path.
        if (l.bond == skip || local_[static_cast<size_t>(l.bond)] < 0 || via_[static_cast<size_t>(l.to)] != -2) continue;
        via_[static_cast<size_t>(l.to)] = l.bond;
        queue.push_back(l.to);
      }
    }
  }

  // Adds the bonds of the path from atom a back to the root of the last Paths to the ring.
  void AddPath(int a, Bits &bits) const {
    // Bits are toggled, not set, so a stretch shared by two paths added to the same ring cancels
    // out.
    while (via_[static_cast<size_t>(a)] >= 0) {
      const int b = via_[static_cast<size_t>(a)];
      const int k = local_[static_cast<size_t>(b)];
      bits[static_cast<size_t>(k) / 64] ^= uint64_t{1} << (k % 64);
      a = ends_[static_cast<size_t>(b)][0] == a ? ends_[static_cast<size_t>(b)][1] : ends_[static_cast<size_t>(b)][0];
    }
  }

  // The first atom after the root on the path from a (a itself when it is next to the root).
  int FirstStep(int a) const {
    // Tells which branch at the root an atom hangs on; two atoms with the same answer have paths
    // that share at least their first bond.
    int prev = a;
    while (via_[static_cast<size_t>(a)] >= 0) {
      prev = a;
      const int b = via_[static_cast<size_t>(a)];
      a = ends_[static_cast<size_t>(b)][0] == a ? ends_[static_cast<size_t>(b)][1] : ends_[static_cast<size_t>(b)][0];
    }
    return prev;
  }

  static size_t Count(const Bits &b) {
    size_t c = 0;
    for (uint64_t w : b) c += static_cast<size_t>(__builtin_popcountll(w));
    return c;
  }

  // Bonds get numbers from 0 within the piece, so a ring fits in a bit set as long as the piece
  // rather than the molecule. The helpers above read local_, atoms_ and via_, which must be set
  // before they are called.
  void Piece(const std::vector<int> &bonds, std::vector<std::vector<int>> &rings, int64_t &unresolved) {
    local_.assign(ends_.size(), -1);
    std::set<int> atomSet;
    for (size_t k = 0; k < bonds.size(); ++k) {
      local_[static_cast<size_t>(bonds[k])] = static_cast<int>(k);
      atomSet.insert(ends_[static_cast<size_t>(bonds[k])][0]);
      atomSet.insert(ends_[static_cast<size_t>(bonds[k])][1]);
    }
    atoms_.assign(atomSet.begin(), atomSet.end());
    via_.assign(n_, -2);
    const size_t words = (bonds.size() + 63) / 64;
    // Naphthalene's ring skeleton has 11 bonds and 10 atoms, which gives 2 independent rings.
    const size_t wanted = bonds.size() - atoms_.size() + 1;
    // The same ring turns up once for several of its bonds, three times for a triangle; the set
    // lets each through once.
    std::set<Bits> seen;
    std::map<size_t, Bits> basis;  // by pivot bond (the highest set bit)
    // Cancels the highest set bond with the stored row of that pivot until nothing is left
    // (dependent) or a pivot is free. Each step clears the top bit, so the loop ends. On success
    // the reduced row is stored as well: a call with true as its answer changes the basis.
    auto independent = [&](Bits x) {
      for (;;) {
        size_t top = words;
        for (size_t w = words; w-- > 0;)
          if (x[w] != 0) {
            // The position of the highest set bit: with word 1 holding 4, there are 61 leading
            // zeros, so top is 64 + 63 - 61 = 66.
            top = w * 64 + 63 - static_cast<size_t>(__builtin_clzll(x[w]));
            break;
          }
        if (top == words) return false;
        auto it = basis.find(top);
        if (it == basis.end()) {
          basis.emplace(top, std::move(x));
          return true;
        }
        for (size_t w = 0; w < words; ++w) x[w] ^= it->second[w];
      }
    };
    // Taking the shortest first is what keeps the chosen rings small; equal sizes keep the order
    // they were found in. The size test stands before the call to independent, so the basis stops
    // growing at the wanted number.
    auto take = [&](std::vector<Bits> candidates) {
      std::stable_sort(candidates.begin(), candidates.end(), [](const Bits &a, const Bits &b) { return Count(a) < Count(b); });
      for (Bits &c : candidates)
        if (basis.size() < wanted && independent(c)) rings.push_back(Order(c));
    };
    std::vector<Bits> candidates;
    for (int b : bonds) {
      const auto &e = ends_[static_cast<size_t>(b)];
      // The shortest way between the ends of b without using b; the bond itself then closes the
      // ring. Such a way exists because bridges were left out.
      Paths(e[0], b);
      Bits bits(words, 0);
      AddPath(e[1], bits);
      const int k = local_[static_cast<size_t>(b)];
      bits[static_cast<size_t>(k) / 64] ^= uint64_t{1} << (k % 64);
      if (seen.insert(bits).second) candidates.push_back(std::move(bits));
    }
    take(std::move(candidates));
    // The second candidate set grows with atoms times bonds: only for pieces of moderate size.
    if (basis.size() < wanted && bonds.size() <= kMaxTreeSearchBonds) {
      // The vector was moved from, so clear gives it a known empty state. The set seen is kept on
      // purpose: rings from the first round were either taken or found dependent, and remain so as
      // the basis grows.
      candidates.clear();
      for (int root : atoms_) {
        // No bond has the number -1, so nothing is skipped and the tree covers the whole piece.
        Paths(root, -1);
        for (int b : bonds) {
          const auto &e = ends_[static_cast<size_t>(b)];
          if (via_[static_cast<size_t>(e[0])] == b || via_[static_cast<size_t>(e[1])] == b) continue;  // a tree bond
          // The two paths must meet only at the root for the ring to be simple.
          if (e[0] != root && e[1] != root && FirstStep(e[0]) == FirstStep(e[1])) continue;
          Bits bits(words, 0);
          AddPath(e[0], bits);
          AddPath(e[1], bits);
          const int k = local_[static_cast<size_t>(b)];
          bits[static_cast<size_t>(k) / 64] ^= uint64_t{1} << (k % 64);
          if (seen.insert(bits).second) candidates.push_back(std::move(bits));
        }
      }
      take(std::move(candidates));
    }
    // Stays at 0 for a piece whose rings were all found; otherwise the shortfall is added up over
    // the pieces for the report.
    unresolved += static_cast<int64_t>(wanted - basis.size());
  }

  // The atoms of a ring given by its bonds, in ring order from the lowest atom, towards its
  // lower neighbour.
  std::vector<int> Order(const Bits &bits) const {
    // The ordered map yields the lowest atom as the start. For bonds 2-5, 5-3 and 3-2 the walk
    // starts at 2, picks 3 over 5 and returns 2, 3, 5.
    std::map<int, std::vector<int>> next;
    for (size_t e = 0; e < ends_.size(); ++e) {
      const int k = local_[e];
      if (k < 0 || ((bits[static_cast<size_t>(k) / 64] >> (k % 64)) & 1u) == 0) continue;
      next[ends_[e][0]].push_back(ends_[e][1]);
      next[ends_[e][1]].push_back(ends_[e][0]);
    }
    std::vector<int> ring;
    if (next.empty()) return ring;
    const int first = next.begin()->first;
    int prev = -1, at = first;
    // The choice of the lower neighbour applies at the start, while prev is -1; afterwards the
    // atom just left is excluded. The size limit ends the walk even if it does not come back to
    // the first atom.
    do {
      ring.push_back(at);
      const std::vector<int> &nb = next[at];
      int go = -1;
      for (int c : nb)
        if (c != prev && (go < 0 || (prev < 0 && c < go))) go = c;
      if (go < 0) break;
      prev = at;
      at = go;
    } while (at != first && ring.size() <= next.size());
    return ring;
  }

  size_t n_;
  std::vector<std::vector<Link>> adj_;
  std::vector<std::array<int, 2>> ends_;
  std::vector<bool> bridge_;
  std::vector<int> local_;  // per bond: its place in the current piece, -1 outside it
  std::vector<int> atoms_;  // atoms of the current piece
  std::vector<int> via_;
};

// Returns null from 10 upwards, and the caller then prints digits.
const char *Number(size_t n) {
  static const char *const kWords[] = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  return n < 10 ? kWords[n] : nullptr;
}

std::string Pad(const std::string &s, size_t width) { return s.size() >= width ? s : s + std::string(width - s.size(), ' '); }

// A dash stands for a type outside the table as well as for one without a name, so an unassigned
// type does not stop the survey.
std::string TypeName(const Mm2TypeTables &t, int type) {
  if (type < 0 || static_cast<size_t>(type) >= t.names.size() || t.names[static_cast<size_t>(type)].empty()) return "-";
  return t.names[static_cast<size_t>(type)];
}

// Ring counts by size, smallest first.
std::map<size_t, size_t> RingSizes(const Mm2Interactions &c) {
  std::map<size_t, size_t> sizes;
  for (const std::vector<int> &r : c.rings) ++sizes[r.size()];
  return sizes;
}

}  // namespace

// Accepts a file of either byte order, since reads go through ParReader. Sections other than the
// two wanted are stepped over by their length.
Mm2TypeTables ReadMm2TypeTables(const std::vector<unsigned char> &file) {
  const ParReader r(file);
  Mm2TypeTables t;
  bool typesRead = false;
  for (size_t at = 8;;) {
    if (!r.Fits(at, 8)) throw std::runtime_error("the MM2 parameter file ends without its end section");
    const int32_t id = r.Int(at), length = r.Int(at + 4);
    if (length < 0 || !r.Fits(at + 8, static_cast<size_t>(length)))
      throw std::runtime_error("the MM2 parameter file has a section longer than the file");
    const size_t p = at + 8, len = static_cast<size_t>(length);
    if (id == kSectionEnd) break;
    if (id == kSectionTypes) {
      const int32_t n = RowCount(r, p, len, 8 + kTypeNameBytes);
      t.names.assign(static_cast<size_t>(n), "");
      t.outOfPlaneCentre.assign(static_cast<size_t>(n), false);
      // The names follow the count and one 8-byte mass per type; RowCount has already shown that
      // the whole block lies inside the section.
      const unsigned char *names = r.Bytes(p + 4 + 8 * static_cast<size_t>(n));
      for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        std::string &s = t.names[k];
        // A name fills up to five bytes and need not end in a zero byte, so the width is tested
        // before the byte is read.
        for (size_t c = 0; c < kTypeNameBytes && names[k * kTypeNameBytes + c] != 0; ++c)
          s += static_cast<char>(std::toupper(names[k * kTypeNameBytes + c]));
      }
      typesRead = true;
    } else if (id == kSectionOutOfPlane) {
      // The flag table gets its size from the type section, so flags read earlier would have
      // nowhere to go.
      if (!typesRead) throw std::runtime_error("the MM2 parameter file lists out-of-plane types before its type names");
      const int32_t n = RowCount(r, p, len, 4 + 4 + 8);
      for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        // Columns are stored one after another, so the first integer column is contiguous and its
        // entries lie 4 bytes apart, not 16.
        const int32_t type = r.Int(p + 4 + 4 * k);
        if (type >= 1 && static_cast<size_t>(type) < t.outOfPlaneCentre.size()) t.outOfPlaneCentre[static_cast<size_t>(type)] = true;
      }
    }
    at = p + len;
  }
  if (!typesRead) throw std::runtime_error("the MM2 parameter file has no type names");
  return t;
}

Mm2Interactions CountMm2Interactions(const InputMolecule &m, const Mm2TypeTables &tables, bool findRings) {
  CheckNeighbours(m);
  Mm2Interactions c;
  const size_t n = m.atoms.size();
  auto degree = [&](int a) { return m.atoms[static_cast<size_t>(a)].bonds.size(); };
  // Atoms with two to four neighbours act as the middle of angles and torsions; others still count
  // for bonds and as end atoms.
  auto centre = [&](int a) { return degree(a) >= 2 && degree(a) <= 4; };
  for (size_t i = 0; i < n; ++i) {
    const InputAtom &a = m.atoms[i];
    const size_t d = a.bonds.size();
    c.bonds += static_cast<int64_t>(d);
    if (!centre(static_cast<int>(i))) continue;
    // Pairs of neighbours around the centre: 1 for two, 3 for three, 6 for four.
    c.angles += static_cast<int64_t>(d * (d - 1) / 2);
    if (d == 3 && a.type >= 1 && static_cast<size_t>(a.type) < tables.outOfPlaneCentre.size() &&
        tables.outOfPlaneCentre[static_cast<size_t>(a.type)])
      ++c.outOfPlaneCentres;
  }
  // Each bond was met from both of its atoms.
  c.bonds /= 2;
  // Each atom pair takes the closest class its atom i < j meets: bonded, spanned by an angle,
  // ends of a torsion; mark[j] == i + 1 says pair (i, j) has its class.
  std::vector<size_t> mark(n, 0);
  int64_t bonded = 0;
  for (size_t i = 0; i < n; ++i) {
    const int ii = static_cast<int>(i);
    for (int j : m.atoms[i].bonds)
      if (static_cast<size_t>(j) > i) mark[static_cast<size_t>(j)] = i + 1, ++bonded;
    // The three passes must run in this order so the closest class wins: in a three-membered ring
    // the ends of each angle are already marked as bonded and add no 1,3 pair.
    for (int b : m.atoms[i].bonds) {
      if (!centre(b)) continue;
      for (int k : m.atoms[static_cast<size_t>(b)].bonds)
        if (static_cast<size_t>(k) > i && mark[static_cast<size_t>(k)] != i + 1) mark[static_cast<size_t>(k)] = i + 1, ++c.pairs13;
    }
    for (int b : m.atoms[i].bonds) {
      if (!centre(b)) continue;
      for (int cc : m.atoms[static_cast<size_t>(b)].bonds) {
        if (cc == ii || !centre(cc)) continue;
        for (int d : m.atoms[static_cast<size_t>(cc)].bonds) {
          // Leaves out the step back along the central bond, and the case where both ends would be
          // the same atom, as in a three-membered ring.
          if (d == b || d == ii) continue;
          // In a chain 0-1-2-3 the torsion is met from atom 0 with b = 1, cc = 2 and from atom 3
          // with b = 2, cc = 1; the first alone counts. It is counted even if its end atoms
          // already belong to a closer class.
          if (cc > b) ++c.torsions;  // each torsion once, along its central bond b < c
          if (static_cast<size_t>(d) > i && mark[static_cast<size_t>(d)] != i + 1) mark[static_cast<size_t>(d)] = i + 1, ++c.pairs14;
        }
      }
    }
  }
  // The test for n > 0 keeps the unsigned n - 1 from wrapping for an empty molecule.
  const int64_t pairs = static_cast<int64_t>(n) * static_cast<int64_t>(n > 0 ? n - 1 : 0) / 2;
  // What is left over is farther apart: a chain of four atoms has 6 pairs, of which 3 are bonded,
  // 2 are 1,3 and 1 is 1,4, leaving 0.
  c.pairsFar = pairs - bonded - c.pairs13 - c.pairs14;
  if (findRings) RingSearch(m).Run(c.rings, c.unresolvedRings);
  return c;
}

std::string Mm2SurveyText(const JobRequest &req, const Mm2TypeTables &tables, const Mm2Interactions &c) {
  const InputMolecule &m = req.molecule;
  std::string out = "Method MM2 on " + std::to_string(m.atoms.size()) + " atoms: atom types, rings and interaction lists (nothing computed)\n";
  out += "\nATOM TYPES (MM2)\n   atom  element   type  name\n";
  // One buffer serves the atom table and the row lambda below, so each line is appended to out
  // before the next is formatted.
  char line[200];
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const InputAtom &a = m.atoms[i];
    std::snprintf(line, sizeof line, "  %5zu  %-7s  %5d  %s\n", i + 1, ElementSymbol(a.z), a.type, TypeName(tables, a.type).c_str());
    out += line;
  }
  const std::map<size_t, size_t> sizes = RingSizes(c);
  out += "\nRINGS: " + std::to_string(c.rings.size());
  std::string parts;
  for (const auto &[size, count] : sizes) {
    if (!parts.empty()) parts += ", ";
    // Gives phrases such as "two 5-membered, one 6-membered", sizes rising because the map is
    // ordered by size.
    const char *word = Number(count);
    parts += (word ? std::string(word) : std::to_string(count)) + " " + std::to_string(size) + "-membered";
  }
  out += parts.empty() ? "\n" : " (" + parts + ")\n";
  for (size_t k = 0; k < c.rings.size(); ++k) {
    // The cap applies to the listing alone; with 250 rings, 200 are printed and the note says 50
    // more, while the heading and size counts cover them all.
    if (k == kRingsListed) {
      out += "  ... and " + std::to_string(c.rings.size() - k) + " more (--json lists every ring)\n";
      break;
    }
    const std::vector<int> &r = c.rings[k];
    out += "  " + Pad(std::to_string(r.size()) + "-membered:", 14);
    // Rings hold 0-based indices, printed from 1 to match the atom table.
    for (int a : r) out += " " + std::to_string(a + 1);
    out += "\n";
  }
  if (c.unresolvedRings > 0) out += "  (" + std::to_string(c.unresolvedRings) + " further independent rings not resolved)\n";
  out += "\nINTERACTION LISTS\n";
  auto row = [&](const char *what, int64_t v, const std::string &more = "") {
    std::snprintf(line, sizeof line, "  %-34s %12lld%s\n", what, static_cast<long long>(v), more.c_str());
    out += line;
  };
  row("bonds (stretch)", c.bonds);
  row("angles (bend)", c.angles);
  row("out-of-plane centres (trigonal)", c.outOfPlaneCentres,
      "  (" + std::to_string(c.OutOfPlaneBends()) + " out-of-plane bends)");
  row("torsions", c.torsions);
  row("van der Waals pairs", c.VdwPairs(),
      "  (1,4: " + std::to_string(c.pairs14) + ", farther: " + std::to_string(c.pairsFar) + ")");
  row("1,3 pairs (no van der Waals term)", c.pairs13);
  return out;
}

// Separators are written before each element but the first, so empty lists still give valid JSON.
// Rings are not capped as they are in the text report.
std::string Mm2SurveyJson(const JobRequest &req, const Mm2TypeTables &tables, const Mm2Interactions &c) {
  const InputMolecule &m = req.molecule;
  std::string out = "{\n  \"method\": \"MM2\",\n  \"task\": \"none\",\n  \"atoms\": [";
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    const InputAtom &a = m.atoms[i];
    out += std::string(i ? ",\n    " : "\n    ") + "{\"atom\": " + std::to_string(i + 1) + ", \"element\": " +
           JsonQuoted(ElementSymbol(a.z)) + ", \"type\": " + std::to_string(a.type) + ", \"name\": " +
           JsonQuoted(TypeName(tables, a.type)) + "}";
  }
  out += "\n  ],\n  \"rings\": [";
  for (size_t k = 0; k < c.rings.size(); ++k) {
    out += k ? ", [" : "[";
    for (size_t j = 0; j < c.rings[k].size(); ++j) out += (j ? ", " : "") + std::to_string(c.rings[k][j] + 1);
    out += "]";
  }
  out += "],\n  \"ring_sizes\": {";
  bool first = true;
  // Sizes become quoted keys, as JSON requires: two five-membered rings and one six-membered give
  // "5": 2, "6": 1.
  for (const auto &[size, count] : RingSizes(c)) {
    out += (first ? "\"" : ", \"") + std::to_string(size) + "\": " + std::to_string(count);
    first = false;
  }
  out += "},\n  \"unresolved_rings\": " + std::to_string(c.unresolvedRings) + ",\n";
  out += "  \"interactions\": {\"bonds\": " + std::to_string(c.bonds) + ", \"angles\": " + std::to_string(c.angles) +
         ", \"out_of_plane_centres\": " + std::to_string(c.outOfPlaneCentres) +
         ", \"out_of_plane_bends\": " + std::to_string(c.OutOfPlaneBends()) + ", \"torsions\": " + std::to_string(c.torsions) +
         ", \"pairs_13\": " + std::to_string(c.pairs13) + ", \"pairs_14\": " + std::to_string(c.pairs14) +
         ", \"pairs_farther\": " + std::to_string(c.pairsFar) + ", \"vdw_pairs\": " + std::to_string(c.VdwPairs()) + "}\n}\n";
  return out;
}

// The bytes go to the reader as they are, without ToNativeParFile. CheckMm2Settings is not called
// either, so charges, cut-off and box have no influence on the survey.
std::string Mm2Survey(const JobRequest &req, bool json) {
  const std::string path = Mm2ParFilePath(req.paramsDir);
  const Mm2TypeTables tables = ReadMm2TypeTables(ReadFileBytes(path));
  const Mm2Interactions counts = CountMm2Interactions(req.molecule, tables);
  return json ? Mm2SurveyJson(req, tables, counts) : Mm2SurveyText(req, tables, counts);
}

// The null test comes first because a request may arrive without a method; it then gives false,
// and the missing method is left for the normal job path to report.
bool AnsweredWithoutBackEnd(const JobRequest &req) {
  return req.method && std::string(req.method->program) == "orlovarmex" && req.task == "none";
}

}  // namespace frontend
