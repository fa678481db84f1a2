// The complex SCF of CNDO and INDO in a magnetic field, in process:
// - without a field it reproduces the ordinary SCF;
// - in a field its energy equals an independent evaluation of the complex Hartree-Fock energy
//   (std::complex, the one-centre integrals of CNDO and INDO written out), its orbitals make
//   that energy stationary (finite differences along occupied-empty rotations), and the energy
//   change of the orbital term is even and quadratic in the field;
// - the spin term moves the alpha and beta levels by -+ 0.5 * 2.0023 * 0.00364865 * B and the
//   energy by the Zeeman energy of the unpaired electron;
// - the gradient of the imaginary densities against finite differences of the gammas.
#include "semiempirical/scf/complex_scf.hpp"

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "faulty_fock.hpp"
#include "scf_job_fixture.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {
namespace {

using cd = std::complex<double>;
constexpr double kKcal = 627.509551577;

struct Outcome {
  EMD emd = 0;
  double total = 0, electronic = 0;  // kcal/mol
  std::vector<double> ea, eb;        // orbital energies (hartree)
  int converged = 0;
};

class ComplexScf : public ScfJob {
 protected:
  void TearDown() override {
    gScfSeams = ScfSeams{};
    ScfJob::TearDown();
  }

  static JobSpec Spec(const std::string &molecule, int method, bool uhf = false, int multiplicity = 1) {
    JobSpec spec;
    spec.method = method;
    if (molecule == "hydrogen_atom")
      spec.atoms = {{1, 0, 0, 0}};
    else
      spec.atoms = ReadXyz(GeometryPath(molecule));
    spec.uhf = uhf;
    spec.multiplicity = multiplicity;
    spec.convergence = 1e-9;
    spec.iterations = 500;
    return spec;
  }

