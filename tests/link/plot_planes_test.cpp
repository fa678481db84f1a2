// Plot planes through the real programs, against an evaluation written here from the textbook:
// normalised Slater functions N r^(n-1) exp(-zeta r) times real spherical harmonics, with the
// published exponents of each method, built from the eigenvectors and occupations the program
// sends. The plotted densities hold the one-centre blocks of the density matrix, as the plot
// defines them; the potential is checked against quadrature of those densities and, far out,
// against the potential of the atoms' net charges and dipoles.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "frontend/cube_file.hpp"
#include "frontend/job.hpp"
#include "frontend/results_decode.hpp"
#include "link/support.hpp"

using namespace testing_support;

namespace {

constexpr double kBohr = 1.889725985;  // bohr per Angstrom, as the back ends convert
constexpr double kPi = 3.14159265358979323846;

const std::string kWater = "3\nwater\nO 0 0 0.12\nH 0.76 0.05 -0.47\nH -0.76 0.02 -0.47\n";
const std::string kFormaldehyde = "4\nformaldehyde\nC 0 0 0\nO 0 0 1.21\nH 0.94 0 -0.54\nH -0.94 0 -0.54\n";
const std::string kMethyl = "4\nmethyl\nC 0 0 0.02\nH 1.08 0 0\nH -0.54 0.935 0\nH -0.54 -0.935 0\n";

// Published s and p exponents (per bohr) by element, and the core charges.
struct Exponents {
  double s, p;
};
const std::map<std::string, std::map<int, Exponents>> kExponents = {
    {"AM1", {{1, {1.188078, 0}}, {6, {1.808665, 1.685116}}, {8, {3.108032, 2.524039}}}},
    {"MNDO", {{1, {1.331967, 0}}, {6, {1.787537, 1.787537}}, {8, {2.699905, 2.699905}}}},
    {"CNDO", {{1, {1.2, 0}}, {6, {1.625, 1.625}}, {8, {2.275, 2.275}}}},
    {"ZINDOS", {{1, {1.2, 0}}, {6, {1.625, 1.625}}, {8, {2.275, 2.275}}}},
};

double Factorial(int n) { return n <= 1 ? 1 : n * Factorial(n - 1); }

// One basis function: centre (bohr), n, kind (0 s, 1 x, 2 y, 3 z), exponent.
struct Basis {
  double c[3];
  int n, kind;
  double zeta;
  int atom;
};

double Value(const Basis &b, const double *p) {
  const double d[3] = {p[0] - b.c[0], p[1] - b.c[1], p[2] - b.c[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double N = std::pow(2 * b.zeta, b.n) * std::sqrt(2 * b.zeta / Factorial(2 * b.n));
  const double radial = N * std::pow(r, b.n - 1) * std::exp(-b.zeta * r);
  if (b.kind == 0) return radial / std::sqrt(4 * kPi);
  if (r == 0) return 0;
  return radial * std::sqrt(3 / (4 * kPi)) * d[b.kind - 1] / r;
}

struct Molecule {
  frontend::InputMolecule input;
  std::vector<Basis> basis;
  std::vector<double> core;  // per atom
};

Molecule Build(const std::string &method, const std::string &xyz) {
  Molecule m;
  m.input = frontend::ParseXyz(xyz, "test");
  const auto &table = kExponents.at(method);
  for (size_t a = 0; a < m.input.atoms.size(); ++a) {
    const frontend::InputAtom &at = m.input.atoms[a];
    const double c[3] = {at.x * kBohr, at.y * kBohr, at.z_ * kBohr};
    const Exponents e = table.at(at.z);
    const int n = at.z <= 2 ? 1 : 2;
    m.basis.push_back({{c[0], c[1], c[2]}, n, 0, e.s, static_cast<int>(a)});
    if (at.z > 2)
      for (int k = 1; k <= 3; ++k) m.basis.push_back({{c[0], c[1], c[2]}, n, k, e.p, static_cast<int>(a)});
    m.core.push_back(at.z <= 2 ? at.z : at.z - 2);
  }
  return m;
}

frontend::JobRequest Request(const std::string &method, const std::string &xyz, int mult, bool uhf) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz(xyz, "test");
  req.multiplicity = mult;
  req.uhf = uhf;
  frontend::FindBonds(req.molecule);
  return req;
}

frontend::RunResult RunBackEnd(const frontend::JobRequest &req, const frontend::SemiJob &job) {
  frontend::RunOptions o;
  o.program = Program(req.method->program);
  o.workdir = FreshDir("plot");
  o.timeoutSeconds = 240;
  frontend::PrepareRun(req, o);
  return frontend::Run(o, frontend::ScriptOf(job));
}

// The wave function as the program sends it: density matrices from the eigenvectors and the
// occupations (alpha and beta; a restricted doubly occupied orbital counts once in each).
struct Wave {
  std::vector<double> ca, cb;  // rows: orbitals in energy order
  std::vector<double> occ;     // orbital-info occupancies
  std::vector<double> charges;
  size_t T = 0;
  std::vector<double> Pa, Pb;
};

Wave Fetch(const frontend::JobRequest &req) {
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fSendEigenvectors = 1;
  frontend::RunResult r = RunBackEnd(req, job);
  Wave w;
  EXPECT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *a = d.Last("eigenvectors-alpha");
  const frontend::DecodedBlock *info = d.Last("orbital-info");
  if (!a || !info) {
    ADD_FAILURE() << "no eigenvectors";
    return w;
  }
  w.ca = a->values;
  w.T = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(w.ca.size()))));
  if (const frontend::DecodedBlock *b = d.Last("eigenvectors-beta")) w.cb = b->values;
  w.occ = info->orbitals.occupancies;
  w.charges = d.Last("charges")->values;
  const size_t T = w.T;
  w.Pa.assign(T * T, 0);
  w.Pb.assign(T * T, 0);
  for (size_t i = 0; i < T; ++i) {
    double oa, ob;
    const double *va = &w.ca[i * T], *vb;
    if (req.uhf) {
      oa = std::fabs(w.occ[i]);
      ob = std::fabs(w.occ[T + i]);
      vb = &w.cb[i * T];
    } else {
      oa = w.occ[i] >= 1 ? 1.0 : 0.0;
      ob = w.occ[i] >= 2 ? 1.0 : 0.0;
      vb = va;
    }
    for (size_t j = 0; j < T; ++j)
      for (size_t k = 0; k < T; ++k) {
        w.Pa[j * T + k] += oa * va[j] * va[k];
        w.Pb[j * T + k] += ob * vb[j] * vb[k];
      }
  }
  return w;
}

