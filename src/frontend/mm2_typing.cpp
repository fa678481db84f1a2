#include "frontend/mm2_typing.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace frontend {

namespace {

constexpr long kMaxAtoms = 100000;
constexpr size_t kMaxBonds = 12;  // bond slots of an atom record

// Element of each MM2 atom type 0..75; 0 where MM2 has no such type. Type 20, the lone pair, has
// no element and is refused. Nickel (63, 64) and cobalt (65, 66) carry their true atomic numbers.
constexpr int kMm2TypeElement[76] = {
    0,  6,  6,  6,  6,  1,  8,  8,  7,  7,  7,  9,  17, 35, 53, 16, 16, 16, 16, 14, 0,  1,  6,  1,  1,  15,
    5,  5,  1,  6,  6,  32, 50, 82, 34, 52, 1,  7,  6,  7,  7,  8,  16, 7,  1,  7,  7,  8,  1,  8,  6,  2,
    10, 18, 36, 54, 0,  0,  0,  12, 15, 26, 26, 28, 28, 27, 27, 0,  0,  8,  8,  6,  7,  7,  7,  7,
};
constexpr int kMm2LonePair = 20;
constexpr int kMm2Deuterium = 36;  // hydrogen of deuterium's mass

// The MM2 types this typer assigns.
enum Mm2Type : int {
  kAlkane = 1, kAlkene = 2, kCarbonyl = 3, kAlkyne = 4, kHydrogen = 5, kEther = 6, kCarbonylO = 7,
  kAmine = 8, kAmide = 9, kNitrile = 10, kFluoride = 11, kChloride = 12, kBromide = 13, kIodide = 14,
  kSulfide = 15, kSulfoxide = 17, kSulfone = 18, kSilane = 19, kHydroxylH = 21, kCyclopropane = 22,
  kAmineH = 23, kCarboxylH = 24, kAmideH = 28, kPyridineN = 37, kCyclopropene = 38, kAmmonium = 39,
  kPyrroleN = 40, kFuranO = 41, kThiopheneS = 42, kThiolH = 44, kNitro = 46, kAmmoniumH = 48,
  kBenzene = 50, kHelium = 51, kNeon = 52, kArgon = 53, kKrypton = 54, kXenon = 55, kImineN = 72,
};

// Longest bond, in Angstrom, of a ring taken as aromatic (benzene 1.39, pyridine C-N 1.34; the
// single bonds of a non-aromatic ring are 1.46 and longer).
constexpr double kAromaticBondMax = 1.45;

[[noreturn]] void Fail(const std::string &name, long lineNo, const std::string &what) {
  throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + what);
}

std::vector<std::string> Tokens(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

bool ToLong(const std::string &s, long &v) {
  if (s.empty()) return false;
  errno = 0;
  char *end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ToReal(const std::string &s, double &v) {
  if (s.empty()) return false;
  char *end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == '\0' && std::isfinite(v);
}

// An atom line of a typed file: number, name, x, y, z, type, then bonded atom numbers.
bool IsTinkerAtomLine(const std::vector<std::string> &t) {
  if (t.size() < 6) return false;
  long l = 0;
  double d = 0;
  if (!ToLong(t[0], l) || ToReal(t[1], d) || !ToLong(t[5], l)) return false;
  for (size_t k = 2; k < 5; ++k)
    if (!ToReal(t[k], d)) return false;
  for (size_t k = 6; k < t.size(); ++k)
    if (!ToLong(t[k], l)) return false;
  return true;
}

// TINKER's optional periodic box line: three edges and three angles.
bool IsBoxLine(const std::vector<std::string> &t) {
  double d = 0;
  if (t.size() != 6) return false;
  for (const std::string &s : t)
    if (!ToReal(s, d)) return false;
  return t[0].find_first_of(".eE") != std::string::npos;
}

bool SameLetters(const std::string &a, const char *b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// An atom name whose letters are D (D, D1, d12): deuterium.
bool IsDeuteriumName(const std::string &name) {
  size_t letters = 0;
  while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters]))) ++letters;
  return SameLetters(name.substr(0, letters), "D");
}