  // One SCF of the job, `before` called after the seams are installed.
  Outcome Run(const JobSpec &spec, bool complex, int axis = 0, double field = 0,
              const std::function<void()> &before = {}) {
    Prepare(spec);
    InstallGammaFamily();
    InstallCIIntegrals();
    if (before) before();
    QuantumInfo.nMagneticAxis = axis;
    QuantumInfo.rMagneticField = field;
    Outcome o;
    if (!RunInErrorFrame("complexscf", __LINE__, [&] {
          maincalc();
          if (complex)
            magscfiter();
          else
            scfiter();
        }))
      o.emd = ErrorID() ? ErrorID() : 0xffffffffu;
    o.total = ComResults.rTotalEnergy;
    o.electronic = ComResults.rElectronicEnergy;
    o.converged = ComResults.fConverged;
    o.ea.assign(eigena.begin(), eigena.begin() + TotalOrbitals);
    if (spec.uhf) o.eb.assign(eigenb.begin(), eigenb.begin() + TotalOrbitals);
    return o;
  }
};

// ---- An independent complex Hartree-Fock energy of the current job ------------------------

struct Basis {
  int T = 0;
  std::vector<int> owner, type;  // atom (task position) and type (0 s, 1-3 p) of each orbital
  std::vector<int> first;        // first orbital of each atom
  std::vector<double> F0, G1, F2;
  bool indo = false;
};

Basis JobBasis() {
  Basis b;
  b.T = TotalOrbitals;
  b.indo = extra->method == 2;
  for (int k = 0; k < SelectedAtoms; ++k) {
    const int f = molorb->icolb[k] - 1, n = molorb->icole[k] - f;
    const AtomParams &p = TaskAtomParam(k);
    const int Z = atom[task->indexreal[k] - 1].atnum;
    b.first.push_back(f);
    b.F0.push_back(g[f + static_cast<size_t>(f) * b.T]);
    const bool sp = b.indo && Z > 2 && n >= 4 && p.cindo;
    b.G1.push_back(sp ? p.cindo[kG1] : 0.0);
    b.F2.push_back(sp ? p.cindo[kG2] : 0.0);
    for (int i = 0; i < n; ++i) {
      b.owner.push_back(k);
      b.type.push_back(i);
    }
  }
  return b;
}

// (ab|cd) over real orbitals in the zero-differential-overlap model of the job.
double Integral(const Basis &b, int p, int q, int r, int s) {
  const int A = b.owner[p];
  if (A != b.owner[q] || b.owner[r] != b.owner[s]) return 0.0;
  if (A != b.owner[r]) return p == q && r == s ? g[p + static_cast<size_t>(r) * b.T] : 0.0;
  const double F0 = b.F0[A], G1 = b.G1[A], F2 = b.F2[A];
  const int tp = b.type[p], tq = b.type[q], tr = b.type[r];
  if (p == q && r == s) {
    if (tp == 0 || tr == 0 || F2 == 0.0) return F0;
    return tp == tr ? F0 + 4 * F2 / 25 : F0 - 2 * F2 / 25;
  }
  if (p == q || r == s) return 0.0;
  if (!((p == r && q == s) || (p == s && q == r))) return 0.0;
  return tp == 0 || tq == 0 ? G1 / 3 : 3 * F2 / 25;
}

// The core Hamiltonian with the orbital Zeeman term Im H(p_a, p_b) = v eps_abc B_c, written
// here from the Levi-Civita symbol.
std::vector<cd> CoreHamiltonian(const Basis &b) {
  const int T = b.T;
  std::vector<cd> H(static_cast<size_t>(T) * T);
  for (size_t k = 0; k < H.size(); ++k) H[k] = s[k];
  double B[3] = {0, 0, 0};
  const int axis = QuantumInfo.nMagneticAxis;
  if (axis >= 1 && axis <= 3) B[axis - 1] = QuantumInfo.rMagneticField * 0.00364865;
  for (int p = 0; p < T; ++p)
    for (int q = 0; q < T; ++q) {
      const int a = b.type[p] - 1, c = b.type[q] - 1;
      if (b.owner[p] != b.owner[q] || a < 0 || c < 0 || a > 2 || c > 2 || a == c) continue;
      const int e = 3 - a - c;
      const double sign = (c - a + 3) % 3 == 1 ? 1.0 : -1.0;  // eps(a, c, e)
      H[p + static_cast<size_t>(q) * T] += cd(0, sign * B[e]);
    }
  return H;
}

// D(r, c) = sum over the occupied orbitals of w c_k(r) conj(c_k(c)).
using Orbitals = std::vector<std::vector<cd>>;
std::vector<cd> Density(const Orbitals &C, int nOcc, int T) {
  std::vector<cd> D(static_cast<size_t>(T) * T, 0.0);
  for (int k = 0; k < nOcc; ++k)
    for (int c = 0; c < T; ++c)
      for (int r = 0; r < T; ++r) D[r + static_cast<size_t>(c) * T] += C[k][r] * std::conj(C[k][c]);
  return D;
}

// E = sum_s Tr(D_s H) + Zeeman + 1/2 sum Pt Pt (pq|rs) - 1/2 sum_s D_s(p,q) conj(D_s(r,s)) (pr|qs).
double Energy(const Basis &b, const std::vector<cd> &H, const std::vector<cd> &Da, const std::vector<cd> &Db,
              double zeeman) {
  const int T = b.T;
  const auto at = [T](int r, int c) { return r + static_cast<size_t>(c) * T; };
  double E = 0;
  for (int p = 0; p < T; ++p) {
    E += zeeman * (Db[at(p, p)].real() - Da[at(p, p)].real());
    for (int q = 0; q < T; ++q) E += ((Da[at(p, q)] + Db[at(p, q)]) * H[at(q, p)]).real();
  }
  for (int p = 0; p < T; ++p)
    for (int q = 0; q < T; ++q)
      for (int r = 0; r < T; ++r)
        for (int t = 0; t < T; ++t) {
          const cd Pt = Da[at(p, q)] + Db[at(p, q)], Pr = Da[at(r, t)] + Db[at(r, t)];
          E += 0.5 * (Pt * Pr).real() * Integral(b, p, q, r, t);
          const double K = Integral(b, p, r, q, t);
          if (K != 0.0)
            E -= 0.5 * K * (Da[at(p, q)] * std::conj(Da[at(r, t)]) + Db[at(p, q)] * std::conj(Db[at(r, t)])).real();
        }
  return E;
}

Orbitals Columns(const std::vector<double> &C, const std::vector<double> &CI, int T) {
  Orbitals out(static_cast<size_t>(T), std::vector<cd>(static_cast<size_t>(T)));
  for (int k = 0; k < T; ++k)
    for (int r = 0; r < T; ++r) out[k][r] = cd(C[r + static_cast<size_t>(k) * T], CI[r + static_cast<size_t>(k) * T]);
  return out;
}

// The independent energy of the job's final orbitals and its largest slope along rotations of
// an occupied with an empty orbital (hartree per radian).
void CheckHartreeFock(double electronic, double *slope) {
  const Basis b = JobBasis();
  const int T = b.T;
  const bool uhf = QuantumInfo.nHFMethod == 1;
  const std::vector<cd> H = CoreHamiltonian(b);
  const Orbitals A = Columns(ca, complexScf.caI, T);
  const Orbitals Bo = uhf ? Columns(cb, complexScf.cbI, T) : A;
  const int na = molorb->nOccupiedAlpha, nb = uhf ? molorb->nOccupiedBeta : na;
  const double zeeman = uhf ? 0.5 * 2.0023 * 0.00364865 * QuantumInfo.rMagneticField : 0.0;
  const auto E = [&](const Orbitals &a, const Orbitals &bb) {
    return Energy(b, H, Density(a, na, T), Density(bb, nb, T), zeeman);
  };
  EXPECT_NEAR(E(A, Bo) * kKcal, electronic, 1e-6);
  *slope = 0;
  // Every occupied-empty pair, with a real and an imaginary mixing coefficient.
  const double theta = 1e-4;
  for (int spin = 0; spin < (uhf ? 2 : 1); ++spin) {
    const int n = spin == 0 ? na : nb;
    for (int i = 0; i < n; ++i)
      for (int a = n; a < T; ++a)
        for (double phi : {0.0, 1.5707963267948966}) {
          double Es[2];
          for (int sign = 0; sign < 2; ++sign) {
            Orbitals X = spin == 0 ? A : Bo;
            const double t = sign ? -theta : theta;
            for (int r = 0; r < T; ++r) X[i][r] = std::cos(t) * X[i][r] + std::polar(std::sin(t), phi) * X[a][r];
            // A restricted run rotates both spins together.
            Es[sign] = uhf ? (spin == 0 ? E(X, Bo) : E(A, X)) : E(X, X);
          }
          *slope = std::max(*slope, std::fabs(Es[0] - Es[1]) / (2 * theta));
        }
  }
}

// ---- Tests -----------------------------------------------------------------------------------

TEST_F(ComplexScf, WithoutFieldReproducesTheOrdinaryScf) {
  struct Case {
    const char *molecule;
    int method;
    bool uhf;
    int multiplicity, axis, levelShift;
  };
  const Case cases[] = {{"water", 1, false, 1, 0, 0},         {"water", 2, false, 1, 3, 0},
                        {"formaldehyde", 1, false, 1, 1, 2},  {"ammonia", 2, false, 1, 2, 0},
                        {"methyl_radical", 1, true, 2, 0, 0}, {"methyl_radical", 2, true, 2, 3, 2},
                        {"methyl_radical", 2, false, 2, 0, 0}, {"hydrogen_atom", 1, true, 2, 3, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " method " + std::to_string(c.method) + (c.uhf ? " UHF" : ""));
    JobSpec spec = Spec(c.molecule, c.method, c.uhf, c.multiplicity);
    spec.levelShiftStart = c.levelShift;
    const Outcome ordinary = Run(spec, false);
    ASSERT_EQ(ordinary.emd, 0u) << Texts();
    const Outcome complex = Run(spec, true, c.axis, 0.0);
    ASSERT_EQ(complex.emd, 0u) << Texts();
    EXPECT_EQ(complex.converged, 1);
    EXPECT_NEAR(complex.total, ordinary.total, 1e-8);
    for (size_t k = 0; k < ordinary.ea.size(); ++k) EXPECT_NEAR(complex.ea[k], ordinary.ea[k], 1e-6) << k;
    for (size_t k = 0; k < ordinary.eb.size(); ++k) EXPECT_NEAR(complex.eb[k], ordinary.eb[k], 1e-6) << k;
    for (const std::vector<double> *v : {&complexScf.paI, &complexScf.ptotI, &complexScf.caI, &complexScf.faI})
      for (double x : *v) ASSERT_EQ(x, 0.0);
  }
}

TEST_F(ComplexScf, OrbitalTermSolvesTheComplexHartreeFockEquations) {
  struct Case {
    const char *molecule;
    int method, axis;
    double field;
    bool uhf;
    int multiplicity, levelShift;
  };
  const Case cases[] = {{"water", 1, 3, 2.0, false, 1, 0},
                        {"formaldehyde", 2, 1, 2.0, false, 1, 0},
                        {"formaldehyde", 1, 2, 2.0, false, 1, 2},
                        {"ammonia", 2, 2, -3.0, false, 1, 0},
                        {"methyl_radical", 2, 3, 2.0, true, 2, 0},
                        {"methyl_radical", 1, 1, 2.0, true, 2, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " method " + std::to_string(c.method));
    JobSpec spec = Spec(c.molecule, c.method, c.uhf, c.multiplicity);
    spec.levelShiftStart = c.levelShift;
    const Outcome o = Run(spec, true, c.axis, c.field);
    ASSERT_EQ(o.emd, 0u) << Texts();
    EXPECT_EQ(o.converged, 1);
    bool imaginary = false;
    for (double x : complexScf.paI) imaginary = imaginary || std::fabs(x) > 1e-6;
    EXPECT_TRUE(imaginary);
    double slope = 0;
    CheckHartreeFock(o.electronic, &slope);
    EXPECT_LT(slope, 3e-6);
  }
}

TEST_F(ComplexScf, OrbitalTermLowersTheEnergyQuadratically) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    const JobSpec spec = Spec("formaldehyde", method);
    const double E0 = Run(spec, true, 3, 0.0).total;
    double dE[3];
    const double fields[3] = {1.0, -1.0, 2.0};
    for (int k = 0; k < 3; ++k) {
      const Outcome o = Run(spec, true, 3, fields[k]);
      ASSERT_EQ(o.emd, 0u) << Texts();
      dE[k] = o.total - E0;
    }
    EXPECT_LT(dE[0], -1e-4);
    EXPECT_NEAR(dE[1], dE[0], 1e-7);
    EXPECT_NEAR(dE[2] / dE[0], 4.0, 0.02);
    // A second SCF of the task starts from the complex density the first one left.
    const auto lines = [this] {
      const std::string text = Texts();
      int n = 0;
      for (size_t at = text.find("Iteration = "); at != std::string::npos; at = text.find("Iteration = ", at + 1)) ++n;
      return n;
    };
    const int before = NumScfIter, linesBefore = lines();
    EMD e = 0;
    if (!RunInErrorFrame("again", __LINE__, [] { magscfiter(); })) e = ErrorID();
    ASSERT_EQ(e, 0u);
    EXPECT_EQ(NumScfIter, before + 1);
    EXPECT_NEAR(ComResults.rTotalEnergy - E0, dE[2], 1e-7);
    EXPECT_LE(lines() - linesBefore, 3);
  }
  // One orbital per atom: no orbital term at all.
  JobSpec h2 = Spec("water", 1);
  h2.atoms = {{1, 0, 0, 0}, {1, 0, 0, 0.74}};
  const double E0 = Run(h2, false).total;
  const Outcome o = Run(h2, true, 3, 5.0);
  ASSERT_EQ(o.emd, 0u);
  EXPECT_NEAR(o.total, E0, 1e-8);
  for (double x : complexScf.HI) EXPECT_EQ(x, 0.0);
}

