// Classical point charges acting on the quantum region of a mixed model, one routine per method
// family, and their gradients.
//
// A classical atom C (unselected, |charge| > 1e-5, atomic number 1..105; capping atoms never)
// is a core of charge core_C at its nucleus plus a cloud of core_C - q_C electrons. The quantum
// electrons see the net charge q_C spread as the family's two-centre function gamma; a quantum
// core sees C's core through the core-core function and C's cloud through gamma. Families:
//   ClassicalCore        CNDO, INDO (1, 2)          hartree, bohr; Slater s densities
//   INDO1ClassicalCore   ZINDO/1 (8)                hartree, bohr; Slater s densities, d shell apart
//   INDOSClassicalCore   ZINDO/S (9)                hartree, bohr; Mataga-Nishimoto
//   MINDO3ClassicalCore  MINDO/3 (3)                eV, Angstrom; Klopman-Ohno
//   NNDOClassicalCore    NDDO (4, 5, 7, 10; NDO 6)  eV, Angstrom; the sp multipole model
//
// In the NDDO family (MINDO/3 included) a charge needs its element's monopole term (the averaged
// one-centre integral for MINDO/3): a charge on an atom whose element the method has no
// parameters for stops the job with a text naming the atom, instead of acting on nothing.
//
// The energy routines add the electron potentials to the diagonal (NDDO: the s/p block) of each
// quantum atom in H (nRows rows of nColumns, row = local orbital, column = global orbital) and
// set NuclearEnergy to the interaction of the quantum cores with the charges. The gradient
// routines add, with the density P (same layout) held fixed, the derivatives of the same terms
// with respect to each quantum atom's position to Gx, Gy, Gz (one value per task position of
// the node, index position - iatbegin); the classical atoms get no gradient.
#pragma once

// Interaction energy of the quantum cores with the classical charges of the last energy call.
inline double NuclearEnergy = 0.0;

void ClassicalCore(double *H, int nColumns, int nRows);
void INDO1ClassicalCore(double *H, int nColumns, int nRows);
void INDOSClassicalCore(double *H, int nColumns, int nRows);
void MINDO3ClassicalCore(double *H, int nColumns, int nRows);
void NNDOClassicalCore(double *H, int nColumns, int nRows);

void ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz);
void INDO1ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz);
void INDOSClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz);
void MINDO3ClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz);
void NNDOClassicalCoreDerivative(const double *P, double *Gx, double *Gy, double *Gz);

inline void ResetClassicalChargeState() { NuclearEnergy = 0.0; }
