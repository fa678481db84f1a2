// Microstate CI: every distribution of the active alpha and beta electrons over the active
// orbitals, the full CI matrix over them, and the density of the requested state in place of
// the SCF density.
#include <algorithm>
#include <climits>
#include <cmath>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/ci/ci_state_density.hpp"
#include "semiempirical/ci/ci_limits.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/complex_jacobi.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

constexpr const char *kSource = "coninter";

double Binomial(int m, int k) { return std::floor(com_fact[m] / (com_fact[k] * com_fact[m - k]) + 0.5); }

// v^T P w for the T x T density P (row-major, symmetric).
double Sandwich(const double *v, const double *P, const double *w, size_t T) {
  double sum = 0;
  for (size_t mu = 0; mu < T; ++mu) {
    if (v[mu] == 0.0) continue;
    const double *row = P + mu * T;
    double x = 0;
    for (size_t nu = 0; nu < T; ++nu) x += row[nu] * w[nu];
    sum += v[mu] * x;
  }
  return sum;
}

// The natural orbitals of the corrected density ptot into ca (vector k at ca[k T]), in order of
// falling occupation, with their occupations. The correction acts on the active orbitals alone:
// every other SCF orbital stays an eigenvector of the density, with its SCF occupation (2 or 0,
// each shared by many orbitals). Diagonalising the whole density would mix those orbitals within
// each degenerate set, across symmetries; so only the active block (H: its m SCF orbitals,
// orbital h at H[h T], the SCF orbitals firstActive to firstActive + m - 1 in energy order from 0)
// is diagonalised, by Jacobi rotations, which never mix orbitals that the
// density does not couple, and the other orbitals are kept as the SCF made them.
void NaturalOrbitals(const double *H, int m, int T, int firstActive) {
  const auto M = static_cast<size_t>(m), Tn = static_cast<size_t>(T);
  const double *P = ptot.data();
  std::vector<double> AR(M * M, 0.0), AI(M * M, 0.0), VR(M * M), VI(M * M), lambda(M);
  // A coupling below 1e-10 electrons is rounding (orbitals of different symmetry, or an orbital
  // the state leaves empty): it is set to 0, so that no rotation mixes two orbitals that merely
  // share an occupation.
  for (size_t h = 0; h < M; ++h)
    for (size_t p = h; p < M; ++p) {
      const double x = Sandwich(H + h * Tn, P, H + p * Tn, Tn);
      AR[p + h * M] = AR[h + p * M] = p == h || std::fabs(x) >= 1e-10 ? x : 0.0;
    }
  // Jacobi fails only on entries that are not finite; the eigensolver then gives what it can.
  std::vector<double> A(AR);
  if (!ComplexJacobi(AR.data(), AI.data(), VR.data(), VI.data(), lambda.data(), m)) diagonal(A.data(), VR.data(), lambda.data(), m, 1);

  // The orbitals in the SCF's energy order, the active window replaced by its natural orbitals.
  struct Natural {
    double occupation;
    std::vector<double> vector;
  };
  std::vector<Natural> all;
  all.reserve(Tn);
  std::vector<int32_t> &order = MAOResults->order;
  const int below = firstActive;
  for (int k = 0; k < T; ++k) {
    if (k == below) {
      for (size_t j = 0; j < M; ++j) {
        Natural n{lambda[j], std::vector<double>(Tn, 0.0)};
        for (size_t h = 0; h < M; ++h)
          for (size_t mu = 0; mu < Tn; ++mu) n.vector[mu] += VR[h + j * M] * H[h * Tn + mu];
        all.push_back(std::move(n));
      }
    }
    if (k >= below && k < below + m) continue;
    const size_t w = static_cast<size_t>(k) < order.size() ? static_cast<size_t>(order[static_cast<size_t>(k)]) : static_cast<size_t>(k);
    const double *v = ca.data() + w * Tn;
    all.push_back({Sandwich(v, P, v, Tn), std::vector<double>(v, v + Tn)});
  }
  // Falling occupation; orbitals of equal occupation (to 1e-7) keep the SCF's energy order, so
  // that the partners of a degenerate set stay side by side for the symmetry labels.
  auto key = [](const Natural &n) { return std::llround(n.occupation * 1e7); };
  std::stable_sort(all.begin(), all.end(), [&](const Natural &a, const Natural &b) { return key(a) > key(b); });

  if (order.size() < Tn) order.resize(Tn);
  if (orbocy.size() < Tn) orbocy.resize(Tn);
  std::vector<double> &occ = MAOResults->occupancies;
  if (occ.size() < Tn) occ.resize(Tn);
  for (size_t k = 0; k < Tn; ++k) {
    std::copy(all[k].vector.begin(), all[k].vector.end(), ca.begin() + static_cast<ptrdiff_t>(k * Tn));
    order[k] = static_cast<int32_t>(k);
    orbocy[k] = occ[k] = all[k].occupation;
  }
}

}  // namespace