TEST_F(ComplexScf, SpinTermSplitsAlphaAndBeta) {
  const double B = 2.0, c = 0.5 * 2.0023 * 0.00364865 * B;
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    const JobSpec spec = Spec("methyl_radical", method, true, 2);
    const Outcome zero = Run(spec, true, 0, 0.0);
    const Outcome field = Run(spec, true, 0, B);  // axis 0: spin term only
    ASSERT_EQ(field.emd, 0u) << Texts();
    const int unpaired = molorb->nOccupiedAlpha - molorb->nOccupiedBeta;
    ASSERT_EQ(unpaired, 1);
    EXPECT_NEAR(field.total - zero.total, -c * unpaired * kKcal, 1e-7);
    for (size_t k = 0; k < zero.ea.size(); ++k) {
      EXPECT_NEAR(field.ea[k], zero.ea[k] - c, 1e-9) << k;
      EXPECT_NEAR(field.eb[k], zero.eb[k] + c, 1e-9) << k;
    }
  }
}

TEST_F(ComplexScf, GradientOfTheImaginaryDensities) {
  const Outcome o = Run(Spec("water", 2), true, 3, 2.0);
  ASSERT_EQ(o.emd, 0u) << Texts();
  const int T = TotalOrbitals;
  const std::vector<double> PI = complexScf.paI;
  std::fill(gradient.begin(), gradient.end(), 0.0);
  ImagineFormMyGradient(complexScf.ptotI.data(), PI.data(), nullptr, T);
  // The exchange energy of both spins, -sum PI^2 gamma, at displaced atoms.
  std::vector<double> gam(static_cast<size_t>(T) * T);
  const auto exchange = [&] {
    FormCoulombIntegral(gam.data(), T, T);
    double e = 0;
    for (size_t k = 0; k < gam.size(); ++k) e -= PI[k] * PI[k] * gam[k];
    return e;
  };
  const double h = 1e-4;
  double largest = 0;
  for (int k = 0; k < 3 * natoms; ++k) {
    const double x = datom[k];
    datom[k] = x + h;
    const double up = exchange();
    datom[k] = x - h;
    const double down = exchange();
    datom[k] = x;
    EXPECT_NEAR(gradient[k], (up - down) / (2 * h), 1e-9) << k;
    largest = std::max(largest, std::fabs(gradient[k]));
  }
  EXPECT_GT(largest, 1e-7);
}

