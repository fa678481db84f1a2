// Phase 4 of the molecule set-up: electrons, occupations, CI size, reports and run flags.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/ci/ci_limits.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "semiempirical/setup/slater_condon.hpp"

namespace {

// Per multiplicity 1 to 7: parity error, state log line, singly occupied levels (RHF), and how
// far the UHF beta count is lowered. The PELMO edition ends at the sextet.
struct Spin {
  EMD parity;
  EMD state;
  int open;
  int betaDrop;
};
constexpr Spin kSpins[7] = {{0x6037, 0x30a0, 0, 0}, {0x6038, 0x30b0, 1, 0}, {0x6039, 0x30c0, 2, 1},
                            {0x603a, 0x30d0, 3, 1}, {0x603b, 0x30e0, 4, 2}, {0x603c, 0x30f0, 5, 2},
                            {0x6046, 0x30f1, 6, 3}};

// The spin table row of the multiplicity after its parity test (odd multiplicity: even count).
const Spin &SpinOf(int32_t multiplicity, int32_t electrons) {
  if (multiplicity < 1 || multiplicity > (IsNdoEdition() ? 7 : 6)) _Error(0x603d);
  const Spin &s = kSpins[multiplicity - 1];
  if ((electrons % 2 == 0) != (multiplicity % 2 == 1)) _Error(s.parity);
  return s;
}

double Fact24(int j) { return Factorial(j > 24 ? 24 : j); }

// n over k in floating point.
double Binomial(int n, int k) {
  double r = 1.0;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

// Start-banner id of a method code (0 when the edition has none for it).
EMD BannerId(int code) {
  if (IsPelmoEdition()) return code >= 1 && code <= 9 ? static_cast<EMD>(0x2000 + code - 1) : 0;
  static const EMD kNdo[] = {0, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2009, 0x2005, 0x2006, 0x2007, 0x2008};
  return code >= 1 && code <= 10 ? kNdo[code] : 0;
}

void Unrestricted(int32_t N, int32_t T) {
  const QuantumInfoRecord &q = QuantumInfo;
  if (q.fExcitedState == 1) _Error(0x6034);
  if (q.nCIMethod != 0) _Error(0x6035);
  Log(0x3070);
  CIOption = 0;
  molorb->rOpenShellOccupancy = 1.0;
  int32_t beta = N / 2;
  const Spin &s = SpinOf(q.nMultiplicity, N);
  Log(s.state);
  Log(0x3090, N);
  beta -= s.betaDrop;
  const int32_t alpha = N - beta;
  if (alpha > T) _Error(0x603f, "Alpha");
  if (beta > T) _Error(0x603f, "Beta");
  Log(0x3100, alpha, beta);
  NumAlphaElecs = alpha;
  NumBetaElecs = beta;
}

void Restricted(int32_t N, int32_t T) {
  const QuantumInfoRecord &q = QuantumInfo;
  Log(0x3080);
  CIOption = q.nCIMethod == 0 ? 0 : 1;
  const bool excited = q.fExcitedState == 1;
  int u;
  if (excited) {
    if (q.nMultiplicity != 1) _Error(0x603d);
    if (N % 2 != 0) _Error(0x6037);
    Log(0x3110);
    u = 2;
  } else {
    const Spin &s = SpinOf(q.nMultiplicity, N);
    Log(s.state);
    u = s.open;
  }
  if (CIOption) Log(0x3170);
  else if (excited || q.nMultiplicity != 1) Log(0x3180);
  Log(0x3090, N);
  NumClosedShell = N / 2;
  NumOpenShell = N % 2;
  if (u != 0) {
    NumClosedShell -= u / 2;
    NumOpenShell = u;
    molorb->rOpenShellOccupancy = 1.0;
  }
  if (NumClosedShell < 0) _Error(0x6041);
  if (NumClosedShell + NumOpenShell > T) _Error(0x6042);
  Log(0x3190, NumClosedShell);
  if (NumOpenShell != 0) Log(0x31a0, NumOpenShell);
  NumOpenShell += NumClosedShell;
  const int32_t type = ComputeInfo.nCalType;
  if (q.nCIMethod != 0 && (type == 2 || type == 7 || type == 8)) _Error(0x6044);
  if (type == 4 && q.nCIMethod != 0) _Error(0x6045);
  if (type == 1 && NumOpenShell != NumClosedShell) Warning(0x5050);
}

void SizeCI(int32_t T) {
  QuantumInfoRecord &q = QuantumInfo;
  if (q.nCIMethod == 0) return;
  const bool excitedSinglet = q.nMultiplicity == 1 && q.fExcitedState == 1;
  // Only the window and the counts choose the orbitals; the CI would read any other value as
  // counts that were never checked.
  if (q.nCIOrbitalCriterion != 0 && q.nCIOrbitalCriterion != 1) {
    FormatTo(debugbuff, sizeof debugbuff, kCICriterionText, q.nCIOrbitalCriterion);
    StopWithText(kEmdCIActiveSpace, debugbuff);
  }
  if (q.nCIOrbitalCriterion == 1) {
    const int32_t o = q.nCIOccupied, v = q.nCIUnoccupied;
    const int32_t u = NumOpenShell - NumClosedShell;
    if (o < 1) _Error(0x6050);
    if (v < 0) _Error(0x6052);
    const int32_t H = NumOpenShell;
    if (o > (excitedSinglet ? H - 1 : H)) _Error(0x6051);
    if (v > (excitedSinglet ? T - H + 1 : T - H)) _Error(0x6053);
    // The occupied CI orbitals must hold the singly occupied levels (the next-lowest singlet's
    // singly excited CI counts its configurations from the closed shell).
    if (o < u && !(q.nCIMethod == 1 && excitedSinglet)) {
      FormatTo(debugbuff, sizeof debugbuff,
               "The number of occupied orbitals in CI calculations can not be less than the number of singly occupied levels (%ld).", u);
      ErrorPrint(debugbuff);
      SetErrorMessage(0);
      _Error(kEmdCIActiveSpace);
    }
    // From here o + v <= T.
    const int64_t m = int64_t{o} + v;
    // NumConfig as reported, and the count the CI will form (for the next-lowest singlet the
    // microstate CI has as many beta as alpha electrons).
    double count, formed;
    if (q.nCIMethod == 1) {
      const double oo = o, vv = v, uu = u;
      count = formed = excitedSinglet ? 2 * oo * vv + 1 : (oo - uu) * (vv + uu) + oo * vv + 1;
    } else {
      // Alpha strings times beta strings. The factorial table ends at 24!: beyond it the
      // binomials are formed directly.
      const int n = static_cast<int>(m), b = o - u;
      if (n <= 24) count = std::floor(Fact24(n) * Fact24(n) / (Fact24(n - b) * Fact24(b) * Fact24(n - o) * Fact24(o)) + 0.5);
      else count = std::floor(Binomial(n, o) * Binomial(n, b) + 0.5);
      formed = excitedSinglet ? std::floor(Binomial(n, o) * Binomial(n, o) + 0.5) : count;
    }
    // A CI whose cache and matrices no memory holds is refused before anything is allocated;
    // counts beyond 2^53 are far beyond it and never converted.
    const double larger = std::max(count, formed);
    if (!(larger <= 0x1p53) || !CIFitsInMemory(q.nCIMethod, m, static_cast<int64_t>(larger), T)) {
      const uint64_t bytes = larger <= 0x1p53 ? CIMemoryBytes(q.nCIMethod, m, static_cast<int64_t>(larger), T)
                                              : std::numeric_limits<uint64_t>::max();
      FormatTo(debugbuff, sizeof debugbuff, kCIBudgetText, larger, m, MiBOf(bytes), MiBOf(kCIMemoryBudget));
      StopWithText(kEmdSetupMemory, debugbuff);
    }
    NumConfig = static_cast<int32_t>(count);
    Log(0x8000, o, v);
    if (NumConfig > 200) Warning(0x5090);
  } else {
    if (q.nCIMethod == 2) _Error(0x6054);
    if (!(q.rCIMaxExcitation >= 0) || !std::isfinite(q.rCIMaxExcitation)) _Error(0x6055);
    // The window is measured from the highest occupied level: without an electron there is none.
    if (NumOpenShell < 1) _Error(0x6051);
    Log(0x8010, q.rCIMaxExcitation);
    q.rCIMaxExcitation *= 23.061;
  }
}

}  // namespace

void CountElectrons(double coreSum) {
  const QuantumInfoRecord &q = QuantumInfo;
  const int code = extra->method;
  const int32_t T = TotalOrbitals;
  NumElecs = static_cast<int32_t>(coreSum) - q.nTotalCharge;
  NumAlphaElecs = NumBetaElecs = NumOpenShell = NumClosedShell = 0;
  const int32_t N = NumElecs;
  if (N < 0) _Error(0x6030);
  if (N + 1 < q.nMultiplicity) _Error(0x6031);
  if ((N + 1) / 2 > T) _Error(0x6032);
  // A quantum region without orbitals has nothing to compute.
  if (T == 0) _Error(natoms == SelectedAtoms ? 0x605d : 0x605e);
  if (SelectedAtoms == 1 && ComputeInfo.nCalType == 4) _Error(0x6033);
  if (q.nHFMethod == 1) Unrestricted(N, T);
  else Restricted(N, T);
  Log(0x31c0, q.nTotalCharge, T);
  if (q.rFieldStrength1 != 0) {
    static const char *const kAxis[] = {"X", "Y", "Z"};
    const int axis = q.nFieldAxis1;
    Log(0xff13, q.rFieldStrength1, axis >= 0 && axis <= 2 ? kAxis[axis] : "");
  }
  OrbitalMap &m = *molorb;
  m.nOccupiedAlpha = NumAlphaElecs + NumOpenShell;
  m.nDoubleAlpha = NumClosedShell;
  m.nOccupiedBeta = NumBetaElecs + NumOpenShell;
  m.nDoubleBeta = 0;
  SizeCI(T);
  if (MyNode == 0 && BannerId(code) != 0) {
    Status(BannerId(code), kArch, kVersion, T);
    if (IsNdoEdition() && fLogging > 0) LogPrint("");
  }
  if (InMask(NddoFamilyMask(), code)) {
    const double a = m.nOccupiedAlpha, b = m.nOccupiedBeta;
    if (a + b == 0) {
      m.rAlphaFraction = m.rBetaFraction = 0.0;
      m.rSpinFactor = 1.0;
    } else {
      m.rAlphaFraction = a / (a + b);
      if (m.rAlphaFraction < 1e-6) m.rAlphaFraction = 0.5;
      m.rBetaFraction = 1.0 - m.rAlphaFraction;
      if (m.rBetaFraction < 1e-6) m.rBetaFraction = 0.5;
      m.rSpinFactor = q.nHFMethod == 1 && a == b ? 1.1 : 1.0;
    }
  }
  NumScfIter = -1;
  FinalOutput = ComputeInfo.nCalType == 0 || ComputeInfo.nCalType == 4 ? 1 : 0;
  ClearJobResults();
  if (debug > 0) {
    FormatTo(debugbuff, sizeof debugbuff, "Number of Real Atoms = %ld\nNumber of d Orbitals = %ld\nNumber of Total Atoms = %ld",
             SelectedAtoms, IsNdoEdition() ? m.ndheavy : 5 * m.ndheavy, natoms);
    DebugPrint(debugbuff);
  }
}
