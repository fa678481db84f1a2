// Parameter assignment: the MM2 constants of six reference molecules (expected values copied from
// the MM2 source tables, each with the row it comes from), every wildcard and default rule on
// small hand-built tables, and tables that do not fit the molecule's types.
#include "mechanics/parameter_assignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "mechanics/mechanics_fixture.hpp"
#include "mechanics/mechanics_main.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"
#include "frame/scratch_dir.hpp"

namespace {

using namespace mech;
using Quad = std::array<int32_t, 4>;

// One atom: element, type and 1-based neighbours; bonds are single unless listed as multiple.
struct AtomEntry {
  int z, type;
  std::vector<int> nb;
};
struct Multiple {
  int a, b, order;
};
struct Molecule {
  std::vector<AtomEntry> atoms;
  std::vector<Multiple> multiple;
};

int OrderOf(const Molecule &m, int a, int b) {
  for (const Multiple &x : m.multiple)
    if ((x.a == a && x.b == b) || (x.a == b && x.b == a)) return x.order;
  return 1;
}

void Store(const Molecule &m) {
  std::vector<AtomWireRecord> recs(m.atoms.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    const AtomEntry &s = m.atoms[i];
    AtomWireRecord &r = recs[i];
    r.atnum = s.z;
    r.type = s.type;
    r.x = static_cast<double>(i);
    r.nbonds = static_cast<int32_t>(s.nb.size());
    for (size_t k = 0; k < s.nb.size(); ++k)
      r.bonds[k] = (OrderOf(m, static_cast<int>(i) + 1, s.nb[k]) << 16) | (s.nb[k] - 1);
  }
  StoreAtoms(recs);
}

// A molecule from its bonds (1-based pairs), all single unless listed in multiple.
Molecule FromBonds(std::vector<int> z, std::vector<int> type, std::vector<std::pair<int, int>> bonds,
                   std::vector<Multiple> multiple = {}) {
  Molecule m;
  for (size_t i = 0; i < z.size(); ++i) m.atoms.push_back({z[i], type[i], {}});
  for (auto [a, b] : bonds) {
    m.atoms[static_cast<size_t>(a - 1)].nb.push_back(b);
    m.atoms[static_cast<size_t>(b - 1)].nb.push_back(a);
  }
  m.multiple = multiple;
  return m;
}

// Fills every atom of the listed elements up to its valence with hydrogens of type hType.
Molecule Hydrogenated(Molecule m, int hType = 5) {
  const size_t heavy = m.atoms.size();
  for (size_t i = 0; i < heavy; ++i) {
    const int z = m.atoms[i].z;
    int want = z == 6 ? 4 : z == 8 ? 2 : z == 7 ? 3 : 0;
    for (const Multiple &x : m.multiple)
      if (x.a == static_cast<int>(i) + 1 || x.b == static_cast<int>(i) + 1) want -= x.order - 1;
    while (static_cast<int>(m.atoms[i].nb.size()) < want) {
      m.atoms.push_back({1, hType, {static_cast<int>(i) + 1}});
      m.atoms[i].nb.push_back(static_cast<int>(m.atoms.size()));
    }
  }
  return m;
}

// --- The six reference molecules, atoms, types and bonds as in the MM2 reference geometries.
Molecule Butane() {
  return {{{6, 1, {2, 5, 6, 7}}, {6, 1, {1, 3, 11, 12}}, {6, 1, {2, 4, 13, 14}}, {6, 1, {3, 8, 9, 10}},
           {1, 5, {1}}, {1, 5, {1}}, {1, 5, {1}}, {1, 5, {4}}, {1, 5, {4}}, {1, 5, {4}}, {1, 5, {2}},
           {1, 5, {2}}, {1, 5, {3}}, {1, 5, {3}}},
          {}};
}
Molecule Cyclohexane() {
  return {{{6, 1, {2, 6, 7, 8}}, {6, 1, {1, 3, 9, 10}}, {6, 1, {2, 4, 11, 12}}, {6, 1, {3, 5, 13, 14}},
           {6, 1, {4, 6, 15, 16}}, {6, 1, {1, 5, 17, 18}}, {1, 5, {1}}, {1, 5, {1}}, {1, 5, {2}}, {1, 5, {2}},
           {1, 5, {3}}, {1, 5, {3}}, {1, 5, {4}}, {1, 5, {4}}, {1, 5, {5}}, {1, 5, {5}}, {1, 5, {6}}, {1, 5, {6}}},
          {}};
}
Molecule Acetone() {
  return {{{6, 3, {2, 3, 4}}, {8, 7, {1}}, {6, 1, {1, 5, 6, 7}}, {6, 1, {1, 8, 9, 10}}, {1, 5, {3}}, {1, 5, {3}},
           {1, 5, {3}}, {1, 5, {4}}, {1, 5, {4}}, {1, 5, {4}}},
          {{1, 2, 2}}};
}
Molecule Water() { return {{{8, 6, {2, 3}}, {1, 21, {1}}, {1, 21, {1}}}, {}}; }
Molecule Dichloroethane() {
  return {{{6, 1, {2, 3, 5, 6}}, {6, 1, {1, 4, 7, 8}}, {17, 12, {1}}, {17, 12, {2}}, {1, 5, {1}}, {1, 5, {1}},
           {1, 5, {2}}, {1, 5, {2}}},
          {}};
}
Molecule Cyclobutane() {
  return {{{6, 1, {2, 4, 5, 6}}, {6, 1, {1, 3, 7, 8}}, {6, 1, {2, 4, 9, 10}}, {6, 1, {1, 3, 11, 12}},
           {1, 5, {1}}, {1, 5, {1}}, {1, 5, {2}}, {1, 5, {2}}, {1, 5, {3}}, {1, 5, {3}}, {1, 5, {4}}, {1, 5, {4}}},
          {}};
}

std::vector<unsigned char> ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class ParameterAssignment : public mech_test::MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    ResetParameters();
    ResetRingsLists();
    ResetParameterAssignment();
    fByteOrder = 0;
    fLogging = 0;
    debug = 0;
    e_options.fRings = 1;
  }
  void TearDown() override {
    Cleanup();
    ResetParameters();
    fByteOrder = 0;
    MechanicsTest::TearDown();
  }
  void LoadMm2() {
    const auto file = ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/mm2/mm2.par");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(FatalOf([&] { ParseParFile(file.data(), file.size()); }), 0u);
  }
  // Hand-built tables: types 0 .. n-1 named "Tnn", type 5 the hydrogen "H", type 1 "C4"; no rows.
  void SmallTypes(int n = 30) {
    maxtypes = n;
    typ.assign(static_cast<size_t>(n), {});
    for (int t = 0; t < n; ++t)
      typ[static_cast<size_t>(t)] = {'T', static_cast<char>('0' + t / 10 % 10), static_cast<char>('0' + t % 10), 0, 0};
    HYDROGEN = 5;
    C4_CARBON = 1;
    OOPList.assign(static_cast<size_t>(n), 0);
    maxnbond = n;
    RStarParameter.assign(static_cast<size_t>(n), 1.5);
    EpsilonParameter.assign(static_cast<size_t>(n), 0.05);
  }
  void AddStretch(int a, int b, double k, double len0, double len1 = 0, double moment = 0) {
    Atom1Str.push_back(a), Atom2Str.push_back(b), StrConst.push_back(k), r0.push_back(len0), r1.push_back(len1);
    BondMoment.push_back(moment);
    maxstr = static_cast<int32_t>(Atom1Str.size());
  }
  void AddBend(int a, int c, int b, double k, double t0, double t1 = 0, double t2 = 0) {
    Atom1Bend.push_back(a), Atom2Bend.push_back(c), Atom3Bend.push_back(b), BendConst.push_back(k);
    theta0.push_back(t0), theta1.push_back(t1), theta2.push_back(t2);
    maxben = static_cast<int32_t>(Atom1Bend.size());
  }
  void AddTorsion(Quad t, double v1, double v2, double v3) {
    Atom1Tor.push_back(t[0]), Atom2Tor.push_back(t[1]), Atom3Tor.push_back(t[2]), Atom4Tor.push_back(t[3]);
    TorConstV1.push_back(v1), TorConstV2.push_back(v2), TorConstV3.push_back(v3);
    maxtor = static_cast<int32_t>(Atom1Tor.size());
  }
  EMD Run(const Molecule &m) {
    return FatalOf([&] {
      Store(m);
      mech::Setup();
    });
  }

  // Lookups in the assigned lists by 1-based atoms.
  static int32_t BondOf(int a, int b) {
    for (int k = 0; k < e_molinfo.nbonds[static_cast<size_t>(a - 1)]; ++k)
      if (e_molinfo.neighbour[static_cast<size_t>(k)][static_cast<size_t>(a - 1)] == b)
        return e_bond.bondIndex[static_cast<size_t>(k)][static_cast<size_t>(a - 1)];
    return 0;
  }
  static double Kr(int a, int b) { return e_bond.Kr[static_cast<size_t>(BondOf(a, b) - 1)]; }
  static double R0(int a, int b) { return e_bond.R0[static_cast<size_t>(BondOf(a, b) - 1)]; }
  static int AngleOf(int e1, int c, int e2) {
    if (e1 > e2) std::swap(e1, e2);
    for (int g = 0; g < e_angle.numangles; ++g) {
      const AngleRecord &r = e_angle.angles[static_cast<size_t>(g)];
      if (r.end1 == e1 && r.centre == c && r.end2 == e2) return g;
    }
    ADD_FAILURE() << "no angle " << e1 << "-" << c << "-" << e2;
    return 0;
  }
  static std::array<double, 2> Bend(int e1, int c, int e2) {
    const size_t g = static_cast<size_t>(AngleOf(e1, c, e2));
    return {e_angle.Kb[g], e_angle.theta0[g]};
  }
  static BendInfo Info(int e1, int c, int e2) { return e_angle.bendInfo[static_cast<size_t>(AngleOf(e1, c, e2))]; }
  // V1, V2, V3 of the torsion a-b-c-d (either direction); all -1 without a term.
  static std::array<double, 3> V(Quad q) {
    if (q[0] > q[3]) q = {q[3], q[2], q[1], q[0]};
    for (int u = 0; u < e_torsion.numtors; ++u) {
      if (e_torsion.quads[static_cast<size_t>(u)] != q) continue;
      const int32_t row = e_torsion.paramRow[static_cast<size_t>(u)];
      if (row == 0) return {-1, -1, -1};
      return e_torsion.V[static_cast<size_t>(row - 1)];
    }
    ADD_FAILURE() << "no torsion " << q[0] << "-" << q[1] << "-" << q[2] << "-" << q[3];
    return {};
  }
};

