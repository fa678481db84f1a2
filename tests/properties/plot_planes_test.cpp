// The plot's basis functions, fills and refusals on small jobs set up here: the Slater functions
// against quadrature of their normalisation and overlap, the density and potential of one atom
// against the textbook hydrogen atom and against quadrature of the potential of a transition
// metal's one-centre density, the spin-density matrix, and the settings the plot refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/properties/plot_planes.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "slater_reference.hpp"

namespace {

namespace ref = slater_reference;

// (l, m) of the orbital kinds s, px, py, pz, d z2, xz, yz, x2-y2, xy as the reference names them.
constexpr int kL[10] = {0, 0, 1, 1, 1, 2, 2, 2, 2, 2};
constexpr int kM[10] = {0, 0, 1, -1, 0, 0, 1, -1, 2, -2};

TEST(PlotBasis, SlaterFunctionsAreNormalisedAndOrthogonal) {
  const ref::Rule g = ref::GaussLegendre(16);
  const double zeta = 1.3;
  struct Case {
    int n;
    std::vector<int> kinds;
  };
  const Case cases[] = {{1, {1}},
                        {2, {1, 2, 3, 4}},
                        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                        {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                        {5, {1, 3, 8, 10, 13, 16}},
                        {6, {1, 4, 9}},
                        {7, {1, 2}}};
  for (const Case &c : cases) {
    const size_t k = c.kinds.size();
    std::vector<double> S(k * k, 0.0);
    // Product quadrature over spheres: 16 x 32 angles, radii to 60 / zeta.
    auto shell = [&](double r) {
      std::vector<double> s(k * k, 0.0);
      for (size_t i = 0; i < g.x.size(); ++i) {
        const double t = g.x[i], st = std::sqrt(1 - t * t);
        for (int a = 0; a < 32; ++a) {
          const double ph = 2 * ref::kPi * a / 32, w = g.w[i] * 2 * ref::kPi / 32 * r * r;
          std::vector<double> f(k);
          for (size_t q = 0; q < k; ++q)
            f[q] = phi(c.n, c.kinds[q], r * st * std::cos(ph), r * st * std::sin(ph), r * t, zeta);
          for (size_t p = 0; p < k; ++p)
            for (size_t q = 0; q < k; ++q) s[p * k + q] += w * f[p] * f[q];
        }
      }
      return s;
    };
    // 16-point Gauss rules on 50 pieces integrate these smooth radial products to rounding.
    const double h = 60 / zeta / 50;
    for (int piece = 0; piece < 50; ++piece)
      for (size_t i = 0; i < g.x.size(); ++i) {
        const std::vector<double> s = shell(h * (piece + 0.5) + h / 2 * g.x[i]);
        for (size_t q = 0; q < k * k; ++q) S[q] += g.w[i] * h / 2 * s[q];
      }
    for (size_t p = 0; p < k; ++p)
      for (size_t q = 0; q < k; ++q)
        EXPECT_NEAR(S[p * k + q], p == q ? 1.0 : 0.0, 1e-9) << "n " << c.n << " kinds " << c.kinds[p] << " " << c.kinds[q];
  }
  // Kinds that a shell lacks, and shells outside 1 .. 7.
  struct Missing {
    int n, t;
  };
  for (Missing m : {Missing{2, 5}, Missing{3, 10}, Missing{6, 11}, Missing{7, 5}, Missing{0, 1}, Missing{8, 1},
                    Missing{4, 17}, Missing{4, 0}})
    EXPECT_EQ(phi(m.n, m.t, 0.3, 0.2, 0.1, 1.0), 0.0) << m.n << " " << m.t;
  // n = 1 is the 1s function whatever the kind.
  EXPECT_EQ(phi(1, 4, 0.3, 0.2, 0.1, 1.0), phi(1, 1, 0.3, 0.2, 0.1, 1.0));
}

// One orbital of a job set up here: shell n, kind t, exponents and coefficients.
struct Orb {
  int n, t;
  double z1, c1 = 1, z2 = 0, c2 = 0;
};

// A job of one atom of atomic number Z at A (bohr) with the orbitals and the density matrix P.
class OneAtom : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ResetMoleculeState();
    ResetJobArrays();
    ResetOrbitalBasis();
    ResetOrbitalMap();
    ResetNodeSplit();
    ResetSettingsState();
    ResetOrbitalResults();
    ResetElectronState();
  }
  void Build(int Z, const double A[3], const std::vector<Orb> &orbs, const std::vector<double> &P) {
    const int T = static_cast<int>(orbs.size());
    natoms = SelectedAtoms = 1;
    atom.assign(1, AtomRecord{});
    atom[0].atnum = Z;
    datom = {A[0], A[1], A[2]};
    extra->method = 1;  // lengths in bohr
    task->iatbegin = task->iatend = 1;
    task->indexreal = {1};
    molorb->icolb = {1};
    molorb->icole = {T};
    molorb->rOpenShellOccupancy = 1;
    TotalOrbitals = LocalOrbitals = T;
    myjob->indexm = 1;
    myjob->m = T;
    for (const Orb &o : orbs) {
      nc.push_back(o.n);
      orbtyp.push_back(o.t);
      mua.push_back(o.z1);
      mud.push_back(o.z2);
      cd1.push_back(o.c1);
      cd2.push_back(o.c2);
      OwnerAtom.push_back(1);
    }
    ptot = P;
    ca.assign(static_cast<size_t>(T * T), 0.0);
    fPrevious = 1;
    orbs_ = orbs;
    for (int c = 0; c < 3; ++c) centre_[c] = A[c];
  }
  PlotPlane Plane(int nh, int nv, const double O[3], const double H[3], const double V[3]) const {
    PlotPlane p;
    p.nHorizontal = nh;
    p.nVerttical = nv;
    for (int c = 0; c < 3; ++c) p.O[c] = O[c], p.H[c] = H[c], p.V[c] = V[c];
    p.atoms = datom;
    return p;
  }
  // Textbook value of orbital k at d from the centre.
  double Textbook(size_t k, double x, double y, double z) const {
    const Orb &o = orbs_[k];
    const double r = std::sqrt(x * x + y * y + z * z);
    const double ang = r > 0 ? ref::Harmonic(kL[o.t], kM[o.t], x / r, y / r, z / r) : 0;
    return ang * (o.c1 * ref::Radial(o.n, o.z1, r) + (o.c2 != 0 ? o.c2 * ref::Radial(o.n, o.z2, r) : 0.0));
  }
  std::vector<Orb> orbs_;
  double centre_[3] = {0, 0, 0};
};

