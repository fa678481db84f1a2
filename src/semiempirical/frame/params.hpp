// Parameter tables of a job and the per-atom view of them that every computation reads.
//
// The front end sends per-element tables (210 element slots: slot k, 1-based, is row k-1; element
// Z is slot Z, its capping-atom variant slot Z+105). The PELMO edition builds some working tables
// per atom type instead. Readers never index a table themselves: the set-up resolves each atom's
// rows once into an AtomParams, and integrals, Fock builds and CI take those.
#pragma once
#include <vector>

inline constexpr int NUM_SLOTS = 210;

// Widths of the table rows.
inline constexpr int CINDO_WIDTH = 12;
inline constexpr int KELVO_WIDTH = 25;
inline constexpr int AM1_WIDTH = 30;
inline constexpr int ZINDO_WIDTH = 32;
inline constexpr int ZINDOS_WIDTH = 3;

// Slots of a KELVOParam (NDDO) row.
enum KelvoSlot {
  kUss, kUpp, kUdd, kBetaS, kBetaP, kBetaD, kZetaS, kZetaP, kZetaD, kAlpha, kEISOL, kEHEAT,
  kGss, kGsp, kGpp, kGp2, kHsp, kF0sdPM3, kG2sdPM3, kGdd,
  kChargeSepSP, kChargeSepPP, kHalfInvRhoMono, kHalfInvRhoDip, kHalfInvRhoQuad,
};
// Slots of a CINDOParam row.
enum CindoSlot { kHs, kHp, kHd, kXs, kXp, kXd, kBeta, kG1, kG2, kEisolCNDO, kEisolINDO, kH };

// Tables as received or built; empty until allocated. Row-major, row = slot - 1 (or type row).
inline std::vector<double> CINDOParam;     // rows x 12
inline std::vector<double> KELVOParam;     // rows x 25 (the working NDDO table)
inline std::vector<double> OLDKELVOParam;  // 210 x 25, the received NDDO rows in the PELMO edition
inline std::vector<double> AM1Param;       // 210 x 30
inline std::vector<double> MINDO3Param;    // 22155 x 2 pair records {alpha, beta}
inline std::vector<double> ZINDOParam;     // 210 x 32
inline std::vector<double> ZINDOSParam;    // 210 x 3

// Releases every table above (the tables of a previous method, or all state at process start).
inline void ReleaseParameterTables() {
  CINDOParam = {};
  KELVOParam = {};
  OLDKELVOParam = {};
  AM1Param = {};
  MINDO3Param = {};
  ZINDOParam = {};
  ZINDOSParam = {};
}

// com_fact[j] = j!, exact up to 15!, from 16! on rounded to 10 significant digits.
inline constexpr double com_fact[25] = {
    1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0, 40320.0, 362880.0, 3628800.0, 39916800.0,
    479001600.0, 6227020800.0, 87178291200.0, 1307674368000.0, 20922789890000.0, 355687428100000.0,
    6402373706000000.0, 121645100400000000.0, 2432902008000000000.0, 51090942170000000000.0,
    1124000728000000000000.0, 25852016740000000000000.0, 620448401700000000000000.0};

// Derived multipole parameters of an element slot with d orbitals (filled by the set-up).
struct NddoDParamRecord;

// Everything about one atom that the integral, Fock and CI code reads, resolved by the set-up.
// A pointer is null when the method has no such table.
struct AtomParams {
  int slot = 0;        // element slot 1..210
  int natorb = 0;      // valence orbitals: 1, 4 or 9
  double core = 0.0;   // core charge
  const double *kelvo = nullptr;   // KELVO_WIDTH values
  const double *am1 = nullptr;     // AM1_WIDTH values
  const double *cindo = nullptr;   // CINDO_WIDTH values
  const double *zindo = nullptr;   // ZINDO_WIDTH values
  const double *zindos = nullptr;  // ZINDOS_WIDTH values
  const NddoDParamRecord *nddoD = nullptr;
};
