#include "semiempirical/scf/complex_scf.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "semiempirical/frame/driver.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/gamma_integrals.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/integrals/overlap.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/complex_jacobi.hpp"
#include "semiempirical/scf/convergence_aids.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/half_electron.hpp"
#include "semiempirical/scf/level_shift.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/results.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_report.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

constexpr EMD kEmdOutOfMemory = 0x6001;
constexpr EMD kEmdMagneticField = 0x6150;         // strength, largest strength
constexpr EMD kEmdComplexDiagonalisation = 0x6151;
constexpr EMD kEmdComplexEnergy = 0x6152;
constexpr EMD kEmdComplexOrbitals = 0x6153;         // what needs real orbitals

// Element (row r, column c) of a T x T slab.
inline size_t At(size_t r, size_t c, size_t T) { return r + c * T; }

double *Ptr(std::vector<double> &v) { return v.empty() ? nullptr : v.data(); }

bool Holds(const std::vector<double> &v, size_t n) { return v.size() >= n; }

// The orbitals [first, first + n) of the quantum atom at task position k (0-based); false for
// an atom without orbitals or a range outside the T orbitals.
bool AtomOrbitals(int k, int T, int *first, int *n) {
  if (k < 0 || static_cast<size_t>(k) >= task->indexreal.size()) return false;
  const int number = task->indexreal[static_cast<size_t>(k)];
  if (number < 1 || number > natoms) return false;
  if (atom[static_cast<size_t>(number - 1)].atnum <= 0) return false;
  if (static_cast<size_t>(k) >= molorb->icolb.size() || static_cast<size_t>(k) >= molorb->icole.size()) return false;
  *first = molorb->icolb[static_cast<size_t>(k)] - 1;
  *n = molorb->icole[static_cast<size_t>(k)] - *first;
  return *first >= 0 && *n > 0 && *first + *n <= T;
}

// The one-centre exchange corrections of INDO to the imaginary part of a Fock matrix. The
// Coulomb parts of the real corrections act on the real part of the density only (the
// integrals are symmetric in each pair of real orbitals); of the exchange parts, those that
// take the transposed density element change sign: (s, p) gains G1/3 PI and (p, p') 5 F2/25 PI.
void ImaginaryIndofix(double *FI, const double *PI, int T) {
  const size_t Tn = static_cast<size_t>(T);
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    int first = 0, n = 0;
    if (!AtomOrbitals(u - 1, T, &first, &n)) continue;
    const int Z = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(u - 1)] - 1)].atnum;
    const AtomParams &A = TaskAtomParam(u - 1);
    if (Z <= 2 || !A.cindo || n < 4) continue;
    const double X = A.cindo[kG1] * 0.3333333333333, Y5 = A.cindo[kG2] * 0.04 * 5.0;
    const size_t s = static_cast<size_t>(first);
    for (size_t a = 1; a <= 3; ++a) {
      FI[At(s + a, s, Tn)] += X * PI[At(s + a, s, Tn)];
      FI[At(s, s + a, Tn)] += X * PI[At(s, s + a, Tn)];
      for (size_t b = 1; b <= 3; ++b)
        if (b != a) FI[At(s + a, s + b, Tn)] += Y5 * PI[At(s + a, s + b, Tn)];
    }
  }
  if (debug) {
    DebugPrint("Imaginary Fock Matrix in Indofix");
    PrintMatrix(FI, T, T);
  }
}

// Sizes the imaginary arrays for T orbitals (cleared when the order or the kind of run
// changes); a failed allocation stops the job.
void PrepareState(int T, bool uhf) {
  ComplexScfState &st = complexScf;
  const size_t N = static_cast<size_t>(T) * static_cast<size_t>(T);
  const bool fresh = st.T != T || st.fbI.size() != (uhf ? N : 0);
  if (!fresh) return;
  try {
    for (std::vector<double> *v : {&st.HI, &st.faI, &st.paI, &st.ptotI, &st.caI, &st.oldA, &st.oldAI, &st.workR,
                                   &st.workI, &st.vecR, &st.vecI})
      v->assign(N, 0.0);
    for (std::vector<double> *v : {&st.fbI, &st.pbI, &st.cbI, &st.oldB, &st.oldBI}) v->assign(uhf ? N : 0, 0.0);
    st.values.assign(static_cast<size_t>(T), 0.0);
  } catch (const std::bad_alloc &) {
    ResetComplexScfState();
    _Error(kEmdOutOfMemory);
  }
  st.T = T;
}