TEST_F(OneAtom, HydrogenAtomDensityAndPotential) {
  const double A[3] = {0.3, -0.2, 0.1}, zeta = 1.2;
  Build(1, A, {{1, 1, zeta}}, {1.0});
  const double O[3] = {-2.0, -1.5, 0.4}, H[3] = {0.7, 0.1, 0.0}, V[3] = {0.05, 0.6, 0.2};
  PlotPlane plane = Plane(6, 5, O, H, V);
  std::vector<double> rho(30), pot(30);
  formrho(plane, rho.data());
  formpotential(plane, pot.data());
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 6; ++j) {
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = O[c] + i * V[c] + j * H[c] - A[c];
      const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const size_t at = static_cast<size_t>(i * 6 + j);
      EXPECT_NEAR(rho[at], zeta * zeta * zeta / ref::kPi * std::exp(-2 * zeta * R), 1e-13);
      // The neutral hydrogen atom: (1/R + zeta) exp(-2 zeta R).
      EXPECT_NEAR(pot[at], (1 / R + zeta) * std::exp(-2 * zeta * R), 1e-12) << R;
    }
  // A second plot of the same job gives the same planes and leaves the job as it was; a
  // restricted doublet's spin density lives in the plot alone.
  std::vector<double> again(30);
  formpotential(plane, again.data());
  EXPECT_EQ(again, pot);
  formrho(plane, again.data());
  EXPECT_EQ(again, rho);
  QuantumInfo.nMultiplicity = 2;
  NumOpenShell = 1;
  NumClosedShell = 0;
  ca = {1.0};
  eigena = seigena = {-0.5};
  formspinrho(plane, again.data());
  EXPECT_EQ(again, rho);
  EXPECT_TRUE(pb.empty());
  EXPECT_EQ(ptot, std::vector<double>{1.0});
  EXPECT_EQ(datom, (std::vector<double>{0.3, -0.2, 0.1}));
}

