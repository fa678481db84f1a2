// Plot planes of extended-Hueckel jobs through orloeht and orlorun: the total density integrates
// to the valence electron count over a fine cube (the basis is not orthogonal, so this needs the
// two-centre terms of the density matrix, and for uranyl the f functions with the basis's own
// signs); amplitudes and densities agree with normalised Slater functions evaluated here from the
// eht.tsv exponents and the eigenvectors the program sends; bad settings are refused with a text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/cube_file.hpp"
#include "frontend/eht_job.hpp"
#include "frontend/results_decode.hpp"
#include "support.hpp"

using namespace testing_support;

namespace {

constexpr double kBohr = 1.889725985;
constexpr double kPi = 3.14159265358979323846;

const std::string kWater = "3\nwater\nO 0 0 0.12\nH 0.76 0.05 -0.47\nH -0.76 0.02 -0.47\n";
const std::string kMethyl = "4\nmethyl\nC 0 0 0.02\nH 1.08 0 0\nH -0.54 0.935 0\nH -0.54 -0.935 0\n";

frontend::JobRequest Request(const std::string &xyz, int charge = 0, int mult = 1) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("EHT");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz(xyz, "test");
  req.charge = charge;
  req.multiplicity = mult;
  return req;
}

// A plane stack in Angstrom as the wire carries it.
struct Grid {
  int nh, nv, planes;
  double O[3], H[3], V[3];
};
const Grid kTilted = {6, 5, 2, {-1.3, -1.1, -0.9}, {0.43, 0.05, 0.02}, {0.03, 0.41, 0.06}};

void SetPlot(QuantumInfoRecord &q, int type, const Grid &g, int offsetType = 1, int offset = 0) {
  q.fGraph = 1;
  q.nOrbitalType = type;
  q.nOffsetType = offsetType;
  q.nOffset = offset;
  q.nHorizontal = g.nh;
  q.nVerttical = g.nv;
  q.nContours = g.planes;
  q.X0 = g.O[0], q.Y0 = g.O[1], q.Z0 = g.O[2];
  q.XH = g.H[0], q.YH = g.H[1], q.ZH = g.H[2];
  q.XV = g.V[0], q.YV = g.V[1], q.ZV = g.V[2];
}

// The point (plane k, row i, column j) in bohr: planes stacked along z by the x step.
void Point(const Grid &g, int k, int i, int j, double *p) {
  for (int c = 0; c < 3; ++c) p[c] = (g.O[c] + i * g.V[c] + j * g.H[c] + (c == 2 ? k * g.H[0] : 0)) * kBohr;
}

// Normalised Slater function N r^(n-1) exp(-zeta r) times a real harmonic: kind 0 s, 1-3 x, y, z.
struct Basis {
  double c[3];
  int n, kind;
  double zeta;
};
double Factorial(int n) { return n <= 1 ? 1 : n * Factorial(n - 1); }
double Value(const Basis &b, const double *p) {
  const double d[3] = {p[0] - b.c[0], p[1] - b.c[1], p[2] - b.c[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double radial = std::pow(2 * b.zeta, b.n) * std::sqrt(2 * b.zeta / Factorial(2 * b.n)) * std::pow(r, b.n - 1) *
                        std::exp(-b.zeta * r);
  if (b.kind == 0) return radial / std::sqrt(4 * kPi);
  return r == 0 ? 0 : radial * std::sqrt(3 / (4 * kPi)) * d[b.kind - 1] / r;
}

// The basis of H, C and O with the exponents of eht.tsv (H 1s 1.3; C 2s2p 1.625; O 2s2p 2.275).
std::vector<Basis> BasisOf(const frontend::InputMolecule &m) {
  std::vector<Basis> out;
  for (const frontend::InputAtom &a : m.atoms) {
    const double c[3] = {a.x * kBohr, a.y * kBohr, a.z_ * kBohr};
    if (a.z == 1) {
      out.push_back({{c[0], c[1], c[2]}, 1, 0, 1.3});
      continue;
    }
    const double zeta = a.z == 6 ? 1.625 : 2.275;
    for (int k = 0; k < 4; ++k) out.push_back({{c[0], c[1], c[2]}, 2, k, zeta});
  }
  return out;
}

struct Cube {
  int n[3] = {};
  double step[3][3] = {};
  std::vector<double> values;
};
Cube ReadCube(const std::string &path) {
  std::ifstream f(path);
  Cube c;
  std::string line;
  std::getline(f, line);
  std::getline(f, line);
  int natoms;
  double o[3];
  f >> natoms >> o[0] >> o[1] >> o[2];
  for (int a = 0; a < 3; ++a) f >> c.n[a] >> c.step[a][0] >> c.step[a][1] >> c.step[a][2];
  for (int a = 0; a < natoms; ++a)
    for (int k = 0; k < 5; ++k) f >> o[0];
  for (double v; f >> v;) c.values.push_back(v);
  return c;
}

TEST(EhtPlot, DensityCubeHoldsTheValenceElectrons) {
  struct Case {
    const char *what, *xyz, *args;
    double electrons;
  };
  // Uranyl: the U 5f functions mix with the O 2p ones; with the wrong sign on the f functions
  // the cube holds about one electron too few. Grids of 0.1 and 0.15 A hold the count to 1e-3.
  const Case cases[] = {
      {"water", "3\nwater\nO 0 0 0\nH 0.75695 0.585882 0\nH -0.75695 0.585882 0\n", "--plot-spacing 0.1 --plot-margin 3.5", 8},
      {"uranyl", "3\nuranyl\nU 0 0 0\nO 0 0 1.78\nO 0 0 -1.78\n", "--charge 2 --plot-spacing 0.15 --plot-margin 3.5", 16},
  };
  const std::string dir = FreshDir("eht-plot-cube");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xyz = dir + "/" + c.what + ".xyz", cube = dir + "/" + c.what + ".cube";
    std::ofstream(xyz) << c.xyz;
    const OrlorunOutcome o = Orlorun(std::string("--method EHT --plot density ") + c.args + " --cube " + cube + " " + xyz);
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("Plot: the total electron density on "), std::string::npos) << o.out;
    const Cube k = ReadCube(cube);
    ASSERT_EQ(k.values.size(), static_cast<size_t>(k.n[0]) * k.n[1] * k.n[2]);
    double sum = 0;
    for (double v : k.values) sum += v;
    EXPECT_NEAR(sum * k.step[0][0] * k.step[1][1] * k.step[2][2], c.electrons, 0.005);
  }
}

