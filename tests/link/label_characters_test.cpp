// Symmetry labels of noisy symmetric molecules against the characters this test computes itself:
// the molecules are built by applying the generators of their group to a few seed atoms, every
// coordinate is moved by a seeded uniform noise, and the group's operations act on the printed
// orbital coefficients (AM1: s, px, py, pz per heavy atom, s per hydrogen). Every orbital set
// that shares a label and a number must carry mostly that irreducible representation of the
// textbook character table. Mode labels (MM2) must count the irreducible representations of the
// vibrations, reduced by the test from the atoms each operation leaves in place.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "frontend/mm2_typing.hpp"
#include "link/orbital_labels.hpp"
#include "properties/noisy_molecules.hpp"

using namespace testing_support;
using noisy::M3;

namespace {

// A point group: its class of an operation matrix and the characters of its irreps per class.
struct Group {
  std::function<int(const M3 &)> classOf;
  std::map<std::string, std::vector<double>> irreps;  // label as printed -> character per class
};

double Trace(const M3 &m) { return m[0][0] + m[1][1] + m[2][2]; }
double Det(const M3 &m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}
int Rounded(double x) { return static_cast<int>(std::lround(x)); }

// How many copies of an irrep the characters chi (one per operation) hold: their product with
// the irrep's characters over its own, |G| for a real irrep and 2 |G| for a pair of complex ones
// written as one real row (the e of S4).
double Copies(const Group &g, const std::vector<M3> &ops, const std::vector<double> &chi, const std::vector<double> &characters) {
  double product = 0, norm = 0;
  for (size_t o = 0; o < ops.size(); ++o) {
    const double t = characters[static_cast<size_t>(g.classOf(ops[o]))];
    product += chi[o] * t, norm += t * t;
  }
  return product / norm;
}

// Td, classes E 8C3 3C2 6S4 6sd, told apart by trace and determinant.
const Group kTd = {[](const M3 &m) {
                     const int t = Rounded(Trace(m));
                     if (Det(m) > 0) return t == 3 ? 0 : t == 0 ? 1 : 2;
                     return t == -1 ? 3 : 4;
                   },
                   {{"a1", {1, 1, 1, 1, 1}},
                    {"a2", {1, 1, 1, -1, -1}},
                    {"e", {2, -1, 2, 0, 0}},
                    {"t1", {3, 0, -1, 1, -1}},
                    {"t2", {3, 0, -1, -1, 1}}}};

// D3h with its threefold axis along z, classes E 2C3 3C2 sh 2S3 3sv; a plane's normal n has
// n_z^2 = (1 - m_zz) / 2, 1 for the horizontal plane.
const Group kD3h = {[](const M3 &m) {
                      const int t = Rounded(Trace(m));
                      if (Det(m) > 0) return t == 3 ? 0 : t == 0 ? 1 : 2;
                      if (t == -2) return 4;
                      return (1 - m[2][2]) / 2 > 0.5 ? 3 : 5;
                    },
                    {{"a1'", {1, 1, 1, 1, 1, 1}},
                     {"a2'", {1, 1, -1, 1, 1, -1}},
                     {"e'", {2, -1, 0, 2, -1, 0}},
                     {"a1\"", {1, 1, 1, -1, -1, -1}},
                     {"a2\"", {1, 1, -1, -1, -1, 1}},
                     {"e\"", {2, -1, 0, -2, 1, 0}}}};

// S4 about z, classes E C2 S4 S4^3; the two improper classes have equal characters in the real
// table (e the pair of complex irreps), so they share one column here.
const Group kS4 = {[](const M3 &m) {
                     if (Det(m) < 0) return 2;
                     return Rounded(Trace(m)) == 3 ? 0 : 1;
                   },
                   {{"a", {1, 1, 1}}, {"b", {1, 1, -1}}, {"e", {2, -2, 0}}}};

M3 Product(const M3 &a, const M3 &b) {
  M3 p{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) p[i][j] += a[i][k] * b[k][j];
  return p;
}

// Every operation the generators generate.
std::vector<M3> Operations(const std::vector<M3> &generators) {
  std::vector<M3> all = {noisy::Diag(1, 1, 1)};
  for (size_t i = 0; i < all.size(); ++i)
    for (const M3 &g : generators) {
      const M3 p = Product(g, all[i]);
      bool known = false;
      for (const M3 &q : all) {
        double d = 0;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) d += std::fabs(p[r][c] - q[r][c]);
        known = known || d < 1e-6;
      }
      if (!known) all.push_back(p);
    }
  return all;
}

