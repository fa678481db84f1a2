/*
 * Turns the overlap matrix in s into the core Hamiltonian in place and sums the core-core energy.
 * Ionisation and field terms go to hdiag; blocks between different atoms are scaled from overlap
 * to resonance integrals; the attraction of other cores and the one-centre corrections from
 * UUssppdd gather in a work vector that is then written over the diagonal of s. ZindoCoreSplit
 * serves both the attraction and the ZINDO/S core repulsion, which keeps the two balanced. The
 * atom loops carry a local row offset (k or ra) and a global column offset (cb), which advance
 * only past atoms with atnum of at least 1.
 */
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"

#include <cmath>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/cindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/integrals/zindo_one_centre.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr double kDebyePerAu = 2.5416;
constexpr double kResonance = 0.018375597;

enum class Metal { None, FirstRow, SecondRow };
// Slots 30 and 48 lie outside both ranges, so those atoms take the path without d corrections and
// keep an unsplit core.
Metal MetalRow(int slot) {
  if (slot >= 21 && slot <= 29) return Metal::FirstRow;
  if (slot >= 39 && slot <= 47) return Metal::SecondRow;
  return Metal::None;
}

// An atom without a ZINDO row reads as all zeros, so callers can index the result without a null
// test.
const double *Row(const AtomParams &p) {
  static const double kNone[ZINDO_WIDTH] = {};
  return p.zindo ? p.zindo : kNone;
}

struct PositionInfo {
  const AtomRecord *rec;
  const AtomParams *par;
  const double *r;
};
// position is 0-based, whereas indexreal holds 1-based atom numbers; datom packs three coordinates
// per atom. The pointers returned refer to shared tables and own nothing.
PositionInfo At(int position) {
  const int number = task->indexreal[static_cast<size_t>(position)];
  return {&atom[static_cast<size_t>(number - 1)], &TaskAtomParam(position), &datom[3 * static_cast<size_t>(number - 1)]};
}

}  // namespace

// Each result is minus the average repulsion that an electron of the shell meets from the others,
// itself excluded by the - 1. For ns = np = 2 and nd = 0, Us = -3 gss + G1sp / 3 and Up = -3 gss +
// F2pp / 12.5 + G1sp / 3.
void UUssppdd(const AtomParams &atom, double ns, double np, double nd, int k, const double *g, double *Us,
              double *Up, double *Ud, int n) {
  *Us = *Up = *Ud = 0.0;
  const double *z = Row(atom);
  const int c = task->icolbegin - 1;
  const double gss = g[static_cast<size_t>(k) * n + c + k];
  const double spExchange = gss - z[kZindoG1sp] / 6;
  *Us = -(ns - 1) * gss - np * spExchange;
  *Up = -(np - 1) * (gss - z[kZindoF2pp] / 12.5) - ns * spExchange;
  // The return comes before any read at k + 4, which for an atom without d orbitals would be
  // another atom's gamma or lie outside the matrix.
  if (MetalRow(atom.slot) == Metal::None) return;
  const double gsd = g[static_cast<size_t>(k) * n + c + k + 4];
  const double gdd = g[static_cast<size_t>(k + 4) * n + c + k + 4];
  const double sdExchange = gsd - z[kZindoG2sd] / 10;
  const double pdExchange = gsd - z[kZindoG1pd] / 15 - 3 * z[kZindoG3pd] / 70;
  *Us -= nd * sdExchange;
  *Up -= nd * pdExchange;
  *Ud = -(nd - 1) * (gdd - z[kZindoF2dd] / 31.5 - z[kZindoF4dd] / 31.5) - ns * sdExchange - np * pdExchange;
}