// The element of a typed atom from its name: the name's leading letters must be the symbol of
// the type's element ("C", "Cl", "S+"), or, when they are no element symbol at all, start with
// it ("HC", "CT"); "D" is deuterium. Returns the atomic number or a refusal in `why`.
int ElementOfName(const std::string &name, int type, std::string &why) {
  std::string letters;
  for (char c : name) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    letters += c;
  }
  const int want = kMm2TypeElement[type];
  const int z = ElementNumber(letters);
  if (z == want) return z;
  if (want == 1 && SameLetters(letters, "D")) return 1;
  const std::string symbol = ElementSymbol(want);
  if (z == 0 && letters.size() > symbol.size() && SameLetters(letters.substr(0, symbol.size()), symbol.c_str()))
    return want;
  why = z == 0 ? "unknown element in atom name '" + name + "'"
               : "atom name '" + name + "' is " + ElementSymbol(z) + ", but MM2 type " + std::to_string(type) +
                     " is " + symbol;
  return 0;
}

void CheckBondLists(const InputMolecule &m) {
  const size_t n = m.atoms.size();
  for (size_t i = 0; i < n; ++i) {
    const InputAtom &a = m.atoms[i];
    if (a.z < 1 || a.z > 105) throw std::runtime_error("atom " + std::to_string(i + 1) + " has no known element");
    if (a.bonds.size() > kMaxBonds)
      throw std::runtime_error("atom " + std::to_string(i + 1) + " has more than 12 bonded neighbours");
    for (int j : a.bonds)
      if (j < 0 || static_cast<size_t>(j) >= n || static_cast<size_t>(j) == i)
        throw std::runtime_error("atom " + std::to_string(i + 1) + " is bonded to a missing atom");
  }
  // Every bond listed once on each side.
  for (size_t i = 0; i < n; ++i)
    for (int j : m.atoms[i].bonds) {
      int back = 0, same = 0;
      for (int k : m.atoms[static_cast<size_t>(j)].bonds) back += static_cast<size_t>(k) == i ? 1 : 0;
      for (int k : m.atoms[i].bonds) same += k == j ? 1 : 0;
      if (back != 1 || same != 1)
        throw std::runtime_error("the bond between atoms " + std::to_string(i + 1) + " and " + std::to_string(j + 1) +
                                 " is not listed once by each of them");
    }
}

