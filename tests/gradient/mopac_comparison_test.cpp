// The analytic gradient against MOPAC 22's on distorted molecules of the SCF fixtures, for
// MNDO, AM1, PM3, RM1 and MNDO/d (tests/gradient/fixtures/mopac, made by make_fixtures.py).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"

namespace gradient_test {
namespace {

// Each case pairs an input geometry with the derivatives printed in the output file of the same
// stem. Cases gathers them from the fixture directory, and the test runs a single point at each
// geometry and compares the two gradients entry by entry. The entries carry no atom labels, so
// both files must list the atoms in the same order.
struct MopacCase {
  std::string name, method;
  bool uhf = false;
  std::vector<XyzAtom> atoms;
  std::vector<double> gradient;  // kcal/(mol A), x y z per atom
};

MopacCase ReadCase(const std::string &stem) {
  MopacCase c;
  c.name = std::filesystem::path(stem).filename().string();
  std::ifstream in(stem + ".mop");
  std::string keywords, line;
  std::getline(in, keywords);
  c.method = keywords.substr(0, keywords.find(' '));
  c.uhf = keywords.find("UHF") != std::string::npos;
  std::getline(in, line);
  std::getline(in, line);
  // Only lines that parse as symbol, x, flag, y, flag, z become atoms, so blank lines drop out;
  // the flag after z is left unread.
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string symbol;
    XyzAtom a{};
    int flag;
    if (f >> symbol >> a.x >> flag >> a.y >> flag >> a.z_) {
      a.z = scf_test::ElementNumber(symbol);
      c.atoms.push_back(a);
    }
  }
  std::ifstream out(stem + ".out");
  bool table = false;
  while (std::getline(out, line)) {
    // The flag stays set once the heading is seen, so rows with the same unit further up are
    // ignored.
    if (line.find("FINAL  POINT  AND  DERIVATIVES") != std::string::npos) table = true;
    if (!table || line.find("KCAL/ANGSTROM") == std::string::npos) continue;
    std::istringstream f(line.substr(0, line.find("KCAL/ANGSTROM")));
    std::vector<std::string> cells;
    for (std::string cell; f >> cell;) cells.push_back(cell);
    // The derivative is the last cell before the unit: a row ending "1.25 KCAL/ANGSTROM" gives
    // 1.25.
    c.gradient.push_back(std::stod(cells.back()));
  }
  return c;
}

std::vector<MopacCase> Cases() {
  std::vector<MopacCase> cases;
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/tests/gradient/fixtures/mopac/out";
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".mop") cases.push_back(ReadCase(e.path().parent_path() / e.path().stem()));
  return cases;
}

class AgainstMopac : public GradientJob {};

TEST_F(AgainstMopac, CartesianGradients) {
  const std::vector<MopacCase> cases = Cases();
  // Without this count an empty directory would pass with nothing compared.
  ASSERT_EQ(cases.size(), 12u);
  for (const MopacCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.gradient.size(), 3 * c.atoms.size());
    JobSpec spec = Tight(scf_test::MethodCode(c.method), c.atoms);
    spec.uhf = c.uhf;
    // Unrestricted cases are run as doublets, since the multiplicity is not read from the
    // keywords.
    spec.multiplicity = c.uhf ? 2 : 1;
    Prepare(spec);
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    double largest = 0;
    for (size_t q = 0; q < c.gradient.size(); ++q) {
      EXPECT_NEAR(gradient[q], c.gradient[q], 0.05) << "coordinate " << q;
      largest = std::max(largest, std::fabs(c.gradient[q]));
    }
    EXPECT_GT(largest, 5.0);  // the distortion gives every case a real gradient
  }
}

}  // namespace
}  // namespace gradient_test
