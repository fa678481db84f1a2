// The Slater-type description of every basis orbital of the quantum region. Index i (0-based)
// is orbital i + 1 of the orbital map; atoms follow the task order.
#pragma once
#include <cstdint>
#include <vector>

inline std::vector<double> mua;     // Slater exponent (the first one of a double-zeta d function)
inline std::vector<double> mud;     // second exponent of a double-zeta d function, else 0
inline std::vector<double> cd1;     // coefficient of the first exponent (1 for single zeta)
inline std::vector<double> cd2;     // coefficient of the second exponent (0 for single zeta)
inline std::vector<double> vsip;    // valence-state term (CNDO/INDO and ZINDO only)
inline std::vector<double> orbocy;  // orbital occupation (filled by the SCF)
inline std::vector<int32_t> nc;         // principal quantum number
inline std::vector<int32_t> orbtyp;     // 1 s; 2, 3, 4 p; 5 to 9 d
inline std::vector<int32_t> OwnerAtom;  // 1-based atom number of the owner

// Fills the arrays above from the parameter rows of each atom, then the occupations of the
// orbital results. Returns 0.
int fillorbs();

inline void ResetOrbitalBasis() {
  mua = {};
  mud = {};
  cd1 = {};
  cd2 = {};
  vsip = {};
  orbocy = {};
  nc = {};
  orbtyp = {};
  OwnerAtom = {};
}
