/*
 * Parses a restraint text file line by line into one list per restraint kind, with the values
 * checked and converted for the back ends. A table tells for each keyword how many atom numbers
 * and reals must follow, so one loop reads all four forms and only the target's range and unit
 * depend on the kind. The first bad line ends the reading with an exception, so a caller gets the
 * restraints of the whole file or none.
 */
#include "frontend/restraint_file.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frontend/text_lines.hpp"

namespace frontend {

namespace {

// Bytes a restraint file may hold: a kilobyte for each restraint it may list.
constexpr size_t kRestraintFileBytes = 65536 + kMaxRestraints * 1024;

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The reals count includes the force constant, which comes last: a tether's 4 are x, y, z and the
// constant, a distance's 2 are the target and the constant.
struct KindInfo {
  const char *name;
  RestraintKind kind;
  int atoms, reals;  // atom numbers, then reals (targets and the force constant)
};
constexpr KindInfo kKinds[] = {{"tether", kTether, 1, 4}, {"distance", kDistance, 2, 2},
                               {"angle", kAngle, 3, 2},   {"torsion", kTorsion, 4, 2}};

}  // namespace

RestraintLists ReadRestraintFile(const std::string &path, size_t natoms) {
  // Every restraint in a line of its own, with room for comments and blank lines.
  TextLines in(path, kMaxTextLineBytes, kRestraintFileBytes,
               "more than a file of at most " + std::to_string(kMaxRestraints) + " restraints needs");
  if (!in.IsOpen()) throw std::runtime_error("cannot read the restraint file " + path + ": " + in.OpenError());
  RestraintLists lists;
  size_t total = 0;
  std::string line;
  while (in.Next(line)) {
    const int number = in.Number();
    const std::string where = path + " line " + std::to_string(number) + ": ";
    // Cutting the comment before parsing lets a line that holds only a comment fall out as blank
    // below, and keeps words after '#' from counting as surplus values.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream f(line);
    std::string word;
    if (!(f >> word)) continue;
    const KindInfo *k = nullptr;
    for (const KindInfo &c : kKinds)
      if (word == c.name) k = &c;
    if (!k) throw std::runtime_error(where + "unknown restraint '" + word + "'; known: tether, distance, angle, torsion");
    RestraintRecord r;
    r.kind = k->kind;
    for (int a = 0; a < k->atoms; ++a) {
      long long n = 0;
      // n is known to be at least 1 when it is cast, so the unsigned comparison holds. With natoms
      // 0 every atom number is refused.
      if (!(f >> n) || n < 1 || static_cast<unsigned long long>(n) > natoms)
        throw std::runtime_error(where + word + " needs " + std::to_string(k->atoms) + " atom numbers from 1 to " +
                                 std::to_string(natoms));
      // The stored atoms are already 0-based, hence n - 1: in "angle 4 7 4 ..." the third number
      // gives 3, which equals atoms[0].
      for (int b = 0; b < a; ++b)
        if (r.atoms[b] == n - 1) throw std::runtime_error(where + word + " names atom " + std::to_string(n) + " twice");
      r.atoms[a] = static_cast<int32_t>(n - 1);
    }
    std::vector<double> v(static_cast<size_t>(k->reals));
    for (double &x : v)
      if (!(f >> x) || !std::isfinite(x)) throw std::runtime_error(where + word + " needs " + std::to_string(k->reals) + " numbers after its atoms");
    if (f >> word) throw std::runtime_error(where + "more values than a " + std::string(k->name) + " restraint takes");
    const double constant = v.back();
    if (constant < 0 || constant > kMaxRestraintConstant)
      throw std::runtime_error(where + "the force constant must lie between 0 and 1e6");
    r.rForceConstant = constant;
    switch (k->kind) {
      case kTether:
        r.rTarget = v[0], r.rTargetY = v[1], r.rTargetZ = v[2];
        break;
      case kDistance:
        if (v[0] <= 0) throw std::runtime_error(where + "the target distance must be above 0 Angstrom");
        r.rTarget = v[0];
        break;
      case kAngle:
        if (v[0] < 0 || v[0] > 180) throw std::runtime_error(where + "the target angle must lie between 0 and 180 degrees");
        // The range is checked in degrees, as the user wrote them, and only then converted: 180
        // becomes pi.
        r.rTarget = v[0] * kRadiansPerDegree;
        break;
      case kTorsion:
        if (v[0] < -360 || v[0] > 360) throw std::runtime_error(where + "the target torsion must lie between -360 and 360 degrees");
        r.rTarget = v[0] * kRadiansPerDegree;
        break;
    }
    // Counts over all kinds together and before storing, so the restraint after the last permitted
    // one throws.
    if (++total > kMaxRestraints) throw std::runtime_error(path + ": more than 10000 restraints");
    lists[static_cast<size_t>(k->kind)].push_back(r);
  }
  return lists;
}

}  // namespace frontend
