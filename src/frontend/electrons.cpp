#include "frontend/electrons.hpp"

#include <stdexcept>

namespace frontend {

namespace {

// Noble-gas cores below each period, and the name of each multiplicity.
constexpr int kCores[] = {86, 54, 36, 18, 10, 2};
const char *const kMultiplicityNames[] = {"singlet", "doublet", "triplet", "quartet", "quintet", "sextet", "septet"};

std::string Named(int m) {
  std::string s = std::to_string(m);
  return m >= 1 && m <= 7 ? s + " (" + kMultiplicityNames[m - 1] + ")" : s;
}

// "2 (doublet), 4 (quartet) or 6 (sextet)".
std::string Listed(const std::vector<int> &ms) {
  std::string out;
  for (size_t k = 0; k < ms.size(); ++k) out += (k == 0 ? "" : k + 1 == ms.size() ? " or " : ", ") + Named(ms[k]);
  return out;
}

}  // namespace

int ValenceElectrons(int z) {
  if (z < 1 || z > 105) return 0;
  int core = 0;
  for (int c : kCores)
    if (z > c) {
      core = c;
      break;
    }
  int v = z - core;
  if (core <= 10) return v;  // periods 1 to 3: s and p electrons
  // Periods 6 and 7: the f block up to its 14th element keeps every electron; beyond it the
  // filled f shell is core.
  if (core >= 54) {
    if (v <= 16) return v;
    v -= 14;
  }
  // The d block: s and d electrons up to group 11; group 12 keeps its s pair, the p block its s
  // and p electrons.
  if (v <= 11) return v;
  return v == 12 ? 2 : v - 10;
}

long ValenceElectronCount(const JobRequest &req) {
  long n = 0;
  for (size_t i = 0; i < req.molecule.atoms.size(); ++i) {
    bool quantum = req.quantumAtoms.empty();
    for (int q : req.quantumAtoms) quantum = quantum || static_cast<size_t>(q) == i;
    if (quantum) n += ValenceElectrons(req.molecule.atoms[i].z);
  }
  return n - req.charge;
}

int MaxMultiplicity(const MethodInfo &method) { return std::string(method.program) == "orlopelmo" ? 6 : 7; }

std::vector<int> FittingMultiplicities(long electrons, int highest) {
  std::vector<int> out;
  for (int m = 1; m <= highest; ++m)
    if (electrons >= 0 && m - 1 <= electrons && (electrons - (m - 1)) % 2 == 0) out.push_back(m);
  return out;
}

void CheckMultiplicity(const JobRequest &req, const std::string &moleculeName) {
  if (!req.method) return;
  const std::string program = req.method->program;
  if (program != "orlondo" && program != "orlopelmo" && program != "orloeht") return;
  const long n = ValenceElectronCount(req);
  const int highest = MaxMultiplicity(*req.method);
  // The extended-Hueckel back end counts the filled d shell of Zn, Cd and Hg (the f shell of Lu
  // and Lr) as valence electrons where its parameters give that shell: 10 (14) more, of the same parity.
  bool exact = true;
  if (program == "orloeht")
    for (const InputAtom &a : req.molecule.atoms) exact = exact && a.z != 30 && a.z != 48 && a.z != 80 && a.z != 71 && a.z != 103;
  const std::string what = moleculeName + " with charge " + std::to_string(req.charge) + " has " +
                           (exact ? std::to_string(n) : std::string(n % 2 ? "an odd number of" : "an even number of")) +
                           (n == 1 ? " valence electron in " : " valence electrons in ") + req.method->name;
  if (n < 0) throw std::runtime_error(what + ": the charge removes more electrons than the atoms have");
  const std::vector<int> fits = FittingMultiplicities(n, highest);
  for (int m : fits)
    if (m == req.multiplicity) return;
  std::string why;
  if (req.multiplicity > highest)
    why = req.method->name + std::string(" takes multiplicities up to ") + std::to_string(highest);
  else if (req.multiplicity - 1 > n)
    why = "multiplicity " + Named(req.multiplicity) + " needs " + std::to_string(req.multiplicity - 1) + " unpaired electrons";
  else
    why = std::string(n % 2 ? "an odd" : "an even") + " number, which multiplicity " + Named(req.multiplicity) + " cannot have";
  throw std::runtime_error(what + ", " + why + "; the multiplicities that fit are " + Listed(fits) + ": run with --multiplicity " +
                           std::to_string(fits.front()));
}

}  // namespace frontend
