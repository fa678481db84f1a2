/*
 * Turns the overlap matrix, in place, into the core Hamiltonian and fills the two-centre integral
 * store on the way. Blocks between atoms are scaled by resonance factors. Blocks on an atom
 * collect the attraction to the other cores, the one-electron energies and the field terms. A
 * double loop over ordered atom pairs writes the integrals and their offsets, which the Fock build
 * later reads back, and sums the core repulsion. Classical charges come last, adding to both
 * matrix and energy. The matrix must hold a fresh overlap at each call, since a second pass would
 * scale it again.
 */
#include "semiempirical/scf/nddo_core_hamiltonian.hpp"

#include <array>
#include <vector>

#include "lib/util/edition.hpp"

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/applied_fields.hpp"
#include "semiempirical/integrals/core_core.hpp"
#include "semiempirical/integrals/nddo_sp_pair.hpp"
#include "semiempirical/integrals/nddo_spd_pair.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace {

constexpr EMD kEmdOutOfMemory = 0x6001;
// Slots of the MINDO/3 valence-state factors in the NDDO parameter row.
constexpr int kIonS3 = 20, kIonP3 = 21;

// Per-run scratch: the one-electron terms of the local orbitals.
std::vector<double> oneElectron;

// Positions and atom numbers both count from 1, hence the two subtractions.
const AtomRecord &TaskAtom(int position) { return atom[task->indexreal[position - 1] - 1]; }
const double *Coordinates(int position) { return &datom[3 * static_cast<size_t>(task->indexreal[position - 1] - 1)]; }

