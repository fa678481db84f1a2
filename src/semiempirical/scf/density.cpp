/*
 * Supplies the matrices an SCF run iterates on. InitializeDensity puts a diagonal guess into the
 * slabs on the first run and hands over to ResetDensityHistory. After that, FormDensity turns the
 * orbitals and energies of one spin into P, and FormTotalDensity combines the spins and refreshes
 * the atom populations for the NDDO family. The order matters: in a restricted run
 * FormTotalDensity halves pa in place, so it may follow each FormDensity only once. The sizes, the
 * occupancy factors and the node's orbital range come from shared job state, not from the
 * arguments.
 */
#include "semiempirical/scf/density.hpp"

#include <algorithm>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/dense_kernels.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// The cast comes before the product so that it is formed in size_t and cannot overflow int for a
// large molecule.
size_t SlabSize() { return static_cast<size_t>(TotalOrbitals) * LocalOrbitals; }

// Index of the diagonal element of local column c.
size_t Diag(int c) { return static_cast<size_t>(c) * TotalOrbitals + (myjob->indexa - 1 + c); }

}  // namespace

// One running index d follows the diagonal through consecutive atoms: a step of T + 1 moves one
// column right and one row down, so with T = 6 and icolbegin = 1 it visits 0, 7, 14. Atoms with
// atnum <= 0 do not advance d, which is right only as long as they own no columns, and their
// population entries keep their old values.
void FormAtomPopulations(const double *ptot) {
  const int T = TotalOrbitals;
  size_t d = static_cast<size_t>(task->icolbegin - 1);
  for (int j = task->iatbegin; j <= task->iatend; ++j) {
    const int number = task->indexreal[j - 1];
    if (atom[number - 1].atnum <= 0) continue;
    double sp = 0.0, dd = 0.0;
    for (int o = molorb->icolb[j - 1]; o <= molorb->icolsp[j - 1]; ++o, d += T + 1) sp += ptot[d];
    // icolsp is the last s or p orbital, inclusive. Without d orbitals icole equals icolsp, the
    // loop is empty and dd stays zero.
    for (int o = molorb->icolsp[j - 1] + 1; o <= molorb->icole[j - 1]; ++o, d += T + 1) dd += ptot[d];
    spCharge[j - task->iatbegin] = sp;
    dCharge[j - task->iatbegin] = dd;
  }
}

void ResetDensityHistory(const double *pa, const double *pb, double *paold1, double *paold2, double *pbold1,
                         double *pbold2) {
  const int hf = QuantumInfo.nHFMethod;
  const size_t N = SlabSize();
  // For any other method value the history arrays are left untouched, and in a restricted run the
  // beta pointers are never used.
  if (hf != 0 && hf != 1) return;
  std::copy(pa, pa + N, paold1);
  // Only LocalOrbitals elements are cleared, one per column, whereas paold1 takes a whole slab.
  std::fill(paold2, paold2 + LocalOrbitals, 0.0);
  if (hf == 1) {
    std::copy(pb, pb + N, pbold1);
    std::fill(pbold2, pbold2 + LocalOrbitals, 0.0);
  }
}