std::vector<noisy::Atom> Noised(std::vector<noisy::Atom> atoms, double noise, uint32_t seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-noise, noise);
  for (noisy::Atom &a : atoms)
    for (double &x : a.r) x += u(g);
  return atoms;
}

// The atom nearest to the image of atom a under m.
size_t ImageOf(const std::vector<noisy::Atom> &atoms, size_t a, const M3 &m) {
  double p[3], best = 1e300;
  for (int r = 0; r < 3; ++r) p[r] = m[r][0] * atoms[a].r[0] + m[r][1] * atoms[a].r[1] + m[r][2] * atoms[a].r[2];
  size_t at = 0;
  for (size_t b = 0; b < atoms.size(); ++b) {
    const double d = std::hypot(p[0] - atoms[b].r[0], p[1] - atoms[b].r[1], p[2] - atoms[b].r[2]);
    if (d < best) best = d, at = b;
  }
  return at;
}

// Si(CH3)4: Si-C 1.87, C-H 1.09, tetrahedral angles, methyls staggered.
std::vector<noisy::Atom> Tetramethylsilane() {
  const double s3 = std::sqrt(3.0), c = 1.87 / s3;
  // One methyl on the (1, 1, 1) axis; its hydrogens in the planes of that axis and the others.
  const double u[3] = {1 / s3, 1 / s3, 1 / s3}, v[3] = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)};
  const double a = std::acos(-1.0 / 3.0), along = -1.09 * std::cos(a), across = 1.09 * std::sin(a);
  noisy::Atom h{"H", {}};
  for (int k = 0; k < 3; ++k) h.r[k] = c + along * u[k] - across * v[k];
  return noisy::Closure({{"Si", {0, 0, 0}}, {"C", {c, c, c}}, h}, {noisy::kC3d, noisy::kS4});
}

// Triptycene: bridgehead CH on the threefold axis (z), three benzo rings in planes through it.
std::vector<noisy::Atom> Triptycene() {
  const double b = 1.26, half = 0.695, x0 = std::sqrt(1.54 * 1.54 - (b - half) * (b - half)), w = 1.39 * std::sqrt(3.0) / 2;
  const std::vector<noisy::Atom> seeds = {{"C", {0, 0, b}},
                                          {"H", {0, 0, b + 1.09}},
                                          {"C", {x0, 0, half}},
                                          {"C", {x0 + w, 0, 2 * half}},
                                          {"H", {x0 + w, 0, 2 * half + 1.08}},
                                          {"C", {x0 + 2 * w, 0, half}},
                                          {"H", {x0 + 2 * w + 1.08 * std::sqrt(3.0) / 2, 0, half + 0.54}}};
  return noisy::Closure(seeds, {noisy::Rz(3), noisy::Diag(1, 1, -1), noisy::Diag(1, -1, 1)});
}

// 1,3,5,7-Tetramethylcyclooctatetraene in a tub at exact S4 (z the axis): ring carbons 1.6 A
// from the axis, C=C 1.34 and C-C 1.47, each methyl 1.50 from its ring carbon along the sum of
// the two ring bonds, methyl and ring C-H 1.09 at tetrahedral angles, the methyl turned off every
// symmetric position. One carbon pair of the ring, its methyl and its hydrogens, closed under S4.
std::vector<noisy::Atom> Tetramethylcyclooctatetraene() {
  return noisy::Closure({{"C", {1.5285, 0.4728, 0.4834}},
                         {"C", {0.6329, 1.4695, 0.4834}},
                         {"C", {2.5791, 0.5928, 1.5474}},
                         {"H", {3.2229, -0.2864, 1.5230}},
                         {"H", {3.1772, 1.4863, 1.3683}},
                         {"H", {2.1005, 0.6657, 2.5240}},
                         {"H", {0.8008, 2.2193, 1.2566}}},
                        {noisy::kS4});
}

