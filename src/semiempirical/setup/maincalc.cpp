/*
 * Runs the set-up steps in dependency order and sizes the shared job arrays that the later stages
 * work in. Parameters come first, then the hybrid constants, then molein and orbtask, after which
 * the orbital counts are read and nearly all the storage is allocated from them. The method code
 * selects the layout of the two-electron store, while nHFMethod, the accelerator and the CI
 * setting decide which optional matrices exist. Results are left in globals, so the calls cannot
 * be reordered freely.
 */
#include "semiempirical/setup/maincalc.hpp"

#include <algorithm>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

// A size that the 32-bit size globals cannot hold is a molecule too large for memory.
int32_t Size32(long long v) {
  // The test works on the 64-bit value, before narrowing: 50000 x 50000 = 2500000000 entries would
  // wrap in 32 bits but is caught here.
  if (v < 0 || v > 0x7fffffffLL) _Error(kEmdSetupMemory);
  return static_cast<int32_t>(v);
}

// Method codes whose derived NDDO/d parameters the edition builds.
bool DerivesNddoParams(int code) {
  // MINDO/3 (code 3) is absent although it shares the NDDO family's storage branch in maincalc.
  return IsNdoEdition() ? (code == 4 || code == 5 || code == 6 || code == 7 || code == 10) : code == 5;
}

}  // namespace

long long NddoCoulombBufferSize(long long S, long long n, long long c) {
  // A single atom forms no pairs, so a fixed small store is enough.
  if (S <= 1) return 100;
  const long long h = S - n - c;
  // With c = 0 this equals the block count below: S = 3, n = 1 gives h = 2 and 2 + 20 * 2 = 42
  // both ways. With d atoms the two differ, hence the maximum.
  const long long formula = 2025 * c * (c - 1) + 100 * n * (n - 1) + 900 * c * n + h * (h - 1) + (20 * n + 90 * c) * h;
  // The blocks themselves: 45, 10 or 1 distributions per atom, one block per ordered pair.
  const long long a = n - c, H = S - n;
  // Products such as c * (c - 1) already count both orders of a pair; the mixed terms carry the
  // factor two themselves, as in 2 * 45 * 10 = 900.
  const long long blocks = 2025 * c * (c - 1) + 100 * a * (a - 1) + 900 * a * c + 90 * c * H + 20 * a * H + H * (H - 1);
  return std::max(formula, blocks);
}

