// The mechanics receivers without a link: the settings block decoded from bytes laid out by hand,
// the logging switches and cut-off constants, the term switches, the atoms into the molecule
// record with sorted neighbours, the hybridisations of molecules whose hybridisation chemistry
// knows, and the refusals of counts, indices and reals that would otherwise be used unchecked.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "mechanics/mechanics_fixture.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace {

using namespace mech;

using mech_test::gShown;

class MechanicsReceivers : public mech_test::MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    ComputeInfo = ComputeInfoRecord{};
    halfBoxX = halfBoxY = halfBoxZ = 0;
    fLogging = WillLogPrint = WillStatusPrint = 0;
  }
};

// An atom at (x, 0, 0) of element z, bonded to the 0-based neighbours with the given bond types.
AtomWireRecord Atom(int z, double x, std::vector<int> bonds = {}, std::vector<int> types = {}) {
  AtomWireRecord a;
  a.atnum = z;
  a.type = 1;
  a.x = x;
  a.nbonds = static_cast<int32_t>(bonds.size());
  for (size_t k = 0; k < bonds.size(); ++k)
    a.bonds[k] = static_cast<int32_t>((static_cast<uint32_t>(k < types.size() ? types[k] : 1) << 16) |
                                      static_cast<uint32_t>(bonds[k]));
  return a;
}

// Bonds of a molecule given as pairs (0-based) with bond types; atoms by element.
std::vector<AtomWireRecord> Molecule(const std::vector<int> &elements, const std::vector<std::array<int, 3>> &bonds) {
  std::vector<std::vector<int>> nb(elements.size()), ty(elements.size());
  for (const auto &b : bonds) {
    nb[static_cast<size_t>(b[0])].push_back(b[1]);
    ty[static_cast<size_t>(b[0])].push_back(b[2]);
    nb[static_cast<size_t>(b[1])].push_back(b[0]);
    ty[static_cast<size_t>(b[1])].push_back(b[2]);
  }
  std::vector<AtomWireRecord> out;
  for (size_t i = 0; i < elements.size(); ++i) out.push_back(Atom(elements[i], static_cast<double>(i), nb[i], ty[i]));
  return out;
}

TEST_F(MechanicsReceivers, SettingsBlockDecodesFromItsOffsets) {
  unsigned char wire[MECHANICS_INFO_BYTES];
  std::memset(wire, 0xee, sizeof wire);  // bytes that are not read
  const int32_t elec = 2, cutoff = 1, print = (1 << 16) | 3;
  const double inner = 8.5, outer = 10.25;
  std::memcpy(wire + 32, &elec, 4);
  std::memcpy(wire + 80, &cutoff, 4);
  std::memcpy(wire + 88, &inner, 8);
  std::memcpy(wire + 96, &outer, 8);
  std::memcpy(wire + 168, &print, 4);
  MechanicsInfoRecord m;
  DecodeRecord(kMechanicsInfoWire, wire, &m, false);
  EXPECT_EQ(m.nElectrostatics, 2);
  EXPECT_EQ(m.nCutoffType, 1);
  EXPECT_EQ(m.rInnerCutoff, 8.5);
  EXPECT_EQ(m.rOuterCutoff, 10.25);
  EXPECT_EQ(m.PrintLevel, print);
}

TEST_F(MechanicsReceivers, PrintLevelSplitsIntoLogAndStatusLevels) {
  MechanicsInfoRecord m;
  m.PrintLevel = (1 << 16) | 3;
  ApplyMechanicsInfo(m);
  EXPECT_EQ(WillLogPrint, 3);
  EXPECT_EQ(WillStatusPrint, 1);
  EXPECT_EQ(fLogging, 1);
  EXPECT_EQ(MechanicsInfo.PrintLevel, 3);

  m.PrintLevel = 2 << 16;
  ApplyMechanicsInfo(m);
  EXPECT_EQ(fLogging, 0);
  EXPECT_EQ(WillStatusPrint, 2);
  EXPECT_EQ(MechanicsInfo.PrintLevel, 2 << 16);
  GetOptions();
  EXPECT_EQ(e_options.fRings, 1);
  EXPECT_EQ(e_options.fCharges, 0);
  m.nElectrostatics = 2;
  ApplyMechanicsInfo(m);
  GetOptions();
  EXPECT_EQ(e_options.fCharges, 1);
  EXPECT_EQ(e_options.nElectrostatics, 2);
}

