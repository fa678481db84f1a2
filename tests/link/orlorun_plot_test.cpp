// orlorun --plot: the cube file it writes, read back here, and the plot requests it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// Runs orlorun on a small formaldehyde molecule and checks its plotting from the outside, through
// exit status, output text and the cube file. Each test writes the molecule into a fresh directory
// and passes its path last on the command line. The successful run's cube is parsed back and
// integrated, while the refused runs are matched against a fragment of their message.
const std::string kFormaldehyde = "4\nformaldehyde\nC 0 0 0\nO 0 0 1.21\nH 0.94 0 -0.54\nH -0.94 0 -0.54\n";

// Axis a has n[a] points and the step vector step[a]; values stays flat, in file order. The zero
// defaults matter: a file that cannot be opened leaves natoms at 0, which the caller's check for 4
// atoms catches.
struct Cube {
  int natoms = 0, n[3] = {};
  double step[3][3] = {};
  std::vector<double> values;
};

// Skips the two title lines, then takes the atom count with the origin, three axis lines, and five
// numbers per atom. A negative atom count, the cube convention for orbital files, would skip no
// atom lines and mix them into the values.
Cube ReadCube(const std::string &path) {
  std::ifstream f(path);
  Cube c;
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  double o[3];
  f >> c.natoms >> o[0] >> o[1] >> o[2];
  for (int a = 0; a < 3; ++a) f >> c.n[a] >> c.step[a][0] >> c.step[a][1] >> c.step[a][2];
  for (int a = 0; a < c.natoms; ++a) {
    double skip[5];
    for (double &s : skip) f >> s;
  }
  // Stops at the end of the file or at the first text that is no number, so a damaged file shows
  // up as a wrong value count.
  for (double v; f >> v;) c.values.push_back(v);
  return c;
}

std::string Molecule(const std::string &dir) {
  const std::string path = dir + "/h2co.xyz";
  // The temporary stream closes at the end of this statement, so the molecule is on disk before
  // orlorun starts.
  std::ofstream(path) << kFormaldehyde;
  return path;
}

TEST(OrlorunPlot, DensityCubeHoldsTheValenceElectrons) {
  const std::string dir = FreshDir("orlorun-plot");
  const std::string xyz = Molecule(dir), cube = dir + "/rho.cube";
  const OrlorunOutcome o = Orlorun("--method AM1 --plot density --plot-spacing 0.08 --plot-margin 3 --cube " + cube + " " + xyz);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("Plot: the total electron density on "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("went to " + cube), std::string::npos) << o.out;
  const Cube c = ReadCube(cube);
  ASSERT_EQ(c.natoms, 4);
  // The cast comes first so that the whole product is computed in size_t, not int.
  ASSERT_EQ(c.values.size(), static_cast<size_t>(c.n[0]) * c.n[1] * c.n[2]);
  // The third axis is z; the steps are 0.08 Angstrom in bohr.
  EXPECT_NEAR(c.step[2][2], 0.08 * 1.889725985, 1e-6);
  EXPECT_EQ(c.step[2][0], 0.0);
  double sum = 0;
  for (double v : c.values) sum += v;
  // The sum times the volume of one grid cell approximates the integral of the density. The
  // diagonal steps alone give that volume because the axes are taken as parallel to x, y and z.
  // Valence electrons: C 4 + O 6 + 2 H = 12.
  EXPECT_NEAR(sum * c.step[0][0] * c.step[1][1] * c.step[2][2], 12.0, 0.01);
}

TEST(OrlorunPlot, RequestsThatCannotMakeAPlotAreRefused) {
  const std::string dir = FreshDir("orlorun-plot-bad");
  const std::string xyz = Molecule(dir), cube = dir + "/x.cube";
  struct Case {
    std::string args, says;
  };
  // Each case breaks one rule and keeps the rest of its request plain, so the expected fragment
  // identifies which check refused it.
  const Case cases[] = {
      {"--method AM1 --plot contour", "unknown plot 'contour'"},
      {"--method AM1 --plot density --plot-spacing 0", "the plot spacing must lie between"},
      {"--method AM1 --plot density --plot-margin -1", "the plot margin must lie between"},
      {"--method AM1 --plot density --plot-spacing 0.01 --plot-margin 40", "the plot grid would have more than 4096"},
      {"--method AM1 --plot orbital 0", "--plot orbital takes an orbital number from 1"},
      {"--method AM1 --plot orbital 99", "the job has no such orbital"},
      {"--method AM1 --plot orbital 2 --beta", "--beta goes with --plot orbital or orbital2 of an --uhf job"},
      {"--method MM2 --plot density", "--plot goes with the semi-empirical methods"},
      {"--method EHT --plot potential", "--plot potential is not available with EHT"},
      {"--method AM1 --task vibrations --plot density", "--plot goes with --task single-point or optimize"},
      {"--method AM1 --cube " + cube, "--cube goes with --plot"},
      {"--method AM1 --plot density --cube " + dir + "/no/such/dir/x.cube", "no such directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const OrlorunOutcome o = Orlorun(c.args + " " + xyz, dir);
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
  }
  // Looked at once after the loop, so a file left by any of the refused runs fails the test.
  EXPECT_FALSE(FileExists(dir + "/plot.cube"));
  const OrlorunOutcome help = Orlorun("--help");
  EXPECT_NE(help.out.find("--plot KIND [N]"), std::string::npos);
}

}  // namespace
