// The CNDO/INDO Fock build, wrong once: at call faultAt it adds a (u v^H + v u^H) with u = P 1
// and v = 1 - u (P the density of the spin being built, an occupied-space projector in this
// orthogonal basis; complex Hermitian in a magnetic field, its imaginary part then taken from
// the complex SCF's state and the imaginary part of the addition put there). It turns occupied
// orbitals into empty ones as a wrong eigenvector would, yet leaves the energy of P under the
// matrix unchanged: the real part of the trace of P times it is 2 Re v^H P u = 0 (P^2 = P).
// With a shift set, the fault instead adds shift (hartree) to the diagonal: the orbitals and the
// density stay as they are, and the energy of P under the matrix moves by shift times its trace.
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/complex_scf.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {

struct FaultyFock {
  static inline void (*real)(double *, const double *, const double *, const double *) = nullptr;
  static inline int calls = 0, faultAt = -1;
  static inline bool complex = false;
  static inline double shift = 0.0;
  static void Build(double *F, const double *ptot, const double *P, const double *g) {
    real(F, ptot, P, g);
    if (++calls != faultAt) return;
    const int T = TotalOrbitals;
    const size_t Tn = static_cast<size_t>(T);
    if (shift != 0.0) {
      for (size_t r = 0; r < Tn; ++r) F[r * Tn + r] += shift;
      return;
    }
    // The imaginary parts of the spin being built (none in a real run).
    const double *PI = nullptr;
    double *FI = nullptr;
    if (complex) {
      const bool beta = !fb.empty() && F == fb.data();
      PI = (beta ? complexScf.pbI : complexScf.paI).data();
      FI = (beta ? complexScf.fbI : complexScf.faI).data();
    }
    const auto Pat = [&](size_t r, size_t c) {
      return std::complex<double>(P[c * Tn + r], PI ? PI[c * Tn + r] : 0.0);
    };
    std::vector<std::complex<double>> u(Tn, 0.0);
    for (size_t r = 0; r < Tn; ++r)
      for (size_t c = 0; c < Tn; ++c) u[r] += Pat(r, c);
    constexpr double a = 0.5;  // hartree
    for (size_t r = 0; r < Tn; ++r)
      for (size_t c = 0; c < Tn; ++c) {
        const std::complex<double> vr = 1.0 - u[r], vc = 1.0 - u[c];
        const std::complex<double> d = a * (u[r] * std::conj(vc) + vr * std::conj(u[c]));
        F[c * Tn + r] += d.real();
        if (FI) FI[c * Tn + r] += d.imag();
      }
  }
  // Installs the CNDO/INDO family and wraps its Fock build; at -1 only counts the calls.
  static void Install(int at, bool inField = false, double diagonalShift = 0.0) {
    InstallGammaFamily();
    real = gScfSeams.FormFock;
    gScfSeams.FormFock = Build;
    calls = 0;
    faultAt = at;
    complex = inField;
    shift = diagonalShift;
  }
};

}  // namespace scf_test