int maincalc() {
  szErrorFileGlobal = "maincalc";
  if (debug > 0) DebugPrint("Im at start of maincalc");
  const int code = extra->method;
  // Must precede molein, because the derivation can raise orbital counts in com_natorb. A failure
  // only warns and the set-up continues.
  if (DerivesNddoParams(code) && NDDODeriveParams() == 0) WarningPrint("Error in loading nddo/d parameters!");
  if (IsPelmoEdition()) {
    if (code == 1 || code == 2) ReadParameters();
    else ReadRM1Parameters();
  }
  szErrorFileGlobal = "maincalc";
  const long long S = SelectedAtoms;
  const long long hybridEntries = IsNdoEdition() ? 210 : S;
  // Both vectors need their size before HybridizationParams, which fills existing entries and
  // never grows them.
  AllocJobArray(HybridParam->sp, hybridEntries);
  AllocJobArray(HybridParam->pd, hybridEntries);
  HybridizationParams();
  if (IsNdoEdition() && debug > 0) DebugPrint("After HybridizationParams");

  AllocJobArray(molorb->icolb, S);
  AllocJobArray(molorb->icolsp, S);
  AllocJobArray(molorb->icole, S);
  molein();
  orbtask();
  if (IsNdoEdition() && debug > 0) DebugPrint("After orbtask");
  szErrorFileGlobal = "maincalc";

  // Copied only after molein and orbtask, and as 64-bit values so that products like V * T are
  // formed without 32-bit overflow.
  const long long T = TotalOrbitals, L = LocalOrbitals, V = myjob->vaoff, A = MaxLocalAtoms, N = natoms;
  for (std::vector<double> *v : {&mua, &mud, &cd1, &cd2, &vsip, &orbocy}) AllocJobArray(*v, T);
  for (std::vector<int32_t> *v : {&nc, &orbtyp, &OwnerAtom}) AllocJobArray(*v, T);

  const int32_t hf = QuantumInfo.nHFMethod;
  if (hf == 0) ResultBuffer = Size32(T);
  else if (hf == 1 || (hf == 2 && IsNdoEdition())) ResultBuffer = Size32(2 * T);
  OrbitalResults &r = *MAOResults;
  AllocJobArray(r.eigenvalues, ResultBuffer);
  AllocJobArray(r.occupancies, ResultBuffer);
  AllocJobArray(r.order, ResultBuffer);
  AllocJobArray(r.populations, ResultBuffer);
  AllocJobArray(r.labels, ResultBuffer);
  AllocJobArray(r.symnumbers, ResultBuffer);

  const bool nddo = InMask(NddoFamilyMask(), code);
  const bool gamma = InMask(kGammaFamilyMask, code);
  if (nddo) {
    CoulombBuffer = Size32(NddoCoulombBufferSize(S, molorb->nheavy, molorb->ndheavy));
    IndexBuffer = Size32(A * S);
    AllocJobArray(spCharge, A);
    AllocJobArray(dCharge, A);
    AllocJobArray(indexg, IndexBuffer);
  } else if (gamma) {
    AllocJobArray(hdiag, L);
    IndexBuffer = 0;
    // One value per pair of a local orbital and any orbital, so no index table is needed.
    CoulombBuffer = Size32(T * L);
  }

  const bool uhf = hf == 1;
  AllocJobArray(g, CoulombBuffer);
  AllocJobArray(fa, V * T);
  AllocJobArray(ca, V * T);
  AllocJobArray(eigena, T);
  AllocJobArray(seigena, T);
  // The occupied-empty block of the pseudo-diagonalisation: at most T/2 x (T - T/2) values.
  AllocJobArray(fockov, std::min(V * T, (T / 2) * (T - T / 2)));
  if (uhf) {
    AllocJobArray(fb, V * T);
    AllocJobArray(cb, V * T);
    AllocJobArray(eigenb, T);
    AllocJobArray(seigenb, T);
  }
  // A node without orbitals skips the density and DIIS arrays.
  if (L != 0) {
    const bool diis = QuantumInfo.fAccelerator == 1;
    for (std::vector<double> *v : {&s, &pa, &ptot, &paold1}) AllocJobArray(*v, L * T);
    AllocJobArray(paold2, L);
    AllocJobArray(fockvo, T);
    // The DIIS stores keep five Fock and five error matrices as packed triangles.
    const long long packed = 5 * (T * (T + 1) / 2);
    // For T = 6 a triangle has 21 values, so each store takes 105 doubles.
    if (diis) {
      AllocJobArray(fppfa, packed);
      AllocJobArray(focka, packed);
    }
    if (uhf) {
      AllocJobArray(pb, L * T);
      AllocJobArray(pbold1, L * T);
      AllocJobArray(pbold2, L);
      if (diis) {
        AllocJobArray(fppfb, packed);
        AllocJobArray(fockb, packed);
      }
    } else if (QuantumInfo.nCIMethod != 0) {
      // An RHF job with a CI needs this second matrix too, but not the older beta copies.
      AllocJobArray(pb, L * T);
    }
  }

  const long long ML = MaxLocalOrbitals;
  // Half the columns, rounded up, because each slab element is counted as 16 bytes, or two
  // doubles: ML = 7 gives 4 * T.
  const long long slab = (ML / 2 + ML % 2) * T;
  // The extra 1 is the 16-byte header. T = 12, ML = 7 and A = 3 give 16 * (48 + 3 + 1) = 832
  // bytes.
  if (nddo) BufferSize = Size32(16 * (slab + A + 1));
  else if (gamma) BufferSize = Size32(std::max(16 * (slab + 1), 64LL));
  // Only the Fock build of the NDDO family and MINDO/3 fills the exchange buffer, which it holds
  // in the SCF's scratch; the gamma family's size is kept for the checks of its gradient.
  AllocJobArray(datom, N * 3);
  for (std::vector<double> *v : {&w0, &w1, &w2, &w3, &w4}) AllocJobArray(*v, T);

  // Copied after molein, so the gamma family's coordinates are already in bohr.
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    datom[3 * static_cast<size_t>(i)] = a.x;
    datom[3 * static_cast<size_t>(i) + 1] = a.y;
    datom[3 * static_cast<size_t>(i) + 2] = a.z;
  }
  fillorbs();
  fPreviousLocalOrbitals = LocalOrbitals;
  return LocalOrbitals;
}
