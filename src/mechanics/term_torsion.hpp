// Torsion term internals: the lookup of a torsion's constants by its atoms.
#pragma once
#include <cstdint>

namespace mech {

// The torsion a1-a2-a3-a4 (1-based, either direction) in the torsion list. Found with
// constants: true, row (1-based) and V1..V3 set. Found without constants: true, row 0 and
// V1..V3 untouched. Not in the list: false, nothing changed.
bool torcon(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t *row, double *V1, double *V2, double *V3);

// A row whose halved V1 is at least this is a driven torsion in a derivative pass.
inline constexpr double kDrivenTorsionV1 = 100.0;

}  // namespace mech
