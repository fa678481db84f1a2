/*
 * Builds the CNDO and INDO Fock matrices and registers them, with related integral and core
 * routines, in the SCF's table of function pointers. In the first SCF run of a task, the first
 * cycle takes the diagonal from GuessFock; later cycles and runs go through FormFock, which calls
 * indofix for INDO. PerturbFockAB then acts on the two finished spin matrices, before they are
 * diagonalised. The routines add to or overwrite a matrix the caller has already loaded with the
 * core Hamiltonian, so a matrix not reloaded each cycle would accumulate terms.
 */
#include "semiempirical/scf/cindo_fock.hpp"

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/cindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/integrals/zindo_ci_integrals.hpp"
#include "semiempirical/integrals/zindo_core_hamiltonian.hpp"
#include "semiempirical/integrals/zindo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"

void FormFock(double *F, const double *ptot, const double *P, const double *gamma) {
  if (debug) DebugPrint("entering FormFock");
  const size_t T = static_cast<size_t>(TotalOrbitals);
  // On the diagonal this exchange meets the Coulomb sum below, leaving (ptot(i,i) - P(i,i))
  // gamma(i,i): an electron is not repelled by its own spin density in the same orbital.
  for (size_t i = 0; i < T * T; ++i) F[i] -= P[i] * gamma[i];
  if (extra->method == 2) indofix(F, ptot, P);
  for (size_t i = 0; i < T; ++i) {
    double sum = F[i * T + i];
    for (size_t j = 0; j < T; ++j) sum += ptot[j * T + j] * gamma[j * T + i];
    F[i * T + i] = sum;
  }
  if (debug) {
    DebugPrint("Fock Matrix in FormFock");
    PrintMatrix(F, TotalOrbitals, LocalOrbitals);
  }
}

void indofix(double *F, const double *ptot, const double *P) {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  int o = task->icolbegin - 1;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    // indexreal holds 1-based atom numbers. The test for a positive atnum must precede the
    // com_natorb[Z - 1] lookup.
    const int Z = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(u - 1)] - 1)].atnum;
    if (Z <= 0) continue;
    const AtomParams &A = TaskAtomParam(u - 1);
    const int first = o;
    // Advance before the skip below: hydrogen gets no correction, but its orbital still shifts the
    // first orbital of later atoms.
    o += com_natorb[Z - 1];
    if (Z <= 2 || !A.cindo || com_natorb[Z - 1] < 4) continue;
    const double X = A.cindo[kG1] * 0.3333333333333, Y = A.cindo[kG2] * 0.04;
    // s is the column among all orbitals, r the row within this node's block; they agree when
    // icolbegin is 1.
    const size_t s = static_cast<size_t>(first), r = s - static_cast<size_t>(task->icolbegin - 1);
    const auto at = [&](const double *M, size_t a, size_t b) { return M[(r + (a - s)) * T + b]; };
    const size_t p[3] = {s + 1, s + 2, s + 3};
    // Every value read before any element changes.
    double add[4][4] = {};
    add[0][0] = -X * (at(P, p[0], p[0]) + at(P, p[1], p[1]) + at(P, p[2], p[2]));
    for (int a = 0; a < 3; ++a) {
      add[a + 1][0] = X * (2 * at(ptot, p[a], s) - at(P, p[a], s));
      add[0][a + 1] = X * (2 * at(ptot, s, p[a]) - at(P, s, p[a]));
      // With ptot = 2P and only P(a,a) = 1, d is 4 for orbital a itself and -(2*2 + 3*1) = -7 for
      // each of the other two.
      double d = 4 * (at(ptot, p[a], p[a]) - at(P, p[a], p[a]));
      for (int b = 0; b < 3; ++b) {
        if (b == a) continue;
        d -= 2 * at(ptot, p[b], p[b]) + 3 * at(P, p[b], p[b]);
        add[a + 1][b + 1] = Y * (6 * at(ptot, p[a], p[b]) - at(P, p[a], p[b]));
      }
      add[a + 1][a + 1] = -X * at(P, s, s) + Y * d;
    }
    for (size_t a = 0; a < 4; ++a)
      for (size_t b = 0; b < 4; ++b) F[(r + a) * T + s + b] += add[a][b];
  }
  if (debug) {
    DebugPrint("Fock Matrix in Indofix");
    PrintMatrix(F, TotalOrbitals, LocalOrbitals);
  }
}

void GuessFock(const double *hdiag, double *F) {
  const size_t T = static_cast<size_t>(TotalOrbitals);
  for (int c = 0; c < LocalOrbitals; ++c) {
    const int n = task->icolbegin + c;
    double v = hdiag[c];
    // Integer division gives pairs: n = 1, 2 yield 2 (plus), n = 3, 4 yield 3 (minus), n = 5
    // yields 4 (plus again).
    if (NumScfIter <= 0) v += ((n + 3) / 2) % 2 == 1 ? -1e-7 : 1e-7;
    F[static_cast<size_t>(c) * T + static_cast<size_t>(n - 1)] = v;
  }
  if (debug) {
    DebugPrint("Guess Fock Matrix in GuessFock");
    PrintMatrix(F, TotalOrbitals, LocalOrbitals);
  }
}

void PerturbFockAB(double *Falpha, double *Fbeta, int cycle) {
  // Identical alpha and beta matrices would give identical orbitals in every cycle, so the
  // opposite shifts are needed only once, at the start.
  if (QuantumInfo.nHFMethod != 1 || molorb->nOccupiedAlpha != molorb->nOccupiedBeta || NumScfIter > 0 || cycle > 1)
    return;
  const size_t T = static_cast<size_t>(TotalOrbitals);
  for (int c = 0; c < LocalOrbitals; ++c) {
    const int n = task->icolbegin + c;
    const double x = n % 2 == 1 ? 1e-5 : -1e-5;
    const size_t e = static_cast<size_t>(c) * T + static_cast<size_t>(n - 1);
    Falpha[e] += x;
    Fbeta[e] -= x;
  }
  if (debug) {
    DebugPrint("Perturbed Alpha Fock Matrix in PerturbFockAB");
    PrintMatrix(Falpha, TotalOrbitals, LocalOrbitals);
    DebugPrint("Perturbed Beta Fock Matrix in PerturbFockAB");
    PrintMatrix(Fbeta, TotalOrbitals, LocalOrbitals);
  }
}

void InstallGammaFamily() {
  ScfSeams &s = gScfSeams;
  s.FormCoulombIntegral = FormCoulombIntegral;
  s.INDOSCoulombIntegral = INDOSCoulombIntegral;
  s.FormCoreHamitonian = FormCoreHamitonian;
  s.FormZINDOCoreHamitonian = FormZINDOCoreHamitonian;
  s.FormFock = FormFock;
  s.GuessFock = GuessFock;
  s.FormZINDOFock = FormZINDOFock;
  s.GuessZINDOFock = GuessZINDOFock;
  s.PerturbFockAB = PerturbFockAB;
  // The adapter accepts the table's trailing int and drops it.
  s.ZINDOCIIntegrals = [](const double *p, const double *q, const double *r, const double *t, const double *g,
                          double *out, int) { ZINDOCIIntegrals(p, q, r, t, g, out); };
  // The global NuclearEnergy is copied out only after the call returns.
  s.NNDOClassicalCore = [](double *H, int T, int L, double *nuclear) {
    NNDOClassicalCore(H, T, L);
    *nuclear = NuclearEnergy;
  };
  s.MINDO3ClassicalCore = [](double *H, int T, int L, double *nuclear) {
    MINDO3ClassicalCore(H, T, L);
    *nuclear = NuclearEnergy;
  };
}