// The AM1 orbitals of the atoms (charge q) with their coefficients, and <c_i, R c_i> of orbital
// i under an operation R (s, px, py, pz per heavy atom, s per hydrogen).
struct Orbitals {
  bool ok = false;
  std::string ending;
  OrbitalInfoBlock info;
  std::vector<double> vectors;
  std::vector<size_t> first;  // first basis function of each atom
  size_t T = 0;
  double Diagonal(const std::vector<noisy::Atom> &atoms, size_t i, const M3 &m) const {
    const double *v = vectors.data() + i * T;
    double s = 0;
    for (size_t a = 0; a < atoms.size(); ++a) {
      const size_t b = ImageOf(atoms, a, m), fa = first[a], fb = first[b];
      s += v[fb] * v[fa];
      if (atoms[a].element == "H") continue;
      for (int p = 0; p < 3; ++p)
        s += v[fb + 1 + static_cast<size_t>(p)] * (m[p][0] * v[fa + 1] + m[p][1] * v[fa + 2] + m[p][2] * v[fa + 3]);
    }
    return s;
  }
};

Orbitals Am1Orbitals(const std::string &xyz, const std::vector<noisy::Atom> &atoms, int charge, const std::string &tag) {
  frontend::JobRequest req = RequestFor("AM1", xyz);
  req.charge = charge;
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fSendEigenvectors = 1;
  const frontend::RunResult r = RunSemiJob(req, job, tag);
  Orbitals o;
  o.ending = r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *info = d.Last("orbital-info"), *vectors = d.Last("eigenvectors-alpha");
  for (const noisy::Atom &a : atoms) o.first.push_back(o.T), o.T += a.element == "H" ? 1 : 4;
  o.ok = r.Exited(0) && r.Texts(MSG_ERROR).empty() && info && vectors && info->orbitals.labels.size() == o.T &&
         vectors->values.size() == o.T * o.T;
  if (o.ok) o.info = info->orbitals, o.vectors = vectors->values;
  return o;
}

struct OrbitalCase {
  const char *name;
  std::function<std::vector<noisy::Atom>()> build;
  std::vector<M3> generators;
  const Group *group;
  const char *pointgroup;
  double noise;
};

class LabelCharacters : public ::testing::TestWithParam<OrbitalCase> {};