bool AnyNonZero(const std::vector<double> &v) {
  return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0; });
}

}  // namespace

void ResetComplexScfState() { complexScf = ComplexScfState{}; }

double SpinZeemanShift(int spin) {
  if (QuantumInfo.nHFMethod != 1) return 0.0;
  return spin * kSpinHalf * kElectronG * kMagneticScale * QuantumInfo.rMagneticField;
}

void ImaginaryCore(double *HI) {
  const int T = TotalOrbitals;
  const size_t Tn = static_cast<size_t>(T);
  std::fill(HI, HI + Tn * Tn, 0.0);
  double B[3] = {0.0, 0.0, 0.0};
  const int axis = QuantumInfo.nMagneticAxis;
  if (axis >= 1 && axis <= 3) B[axis - 1] = 1.0;
  const double v = QuantumInfo.rMagneticField * kMagneticScale;
  const double Bx = v * B[0], By = v * B[1], Bz = v * B[2];
  constexpr double r3 = 1.7320508;
  enum { S, PX, PY, PZ, DZ2, DXZ, DYZ, DX2Y2, DXY };
  for (int k = 0; k < SelectedAtoms; ++k) {
    int f = 0, n = 0;
    if (!AtomOrbitals(k, T, &f, &n) || n == 1) continue;
    const auto pair = [&](int a, int b, double value) {
      if (a >= n || b >= n) return;
      HI[At(static_cast<size_t>(f + a), static_cast<size_t>(f + b), Tn)] = value;
      HI[At(static_cast<size_t>(f + b), static_cast<size_t>(f + a), Tn)] = -value;
    };
    pair(PX, PY, Bz);
    pair(PY, PZ, Bx);
    pair(PZ, PX, By);
    if (n > 4) {
      pair(DZ2, DXZ, r3 * By);
      pair(DZ2, DYZ, -r3 * Bx);
      pair(DXZ, DYZ, Bz);
      pair(DXZ, DX2Y2, By);
      pair(DXZ, DXY, -Bx);
      pair(DYZ, DX2Y2, Bx);
      pair(DYZ, DXY, By);
      pair(DX2Y2, DXY, 2.0 * Bz);
    }
  }
  if (debug) {
    DebugPrint("Imaginary Core Hamiltonian in ImaginaryCore");
    PrintMatrix(HI, T, T);
  }
}

void ImaginaryDensity(double *PtotI, double *PaI, double *PbI, double *CaI, double *CbI, int T) {
  if (NumScfIter <= 0) {
    const size_t N = static_cast<size_t>(LocalOrbitals) * static_cast<size_t>(T);
    for (double *p : {PtotI, PaI, CaI, PbI, CbI})
      if (p) std::fill(p, p + N, 0.0);
  }
  if (debug) {
    DebugPrint("Initialized Total Density Matrix in InitializeDensity");
    PrintMatrix(ptot.data(), TotalOrbitals, LocalOrbitals);
    DebugPrint("Initialized Eigenvectors in InitializeDensity");
    PrintMatrix(ca.data(), TotalOrbitals, LocalOrbitals);
  }
}

void ComplexCoreHToFock(const double *H, double *F, const double *HI, double *FI, int cycle, int T) {
  CoreHToFock(H, F, cycle);
  std::copy(HI, HI + static_cast<size_t>(T) * static_cast<size_t>(T), FI);
}

void ComplexFormFock(int spin, double *F, double *FI, const double *Ptot, const double *PtotI, const double *P,
                     const double *PI, const double *g, int T) {
  // The real part is the ordinary Fock matrix; the imaginary part has no Coulomb term (the
  // imaginary total density has a zero diagonal and enters the Coulomb integrals of real
  // orbitals only through its symmetric part, which is zero). The real part comes from the Fock
  // build the ordinary SCF calls.
  (void)PtotI;
  gScfSeams.FormFock(F, Ptot, P, g);
  const size_t Tn = static_cast<size_t>(T);
  for (size_t k = 0; k < Tn * Tn; ++k) FI[k] -= PI[k] * g[k];
  if (extra->method == 2) ImaginaryIndofix(FI, PI, T);
  const double zeeman = SpinZeemanShift(spin);
  if (zeeman != 0.0)
    for (size_t i = 0; i < Tn; ++i) F[At(i, i, Tn)] += zeeman;
}