// The orbital term of an atom with s, p and d orbitals against -v B.L, with the matrices of L
// over the real p and d functions built from the spherical harmonics (Condon-Shortley phases).
std::vector<cd> ZeemanOverRealFunctions(int l, const double B[3]) {
  const int n = 2 * l + 1;
  std::vector<cd> Lx(n * n), Ly(n * n), Lz(n * n);  // in |m>, m = -l..l, element (r, c) at r + c n
  for (int m = -l; m <= l; ++m) {
    const int c = m + l;
    Lz[c + c * n] = m;
    if (m < l) {
      const double up = std::sqrt(l * (l + 1.0) - m * (m + 1.0));
      Lx[c + 1 + c * n] += 0.5 * up;
      Ly[c + 1 + c * n] += cd(0, -0.5) * up;
    }
    if (m > -l) {
      const double down = std::sqrt(l * (l + 1.0) - m * (m - 1.0));
      Lx[c - 1 + c * n] += 0.5 * down;
      Ly[c - 1 + c * n] += cd(0, 0.5) * down;
    }
  }
  // Real functions in the order z-type (m = 0), then per |m|: cos type, sin type; the program's
  // order is pz, px, py -> (px, py, pz) and dz2, dxz, dyz, dx2-y2, dxy.
  std::vector<std::vector<cd>> U;
  const double r = 1 / std::sqrt(2.0);
  const auto ket = [&](int m) { std::vector<cd> v(n, 0.0); v[m + l] = 1; return v; };
  const auto cosType = [&](int m) {
    std::vector<cd> v(n, 0.0);
    v[-m + l] = r, v[m + l] = (m % 2 ? -r : r);
    return v;
  };
  const auto sinType = [&](int m) {
    std::vector<cd> v(n, 0.0);
    v[-m + l] = cd(0, r), v[m + l] = (m % 2 ? cd(0, r) : cd(0, -r));
    return v;
  };
  if (l == 1) U = {cosType(1), sinType(1), ket(0)};
  else U = {ket(0), cosType(1), sinType(1), cosType(2), sinType(2)};
  std::vector<cd> H(n * n);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      cd sum = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const cd L = B[0] * Lx[i + j * n] + B[1] * Ly[i + j * n] + B[2] * Lz[i + j * n];
          sum += std::conj(U[a][i]) * L * U[b][j];
        }
      H[a + b * n] = -sum;
    }
  return H;
}

