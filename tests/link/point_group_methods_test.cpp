// One geometry, one point group and one set of orbital labels whatever the method: whole jobs of
// the NDDO family (coordinates in angstrom), of the CNDO/INDO/ZINDO and PELMO families (bohr)
// and of extended Hueckel (bohr) on molecules in a general orientation, among them a benzene
// off its symmetry by up to 0.006 A between equivalent atoms, as a modelling tool leaves it.
// The labels of the whole basis are checked against the representation of that basis counted
// by hand, chosen by the basis size each method gives the molecule.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "link/orbital_labels.hpp"

using namespace testing_support;

namespace {

struct Placed {
  std::string element;
  double x, y, z;
};

// The atoms turned by a general rotation and shifted, written as an XYZ file.
std::string WriteTurned(const std::string &dir, const std::string &name, const std::vector<Placed> &atoms) {
  const double a = 0.7, b = -1.1, c = 2.3;
  std::ostringstream s;
  s.precision(10);
  s << atoms.size() << "\n" << name << "\n";
  for (const Placed &p : atoms) {
    double x = std::cos(a) * p.x - std::sin(a) * p.y, y = std::sin(a) * p.x + std::cos(a) * p.y, z = p.z;
    const double x2 = std::cos(b) * x + std::sin(b) * z, z2 = -std::sin(b) * x + std::cos(b) * z;
    const double y3 = std::cos(c) * y - std::sin(c) * z2, z3 = std::sin(c) * y + std::cos(c) * z2;
    s << p.element << ' ' << x2 + 0.3 << ' ' << y3 - 1.2 << ' ' << z3 + 0.5 << '\n';
  }
  const std::string path = dir + "/" + name + ".xyz";
  std::ofstream(path) << s.str();
  return path;
}

std::vector<Placed> ReadFixture(const std::string &name) {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz");
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  std::vector<Placed> out;
  Placed p;
  while (f >> p.element >> p.x >> p.y >> p.z) out.push_back(p);
  return out;
}

std::vector<Placed> Geometry(const std::string &name, const std::string &dir) {
  const double pi = 3.14159265358979323846;
  if (name == "benzene_off") {
    // The optimised ring (symmetric to 1e-5 A) moved out of its plane by up to 0.003 A and the
    // hydrogens in it by up to 0.002 A: equivalent atoms differ by up to 0.006 A, within the
    // search's 0.01 A but not within 0.01 bohr.
    std::vector<Placed> atoms = ReadFixture("benzene");
    const double dz[12] = {.003, -.003, .002, -.003, .003, -.002, -.002, .003, -.003, .002, -.002, .003};
    const double dx[12] = {0, 0, 0, 0, 0, 0, .002, -.001, 0, .002, -.002, .001};
    for (size_t k = 0; k < atoms.size(); ++k) atoms[k].x += dx[k], atoms[k].z += dz[k];
    return atoms;
  }
  if (name == "ferrocene") {  // eclipsed, as the extended-Hueckel labelling test builds it
    std::vector<Placed> atoms;
    std::ifstream f(FerroceneXyz(dir, 0.0));
    std::string line;
    std::getline(f, line);
    std::getline(f, line);
    Placed p;
    while (f >> p.element >> p.x >> p.y >> p.z) atoms.push_back(p);
    return atoms;
  }
  if (name == "TiCl4" ) {
    const double a = 2.17 / std::sqrt(3.0);
    return {{"Ti", 0, 0, 0}, {"Cl", a, a, a}, {"Cl", -a, -a, a}, {"Cl", -a, a, -a}, {"Cl", a, -a, -a}};
  }
  if (name == "SF6") {
    const double d = 1.56;
    return {{"S", 0, 0, 0}, {"F", d, 0, 0}, {"F", -d, 0, 0}, {"F", 0, d, 0}, {"F", 0, -d, 0}, {"F", 0, 0, d}, {"F", 0, 0, -d}};
  }
  if (name == "CO2") return {{"O", 0, 0, -1.16}, {"C", 0, 0, 0}, {"O", 0, 0, 1.16}};
  if (name == "borazine") {  // B-N 1.43 A, B-H 1.19 A, N-H 1.01 A
    std::vector<Placed> atoms;
    for (int k = 0; k < 6; ++k) {
      const double t = k * pi / 3, r = 1.43, h = r + (k % 2 ? 1.01 : 1.19);
      atoms.push_back({k % 2 ? "N" : "B", r * std::cos(t), r * std::sin(t), 0});
      atoms.push_back({"H", h * std::cos(t), h * std::sin(t), 0});
    }
    return atoms;
  }
  return ReadFixture(name);
}

struct MethodsCase {
  const char *molecule;
  const char *group;
  std::vector<const char *> methods;
  std::map<size_t, std::string> basis;  // labels of the whole basis by its size, counted by hand
  // Methods whose orbitals lose the symmetry themselves, so that only the group is compared.
  std::vector<const char *> groupOnly = {};
};

class OnePointGroup : public ::testing::TestWithParam<MethodsCase> {};

TEST_P(OnePointGroup, SameGroupAndLabelsUnderEveryMethod) {
  const MethodsCase &c = GetParam();
  const std::string dir = FreshDir("pgm_geom");
  const std::string xyz = WriteTurned(dir, c.molecule, Geometry(c.molecule, dir));
  std::vector<const char *> methods = c.methods;
  methods.insert(methods.end(), c.groupOnly.begin(), c.groupOnly.end());
  for (size_t m = 0; m < methods.size(); ++m) {
    SCOPED_TRACE(methods[m]);
    const Outcome o = RunMethod(methods[m], xyz, std::string("pgm_") + methods[m]);
    ASSERT_TRUE(o.ok) << o.run.Ending();
    EXPECT_EQ(std::string(o.orbitals.pointgroup, 3), c.group);
    if (m >= c.methods.size()) continue;
    const auto basis = c.basis.find(o.orbitals.labels.size());
    ASSERT_NE(basis, c.basis.end()) << o.orbitals.labels.size() << " orbitals";
    EXPECT_EQ(Counted(o.orbitals, [](size_t) { return true; }), basis->second);
  }
}

// s and p on every heavy atom, s on H; d on S, Ti and Fe where the method has them.
const std::vector<const char *> kAllButMindo3 = {"MNDO",   "AM1",    "PM3",    "RM1",    "MNDOD", "CNDO",
                                                 "INDO",   "ZINDOS", "PELMO1", "PELMO2", "PELMO3", "EHT"};
const std::vector<const char *> kAll = [] {
  std::vector<const char *> all = kAllButMindo3;
  all.push_back("MINDO3");
  return all;
}();
const std::vector<const char *> kMetals = {"ZINDOS", "EHT"};

INSTANTIATE_TEST_SUITE_P(
    Molecules, OnePointGroup,
    ::testing::Values(
        // MINDO/3 has an e2g and an e1u pair of empty orbitals 0.03 eV apart, which the
        // distortion mixes (the ideal ring labels them all)
        MethodsCase{"benzene_off", "D6H", kAllButMindo3,
                    {{30, "a1g:3 a2g:1 a2u:1 b1g:1 b1u:1 b2u:3 e1g:2 e1u:8 e2g:8 e2u:2"}}, {"MINDO3"}},
        MethodsCase{"water", "C2V", kAll, {{6, "a1:3 b1:1 b2:2"}}},
        // C: s sig, z siu, x and y piu; O2: s and z sig + siu, x and y pig + piu
        MethodsCase{"CO2", "D*H", kAll, {{12, "pig:2 piu:4 sig:3 siu:3"}}},
        // B and N on the C2 axes: per sp set 2a1' + a2' + a2" + 3e' + e", per H set a1' + e'
        MethodsCase{"borazine", "D3H", {"MNDO", "AM1", "PM3", "MNDOD", "MINDO3", "ZINDOS", "EHT"},
                    {{30, "a1':6 a2\":2 a2':2 e\":4 e':16"}}},
        // F6: 2a1g + 2eg + t1g + t2g + 3t1u + t2u; S adds a1g + t1u, and eg + t2g with d
        // MINDO/3's SCF of SF6 occupies two of three t1g orbitals and breaks the symmetry
        MethodsCase{"SF6", "OH ", {"MNDO", "AM1", "PM3", "RM1", "MNDOD", "CNDO", "ZINDOS", "EHT"},
                    {{28, "a1g:3 eg:4 t1g:3 t1u:12 t2g:3 t2u:3"}, {33, "a1g:3 eg:6 t1g:3 t1u:12 t2g:6 t2u:3"}},
                    {"MINDO3"}},
        // Cl4 (sp): 2a1 + e + t1 + 3t2; Ti (spd): a1 + e + 2t2
        MethodsCase{"TiCl4", "TD ", kMetals, {{25, "a1:3 e:4 t1:3 t2:15"}}},
        MethodsCase{"ferrocene", "D5H", kMetals,
                    {{59, "a1\":1 a1':6 a2\":5 a2':1 e1\":12 e1':12 e2\":10 e2':12"}}}),
    [](const ::testing::TestParamInfo<MethodsCase> &i) { return std::string(i.param.molecule); });

}  // namespace