void InitializeDensity(double *ptot, double *pa, double *pb, double *ca, double *cb, double *paold1,
                       double *paold2, double *pbold1, double *pbold2, int) {
  if (debug) DebugPrint("Get in InitializeDensity");
  const int method = extra->method;
  const int hf = QuantumInfo.nHFMethod;
  const int T = TotalOrbitals, L = LocalOrbitals;
  const size_t N = SlabSize();
  if (NumScfIter < 1 && (hf == 0 || hf == 1)) {
    const bool nddo = IsNddoFamily(method);
    const bool gamma = IsGammaFamily(method);
    if (nddo || gamma) {
      std::fill(ptot, ptot + N, 0.0);
      std::fill(pa, pa + N, 0.0);
      std::fill(ca, ca + N, 0.0);
      if (hf == 1) {
        std::fill(pb, pb + N, 0.0);
        std::fill(cb, cb + N, 0.0);
      }
      // The NDDO start alternates a spin factor from orbital to orbital.
      double f = (task->icolbegin % 2 != 0) ? molorb->rSpinFactor : 1.0 / molorb->rSpinFactor;
      // f is inverted once per column, between the alpha and the beta element, so the two spins
      // get opposite factors and the next column swaps them. With rSpinFactor = 1.2 and an odd
      // icolbegin, column 0 has alpha times 1.2 and beta times 1/1.2, and column 1 the reverse.
      // Starting from the parity of icolbegin ties the pattern to the global orbital number.
      for (int i = 0; i < L; ++i) {
        const size_t d = Diag(i);
        if (nddo) {
          ptot[d] = molorb->popinit[myjob->indexa - 1 + i];
          pa[d] = ptot[d] * molorb->rAlphaFraction * f;
          f = 1.0 / f;
          if (hf == 1) pb[d] = ptot[d] * molorb->rBetaFraction * f;
        } else {
          ptot[d] = 1.0;
          pa[d] = 0.5;
          if (hf == 1) pb[d] = 0.5;
        }
        ca[d] = 1.0;
        if (hf == 1) cb[d] = 1.0;
      }
      if (nddo) FormAtomPopulations(ptot);
    }
  }
  // Outside the first-run test on purpose of the data flow: later runs keep their densities but
  // still restart the history from them.
  ResetDensityHistory(pa, pb, paold1, paold2, pbold1, pbold2);
  if (debug) {
    DebugPrint("Initialized Total Density Matrix in InitializeDensity");
    PrintMatrix(ptot, T, L);
    DebugPrint("Initialized Eigenvectors in InitializeDensity");
    PrintMatrix(ca, T, L);
  }
}

