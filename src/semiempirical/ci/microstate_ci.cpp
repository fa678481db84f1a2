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
  TotalDensityCICorrect(c.data(), HFVector.data(), m, N, T);
  ResetCIState();
  ResetCIIntegralState();
}

int TotalDensityCICorrect(const double *c, const double *H, int m, int N, int T) {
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

  // Natural orbitals of the corrected density.
  std::copy_n(ptot.begin(), L * Tn, fa.begin());
  std::fill_n(ca.begin(), L * Tn, 0.0);
  for (size_t r = 0; r < L; ++r) ca[r * Tn + first + r] = 1.0;
  std::vector<double> occupation(Tn);
  diagonal(fa.data(), ca.data(), occupation.data(), T, 1);
  std::vector<int32_t> &order = MAOResults->order;
  if (order.size() < Tn) order.resize(Tn);
  if (orbocy.size() < Tn) orbocy.resize(Tn);
  for (size_t k = 0; k < Tn; ++k) {
    order[k] = static_cast<int32_t>(k);
    orbocy[k] = occupation[k];
  }
  for (size_t k = 0; k < Tn; ++k)
    for (size_t l = k + 1; l < Tn; ++l)
      if (occupation[l] > occupation[k]) {
        std::swap(occupation[l], occupation[k]);
        std::swap(order[l], order[k]);
      }
  std::vector<double> &occ = MAOResults->occupancies;
  if (occ.size() < Tn) occ.resize(Tn);
  std::copy_n(occupation.begin(), Tn, occ.begin());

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