double Distance2(const double *a, const double *b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Resonance factors of one atom of a pair (half the beta of each orbital, or the MINDO/3 pair
// beta times the atom's valence-state factors).
void Resonance(int method, const AtomParams &X, const double *mindoPair, double beta[9]) {
  // Factors stay zero for an atom without a parameter row; if both atoms of a pair lack one, their
  // overlap block is multiplied to zero.
  for (int k = 0; k < 9; ++k) beta[k] = 0.0;
  // Halving here makes the later sum of two factors the mean of the two betas: betas of -20 and
  // -10 give -10 + -5 = -15, so an overlap of 0.2 becomes -3.
  if (IsNddoProper(method) && X.kelvo) {
    beta[0] = 0.5 * X.kelvo[kBetaS];
    for (int k = 1; k <= 3; ++k) beta[k] = 0.5 * X.kelvo[kBetaP];
    for (int k = 4; k <= 8; ++k) beta[k] = 0.5 * X.kelvo[kBetaD];
  } else if (method == MethodMINDO3 && mindoPair && X.kelvo) {
    const double b = mindoPair[1];
    beta[0] = b * X.kelvo[kIonS3];
    for (int k = 1; k <= 3; ++k) beta[k] = b * X.kelvo[kIonP3];
  }
}

}  // namespace

void FormMyCoreHamiltonian(double *s, double *gStore, int32_t *index, double *enlocal, int T, int L) {
  const int method = extra->method;
  const int S = SelectedAtoms;
  const auto Tn = static_cast<size_t>(T);
  try {
    oneElectron.assign(static_cast<size_t>(L), 0.0);
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = "formyco";
    _Error(kEmdOutOfMemory);
  }
  const std::array<AppliedField, 2> fields = JobFields();

  // 1, 2. One-electron terms of the local orbitals, with the applied fields.
  {
    int v = 0;
    for (int u = task->iatbegin; u <= task->iatend; ++u) {
      if (TaskAtom(u).atnum <= 0) continue;
      const double *x = Coordinates(u);
      for (int o = molorb->icolb[u - 1]; o <= molorb->icole[u - 1] && v < L; ++o, ++v) {
        // The strength acts on each orbital through its atom's coordinate in bohr. At 0.52917725 A
        // with strength 0.01 the term is 1 * 0.01 * -27.211396 = -0.272 eV; the cores get the
        // opposite sign below.
        double U = molorb->uterm[o - 1];
        for (const AppliedField &f : fields)
          if (f.OnAxis()) U = U + ((x[f.axis] * f.strength) / kAngstromPerBohr) * (-kEvPerHartree);
        oneElectron[v] = U;
      }
    }
  }

  // 3. Resonance terms: every off-diagonal atom block from the overlap.
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    const AtomRecord &a = TaskAtom(u);
    if (a.atnum <= 0) continue;
    const AtomParams &A = TaskAtomParam(u - 1);
    const int a0 = molorb->icolb[u - 1] - 1, nA = molorb->icole[u - 1] - a0;
    for (int R = 1; R <= S; ++R) {
      const AtomRecord &b = TaskAtom(R);
      if (b.atnum <= 0 || task->indexreal[R - 1] == task->indexreal[u - 1]) continue;
      const AtomParams &B = TaskAtomParam(R - 1);
      const double *pair = method == MethodMINDO3 ? Mindo3PairRecord(a.atnum, b.atnum) : nullptr;
      double betaA[9], betaB[9];
      Resonance(method, A, pair, betaA);
      Resonance(method, B, pair, betaB);
      const int b0 = molorb->icolb[R - 1] - 1, nB = molorb->icole[R - 1] - b0;
      for (int i = 0; i < nA && i < 9; ++i) {
        // Only u's columns are scaled here. The transposed block is scaled when R is the outer
        // atom, and because the factor sum is the same both ways the matrix stays symmetric.
        double *col = s + static_cast<size_t>(a0 + i) * Tn;
        for (int j = 0; j < nB && j < 9; ++j) col[b0 + j] *= betaA[i] + betaB[j];
      }
    }
  }
  if (debug) {
    LogPrint("Part of Core Hamiltonian Matrix in FormMyCoreHamiltonian");
    PrintMatrix(s, T, L);
  }

  // 5. Two-centre integrals, electron-core attraction and core-core repulsion.
  double total = 0.0, W = 0.0;
  int o = 0;
  // The global store is checked against its real size; any other buffer is taken to hold
  // CoulombBuffer values.
  const size_t capacity = g.data() == gStore ? g.size() : static_cast<size_t>(CoulombBuffer);
  double e1b[45], e2a[45], work[132];
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    const AtomRecord &a = TaskAtom(u);
    if (a.atnum <= 0) continue;
    const AtomParams &A = TaskAtomParam(u - 1);
    const double *xa = Coordinates(u);
    const int a0 = molorb->icolb[u - 1] - 1, nA = molorb->icole[u - 1] - a0;
    for (int R = 1; R <= S; ++R) {
      const AtomRecord &b = TaskAtom(R);
      if (b.atnum <= 0 || task->indexreal[R - 1] == task->indexreal[u - 1]) continue;
      const double *xb = Coordinates(R);
      // Atoms within 0.001 A of each other get no block and their index entry is not written.
      // NddoPairHasBlock and HasBlock in the Fock build use the same limit; changing only one of
      // them would make it read offsets that were never set.
      if (!(Distance2(xa, xb) > 1e-6)) continue;
      if (debug) {
        FormatTo(debugbuff, sizeof debugbuff, "2-Center 2-Electron Integrals between Atoms %3d and %3d",
                 task->indexreal[u - 1], task->indexreal[R - 1]);
        LogPrint(debugbuff);
      }
      const AtomParams &B = TaskAtomParam(R - 1);
      // The store must hold the whole block; the set-up sizes it for every pair.
      const size_t block = method == MethodMINDO3 ? 1 : static_cast<size_t>(DistributionCount(A.natorb)) *
                                                            static_cast<size_t>(DistributionCount(B.natorb));
      if (static_cast<size_t>(o) + block > capacity) {
        szErrorFileGlobal = "formyco";
        _Error(kEmdOutOfMemory);
      }
      // The offset is recorded before the integral call, which receives o by address and can move
      // it on.
      index[(u - task->iatbegin) * S + (R - 1)] = o;
      // For u > R the block of (R, u) already exists, and its offset is handed over: with three
      // atoms from position 1, u = 3 and R = 1 look up entry 0 * 3 + 2 = 2. -1 means there is no
      // such block to use.
      const int reverse = (method == MethodMINDO3 || u < R) ? -1 : index[(R - task->iatbegin) * S + (u - 1)];
      double E = 0.0;
      // A single atom with nine orbitals sends the whole pair to the spd routine.
      if (A.natorb <= 8 && B.natorb <= 8)
        NDDO2Cen2EleSP(method, A, B, xa, xb, &o, &E, e1b, e2a, gStore + o, work, reverse);
      else
        NDDO2Cen2EleSPD(method, A, B, xa, xb, &o, &E, e1b, e2a, gStore + o, work, reverse);
      // A repulsion of 3 eV arrives as (u, R) and again as (R, u), 6 in all, which the factor 0.5
      // below undoes.
      total += E;
      for (int mu = 0; mu < nA; ++mu)
        for (int nu = 0; nu <= mu; ++nu) {
          // e1b is a packed lower triangle: mu = 2, nu = 1 is element 3 + 1 = 4. Off-diagonal
          // values go to both triangles, the diagonal just once.
          const double v = e1b[DistributionCount(mu) + nu];
          s[static_cast<size_t>(a0 + nu) * Tn + a0 + mu] += v;
          if (mu != nu) s[static_cast<size_t>(a0 + mu) * Tn + a0 + nu] += v;
        }
    }
    // This sits outside the loop over R, so each core counts once and W is not halved with the
    // pair sum.
    for (const AppliedField &f : fields)
      if (f.OnAxis()) W = W + ((a.atnum > 0 ? A.core : 0.0) * xa[f.axis] / kAngstromPerBohr) * kEvPerHartree * f.strength;
  }

  // 6, 7. One-centre terms on the diagonal; every pair was met from both sides.
  const int first = task->icolbegin - 1;
  // The -1 removes the unit self-overlap still on the diagonal: 1 - 20 (attraction) - 50
  // (one-electron term) - 1 = -70.
  for (int v = 0; v < L; ++v) s[static_cast<size_t>(v) * Tn + first + v] += oneElectron[v] - 1.0;
  *enlocal = 0.5 * total + W;
  oneElectron = {};
  if (debug) {
    LogPrint("Core Hamiltonian Matrix in FormMyCoreHamiltonian");
    PrintMatrix(s, T, L);
  }

  // 9. Hybrid (atomic dipole) terms of the applied fields.
  for (const AppliedField &f : fields) {
    if (!f.Active()) continue;
    int X = 0;
    for (int u = task->iatbegin; u <= task->iatend; ++u) {
      const AtomRecord &a = TaskAtom(u);
      if (a.atnum <= 0) continue;
      const int n = molorb->icole[u - 1] - molorb->icolb[u - 1] + 1;
      // Writes both triangles, so i and j must differ; equal indices would add the value twice.
      auto add = [&](int i, int j, double v) {
        s[static_cast<size_t>(X + j) * Tn + X + i] += v;
        s[static_cast<size_t>(X + i) * Tn + X + j] += v;
      };
      // Hybrid constants by element slot; the PELMO edition keeps them per task position.
      const size_t r = IsPelmoEdition() ? static_cast<size_t>(u - 1) : static_cast<size_t>(a.atnum - 1);
      // An atom whose slot lies beyond either table gets no hybrid terms.
      if (f.axis >= 0 && f.axis <= 2 && r < HybridParam->sp.size() && r < HybridParam->pd.size()) {
        if (n == 9) {
          // The field along an axis couples p with d orbitals of the same atom. Over the three
          // axes the terms with orbital 4 cancel: for D = 1 they are 0.289, 0.289 and -0.577.
          const double D = ((HybridParam->pd[r] * f.strength) / 2.5416) * kEvPerHartree;
          switch (f.axis) {
            case 0:
              add(1, 4, D * 0.5773503 / 2);
              add(1, 7, D / (-2));
              add(2, 8, D / (-2));
              add(3, 5, D / (-2));
              break;
            case 1:
              add(1, 8, D / (-2));
              add(2, 7, D / 2);
              add(2, 4, D * 0.5773503 / 2);
              add(3, 6, D / (-2));
              break;
            default:
              add(1, 5, D / (-2));
              add(2, 6, D / (-2));
              add(3, 4, D * 1.1547005 / (-2));
              break;
          }
        }
        if (n > 3) {
          const double Sv = ((HybridParam->sp[r] * f.strength) / 2.5416) * kEvPerHartree;
          // Orbital 0 is s and 1 to 3 are p, so the s orbital mixes only with the p orbital along
          // the field.
          add(0, 1 + f.axis, Sv / (-2));
        }
      }
      // X advances even when no term was added; otherwise later atoms would write into the wrong
      // block. After atoms with 4 and 1 orbitals the next starts at 5.
      X += n;
    }
  }

  // 10. Classical point charges.
  if (SelectedAtoms != natoms) {
    // An unset hook leaves this at zero and the matrix as it is. The result is added to the
    // energy, so this step must follow the assignment of *enlocal.
    double nuclear = 0.0;
    if (IsNddoProper(method) && gScfSeams.NNDOClassicalCore)
      gScfSeams.NNDOClassicalCore(s, T, L, &nuclear);
    else if (method == MethodMINDO3 && gScfSeams.MINDO3ClassicalCore)
      gScfSeams.MINDO3ClassicalCore(s, T, L, &nuclear);
    *enlocal += nuclear;
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "enlocal(including classical and quantum interaction) = %lf", *enlocal);
      LogPrint(debugbuff);
    }
  }
}