double Distance(const InputAtom &a, const InputAtom &b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z_ - b.z_;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int Degree(const InputMolecule &m, int i) { return static_cast<int>(m.atoms[static_cast<size_t>(i)].bonds.size()); }
int Element(const InputMolecule &m, int i) { return m.atoms[static_cast<size_t>(i)].z; }

// Bond orders of a molecule as perceived from valence and geometry.
class Perception {
 public:
  explicit Perception(const InputMolecule &m) : m_(m), n_(static_cast<int>(m.atoms.size())) {
    order_.resize(static_cast<size_t>(n_));
    aromatic_.assign(static_cast<size_t>(n_), false);
    for (int i = 0; i < n_; ++i) order_[static_cast<size_t>(i)].assign(m.atoms[static_cast<size_t>(i)].bonds.size(), kBondSingle);
    free_.resize(static_cast<size_t>(n_));
    for (int i = 0; i < n_; ++i) free_[static_cast<size_t>(i)] = std::max(0, FreeValence(i));
    FindAromaticRings();
    PlaceTerminalOxygens();
    PlaceMultipleBonds();
  }

  int Order(int i, int j) const {
    const std::vector<int> &b = m_.atoms[static_cast<size_t>(i)].bonds;
    for (size_t k = 0; k < b.size(); ++k)
      if (b[k] == j) return order_[static_cast<size_t>(i)][k];
    return 0;
  }
  bool Aromatic(int i) const { return aromatic_[static_cast<size_t>(i)]; }
  // Bonds of atom i of the given order to atoms of element z (z 0: any element).
  int Count(int i, int order, int z = 0) const {
    int c = 0;
    for (int j : m_.atoms[static_cast<size_t>(i)].bonds)
      if (Order(i, j) == order && (z == 0 || Element(m_, j) == z)) ++c;
    return c;
  }
  const std::vector<int> &Orders(int i) const { return order_[static_cast<size_t>(i)]; }

  // Electrons an atom has left for multiple bonds after its neighbours took one each; negative
  // for too many neighbours. Four-neighbour nitrogen is ammonium; hypervalent sulfur is placed
  // by PlaceTerminalOxygens.
  int FreeValence(int i) const {
    const int n = Degree(m_, i);
    switch (Element(m_, i)) {
      case 6: case 14: return 4 - n;
      case 7: return n == 4 ? 0 : 3 - n;
      case 8: return 2 - n;
      case 16: return n <= 2 ? 2 - n : 0;
      case 1: case 9: case 17: case 35: case 53: return 1 - n;
      default: return 0;
    }
  }

  // Oxygens with one neighbour bonded to atom i (nitro, sulfoxide and sulfone oxygens).
  int TerminalOxygens(int i) const {
    int c = 0;
    for (int j : m_.atoms[static_cast<size_t>(i)].bonds)
      if (Element(m_, j) == 8 && Degree(m_, j) == 1) ++c;
    return c;
  }

  // Simple cycles of k atoms through `start` whose other atoms pass `ok`, each as its atoms in order.
  template <class Ok>
  std::vector<std::vector<int>> Cycles(int start, int k, Ok ok) const {
    std::vector<std::vector<int>> out;
    std::vector<int> path = {start};
    Walk(path, k, ok, out);
    return out;
  }

 private:
  template <class Ok>
  void Walk(std::vector<int> &path, int k, Ok &ok, std::vector<std::vector<int>> &out) const {
    const int cur = path.back();
    for (int nb : m_.atoms[static_cast<size_t>(cur)].bonds) {
      if (static_cast<int>(path.size()) == k) {
        if (nb == path.front()) out.push_back(path);
        continue;
      }
      bool seen = false;
      for (int p : path) seen = seen || p == nb;
      if (seen || !ok(nb)) continue;
      path.push_back(nb);
      Walk(path, k, ok, out);
      path.pop_back();
    }
  }

  void SetOrder(int i, int j, int order) {
    const std::vector<int> &bi = m_.atoms[static_cast<size_t>(i)].bonds;
    for (size_t k = 0; k < bi.size(); ++k)
      if (bi[k] == j) order_[static_cast<size_t>(i)][k] = order;
    const std::vector<int> &bj = m_.atoms[static_cast<size_t>(j)].bonds;
    for (size_t k = 0; k < bj.size(); ++k)
      if (bj[k] == i) order_[static_cast<size_t>(j)][k] = order;
  }

  // An atom that may sit in an aromatic six-ring: a carbon with three neighbours and no
  // exocyclic one-neighbour O, S or N (as in a quinone), or a nitrogen with two.
  bool AromaticCandidate(int i) const {
    const int z = Element(m_, i), n = Degree(m_, i);
    if (z == 7) return n == 2;
    if (z != 6 || n != 3) return false;
    for (int j : m_.atoms[static_cast<size_t>(i)].bonds) {
      const int zj = Element(m_, j);
      if (Degree(m_, j) == 1 && (zj == 8 || zj == 16 || zj == 7)) return false;
    }
    return true;
  }

  // Six-rings of aromatic candidates with every ring bond short: their bonds become aromatic and
  // their atoms have no valence left for other multiple bonds.
  void FindAromaticRings() {
    auto ok = [this](int j) { return AromaticCandidate(j); };
    for (int i = 0; i < n_; ++i) {
      if (!AromaticCandidate(i)) continue;
      for (const std::vector<int> &ring : Cycles(i, 6, ok)) {
        bool shortBonds = true;
        for (size_t k = 0; k < ring.size(); ++k)
          shortBonds = shortBonds && Distance(m_.atoms[static_cast<size_t>(ring[k])],
                                              m_.atoms[static_cast<size_t>(ring[(k + 1) % ring.size()])]) <= kAromaticBondMax;
        if (!shortBonds) continue;
        for (size_t k = 0; k < ring.size(); ++k) {
          aromatic_[static_cast<size_t>(ring[k])] = true;
          free_[static_cast<size_t>(ring[k])] = 0;
          SetOrder(ring[k], ring[(k + 1) % ring.size()], kBondAromatic);
        }
      }
    }
  }

  // Nitro groups, sulfoxides and sulfones: their one-neighbour oxygens are double bonded.
  void PlaceTerminalOxygens() {
    for (int i = 0; i < n_; ++i) {
      const int z = Element(m_, i), n = Degree(m_, i), o = TerminalOxygens(i);
      const bool nitro = z == 7 && n == 3 && o == 2;
      const bool sulfur = z == 16 && ((n == 3 && o == 1) || (n == 4 && o == 2));
      if (!nitro && !sulfur) continue;
      for (int j : m_.atoms[static_cast<size_t>(i)].bonds)
        if (Element(m_, j) == 8 && Degree(m_, j) == 1) {
          SetOrder(i, j, kBondDouble);
          free_[static_cast<size_t>(j)] = 0;
        }
    }
  }

  // Raises bond orders one step at a time between atoms with valence left, first at the atom with
  // the fewest partners (a chain end, a carbonyl oxygen), and between equals at the shortest bond:
  // conjugated chains and rings get their double bonds where the geometry puts them. Each atom
  // keeps one entry (partner count, distance, atom, partner) in an ordered queue, renewed when it
  // or a neighbour changes, so that long chains take n log n steps.
  void PlaceMultipleBonds() {
    using Entry = std::tuple<int, double, int, int>;
    std::set<Entry> queue;
    std::vector<Entry> entry(static_cast<size_t>(n_));
    std::vector<bool> queued(static_cast<size_t>(n_), false);
    auto renew = [&](int i) {
      const size_t si = static_cast<size_t>(i);
      if (queued[si]) queue.erase(entry[si]);
      queued[si] = false;
      if (free_[si] <= 0) return;
      int count = 0, best = -1;
      double bestDistance = std::numeric_limits<double>::infinity();
      for (int j : m_.atoms[si].bonds) {
        if (free_[static_cast<size_t>(j)] <= 0) continue;
        ++count;
        const double d = Distance(m_.atoms[si], m_.atoms[static_cast<size_t>(j)]);
        if (d < bestDistance) {
          bestDistance = d;
          best = j;
        }
      }
      if (best < 0) return;
      entry[si] = Entry(count, bestDistance, i, best);
      queued[si] = true;
      queue.insert(entry[si]);
    };
    for (int i = 0; i < n_; ++i) renew(i);
    while (!queue.empty()) {
      const auto [count, d, i, j] = *queue.begin();
      SetOrder(i, j, Order(i, j) + 1);
      --free_[static_cast<size_t>(i)];
      --free_[static_cast<size_t>(j)];
      for (int a : {i, j}) {
        renew(a);
        for (int b : m_.atoms[static_cast<size_t>(a)].bonds) renew(b);
      }
    }
  }

  const InputMolecule &m_;
  int n_;
  std::vector<std::vector<int>> order_;  // per atom, per entry of its bonds
  std::vector<bool> aromatic_;
  std::vector<int> free_;
};

void SetBondTypes(InputMolecule &m, const Perception &p) {
  for (size_t i = 0; i < m.atoms.size(); ++i) m.atoms[i].bondTypes = p.Orders(static_cast<int>(i));
}

// A carbon with a double bond to oxygen.
bool IsCarbonylCarbon(const InputMolecule &m, const Perception &p, int i) {
  return Element(m, i) == 6 && !p.Aromatic(i) && p.Count(i, kBondDouble, 8) > 0;
}

// True when atom i sits in a three-ring of carbons.
bool InCarbonThreeRing(const InputMolecule &m, int i) {
  const std::vector<int> &b = m.atoms[static_cast<size_t>(i)].bonds;
  for (int j : b)
    for (int k : m.atoms[static_cast<size_t>(j)].bonds)
      if (k != i && Element(m, j) == 6 && Element(m, k) == 6)
        for (int l : b)
          if (l == k) return true;
  return false;
}

// True when atom i sits in a three-ring that holds an atom other than carbon.
bool InHeteroThreeRing(const InputMolecule &m, int i) {
  const std::vector<int> &b = m.atoms[static_cast<size_t>(i)].bonds;
  for (int j : b)
    for (int k : m.atoms[static_cast<size_t>(j)].bonds)
      if (k != i && (Element(m, i) != 6 || Element(m, j) != 6 || Element(m, k) != 6))
        for (int l : b)
          if (l == k) return true;
  return false;
}

// The MM2 type of a heavy atom, or 0 with the reason in `why`.
int HeavyAtomType(const InputMolecule &m, const Perception &p, int i, std::string &why) {
  const int n = Degree(m, i);
  const int doubles = p.Count(i, kBondDouble), triples = p.Count(i, kBondTriple);
  if (p.FreeValence(i) < 0) {
    why = "too many neighbours for its element";
    return 0;
  }
  if (InHeteroThreeRing(m, i)) {
    why = "three-rings with atoms other than carbon are not typed";
    return 0;
  }
  switch (Element(m, i)) {
    case 6:
      if (n == 4) return InCarbonThreeRing(m, i) ? kCyclopropane : kAlkane;
      if (n == 3) {
        if (p.Aromatic(i)) return kBenzene;
        if (p.Count(i, kBondDouble, 8) == 1) return kCarbonyl;
        if (doubles == 1) return InCarbonThreeRing(m, i) ? kCyclopropene : kAlkene;
        why = "three neighbours but no double bond (radical, ion or missing hydrogen?)";
        return 0;
      }
      if (n == 2 && (triples == 1 || doubles == 2)) return kAlkyne;
      why = n == 2 ? "two neighbours but no triple bond or two double bonds" : "an unusual number of neighbours for carbon";
      return 0;
    case 7:
      if (n == 4) return kAmmonium;
      if (n == 3) {
        if (p.TerminalOxygens(i) == 2) return kNitro;
        if (doubles + triples > 0) {
          why = "a multiple bond on a three-neighbour nitrogen";
          return 0;
        }
        for (int j : m.atoms[static_cast<size_t>(i)].bonds)
          if (IsCarbonylCarbon(m, p, j)) return kAmide;
        return kAmine;
      }
      if (n == 2 && (p.Aromatic(i) || p.Count(i, kBondDouble, 7) == 1)) return kPyridineN;
      if (n == 2 && doubles == 1) return kImineN;
      if (n == 1 && triples == 1) return kNitrile;
      why = "no double or triple bond found for its neighbours";
      return 0;
    case 8:
      if (n == 2) return kEther;
      if (n == 1 && doubles == 1) {
        const int j = m.atoms[static_cast<size_t>(i)].bonds[0];
        if (Element(m, j) == 6 || Element(m, j) == 16 || Element(m, j) == 7) return kCarbonylO;
      }
      why = n == 1 ? "one neighbour and no double bond (hydroxide, alkoxide or carboxylate?)"
                   : "an unusual number of neighbours for oxygen";
      return 0;
    case 16:
      if (n == 2) return kSulfide;
      if (n == 3 && p.TerminalOxygens(i) == 1) return kSulfoxide;
      if (n == 4 && p.TerminalOxygens(i) == 2) return kSulfone;
      why = "only sulfides, thiols, sulfoxides and sulfones are typed";
      return 0;
    case 9: case 17: case 35: case 53:
      if (n == 1) {
        switch (Element(m, i)) {
          case 9: return kFluoride;
          case 17: return kChloride;
          case 35: return kBromide;
          default: return kIodide;
        }
      }
      why = "a halogen needs exactly one neighbour";
      return 0;
    case 14:
      if (n == 4) return kSilane;
      why = "silicon needs four neighbours";
      return 0;
    case 2: case 10: case 18: case 36: case 54:
      if (n == 0) return Element(m, i) == 2 ? kHelium : Element(m, i) == 10 ? kNeon : Element(m, i) == 18 ? kArgon
                         : Element(m, i) == 36 ? kKrypton : kXenon;
      why = "a noble gas atom must stand alone";
      return 0;
    default:
      why = "no MM2 type is assigned to this element";
      return 0;
  }
}

// The MM2 type of a hydrogen, once its neighbour has its type.
int HydrogenType(const InputMolecule &m, const Perception &p, const std::vector<int> &types, int i, std::string &why) {
  if (Degree(m, i) != 1) {
    why = "a hydrogen needs exactly one neighbour";
    return 0;
  }
  const int j = m.atoms[static_cast<size_t>(i)].bonds[0];
  const int tj = types[static_cast<size_t>(j)];
  switch (Element(m, j)) {
    case 6: case 14: return kHydrogen;
    case 8:
      for (int k : m.atoms[static_cast<size_t>(j)].bonds) {
        if (k == i) continue;
        if (IsCarbonylCarbon(m, p, k)) return kCarboxylH;
        const int tk = types[static_cast<size_t>(k)];
        if (tk == kAlkene || tk == kBenzene) return kAmideH;  // enol, phenol
      }
      return kHydroxylH;
    case 7:
      if (tj == kAmide) return kAmideH;
      if (tj == kAmmonium) return kAmmoniumH;
      return kAmineH;
    case 16: return kThiolH;
    default:
      why = "only hydrogens on C, Si, O, N and S are typed";
      return 0;
  }
}

// Five-rings of four sp2 carbons and one O, S or three-neighbour N: furan, thiophene, pyrrole.
void TypeFiveRingHeteroatoms(const InputMolecule &m, const Perception &p, std::vector<int> &types) {
  auto ok = [&](int j) {
    const int t = types[static_cast<size_t>(j)];
    return Element(m, j) == 6 && (t == kAlkene || t == kBenzene);
  };
  for (int i = 0; i < static_cast<int>(m.atoms.size()); ++i) {
    int &t = types[static_cast<size_t>(i)];
    if (t != kEther && t != kSulfide && t != kAmine) continue;
    for (const std::vector<int> &ring : p.Cycles(i, 5, ok)) {
      // The ring carbons must carry both its double bonds: C=C-X-C=C.
      if (p.Order(ring[1], ring[2]) != kBondDouble && !p.Aromatic(ring[1])) continue;
      if (p.Order(ring[3], ring[4]) != kBondDouble && !p.Aromatic(ring[4])) continue;
      t = t == kEther ? kFuranO : t == kSulfide ? kThiopheneS : kPyrroleN;
      break;
    }
  }
}

[[noreturn]] void RefuseAtom(const InputMolecule &m, int i, const std::string &why) {
  const InputAtom &a = m.atoms[static_cast<size_t>(i)];
  std::string line = "atom " + std::to_string(i + 1) + " (" + ElementSymbol(a.z) + ", bonded to ";
  if (a.bonds.empty()) line += "nothing";
  for (size_t k = 0; k < a.bonds.size(); ++k) {
    if (k) line += ", ";
    line += std::to_string(a.bonds[k] + 1) + " " + ElementSymbol(Element(m, a.bonds[k]));
  }
  throw std::runtime_error(line + ") cannot be given an MM2 type: " + why);
}

}  // namespace