// With weights that sum to 1 the two charges add up to Zc. A first-row metal with Zc = 8 and w1 =
// w2 = 0.5 gets sp = 1.5 and d = 0.5 * 6 + 0.5 * 7 = 6.5.
ZindoCoreShells ZindoCoreSplit(const AtomParams &atom) {
  ZindoCoreShells c;
  const Metal metal = MetalRow(atom.slot);
  const double Zc = atom.core;
  if (metal == Metal::None || atom.natorb < 5) {
    c.sp = Zc;
    return c;
  }
  const double *z = Row(atom);
  const double w1 = z[kZindoHc1], w2 = z[kZindoHc2];
  c.sp = 2 * w1 + w2;
  c.d = w1 * (Zc - 2) + w2 * (Zc - 1);
  if (metal == Metal::SecondRow) c.d += z[kZindoHc3] * Zc;
  return c;
}

void FormZINDOCoreHamitonian(double *s, double *g, double *hdiag, double *energy, int n, int L) {
  const int method = extra->method;
  const size_t N = static_cast<size_t>(n);
  const int first = task->icolbegin - 1;
  double *const diagonal = DiagonalWork(L);
  const std::array<AppliedField, 2> fields = JobFields();

  // 1, 2. Ionisation potentials (configuration-weighted for the first transition row) and the
  // field potential.
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    const PositionInfo A = At(a);
    if (A.rec->atnum < 1) continue;
    const double *z = Row(*A.par);
    const int m = A.par->natorb;
    double hs = z[kZindoHs], hp = z[kZindoHp], hd = z[kZindoHd];
    // Only the first row mixes two sets of potentials; second-row metals use the first set as it
    // stands, although their later steps are weighted too.
    if (MetalRow(A.par->slot) == Metal::FirstRow) {
      const double w1 = z[kZindoHc1], w2 = z[kZindoHc2];
      hs = w1 * z[kZindoHs] + w2 * z[kZindoHs2];
      hp = w1 * z[kZindoHp] + w2 * z[kZindoHp2];
      hd = w1 * z[kZindoHd] + w2 * z[kZindoHd2];
    }
    for (int i = 0; i < m && k + i < L; ++i) {
      double h = 0.0;
      if (i == 0)
        h = -hs / kEvPerHartree;
      else if (i <= 3)
        h = -hp / kEvPerHartree;
      else if (m > 8)
        h = -hd / kEvPerHartree;
      // An electron gets -r f here and step 8 gives a core +Z r f, so for a neutral atom the two
      // position terms cancel.
      for (const AppliedField &f : fields)
        if (f.OnAxis()) h -= A.r[f.axis] * f.strength;
      hdiag[k + i] = h;
    }
    k += m;
  }

  // 3. Resonance integrals between the orbitals of different atoms.
  for (int a = task->iatbegin - 1, ra = 0; a < task->iatend; ++a) {
    const PositionInfo A = At(a);
    if (A.rec->atnum < 1) continue;
    const double *za = Row(*A.par);
    const int na = A.par->natorb;
    for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
      const PositionInfo B = At(b);
      if (B.rec->atnum < 1) continue;
      const int nb = B.par->natorb;
      if (task->indexreal[static_cast<size_t>(b)] != task->indexreal[static_cast<size_t>(a)]) {
        const double *zb = Row(*B.par);
        for (int i = 0; i < na; ++i) {
          const double bi = za[i == 0 ? kZindoBetaS : i <= 3 ? kZindoBetaP : kZindoBetaD];
          // row[j] holds the overlap when it is read and the resonance integral afterwards, so
          // this step may run only once on a given matrix.
          double *row = s + static_cast<size_t>(ra + i) * N + cb;
          for (int j = 0; j < nb; ++j)
            row[j] = -kResonance * (bi + zb[j == 0 ? kZindoBetaS : j <= 3 ? kZindoBetaP : kZindoBetaD]) * row[j];
        }
      }
      cb += nb;
    }
    ra += na;
  }

  // 4. Hybrid dipole terms of the fields (constants by element slot).
  for (const AppliedField &f : fields) {
    if (!f.Active()) continue;
    for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
      const PositionInfo A = At(a);
      if (A.rec->atnum < 1) continue;
      // Elements beyond the end of a hybrid table get a zero constant instead of an out-of-range
      // read.
      const size_t e = static_cast<size_t>(A.rec->atnum - 1);
      const double sp = e < HybridParam->sp.size() ? HybridParam->sp[e] : 0.0;
      const double pd = e < HybridParam->pd.size() ? HybridParam->pd[e] : 0.0;
      AddHybridFieldTerms(s, n, k, first + k, A.par->natorb, f.axis, sp * f.strength / kDebyePerAu,
                          pd * f.strength / kDebyePerAu);
      k += A.par->natorb;
    }
  }

  // 5. Attraction of the other cores, each split over its shells (ZindoCoreSplit).
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    const PositionInfo A = At(a);
    if (A.rec->atnum < 1) continue;
    const int na = A.par->natorb;
    for (int i = 0; i < na && k + i < L; ++i) {
      const double *row = g + static_cast<size_t>(k + i) * N;
      double V = 0.0;
      for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
        const PositionInfo B = At(b);
        if (B.rec->atnum < 1) continue;
        if (task->indexreal[static_cast<size_t>(b)] != task->indexreal[static_cast<size_t>(a)]) {
          const ZindoCoreShells core = ZindoCoreSplit(*B.par);
          V += core.sp * row[cb];
          // The test keeps cb + 4 from being read for an atom with fewer than five orbitals, where
          // it would be another atom's column.
          if (core.d != 0.0) V += core.d * row[cb + 4];
        }
        cb += B.par->natorb;
      }
      // hdiag stays as steps 1 and 2 left it, because the start Fock matrix is built from it.
      diagonal[k + i] = hdiag[k + i] - V;
    }
    k += na;
  }

  // 6. One-centre repulsion corrections of each atom's own electrons.
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    const PositionInfo A = At(a);
    if (A.rec->atnum < 1) continue;
    const AtomParams &p = *A.par;
    const int m = p.natorb;
    const double Zc = p.core;
    const double *z = Row(p);
    double Us, Up, Ud;
    // Every call overwrites Us, Up and Ud together, so a value that is still wanted must be copied
    // out before the next call.
    const auto U = [&](double ns, double np, double nd) { UUssppdd(p, ns, np, nd, k, g, &Us, &Up, &Ud, n); };
    const auto addP = [&](double v) {
      for (int i = 1; i <= 3 && i < m; ++i) diagonal[k + i] += v;
    };
    const auto addD = [&](double v) {
      for (int i = 4; i < m; ++i) diagonal[k + i] += v;
    };
    const Metal metal = MetalRow(p.slot);
    if (metal == Metal::None) {
      // Up to two valence electrons sit in s and the rest in p: Zc = 4 gives U(2, 2, 0), while Zc
      // = 1 gives U(1, 0, 0) and Us = 0.
      if (Zc > 2.0001)
        U(2, Zc - 2, 0);
      else
        U(Zc, 0, 0);
      diagonal[k] += Us;
      if (m > 1) addP(Up);
    } else {
      const double w1 = z[kZindoHc1], w2 = z[kZindoHc2], w3 = z[kZindoHc3];
      // The d and s corrections use d^(Zc-2)s^2 and d^(Zc-1)s^1. The p corrections move one s
      // electron to p, so that np - 1 is 0 and no p-p term enters: for Zc = 8 they use U(1, 1, 6)
      // and U(0, 1, 7).
      U(2, 0, Zc - 2);
      const double d1 = Ud;
      U(1, 0, Zc - 1);
      const double d2 = Ud;
      U(1, 1, Zc - 2);
      const double p1 = Up;
      U(0, 1, Zc - 1);
      const double p2 = Up;
      U(2, 0, Zc - 2);
      const double s1 = Us;
      U(1, 0, Zc - 1);
      const double s2 = Us;
      if (metal == Metal::FirstRow) {
        addD(w1 * d1 + w2 * d2);
        addP(w1 * p1 + w2 * p2);
        diagonal[k] += w1 * s1 + w2 * s2;
      } else {
        U(0, 0, Zc);
        addD(w1 * d1 + w2 * d2 + w3 * Ud);
        // The s and p terms average the configurations with s electrons; a d^n s^0 atom has
        // none, and takes the terms of its only configuration.
        if (w1 + w2 != 0.0) {
          // Dividing renormalises the weights once w3 is left out: 0.3, 0.5 and 0.2 become 0.375
          // and 0.625 for s and p.
          addP((w1 * p1 + w2 * p2) / (w1 + w2));
          diagonal[k] += (w1 * s1 + w2 * s2) / (w1 + w2);
        } else {
          // Us and Up still hold the d^Zc results of the last U call, so no other call may come in
          // between.
          addP(Up);
          diagonal[k] += Us;
        }
      }
    }
    k += m;
  }

  // 7. The diagonal of H.
  for (int i = 0; i < L; ++i) s[static_cast<size_t>(i) * N + first + i] = diagonal[i];
  ReleaseDiagonalWork();
  if (debug) {
    DebugPrint("Core Hamiltonian Matrix in FormZINDOCoreHamiltonian");
    PrintMatrix(s, n, L);
  }

  // 8. Core-core energy: every pair met from both sides, then halved; the cores in the fields.
  // ZINDO/S repels the cores' shell charges through the gammas of their shells, the split of the
  // attraction in step 5: with a metal's whole core on its s/p shell here, the partner's electrons
  // would feel the d-shell charge through gamma(d, s/p) and its core through gamma(s/p, s/p), and a
  // metal and a neutral atom far apart would not cancel.
  double E = 0.0;
  for (int a = task->iatbegin - 1, k = 0; a < task->iatend; ++a) {
    const PositionInfo A = At(a);
    if (A.rec->atnum < 1) continue;
    const double *row = g + static_cast<size_t>(k) * N;
    const ZindoCoreShells coreA = ZindoCoreSplit(*A.par);
    // Row 4 of the atom's block is its first d orbital; a null pointer marks an atom with no core
    // charge on a d shell.
    const double *rowD = coreA.d != 0.0 ? row + 4 * N : nullptr;
    for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
      const PositionInfo B = At(b);
      if (B.rec->atnum < 1) continue;
      if (task->indexreal[static_cast<size_t>(b)] != task->indexreal[static_cast<size_t>(a)]) {
        if (method == 9) {
          const ZindoCoreShells coreB = ZindoCoreSplit(*B.par);
          double e = coreA.sp * (coreB.sp * row[cb] + (coreB.d != 0.0 ? coreB.d * row[cb + 4] : 0.0));
          if (rowD) e += coreA.d * (coreB.sp * rowD[cb] + (coreB.d != 0.0 ? coreB.d * rowD[cb + 4] : 0.0));
          E += e;
        } else {
          const double dx = A.r[0] - B.r[0], dy = A.r[1] - B.r[1], dz = A.r[2] - B.r[2];
          double R = std::sqrt(dx * dx + dy * dy + dz * dz);
          // Raising R keeps coinciding atoms from dividing by zero.
          if (R < kGammaNearDistance) R = kGammaNearDistance;
          E += A.par->core * B.par->core / R;
        }
      }
      cb += B.par->natorb;
    }
    k += A.par->natorb;
  }
  // The field terms below count each core once, so they must be added after the halving.
  E *= 0.5;
  for (const AppliedField &f : fields) {
    if (!f.OnAxis()) continue;
    for (int a = task->iatbegin - 1; a < task->iatend; ++a) {
      const PositionInfo A = At(a);
      if (A.rec->atnum >= 1) E += A.par->core * A.r[f.axis] * f.strength;
    }
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "enlocal = %lf", E);
    DebugPrint(debugbuff);
  }

  // 9. Classical point charges.
  if (SelectedAtoms != natoms) {
    if (method == 8)
      INDO1ClassicalCore(s, n, L);
    else
      INDOSClassicalCore(s, n, L);
    E += NuclearEnergy;
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "enlocal(including classical and quantum interaction) = %lf", E);
      DebugPrint(debugbuff);
    }
  }
  *energy = E;
}
