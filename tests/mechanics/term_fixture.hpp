// A fixture for the energy-term tests: the MM2 parameter file of the project, the six MM2
// reference molecules with their coordinates, types and bonds, the lists and constants set up
// for one of them, and central differences of any energy.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/mm2_typing.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "mechanics/mechanics_fixture.hpp"
#include "mechanics/mechanics_main.hpp"
#include "mechanics/mechanics_receivers.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parameter_assignment.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/rings_lists.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech_test {

inline std::string ReadWhole(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The molecule of that title from a file of TINKER typed XYZ blocks separated by '---' lines
// ('#' lines are comments), as a typed molecule.
inline frontend::InputMolecule TypedMoleculeFrom(const std::string &path, const std::string &title) {
  const std::string text = ReadWhole(path);
  std::istringstream in(text);
  std::string line, block;
  std::vector<std::string> blocks;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    if (line.rfind("---", 0) == 0) {
      blocks.push_back(block);
      block.clear();
    } else {
      block += line + "\n";
    }
  }
  if (!block.empty()) blocks.push_back(block);
  for (const std::string &b : blocks) {
    frontend::InputMolecule m = frontend::ParseTinkerXyz(b, title);
    if (m.title == title) return m;
  }
  ADD_FAILURE() << "no molecule " << title << " in " << path;
  return {};
}

// The reference molecule of that title ("n-butane", "cyclohexane", "acetone", "water",
// "1,2-dichloroethane", "cyclobutane") as a typed molecule.
inline frontend::InputMolecule ReferenceMolecule(const std::string &title) {
  return TypedMoleculeFrom(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt", title);
}

// The same molecule at TINKER's MM2 minimum (minimize to an RMS gradient of 1e-4 kcal/(mol A)
// per atom, fixtures/mm2-minimized-geometries.txt).
inline frontend::InputMolecule TinkerMinimum(const std::string &title) {
  return TypedMoleculeFrom(std::string(ORLO_SOURCE_DIR) + "/tests/mechanics/fixtures/mm2-minimized-geometries.txt", title);
}

class TermTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    ResetParameters();
    mech::ResetRingsLists();
    mech::ResetParameterAssignment();
    fByteOrder = 0;
    fLogging = 0;
    debug = 0;
    mech::e_options = {};
    mech::e_options.fRings = 1;
    mech::fUseBond = 1, mech::fUseAngle = 2, mech::fUseTorsion = 4, mech::fUseNonBond = 8;
    mech::fUseElectrostatic = 0x10;
    mech::e_results = {};
    mech::e_derivatives = {};
    mech::e_ddv = {};
  }
  void TearDown() override {
    mech::Cleanup();
    ResetParameters();
    fByteOrder = 0;
    MechanicsTest::TearDown();
  }
  void LoadMm2() {
    const std::string file = ReadWhole(std::string(ORLO_SOURCE_DIR) + "/data/mm2/mm2.par");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(FatalOf([&] {
                ParseParFile(reinterpret_cast<const unsigned char *>(file.data()), file.size());
              }),
              0u);
  }
  // Stores the molecule as received atom records (charges optional, per atom) and sets up its
  // lists and constants; returns the fatal error id, 0 when none.
  EMD SetUpMolecule(const frontend::InputMolecule &m, const std::vector<double> &charges = {}) {
    std::vector<AtomWireRecord> recs(m.atoms.size());
    for (size_t i = 0; i < recs.size(); ++i) {
      const frontend::InputAtom &a = m.atoms[i];
      AtomWireRecord &r = recs[i];
      r.number = static_cast<int32_t>(i + 1);
      r.atnum = a.z;
      r.type = a.type;
      r.x = a.x, r.y = a.y, r.z = a.z_;
      r.nbonds = static_cast<int32_t>(a.bonds.size());
      for (size_t k = 0; k < a.bonds.size(); ++k) {
        const int bt = k < a.bondTypes.size() && a.bondTypes[k] > 0 ? a.bondTypes[k] : 1;
        r.bonds[k] = (bt << 16) | a.bonds[k];
      }
      if (i < charges.size()) r.charge = charges[i];
    }
    return FatalOf([&] {
      mech::StoreAtoms(recs);
      mech::Setup();
    });
  }
  // Loads the parameter file and sets up one reference molecule.
  void SetUpReference(const std::string &title) {
    LoadMm2();
    ASSERT_EQ(SetUpMolecule(ReferenceMolecule(title)), 0u);
  }
  // Coordinate c (0 x, 1 y, 2 z) of the 0-based atom i, by reference.
  static double &Coord(int i, int c) {
    auto &v = c == 0 ? mech::e_molinfo.x : c == 1 ? mech::e_molinfo.y : mech::e_molinfo.z;
    return v[static_cast<size_t>(i)];
  }
  // Central difference of energy() with respect to coordinate c of atom i (step h Angstrom).
  static double Difference(const std::function<double()> &energy, int i, int c, double h = 1e-5) {
    double &q = Coord(i, c);
    const double q0 = q;
    q = q0 + h;
    const double ep = energy();
    q = q0 - h;
    const double em = energy();
    q = q0;
    return (ep - em) / (2 * h);
  }
};

}  // namespace mech_test
