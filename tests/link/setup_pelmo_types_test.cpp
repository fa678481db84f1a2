// The front end's PELMO atom types against the installation's atom-type and parameter files:
// the same types in the same order, the picks for common molecules, and the set-up of molecules
// typed by the front end running without a single warning.
#include <stdexcept>

#include "frontend/molecule.hpp"
#include "frontend/pelmo_types.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "setup/setup_fixture.hpp"

using namespace setup_test;

namespace {

class PelmoTypes : public SetupTest {
 protected:
  // The molecule as atom records of the quantum region, typed by the front end.
  void Load(const frontend::InputMolecule &m, int code) {
    std::vector<int> types = frontend::PelmoAtomTypes(m);
    std::vector<TestAtom> atoms;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
      const frontend::InputAtom &a = m.atoms[i];
      atoms.push_back({a.z, a.x, a.y, a.z_, types[i], 0, 1.0});
    }
    SetMolecule(atoms, code);
  }
};

frontend::InputMolecule Molecule(const std::string &xyz) {
  frontend::InputMolecule m = frontend::ParseXyz(xyz, "test.xyz");
  frontend::FindBonds(m);
  return m;
}

const char *kAceticAcid =
    "8\nacetic acid\n"
    "C  0.000  0.000  0.000\nC  1.510  0.000  0.000\nO  2.120  1.050  0.000\nO  2.140 -1.180  0.000\n"
    "H  3.090 -1.050  0.000\nH -0.370  1.030  0.000\nH -0.370 -0.510  0.890\nH -0.370 -0.510 -0.890\n";
const char *kAcetonitrile =
    "6\nacetonitrile\n"
    "C 0 0 0\nC 1.46 0 0\nN 2.62 0 0\nH -0.37 1.03 0\nH -0.37 -0.51 0.89\nH -0.37 -0.51 -0.89\n";
const char *kHalides =
    "7\nbromochlorofluoromethane with a thiol\n"
    "C 0 0 0\nF 1.35 0 0\nCl -0.6 1.6 0\nBr -0.6 -0.9 1.6\nS -0.6 -0.9 -1.6\nH -1.9 -0.9 -1.6\nI 5 5 5\n";

TEST_F(PelmoTypes, TheFrontEndKnowsTheTypesOfTheInstallation) {
  ASSERT_EQ(RunFrame([] { ReadParameters(); }), 0u) << Texts();
  ASSERT_EQ(MaxTypes, frontend::PelmoTypeCount());
  for (int t = 0; t < MaxTypes; ++t) EXPECT_STREQ(types[static_cast<size_t>(t)].data(), frontend::PelmoTypeName(t)) << t;
}

TEST_F(PelmoTypes, TypesByElementAndNeighbours) {
  using frontend::PelmoTypeName;
  auto names = [](const frontend::InputMolecule &m) {
    std::vector<std::string> out;
    for (int t : frontend::PelmoAtomTypes(m)) out.push_back(PelmoTypeName(t));
    return out;
  };
  EXPECT_EQ(names(Molecule(kAceticAcid)), (std::vector<std::string>{"CT", "C", "O", "OH", "H", "H", "H", "H"}));
  EXPECT_EQ(names(Molecule(kAcetonitrile)), (std::vector<std::string>{"CT", "C1", "N1", "H", "H", "H"}));
  EXPECT_EQ(names(Molecule(kHalides)), (std::vector<std::string>{"CT", "F", "CL", "BR", "S2", "H", "I"}));
  EXPECT_STREQ(PelmoTypeName(frontend::PelmoTypeOf(7, 4)), "N4");
  EXPECT_STREQ(PelmoTypeName(frontend::PelmoTypeOf(15, 4)), "P4");
  EXPECT_STREQ(PelmoTypeName(frontend::PelmoTypeOf(16, 4)), "S4");
  EXPECT_STREQ(PelmoTypeName(frontend::PelmoTypeOf(6, 0)), "CT");
  EXPECT_EQ(frontend::PelmoTypeOf(26, 2), -1);
  EXPECT_THROW(frontend::PelmoAtomTypes(Molecule("1\nsodium\nNa 0 0 0\n")), std::runtime_error);
}

// Molecules typed by the front end set up under PELMO/3 (every element) and PELMO/1 (the
// elements with published CNDO/2 values) with no warning at all.
TEST_F(PelmoTypes, TypedMoleculesSetUpCleanly) {
  struct Case {
    const char *xyz;
    int code;
    int orbitals;
  };
  const Case cases[] = {{kAceticAcid, 5, 20}, {kAcetonitrile, 5, 15}, {kHalides, 5, 25}, {kAceticAcid, 1, 20},
                        {kAcetonitrile, 2, 15}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.xyz).substr(0, 20) + " " + std::to_string(c.code));
    ResetAll();
    ComputeMode = 1;
    fSendWarnings = 1;
    outputfile = std::fopen("texts.txt", "w+");
    setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
    Load(Molecule(c.xyz), c.code);
    if (c.code == 5) UseRm1();
    QuantumInfo.nMultiplicity = 1;
    if (std::string(c.xyz).find("bromo") != std::string::npos) QuantumInfo.nMultiplicity = 2;
    ASSERT_EQ(RunFrame([] { maincalc(); }), 0u) << Texts();
    EXPECT_EQ(TotalOrbitals, c.orbitals);
    EXPECT_EQ(Texts().find("please check"), std::string::npos) << Texts();
  }
}

}  // namespace