TEST_F(MechanicsReceivers, CutoffsAreCappedByTheBoxAndTheInnerRadiusByTheOuter) {
  ComputeInfo.fPeriodicBox = 1;
  ComputeInfo.rBoxX = 20, ComputeInfo.rBoxY = 30, ComputeInfo.rBoxZ = 40;
  halfBoxX = 10, halfBoxY = 15, halfBoxZ = 20;
  MechanicsInfoRecord m;
  m.nCutoffType = 1;
  m.rInnerCutoff = 12;
  m.rOuterCutoff = 12;
  ApplyMechanicsInfo(m);
  EXPECT_EQ(Roff, 10.0);
  EXPECT_EQ(Roff2, 100.0);
  EXPECT_EQ(Ron2, 36.0);  // 10 - 4 Angstrom
  EXPECT_DOUBLE_EQ(Roff2Less3Ron2, 100.0 - 108.0);
  EXPECT_DOUBLE_EQ(InvRange3, 1.0 / 262144.0);  // (100 - 36)^3
  EXPECT_DOUBLE_EQ(FourInvRange3, 4.0 / 262144.0);
  ASSERT_EQ(gShown.size(), 2u);
  EXPECT_EQ(gShown[0], "W:Outer cutoff too large,\nchanged to half the smallest box dimension.");
  EXPECT_EQ(gShown[1], "W:Inner cutoff too large,\nchanged to default value.");

  ComputeInfo.fPeriodicBox = 0;
  m.rInnerCutoff = 3, m.rOuterCutoff = 3;
  ApplyMechanicsInfo(m);
  EXPECT_EQ(Ron2, 0.0);
  m.nCutoffType = 2;
  m.rOuterCutoff = 5;
  ApplyMechanicsInfo(m);
  EXPECT_DOUBLE_EQ(TwoInvRoff2, 2.0 / 25);
  EXPECT_DOUBLE_EQ(FourInvRoff4, 4.0 / 625);
  // An outer radius of 0 would divide by zero; a NaN would pass every comparison.
  for (double outer : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    m.rOuterCutoff = outer;
    EXPECT_EQ(FatalOf([&] { ApplyMechanicsInfo(m); }), kEmdMechCutoff) << outer;
  }
}

TEST_F(MechanicsReceivers, TermSwitchesHoldTheirBitsAndTheFieldAxisBecomesZeroBased) {
  ComputeInfo.nTermFlags = 0x2d;
  ComputeInfo.nFieldAxis = 3;
  ApplyComputeInfo();
  EXPECT_EQ(fUseBond, 1);
  EXPECT_EQ(fUseAngle, 0);
  EXPECT_EQ(fUseTorsion, 4);
  EXPECT_EQ(fUseNonBond, 8);
  EXPECT_EQ(fUseElectrostatic, 0);
  EXPECT_EQ(fUseHBond, 0x20);
  EXPECT_EQ(ComputeInfo.nFieldAxis, 2);
}

TEST_F(MechanicsReceivers, NeighboursAreSortedWithTheirBondTypes) {
  std::vector<AtomWireRecord> atoms(9, Atom(1, 0));
  atoms[0] = Atom(6, 0, {7, 2, 5}, {1, 2, 1});
  atoms[1].fixed = 1;
  atoms[3].fixed = 7;
  StoreAtoms(atoms);
  const MolInfo &m = e_molinfo;
  EXPECT_EQ(m.natoms, 9);
  EXPECT_EQ(m.neighbour[0][0], 3);
  EXPECT_EQ(m.neighbour[1][0], 6);
  EXPECT_EQ(m.neighbour[2][0], 8);
  EXPECT_EQ(m.bondType[0][0], 2);
  EXPECT_EQ(m.bondType[1][0], 1);
  EXPECT_EQ(m.bondType[2][0], 1);
  for (size_t k = 3; k < 12; ++k) {
    EXPECT_EQ(m.neighbour[k][0], 0);
    EXPECT_EQ(m.bondType[k][0], 99);
  }
  EXPECT_EQ(m.fixed[1], 1);
  EXPECT_EQ(m.fixed[3], 1);
  EXPECT_EQ(FreeAtoms, 7);
  EXPECT_EQ(maxangles, 3);
  EXPECT_EQ(atom.size(), 9u);
}

