// Singly excited CI after a restricted SCF and the UV spectrum of its states.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "lib/util/error.hpp"
#include "semiempirical/ci/ci_determinants.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/ci/ci_state_density.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/ci_window.hpp"
#include "semiempirical/scf/eigensolver.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/node_work.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr const char *kSource = "singexci";
constexpr EMD kEmdSpinMemory = 0x6000;
constexpr EMD kEmdNoSuchState = 0x6061;

void SetRow(int32_t *row, int m, int filled) {
  for (int k = 0; k < m; ++k) row[k] = k < filled ? 1 : 0;
}

void Report(int N, const std::vector<double> &reference, int NO, int o, int m) {
  Log(0x8040);
  Log(0x8050);
  Log(0x81d0);
  // Excitations are described relative to determinant 0, which makes sense only if the reference
  // state is almost purely that determinant, so mixed references get no breakdown.
  const bool detail = std::fabs(reference[0] - 1.0) <= 1e-7;
  const auto M = static_cast<size_t>(m);
  const auto n = static_cast<size_t>(N);
  for (int u = 0; u < N; ++u) {
    const UVStateRecord &r = UVResults[u];
    if (u == 0) {
      Log(0x8100, 0, r.rWavelength, 1, r.rSpin, r.rTotalDipole);
      Log(0x8110, r.rDipoleX, r.rDipoleY, r.rDipoleZ);
    } else {
      Log(0x8120, u, r.rWavelength, "nm", r.rWavelength != 0.0 ? 1e7 / r.rWavelength : 0.0, "1/cm");
      Log(0x8180, 1, u + 1, r.rSpin, r.rTotalDipole, r.rOscillatorStrength);
      Log(0x8110, r.rDipoleX, r.rDipoleY, r.rDipoleZ);
      Log(0x8130, r.rTransitionDipoleX, r.rTransitionDipoleY, r.rTransitionDipoleZ);
      if (detail) {
        const double *c = &CIVector[static_cast<size_t>(r.nCIRoot) * n];
        for (int spin = 0; spin < 2; ++spin) {
          Log(spin == 0 ? 0x8140 : 0x8150);
          const std::vector<int32_t> &rows = spin == 0 ? CImicroa : CImicrob;
          for (int w = 0; w < N; ++w) {
            // The cutoff is the square root of 0.1: only determinants with a weight c^2 above
            // about 10 % are listed.
            if (std::fabs(c[w]) <= 0.316228) continue;
            int from = 0, to = 0;
            for (int k = 0; k < m; ++k) {
              // Row 0 is the reference determinant. Against 1 1 0 0 the row 1 0 1 0 gives from = 2
              // and to = 3; a determinant unchanged in this spin leaves both at 0 and is not
              // logged.
              const int diff = rows[w * M + k] - rows[k];
              if (diff < 0) from = k + 1;
              if (diff > 0) to = k + 1;
            }
            // Adding NO - o, the number of orbitals below the active space, turns an active
            // position into an orbital number: with NO = 10 and o = 4, position 5 is orbital 11.
            if (from && to) Log(0x8160, NO - o + from, NO - o + to, c[w]);
          }
        }
      }
    }
    if (fLogging > 0) LogPrint("");
  }
  Log(0x81d0);
}

}  // namespace