// A plane stack in Angstrom as the wire carries it.
struct Grid {
  int nh, nv, planes;
  double O[3], H[3], V[3];
};
const Grid kTilted = {7, 5, 3, {-1.3, -1.1, -0.9}, {0.41, 0.05, 0.02}, {0.03, 0.37, 0.06}};

// The point (plane k, row i, column j) in bohr, as the plot stacks its planes.
void Point(const Grid &g, int k, int i, int j, double *p) {
  for (int c = 0; c < 3; ++c) p[c] = (g.O[c] + i * g.V[c] + j * g.H[c] + (c == 2 ? k * g.H[0] : 0)) * kBohr;
}

struct Plot {
  frontend::RunResult run;
  std::vector<double> values;  // every block in order
};

Plot RunPlot(const frontend::JobRequest &req, int type, const Grid &g, int offsetType, int offset, bool beta,
             int blocks) {
  frontend::SemiJob job = frontend::SemiJobOf(req);
  QuantumInfoRecord &q = job.quantum;
  q.fGraph = 1;
  q.nOrbitalType = type;
  q.nOffsetType = offsetType;
  q.nOffset = offset;
  q.fBetaOrbital = beta ? 1 : 0;
  q.nHorizontal = g.nh;
  q.nVerttical = g.nv;
  q.nContours = g.planes;
  q.X0 = g.O[0], q.Y0 = g.O[1], q.Z0 = g.O[2];
  q.XH = g.H[0], q.YH = g.H[1], q.ZH = g.H[2];
  q.XV = g.V[0], q.YV = g.V[1], q.ZV = g.V[2];
  Plot p;
  p.run = RunBackEnd(req, job);
  EXPECT_TRUE(p.run.Exited(0) && p.run.Texts(MSG_ERROR).empty()) << p.run.Ending();
  try {
    p.values = frontend::TakePlotBlocks(p.run, q, blocks);
  } catch (const std::exception &e) {
    ADD_FAILURE() << e.what();
  }
  return p;
}

