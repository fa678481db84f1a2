// Derived NDDO/d parameters of one element slot: one-centre Slater-Condon values, multipole
// charge separations and additive terms, built once per calculation by the set-up from the
// element's NDDO row and read by the spd pair integrals, their derivatives and the one-centre
// Fock terms of atoms with d orbitals (through AtomParams::nddoD).
//
// Fields a slot does not derive (everything for a slot without s parameters; the d-related
// values for an element without d parameters) are 0.
#pragma once
#include <cstdint>

#include "semiempirical/frame/params.hpp"

struct NddoDParamRecord {
  // Copies of row slots 0 to 9.
  double Uss = 0, Upp = 0, Udd = 0, betaS = 0, betaP = 0, betaD = 0;
  double zetaS = 0, zetaP = 0, zetaD = 0, alpha = 0;
  // Copies of row slots 12, 14, 19, 13, 15, 16, 17, 18 (eV).
  double Gss = 0, Gpp = 0, Gdd = 0, Gsp = 0, Gp2 = 0, Hsp = 0, F0sdPM3 = 0, G2sdPM3 = 0;
  // Copies of row slots 10, 11.
  double EISOL = 0, EHEAT = 0;
  // Slater-Condon values (eV).
  double F0ss = 0, F0pp = 0, F0dd = 0, F0sp = 0, F0sd = 0, F0pd = 0, F2pp = 0, F2dd = 0, F2pd = 0,
         F4dd = 0, G1sp = 0, G1pd = 0, G2sd = 0, G3pd = 0, R1sppd = 0, R2sdpp = 0, R2sddd = 0;
  // Multipole charge separations (bohr).
  double Dsp = 0, Dpd = 0, Dpp = 0, Dsd = 0, Ddd = 0;
  // Additive values 1/(2 rho) (1/bohr): rho = 0.5 / value is the additive term in bohr of the
  // ss, pp, dd monopole, the sp, pd dipole and the pp, sd, dd quadrupole.
  double O0ss = 0, O0pp = 0, O0dd = 0, O1sp = 0, O1pd = 0, O2pp = 0, O2sd = 0, O2dd = 0;
  // 1 once the record has been derived.
  int32_t fDerived = 0;
};

// The multipole lists of an atom as the spd pair integrals take them: the five distances
// (Dsp, Dsd, Dpp, Dpd, Ddd, bohr) and the eight additive terms rho = 0.5 / value (bohr) of
// O0ss, O0pp, O0dd, O1sp, O1pd, O2pp, O2sd, O2dd.
inline void NddoDMultipoleLists(const NddoDParamRecord &r, double D[5], double rho[8]) {
  D[0] = r.Dsp;
  D[1] = r.Dsd;
  D[2] = r.Dpp;
  D[3] = r.Dpd;
  D[4] = r.Ddd;
  const double o[8] = {r.O0ss, r.O0pp, r.O0dd, r.O1sp, r.O1pd, r.O2pp, r.O2sd, r.O2dd};
  for (int i = 0; i < 8; ++i) rho[i] = 0.5 / o[i];
}
