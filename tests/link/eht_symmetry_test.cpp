// Point groups and orbital symmetry labels of extended-Hueckel jobs through the real orloeht,
// against ZINDO/S jobs of orlondo on the same geometries (the same valence basis: 1 orbital on H,
// 4 on C and O, 9 on Fe): the group must agree exactly, the labels as multisets of the occupied
// and of the empty orbitals (orbital energies differ between the methods, and so does their
// order). Independently of the labelling code, the labels of the whole basis are checked against
// the representation of the valence basis counted by hand, and the degenerate sets the labels
// name against the degeneracies of the orbital energies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/eht_job.hpp"
#include "link/orbital_labels.hpp"

using namespace testing_support;

namespace {

struct SymmetryCase {
  const char *name;
  const char *group;  // as the orbital block carries it: three characters
  const char *basis;  // labels of the whole valence basis with their counts, counted by hand
};

std::string GeometryOf(const std::string &name, const std::string &dir) {
  if (name == "ferrocene_eclipsed") return FerroceneXyz(dir, 0.0);
  if (name == "ferrocene_staggered") return FerroceneXyz(dir, 36.0);
  return std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz";
}

// The group, the labels of the whole basis, the degenerate sets and the report of one
// extended-Hueckel job. Each degenerate set of the labels (one label, one running number,
// consecutive) has the size of its representation (e 2, t 3) and is one level of the orbital
// energies, apart from its neighbours.
void ExpectLabelled(const SymmetryCase &c, const Outcome &eht) {
  const OrbitalInfoBlock &e = eht.orbitals;
  EXPECT_EQ(std::string(e.pointgroup, 3), c.group);
  ASSERT_EQ(e.labels.size(), e.eigenvalues.size());
  EXPECT_EQ(Counted(e, [](size_t) { return true; }), c.basis);
  const double tie = 2e-3;  // eV: the fixtures hold their symmetry to ~1e-5 A, which splits levels by ~5e-4 eV
  for (size_t p = 0; p < e.labels.size();) {
    size_t q = p + 1;
    while (q < e.labels.size() && e.labels[q] == e.labels[p] && e.symnumbers[q] == e.symnumbers[p]) ++q;
    const char kind = e.labels[p][0];
    const size_t size = kind == 'e' ? 2 : kind == 't' ? 3 : 1;
    EXPECT_EQ(q - p, size) << c.name << " orbital " << p + 1 << " " << Label(e.labels[p]);
    for (size_t k = p + 1; k < q; ++k) EXPECT_NEAR(e.eigenvalues[k], e.eigenvalues[p], tie) << c.name << " " << k + 1;
    if (q < e.labels.size()) {
      EXPECT_GT(e.eigenvalues[q] - e.eigenvalues[q - 1], tie) << c.name << " " << q + 1;
    }
    p = q;
  }
  // The log of the results: the point-group line and the labels above the orbital energies.
  std::string log;
  for (const std::string &t : eht.run.Texts(MSG_LOG)) log += t + "\n";
  char group[80];
  std::snprintf(group, sizeof group, "\n                   -----   Molecular Point Group: %4s  -----", c.group);
  EXPECT_NE(log.find(group), std::string::npos) << log;
  char first[32];
  std::snprintf(first, sizeof first, "Symmetry:    %3d %.4s     ", e.symnumbers[0], e.labels[0].data());
  EXPECT_NE(log.find(std::string("EIGENVALUES(eV)\n") + first), std::string::npos) << log;
}

class EhtSymmetry : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(EhtSymmetry, GroupAndLabelsAgreeWithZindo) {
  const SymmetryCase &c = GetParam();
  const std::string xyz = GeometryOf(c.name, FreshDir("ehtsym_geom"));
  const Outcome eht = RunMethod("EHT", xyz, "ehtsym_eht");
  const Outcome zindo = RunMethod("ZINDOS", xyz, "ehtsym_zindo");
  ASSERT_TRUE(eht.ok) << eht.run.Ending();
  ASSERT_TRUE(zindo.ok) << zindo.run.Ending();
  ExpectLabelled(c, eht);
  const OrbitalInfoBlock &e = eht.orbitals, &z = zindo.orbitals;
  EXPECT_EQ(std::string(e.pointgroup, 4), std::string(z.pointgroup, 4));
  EXPECT_EQ(Counted(z, [](size_t) { return true; }), c.basis);
  auto occupied = [](const OrbitalInfoBlock &b) { return [&b](size_t p) { return b.occupancies[p] > 0; }; };
  auto empty = [](const OrbitalInfoBlock &b) { return [&b](size_t p) { return b.occupancies[p] == 0; }; };
  EXPECT_EQ(Counted(e, occupied(e)), Counted(z, occupied(z)));
  EXPECT_EQ(Counted(e, empty(e)), Counted(z, empty(z)));
}

// Zn carries d orbitals in this program only (9 orbitals, 4 in ZINDO/S): the labelling must walk
// the basis with this program's orbital counts. Tetrahedral [ZnCl4]2-, Zn-Cl 2.28 A.
TEST(EhtSymmetryOwnBasis, ZincWithDOrbitals) {
  const std::string dir = FreshDir("ehtsym_zn");
  const double a = 2.28 / std::sqrt(3.0);
  std::ofstream(dir + "/zncl4.xyz") << "5\nZnCl4\nZn 0 0 0\nCl " << a << ' ' << a << ' ' << a << "\nCl " << -a << ' '
                                   << -a << ' ' << a << "\nCl " << -a << ' ' << a << ' ' << -a << "\nCl " << a << ' '
                                   << -a << ' ' << -a << "\n";
  frontend::JobRequest req = RequestFor("EHT", dir + "/zncl4.xyz");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.charge = -2;
  const Outcome eht = Decoded(req, RunIn(FreshDir("ehtsym_zn_run"), "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req))));
  ASSERT_TRUE(eht.ok) << eht.run.Ending();
  ExpectLabelled(SymmetryCase{"ZnCl4", "TD ", "a1:3 e:4 t1:3 t2:15"}, eht);
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, EhtSymmetry,
    ::testing::Values(SymmetryCase{"water", "C2V", "a1:3 b1:1 b2:2"}, SymmetryCase{"methane", "TD ", "a1:2 t2:6"},
                      SymmetryCase{"ethylene", "D2H", "ag:3 b1u:3 b2g:1 b2u:2 b3g:2 b3u:1"},
                      SymmetryCase{"benzene", "D6H", "a1g:3 a2g:1 a2u:1 b1g:1 b1u:1 b2u:3 e1g:2 e1u:8 e2g:8 e2u:2"},
                      SymmetryCase{"ferrocene_eclipsed", "D5H",
                                   "a1\":1 a1':6 a2\":5 a2':1 e1\":12 e1':12 e2\":10 e2':12"},
                      SymmetryCase{"ferrocene_staggered", "D5D",
                                   "a1g:6 a1u:1 a2g:1 a2u:5 e1g:12 e1u:12 e2g:12 e2u:10"}),
    [](const ::testing::TestParamInfo<SymmetryCase> &i) { return std::string(i.param.name); });

}  // namespace
