#include "semiempirical/integrals/cindo_core_hamiltonian.hpp"

#include <cmath>
#include <vector>

#include "lib/util/edition.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace {

constexpr double kEvPerHartree = 27.211396;
constexpr double kDebyePerAu = 2.5416;
constexpr double kResonance = 0.018375597;          // hartree per eV and per unit of beta sum
constexpr double kResonanceHeavy = 0.01378169775;   // 0.75 times that, Z 10..105

// Per-run scratch: the diagonal under construction.
std::vector<double> diagonalWork;

const AtomRecord &TaskAtom(int position) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(position)] - 1)]; }
const double *TaskCoordinates(int position) {
  return &datom[3 * static_cast<size_t>(task->indexreal[static_cast<size_t>(position)] - 1)];
}

}  // namespace

double *DiagonalWork(int L) {
  try {
    diagonalWork.assign(static_cast<size_t>(L), 0.0);
  } catch (const std::bad_alloc &) {
    szErrorFileGlobal = "corehd";
    _Error(kOutOfMemoryEmd);
  }
  return diagonalWork.data();
}

void ReleaseDiagonalWork() { std::vector<double>().swap(diagonalWork); }

void AddHybridFieldTerms(double *H, int n, int row0, int col0, int orbitals, int axis, double csp, double cpd) {
  const auto add = [&](int a, int b, double v) {
    H[static_cast<size_t>(row0 + a) * n + col0 + b] += v;
    H[static_cast<size_t>(row0 + b) * n + col0 + a] += v;
  };
  enum { s, px, py, pz, d1, d2, d3, d4, d5 };
  if (orbitals == 9) {
    if (axis == 0) {
      add(px, d1, 0.5773503 * cpd / 2);
      add(px, d4, -cpd / 2);
      add(py, d5, -cpd / 2);
      add(pz, d2, -cpd / 2);
    } else if (axis == 1) {
      add(px, d5, -cpd / 2);
      add(py, d4, cpd / 2);
      add(py, d1, 0.5773503 * cpd / 2);
      add(pz, d3, -cpd / 2);
    } else if (axis == 2) {
      add(px, d2, -cpd / 2);
      add(py, d3, -cpd / 2);
      add(pz, d1, -1.1547005 * cpd / 2);
    }
  }
  if (orbitals > 3 && axis >= 0 && axis <= 2) add(s, px + axis, -csp / 2);
}

