// The method families of the SCF as sets of method codes (bits 1 << code).
#pragma once
#include <cstdint>

#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"

// NDDO family with MINDO/3: 3, 4, 5, 7, 10; the NDO edition adds 6 (RM1).
inline uint32_t NddoFamilyMask() { return IsNdoEdition() ? kNddoMaskNdo : kNddoMaskPelmo; }
// The NDDO methods proper (MINDO/3 excluded): 4, 5, 7, 10; the NDO edition adds 6.
inline uint32_t NddoProperMask() { return IsNdoEdition() ? 0x4f0u : 0x4b0u; }
// CNDO/INDO and ZINDO, whose energies are in hartree and lengths in bohr: 1, 2, 8, 9.
inline constexpr uint32_t kGammaFamilyMask = 0x306;

inline bool IsNddoFamily(int method) { return method <= 10 && InMask(NddoFamilyMask(), method); }
inline bool IsNddoProper(int method) { return method <= 10 && InMask(NddoProperMask(), method); }
inline bool IsGammaFamily(int method) { return method <= 9 && InMask(kGammaFamilyMask, method); }
inline bool IsZindo(int method) { return InMask(kZindoMask, method); }
inline bool IsCndoIndo(int method) { return InMask(kCindoMask, method); }

inline constexpr int MethodMINDO3 = 3;

// Unit constants of the SCF and its results.
inline constexpr double KcalPerEv = 23.061;
inline constexpr double KcalPerHartree = 627.509551577;
inline constexpr double EvPerHartree = 27.211396;
inline constexpr double AngstromPerBohr = 0.52917725;
