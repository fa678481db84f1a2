// Derived NDDO parameters of every element slot: the Slater-Condon values of the one-centre
// integrals and the charge separations and additive terms of the multipole model, from the
// primary parameters of the received NDDO element rows. Built once per calculation.
#pragma once
#include <vector>

#include "semiempirical/integrals/nddo_d_params.hpp"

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
