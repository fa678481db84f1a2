// The orbital response (Z-vector) of an energy correction that is not stationary in the orbitals
// of a restricted SCF (the half-electron correction, a CI state's energy), for its analytic
// gradient.
//
// The SCF's orbitals c_p are canonical, F(P) c_p = eps_p c_p with P = sum_p n_p c_p c_p^T
// (n = 2, 1, 0) and F = H + G[P], G the two-electron part of the restricted Fock build; the
// basis is orthonormal (ZDO). Under a motion x the orbitals turn, c_p -> c_p + sum_q c_q U_qp
// with U antisymmetric, so that F stays diagonal:
//   (eps_q - eps_p) U_qp + c_q^T G[P'] c_p = -c_q^T F^x c_p,
//   P' = sum over pairs with n_p > n_q of (n_p - n_q) U_qp (c_q c_p^T + c_p c_q^T),
// F^x the explicit derivative of the Fock matrix at fixed density. A correction E_c with the
// orbital gradient L[q*T + p] = dE_c/dU_qp then has the derivative
//   dE_c/dx = (explicit derivative at fixed orbitals) + sum_{mu nu} F^x_{mu nu} Z_{mu nu}
// with one symmetric AO matrix Z, independent of x: SolveOrbitalResponse forms it, by the
// transposed equations solved once (conjugate gradients, one Fock build per iteration), and
// AddResponseGradient adds the contraction to the job's gradient.
//
// Pairs of orbitals in one occupation block (two singly occupied orbitals, two doubly occupied
// ones) do not enter P'; where L is not symmetric on such a pair its turn follows from the
// canonical condition alone and is divided by eps_q - eps_p. When that difference is below
// kDegenerateLevels the correction has no derivative there (it depends on an arbitrary choice
// within a degenerate level): the result says so and the caller stops rather than send a
// wrong gradient. A caller whose correction depends on such a choice by construction (a CI whose
// active orbitals end inside a degenerate set) may instead hold the orbitals of each degenerate
// set as the SCF chose them: with holdWithin > 0, pairs within one block closer than
// max(holdWithin, kDegenerateLevels) get no turn.
//
// Pairs of different blocks can share a degenerate level too (an open shell with one component
// doubly and another singly occupied): the SCF then breaks the symmetry in one of a continuum of
// orientations of (nearly) equal energy, the coupled equations have a direction of (nearly) no
// curvature, and a correction that changes along the continuum would be divided by it. A
// solution dominated by such a direction has it held as the SCF chose it (ResponseResult::held);
// the gradient then keeps no net torque, as the orientation turns with the molecule.
//
// Matrices are T x T (T = TotalOrbitals, one node), column-major: element (r, c) at c * T + r;
// orbital k of C is column k. Energies and L are in the family's unit (eV for the NDDO family
// and MINDO/3, hartree for CNDO/INDO/ZINDO).
//
// Use (after the SCF has converged, while its integral store g and core Hamiltonian s hold):
//   ResponseOrbitals o = ScfResponseOrbitals();           // C, eps, n of the restricted SCF
//   std::vector<double> L(T * T);  ... fill from the correction ...
//   ResponseResult z = SolveOrbitalResponse(o, L);        // stop if z.degenerate; !z.converged
//   ... after the SCF gradient FormMyGradient(P, ...) has filled `gradient`:
//   AddResponseGradient(P, z.Z.data(), nullptr, nullptr); // gradient += F^x . Z
// The explicit part of a correction built from exchange-type integrals X(A,B) =
// sum (mu nu|lam sig) A_{mu lam} B_{nu sig} over fixed densities can ride on the same two
// gradient evaluations (see AddResponseGradient).
#pragma once
#include <vector>

