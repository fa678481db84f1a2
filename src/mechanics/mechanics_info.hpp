// The 172-byte mechanics settings block as the front end sends it and the back end decodes it.
#pragma once
#include <cstdint>

#include "lib/commun/common/wire.hpp"

namespace mech {

// The 172-byte mechanics settings block; only these fields are read, the other bytes are ignored.
struct MechanicsInfoRecord {
  int32_t nElectrostatics = 0;  // 2: electrostatics from atomic charges; other values: bond dipoles
  int32_t nCutoffType = 0;      // 0 no cut-off, 1 switched, 2 shifted
  double rInnerCutoff = 0;      // Angstrom
  double rOuterCutoff = 0;      // Angstrom
  int32_t PrintLevel = 0;       // low 16 bits log level, high 16 bits status level
};

#define MI_FIELD(m, off, kind) WIRE_FIELD(MechanicsInfoRecord, m, off, kind, 1)
inline constexpr WireField kMechanicsInfoFields[] = {
    MI_FIELD(nElectrostatics, 32, I32), MI_FIELD(nCutoffType, 80, I32), MI_FIELD(rInnerCutoff, 88, F64),
    MI_FIELD(rOuterCutoff, 96, F64),    MI_FIELD(PrintLevel, 168, I32),
};
#undef MI_FIELD
inline constexpr uint32_t MECHANICS_INFO_BYTES = 172;
inline constexpr WireRecord kMechanicsInfoWire{"MechanicsInfo", MECHANICS_INFO_BYTES, kMechanicsInfoFields};
static_assert(WireFieldsValid(kMechanicsInfoFields, MECHANICS_INFO_BYTES));
static_assert(WireOffsetOf(kMechanicsInfoFields, "PrintLevel") == 168);

}  // namespace mech
