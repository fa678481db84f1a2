// Checks of the values received by the semi-empirical back ends: every real the job computes
// with is finite (and not negative where a negative value has no meaning), every integer that
// takes part in arithmetic lies where that arithmetic stays defined. Each check runs as soon as
// its block has arrived, before anything is computed from it.
#include <cmath>
#include <cstring>

#include "lib/commun/common/records.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"

namespace {

// Indexed by restraint kind, so the order must match that of preRestraint.
const char *const kRestraintKinds[NUM_RESTRAINT_KINDS] = {"tether", "distance", "angle", "torsion"};

// Copies the bytes instead of casting the pointer, which keeps the read defined whatever the
// alignment and declared type at that offset.
double F64At(const void *host, size_t offset) {
  double v;
  std::memcpy(&v, static_cast<const unsigned char *>(host) + offset, sizeof v);
  return v;
}

// Reports the slot 1-based and the value within the row 0-based: entry 31 of a table of width 12
// is slot 3, value 7. An empty table passes, so tables the method did not allocate need no special
// case.
void CheckTable(const std::vector<double> &table, int width, const char *name) {
  for (size_t k = 0; k < table.size(); ++k)
    if (!std::isfinite(table[k]))
      _Error(kEmdParameterNotFinite, name, static_cast<long>(k / static_cast<size_t>(width)) + 1,
             static_cast<long>(k % static_cast<size_t>(width)));
}

// NaN compares false and would pass, so callers run NonFiniteField on the record first.
void NotNegative(const char *record, const char *field, double v) {
  if (v < 0) _Error(kEmdSettingNegative, record, field, v);
}

// Both bounds are allowed values.
void InRange(const char *record, const char *field, int32_t v, int32_t lo, int32_t hi) {
  if (v < lo || v > hi) _Error(kEmdSettingRange, record, field, v, lo, hi);
}

}  // namespace

const char *NonFiniteField(const WireRecord &rec, const void *host) {
  // Walks the record's wire description, so a real field added there is checked without a change
  // here. Array fields are tested element by element, 8 bytes apart, but only the field's name is
  // returned.
  for (const WireField &f : rec.fields) {
    if (f.kind != WireKind::F64) continue;
    for (uint32_t k = 0; k < f.count; ++k)
      if (!std::isfinite(F64At(host, f.hostOffset + 8 * k))) return f.name;
  }
  return nullptr;
}

void CheckParameterValues() {
  CheckTable(CINDOParam, CINDO_WIDTH, "CNDO/INDO");
  CheckTable(KELVOParam, KELVO_WIDTH, "NDDO");
  CheckTable(OLDKELVOParam, KELVO_WIDTH, "NDDO");
  CheckTable(AM1Param, AM1_WIDTH, "core-core Gaussian");
  CheckTable(ZINDOParam, ZINDO_WIDTH, "ZINDO");
  CheckTable(ZINDOSParam, ZINDOS_WIDTH, "ZINDO/S");
}

void CheckQuantumValues(const QuantumInfoRecord &q) {
  // Comes first because the sign test below lets NaN through.
  if (const char *f = NonFiniteField(kQuantumInfoWire, &q)) _Error(kEmdSettingNotFinite, "quantum", f);
  NotNegative("quantum", "rConvergence", q.rConvergence);
  InRange("quantum", "nTotalCharge", q.nTotalCharge, -kMaxCharge, kMaxCharge);
  InRange("quantum", "nIterations", q.nIterations, 0, kMaxSettingCount);
  // Unlike the cycle count, this start may be negative.
  InRange("quantum", "nLevelShiftStart", q.nLevelShiftStart, -kMaxSettingCount, kMaxSettingCount);
  // 1 to 3 name an axis; 0 (lowered to -1) applies no field.
  InRange("quantum", "nFieldAxis1", q.nFieldAxis1, 0, 3);
  // The second field's axis is 0 to 2 as sent; a field on any other axis would be dropped.
  if (q.rFieldStrength2 != 0) InRange("quantum", "nFieldAxis2", q.nFieldAxis2, 0, 2);
  CheckMagnitude("quantum", "rFieldStrength1", q.rFieldStrength1, kMaxFieldStrength);
  CheckMagnitude("quantum", "rFieldStrength2", q.rFieldStrength2, kMaxFieldStrength);
}