namespace orbital_response {

// Below this orbital-energy difference (family unit) a pair within one occupation block with a
// non-zero orbital gradient makes the correction not differentiable.
inline constexpr double kDegenerateLevels = 1e-5;

// The two-electron part of one spin's Fock matrix of the job's family, with the core left out:
// G := the Fock build for the total density Dtot and this spin's density Dspin (the other
// spin's density Dtot - Dspin). Linear in the densities. The restricted G[D] is
// TwoElectronFock(D, D / 2); the exchange matrix K[D]_{mu lam} = sum (mu nu|lam sig) D_{nu sig}
// is -TwoElectronFock(0, D). Reads the SCF's integral store; the atom populations that the
// NDDO one-centre terms read are those of Dtot during the call and are restored after.
void TwoElectronFock(const double *Dtot, const double *Dspin, double *G);
// G := G[D], the restricted two-electron Fock matrix.
void RestrictedTwoElectron(const double *D, double *G);
// K := K[D].
void ExchangeMatrix(const double *D, double *K);

// The canonical orbitals of the converged restricted SCF.
struct ResponseOrbitals {
  int T = 0;
  std::vector<double> C;    // T x T, orbital k in column k
  std::vector<double> eps;  // eps_k = c_k^T F(P) c_k
  std::vector<double> occ;  // n_k: 2, 1 (singly occupied) or 0
  // The SCF's orbital numbers (0-based columns) in the order of their energies.
  std::vector<int> order;
};
// From the job's restricted SCF: ca, the occupations by level (NumClosedShell doubly, up to
// NumOpenShell singly occupied), and eps from the Fock matrix of the density ptot.
ResponseOrbitals ScfResponseOrbitals();

struct ResponseResult {
  std::vector<double> Z;   // T x T, symmetric
  bool converged = false;  // the coupled equations met their tolerance
  bool degenerate = false; // see kDegenerateLevels; Z is then not usable
  int iterations = 0;
  double residual = 0;     // final residual norm over right-hand-side norm
  int held = 0;            // directions of no curvature held as the SCF chose them (see the solver)
};
// Z for the orbital gradient L (T x T, L[q*T + p] = dE_c/dU_qp); holdWithin as above (0: a
// degenerate pair with a non-zero gradient makes the result degenerate).
// holdFlat false solves along directions of no curvature too (a Newton step of the SCF).
ResponseResult SolveOrbitalResponse(const ResponseOrbitals &o, const std::vector<double> &L,
                                    double holdWithin = 0.0, bool holdFlat = true);

// The orbitals of a restricted SCF converged on its energy can still carry a gradient between
// occupation blocks, c_q^T F(P) c_p with n_q != n_p: along a direction of little curvature (an
// open shell whose doubly and singly occupied orbitals share a degenerate level) the SCF cycles
// move too slowly for their energy changes to show it. Sets *residue, unless null, to the largest
// such element (family unit); when it exceeds tolerance and the Newton step of the SCF energy
// turns some orbital by more than 1e-3 rad, or climbs along a negative curvature (then a turn of
// 0.1 rad downhill is the step), sets dP to the step's first-order density change (turns of at
// most 0.1 rad) and returns true; false otherwise, or when the step could not be solved or is not
// finite. Where *probe is set (probe may be null) and there is no such step, the state is probed
// instead for a direction of negative curvature, whatever its gradient, a turn of 0.1 rad along
// it is the step (false where none shows), and *probe is cleared.
bool InterBlockStep(double tolerance, std::vector<double> &dP, double *residue, bool *probe);

// gradient += sum F^x Z - X^x(dMinus, dMinus) / 2 + X^x(dPlus, dPlus) / 2, in the gradient's
// unit, for the task positions' rows, where F^x is the explicit derivative of the Fock matrix
// at the SCF density P and X^x the derivative of the exchange-type form at fixed densities
// (either spin density may be null: no term). It evaluates the SCF's analytic gradient at
// (P + Z, spin density 2 dMinus) and (P - Z, spin density 2 dPlus), as the SCF energy's explicit
// gradient is quadratic in the densities, plus the field terms of Z. Call after the SCF gradient
// (the gradient releases the SCF's integral store: no Fock build after this).
// With held (a solve that held directions), the net torque of the whole gradient is removed
// (RemoveTurn): the held orientation turns with the molecule.
void AddResponseGradient(const double *P, const double *Z, const double *dMinus, const double *dPlus,
                         bool held = false);

// Changes of basis of T x T matrices (column-major, orbital k in column k of C; work: T x T):
// M := C^T A C, from atomic orbitals to the orbitals of C, and A := C V C^T, back.
void ToOrbitals(int T, const double *C, const double *A, double *M, double *work);
void ToAtomicOrbitals(int T, const double *C, const double *V, double *A, double *work);

}  // namespace orbital_response