void Permutation(std::vector<int32_t> &rows, int k, int m, int *count) {
  rows.clear();
  *count = 0;
  if (k < 0 || k > m) return;
  std::vector<int> pos(static_cast<size_t>(k));
  for (int i = 0; i < k; ++i) pos[i] = i;
  for (;;) {
    const size_t at = rows.size();
    rows.resize(at + static_cast<size_t>(m), 0);
    for (int p : pos) rows[at + p] = 1;
    ++*count;
    // Next combination, the highest position varying fastest.
    int i = k - 1;
    while (i >= 0 && pos[i] == m - k + i) --i;
    if (i < 0) break;
    ++pos[i];
    for (int j = i + 1; j < k; ++j) pos[j] = pos[j - 1] + 1;
  }
}

void MicrostateCIRun(double *eig, double *, double *C, double *g, int32_t *, double Eel, double Enuc,
                     double *outState, double *outGround, int) {
  const int T = TotalOrbitals;
  const QuantumInfoRecord &q = QuantumInfo;
  if (debug) DebugPrint("Got in Configuration Interaction");
  *outGround = *outState = 0;
  szErrorFileGlobal = kSource;
  const int wanted = q.fExcitedState == 1 ? 2 : 1;
  const double target = TargetSpinSquared(q.nMultiplicity);
  CIShellCountsGuard guard;
  if (q.nMultiplicity == 1 && q.fExcitedState == 1) {
    NumOpenShell -= 1;
    NumClosedShell += 1;
  }
  const int NO = NumOpenShell, NC = NumClosedShell;
  // The microstates need the counts (the set-up refuses the energy window for them).
  if (q.nCIOrbitalCriterion != 0 && q.nCIOrbitalCriterion != 1) RefuseCICriterion(q.nCIOrbitalCriterion);
  if (q.nCIOrbitalCriterion != 1) _Error(0x6054);
  CheckActiveCounts(q.nCIOccupied, q.nCIUnoccupied, NO, T);
  const int o = q.nCIOccupied, v = q.nCIUnoccupied, m = o + v;
  if (m > kMaxMicrostateOrbitals) _Error(0x6056, kMaxMicrostateOrbitals);
  const int nb = std::max(o + NC - NO, 0);
  if (nb > m) _Error(0x6060);
  const double count = std::floor(com_fact[m] * com_fact[m] /
                                      (com_fact[o] * com_fact[nb] * com_fact[m - o] * com_fact[m - nb]) +
                                  0.5);
  const int N = count > INT_MAX ? 0 : static_cast<int>(count);
  NumConfig = N;
  Status(0x2106, N);
  if (N <= 1 && q.fExcitedState == 1) _Error(0x605f);
  if (N <= 0) _Error(0x6060);
  CheckCIMemory(2, m, N, T, kSource);

  const auto M = static_cast<size_t>(m), n = static_cast<size_t>(N);
  LoadActiveOrbitals(eig, C, NO, o, v, T);
  ReferenceOccupations(o, m, NO, NC, q.nMultiplicity, q.fExcitedState);
  FillIntegralCache(m, g, true, kSource);
  BareEnergies(m);

  // Configuration a * nBeta + b: alpha pattern a, beta pattern b.
  const int nAlpha = static_cast<int>(Binomial(m, CINa)), nBeta = static_cast<int>(Binomial(m, CINb));
  std::vector<int32_t> alpha, beta;
  int rows = 0;
  Permutation(beta, CINb, m, &rows);
  if (rows != nBeta) _Error(0x6057);
  Permutation(alpha, CINa, m, &rows);
  if (rows != nAlpha) _Error(0x6058);
  CIAllocate(CImicroa, n * M, 0, kSource);
  CIAllocate(CImicrob, n * M, 0, kSource);
  for (int a = 0; a < nAlpha; ++a)
    for (int b = 0; b < nBeta; ++b) {
      const size_t t = static_cast<size_t>(a) * nBeta + b;
      std::copy_n(&alpha[a * M], M, &CImicroa[t * M]);
      std::copy_n(&beta[b * M], M, &CImicrob[t * M]);
    }
  CIAllocate(CIDiagon, n, 0.0, kSource);
  CIAllocate(CISpin, n, 0.0, kSource);
  DiagonalElements(N, m);
  if (q.PrintLevel == 5 || q.PrintLevel == 7 || q.PrintLevel == 8) PrintCIMicroStates(m, N, NO, o);
  tmptask(NumConfig);  // the node's share of the configurations: all of them
  SpinPartners(N, m);
  if (ComputeInfo.nCalType == 0) Status(0x2103);
  CIAllocate(CIMatrix, n * n, 0.0, kSource);
  CIAllocate(CIVector, n * n, 0.0, kSource);
  AssembleCIMatrix(N, m);
  if (ComputeInfo.nCalType == 0) Status(0x2104);
  DiagonaliseCIBySpin(N, m, T, kSource);

  std::vector<double> s2(n), spin(n);
  for (size_t k = 0; k < n; ++k) {
    s2[k] = StateSpinSquared(&CIVector[k * n], N);
    spin[k] = SpinFromSquared(s2[k]);
  }
  CIAllocate(CIeigmap, n, 0, kSource);
  sorteign(CIEigenv.data(), s2.data(), spin.data(), CIeigmap.data(), N);
  if (q.PrintLevel == 6 || q.PrintLevel == 7 || q.PrintLevel == 8) PrintCIStates(N);

  int matches = 0, state = -1;
  for (int k = 0; k < N && state < 0; ++k) {
    if (std::fabs(s2[k] - target) >= 0.05) continue;
    if (++matches == 1 && wanted == 2) *outGround = CIEigenv[k];
    if (matches == wanted) state = k;
  }
  if (state < 0) _Error(0x6061);
  *outState = CIEigenv[state];

  if (fLogging > 0) {
    const double factor = KcalPerUnit(extra->method), Escf = Eel + Enuc;
    const int shown = std::min(N, 20);
    Log(0x8200);
    Log(0x8210, shown);
    Log(0x81d0);
    Log(0x8220);
    for (int k = 0; k < shown; ++k)
      Log(0x8300, k + 1, (CIEigenv[k] + Escf) * factor, (CIEigenv[k] - CIEigenv[0]) * factor, s2[k], spin[k]);
    Log(0x81d0);
  }
  LogPrint("");

  const std::vector<double> c(CIVector.begin() + static_cast<ptrdiff_t>(CIeigmap[state] * n),
                              CIVector.begin() + static_cast<ptrdiff_t>((CIeigmap[state] + 1) * n));
  CISpinDensitiesToAtoms(c.data(), N, m);
  KeepCIStateDensities(c.data(), N, m, NO, o);
  guard.Restore();
  orbtask();
  TotalDensityCICorrect(c.data(), HFVector.data(), m, N, T, NO - o);
  ResetCIState();
  ResetCIIntegralState();
}

