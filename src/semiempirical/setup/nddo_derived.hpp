// Derived NDDO parameters of every element slot: the Slater-Condon values of the one-centre
// integrals and the charge separations and additive terms of the multipole model, from the
// primary parameters of the received NDDO element rows. Built once per calculation.
#pragma once
#include <cstdint>
#include <vector>

struct NddoDParamRecord {
  // Copies of the element row.
  double Uss, Upp, Udd, betaS, betaP, betaD, zetaS, zetaP, zetaD, alpha;  // slots 0 to 9
  double Gss, Gpp, Gdd, Gsp, Gp2, Hsp, F0sdPM3, G2sdPM3;  // eV; slots 12, 14, 19, 13, 15, 16, 17, 18
  double EISOL, EHEAT;                                    // slots 10, 11
  // Slater-Condon values (eV).
  double F0ss, F0pp, F0dd, F0sp, F0sd, F0pd, F2pp, F2dd, F2pd, F4dd, G1sp, G1pd, G2sd, G3pd, R1sppd, R2sdpp,
      R2sddd;
  // Multipole charge separations (bohr).
  double Dsp, Dpd, Dpp, Dsd, Ddd;
  // Additive values 1/(2 rho) (1/bohr): rho = 0.5 / value is the additive term in bohr.
  double O0ss, O0pp, O0dd, O1sp, O1pd, O2pp, O2sd, O2dd;
  int32_t fDerived;  // 1 once the record has been derived
};

// One record per element slot index (Z - 1; capping variants Z + 104); empty until derived.
inline std::vector<NddoDParamRecord> NddoDParam;

// Smallest half of (Gpp - Gp2), in eV, taken for the pp quadrupole additive term: below it the
// term has no positive solution or its iteration does not settle.
inline constexpr double kMinHalfGppGp2 = 0.1;

// Derives every record from the received NDDO element rows (OLDKELVOParam in the PELMO edition,
// KELVOParam in the NDO edition), completes those rows (slots 15 and 20 to 24) and raises the
// orbital count of every slot with d parameters to 9. Returns 1.
int NDDODeriveParams();
// Allocates NddoDParam and copies the leading fields of every record from the element rows.
void NDDOSemiParams();

inline void ResetNddoDerived() { NddoDParam = {}; }