void FormDensity(const double *energies, double *sorted, const double *C, double *P, int, int nOcc, int nDouble,
                 int offset) {
  const int T = TotalOrbitals, L = LocalOrbitals;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "nDouble = %ld, nSingle = %ld", nDouble, nOcc);
    DebugPrint(debugbuff);
  }
  const double occ = molorb->rOpenShellOccupancy;
  // 1-based level ranges [d1, d2] (doubly) and [s1, s2] (singly occupied); empty when the first
  // exceeds the last.
  int d1, d2, s1, s2;
  double c = 1.0, single = occ, b = 0.0;
  if (IsNddoFamily(extra->method)) {
    // Keeps nOcc from falling below nDouble. Otherwise the empty levels of the branch below would
    // start inside the doubly occupied ones.
    nOcc = std::max(nOcc, nDouble);
    if (nDouble != 0 && nOcc > T / 2) {
      c = -1.0;
      single = (2.0 - occ) * c;
      b = 2.0;
      d1 = nOcc + 1, d2 = T;
      s1 = nDouble + 1, s2 = nOcc;
    } else {
      d1 = 1, d2 = nDouble;
      s1 = nDouble + 1, s2 = nOcc;
    }
  } else {
    d1 = 1, d2 = nDouble;
    s1 = nDouble + 1, s2 = nOcc;
  }
  const double dbl = 2.0 * c;

  OrbitalResults &res = *MAOResults;
  // Nothing is sorted here: the energies must arrive in ascending order, because the window bounds
  // below are read from sorted by level number. The size checks skip result entries for which the
  // arrays have no room.
  for (int i = 0; i < T; ++i) {
    sorted[i] = energies[i];
    if (static_cast<size_t>(i + offset) < res.order.size()) res.order[i + offset] = i;
    if (static_cast<size_t>(i + offset) < res.eigenvalues.size()) res.eigenvalues[i + offset] = energies[i];
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "sorted eigenvalue = %lf orbmap = %ld", sorted[i], i);
      DebugPrint(debugbuff);
    }
  }
  if (T > 0) {
    // A value below the lowest level; a window with both bounds set to it matches no orbital.
    const double none = energies[0] - 1.0;
    // A range reaching outside 1..T counts as empty as a whole, it is not clipped.
    const bool dEmpty = d1 > d2 || d1 < 1 || d2 > T;
    const bool sEmpty = s1 > s2 || s1 < 1 || s2 > T;
    const double dLo = dEmpty ? none : sorted[d1 - 1], dHi = dEmpty ? none : sorted[d2 - 1];
    const double sLo = sEmpty ? none : sorted[s1 - 1], sHi = sEmpty ? none : sorted[s2 - 1];
    const size_t Tn = static_cast<size_t>(T);
    // P = sum over the weighted orbitals of w c c^T, one blocked product over the upper
    // triangle. The weighted orbitals are usually one run of columns of C with one weight of
    // +-2 or +-1: C is then read in place and the triangle scaled after (exact for these
    // weights). Otherwise the weighted columns are copied, and the plain ones too unless they
    // are one run.
    // The weight of orbital k, 0 for one that is not occupied.
    const auto Weight = [&](int k) {
      const double ek = energies[k];
      // The doubly occupied window is tested first, so a level lying in both windows gets the
      // weight dbl. With energies -10, -5, -5 and nDouble = 2 the window is [-10, -5] and takes in
      // all three orbitals.
      if (ek >= dLo && ek <= dHi) return dbl;
      if (ek >= sLo && ek <= sHi) return single;
      return 0.0;
    };
    int n = 0, first = -1;
    bool run = true, uniform = true;
    double w0 = 0.0;
    for (int k = 0; k < T; ++k) {
      const double w = Weight(k);
      if (w == 0.0) continue;
      if (n == 0) first = k, w0 = w;
      // The orbital must be the n-th after the first one; a single gap clears run for good.
      run = run && k == first + n;
      uniform = uniform && w == w0;
      ++n;
    }
    const bool exact = uniform && (w0 == 2.0 || w0 == -2.0 || w0 == 1.0 || w0 == -1.0);
    if (n > 0 && run && exact) {
      const double *Cw = C + first * Tn;
      // The same columns are passed twice, once with rows and once with columns contiguous, which
      // gives C C^T without a copy. The product is over T x T, so P must have room for T columns.
      MultiplyAdd(T, T, n, StridedMatrix{Cw, 1, T}, StridedMatrix{Cw, T, 1}, P, T, Part::Upper, true);
      if (w0 != 1.0)
        for (int j = 0; j < T; ++j)
          for (int i = 0; i <= j; ++i) P[j * Tn + i] *= w0;
    } else {
      // n can be zero here, hence at least one column of scratch.
      double *A = ScfScratch(0, Tn * std::max(n, 1));
      double *B = run ? nullptr : ScfScratch(1, Tn * std::max(n, 1));
      int m = 0;
      for (int k = 0; k < T; ++k) {
        const double w = Weight(k);
        if (w == 0.0) continue;
        const double *ck = C + k * Tn;
        double *a = A + m * Tn;
        for (int i = 0; i < T; ++i) a[i] = w * ck[i];
        if (B) std::copy(ck, ck + T, B + m * Tn);
        ++m;
      }
      // B exists only when the columns have gaps. first is still -1 when no orbital is occupied,
      // so it is clamped to keep the pointer inside C.
      const StridedMatrix plain = B ? StridedMatrix{B, T, 1} : StridedMatrix{C + std::max(first, 0) * Tn, T, 1};
      MultiplyAdd(T, T, n, StridedMatrix{A, 1, T}, plain, P, T, Part::Upper, true);
    }
    // Only the upper triangle is valid up to this point, so the scaling has to be finished before
    // it is mirrored.
    MirrorUpper(P, T);
    if (b >= 0.001 || b <= -0.001)
      for (int col = 0; col < L; ++col) P[Diag(col)] += b;
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "ma = %ld  mb = %ld  inda = %ld  indb = %ld", myjob->ma, myjob->mb,
             myjob->indexa, myjob->indexb);
    DebugPrint(debugbuff);
    DebugPrint("Density Matrix in FormDensity");
    PrintMatrix(P, T, L);
    DebugPrint("Eigenvector in FormDensity");
    PrintMatrix(C, T, L);
  }
}

void FormTotalDensity(double *ptot, double *pa, double *pb, int) {
  const size_t N = SlabSize();
  const int hf = QuantumInfo.nHFMethod;
  if (hf == 0) {
    for (size_t i = 0; i < N; ++i) {
      ptot[i] = pa[i];
      // ptot has to take the value before it is halved. A second call without a new pa would leave
      // half the density in ptot.
      pa[i] = 0.5 * pa[i];
    }
  } else if (hf == 1) {
    for (size_t i = 0; i < N; ++i) ptot[i] = pa[i] + pb[i];
  }
  if (IsNddoFamily(extra->method)) FormAtomPopulations(ptot);
  if (debug) {
    DebugPrint("Total Density Matrix in FormTotalDensity");
    PrintMatrix(ptot, TotalOrbitals, LocalOrbitals);
  }
}