bool LooksLikeTinkerXyz(const std::string &text) {
  std::istringstream in(text);
  std::string first, second, third;
  std::getline(in, first);
  SkipByteOrderMark(first);
  const std::vector<std::string> t = Tokens(first);
  long count = 0;
  if (t.empty() || !ToLong(t[0], count)) return false;
  std::getline(in, second);
  const std::vector<std::string> atom = Tokens(second);
  if (IsTinkerAtomLine(atom)) return true;
  if (t.size() == 1) return false;
  // A title after the count is TINKER's, unless the atom lines are a standard file's (from line
  // 3, after a title line): then the word on the count line is the fault.
  std::getline(in, third);
  return IsBoxLine(atom) || !LooksLikeAtomLine(third) || IsTinkerAtomLine(Tokens(third));
}

InputMolecule ParseTinkerXyz(const std::string &text, const std::string &name) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) Fail(name, 1, "empty file; a TINKER XYZ file starts with the atom count");
  RefuseOddCountLine(line, name);
  const std::vector<std::string> head = Tokens(line);
  long count = 0;
  if (head.empty() || !ToLong(head[0], count) || count < 1 || count > kMaxAtoms)
    Fail(name, 1, "the first line must start with the number of atoms (1 to 100000)");
  // More atom lines than announced: refused before their bonds to atoms beyond the count are.
  {
    std::string more;
    long lines = 0;
    while (std::getline(in, more) && LooksLikeAtomLine(more)) ++lines;
    if (lines > count) Fail(name, 1, AtomCountMismatch(count, lines));
    in.clear();
    in.seekg(0);
    std::getline(in, more);
  }
  InputMolecule m;
  const size_t at = line.find(head[0]) + head[0].size();
  const size_t begin = line.find_first_not_of(" \t\r", at);
  if (begin != std::string::npos) m.title = line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
  for (long i = 0; i < count; ++i) {
    const long lineNo = i + 2;
    // The atom lines end early: at the end of the file, a blank line or the next frame's count line.
    if (!std::getline(in, line) || Tokens(line).size() <= 2)
      Fail(name, 1, AtomCountMismatch(count, i));
    if (const std::string odd = OddBlank(line); !odd.empty())
      Fail(name, lineNo, OddBlankRefusal("the line of atom " + std::to_string(i + 1), odd));
    const std::vector<std::string> t = Tokens(line);
    if (i == 0 && IsBoxLine(t)) Fail(name, lineNo, "periodic box lines are not read; remove the line after the title and give the box with --box X,Y,Z");
    if (t.size() < 6) Fail(name, lineNo, "expected atom number, name, x, y, z, MM2 type and bonded atom numbers");
    long number = 0, type = 0;
    if (!ToLong(t[0], number) || number != i + 1)
      Fail(name, lineNo, "atom numbers must run from 1 to " + std::to_string(count) + " in order: expected " +
                             std::to_string(i + 1) + ", found '" + t[0] + "'");
    InputAtom a;
    if (!ToReal(t[2], a.x) || !ToReal(t[3], a.y) || !ToReal(t[4], a.z_))
      Fail(name, lineNo, "x, y and z must be finite numbers");
    if (!ToLong(t[5], type) || type < 1 || type > 75 || kMm2TypeElement[type] == 0)
      Fail(name, lineNo, type == kMm2LonePair ? "MM2 lone pairs (type 20) are not supported"
                                               : "unknown MM2 atom type '" + t[5] + "'");
    a.type = static_cast<int>(type);
    std::string why;
    a.z = ElementOfName(t[1], a.type, why);
    if (a.z == 0) Fail(name, lineNo, why);
    // MM2's masses come with its atom types: deuterium is type 36, its hydrogen types weigh 1.008.
    if (IsDeuteriumName(t[1]) && a.type != kMm2Deuterium)
      Fail(name, lineNo, "atom " + t[0] + " is named " + t[1] + ", deuterium, but has MM2 type " + t[5] +
                             ", a hydrogen of 1.008 amu: give it type 36, MM2's deuterium (2.014 amu), or name it H");
    // The atom record carries the mass too, which the vibrations take before the type's.
    if (a.type == kMm2Deuterium) a.mass = kDeuteriumMass;
    if (t.size() - 6 > kMaxBonds) Fail(name, lineNo, "more than 12 bonded atoms");
    for (size_t k = 6; k < t.size(); ++k) {
      long j = 0;
      if (!ToLong(t[k], j) || j < 1 || j > count)
        Fail(name, lineNo, "bond to atom " + t[k] + ", which does not exist (atoms 1 to " + std::to_string(count) + ")");
      if (j == i + 1) Fail(name, lineNo, "atom " + t[0] + " is bonded to itself");
      for (int b : a.bonds)
        if (b == j - 1) Fail(name, lineNo, "atom " + t[k] + " is listed twice");
      a.bonds.push_back(static_cast<int>(j - 1));
    }
    m.atoms.push_back(std::move(a));
  }
  RefuseMoreAtomLines(in, count, count + 1, name);
  for (size_t i = 0; i < m.atoms.size(); ++i)
    for (int j : m.atoms[i].bonds) {
      bool back = false;
      for (int k : m.atoms[static_cast<size_t>(j)].bonds) back = back || static_cast<size_t>(k) == i;
      if (!back)
        Fail(name, static_cast<long>(i) + 2, "atom " + std::to_string(i + 1) + " lists atom " + std::to_string(j + 1) +
                                                  " as bonded, but atom " + std::to_string(j + 1) + " does not list atom " +
                                                  std::to_string(i + 1));
    }
  SetBondTypes(m, Perception(m));
  return m;
}