TEST_P(LabelCharacters, EverySetCarriesItsLabel) {
  const OrbitalCase &c = GetParam();
  const std::vector<M3> ops = Operations(c.generators);
  const std::string dir = FreshDir("label_chars");
  for (uint32_t seed : {3u, 7u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<noisy::Atom> atoms = Noised(c.build(), c.noise, seed);
    const Orbitals o = Am1Orbitals(WriteXyz(dir, c.name, atoms), atoms, 0, "label_chars_run");
    ASSERT_TRUE(o.ok) << o.ending;
    const OrbitalInfoBlock &orb = o.info;
    const size_t T = o.T;
    EXPECT_EQ(std::string(orb.pointgroup, 3), c.pointgroup);
    auto diagonal = [&](size_t i, const M3 &m) { return o.Diagonal(atoms, i, m); };
    // Clusters: runs of orbitals less than 0.1 eV apart. Each cluster holds of each irrep as
    // many orbitals as are labelled with it (the weight of its projector summed over the
    // cluster); a set with one label and one number that is a cluster of its own is mostly that
    // irrep.
    std::vector<double> chi(ops.size());
    for (size_t start = 0, end = 1; start < T; start = end++) {
      while (end < T && orb.eigenvalues[end] - orb.eigenvalues[end - 1] < 0.1) ++end;
      std::map<std::string, int> labelled;
      std::map<std::pair<std::string, int>, int> sets;
      for (size_t i = start; i < end; ++i) ++labelled[Label(orb.labels[i])], ++sets[{Label(orb.labels[i]), orb.symnumbers[i]}];
      for (size_t o = 0; o < ops.size(); ++o) {
        chi[o] = 0;
        for (size_t i = start; i < end; ++i) chi[o] += diagonal(i, ops[o]);
      }
      for (const auto &[label, characters] : c.group->irreps) {
        const double weight = characters[0] * Copies(*c.group, ops, chi, characters);
        const int count = labelled.count(label) ? labelled.at(label) : 0;
        const double allowed = sets.size() == 1 ? 0.25 * characters[0] : 0.5;
        EXPECT_NEAR(weight, count, allowed) << "orbitals " << start + 1 << " to " << end << ", " << label;
      }
      for (const auto &[key, n] : sets) EXPECT_TRUE(c.group->irreps.count(key.first)) << key.first;
      EXPECT_EQ(labelled.count("?"), 0u) << "orbitals " << start + 1 << " to " << end;
    }
  }
}

// The mode labels (MM2) count the irreps of the vibrations: the characters of the 3N atomic
// displacements (the atoms an operation leaves in place, times its trace) less those of the
// translations (trace) and rotations (determinant times trace), reduced by the table.
TEST_P(LabelCharacters, ModeLabelsCountTheVibrations) {
  const OrbitalCase &c = GetParam();
  const std::vector<M3> ops = Operations(c.generators);
  const std::vector<noisy::Atom> atoms = Noised(c.build(), c.noise, 5);
  frontend::JobRequest req = RequestFor("MM2", WriteXyz(FreshDir("label_modes"), c.name, atoms));
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = "vibrations";
  frontend::AssignMm2Types(req.molecule);
  const frontend::RunResult r = RunIn(FreshDir("label_modes_run"), "orlovarmex", frontend::Mm2ScriptOf(frontend::Mm2JobOf(req)),
                                      {"0", "0", "1"}, 300);
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
  ASSERT_NE(ir, nullptr);
  std::map<std::string, int> got, want;
  for (const IRModeRecord &mode : ir->modes) {
    std::string l(mode.szSymLabel, 4);
    if (l[0] == 0) continue;  // a translation or rotation
    if (l[0] == ' ') l = std::string(l.rbegin(), l.rend());
    for (char &ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    while (!l.empty() && (l.back() == ' ' || l.back() == 0)) l.pop_back();
    ++got[l];
  }
  std::vector<double> vibrations;
  for (const M3 &m : ops) {
    double unmoved = 0;
    for (size_t a = 0; a < atoms.size(); ++a) unmoved += ImageOf(atoms, a, m) == a;
    vibrations.push_back((unmoved - 1 - Det(m)) * Trace(m));
  }
  for (const auto &[label, chi] : c.group->irreps) {
    const int copies = Rounded(Copies(*c.group, ops, vibrations, chi));
    if (copies > 0) want[label] = copies * Rounded(chi[0]);
  }
  EXPECT_EQ(got, want);
}

// Rotation by 2 pi / n about the axis a (Rodrigues' formula).
M3 Turn(std::array<double, 3> a, int n) {
  const double l = std::hypot(a[0], a[1], a[2]), t = 2 * 3.14159265358979323846 / n, c = std::cos(t), s = std::sin(t);
  for (double &x : a) x /= l;
  M3 r;
  const double k[3][3] = {{0, -a[2], a[1]}, {a[2], 0, -a[0]}, {-a[1], a[0], 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0) + s * k[i][j] + (1 - c) * a[i] * a[j];
  return r;
}

// Closed shells whose AM1 solution breaks the molecule's symmetry: the C20 cage at exact Ih
// (C-C 1.45), the cyclopentadienyl cation at D5h and planar cyclooctatetraene at D8h (named D4h,
// the largest group of the table within it). Every set that shares a label and a number carries
// characters of one irrep of the dimension its label names: their squares summed over the group
// (the operations generated here) come to its order, as an irrep's do and no other character's.
// The report says once that the orbitals without a label show a broken symmetry.
TEST(LabelCharactersOfBrokenSymmetry, EveryLabelledSetIsOneIrrep) {
  const double phi = (1 + std::sqrt(5.0)) / 2, s = 1.45 * phi / 2;
  auto ring = [](int n, double side) {
    const double r = side / (2 * std::sin(3.14159265358979323846 / n));
    return noisy::Closure({{"C", {r, 0, 0}}, {"H", {r + 1.08, 0, 0}}}, {noisy::Rz(n), noisy::Diag(1, -1, 1), noisy::Diag(1, 1, -1)});
  };
  const struct {
    const char *name;
    std::vector<noisy::Atom> atoms;
    std::vector<M3> generators;
    int charge;
    const char *group;
  } cases[] = {
      {"c20", noisy::Closure({{"C", {s, s, s}}}, {Turn({0, 1, phi}, 5), noisy::kC3d, noisy::Diag(-1, -1, -1)}),
       {Turn({0, 1, phi}, 5), noisy::kC3d, noisy::Diag(-1, -1, -1)}, 0, "IH"},
      {"c5h5", ring(5, 1.42), {noisy::Rz(5), noisy::Diag(1, -1, 1), noisy::Diag(1, 1, -1)}, 1, "D5H"},
      {"c8h8", ring(8, 1.40), {noisy::Rz(4), noisy::Diag(1, -1, 1), noisy::Diag(1, 1, -1)}, 0, "D4H"},
  };
  const std::string dir = FreshDir("label_broken");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<M3> ops = Operations(c.generators);
    const std::string xyz = WriteXyz(dir, c.name, c.atoms);
    const Orbitals o = Am1Orbitals(xyz, c.atoms, c.charge, "label_broken_run");
    ASSERT_TRUE(o.ok) << o.ending;
    const OrbitalInfoBlock &orb = o.info;
    const size_t T = o.T;
    EXPECT_EQ(Label({orb.pointgroup[0], orb.pointgroup[1], orb.pointgroup[2], orb.pointgroup[3]}), c.group);
    std::map<std::pair<std::string, int>, std::vector<size_t>> sets;
    for (size_t i = 0; i < T; ++i) {
      std::string label = Label(orb.labels[i]);
      label.erase(0, label.find_first_not_of(' '));
      sets[{label, orb.symnumbers[i]}].push_back(i);
    }
    size_t unlabelled = 0;
    for (const auto &[key, members] : sets) {
      if (key.first == "?") {
        unlabelled += members.size();
        continue;
      }
      double squares = 0;
      for (const M3 &m : ops) {
        double chi = 0;
        for (size_t i : members) chi += o.Diagonal(c.atoms, i, m);
        squares += chi * chi;
      }
      const char letter = key.first[0];
      const size_t dimension = letter == 'e' ? 2 : letter == 't' ? 3 : letter == 'g' ? 4 : letter == 'h' ? 5 : 1;
      EXPECT_EQ(members.size(), dimension) << key.first << " #" << key.second;
      EXPECT_NEAR(squares / static_cast<double>(ops.size()), 1.0, 0.1) << key.first << " #" << key.second << " orbital " << members[0] + 1;
    }
    EXPECT_GT(unlabelled, 0u);
    const PersonOutcome person = RunAsPerson("--method AM1 --charge " + std::to_string(c.charge) + " " + xyz, dir);
    ASSERT_EQ(person.status, 0) << person.err;
    const std::string line = std::to_string(unlabelled) + " orbitals carry no irreducible representation of " + c.group +
                             " (?): the SCF solution breaks the symmetry of the molecule\n";
    EXPECT_NE(person.out.find(line), std::string::npos) << person.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, LabelCharacters,
                         ::testing::Values(OrbitalCase{"tetramethylsilane", Tetramethylsilane, {noisy::kC3d, noisy::kS4}, &kTd,
                                                       "TD ", 0.005},
                                           OrbitalCase{"triptycene", Triptycene,
                                                       {noisy::Rz(3), noisy::Diag(1, 1, -1), noisy::Diag(1, -1, 1)}, &kD3h,
                                                       "D3H", 0.0009},
                                           OrbitalCase{"tetramethylcyclooctatetraene", Tetramethylcyclooctatetraene,
                                                       {noisy::kS4}, &kS4, "S4 ", 0.0}),
                         [](const ::testing::TestParamInfo<OrbitalCase> &i) { return std::string(i.param.name); });

}  // namespace
