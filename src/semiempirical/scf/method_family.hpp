// The method families of the SCF as sets of method codes (bits 1 << code).
#pragma once
#include <cstdint>

#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"

// NDDO family with MINDO/3: 3, 4, 5, 7, 10; the NDO edition adds 6 (RM1).
inline uint32_t ScfNddoMask() { return IsNdoEdition() ? kNddoMaskNdo : kNddoMaskPelmo; }
// The NDDO methods proper (MINDO/3 excluded): 4, 5, 7, 10; the NDO edition adds 6.
inline uint32_t ScfNddoProperMask() { return IsNdoEdition() ? 0x4f0u : 0x4b0u; }
// CNDO/INDO and ZINDO, whose energies are in hartree and lengths in bohr: 1, 2, 8, 9.
inline constexpr uint32_t kScfGammaMask = 0x306;

inline bool IsNddoFamily(int method) { return method <= 10 && InMask(ScfNddoMask(), method); }
inline bool IsNddoProper(int method) { return method <= 10 && InMask(ScfNddoProperMask(), method); }
inline bool IsGammaFamily(int method) { return method <= 9 && InMask(kScfGammaMask, method); }
inline bool IsZindo(int method) { return InMask(kZindoMask, method); }
inline bool IsCndoIndo(int method) { return InMask(kCindoMask, method); }

inline constexpr int MethodMINDO3 = 3;

// Unit constants of the SCF and its results.
inline constexpr double kKcalPerEv = 23.061;
inline constexpr double kKcalPerHartree = 627.509551577;
// kcal/mol per unit of the method's SCF energy: eV in the NDDO family, hartree otherwise.
inline double KcalPerEnergyUnit(int method) { return IsNddoFamily(method) ? kKcalPerEv : kKcalPerHartree; }
inline constexpr double kEvPerHartree = 27.211396;
inline constexpr double kAngstromPerBohr = 0.52917725;
// An applied field of 1 atomic unit in eV/A (the NDDO family's field terms).
inline constexpr double kFieldAuToEvPerAngstrom = 51.422082109538906;