TEST_F(OneAtom, BeyondTheIntegralsAnAtomActsAsItsNetCharge) {
  const double A[3] = {0, 0, 0};
  Build(1, A, {{1, 1, 1.2}}, {0.6});
  // R = 99 and 150 bohr: the integrals, then the net charge 1 - 0.6.
  const double O[3] = {99, 0, 0}, H[3] = {51, 0, 0}, V[3] = {0, 1, 0};
  PlotPlane plane = Plane(2, 1, O, H, V);
  double pot[2];
  formpotential(plane, pot);
  EXPECT_NEAR(pot[0], 0.4 / 99, 1e-15);
  EXPECT_NEAR(pot[1], 0.4 / 150, 1e-15);
  // Closer than 0.001 bohr the atom adds nothing.
  const double O2[3] = {0.0005, 0, 0};
  PlotPlane at = Plane(1, 1, O2, H, V);
  formpotential(at, pot);
  EXPECT_EQ(pot[0], 0.0);
}

TEST_F(OneAtom, TransitionMetalPotentialAgreesWithQuadrature) {
  // 4s, 4p and a double-zeta 3d shell with a full density matrix, so that every rotated pair enters.
  const std::vector<Orb> orbs = {{4, 1, 1.5},      {4, 2, 1.1},           {4, 3, 1.1},           {4, 4, 1.1},
                                 {3, 5, 2.6, 0.6, 1.2, 0.5}, {3, 6, 2.6, 0.6, 1.2, 0.5}, {3, 7, 2.6, 0.6, 1.2, 0.5},
                                 {3, 8, 2.6, 0.6, 1.2, 0.5}, {3, 9, 2.6, 0.6, 1.2, 0.5}};
  std::vector<double> B(81), P(81, 0.0);
  for (size_t k = 0; k < 81; ++k) B[k] = std::sin(1.7 * static_cast<double>(k) + 0.3) * 0.4;
  for (size_t a = 0; a < 9; ++a)
    for (size_t b = 0; b < 9; ++b)
      for (size_t c = 0; c < 9; ++c) P[a * 9 + b] += B[a * 9 + c] * B[b * 9 + c];
  const double A[3] = {0.2, 0.1, -0.3};
  Build(22, A, orbs, P);
  // Points off every axis, on the z axis above and below the atom, near and far.
  const double O[3] = {0.2, 0.1, 1.9}, H[3] = {1.3, 0.4, 0.0}, V[3] = {0.0, 0.0, -4.4};
  PlotPlane plane = Plane(3, 2, O, H, V);
  std::vector<double> pot(6);
  formpotential(plane, pot.data());
  auto rho = [&](double x, double y, double z) {
    double s = 0;
    std::vector<double> f(9);
    for (size_t k = 0; k < 9; ++k) f[k] = Textbook(k, x, y, z);
    for (size_t a = 0; a < 9; ++a)
      for (size_t b = 0; b < 9; ++b) s += f[a] * P[a * 9 + b] * f[b];
    return s;
  };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = O[c] + i * V[c] + j * H[c] - A[c];
      const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double want = com_core[21] / R - ref::DensityPotential(rho, d, 4, 40.0);
      EXPECT_NEAR(pot[static_cast<size_t>(i * 3 + j)], want, 1e-8) << i << " " << j;
    }
}