// Selects the active space, forms the reference and its single excitations, completes their spin
// sets, then builds and diagonalises the CI matrix. The states give *outState, *outGround, the UV
// records and the stored densities. The steps share data through globals such as CImicroa,
// CIMatrix and CIVector, so their order matters.
void SinglyExcitedCIRun(double *eig, double *seig, double *C, double *g, int32_t *, double Eel, double Enuc,
                        double *outState, double *outGround, int) {
  const int T = TotalOrbitals;
  const int method = extra->method;
  const QuantumInfoRecord &q = QuantumInfo;
  if (debug) DebugPrint("Got in Configuration Interaction");
  *outGround = *outState = 0;
  szErrorFileGlobal = kSource;

  const double target = TargetSpinSquared(q.nMultiplicity);
  const bool nextSinglet = q.nMultiplicity == 1 && q.fExcitedState == 1;
  CIShellCountsGuard guard;
  // Alpha is filled up to NumOpenShell and beta up to NumClosedShell, so this moves one electron
  // from alpha to beta: counts of 11 and 9 become 10 and 10, a closed-shell reference for the
  // excited singlet.
  if (nextSinglet) {
    NumOpenShell -= 1;
    NumClosedShell += 1;
  }
  const int NO = NumOpenShell, NC = NumClosedShell;
  const double kcal = KcalPerUnit(method);
  const bool gamma = IsGammaFamily(method);
  // Gamma-family energies are in hartree and the others in eV, hence the two sets of factors to eV
  // and to cm^-1.
  const double evPerUnit = gamma ? 27.211396 : 1.0, cmPerUnit = gamma ? 219470.0 : 8066.0;

  // Active space.
  int o, v;
  const int criterion = q.nCIOrbitalCriterion;
  if (criterion != 0 && criterion != 1) RefuseCICriterion(criterion);
  const bool window = criterion == 0;
  const double W = q.rCIMaxExcitation / kcal;
  if (window) {
    if (NO < 1) _Error(0x6051);
    const CIWindowCounts counts = WindowActiveCounts(seig, NC, NO, T, W);
    o = counts.occupied;
    v = counts.unoccupied;
    QuantumInfo.nCIOccupied = o;
    QuantumInfo.nCIUnoccupied = v;
  } else {
    CheckActiveCounts(q.nCIOccupied, q.nCIUnoccupied, NO, T);
    o = q.nCIOccupied;
    v = q.nCIUnoccupied;
  }
  const int m = o + v;
  if (nextSinglet && v == 0) _Error(kEmdNoSuchState);
  ReferenceOccupations(o, m, NO, NC, q.nMultiplicity, q.fExcitedState);
  const int Na = CINa, Nb = CINb;

  // Configurations: the reference, then alpha and beta single excitations within the space
  // (inside the window under the energy criterion). Counted by the same test that forms them,
  // and refused when the run would not fit in memory before anything is formed.
  auto allowed = [&](int occupiedTop, int i, int j) {
    // i counts down from the highest occupied orbital and j up from the lowest empty one. With
    // occupiedTop = 5, i = j = 0 compares seig[5] with seig[4]; without a window every pair
    // passes.
    return !window || seig[occupiedTop + j] - seig[occupiedTop - 1 - i] <= W;
  };
  // Visits alpha excitations, then beta, in a fixed order, so the counting and filling passes
  // agree. With Na = Nb = 2, m = 4 and no window each spin gives 2 * 2 = 4, and count becomes 1 +
  // 8 = 9.
  auto forEachExcitation = [&](auto &&visit) {
    for (int spin = 0; spin < 2; ++spin) {
      const int Ns = spin == 0 ? Na : Nb, top = spin == 0 ? NO : NC;
      for (int i = 0; i < Ns; ++i)
        for (int j = 0; j < m - Ns; ++j)
          if (allowed(top, i, j)) visit(spin, Ns - 1 - i, Ns + j);
    }
  };
  int64_t count = 1;
  forEachExcitation([&](int, int, int) { ++count; });
  CheckCIMemory(1, m, count, T, kSource);
  const auto M = static_cast<size_t>(m);
  std::vector<int32_t> rowsA, rowsB;
  CIAllocate(rowsA, static_cast<size_t>(count) * M, 0, kSource);
  CIAllocate(rowsB, static_cast<size_t>(count) * M, 0, kSource);
  for (size_t t = 0; t < static_cast<size_t>(count); ++t) {
    SetRow(&rowsA[t * M], m, Na);
    SetRow(&rowsB[t * M], m, Nb);
  }
  // Row 0 stays the unexcited reference. Each visit changes the row of one spin and leaves the
  // other spin's row as in the reference.
  size_t next = M;
  forEachExcitation([&](int spin, int emptied, int filled) {
    int32_t *row = spin == 0 ? &rowsA[next] : &rowsB[next];
    row[emptied] = 0;
    row[filled] = 1;
    next += M;
  });
  // Beside open shells, an excitation out of a doubly occupied orbital needs the determinants
  // with the other arrangements of its open-shell spins for states of pure spin: they follow the
  // single excitations.
  try {
    count += CompleteSpinSets(rowsA, rowsB, m, Na);
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = kSource;
    _Error(0x6001);
  }
  CheckCIMemory(1, m, count, T, kSource);
  const int N = static_cast<int>(count);
  NumConfig = N;
  if (ComputeInfo.nCalType == 0) Status(0x2101, N);

  const auto n = static_cast<size_t>(N);
  LoadActiveOrbitals(eig, C, NO, o, v, T);
  try {
    spinatom.assign(static_cast<size_t>(natoms), AtomSpin{});
  } catch (const std::bad_alloc &) {
    _Error(kEmdSpinMemory);
  }
  FillIntegralCache(m, g, ComputeInfo.nCalType == 0, kSource);
  if (debug) {
    DebugPrint("Two-Electron J- and K-Integrals");
    for (int u = 0; u < m; ++u)
      for (int w = 0; w <= u; ++w)
        for (int d = 0; d < m; ++d)
          for (int l = 0; l <= d; ++l) {
            FormatTo(debugbuff, sizeof debugbuff, "J(%d %d %d %d) = %13.7f", u + 1, w + 1, d + 1, l + 1,
                     CIInt(u, w, d, l));
            LogPrint(debugbuff);
          }
  }
  CIAllocate(UVResults, n, UVStateRecord{}, kSource);
  std::vector<double> dix, diy, diz;
  CIAllocate(dix, n * n, 0.0, kSource);
  CIAllocate(diy, n * n, 0.0, kSource);
  CIAllocate(diz, n * n, 0.0, kSource);
  CIAllocate(CIMatrix, n * n, 0.0, kSource);
  CIAllocate(CIVector, n * n, 0.0, kSource);
  BareEnergies(m);
  if (debug) {
    DebugPrint("Eigenvalues After Removal of Inter-Electronic Interactions");
    for (int u = 0; u < m; ++u) {
      FormatTo(debugbuff, sizeof debugbuff, "Orbital = %4d   Eigenvalue=%13.8f", u, HFEigen[u]);
      LogPrint(debugbuff);
    }
    FormatTo(debugbuff, sizeof debugbuff, "Ground State Energy = %13.8f", CIEref);
    DebugPrint(debugbuff);
  }

  CImicroa = std::move(rowsA);
  CImicrob = std::move(rowsB);
  CIAllocate(CIDiagon, n, 0.0, kSource);
  CIAllocate(CISpin, n, 0.0, kSource);
  DiagonalElements(N, m);
  if (q.PrintLevel == 6 || q.PrintLevel == 8) PrintCIMicroStates(m, N, NO, o);
  double core[3], frozen[3];
  TwoSlaterExpect(eig, seig, C, HFVector.data(), CImicroa.data(), CImicrob.data(), m, N, dix.data(), diy.data(),
                  diz.data(), T, NO, o, core, frozen);

  tmptask(NumConfig);  // the node's share of the configurations: all of them
  SpinPartners(N, m);
  if (ComputeInfo.nCalType == 0) Status(0x2103);
  AssembleCIMatrix(N, m);
  if (debug) {
    DebugPrint("Configuration Interaction Matrix");
    PrintMatrix(CIMatrix.data(), N, myjob->m);
  }
  if (ComputeInfo.nCalType == 0) Status(0x2104);
  // Solving by spin reuses the storage of CIMatrix for eigenvectors, so the matrix has to be
  // printed before this call.
  DiagonaliseCIBySpin(N, m, T, kSource);
  if (ComputeInfo.nCalType == 0) Status(0x2105);

  std::vector<double> s2(n), spin(n);
  for (size_t k = 0; k < n; ++k) {
    s2[k] = StateSpinSquared(&CIVector[k * n], N);
    spin[k] = SpinFromSquared(s2[k]);
  }
  CIAllocate(CIeigmap, n, 0, kSource);
  // The spin blocks come out one after another, not in order of energy. Sorting reorders energies
  // and spins together while the vectors stay where they are; CIeigmap[k] gives the CIVector
  // column of sorted state k.
  sorteign(CIEigenv.data(), s2.data(), spin.data(), CIeigmap.data(), N);
  if (q.PrintLevel == 7 || q.PrintLevel == 8) PrintCIStates(N);

  // The reference state V and the energies for the SCF.
  int V = 0, reported = 0;
  if (q.fExcitedState == 1) {
    // The first state of the wanted spin is the ground state, the second the result. S^2 is 0 for
    // a singlet and 2 for a triplet, so 0.05 separates them: for singlet, triplet, singlet, first
    // = 0 and second = 2.
    int first = -1, second = -1;
    for (int k = 0; k < N && second < 0; ++k)
      if (std::fabs(s2[k] - target) < 0.05) (first < 0 ? first : second) = k;
    if (first >= 0) *outGround = CIEigenv[first];
    if (second < 0) _Error(kEmdNoSuchState);
    *outState = CIEigenv[second];
    V = first;
    reported = second;
  } else {
    *outState = CIEigenv[0];
  }
  // An optimisation that follows a CI root reports that root (in the order of the UV records,
  // the reference first): its energy is the energy minimised, and its densities give the gradient
  // and the spins, so that heat, gradient and geometry belong to one state.
  const int followed = q.nOptimizedState == 2 ? q.nOptimizedCIRoot : -1;
  if (followed >= 0 && followed < N) {
    // Converts a UV record number to a position in the energy order, where the reference still
    // sits at V. For V = 2, records 0, 1, 2, 3 map to 2, 0, 1, 3.
    reported = followed == 0 ? V : followed <= V ? followed - 1 : followed;
    *outState = CIEigenv[reported];
  }
  const double Escf = Eel + Enuc;
  // The column and the reference vector are fetched before the shift below, which changes what
  // CIeigmap[reported] and CIeigmap[V] refer to.
  const size_t reportedColumn = static_cast<size_t>(CIeigmap[reported]);
  std::vector<double> reference(CIVector.begin() + static_cast<ptrdiff_t>(CIeigmap[V] * n),
                                CIVector.begin() + static_cast<ptrdiff_t>((CIeigmap[V] + 1) * n));
  // Moves the reference to the front and the states below it up by one place, in all four arrays
  // alike, so that they stay in step.
  if (V > 0) {
    const double e = CIEigenv[V], x = s2[V], sv = spin[V];
    const int map = CIeigmap[V];
    for (int k = V; k > 0; --k) {
      CIEigenv[k] = CIEigenv[k - 1];
      s2[k] = s2[k - 1];
      spin[k] = spin[k - 1];
      CIeigmap[k] = CIeigmap[k - 1];
    }
    CIEigenv[0] = e;
    s2[0] = x;
    spin[0] = sv;
    CIeigmap[0] = map;
  }

  // UV records.
  DipoleElements dipoles;
  try {
    dipoles = NonZeroDipoles(dix.data(), diy.data(), diz.data(), N);
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = kSource;
    _Error(0x6001);
  }
  for (int u = 0; u < N; ++u) {
    UVStateRecord &r = UVResults[u];
    const double *c = &CIVector[static_cast<size_t>(CIeigmap[u]) * n];
    // Record 0 holds the total energy in eV. The others start as an excitation energy in cm^-1 and
    // end as a wavelength in nm: 50000 becomes 1e7 / 50000 = 200.
    double X = u == 0 ? (CIEigenv[0] + Escf) * evPerUnit : (CIEigenv[u] - CIEigenv[0]) * cmPerUnit;
    double x, y, z;
    OscillatorStrength(c, c, dipoles, N, &x, &y, &z, 0, core);
    r.rTotalDipole = std::sqrt(x * x + y * y + z * z) * 2.5416;
    r.rDipoleX = x * 2.5416;
    r.rDipoleY = y * 2.5416;
    r.rDipoleZ = z * 2.5416;
    if (u > 0) {
      OscillatorStrength(c, reference.data(), dipoles, N, &x, &y, &z, 1, core);
      // This is f = 2/3 * mu^2 * dE in atomic units, so x, y, z must not yet be in debye nor X a
      // wavelength. For mu = 0.5 and X = 43894, dE is 0.2 and f is about 0.033.
      r.rOscillatorStrength = 0.66666667 * (x * x + y * y + z * z) * X / 219470;
      r.rTransitionDipoleX = x * 2.5416;
      r.rTransitionDipoleY = y * 2.5416;
      r.rTransitionDipoleZ = z * 2.5416;
      if (X != 0.0) X = 1e7 / X;
    }
    r.nState = u;
    r.rWavelength = X;
    r.nCIRoot = CIeigmap[u];
    r.rSpin = spin[u];
  }
  if (fLogging > 0) Report(N, reference, NO, o, m);
  CISpinDensitiesToAtoms(&CIVector[reportedColumn * n], N, m);
  KeepCIStateDensities(&CIVector[reportedColumn * n], N, m, NO, o);
  if (followed >= 0 && followed < N) KeepFollowedRootDensity(&CIVector[reportedColumn * n], N, m);

  // Only the UV records, and the state energies for an optimiser that follows a state, remain.
  const bool keepEnergies = q.nOptimizedState == 2;
  // The energies are copied ahead of the resets and put back afterwards; they keep the order of
  // the UV records, reference first.
  const std::vector<double> energies = keepEnergies ? CIEigenv : std::vector<double>{};
  orbtask();
  ResetCIState();
  ResetCIIntegralState();
  if (keepEnergies) CIEigenv = energies;
}