TEST_F(MechanicsReceivers, HybridisationsAreThoseOfChemistry) {
  struct Case {
    const char *name;
    std::vector<int> elements;
    std::vector<std::array<int, 3>> bonds;
    std::vector<int> hybrid;
  } cases[] = {
      {"ethane", {6, 6, 1, 1, 1, 1, 1, 1}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}},
       {3, 3, 0, 0, 0, 0, 0, 0}},
      {"ethene", {6, 6, 1, 1, 1, 1}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {2, 2, 0, 0, 0, 0}},
      {"ethyne", {6, 6, 1, 1}, {{0, 1, 3}, {0, 2, 1}, {1, 3, 1}}, {1, 1, 0, 0}},
      {"allene centre", {6, 6, 6}, {{0, 1, 2}, {1, 2, 2}}, {2, 1, 2}},
      {"formaldehyde", {6, 8, 1, 1}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}}, {2, 2, 0, 0}},
      {"acetonitrile N", {6, 6, 7}, {{0, 1, 1}, {1, 2, 3}}, {3, 1, 1}},
      {"water", {8, 1, 1}, {{0, 1, 1}, {0, 2, 1}}, {3, 0, 0}},
      {"dimethyl ether", {6, 8, 6}, {{0, 1, 1}, {1, 2, 1}}, {3, 3, 3}},
      {"trimethylamine", {7, 6, 6, 6}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, {3, 3, 3, 3}},
      // N with three neighbours next to a trigonal carbon: sp3, then sp2 (an amide or enamine N).
      {"enamine", {7, 6, 6, 6, 1, 1}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 4, 1}, {1, 5, 1}}, {2, 2, 3, 3, 0, 0}},
      {"vinyl ether O", {6, 8, 6, 6}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}}, {3, 2, 2, 2}},
      {"benzene ring (aromatic bonds)",
       {6, 6, 6, 6, 6, 6, 1},
       {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 4, 4}, {4, 5, 4}, {5, 0, 4}, {0, 6, 1}},
       {4, 4, 4, 4, 4, 4, 0}},
      {"xenon", {54}, {}, {0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StoreAtoms(Molecule(c.elements, c.bonds));
    EXPECT_EQ(e_molinfo.hybrid, c.hybrid);
  }
}

TEST_F(MechanicsReceivers, AtomsThatWouldIndexOutsideTheirTablesAreRefused) {
  struct Case {
    const char *name;
    void (*spoil)(std::vector<AtomWireRecord> &);
    EMD emd;
  } cases[] = {
      {"neighbour beyond the molecule", [](auto &a) { a[1].bonds[0] = (1 << 16) | 3; }, kEmdMechBondOutside},
      {"13 neighbours", [](auto &a) { a[0].nbonds = 13; }, kEmdMechTooManyBonds},
      {"negative neighbour count", [](auto &a) { a[0].nbonds = -1; }, kEmdMechTooManyBonds},
      {"element 104", [](auto &a) { a[2].atnum = 104; }, kEmdMechElement},
      {"negative element", [](auto &a) { a[2].atnum = -1; }, kEmdMechElement},
      {"infinite charge", [](auto &a) { a[0].charge = std::numeric_limits<double>::infinity(); }, kEmdMechNotFinite},
      {"NaN mass", [](auto &a) { a[1].mass = std::numeric_limits<double>::quiet_NaN(); }, kEmdMechNotFinite},
      {"negative mass", [](auto &a) { a[1].mass = -12.0; }, kEmdMechMass},
      {"mass 1e-300", [](auto &a) { a[1].mass = 1e-300; }, kEmdMechMass},
      {"mass 2e4", [](auto &a) { a[1].mass = 2e4; }, kEmdMechMass},
      {"no atoms", [](auto &a) { a.clear(); }, kEmdNoAtoms},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<AtomWireRecord> atoms = Molecule({8, 1, 1}, {{0, 1, 1}, {0, 2, 1}});
    c.spoil(atoms);
    EXPECT_EQ(FatalOf([&] { StoreAtoms(atoms); }), c.emd);
  }
}