TEST(EhtPlot, AmplitudesAndDensitiesAgreeWithTheSlaterOrbitals) {
  struct Case {
    const char *what;
    const std::string *xyz;
    int mult, type, offsetType, offset;
  };
  const Case cases[] = {
      {"water HOMO", &kWater, 1, 2, 1, 0},
      {"water orbital 2 squared", &kWater, 1, 3, 2, 2},
      {"water LUMO", &kWater, 1, 2, 0, 0},
      {"water density", &kWater, 1, 1, 0, 0},
      {"water spin (closed shell)", &kWater, 1, 4, 0, 0},
      {"methyl spin", &kMethyl, 2, 4, 0, 0},
      {"methyl density", &kMethyl, 2, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const frontend::JobRequest req = Request(*c.xyz, 0, c.mult);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    job.quantum.fSendEigenvectors = 1;
    SetPlot(job.quantum, c.type, kTilted, c.offsetType, c.offset);
    frontend::RunResult r = RunIn(FreshDir("eht-plot"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const std::vector<double> grid = frontend::TakePlotBlocks(r, job.quantum, kTilted.planes);
    frontend::ResultsContext context = frontend::ContextOf(req);
    context.sendEigenvectors = true;
    const frontend::DecodedResults d = frontend::DecodeResults(context, r);
    const frontend::DecodedBlock *vec = d.Last("eigenvectors-alpha");
    const frontend::DecodedBlock *info = d.Last("orbital-info");
    ASSERT_TRUE(vec && info);
    const std::vector<Basis> basis = BasisOf(req.molecule);
    const size_t T = basis.size();
    ASSERT_EQ(vec->values.size(), T * T);
    const std::vector<double> &occ = info->orbitals.occupancies;
    int homo = 0;
    while (static_cast<size_t>(homo) < T && occ[static_cast<size_t>(homo)] > 0) ++homo;
    const int o = c.offsetType == 0 ? homo + 1 + c.offset : c.offsetType == 1 ? homo - c.offset : c.offset;
    // Density matrices in the Slater basis from the orbitals (rows of the block) and occupations.
    std::vector<double> P(T * T, 0.0), S(T * T, 0.0);
    for (size_t i = 0; i < T; ++i)
      for (size_t a = 0; a < T; ++a)
        for (size_t b = 0; b < T; ++b) {
          const double cc = vec->values[i * T + a] * vec->values[i * T + b];
          P[a * T + b] += occ[i] * cc;
          if (occ[i] == 1) S[a * T + b] += cc;
        }
    double largest = 0;
    for (int k = 0; k < kTilted.planes; ++k)
      for (int i = 0; i < kTilted.nv; ++i)
        for (int j = 0; j < kTilted.nh; ++j) {
          double pt[3];
          Point(kTilted, k, i, j, pt);
          std::vector<double> f(T);
          for (size_t b = 0; b < T; ++b) f[b] = Value(basis[b], pt);
          double want = 0;
          if (c.type == 2 || c.type == 3) {
            for (size_t b = 0; b < T; ++b) want += vec->values[static_cast<size_t>(o - 1) * T + b] * f[b];
            if (c.type == 3) want *= want;
          } else {
            const std::vector<double> &D = c.type == 1 ? P : S;
            for (size_t a = 0; a < T; ++a)
              for (size_t b = 0; b < T; ++b) want += f[a] * D[a * T + b] * f[b];
          }
          const double got = grid[static_cast<size_t>((k * kTilted.nv + i) * kTilted.nh + j)];
          largest = std::max(largest, std::fabs(want));
          // The plot leaves out coefficients of at most 1e-5; the eigenvectors come with 1e-6.
          EXPECT_NEAR(got, want, 1e-5 + 1e-5 * std::fabs(want)) << "plane " << k << " row " << i << " col " << j;
        }
    if (c.type == 4 && c.mult == 1)
      EXPECT_EQ(largest, 0.0);
    else
      EXPECT_GT(largest, 1e-2);
  }
}

TEST(EhtPlot, BadSettingsAndMissingResultsAreRefused) {
  struct Case {
    const char *what;
    int calculate, type, nh, nv, planes;
    double step;
    const char *error;
  };
  const Case cases[] = {
      {"type 5", 1, 5, 3, 3, 1, 0.2, "Plotting type is not in range."},
      {"zero columns", 1, 1, 0, 3, 1, 0.2, "The plot grid of 0 x 3 points"},
      {"huge plane", 1, 1, 100000, 100000, 1, 0.2, "The plot grid of 100000 x 100000 points"},
      {"negative planes", 1, 1, 3, 3, -2, 0.2, "The number of plot planes (-2)"},
      {"absurd step", 1, 1, 3, 3, 1, 1e300, "The plot origin and steps must be finite"},
      {"no calculation", 0, 1, 3, 3, 1, 0.2, "Cannot produced graph without calculated results.Please repeat with <Calculation> on."},
  };
  const frontend::JobRequest req = Request(kWater);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    QuantumInfoRecord &q = job.quantum;
    q.fCalculate = c.calculate;
    SetPlot(q, c.type, {c.nh, c.nv, c.planes, {0, 0, 0}, {c.step, 0, 0}, {0, 0.2, 0}});
    const frontend::RunResult r = RunIn(FreshDir("eht-plot-bad"), "orloeht", frontend::EhtScriptOf(job));
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    EXPECT_FALSE(r.Exited(0));
    // No plot data followed the results.
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    EXPECT_TRUE(d.problems.empty());
  }
  // An orbital the job lacks, and the potential: a warning and planes of zeros (the potential
  // followed by the density).
  struct Zero {
    int type, offsetType, offset, blocks;
    const char *warning;
  };
  for (const Zero &z : {Zero{2, 2, 7, 1, "Alpha: Orbital index is out of range."},
                        Zero{0, 0, 0, 2, "Sorry, the electrostatic potential is not available in the Extended-Huckel method."}}) {
    SCOPED_TRACE(z.warning);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    SetPlot(job.quantum, z.type, kTilted, z.offsetType, z.offset);
    frontend::RunResult r = RunIn(FreshDir("eht-plot-zero"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const std::vector<std::string> warnings = r.Texts(MSG_WARNING);
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings[0], z.warning);
    const std::vector<double> g = frontend::TakePlotBlocks(r, job.quantum, z.blocks * kTilted.planes);
    const size_t plane = static_cast<size_t>(kTilted.nh * kTilted.nv);
    for (int k = 0; k < kTilted.planes; ++k)
      for (size_t p = 0; p < plane; ++p) EXPECT_EQ(g[(static_cast<size_t>(z.blocks * k)) * plane + p], 0.0);
    if (z.type == 0) {
      double density = 0;
      for (size_t p = 0; p < plane; ++p) density += g[plane + p];
      EXPECT_GT(density, 0.0);
    }
  }
  // orlorun asks for no potential of EHT and says so in one line.
  const std::string dir = FreshDir("eht-plot-orlorun");
  std::ofstream(dir + "/w.xyz") << kWater;
  const OrlorunOutcome o = Orlorun("--method EHT --plot potential w.xyz", dir);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "orlorun: --plot potential is not available with EHT (the extended-Hueckel method has no electrostatic potential)\n");
  EXPECT_FALSE(FileExists(dir + "/plot.cube"));
}

}  // namespace
