// The job's uniform applied electric fields, and the force they exert on an atom's net charge.
#pragma once
#include <array>

#include "semiempirical/frame/settings_state.hpp"

// An applied electric field: strength in atomic units (0: off) and axis (0 x, 1 y, 2 z; an active
// field on any other axis adds nothing).
struct AppliedField {
  double strength;
  int axis;
  bool Active() const { return strength != 0.0; }
  bool OnAxis() const { return strength != 0.0 && axis >= 0 && axis <= 2; }
};

// The job's two fields, field 1 first.
inline std::array<AppliedField, 2> JobFields() {
  return {AppliedField{QuantumInfo.rFieldStrength1, QuantumInfo.nFieldAxis1},
          AppliedField{QuantumInfo.rFieldStrength2, QuantumInfo.nFieldAxis2}};
}

// Adds the fields' term for an atom of net charge `charge` to its gradient (x, y, z): charge times
// each field's strength along the field's axis, times factor (the gradient's unit per atomic
// unit of field).
inline void AddFieldGradient(double *atomGradient, double charge, double factor) {
  for (const AppliedField &f : JobFields())
    if (f.OnAxis()) atomGradient[f.axis] += charge * f.strength * factor;
}