TEST_F(MechanicsReceivers, RestraintsNamingAtomsOutsideTheMoleculeAreRefused) {
  StoreAtoms(Molecule({1, 8, 8, 1}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}}));
  RestraintRecord ok;
  ok.atoms[0] = 0, ok.atoms[1] = 1, ok.atoms[2] = 2, ok.atoms[3] = 3;
  for (auto &list : preRestraint) list = {ok};
  EXPECT_EQ(FatalOf([] { CheckRestraints(); }), 0u);
  // A tether reads only its first atom: the others may hold anything.
  preRestraint[kTether][0].atoms[1] = 77;
  EXPECT_EQ(FatalOf([] { CheckRestraints(); }), 0u);
  preRestraint[kTether][0].atoms[0] = 4;
  EXPECT_EQ(FatalOf([] { CheckRestraints(); }), kEmdMechRestraintAtom);
  preRestraint[kTether][0] = ok;
  preRestraint[kTether][0].rTargetZ = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FatalOf([] { CheckRestraints(); }), kEmdMechRestraintValue);
  preRestraint[kTether][0] = ok;
  preRestraint[kAngle][0].atoms[2] = -1;
  EXPECT_EQ(FatalOf([] { CheckRestraints(); }), kEmdMechRestraintAtom);
  // An atom named twice makes a distance, angle or torsion of zero length: its gradient divides
  // by zero.
  const int repeated[][2] = {{kDistance, 1}, {kAngle, 2}, {kTorsion, 3}};
  for (const auto &c : repeated) {
    for (auto &list : preRestraint) list = {ok};
    preRestraint[static_cast<size_t>(c[0])][0].atoms[c[1]] = 0;
    EXPECT_EQ(FatalOf([] { CheckRestraints(); }), kEmdMechRestraintRepeated) << c[0];
  }
}

// Radii that are finite and of the right sign can still give constants that are not, and a
// field axis at the end of the integer range must not overflow when made 0-based.
TEST_F(MechanicsReceivers, CutoffsWhoseConstantsAreNotFiniteAreRefused) {
  struct Case {
    int type;
    double inner, outer;
  };
  // Each radius is finite and of the right sign; a derived constant is not.
  const Case refused[] = {{2, 0, 1e-200}, {2, 0, 1e200}, {1, 0, 1e-110}, {1, 0, 1e-60}, {1, 0, 1e200}};
  for (const Case &c : refused) {
    MechanicsInfoRecord m;
    m.nCutoffType = c.type;
    m.rInnerCutoff = c.inner;
    m.rOuterCutoff = c.outer;
    EXPECT_EQ(FatalOf([&] { ApplyMechanicsInfo(m); }), kEmdMechCutoff) << c.type << " " << c.outer;
  }
  // The shifted cut-off never reads the inner radius, so a bad one there is no reason to refuse.
  MechanicsInfoRecord shifted;
  shifted.nCutoffType = 2;
  shifted.rInnerCutoff = NAN;
  shifted.rOuterCutoff = 8;
  ApplyMechanicsInfo(shifted);
  EXPECT_DOUBLE_EQ(InvRoff4, 1.0 / 4096);
}

TEST_F(MechanicsReceivers, TheFieldAxisAtTheEndOfTheIntegerRangeDoesNotOverflow) {
  ComputeInfo.nFieldAxis = INT_MIN;
  ApplyComputeInfo();
  EXPECT_EQ(ComputeInfo.nFieldAxis, INT_MIN);
  ComputeInfo.nFieldAxis = INT_MAX;
  ApplyComputeInfo();
  EXPECT_EQ(ComputeInfo.nFieldAxis, INT_MAX - 1);
}

}  // namespace
