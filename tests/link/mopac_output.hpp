// MOPAC 22's files as the comparison fixtures hold them (the geometry of an input; the heat of
// formation, the final Cartesian coordinates, the net charges and the dipole moment of an
// output), and the measures the whole-job tests compare geometries by, in MOPAC's units: Angstrom
// and degrees.
#pragma once
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/molecule.hpp"
#include "link/support.hpp"
#include "motion/geometry_measures.hpp"

namespace mopac_output {

using geometry_measures::Distance;
using geometry_measures::Pyramidality;

// Angle a-b-c at b, degrees.
inline double AngleDegrees(const std::vector<double> &x, int a, int b, int c) {
  return geometry_measures::Angle(x, a, b, c) * 180.0 / M_PI;
}

// Ammonia turned inside out: atom 0 reflected through the plane of atoms 1 to 3, which stay.
inline std::vector<double> ApexReflected(const std::vector<double> &x) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) u[k] = x[6 + k] - x[3 + k], v[k] = x[9 + k] - x[3 + k];
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double t = (n[0] * (x[0] - x[3]) + n[1] * (x[1] - x[4]) + n[2] * (x[2] - x[5])) / nn;
  std::vector<double> out = x;
  for (int k = 0; k < 3; ++k) out[k] = x[k] - 2 * t * n[k];
  return out;
}

struct Geometry {
  std::vector<int> z;
  std::vector<double> xyz;  // triples, Angstrom
  int Atoms() const { return static_cast<int>(z.size()); }
};

// The geometry of a MOPAC input file: three header lines, then "symbol x flag y flag z flag".
inline Geometry ReadInput(const std::string &path) {
  std::istringstream mop(testing_support::ReadFile(path));
  Geometry g;
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(mop, line);
  while (std::getline(mop, line)) {
    std::istringstream in(line);
    std::string symbol;
    double x, y, z;
    int fx, fy, fz;
    if (!(in >> symbol >> x >> fx >> y >> fy >> z >> fz)) continue;
    g.z.push_back(frontend::ElementNumber(symbol));
    g.xyz.insert(g.xyz.end(), {x, y, z});
  }
  return g;
}

// A single-point request of our method on geometry g with the given spin multiplicity, with the
// parameters of the source tree and its bonds found.
inline frontend::JobRequest RequestOn(const char *method, const Geometry &g, int multiplicity) {
  frontend::JobRequest req;
  req.task = "single-point";
  req.method = frontend::FindMethod(method);
  req.multiplicity = multiplicity;
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  for (int a = 0; a < g.Atoms(); ++a) {
    frontend::InputAtom in;
    in.z = g.z[a];
    in.x = g.xyz[3 * a], in.y = g.xyz[3 * a + 1], in.z_ = g.xyz[3 * a + 2];
    req.molecule.atoms.push_back(in);
  }
  frontend::FindBonds(req.molecule);
  return req;
}

// The heat of formation of an output file (kcal/mol): its first "HEAT OF FORMATION =", which is
// the final heat of an optimisation ("FINAL HEAT OF FORMATION =") and the heat of a single point
// or a force calculation; NaN when there is none.
inline double Heat(const std::string &path) {
  const std::string out = testing_support::ReadFile(path);
  const std::string key = "HEAT OF FORMATION =";
  const size_t h = out.find(key);
  return h == std::string::npos ? std::nan("") : std::stod(out.substr(h + key.size()));
}

// The text of an output file from its last `key` on (empty when it has none).
inline std::istringstream FromLast(const std::string &path, const std::string &key) {
  const std::string out = testing_support::ReadFile(path);
  const size_t at = out.rfind(key);
  return std::istringstream(at == std::string::npos ? std::string() : out.substr(at));
}

// The last "CARTESIAN COORDINATES" block of an output file, x, y, z of up to `atoms` atoms: the
// optimised geometry (empty when there is no block).
inline std::vector<double> FinalCoordinates(const std::string &path, size_t atoms) {
  std::istringstream rows = FromLast(path, "CARTESIAN COORDINATES");
  std::vector<double> xyz;
  std::string line;
  while (xyz.size() < 3 * atoms && std::getline(rows, line)) {
    std::istringstream row(line);
    int number;
    std::string symbol;
    double x, y, z;
    if (row >> number >> symbol >> x >> y >> z) xyz.insert(xyz.end(), {x, y, z});
  }
  return xyz;
}

// The net atomic charges of the last "NET ATOMIC CHARGES" block of an output file, of up to
// `atoms` atoms (empty when there is no block).
inline std::vector<double> NetCharges(const std::string &path, size_t atoms) {
  std::istringstream rows = FromLast(path, "NET ATOMIC CHARGES");
  std::vector<double> charges;
  std::string line;
  while (charges.size() < atoms && std::getline(rows, line)) {
    std::istringstream row(line);
    int number;
    std::string symbol;
    double q;
    if (row >> number >> symbol >> q) charges.push_back(q);
  }
  return charges;
}

// The dipole moment of an output file (Debye): x, y, z and total of the "SUM" row of its last
// "DIPOLE" table (empty when there is none).
inline std::vector<double> Dipole(const std::string &path) {
  std::istringstream rows = FromLast(path, " DIPOLE ");
  std::string line;
  while (std::getline(rows, line)) {
    std::istringstream row(line);
    std::string name;
    double x, y, z, total;
    if (row >> name && name == "SUM" && row >> x >> y >> z >> total) return {x, y, z, total};
  }
  return {};
}

}  // namespace mopac_output