TEST_F(ComplexScf, OrbitalTermIsMinusVTimesBDotL) {
  Prepare(Spec("water", 1));
  const int T = 10;  // one atom with s, p and d orbitals, then a hydrogen atom
  TotalOrbitals = LocalOrbitals = T;
  SelectedAtoms = 2;
  atom.assign(2, AtomRecord{});
  atom[0].atnum = 16, atom[1].atnum = 1;
  task->indexreal = {1, 2};
  molorb->icolb = {1, 10};
  molorb->icole = {9, 10};
  natoms = 2;
  std::vector<double> HI(T * T);
  for (int axis = 1; axis <= 3; ++axis) {
    const double field = 1.7;
    QuantumInfo.nMagneticAxis = axis;
    QuantumInfo.rMagneticField = field;
    ImaginaryCore(HI.data());
    double B[3] = {0, 0, 0};
    B[axis - 1] = field * 0.00364865;
    const std::vector<cd> P = ZeemanOverRealFunctions(1, B), D = ZeemanOverRealFunctions(2, B);
    for (int a = 0; a < T; ++a)
      for (int b = 0; b < T; ++b) {
        cd want = 0;
        if (a >= 1 && a <= 3 && b >= 1 && b <= 3) want = P[(a - 1) + (b - 1) * 3];
        if (a >= 4 && a <= 8 && b >= 4 && b <= 8) want = D[(a - 4) + (b - 4) * 5];
        EXPECT_NEAR(want.real(), 0.0, 1e-15);
        EXPECT_NEAR(HI[a + b * T], want.imag(), 1e-9) << axis << " " << a << " " << b;
      }
  }
  QuantumInfo.nMagneticAxis = 4;
  ImaginaryCore(HI.data());
  for (double x : HI) EXPECT_EQ(x, 0.0);
}