void ImaginaryFormLocalEnergy(const double *H, const double *F, const double *P, const double *HI,
                              const double *FI, const double *PI, double *energy, int T) {
  const size_t N = static_cast<size_t>(LocalOrbitals) * static_cast<size_t>(T);
  double sum = 0.0;
  for (size_t k = 0; k < N; ++k) sum += P[k] * (H[k] + F[k]) + PI[k] * (HI[k] + FI[k]);
  *energy = 0.5 * sum;
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "Local Electronic Energy = %lf", *energy);
    DebugPrint(debugbuff);
  }
}

void ImaginaryFormDensity(double *energies, double *copy, double *ptot_, double *PtotI, double *P, double *PI,
                          double *C, double *CI, int nOcc, int nDouble, int offset) {
  const int T = TotalOrbitals;
  const size_t Tn = static_cast<size_t>(T);
  // Ascending by exchange, the columns of C and CI carried along.
  for (int i = 0; i < T; ++i)
    for (int j = i + 1; j < T; ++j)
      if (energies[i] > energies[j]) {
        std::swap(energies[i], energies[j]);
        std::swap_ranges(C + i * Tn, C + (i + 1) * Tn, C + j * Tn);
        std::swap_ranges(CI + i * Tn, CI + (i + 1) * Tn, CI + j * Tn);
      }
  nOcc = std::clamp(nOcc, 0, T);
  nDouble = std::clamp(nDouble, 0, nOcc);
  const double half = QuantumInfo.nHFMethod == 1 ? 1.0 : 0.5;
  const double wDouble = 2.0 * half, wSingle = molorb->rOpenShellOccupancy * half;
  std::fill(P, P + Tn * Tn, 0.0);
  std::fill(PI, PI + Tn * Tn, 0.0);
  for (int k = 0; k < nOcc; ++k) {
    const double w = k < nDouble ? wDouble : wSingle;
    const double *cr = C + k * Tn, *ci = CI + k * Tn;
    for (size_t i = 0; i < Tn; ++i) {
      // Column i: P(j, i) + i PI(j, i) += w c(j) conj(c(i)).
      const double ar = w * cr[i], ai = w * ci[i];
      double *pc = P + i * Tn, *qc = PI + i * Tn;
      for (size_t j = 0; j < Tn; ++j) {
        pc[j] += cr[j] * ar + ci[j] * ai;
        qc[j] += ci[j] * ar - cr[j] * ai;
      }
    }
  }
  // The total: the spin density added, doubled in a restricted run.
  const double toTotal = QuantumInfo.nHFMethod == 1 ? 1.0 : 2.0;
  for (size_t k = 0; k < Tn * Tn; ++k) {
    ptot_[k] += toTotal * P[k];
    PtotI[k] += toTotal * PI[k];
  }
  OrbitalResults &res = *MAOResults;
  for (int k = 0; k < T; ++k) {
    copy[k] = energies[k];
    if (static_cast<size_t>(k + offset) < res.order.size()) res.order[static_cast<size_t>(k + offset)] = k;
    if (static_cast<size_t>(k + offset) < res.eigenvalues.size())
      res.eigenvalues[static_cast<size_t>(k + offset)] = energies[k];
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "sorted eigenvalue = %lf orbmap = %ld", energies[k], k);
      DebugPrint(debugbuff);
    }
  }
  if (debug) {
    DebugPrint("Density Matrcies");
    DebugPrint("Real Part:");
    PrintMatrix(P, T, T);
    DebugPrint("Imaginary Part:");
    PrintMatrix(PI, T, T);
  }
}

void DensityDiff(const double *P, const double *PI, double *Pold, double *PIold, int cycle, double *d1, double *d2) {
  const size_t Tn = static_cast<size_t>(TotalOrbitals);
  if (cycle >= 2) {
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < Tn; ++i) a = std::max(a, std::fabs(P[At(i, i, Tn)] - Pold[At(i, i, Tn)]));
    for (size_t k = 0; k < Tn * Tn; ++k) b = std::max(b, std::fabs(PI[k] - PIold[k]));
    *d1 = a;
    *d2 = b;
  } else {
    *d1 = *d2 = 99.9;
  }
  std::copy(P, P + Tn * Tn, Pold);
  std::copy(PI, PI + Tn * Tn, PIold);
}