TEST_F(OneAtom, RestrictedSpinDensityIsTheOpenShellsOuterProducts) {
  const double A[3] = {0, 0, 0};
  Build(6, A, {{2, 1, 1.6}, {2, 2, 1.6}, {2, 3, 1.6}}, std::vector<double>(9, 0.0));
  // Orbitals (rows) with energies -3, -1, 2: one doubly and one singly occupied.
  const double energies[3] = {-3, -1, 2}, sorted[3] = {-3, -1, 2};
  const double vectors[9] = {0.8, 0.6, 0, -0.6, 0.8, 0, 0, 0, 1};
  std::vector<double> D;
  FormSpinDensity(energies, sorted, vectors, 2, 1, 3, D);
  ASSERT_EQ(D.size(), 9u);
  const double want[9] = {0.36, -0.48, 0, -0.48, 0.64, 0, 0, 0, 0};
  for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(D[k], want[k], 1e-15) << k;
  molorb->rOpenShellOccupancy = 0.5;
  FormSpinDensity(energies, sorted, vectors, 2, 1, 3, D);
  EXPECT_NEAR(D[4], 0.32, 1e-15);
  // No open shell: all zero.
  FormSpinDensity(energies, sorted, vectors, 1, 1, 3, D);
  for (double x : D) EXPECT_EQ(x, 0.0);
}

TEST_F(OneAtom, SettingsThatCannotMakeAPlotAreRefusedBeforeAnythingIsAllocated) {
  const double A[3] = {0.5, 0, 0};
  struct Case {
    const char *what;
    int type, nh, nv, planes;
    double step;
    bool fShell, noJob;
    EMD emd;
  };
  const Case cases[] = {
      {"no job", 1, 3, 3, 1, 0.2, false, true, kEmdGraphNoJob},
      {"type 5", 5, 3, 3, 1, 0.2, false, false, kEmdGraphType},
      {"type -1", -1, 3, 3, 1, 0.2, false, false, kEmdGraphType},
      {"zero columns", 1, 0, 3, 1, 0.2, false, false, kEmdGraphType},
      {"rows beyond the limit", 1, 3, kPlotMaxSide + 1, 1, 0.2, false, false, kEmdGraphType},
      {"plane too large", 1, 4096, 4096, 1, 0.2, false, false, kEmdGraphType},
      {"no planes", 1, 3, 3, 0, 0.2, false, false, kEmdGraphType},
      {"negative planes", 1, 3, 3, -5, 0.2, false, false, kEmdGraphType},
      {"too many points", 1, 2048, 2048, 64, 0.2, false, false, kEmdGraphType},
      {"infinite step", 1, 3, 3, 1, std::numeric_limits<double>::infinity(), false, false, kEmdGraphType},
      {"not a number", 1, 3, 3, 1, std::nan(""), false, false, kEmdGraphType},
      {"planes out of reach", 1, 3, 3, 4000, 9e5, false, false, kEmdGraphType},
      {"f shell in a potential", 0, 3, 3, 1, 0.2, true, false, kEmdGraphType},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    std::vector<Orb> orbs = {{4, 1, 1.2}};
    if (c.fShell) orbs.push_back({4, 10, 1.4});
    Build(57, A, orbs, std::vector<double>(orbs.size() * orbs.size(), 0.1));
    if (c.noJob) fPrevious = 0;
    QuantumInfo.fGraph = 1;
    QuantumInfo.nOrbitalType = c.type;
    QuantumInfo.nHorizontal = c.nh;
    QuantumInfo.nVerttical = c.nv;
    QuantumInfo.nContours = c.planes;
    QuantumInfo.XH = c.step;
    QuantumInfo.YV = 0.2;
    QuantumInfo.Z0 = 1.5;
    EXPECT_FALSE(RunInErrorFrame("plot", __LINE__, [] { SendGraph(); }));
    EXPECT_EQ(ErrorID(), c.emd);
    // The job's coordinates and settings are as they were.
    EXPECT_EQ(datom, (std::vector<double>{0.5, 0, 0}));
    EXPECT_EQ(QuantumInfo.Z0, 1.5);
  }
}

}  // namespace