constexpr double kTol = 1e-12;

void ExpectPair(std::array<double, 2> got, double a, double b, const char *what) {
  EXPECT_NEAR(got[0], a, kTol) << what;
  EXPECT_NEAR(got[1], b, kTol) << what;
}
void ExpectV(std::array<double, 3> got, double v1, double v2, double v3, const char *what) {
  EXPECT_NEAR(got[0], v1, kTol) << what;
  EXPECT_NEAR(got[1], v2, kTol) << what;
  EXPECT_NEAR(got[2], v3, kTol) << what;
}

// --- MM2 reference molecules.

TEST_F(ParameterAssignment, ButaneTakesItsMm2RowsAndListsItsFirstAnglesAndTorsions) {
  LoadMm2();
  ASSERT_EQ(Run(Butane()), 0u);
  EXPECT_EQ(oktelldefault, 0);  // every item has a file row
  // mm2-bonds.tsv rows 1-1 (4.400, 1.5230) and 1-5 (4.600, 1.1130).
  ExpectPair({Kr(2, 3), R0(2, 3)}, 4.4, 1.523, "C-C");
  ExpectPair({Kr(1, 5), R0(1, 5)}, 4.6, 1.113, "C-H");
  // Bonds in pair order: (1,2) is bond 1, (2,3) bond 5.
  EXPECT_EQ(BondOf(1, 2), 1);
  EXPECT_EQ(BondOf(3, 2), 5);
  EXPECT_EQ(BondOf(14, 3), 10);
  // mm2-angles.tsv line 418 (1-1-1: 0.450, 109.47/109.51/109.50), line 422 (1-1-5: 0.360,
  // 109.39/109.41/110.00), line 483 (5-1-5: 0.320, 109.40/109.00/109.47): theta by the centre's
  // other hydrogens.
  ExpectPair(Bend(1, 2, 3), 0.45, 109.50, "C-C-C, two H");
  ExpectPair(Bend(2, 1, 5), 0.36, 110.00, "C-C-H at CH3, two other H");
  ExpectPair(Bend(1, 2, 11), 0.36, 109.41, "C-C-H at CH2, one other H");
  ExpectPair(Bend(5, 1, 6), 0.32, 109.00, "H-C-H at CH3");
  ExpectPair(Bend(11, 2, 12), 0.32, 109.40, "H-C-H at CH2");
  // Stretch-bend classes: x-f-y 1, x-f-h 3, h-f-h none.
  const BendInfo ccc = Info(1, 2, 3), cch = Info(1, 2, 11), hch = Info(5, 1, 6);
  EXPECT_EQ((std::array<int32_t, 3>{ccc.sbClass, ccc.bondA, ccc.bondB}), (std::array<int32_t, 3>{1, 1, 5}));
  EXPECT_EQ((std::array<int32_t, 3>{cch.sbClass, cch.bondA, cch.bondB}), (std::array<int32_t, 3>{3, 1, 0}));
  EXPECT_EQ((std::array<int32_t, 3>{hch.sbClass, hch.bondA, hch.bondB}), (std::array<int32_t, 3>{0, 0, 0}));
  // mm2-torsions.tsv lines 1346 (1-1-1-1), 1350 (1-1-1-5), 1407 (5-1-1-5).
  ExpectV(V({1, 2, 3, 4}), 0.2, 0.27, 0.093, "C-C-C-C");
  ExpectV(V({5, 1, 2, 3}), 0, 0, 0.267, "H-C-C-C");
  ExpectV(V({10, 4, 3, 2}), 0, 0, 0.267, "C-C-C-H");
  ExpectV(V({5, 1, 2, 11}), 0, 0, 0.237, "H-C-C-H");
  EXPECT_EQ(e_torsion.numrows, 3);  // one row per type pattern: torsions with a hydrogen end share
  // mm2-vdw.tsv rows 1 (1.9000, 0.0440) and 5 (1.5000, 0.0470).
  EXPECT_DOUBLE_EQ(RStar[0], 1.9);
  EXPECT_DOUBLE_EQ(Epsilon[0], 0.044);
  EXPECT_DOUBLE_EQ(RStar[13], 1.5);
  EXPECT_DOUBLE_EQ(Epsilon[13], 0.047);
  EXPECT_DOUBLE_EQ(e_bond.hRelocation, 0.915);
  EXPECT_DOUBLE_EQ(e_bond.KvCH, 0.046);
  EXPECT_DOUBLE_EQ(e_bond.RvCH, 3.34);
  EXPECT_DOUBLE_EQ(e_angle.sf, 0.007);
  EXPECT_EQ(e_angle.Ksb, (std::array<double, 4>{0.12, 0.25, 0.09, -0.4}));
  // Cubic stretch -2.0 of the file (mm2-constants.tsv bond-cubic): on to 1/6, off by 2/3.
  EXPECT_DOUBLE_EQ(e_bond.cs, -2.0);
  EXPECT_DOUBLE_EQ(e_bond.csOn, 1.0 / 6);
  EXPECT_DOUBLE_EQ(e_bond.csOff, 2.0 / 3);
  EXPECT_NEAR(e_bond.csInvRange3, 8.0, 1e-12);
  EXPECT_NEAR(e_bond.csOffLess3On, 1.0 / 6, 1e-15);
  // firstAngle: each carbon's angles follow the previous carbon's six; hydrogens none.
  EXPECT_EQ(e_angle.firstAngle, (std::vector<int32_t>{1, 7, 13, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (int c = 1; c <= 4; ++c)
    EXPECT_EQ(e_angle.angles[static_cast<size_t>(e_angle.firstAngle[static_cast<size_t>(c - 1)] - 1)].centre, c);
  // firstTorsion: the first torsion starting at each atom that starts one.
  for (int a = 1; a <= 14; ++a) {
    auto it = std::find_if(e_torsion.quads.begin(), e_torsion.quads.end(), [&](const Quad &q) { return q[0] == a; });
    const int32_t expect = it == e_torsion.quads.end() ? 0 : static_cast<int32_t>(it - e_torsion.quads.begin());
    EXPECT_EQ(e_torsion.firstTorsion[static_cast<size_t>(a - 1)], expect) << a;
  }
  // Neither the C-C nor the C-H rows carry a bond moment.
  EXPECT_EQ(e_bond.numdipoles, 0);
}

TEST_F(ParameterAssignment, CyclohexaneDichloroethaneAndCyclobutaneTakeTheirMm2Rows) {
  LoadMm2();
  ASSERT_EQ(Run(Cyclohexane()), 0u);
  EXPECT_EQ(oktelldefault, 0);
  ExpectPair(Bend(2, 1, 6), 0.45, 109.50, "ring C-C-C (mm2-angles.tsv line 418, two H)");
  ExpectV(V({1, 2, 3, 4}), 0.2, 0.27, 0.093, "ring C-C-C-C (mm2-torsions.tsv line 1346)");
  Cleanup();

  ASSERT_EQ(Run(Dichloroethane()), 0u);
  EXPECT_EQ(oktelldefault, 0);
  // mm2-bonds.tsv 1-12 (3.230, 1.7950, moment 1.9400).
  ExpectPair({Kr(1, 3), R0(1, 3)}, 3.23, 1.795, "C-Cl");
  ExpectPair(Bend(2, 1, 3), 0.56, 108.2, "C-C-Cl (mm2-angles.tsv line 427)");
  ExpectPair(Bend(3, 1, 5), 0.53, 106.9, "Cl-C-H (mm2-angles.tsv line 488)");
  const BendInfo clch = Info(3, 1, 5);
  EXPECT_EQ((std::array<int32_t, 3>{clch.sbClass, clch.bondA, clch.bondB}), (std::array<int32_t, 3>{3, 2, 0}));
  ExpectV(V({3, 1, 2, 4}), -0.24, 0.62, 0.54, "Cl-C-C-Cl (mm2-torsions.tsv line 1458)");
  ExpectV(V({3, 1, 2, 7}), 0, 0, 0.406, "Cl-C-C-H (mm2-torsions.tsv line 1412)");
  EXPECT_DOUBLE_EQ(RStar[2], 2.03);  // mm2-vdw.tsv row 12
  EXPECT_DOUBLE_EQ(Epsilon[2], 0.24);
  // Two C-Cl dipoles, each from the carbon (lower type) to its chlorine.
  ASSERT_EQ(e_bond.numdipoles, 2);
  EXPECT_EQ((std::array<int32_t, 4>{e_bond.dipoleAtom1[0], e_bond.dipoleAtom2[0], e_bond.dipoleAtom1[1],
                                    e_bond.dipoleAtom2[1]}),
            (std::array<int32_t, 4>{1, 3, 2, 4}));
  EXPECT_DOUBLE_EQ(e_bond.dipoleMoment[0], 1.94);
  EXPECT_EQ(e_bond.dipoleCount, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
  Cleanup();

  ASSERT_EQ(Run(Cyclobutane()), 0u);
  EXPECT_EQ(oktelldefault, 0);
  ASSERT_EQ(e_cyclc.nFourRings, 1);
  // mm2-angle4.tsv line 808 (1-1-1: 0.340, theta for two H 109.50); the C-C-H angles are not
  // four-ring angles: mm2-angles.tsv line 422, one other H.
  ExpectPair(Bend(2, 1, 4), 0.34, 109.50, "ring C-C-C");
  ExpectPair(Bend(2, 1, 5), 0.36, 109.41, "C-C-H");
  // mm2-torsion4.tsv line 2149 for the ring torsions; torsions with a hydrogen end use the ordinary
  // table (mm2-torsions.tsv lines 1350 and 1407).
  ExpectV(V({1, 2, 3, 4}), 0.2, 0.27, 1.533, "ring C-C-C-C");
  ExpectV(V({2, 1, 4, 3}), 0.2, 0.27, 1.533, "ring C-C-C-C from atom 2");
  ExpectV(V({5, 1, 2, 3}), 0, 0, 0.267, "H-C-C-C");
  ExpectV(V({5, 1, 2, 7}), 0, 0, 0.237, "H-C-C-H");
  EXPECT_EQ(e_torsion.numrows, 6);  // four ring torsions keep their own rows
}

TEST_F(ParameterAssignment, AcetoneAndWaterTakeTheirMm2RowsDipolesAndOutOfPlaneRows) {
  LoadMm2();
  ASSERT_EQ(Run(Acetone()), 0u);
  EXPECT_EQ(oktelldefault, 0);
  // mm2-bonds.tsv 3-7 (10.800, 1.2080, moment 2.6000) and 1-3 (4.400, 1.5090, moment 0.3000).
  ExpectPair({Kr(1, 2), R0(1, 2)}, 10.8, 1.208, "C=O");
  ExpectPair({Kr(1, 3), R0(1, 3)}, 4.4, 1.509, "C(O)-C");
  ASSERT_EQ(e_bond.numdipoles, 3);
  // Pair order (1,2), (1,3), (1,4); the atom of the lower type first.
  EXPECT_EQ((std::vector<int32_t>(e_bond.dipoleAtom1.begin(), e_bond.dipoleAtom1.begin() + 3)),
            (std::vector<int32_t>{1, 3, 4}));
  EXPECT_EQ((std::vector<int32_t>(e_bond.dipoleAtom2.begin(), e_bond.dipoleAtom2.begin() + 3)),
            (std::vector<int32_t>{2, 1, 1}));
  EXPECT_EQ((std::vector<double>(e_bond.dipoleMoment.begin(), e_bond.dipoleMoment.begin() + 3)),
            (std::vector<double>{2.6, 0.3, 0.3}));
  EXPECT_EQ(e_bond.dipoleCount, (std::vector<int32_t>{3, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  // mm2-angles.tsv lines 588 (1-3-1: 0.400, 116.60), 593 (1-3-7: 0.460, 122.50), 470 (3-1-5:
  // 0.370, two other H: 109.47).
  ExpectPair(Bend(3, 1, 4), 0.4, 116.6, "C-C(O)-C");
  ExpectPair(Bend(2, 1, 3), 0.46, 122.5, "O=C-C");
  ExpectPair(Bend(1, 3, 5), 0.37, 109.47, "C(O)-C-H");
  // Out-of-plane rows at the carbonyl carbon (mm2-opbend.tsv lines 1275, 3-1, and 1281, 3-7, both
  // 0.800); the angle records' third neighbour is cleared afterwards.
  for (auto [e1, e2, third] : {std::array<int, 3>{2, 3, 1}, {2, 4, 1}, {3, 4, 7}}) {
    const int32_t row = Info(e1, 1, e2).oopRow;
    ASSERT_GT(row, 0);
    EXPECT_EQ(Atom1OOP[static_cast<size_t>(row - 1)], 3);
    EXPECT_EQ(Atom2OOP[static_cast<size_t>(row - 1)], third);
    EXPECT_DOUBLE_EQ(e_angle.Koop[static_cast<size_t>(row - 1)], 0.8);
  }
  for (const AngleRecord &r : e_angle.angles) EXPECT_EQ(r.third, 0);
  // mm2-torsions.tsv lines 1541 (5-1-3-7) and 1536 (5-1-3-1).
  ExpectV(V({2, 1, 3, 5}), -0.167, 0, -0.1, "O=C-C-H");
  ExpectV(V({4, 1, 3, 5}), 0, 0, 0.13, "C-C(O)-C-H");
  EXPECT_DOUBLE_EQ(RStar[1], 1.74);  // mm2-vdw.tsv row 7 (1.7400, 0.0660)
  EXPECT_DOUBLE_EQ(Epsilon[1], 0.066);
  Cleanup();

  ASSERT_EQ(Run(Water()), 0u);
  EXPECT_EQ(oktelldefault, 0);
  ExpectPair({Kr(1, 2), R0(1, 2)}, 4.6, 0.942, "O-H (mm2-bonds.tsv 6-21)");
  // mm2-angles.tsv line 643 (21-6-21: 0.400, 104.50), not its duplicate on line 644.
  ExpectPair(Bend(2, 1, 3), 0.4, 104.5, "H-O-H");
  // Type 21 is not the hydrogen type: the stretch-bend keeps both bonds.
  const BendInfo hoh = Info(2, 1, 3);
  EXPECT_EQ((std::array<int32_t, 3>{hoh.sbClass, hoh.bondA, hoh.bondB}), (std::array<int32_t, 3>{1, 1, 2}));
  ASSERT_EQ(e_bond.numdipoles, 2);
  EXPECT_EQ(e_bond.dipoleAtom1[0], 1);
  EXPECT_DOUBLE_EQ(e_bond.dipoleMoment[1], -1.115);
  EXPECT_EQ(e_bond.dipoleCount, (std::vector<int32_t>{2, 1, 1}));
  EXPECT_DOUBLE_EQ(RStar[1], 0.95);  // mm2-vdw.tsv row 21 (0.9500, 0.0360)
  EXPECT_EQ(e_torsion.numrows, 0);
}

// --- Rules on hand-built tables.

// Ethane, ethene and butadiyne skeletons with hydrogens (types: 1 sp3 C, 2 sp2 C, 4 sp C, 5 H).
Molecule Ethane() { return Hydrogenated(FromBonds({6, 6}, {1, 1}, {{1, 2}})); }
Molecule Ethene() { return Hydrogenated(FromBonds({6, 6}, {2, 2}, {{1, 2}}, {{1, 2, 2}})); }
Molecule Butadiyne() {
  return Hydrogenated(FromBonds({6, 6, 6, 6}, {4, 4, 4, 4}, {{1, 2}, {2, 3}, {3, 4}}, {{1, 2, 3}, {3, 4, 3}}));
}
Molecule Isobutane() { return Hydrogenated(FromBonds({6, 6, 6, 6}, {1, 1, 1, 1}, {{1, 2}, {1, 3}, {1, 4}})); }
Molecule ButaneSkeleton() { return Hydrogenated(FromBonds({6, 6, 6, 6}, {1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}})); }

TEST_F(ParameterAssignment, BondDefaultsFollowElementHybridisationAndBondType) {
  SmallTypes();
  ASSERT_EQ(Run(Ethane()), 0u);
  ExpectPair({Kr(1, 2), R0(1, 2)}, 5, 1.54, "sp3 C-C");
  ExpectPair({Kr(1, 3), R0(1, 3)}, 5, 0.77 + 0.32, "C-H: hydrogen's covalent radius");
  EXPECT_EQ(oktelldefault & 1, 1);
  Cleanup();
  ASSERT_EQ(Run(Ethene()), 0u);
  ExpectPair({Kr(1, 2), R0(1, 2)}, 10, 1.34, "sp2 C=C");
  ExpectPair({Kr(1, 3), R0(1, 3)}, 5, 0.67 + 0.32 + 0.06, "sp2 C-H with the sp2 correction");
  Cleanup();
  ASSERT_EQ(Run(Butadiyne()), 0u);
  ExpectPair({Kr(2, 3), R0(2, 3)}, 5, 0.602 + 0.602 + 0.09 + 0.09, "sp C-C single");
  ExpectPair({Kr(1, 2), R0(1, 2)}, 15, 1.204, "sp C#C");
}

TEST_F(ParameterAssignment, StretchRowsMatchEitherDirectionRefuse999AndChooseTheirLength) {
  SmallTypes();
  AddStretch(1, 1, 999, 1.5);         // refused: the all-zero row decides
  AddStretch(5, 1, 4.6, 1.09, 1.10);  // written the other way round
  AddStretch(0, 0, 3.0, 1.6);
  ASSERT_EQ(Run(Ethane()), 0u);
  ExpectPair({Kr(1, 2), R0(1, 2)}, 3.0, 1.6, "999 row refused, wildcard row");
  ExpectPair({Kr(1, 3), R0(1, 3)}, 4.6, 1.10, "r1 when not both atoms carry hydrogens");
  EXPECT_EQ(oktelldefault & 1, 0);
  Cleanup();
  // Both atoms with more than one hydrogen take r0; a CH carbon keeps r1.
  maxstr = 0, Atom1Str.clear(), Atom2Str.clear(), StrConst.clear(), r0.clear(), r1.clear(), BondMoment.clear();
  AddStretch(1, 1, 4.4, 1.50, 1.55);
  ASSERT_EQ(Run(ButaneSkeleton()), 0u);
  EXPECT_DOUBLE_EQ(R0(2, 3), 1.50);
  Cleanup();
  ASSERT_EQ(Run(Isobutane()), 0u);
  EXPECT_DOUBLE_EQ(R0(1, 2), 1.55);
}

TEST_F(ParameterAssignment, BondDipolesAreCountedOnlyFromTwoAndOnlyWithoutCharges) {
  SmallTypes();
  AddStretch(1, 1, 4.4, 1.5, 0, 0.5);
  AddStretch(1, 5, 4.6, 1.1);
  AddStretch(1, 6, 5.0, 1.4, 0, 1.2);
  struct Case {
    Molecule m;
    int nElectrostatics, dipoles;
    std::vector<int32_t> counts;  // heavy atoms only
  } cases[] = {
      {ButaneSkeleton(), 0, 3, {1, 2, 2, 1}},
      {Ethane(), 0, 1, {0, 0}},  // a single dipole is not counted
      {ButaneSkeleton(), 2, 0, {}},
      {Hydrogenated(FromBonds({6, 8}, {1, 6}, {{1, 2}})), 1, 1, {0, 0}},
  };
  for (const Case &c : cases) {
    e_options.nElectrostatics = c.nElectrostatics;
    ASSERT_EQ(Run(c.m), 0u);
    EXPECT_EQ(e_bond.numdipoles, c.dipoles);
    for (size_t a = 0; a < c.counts.size(); ++a) EXPECT_EQ(e_bond.dipoleCount[a], c.counts[a]) << a;
    Cleanup();
  }
}

TEST_F(ParameterAssignment, DipoleArraysGrowBeyondTwelvePerAtom) {
  SmallTypes();
  AddStretch(0, 0, 4.4, 1.5, 0, 0.5);
  // Ethane's seven bonds with one atom's worth of room to start (12 x 8 atoms is plenty), and an
  // explicit growth from a full array.
  ASSERT_EQ(Run(Ethane()), 0u);
  EXPECT_EQ(e_bond.numdipoles, 7);
  EXPECT_EQ(e_bond.dipoleAtom1.size(), 12u * 8);
  int32_t cap = 96;
  ExtendDipPoleArray(&cap);
  EXPECT_EQ(cap, 192);
  EXPECT_EQ(e_bond.dipoleMoment.size(), 192u);
  EXPECT_DOUBLE_EQ(e_bond.dipoleMoment[6], 0.5);
}

TEST_F(ParameterAssignment, TorsionPassesWildcardsTypeFourAndDefaults) {
  SmallTypes();
  AddTorsion({0, 1, 1, 0}, 0.1, 0.2, 0.3);
  AddTorsion({0, 0, 0, 0}, 1.0, 2.0, 3.0);
  AddTorsion({1, 1, 1, 5}, 0.0, 0.0, 0.5);
  Molecule m = ButaneSkeleton();
  m.atoms[3].type = 2;  // C4 becomes type 2: C1-C2-C3-C4 has no own row
  ASSERT_EQ(Run(m), 0u);
  ExpectV(V({1, 2, 3, 4}), 0.1, 0.2, 0.3, "(0, tb, tc, 0) row");
  ExpectV(V({5, 1, 2, 3}), 0, 0, 0.5, "own row read backwards");
  Cleanup();
  m.atoms[2].type = 3;  // C2-C3 of types 1-3: only the all-zero row fits
  ASSERT_EQ(Run(m), 0u);
  ExpectV(V({1, 2, 3, 4}), 1, 2, 3, "(0, 0, 0, 0) row");
  Cleanup();
  m.atoms[2].type = 4;  // an inner atom of type 4: no torsion term
  ASSERT_EQ(Run(m), 0u);
  ExpectV(V({1, 2, 3, 4}), -1, -1, -1, "type-4 centre");
  ExpectV(V({5, 1, 2, 3}), 0.1, 0.2, 0.3, "type 4 as an end: the (0, tb, tc, 0) row");
  EXPECT_EQ(oktelldefault & 4, 0);
}

TEST_F(ParameterAssignment, TorsionDefaultsFollowTheHybridisationTable) {
  SmallTypes();
  ASSERT_EQ(Run(Ethane()), 0u);
  ExpectV(V({3, 1, 2, 6}), 0, 0, 2.0 / 9, "sp3-sp3, N = 9");
  EXPECT_EQ(oktelldefault & 4, 4);
  Cleanup();
  ASSERT_EQ(Run(Hydrogenated(FromBonds({8, 8}, {6, 6}, {{1, 2}}), 21)), 0u);
  ExpectV(V({3, 1, 2, 4}), 0, -2.0, 0, "O-O, both group 16, N = 1");
  Cleanup();
  ASSERT_EQ(Run(Ethene()), 0u);
  ExpectV(V({3, 1, 2, 5}), 0, 45.0 / 4, 0, "sp2=sp2 double bond, N = 4");
  Cleanup();
  // Propene: sp3 C1 - sp2 C2 = C3; about C1-C2 the far end C3 is sp2.
  ASSERT_EQ(Run(Hydrogenated(FromBonds({6, 6, 6}, {1, 2, 2}, {{1, 2}, {2, 3}}, {{2, 3, 2}}))), 0u);
  ExpectV(V({3, 2, 1, 4}), -0.167, 0, -0.1, "sp3-sp2 with an sp2 end");
  ExpectV(V({7, 2, 1, 4}), 0, 0, 2.0 / 6, "sp2-sp3 with an H end, N = 2 x 3");
}

TEST_F(ParameterAssignment, TorsionRowsAreSharedOnlyByTorsionsWithATerminalEnd) {
  SmallTypes();
  AddTorsion({1, 1, 1, 1}, 0.2, 0.27, 0.093);
  AddTorsion({5, 1, 1, 1}, 0, 0, 0.267);
  AddTorsion({5, 1, 1, 5}, 0, 0, 0.237);
  // Hexane: three C-C-C-C torsions (both ends carbons, each a row of its own), H torsions shared.
  ASSERT_EQ(Run(Hydrogenated(
                FromBonds({6, 6, 6, 6, 6, 6}, {1, 1, 1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}))),
            0u);
  EXPECT_EQ(e_torsion.numrows, 3 + 1 + 1);
  std::vector<int32_t> rows(e_torsion.paramRow);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(std::unique(rows.begin(), rows.end()) - rows.begin(), 5);
}

TEST_F(ParameterAssignment, ExocyclicTorsionsNeverShareARingTorsionRow) {
  SmallTypes();
  AddTorsion({1, 1, 1, 1}, 0.2, 0.27, 0.093);
  Atom1Tor4 = {1}, Atom2Tor4 = {1}, Atom3Tor4 = {1}, Atom4Tor4 = {1};
  Tor4ConstV1 = {0.2}, Tor4ConstV2 = {0.27}, Tor4ConstV3 = {1.533}, maxtor4 = 1;
  // Cyclobutane with a type-1 substituent (atom 5, one neighbour) on atom 1: the torsion 5-1-2-3
  // has the ring torsions' type pattern but is no ring torsion.
  const Molecule m = Hydrogenated(FromBonds({6, 6, 6, 6, 9}, {1, 1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}}));
  ASSERT_EQ(Run(m), 0u);
  ExpectV(V({1, 2, 3, 4}), 0.2, 0.27, 1.533, "ring torsion");
  ExpectV(V({5, 1, 2, 3}), 0.2, 0.27, 0.093, "exocyclic torsion");
  ExpectV(V({5, 1, 4, 3}), 0.2, 0.27, 0.093, "exocyclic torsion, other side");
}

TEST_F(ParameterAssignment, CleanupFreesTheConstants) {
  LoadMm2();
  ASSERT_EQ(Run(Acetone()), 0u);
  ASSERT_FALSE(RStar.empty());
  Cleanup();
  EXPECT_TRUE(RStar.empty() && Epsilon.empty());
  EXPECT_TRUE(e_bond.Kr.empty() && e_bond.R0.empty() && e_bond.dipoleAtom1.empty() && e_bond.bondIndex[0].empty());
  EXPECT_TRUE(e_angle.Kb.empty() && e_angle.bendInfo.empty() && e_angle.firstAngle.empty());
  EXPECT_TRUE(e_torsion.V.empty() && e_torsion.firstTorsion.empty());
  EXPECT_EQ(e_torsion.numrows, 0);
  EXPECT_EQ(e_bond.numdipoles, 0);
  EXPECT_EQ(oktelldefault, 0);
}

TEST_F(ParameterAssignment, VanDerWaalsOwnRowThenRowZeroThenElementDefaults) {
  SmallTypes();
  RStarParameter.assign(30, 0.0);
  EpsilonParameter.assign(30, 0.0);
  RStarParameter[2] = 1.7, EpsilonParameter[2] = 0.07;
  // Atoms: carbon of type 2 (own row), carbon of type 1, beryllium, lithium (element defaults).
  const Molecule m = FromBonds({6, 6, 4, 3}, {2, 1, 3, 7}, {{1, 2}, {2, 3}, {3, 4}});
  ASSERT_EQ(Run(m), 0u);
  EXPECT_DOUBLE_EQ(RStar[0], 1.7);
  EXPECT_DOUBLE_EQ(Epsilon[0], 0.07);
  EXPECT_NEAR(RStar[1], 3.8983 / 2, 1e-12);
  EXPECT_NEAR(Epsilon[1], 0.0951 / 1.125, 1e-12);
  EXPECT_NEAR(RStar[2], 0.90 + 0.76, 1e-12);
  EXPECT_DOUBLE_EQ(Epsilon[2], 0.1);
  EXPECT_NEAR(RStar[3], 1.82, 1e-12);
  EXPECT_DOUBLE_EQ(Epsilon[3], 0.1);
  EXPECT_EQ(oktelldefault & 0x10, 0x10);
  Cleanup();
  RStarParameter[0] = 2.0, EpsilonParameter[0] = 0.3;  // the fallback row
  ASSERT_EQ(Run(m), 0u);
  EXPECT_DOUBLE_EQ(RStar[1], 2.0);
  EXPECT_DOUBLE_EQ(Epsilon[3], 0.3);
}

TEST_F(ParameterAssignment, VanDerWaalsTablesShorterThanTheTypesAreNotReadPastTheirEnd) {
  SmallTypes();
  const Molecule m = FromBonds({6, 6, 6}, {1, 9, 29}, {{1, 2}, {2, 3}});
  for (size_t rows : {size_t{0}, size_t{2}}) {
    RStarParameter.assign(rows, 1.5);
    EpsilonParameter.assign(rows, 0.05);
    maxnbond = static_cast<int32_t>(rows);
    RStarParameter.shrink_to_fit();
    EpsilonParameter.shrink_to_fit();
    ASSERT_EQ(Run(m), 0u) << rows;
    // Own row 1 when held; the others fall to row 0 when held, else to carbon's default.
    EXPECT_DOUBLE_EQ(RStar[0], rows > 1 ? 1.5 : 3.8983 / 2) << rows;
    EXPECT_DOUBLE_EQ(RStar[1], rows > 0 ? 1.5 : 3.8983 / 2) << rows;
    EXPECT_DOUBLE_EQ(RStar[2], rows > 0 ? 1.5 : 3.8983 / 2) << rows;
    Cleanup();
  }
}

TEST_F(ParameterAssignment, TypeZeroAtomsUseTheWildcardsAndRowZero) {
  SmallTypes();
  OOPList[0] = 1;  // type 1 is a trigonal centre; type 0 has no flag
  Atom1OOP = {1}, Atom2OOP = {1}, OOPConst = {0.8}, maxoop = 1;
  AddStretch(0, 0, 3.0, 1.6);
  AddBend(0, 0, 0, 0.5, 111.0);
  AddTorsion({0, 0, 0, 0}, 1.0, 2.0, 3.0);
  RStarParameter[0] = 2.0, EpsilonParameter[0] = 0.3;
  // A type-0 centre with three neighbours, one of them type 0 as well.
  const Molecule m = FromBonds({6, 6, 6, 6, 6}, {0, 1, 1, 0, 1}, {{1, 2}, {1, 3}, {1, 4}, {4, 5}});
  ASSERT_EQ(Run(m), 0u);
  ExpectPair({Kr(1, 2), R0(1, 2)}, 3.0, 1.6, "0-1 bond");
  ExpectPair(Bend(2, 1, 3), 0.5, 111.0, "type-0 centre");
  ExpectV(V({2, 1, 4, 5}), 1, 2, 3, "type-0 inner atoms");
  EXPECT_DOUBLE_EQ(RStar[0], 2.0);
  EXPECT_EQ(Info(2, 1, 3).oopRow, 0);
  EXPECT_EQ(oktelldefault, 0);
}

TEST_F(ParameterAssignment, BendPassesDefaultsAndHydrogenCountedAngles) {
  SmallTypes();
  AddBend(1, 1, 1, 999, 109.0);            // refused
  AddBend(0, 1, 0, 0.5, 109.0, 108.0, 107.0);
  AddBend(5, 1, 5, 0.3, 109.4);
  ASSERT_EQ(Run(Isobutane()), 0u);
  // C-C-C at the CH centre (hydrogen 5): the 999 row is refused, (0, 1, 0) gives theta for one
  // other H, and an all-type-1 angle with one other H takes the special constant 0.45.
  ExpectPair(Bend(2, 1, 3), 0.45, 108.0, "wildcard row, one H");
  ExpectPair(Bend(1, 2, 6), 0.5, 107.0, "C-C-H at a methyl, two other H");
  ExpectPair(Bend(6, 2, 7), 0.3, 109.4, "own row");
  EXPECT_EQ(oktelldefault & 2, 0);
  Cleanup();
  // The plain 1-1-1 row at a centre with one other hydrogen takes the special constant 0.45.
  Atom1Bend.clear(), Atom2Bend.clear(), Atom3Bend.clear(), BendConst.clear();
  theta0.clear(), theta1.clear(), theta2.clear();
  AddBend(1, 1, 1, 0.2, 109.47, 109.51, 109.5);
  ASSERT_EQ(Run(Isobutane()), 0u);
  ExpectPair(Bend(2, 1, 3), 0.45, 109.51, "spcon");
  EXPECT_EQ(oktelldefault & 2, 2);  // the C-C-H angles have no row
  ExpectPair(Bend(1, 2, 6), 0.695, 109.471, "sp3 carbon default");
}

TEST_F(ParameterAssignment, BendDefaultsByCentreElementAndHybridisation) {
  SmallTypes();
  struct Case {
    const char *name;
    Molecule m;
    double theta;
  } cases[] = {
      {"sp3 oxygen", Hydrogenated(FromBonds({8}, {6}, {}), 21), 104.51},
      {"sp3 nitrogen", Hydrogenated(FromBonds({7}, {8}, {}), 21), 106.7},
      {"sp2 carbon", Ethene(), 120},
      {"sp carbon", Butadiyne(), 180},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Run(c.m), 0u) << c.name;
    const AngleRecord &r = e_angle.angles[0];
    ExpectPair(Bend(r.end1, r.centre, r.end2), 0.695, c.theta, c.name);
    Cleanup();
  }
}

TEST_F(ParameterAssignment, RingAnglesUseTheirTablesAndZeroAnglesAreNotTaken) {
  SmallTypes();
  // Three-ring table for cyclopropane's ring angles, four-ring table for cyclobutane's.
  Atom1Bend3 = {1}, Atom2Bend3 = {1}, Atom3Bend3 = {1}, BendConst3 = {0.55}, theta03 = {60.0}, theta13 = {0},
  theta23 = {0}, maxben3 = 1;
  Atom1Bend4 = {1}, Atom2Bend4 = {1}, Atom3Bend4 = {1}, BendConst4 = {0.34}, theta04 = {0}, theta14 = {109.51},
  theta24 = {88.0}, maxben4 = 1;
  AddBend(1, 1, 1, 0.45, 109.47);
  ASSERT_EQ(Run(Hydrogenated(FromBonds({6, 6, 6}, {1, 1, 1}, {{1, 2}, {2, 3}, {3, 1}}))), 0u);
  ExpectPair(Bend(2, 1, 3), 0.55, 60.0, "three-ring");
  Cleanup();
  const Molecule ring4 = Hydrogenated(FromBonds({6, 6, 6, 6}, {1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
  ASSERT_EQ(Run(ring4), 0u);
  ExpectPair(Bend(2, 1, 4), 0.34, 88.0, "four-ring, two other H");
  Cleanup();
  // One other hydrogen: the four-ring special constant 0.29 (bcon).
  Molecule methyl = FromBonds({6, 6, 6, 6, 6}, {1, 1, 1, 1, 1}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}});
  ASSERT_EQ(Run(Hydrogenated(methyl)), 0u);
  ExpectPair(Bend(2, 1, 4), 0.29, 109.51, "four-ring, one other H");
  Cleanup();
  // No other hydrogen: the row's angle for that case is 0, so the angle falls to its defaults.
  methyl.atoms.push_back({6, 1, {1}});
  methyl.atoms[0].nb.push_back(6);
  ASSERT_EQ(Run(Hydrogenated(methyl)), 0u);
  ExpectPair(Bend(2, 1, 4), 0.695, 109.471, "four-ring row without the angle");
}

TEST_F(ParameterAssignment, OutOfPlaneRowFallsBackToTheCentreTypeOrNone) {
  SmallTypes();
  OOPList[2] = 1;  // type 3
  Atom1OOP = {3, 3}, Atom2OOP = {7, 1}, OOPConst = {0.8, 0.9}, maxoop = 2;
  Molecule m = Acetone();
  m.atoms[1].type = 9;  // the oxygen's type has no row: (3, 9) falls back to (3, 7), row 1
  ASSERT_EQ(Run(m), 0u);
  EXPECT_EQ(Info(3, 1, 4).oopRow, 1);
  EXPECT_EQ(Info(2, 1, 3).oopRow, 2);
  EXPECT_EQ(e_angle.Koop, (std::vector<double>{0.8, 0.9}));
  EXPECT_EQ(oktelldefault & 2, 2);
  Cleanup();
  Atom1OOP = {4}, Atom2OOP = {7};  // no row for the centre type at all
  OOPConst = {0.8}, maxoop = 1;
  ASSERT_EQ(Run(m), 0u);
  EXPECT_EQ(Info(3, 1, 4).oopRow, 0);
}

TEST_F(ParameterAssignment, UnknownItemsAreLoggedPerPassAndDefaultsAnnouncedOnce) {
  SmallTypes();
  RStarParameter.assign(30, 0.0);
  const std::string path = testing_support::ScratchFilePath("parameter_assignment_batch.txt");
  std::snprintf(szLogPath, sizeof szLogPath, "%s", path.c_str());
  ComputeMode = 1;
  fLogging = 1;
  MechanicsInfo.PrintLevel = 6;
  WillStatusPrint = 1;  // status lines go to the batch file as well
  StartOutput();
  // Two hydrogen molecules: each kind announces its defaults once.
  const EMD fatal = Run(FromBonds({1, 1, 1, 1}, {5, 5, 5, 5}, {{1, 2}, {3, 4}}));
  EndOutput();
  ComputeMode = 0;
  WillStatusPrint = 0;
  szLogPath[0] = 0;
  ASSERT_EQ(fatal, 0u);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  auto count = [&](const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Unknown bond constant for\natoms (   1    2)\ntype (T05-T05)."), 2u) << text;
  EXPECT_EQ(count("Using default values\nK=5.000000\nR=0.640000."), 2u) << text;
  EXPECT_EQ(count("Undefined (or zero) Van der Waals radius for \natom (   3)\ntype (T05)."), 2u) << text;
  EXPECT_EQ(count("Default parameters being used for stretches..."), 1u) << text;
  EXPECT_EQ(count("Default parameters being used for van der Waals..."), 1u) << text;
  EXPECT_EQ(oktelldefault, 0x11);
}

}  // namespace