InputMolecule ReadMoleculeFile(const std::string &path) {
  const std::string text = ReadMoleculeText(path);
  return LooksLikeTinkerXyz(text) ? ParseTinkerXyz(text, path) : ParseXyz(text, path);
}

void AssignMm2Types(InputMolecule &m) {
  bool typed = !m.atoms.empty(), anyBonds = false;
  for (const InputAtom &a : m.atoms) {
    typed = typed && a.type != 0;
    anyBonds = anyBonds || !a.bonds.empty();
  }
  CheckBondLists(m);
  if (!anyBonds) FindBonds(m);
  const Perception p(m);
  if (typed) {
    for (size_t i = 0; i < m.atoms.size(); ++i) {
      const int t = m.atoms[i].type;
      if (t < 1 || t > 75 || kMm2TypeElement[t] != m.atoms[i].z)
        throw std::runtime_error("atom " + std::to_string(i + 1) + " (" + ElementSymbol(m.atoms[i].z) + ") has type " +
                                 std::to_string(t) + ", which is no MM2 type of its element");
    }
    for (size_t i = 0; i < m.atoms.size(); ++i)
      if (m.atoms[i].bondTypes.size() != m.atoms[i].bonds.size()) m.atoms[i].bondTypes = p.Orders(static_cast<int>(i));
    return;
  }
  const int n = static_cast<int>(m.atoms.size());
  std::vector<int> types(static_cast<size_t>(n), 0);
  std::string why;
  for (int i = 0; i < n; ++i)
    if (Element(m, i) != 1 && (types[static_cast<size_t>(i)] = HeavyAtomType(m, p, i, why)) == 0) RefuseAtom(m, i, why);
  TypeFiveRingHeteroatoms(m, p, types);
  for (int i = 0; i < n; ++i)
    if (Element(m, i) == 1 && (types[static_cast<size_t>(i)] = HydrogenType(m, p, types, i, why)) == 0) RefuseAtom(m, i, why);
  for (int i = 0; i < n; ++i) m.atoms[static_cast<size_t>(i)].type = types[static_cast<size_t>(i)];
  SetBondTypes(m, p);
}

}  // namespace frontend
