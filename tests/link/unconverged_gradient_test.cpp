// Jobs whose SCF stops short of an exact stationary density, by its cycle limit or by a loose
// convergence limit, send their results through orlorun, with the SCF's warning where the SCF did
// not converge. At any density the energy depends only on the atoms' relative positions, so the
// gradient printed has no net force; its net torque, which vanishes only at a converged density,
// is well above 0.01 kcal/mol in each case (these jobs were once refused for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// Methoxy with one hydrogen 0.01 A off C3v.
const char *const kMethoxy =
    "5\n\nC 0 0 0\nO 0 0 1.36\nH 1.04 0 -0.36\nH -0.515 0.892006 -0.36\nH -0.515 -0.892006 -0.36\n";
const char *const kIronHydride = "2\n\nFe 0 0 0\nH 0 0 1.60\n";
const char *const kDmso =
    "10\n\nS 0 0 0\nO 0 0 1.50\nC 1.60 0 -0.65\nC -0.55 1.50 -0.65\nH 2.30 0.7 -0.2\nH 1.9 -1.0 -0.4\n"
    "H 1.55 0.1 -1.74\nH -1.55 1.60 -0.2\nH 0.10 2.30 -0.35\nH -0.60 1.45 -1.74\n";

// The dodecaborate ion B12H12 2- on an exact icosahedron: B-B 1.78 A, B-H 1.20 A.
std::string Dodecaborate() {
  const double phi = (1 + std::sqrt(5.0)) / 2, half = 1.78 / 2, r = half * std::sqrt(1 + phi * phi);
  std::vector<std::vector<double>> v;
  for (double s1 : {1.0, -1.0})
    for (double s2 : {1.0, -1.0})
      for (const std::vector<double> &p : {std::vector<double>{0, s1, s2 * phi}, {s1, s2 * phi, 0}, {s2 * phi, 0, s1}})
        v.push_back(p);
  std::ostringstream out;
  out << std::fixed;
  out.precision(6);
  out << "24\n\n";
  for (const char *element : {"B", "H"})
    for (const std::vector<double> &p : v) {
      const double scale = element[0] == 'B' ? half : half * (r + 1.20) / r;
      out << element << ' ' << p[0] * scale << ' ' << p[1] * scale << ' ' << p[2] * scale << '\n';
    }
  return out.str();
}

// The lines of `in` made of `skip` words and then `columns` numbers, as numbers.
std::vector<std::vector<double>> Rows(std::istringstream in, size_t skip, size_t columns) {
  std::vector<std::vector<double>> rows;
  std::string line, word;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    for (size_t k = 0; k < skip; ++k) l >> word;
    std::vector<double> row(columns);
    for (double &x : row) l >> x;
    if (l && !(l >> word)) rows.push_back(row);
  }
  return rows;
}

TEST(UnconvergedGradient, ResultsAreSentWithTheScfWarningAndNoNetForce) {
  const struct {
    const char *what;
    std::string molecule;
    const char *args;
    const char *warning;  // the SCF's on its cycle limit, or "" where its convergence limit stops it
  } cases[] = {
      {"MNDO doublet, 2 cycles", kMethoxy, "--method MNDO --multiplicity 2 --scf-cycles 2", "within 2 iterations"},
      {"INDO doublet, 2 cycles", kMethoxy, "--method INDO --multiplicity 2 --scf-cycles 2", "within 2 iterations"},
      {"AM1 UHF doublet, 3 cycles", kMethoxy, "--method AM1 --uhf --multiplicity 2 --scf-cycles 3", "within 3 iterations"},
      {"AM1 CI doublet, 2 cycles", kMethoxy, "--method AM1 --multiplicity 2 --ci microstates --scf-cycles 2",
       "within 2 iterations"},
      {"PM3 at a convergence of 1 kcal/mol", kDmso, "--method PM3 --convergence 1", ""},
      {"ZINDO/S FeH doublet, 3 cycles", kIronHydride, "--method ZINDO/S --multiplicity 2 --scf-cycles 3",
       "within 3 iterations"},
      {"MINDO/3 dodecaborate", Dodecaborate(), "--method MINDO/3 --charge -2", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Workspace("unconverged", {{"m.xyz", c.molecule}});
    const PersonRun r = Person(std::string("--quiet --gradients ") + c.args + " m.xyz", dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The warning comes where the cycle limit stopped the SCF, and whenever the report says so.
    const bool warned = r.out.find("warning: The SCF did not converge " + std::string(c.warning)) != std::string::npos;
    if (*c.warning != '\0') {
      EXPECT_TRUE(warned) << r.out;
    }
    EXPECT_EQ(warned, r.out.find("SCF                 : NOT CONVERGED") != std::string::npos) << r.out;
    const size_t at = r.out.find("\nGRADIENT (kcal/(mol A))\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    const auto xyz = Rows(std::istringstream(c.molecule), 1, 3);
    auto g = Rows(std::istringstream(r.out.substr(at)), 2, 3);
    g.resize(std::min(g.size(), xyz.size()));
    ASSERT_EQ(g.size(), xyz.size()) << r.out;
    double centre[3] = {0, 0, 0}, force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
    for (const auto &p : xyz)
      for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<double>(xyz.size());
    for (size_t a = 0; a < xyz.size(); ++a) {
      const double d[3] = {xyz[a][0] - centre[0], xyz[a][1] - centre[1], xyz[a][2] - centre[2]};
      for (int k = 0; k < 3; ++k) {
        force[k] += g[a][k];
        torque[k] += d[(k + 1) % 3] * g[a][(k + 2) % 3] - d[(k + 2) % 3] * g[a][(k + 1) % 3];
      }
    }
    EXPECT_LT(std::hypot(force[0], force[1], force[2]), 1e-6);  // the printed gradient has 8 decimals
    EXPECT_GT(std::hypot(torque[0], torque[1], torque[2]), 0.01);
  }
}

}  // namespace