TEST_F(ComplexScf, RefusesWhatItCannotCompute) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double field : {nan, inf, 1e7})
    EXPECT_EQ(Run(Spec("water", 1), true, 3, field).emd, 0x6150u) << field;
  // The restricted open shell's half-electron correction needs real orbitals.
  EXPECT_EQ(Run(Spec("methyl_radical", 1, false, 2), true, 3, 2.0).emd, 0x6153u);
  // Methods outside CNDO and INDO: nothing happens.
  const Outcome mndo = Run(Spec("water", 4), true, 3, 1.0);
  EXPECT_EQ(mndo.emd, 0u);
  EXPECT_EQ(mndo.total, 0.0);
  EXPECT_EQ(complexScf.T, 0);
}

// A diagonalisation gone wrong in the cycle that would end a converged run in a field (the
// disturbed Fock build of FaultyFock, at the last build of an undisturbed run) leaves the energy
// of the density in place as it was; its density must not be taken as converged. With cycles to
// spare the run goes on to the undisturbed run's density (or ends unconverged with the warning);
// where that cycle is the last the cycle limit allows, the run ends unconverged. So with a Fock
// build whose diagonal moves by 1e-3 hartree in that cycle, which keeps the density and moves the
// energy (these runs had no energy test in the cycle that ends them).
TEST_F(ComplexScf, AWrongOrbitalInTheLastCycleIsNotTakenAsConverged) {
  const struct {
    const char *molecule;
    int method, axis;
    bool uhf;
    int multiplicity;
    bool lastAllowed;
  } cases[] = {{"water", 1, 3, false, 1, false},
               {"formaldehyde", 2, 1, false, 1, false},
               {"methyl_radical", 2, 3, true, 2, false},
               {"ammonia", 2, 2, false, 1, true},
               {"methyl_radical", 1, 2, true, 2, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.molecule << " method " << c.method
                                      << (c.lastAllowed ? " in the last allowed cycle" : ""));
    JobSpec spec = Spec(c.molecule, c.method, c.uhf, c.multiplicity);
    spec.convergence = 1e-8;
    // One run in a field of 2, its Fock build faultAt disturbed (-1: none).
    const auto RunWith = [&](int faultAt, double shift = 0.0) {
      const Outcome o = Run(spec, true, c.axis, 2.0, [&] { FaultyFock::Install(faultAt, true, shift); });
      gScfSeams = ScfSeams{};
      return o;
    };
    Outcome o = RunWith(-1);
    ASSERT_EQ(o.emd, 0u) << Texts();
    ASSERT_EQ(o.converged, 1);
    ASSERT_GT(FaultyFock::calls, 0);  // the field's SCF builds its Fock matrices through the seam
    if (c.lastAllowed) {
      // At most nIterations + 2 cycles, each after the first (from the guess) with one build a
      // spin: the undisturbed run must converge in cycle nIterations + 2.
      const int spins = c.uhf ? 2 : 1, unlimited = FaultyFock::calls / spins;
      for (spec.iterations = unlimited - 1; spec.iterations > 0; --spec.iterations) {
        o = RunWith(-1);
        ASSERT_EQ(o.emd, 0u) << Texts();
        if (o.converged && FaultyFock::calls == spins * (spec.iterations + 1)) break;
      }
      ASSERT_GT(spec.iterations, 0);
    }
    const std::vector<double> undisturbed = ptot, undisturbedI = complexScf.ptotI;
    const int builds = FaultyFock::calls;

    for (double shift : {0.0, 1e-3}) {
      SCOPED_TRACE(shift == 0.0 ? "wrong orbital" : "moved energy");
      const Outcome disturbed = RunWith(builds, shift);
      ASSERT_EQ(disturbed.emd, 0u) << Texts();
      ASSERT_GE(FaultyFock::calls, builds);
      double apart = 0;
      for (size_t k = 0; k < undisturbed.size(); ++k) {
        apart = std::max(apart, std::fabs(ptot[k] - undisturbed[k]));
        apart = std::max(apart, std::fabs(complexScf.ptotI[k] - undisturbedI[k]));
      }
      if (c.lastAllowed) {
        EXPECT_EQ(disturbed.converged, 0);
      }
      if (disturbed.converged) {
        EXPECT_LT(apart, 1e-4);
        EXPECT_NEAR(disturbed.total, o.total, 1e-5);
      } else {
        EXPECT_NE(Texts().find("did not converge within"), std::string::npos) << Texts();
      }
    }
  }
}

}  // namespace
}  // namespace scf_test