void FormCoreHamitonian(double *s, double *g, double *hdiag, double *energy, int n, int L) {
  const int method = extra->method;
  const size_t N = static_cast<size_t>(n);
  const int first = task->icolbegin - 1;
  double *const diagonal = DiagonalWork(L);
  const std::array<AppliedField, 2> fields = JobFields();

  // One-centre terms with the field potential.
  for (int a = task->iatbegin - 1, o = 0; a < task->iatend; ++a) {
    const AtomRecord &A = TaskAtom(a);
    if (A.atnum <= 0) continue;
    const AtomParams &p = TaskAtomParam(a);
    const int k = p.natorb;
    const double *c = p.cindo;
    const double *x = TaskCoordinates(a);
    for (int i = 0; i < k && o + i < L; ++i) {
      double h = 0.0;
      if (c) h = (i == 0 ? c[kHs] : i < 4 ? c[kHp] : c[kHd]) / kEvPerHartree;
      for (const AppliedField &f : fields)
        if (f.OnAxis()) h -= f.strength * x[f.axis];
      hdiag[o + i] = h;
    }
    o += k;
  }

  // Resonance terms over every off-diagonal element: -(beta_A + beta_B) k S.
  for (int a = task->iatbegin - 1, ra = 0; a < task->iatend; ++a) {
    const AtomRecord &A = TaskAtom(a);
    if (A.atnum <= 0) continue;
    const AtomParams &pa = TaskAtomParam(a);
    const double betaA = pa.cindo ? pa.cindo[kBeta] : 0.0;
    const bool heavyA = A.atnum >= 10 && A.atnum <= 105;
    for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
      const AtomRecord &B = TaskAtom(b);
      if (B.atnum <= 0) continue;
      const AtomParams &pb = TaskAtomParam(b);
      const double betaB = pb.cindo ? pb.cindo[kBeta] : 0.0;
      const bool heavy = heavyA || (B.atnum >= 10 && B.atnum <= 105);
      const double factor = -(betaA + betaB) * (heavy ? kResonanceHeavy : kResonance);
      for (int i = 0; i < pa.natorb; ++i) {
        double *row = s + static_cast<size_t>(ra + i) * N + cb;
        for (int j = 0; j < pb.natorb; ++j)
          if (cb + j != first + ra + i) row[j] *= factor;
      }
      cb += pb.natorb;
    }
    ra += pa.natorb;
  }

  // Hybrid dipole terms of the fields; the constants are per task position in the PELMO edition
  // and per element slot in the NDO edition.
  for (const AppliedField &f : fields) {
    if (!f.Active()) continue;
    for (int a = task->iatbegin - 1, o = 0; a < task->iatend; ++a) {
      const AtomRecord &A = TaskAtom(a);
      if (A.atnum <= 0) continue;
      const int k = TaskAtomParam(a).natorb;
      const size_t r = IsPelmoEdition() ? static_cast<size_t>(a) : static_cast<size_t>(A.atnum - 1);
      const double sp = r < HybridParam->sp.size() ? HybridParam->sp[r] : 0.0;
      const double pd = r < HybridParam->pd.size() ? HybridParam->pd[r] : 0.0;
      AddHybridFieldTerms(s, n, o, first + o, k, f.axis, f.strength * sp / kDebyePerAu,
                          f.strength * pd / kDebyePerAu);
      o += k;
    }
  }

  // Diagonal: the one-centre term with the attraction of every core, half the own gamma back
  // (the electron does not repel itself), and the INDO exchange corrections of Li to F.
  for (int a = task->iatbegin - 1, o = 0; a < task->iatend; ++a) {
    const AtomRecord &A = TaskAtom(a);
    if (A.atnum <= 0) continue;
    const AtomParams &pa = TaskAtomParam(a);
    const int k = pa.natorb;
    const double *row = g + static_cast<size_t>(o) * N;
    double V = 0.5 * row[first + o];
    for (int b = 0, cb = 0; b < SelectedAtoms; ++b) {
      if (TaskAtom(b).atnum <= 0) continue;
      const AtomParams &pb = TaskAtomParam(b);
      V -= pb.core * row[cb];
      cb += pb.natorb;
    }
    for (int i = 0; i < k && o + i < L; ++i) diagonal[o + i] = hdiag[o + i] + V;
    if (method == 2 && A.atnum >= 3 && A.atnum <= 9 && pa.cindo) {
      const double g1 = pa.cindo[kG1], g2 = pa.cindo[kG2], Zc = pa.core;
      if (A.atnum >= 4) diagonal[o] += g1 * (Zc - 1.5) / 6;
      const double p = A.atnum == 3 ? g1 / 12 : A.atnum == 4 ? g1 / 4 : g1 / 3 + g2 * 2 * (Zc - 2.5) / 25;
      for (int i = 1; i <= 3 && i < k; ++i) diagonal[o + i] += p;
    }
    o += k;
  }
  for (int j = 0; j < L; ++j) s[static_cast<size_t>(j) * N + first + j] = diagonal[j];
  ReleaseDiagonalWork();
  if (debug) {
    DebugPrint("Core Hamiltonian Matrix in FormCoreHamiltonian");
    PrintMatrix(s, n, L);
  }

  // Core-core repulsion of the quantum region and the cores in the fields.
  double E = 0.0, W = 0.0;
  for (int a = task->iatbegin - 1; a < task->iatend; ++a) {
    const AtomRecord &A = TaskAtom(a);
    if (A.atnum <= 0) continue;
    const double ZA = TaskAtomParam(a).core;
    const double *xa = TaskCoordinates(a);
    for (int b = 0; b < SelectedAtoms; ++b) {
      if (TaskAtom(b).atnum <= 0 || task->indexreal[static_cast<size_t>(b)] == task->indexreal[static_cast<size_t>(a)])
        continue;
      const double *xb = TaskCoordinates(b);
      const double dx = xa[0] - xb[0], dy = xa[1] - xb[1], dz = xa[2] - xb[2];
      const double R = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (R >= kGammaNearDistance) E += ZA * TaskAtomParam(b).core / R;
    }
    for (const AppliedField &f : fields)
      if (f.OnAxis()) W += f.strength * xa[f.axis] * ZA;
  }
  E = 0.5 * E + W;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "enlocal = %lf", E);
    DebugPrint(debugbuff);
  }
  if (SelectedAtoms != natoms) {
    ClassicalCore(s, n, L);
    E += NuclearEnergy;
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "enlocal(including classical and quantum interaction) = %lf", E);
      DebugPrint(debugbuff);
    }
  }
  *energy = E;
}