void CheckMagnitude(const char *record, const char *field, double v, double largest) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // as well. A value equal to largest is accepted.
  if (!(std::fabs(v) <= largest)) _Error(kEmdSettingMagnitude, record, field, v, largest);
}

void CheckComputeValues() {
  // Reads the global settings, which must have arrived before the call.
  const ComputeInfoRecord &c = ComputeInfo;
  if (const char *f = NonFiniteField(kComputeInfoWire, &c)) _Error(kEmdSettingNotFinite, "compute", f);
  const struct {
    const char *name;
    double value;
  } times[] = {{"rBathRelaxationTime", c.rBathRelaxationTime}, {"rStartTemperature", c.rStartTemperature},
               {"rSimulationTemperature", c.rSimulationTemperature}, {"rFinalTemperature", c.rFinalTemperature},
               {"rHeatTime", c.rHeatTime}, {"rRunTime", c.rRunTime}, {"rCoolTime", c.rCoolTime},
               {"rTemperatureStep", c.rTemperatureStep}, {"rFrictionCoefficient", c.rFrictionCoefficient}};
  // Runs before CheckRunSteps, which tests the step counts only against an upper limit and relies
  // on the times not being negative.
  for (const auto &t : times) NotNegative("compute", t.name, t.value);
  // A step below 1e-6 ends the run with its own text.
  if (c.nCalType == 2 || c.nCalType == 7 || c.nCalType == 8) CheckRunSteps(c, 1e-6);
  InRange("compute", "nMaxCycles", c.nMaxCycles, 0, kMaxSettingCount);
  InRange("compute", "nRefreshCycles", c.nRefreshCycles, 0, kMaxSettingCount);
}

void CheckRunSteps(const ComputeInfoRecord &c, double smallestStep) {
  // A Monte Carlo time is already a number of sweeps, so dividing by 1 leaves it unchanged.
  const double h = c.nCalType == 8 ? 1.0 : c.rStepSize;
  // Also returns for a zero, negative or NaN step, so the division below has a positive divisor.
  if (!(h >= smallestStep)) return;
  const struct {
    const char *name;
    double time;
  } phases[] = {{"rHeatTime", c.rHeatTime}, {"rRunTime", c.rRunTime}, {"rCoolTime", c.rCoolTime}};
  // The quotient stays a double, since converting it to int first could overflow. At a step of
  // 0.001, a time of 200 gives 200000 steps and passes; 200000 gives 2e8 and is refused.
  for (const auto &p : phases)
    if (p.time / h > kMaxSettingCount) _Error(kEmdRunTooLong, p.name, p.time, h, kMaxSettingCount);
}

void CheckAtomValues() {
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    // Charge and mass need only be finite; the coordinates are bounded as well.
    bool sound = std::isfinite(a.charge) && std::isfinite(a.mass);
    for (double c : {a.x, a.y, a.z}) sound = sound && std::fabs(c) <= kMaxCoordinate;  // false for NaN
    if (!sound) _Error(kEmdAtomNotFinite, i + 1, kMaxCoordinate);
  }
}

void CheckRestraintValues() {
  // Only the real fields are examined here. The record number reported is 1-based and counts
  // within its kind.
  for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k)
    for (size_t r = 0; r < preRestraint[k].size(); ++r)
      if (NonFiniteField(kRestraintRecordWire, &preRestraint[k][r]))
        _Error(kEmdRestraintNotFinite, static_cast<long>(r) + 1, kRestraintKinds[k]);
}

void CheckGeometryValues(const std::vector<double> &xyz, const char *which) {
  // Three doubles make one atom, so entry 7 is reported as atom 3. The negated test refuses NaN
  // and infinities too, and an empty geometry passes.
  for (size_t k = 0; k < xyz.size(); ++k)
    if (!(std::fabs(xyz[k]) <= kMaxCoordinate)) _Error(kEmdGeometryNotFinite, which, static_cast<long>(k / 3) + 1, kMaxCoordinate);
}