void ImagineFormMyGradient(const double *PtotI, const double *PaI, const double *PbI, int T) {
  if (debug) DebugPrint("got in FormMyGradient");
  const int atoms = task->iatend - task->iatbegin + 1;
  if (SelectedAtoms < 2 || atoms < 1) return;
  if (gradient.size() < 3 * static_cast<size_t>(atoms)) _Error(kEmdStepUnavailable, "gradient of this task");
  const size_t Tn = static_cast<size_t>(T), N = Tn * static_cast<size_t>(LocalOrbitals);
  std::vector<double> dx, dy, dz, ax, ay, az;
  try {
    dx.assign(N, 0.0), dy.assign(N, 0.0), dz.assign(N, 0.0);
    ax.assign(static_cast<size_t>(atoms), 0.0), ay = ax, az = ax;
  } catch (const std::bad_alloc &) {
    _Error(kEmdOutOfMemory);
  }
  // The gamma derivatives; the core terms it adds to the accumulators are not wanted here.
  CoreDerivatives(PtotI, ax.data(), ay.data(), az.data(), dx.data(), dy.data(), dz.data());
  const double *d[3] = {dx.data(), dy.data(), dz.data()};
  for (int G = task->iatbegin; G <= task->iatend; ++G) {
    int first = 0, n = 0;
    if (!AtomOrbitals(G - 1, T, &first, &n)) continue;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int mu = first; mu < first + n; ++mu)
      for (int nu = 0; nu < T; ++nu) {
        if (nu >= first && nu < first + n) continue;
        const size_t pos = At(static_cast<size_t>(mu), static_cast<size_t>(nu), Tn);
        const double a = PaI[pos], b = PbI ? PbI[pos] : a;
        const double w = a * a + b * b;
        if (w == 0.0) continue;
        const size_t row = static_cast<size_t>(mu) * Tn + static_cast<size_t>(nu);
        for (int c = 0; c < 3; ++c) sum[c] -= w * d[c][row];
      }
    for (int c = 0; c < 3; ++c) gradient[3 * static_cast<size_t>(G - task->iatbegin) + c] += sum[c];
  }
  if (debug) {
    DebugPrint("Derivatives of Total Energy with Respect to");
    DebugPrint("Atom     dE/dx     dE/dy     dE/dz(kcal/Ang)");
    for (int j = 0; j < atoms; ++j) {
      const size_t r = 3 * static_cast<size_t>(j);
      FormatTo(debugbuff, sizeof debugbuff, "%ld  %lf  %lf  %lf", j, gradient[r] * 627.509551577,
               gradient[r + 1] * 627.509551577, gradient[r + 2] * 627.509551577);
      DebugPrint(debugbuff);
    }
  }
}