// One-centre density of a density matrix D at p (the plot's definition).
double OneCentre(const Molecule &m, const std::vector<double> &D, const double *p, int onlyAtom = -1) {
  const size_t T = m.basis.size();
  std::vector<double> f(T);
  for (size_t k = 0; k < T; ++k) f[k] = Value(m.basis[k], p);
  double s = 0;
  for (size_t a = 0; a < T; ++a)
    for (size_t b = 0; b < T; ++b)
      if (m.basis[a].atom == m.basis[b].atom && (onlyAtom < 0 || m.basis[a].atom == onlyAtom))
        s += f[a] * D[a * T + b] * f[b];
  return s;
}

std::vector<double> Sum(const std::vector<double> &a, const std::vector<double> &b, double sign) {
  std::vector<double> r(a.size());
  for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] + sign * b[k];
  return r;
}

// Every plotted quantity of every kind of wave function against the evaluation here.
TEST(PlotPlanes, AmplitudesDensitiesAndSpinDensitiesAgreeWithTheSlaterOrbitals) {
  struct Case {
    const char *what, *method;
    const std::string *xyz;
    int mult;
    bool uhf;
    int type, offsetType, offset;
    bool beta;
  };
  const Case cases[] = {
      {"water density", "AM1", &kWater, 1, false, 1, 0, 0, false},
      {"water HOMO", "AM1", &kWater, 1, false, 2, 1, 0, false},
      {"water LUMO squared", "AM1", &kWater, 1, false, 3, 0, 0, false},
      {"water spin (closed shell)", "AM1", &kWater, 1, false, 4, 0, 0, false},
      {"formaldehyde density", "MNDO", &kFormaldehyde, 1, false, 1, 0, 0, false},
      {"formaldehyde orbital 3", "MNDO", &kFormaldehyde, 1, false, 2, 2, 3, false},
      {"formaldehyde CNDO/2 density", "CNDO", &kFormaldehyde, 1, false, 1, 0, 0, false},
      {"formaldehyde CNDO/2 HOMO-1", "CNDO", &kFormaldehyde, 1, false, 2, 1, 1, false},
      {"formaldehyde ZINDO/S density", "ZINDOS", &kFormaldehyde, 1, false, 1, 0, 0, false},
      {"methyl UHF density", "AM1", &kMethyl, 2, true, 1, 0, 0, false},
      {"methyl UHF spin", "AM1", &kMethyl, 2, true, 4, 0, 0, false},
      {"methyl UHF beta LUMO", "AM1", &kMethyl, 2, true, 2, 0, 0, true},
      {"methyl RHF spin", "AM1", &kMethyl, 2, false, 4, 0, 0, false},
      {"methyl RHF SOMO", "AM1", &kMethyl, 2, false, 2, 1, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const frontend::JobRequest req = Request(c.method, *c.xyz, c.mult, c.uhf);
    const Molecule m = Build(c.method, *c.xyz);
    const Wave w = Fetch(req);
    ASSERT_EQ(w.T, m.basis.size());
    const Plot p = RunPlot(req, c.type, kTilted, c.offsetType, c.offset, c.beta, kTilted.planes);
    ASSERT_EQ(p.values.size(), static_cast<size_t>(kTilted.nh * kTilted.nv * kTilted.planes));
    const size_t T = w.T;
    // The orbital of the case, 1-based in energy order, and its coefficients.
    std::vector<double> orbital;
    if (c.type == 2 || c.type == 3) {
      int homo = 0;
      const size_t base = c.beta ? T : 0;
      while (static_cast<size_t>(homo) < T && std::fabs(w.occ[base + static_cast<size_t>(homo)]) >= 0.5) ++homo;
      const int o = c.offsetType == 0 ? homo + 1 + c.offset : c.offsetType == 1 ? homo - c.offset : c.offset;
      const std::vector<double> &C = c.beta ? w.cb : w.ca;
      orbital.assign(C.begin() + static_cast<long>((o - 1) * T), C.begin() + static_cast<long>(o * T));
    }
    std::vector<double> D;
    if (c.type == 1) D = Sum(w.Pa, w.Pb, 1);
    if (c.type == 4) D = Sum(w.Pa, w.Pb, -1);
    double largest = 0;
    for (int k = 0; k < kTilted.planes; ++k)
      for (int i = 0; i < kTilted.nv; ++i)
        for (int j = 0; j < kTilted.nh; ++j) {
          double pt[3];
          Point(kTilted, k, i, j, pt);
          double want = 0, tol = 0;
          if (c.type == 2 || c.type == 3) {
            // The plot leaves out coefficients of at most 1e-5.
            double reach = 0;
            for (size_t b = 0; b < T; ++b) {
              const double f = Value(m.basis[b], pt);
              want += orbital[b] * f;
              reach += std::fabs(f);
            }
            tol = 1e-9 + 1e-5 * reach * (c.type == 3 ? 2 * std::fabs(want) + 1e-5 * reach : 1.0);
            if (c.type == 3) want *= want;
          } else {
            want = OneCentre(m, D, pt);
            tol = 1e-9 + 1e-7 * std::fabs(want);
          }
          const double got = p.values[static_cast<size_t>((k * kTilted.nv + i) * kTilted.nh + j)];
          largest = std::max(largest, std::fabs(want));
          EXPECT_NEAR(got, want, tol) << "plane " << k << " row " << i << " col " << j;
        }
    // A closed shell has no spin density; everything else has something to show.
    if (c.type == 4 && c.mult == 1)
      EXPECT_EQ(largest, 0.0);
    else
      EXPECT_GT(largest, 1e-3);
  }
}

TEST(PlotPlanes, TheDensityIntegratesToTheValenceElectrons) {
  // Formaldehyde (12 valence electrons) on a cube of 0.1 bohr with 5 bohr beyond the atoms.
  const frontend::JobRequest req = Request("AM1", kFormaldehyde, 1, false);
  frontend::PlotRequest pr;
  pr.type = 1;
  pr.spacing = 0.1 / kBohr;
  pr.margin = 5.0 / kBohr;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  frontend::SetPlotSettings(pr, req.molecule, job.quantum);
  const frontend::RunResult r0 = RunBackEnd(req, job);
  frontend::RunResult r = r0;
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const std::vector<double> v = frontend::TakePlotBlocks(r, job.quantum, job.quantum.nContours);
  double sum = 0;
  for (double x : v) {
    ASSERT_GE(x, -1e-12);
    sum += x;
  }
  const double h = 0.1;
  EXPECT_NEAR(sum * h * h * h, 12.0, 0.02);
}

// Potential of one atom's one-centre density at p, by quadrature of the Laplace expansion about
// the atom (the density has no angular part above L = 2).
double AtomPotential(const Molecule &m, const std::vector<double> &D, int atom, const double *p) {
  const double *A = nullptr;
  for (const Basis &b : m.basis)
    if (b.atom == atom) A = b.c;
  const double d[3] = {p[0] - A[0], p[1] - A[1], p[2] - A[2]};
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double u[3] = {d[0] / R, d[1] / R, d[2] / R};
  // Gauss-Legendre nodes in cos(theta) (16 points) and 32 azimuths.
  static const double gx[8] = {0.0950125098376374, 0.2816035507792589, 0.4580167776572274, 0.6178762444026438,
                               0.7554044083550030, 0.8656312023878318, 0.9445750230732326, 0.9894009349916499};
  static const double gw[8] = {0.1894506104550685, 0.1826034150449236, 0.1691565193950025, 0.1495959888165767,
                               0.1246289712555339, 0.0951585116824928, 0.0622535239386479, 0.0271524594117541};
  auto shell = [&](double r) {
    // Angular integrals of rho times P_L(u . rhat) for L = 0, 1, 2 on the sphere of radius r.
    double s[3] = {0, 0, 0};
    for (int a = 0; a < 16; ++a) {
      const double t = a < 8 ? gx[a] : -gx[a - 8], w = gw[a % 8];
      const double st = std::sqrt(1 - t * t);
      for (int k = 0; k < 32; ++k) {
        const double ph = 2 * kPi * k / 32;
        const double rh[3] = {st * std::cos(ph), st * std::sin(ph), t};
        const double q[3] = {A[0] + r * rh[0], A[1] + r * rh[1], A[2] + r * rh[2]};
        const double rho = OneCentre(m, D, q, atom);
        const double c = u[0] * rh[0] + u[1] * rh[1] + u[2] * rh[2];
        const double ww = w * 2 * kPi / 32 * rho;
        s[0] += ww;
        s[1] += ww * c;
        s[2] += ww * (1.5 * c * c - 0.5);
      }
    }
    double v = 0;
    for (int L = 0; L < 3; ++L) v += s[L] * (r < R ? std::pow(r, L) / std::pow(R, L + 1) : std::pow(R, L) / std::pow(r, L + 1));
    return v * r * r;
  };
  // Composite Gauss-Legendre in r on [0, R] and [R, R + 40].
  double v = 0;
  auto integrate = [&](double lo, double hi, int pieces) {
    const double hstep = (hi - lo) / pieces;
    for (int q = 0; q < pieces; ++q)
      for (int a = 0; a < 16; ++a) {
        const double t = a < 8 ? gx[a] : -gx[a - 8], w = gw[a % 8];
        v += w * hstep / 2 * shell(lo + hstep * (q + 0.5) + hstep / 2 * t);
      }
  };
  integrate(0, R, 12);
  integrate(R, R + 40, 40);
  return v;
}

TEST(PlotPlanes, PotentialAgreesWithQuadratureAndFarOutWithChargesAndDipoles) {
  for (const char *method : {"AM1", "CNDO"}) {
    SCOPED_TRACE(method);
    const frontend::JobRequest req = Request(method, kWater, 1, false);
    const Molecule m = Build(method, kWater);
    const Wave w = Fetch(req);
    ASSERT_EQ(w.T, m.basis.size());
    const std::vector<double> P = Sum(w.Pa, w.Pb, 1);
    const size_t T = w.T;
    const int natoms = static_cast<int>(m.core.size());
    // Net charges of the one-centre density agree with the charges the program reports.
    std::vector<double> q(m.core);
    for (size_t k = 0; k < T; ++k) q[static_cast<size_t>(m.basis[k].atom)] -= P[k * T + k];
    for (int a = 0; a < natoms; ++a) EXPECT_NEAR(q[static_cast<size_t>(a)], w.charges[static_cast<size_t>(a)], 1e-6);

    // Near: a small plane through the molecule, potential then density per plane.
    const Grid near = {3, 1, 1, {-0.9, 0.3, -0.4}, {0.55, 0.1, 0}, {0, 0.6, 0.3}};
    const Plot p = RunPlot(req, 0, near, 0, 0, false, 2);
    const size_t points = static_cast<size_t>(near.nh * near.nv);
    ASSERT_EQ(p.values.size(), 2 * points);
    for (int i = 0; i < near.nv; ++i)
      for (int j = 0; j < near.nh; ++j) {
        double pt[3];
        Point(near, 0, i, j, pt);
        double want = 0;
        for (int a = 0; a < natoms; ++a) {
          const double *A = m.basis[0].c;
          for (const Basis &b : m.basis)
            if (b.atom == a) A = b.c;
          want += m.core[static_cast<size_t>(a)] / std::hypot(pt[0] - A[0], pt[1] - A[1], pt[2] - A[2]);
          want -= AtomPotential(m, P, a, pt);
        }
        const size_t at = static_cast<size_t>(i * near.nh + j);
        EXPECT_NEAR(p.values[at], want, 1e-6) << i << " " << j;
        EXPECT_NEAR(p.values[points + at], OneCentre(m, P, pt), 1e-8);
      }

    // Far: points 30 to 45 bohr away, against net charges and one-centre dipoles.
    std::vector<std::array<double, 3>> dip(static_cast<size_t>(natoms), {0, 0, 0});
    for (size_t a = 0; a < T; ++a)
      for (size_t b = 0; b < T; ++b) {
        const Basis &x = m.basis[a], &y = m.basis[b];
        // <s|r_k|p_k> of a Slater 2s-2p pair: 5 / (sqrt(3)) (2 zs)^2.5 (2 zp)^2.5 / 4! / (zs + zp)^6 ... formed here
        // by the radial moment integral of r^(2n+1) and the angular factor 1/sqrt(3).
        if (x.atom != y.atom || x.kind != 0 || y.kind == 0) continue;
        const double Nx = std::pow(2 * x.zeta, x.n) * std::sqrt(2 * x.zeta / Factorial(2 * x.n));
        const double Ny = std::pow(2 * y.zeta, y.n) * std::sqrt(2 * y.zeta / Factorial(2 * y.n));
        const int pw = x.n + y.n + 1;
        const double radial = Nx * Ny * Factorial(pw) / std::pow(x.zeta + y.zeta, pw + 1);
        // The electrons' dipole: minus the density, both (s, p) and (p, s) elements.
        dip[static_cast<size_t>(x.atom)][static_cast<size_t>(y.kind - 1)] -= 2 * P[a * T + b] * radial / std::sqrt(3.0);
      }
    const Grid far = {3, 1, 1, {-17, 9, 12}, {9, -4, 3}, {0, 0, 0}};
    const Plot f = RunPlot(req, 0, far, 0, 0, false, 2);
    ASSERT_EQ(f.values.size(), 6u);
    for (int j = 0; j < 3; ++j) {
      double pt[3];
      Point(far, 0, 0, j, pt);
      double charges = 0, dipoles = 0, r0 = 1e9;
      for (int a = 0; a < natoms; ++a) {
        const double *A = m.basis[0].c;
        for (const Basis &b : m.basis)
          if (b.atom == a) A = b.c;
        const double d[3] = {pt[0] - A[0], pt[1] - A[1], pt[2] - A[2]};
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        r0 = std::min(r0, r);
        charges += q[static_cast<size_t>(a)] / r;
        const auto &mu = dip[static_cast<size_t>(a)];
        dipoles += (mu[0] * d[0] + mu[1] * d[1] + mu[2] * d[2]) / (r * r * r);
      }
      ASSERT_GT(r0, 25.0);
      // What is left is of the order of the atoms' quadrupoles over r^3.
      EXPECT_NEAR(f.values[static_cast<size_t>(j)], charges + dipoles, 2.0 / (r0 * r0 * r0)) << j;
    }
  }
}

// Settings that cannot make a plot end with one error text and no plot blocks.
TEST(PlotPlanes, HostileSettingsEndWithAnErrorText) {
  struct Case {
    const char *what;
    int type, nh, nv, planes;
    double step;
    const char *starts;
  };
  // Non-finite settings are refused on receipt, before any job runs.
  const Case cases[] = {
      {"type 5", 5, 3, 3, 1, 0.2, "Plotting type is not in range."},
      {"type -1", -1, 3, 3, 1, 0.2, "Plotting type is not in range."},
      {"zero columns", 1, 0, 3, 1, 0.2, "The plot grid of 0 x 3 points"},
      {"negative rows", 1, 3, -4, 1, 0.2, "The plot grid of 3 x -4 points"},
      {"huge plane", 1, 100000, 100000, 1, 0.2, "The plot grid of 100000 x 100000 points"},
      {"zero planes", 1, 3, 3, 0, 0.2, "The number of plot planes (0)"},
      {"negative planes", 1, 3, 3, -2, 0.2, "The number of plot planes (-2)"},
      {"too many points", 1, 2048, 2048, 4000, 0.2, "The number of plot planes (4000)"},
      {"absurd step", 1, 3, 3, 1, 1e300, "The plot origin and steps must be finite"},
  };
  const frontend::JobRequest req = Request("AM1", kWater, 1, false);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::SemiJob job = frontend::SemiJobOf(req);
    QuantumInfoRecord &q = job.quantum;
    q.fGraph = 1;
    q.nOrbitalType = c.type;
    q.nHorizontal = c.nh;
    q.nVerttical = c.nv;
    q.nContours = c.planes;
    q.XH = c.step;
    q.YV = 0.2;
    const frontend::RunResult r = RunBackEnd(req, job);
    EXPECT_TRUE(r.Exited(0)) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.starts, 0), 0u) << errors[0];
    // The results came before the plot; nothing of a plot followed them.
    frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
    EXPECT_TRUE(d.problems.empty());
  }
}

}  // namespace