int TotalDensityCICorrect(const double *c, const double *H, int m, int N, int T, int firstActive) {
  const auto M = static_cast<size_t>(m), Tn = static_cast<size_t>(T);
  std::vector<double> D, X;
  CIAllocate(D, M * M, 0.0, "correctp");
  CIAllocate(X, M * Tn, 0.0, "correctp");
  {
    std::vector<double> alpha(M * M), beta(M * M);
    CIStateSpinDensities(c, N, m, alpha.data(), beta.data());
    for (size_t k = 0; k < M * M; ++k) D[k] = alpha[k] + beta[k];
    for (size_t r = 0; r < M; ++r) D[r * M + r] -= 2 * CIocup[r];
  }

  for (size_t mu = 0; mu < Tn; ++mu)
    for (size_t h = 0; h < M; ++h) {
      const double Hm = H[h * Tn + mu];
      if (Hm == 0.0) continue;
      for (size_t p = 0; p < M; ++p) X[mu * M + p] += Hm * D[h * M + p];
    }
  const int first = task->icolbegin - 1;
  const auto L = static_cast<size_t>(LocalOrbitals);
  for (size_t r = 0; r < L; ++r) {
    const size_t mu = static_cast<size_t>(first) + r;
    double *row = &ptot[r * Tn];
    for (size_t h = 0; h < M; ++h) {
      const double x = X[mu * M + h];
      const double *Hh = H + h * Tn;
      for (size_t nu = 0; nu < Tn; ++nu) row[nu] += x * Hh[nu];
    }
  }

  NaturalOrbitals(H, m, T, firstActive);

  // Spin density of the active orbitals in the CI state.
  std::vector<double> spin(M, 0.0);
  for (int i = 0; i < N; ++i)
    for (size_t h = 0; h < M; ++h) spin[h] += c[i] * c[i] * (CImicroa[i * M + h] - CImicrob[i * M + h]);
  if (pb.size() < L * Tn) pb.resize(L * Tn);
  for (size_t r = 0; r < L; ++r) {
    const size_t mu = static_cast<size_t>(first) + r;
    double *row = &pb[r * Tn];
    std::fill_n(row, Tn, 0.0);
    for (size_t h = 0; h < M; ++h) {
      const double f = spin[h] * H[h * Tn + mu];
      if (f == 0.0) continue;
      for (size_t nu = 0; nu < Tn; ++nu) row[nu] += f * H[h * Tn + nu];
    }
  }
  return LocalOrbitals;
}

void InstallCI() {
  gScfSeams.SinglyExcitedCI = SinglyExcitedCIRun;
  gScfSeams.MicrostateCI = MicrostateCIRun;
}