int magscfiter() {
  StartScfAtWorkingGeometry();
  const QuantumInfoRecord &q = QuantumInfo;
  const bool fLog = q.PrintLevel <= 9;
  const int method = extra->method;
  if (method != 1 && method != 2) return 0;
  if (!GammaFamilyAvailable(method)) _Error(kEmdStepUnavailable, "CNDO/INDO/ZINDO Fock matrix");
  if (!std::isfinite(q.rMagneticField) || std::fabs(q.rMagneticField) > kMaxMagneticField)
    _Error(kEmdMagneticField, q.rMagneticField, kMaxMagneticField);

  const int T = TotalOrbitals, L = LocalOrbitals;
  const bool uhf = q.nHFMethod == 1;
  const size_t N = static_cast<size_t>(T) * static_cast<size_t>(T > 0 ? T : 0);
  const bool sized = T > 0 && L == T && T <= kComplexJacobiMaxOrder && Holds(s, N) && Holds(fa, N) &&
                     Holds(ca, N) && Holds(pa, N) && Holds(ptot, N) && Holds(g, N) && Holds(paold1, N) &&
                     Holds(paold2, static_cast<size_t>(L)) && Holds(hdiag, static_cast<size_t>(L)) &&
                     Holds(eigena, static_cast<size_t>(T)) && Holds(seigena, static_cast<size_t>(T)) &&
                     (!uhf || (Holds(fb, N) && Holds(cb, N) && Holds(pb, N) && Holds(pbold1, N) &&
                               Holds(pbold2, static_cast<size_t>(L)) && Holds(eigenb, static_cast<size_t>(T)) &&
                               Holds(seigenb, static_cast<size_t>(T))));
  if (!sized) _Error(kEmdStepUnavailable, "complex SCF for this set-up");
  PrepareState(T, uhf);
  ComplexScfState &st = complexScf;
  const OrbitalMap &orb = *molorb;
  double *const S = s.data(), *const G = g.data();
  double *const FA = fa.data(), *const CA = ca.data(), *const PA = pa.data(), *const PT = ptot.data();
  double *const FB = Ptr(fb), *const CB = Ptr(cb), *const PB = Ptr(pb);
  double *const HI = st.HI.data(), *const FAI = st.faI.data(), *const PAI = st.paI.data(),
               *const CAI = st.caI.data(), *const PTI = st.ptotI.data();
  double *const FBI = uhf ? st.fbI.data() : nullptr, *const PBI = uhf ? st.pbI.data() : nullptr,
               *const CBI = uhf ? st.cbI.data() : nullptr;

  // Set-up of the run.
  {
    std::vector<OverlapAtom> overlapAtoms;
    FormMyOverlapIntegral(TaskOverlapSystem(overlapAtoms, T), S, L);
  }
  double EcoreLocal = 0.0, Ecore = 0.0;
  gScfSeams.FormCoulombIntegral(G, T, L);
  gScfSeams.FormCoreHamitonian(S, G, hdiag.data(), &EcoreLocal, T, L);
  FormTotalNuclearEnergy(&EcoreLocal, &Ecore);
  InitializeDensity(PT, PA, PB, CA, CB, paold1.data(), paold2.data(), Ptr(pbold1), Ptr(pbold2), T);
  ImaginaryDensity(PTI, PAI, PBI, CAI, CBI, T);
  ImaginaryCore(HI);
  PreparePrintContext();
  if (fLog) LogMessage(S, FA, CA, PA, eigena.data(), 0, 0);

  int h = 0;
  double Ea = 0, Eb = 0, E = 0, Eold = 99, Eolder = 99, dPa = 1, dPb = 1, diff = 0;
  int fEnergyConverged = 0, fAccelerate = 0, fDensityTight = 0, fDensityConverged = 0;
  const double limit = q.rConvergence;
  double shifta = 0, shiftb = 0, tshift = 0, maxsht = 0;
  int fShiftOn = 0;
  StartShiftValues(&shifta, &shiftb, &tshift, &maxsht, &fShiftOn);
  int fDensityReady = std::fabs(shifta) < 0.001;
  const bool closedShell = NumClosedShell == NumOpenShell;
  const auto shiftActive = [&] { return std::fabs(shifta) > 1e-10 && fShiftOn; };
  const bool guessCycle = NumScfIter <= 0;  // the first SCF of a task starts from the guess
  // The cycle that ends a converged run must also leave its density where it found it (see
  // EndingDensityChangeBound).
  const double densityLimit = EndingDensityChangeBound(limit);
  double changeA = 0, changeB = 0;

  // The Fock matrix of one spin.
  const auto BuildFock = [&](int spin, double *F, double *FI, double *P, double *PI, double shift, int nOcc,
                             double *sorted, double *energies) {
    ComplexCoreHToFock(S, F, HI, FI, h, T);
    if (shiftActive()) {
      ShiftVirtualOrbitals(sorted, energies, F, P, shift, nOcc, h);
      if (h - 1 > q.nLevelShiftStart) {
        const double sh = shift / kEvPerHartree;
        for (size_t k = 0; k < N; ++k) FI[k] += sh * PI[k];
      }
    }
    if (h > 1 || !guessCycle)
      ComplexFormFock(spin, F, FI, PT, PTI, P, PI, G, T);
    else
      gScfSeams.GuessFock(hdiag.data(), F);
  };
  // Orbitals and density of one spin; the energy of the last density under this Fock matrix, the
  // largest change of its diagonal (real part) or of any imaginary element (dP, for the
  // convergence aids) and of any element (change).
  const auto Solve = [&](int spin, double *F, double *FI, double *C, double *CI, double *P, double *PI,
                         double *energies, double *sorted, double *old, double *oldI, int nOcc, int nDouble,
                         int offset, int kind, double *Espin, double *dP, double *change) {
    double w = 0.0;
    ImaginaryFormLocalEnergy(S, F, P, HI, FI, PI, &w, T);
    // The spin term is a one-electron term: half of it is in the Fock matrix, the other half
    // belongs to the core.
    if (h > 1 || !guessCycle) {
      double trace = 0.0;
      for (size_t i = 0; i < static_cast<size_t>(T); ++i) trace += P[At(i, i, static_cast<size_t>(T))];
      w += 0.5 * SpinZeemanShift(spin) * trace;
    }
    std::copy(F, F + N, st.workR.data());
    std::copy(FI, FI + N, st.workI.data());
    if (!ComplexJacobi(st.workR.data(), st.workI.data(), st.vecR.data(), st.vecI.data(), st.values.data(), T))
      _Error(kEmdComplexDiagonalisation);
    // The diagonaliser solves the conjugate of the slab's matrix: conjugate its vectors.
    for (size_t k = 0; k < N; ++k) {
      C[k] = st.vecR[k];
      CI[k] = -st.vecI[k];
    }
    std::copy(st.values.begin(), st.values.end(), energies);
    *Espin = w;
    if (offset == 0) {
      std::fill(PT, PT + N, 0.0);
      std::fill(PTI, PTI + N, 0.0);
    }
    ImaginaryFormDensity(energies, sorted, PT, PTI, P, PI, C, CI, nOcc, nDouble, offset);
    *change = std::max(LargestChange(P, old, N), LargestChange(PI, oldI, N));
    double d1 = 0, d2 = 0;
    DensityDiff(P, PI, old, oldI, h, &d1, &d2);
    *dP = std::max(d1, d2);
    if (fLog) LogMessage(S, F, C, P, energies, kind, 0);
  };

  for (;;) {
    h += 1;
    if (shiftActive())
      ChangeShiftValues(&shifta, &shiftb, &tshift, &maxsht, E, Eolder, h, &fDensityTight, fDensityConverged,
                        fEnergyConverged, &fAccelerate);

    BuildFock(-1, FA, FAI, PA, PAI, shifta, orb.nOccupiedAlpha, seigena.data(), eigena.data());
    if (fLog) LogMessage(S, FA, CA, PA, eigena.data(), 1, 0);
    if (uhf) {
      BuildFock(1, FB, FBI, PB, PBI, shiftb, orb.nOccupiedBeta, seigenb.data(), eigenb.data());
      if (fLog) LogMessage(S, FB, CB, PB, eigenb.data(), 2, 0);
      gScfSeams.PerturbFockAB(FA, FB, h);
    }

    Solve(-1, FA, FAI, CA, CAI, PA, PAI, eigena.data(), seigena.data(), st.oldA.data(), st.oldAI.data(),
          orb.nOccupiedAlpha, orb.nDoubleAlpha, 0, 3, &Ea, &dPa, &changeA);
    if (uhf)
      Solve(1, FB, FBI, CB, CBI, PB, PBI, eigenb.data(), seigenb.data(), st.oldB.data(), st.oldBI.data(),
            orb.nOccupiedBeta, orb.nDoubleBeta, T, 4, &Eb, &dPb, &changeB);

    UpdateDensityFlags(dPa, uhf ? dPb : 0.0, &fAccelerate, &fDensityConverged, &fDensityTight, &fDensityReady);

    if (uhf) {
      E = Ea + Eb;
    } else {
      E = 2.0 * Ea;
      if (!closedShell && fShiftOn) E += (NumOpenShell - NumClosedShell) * shifta * 0.25 / kEvPerHartree;
    }
    if (!std::isfinite(E)) _Error(kEmdComplexEnergy);

    // A cycle after the energy test was met ends the run only when its energy and its density
    // stay in place: convergence must hold in the cycle after the one that first reached it.
    if (fEnergyConverged && !(std::fabs(E - Eold) * kKcalPerHartree < limit)) fEnergyConverged = 0;
    // When either moves, the run goes on (or, in the last cycle the limit allows, ends
    // unconverged) and convergence needs a fresh energy test (after a moved density, the density
    // of this cycle's energy is no longer the one the cycles hold).
    const bool moved = fEnergyConverged && !(std::max(changeA, changeB) < densityLimit);
    if (moved) fEnergyConverged = 0;
    if (fEnergyConverged || h > q.nIterations + 1) break;

    diff = std::fabs(E - Eold) * kKcalPerHartree;
    if (h > 1) StatusMessage(h - 1, diff);
    if (diff < limit && !moved) fEnergyConverged = 1;
    Eolder = Eold;
    Eold = E;
  }

  // CI and the half-electron correction work on real orbitals.
  const bool complexOrbitals = AnyNonZero(st.caI) || AnyNonZero(st.cbI);
  if (complexOrbitals && (q.nCIMethod == 1 || q.nCIMethod == 2)) _Error(kEmdComplexOrbitals, "configuration interaction");
  if (complexOrbitals && q.nCIMethod != 1 && q.nCIMethod != 2 && !closedShell)
    _Error(kEmdComplexOrbitals, "half-electron correction");
  EndScfRun(fEnergyConverged, diff, closedShell, E, Ecore, T);
  FormMyGradient(PT, PA, PB, T);
  ImagineFormMyGradient(PTI, PAI, uhf ? PBI : nullptr, T);
  FormResults(PT, PA, PB, E, Ecore, T);
  return 0;
}
