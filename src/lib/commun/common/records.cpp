/*
 * Converts records, arrays and parameter tables between their in-memory form and the byte layout
 * exchanged with the front end. Fixed records go through field tables, whose offsets are checked
 * here at compile time, so a struct's own padding does not matter; arrays are laid out by the
 * functions themselves. Parameter blocks depend on the method code and the edition: SizeTables
 * prepares the tables and WalkBlock fixes the order of the values for both encoding and decoding.
 * The decoders get no buffer length, so the caller must have made sure that the bytes are there.
 */
#include "lib/commun/common/records.hpp"

#include <algorithm>
#include <cmath>

// Sizes and the offsets that callers rely on.
static_assert(WireFieldsValid(kQuantumInfoFields, QUANTUM_INFO_BYTES));
// Fields are looked up by name, so inserting or resizing one ahead of a listed field stops the
// build instead of silently shifting what the other side reads.
static_assert(WireOffsetOf(kQuantumInfoFields, "rConvergence") == 8);
static_assert(WireOffsetOf(kQuantumInfoFields, "nMultiplicity") == 24);
static_assert(WireOffsetOf(kQuantumInfoFields, "X0") == 56);
static_assert(WireOffsetOf(kQuantumInfoFields, "ZV") == 120);
static_assert(WireOffsetOf(kQuantumInfoFields, "nHFMethod") == 128);
static_assert(WireOffsetOf(kQuantumInfoFields, "rHuckelConstant") == 144);
static_assert(WireOffsetOf(kQuantumInfoFields, "fValenceForceField") == 156);
static_assert(WireOffsetOf(kQuantumInfoFields, "PrintLevel") == 164);
static_assert(WireOffsetOf(kQuantumInfoFields, "nCIMethod") == 168);
static_assert(WireOffsetOf(kQuantumInfoFields, "rSigmaOverlapWeight") == 176);
static_assert(WireOffsetOf(kQuantumInfoFields, "rPointChargeScale") == 192);
static_assert(WireOffsetOf(kQuantumInfoFields, "rCIMaxExcitation") == 216);
static_assert(WireOffsetOf(kQuantumInfoFields, "fSendEigenvectors") == 224);
static_assert(WireOffsetOf(kQuantumInfoFields, "nLevelShiftStart") == 228);
static_assert(WireOffsetOf(kQuantumInfoFields, "fRecalculate") == 240);
static_assert(WireOffsetOf(kQuantumInfoFields, "nFollowMode") == 248);
static_assert(WireOffsetOf(kQuantumInfoFields, "rFieldStrength1") == 256);
static_assert(WireOffsetOf(kQuantumInfoFields, "nFieldAxis1") == 264);
static_assert(WireOffsetOf(kQuantumInfoFields, "rFieldStrength2") == 272);
static_assert(WireOffsetOf(kQuantumInfoFields, "nFieldAxis2") == 280);
static_assert(WireOffsetOf(kQuantumInfoFields, "nParamFileKind") == 288);
static_assert(WireOffsetOf(kQuantumInfoFields, "nPelmoLevel") == 292);
static_assert(WireOffsetOf(kQuantumInfoFields, "nOptimizedState") == 344);
static_assert(WireOffsetOf(kQuantumInfoFields, "nOptimizedCIRoot") == 348);
static_assert(WireOffsetOf(kQuantumInfoFields, "nMagneticAxis") == 360);
static_assert(WireOffsetOf(kQuantumInfoFields, "rMagneticField") == 368);

static_assert(WireFieldsValid(kComputeInfoFields, COMPUTE_INFO_BYTES));
static_assert(WireOffsetOf(kComputeInfoFields, "rRmsGradientLimit") == 24);
static_assert(WireOffsetOf(kComputeInfoFields, "fPeriodicBox") == 40);
static_assert(WireOffsetOf(kComputeInfoFields, "rBathRelaxationTime") == 48);
static_assert(WireOffsetOf(kComputeInfoFields, "fRestartVelocities") == 60);
static_assert(WireOffsetOf(kComputeInfoFields, "nRandomSeed") == 64);
static_assert(WireOffsetOf(kComputeInfoFields, "rBoxX") == 72);
static_assert(WireOffsetOf(kComputeInfoFields, "rStartTemperature") == 120);
static_assert(WireOffsetOf(kComputeInfoFields, "rStepSize") == 168);
static_assert(WireOffsetOf(kComputeInfoFields, "rFrictionCoefficient") == 184);
static_assert(WireOffsetOf(kComputeInfoFields, "nTermFlags") == 200);
static_assert(WireOffsetOf(kComputeInfoFields, "nRefreshCycles") == 248);
static_assert(WireOffsetOf(kComputeInfoFields, "fSendWarnings") == 252);
static_assert(WireOffsetOf(kComputeInfoFields, "rFieldStrength") == 256);
static_assert(WireOffsetOf(kComputeInfoFields, "nFieldAxis") == 264);
static_assert(WireOffsetOf(kComputeInfoFields, "fRecalculate") == 288);
static_assert(WireOffsetOf(kComputeInfoFields, "fApplyField") == 296);

static_assert(WireFieldsValid(kAtomRecordFields, ATOM_RECORD_BYTES));
static_assert(WireOffsetOf(kAtomRecordFields, "fixed") == 16);
static_assert(WireOffsetOf(kAtomRecordFields, "selected") == 20);
static_assert(WireOffsetOf(kAtomRecordFields, "boundary") == 24);
static_assert(WireOffsetOf(kAtomRecordFields, "bonds") == 32);
static_assert(WireOffsetOf(kAtomRecordFields, "charge") == 80);
static_assert(WireOffsetOf(kAtomRecordFields, "x") == 88);
static_assert(WireOffsetOf(kAtomRecordFields, "mass") == 112);
// Holds the atom record at 16320 / 136 = 120 bytes.
static_assert(ATOM_RECORD_BYTES * 136 == 16320);

static_assert(WireFieldsValid(kRestraintRecordFields, RESTRAINT_RECORD_BYTES));
static_assert(WireOffsetOf(kRestraintRecordFields, "atoms") == 4);
static_assert(WireOffsetOf(kRestraintRecordFields, "rForceConstant") == 20);
static_assert(WireOffsetOf(kRestraintRecordFields, "rTarget") == 28);
static_assert(WireOffsetOf(kRestraintRecordFields, "rTargetZ") == 44);

static_assert(WireFieldsValid(kTaskHeadFields, TASK_HEAD_BYTES));
static_assert(WireOffsetOf(kTaskHeadFields, "method") == 32);

static_assert(Mindo3Record(1, 6) == 15);
// Pair records count from 0: the highest pair of slots must land on the last record.
static_assert(Mindo3Record(PARAM_SLOTS, PARAM_SLOTS) == MINDO3_PAIR_RECORDS - 1);
// The rows of a short block jump within the full table: wire row 53 is table row 53, but wire row
// 54 is table row 105 and 107 is 158, both 51 further on.
static_assert(ShortBlockRow(53) == 53 && ShortBlockRow(54) == 105 && ShortBlockRow(107) == 158);

std::vector<unsigned char> EncodeTaskMessage(const TaskMessage &t, bool foreign) {
  // The fixed head comes first and the integers of indexreal follow it directly; their number sets
  // the length of the message.
  std::vector<unsigned char> out(TaskMessageBytes(t.indexreal.size()));
  EncodeRecord(kTaskHeadWire, static_cast<const TaskHead *>(&t), out.data(), foreign);
  EncodeInts(t.indexreal.data(), t.indexreal.size(), out.data() + TASK_HEAD_BYTES, foreign);
  return out;
}

TaskMessage DecodeTaskMessage(const unsigned char *wire, size_t S, bool foreign) {
  // S is not read from the message: the caller must know it, and wire must hold
  // TaskMessageBytes(S) bytes.
  TaskMessage t;
  DecodeRecord(kTaskHeadWire, wire, static_cast<TaskHead *>(&t), foreign);
  t.indexreal.resize(S);
  DecodeInts(wire + TASK_HEAD_BYTES, S, t.indexreal.data(), foreign);
  return t;
}

std::vector<unsigned char> EncodeAtoms(std::span<const AtomWireRecord> atoms, bool foreign) {
  // Records lie end to end without a count in front, so the receiver has to learn the number of
  // atoms some other way. No atoms give an empty body.
  std::vector<unsigned char> out(atoms.size() * ATOM_RECORD_BYTES);
  for (size_t i = 0; i < atoms.size(); ++i)
    EncodeRecord(kAtomRecordWire, &atoms[i], out.data() + i * ATOM_RECORD_BYTES, foreign);
  return out;
}

std::vector<unsigned char> EncodeRestraints(std::span<const RestraintRecord> records, bool foreign) {
  std::vector<unsigned char> out(records.size() * RESTRAINT_RECORD_BYTES);
  for (size_t i = 0; i < records.size(); ++i)
    EncodeRecord(kRestraintRecordWire, &records[i], out.data() + i * RESTRAINT_RECORD_BYTES, foreign);
  return out;
}

std::vector<unsigned char> EncodeDoubleArray(std::span<const double> values, bool foreign) {
  std::vector<unsigned char> out(values.size() * 8);
  EncodeDoubles(values.data(), values.size(), out.data(), foreign);
  return out;
}

std::vector<unsigned char> EncodeInt32(int32_t value, bool foreign) {
  std::vector<unsigned char> out(4);
  PutI32(out.data(), value, foreign);
  return out;
}

size_t ParameterBlockDoubles(int code, bool ndoEdition) {
  // Must equal the number of values WalkBlock visits for the same code and edition, because
  // EncodeParameterBlock sizes its buffer from this and writes without a bounds check. Change the
  // two together.
  if (InMask(kCindoMask, code)) return SHORT_BLOCK_ROWS * 12;
  // Has to come before the NDDO test: WalkBlock treats the Gaussian methods as part of that
  // family, and the later line would leave out their 30 extra values per row. With 210 slots the
  // block is 210 * 55 = 11550 doubles here, against 5250 without them.
  if (InMask(ndoEdition ? kGaussianMaskNdo : kGaussianMaskPelmo, code)) return PARAM_SLOTS * (25 + 30);
  if (InMask(ndoEdition ? kNddoMaskNdo : kNddoMaskPelmo, code)) return PARAM_SLOTS * 25;
  if (code == 8) return SHORT_BLOCK_ROWS * 32;
  // The 35 are the 32 columns of zindo and the 3 of zindos.
  if (code == 9) return SHORT_BLOCK_ROWS * 35;
  return 0;
}

namespace {

// Calls fn(table value) for every value of the method's block, in wire order. The tables must
// already hold 210 rows of their width.
template <class T, class Fn>
void WalkBlock(int code, bool ndoEdition, T &t, Fn fn) {
  if (InMask(kCindoMask, code)) {
    // Rows and columns are both rearranged: place k of a wire row takes table column
    // kCindoWireSlot[k], and the row itself is found through ShortBlockRow.
    for (int r = 0; r < SHORT_BLOCK_ROWS; ++r)
      for (int k = 0; k < 12; ++k) fn(t.cindo[ShortBlockRow(r) * 12 + kCindoWireSlot[k]]);
    return;
  }
  if (InMask(ndoEdition ? kNddoMaskNdo : kNddoMaskPelmo, code)) {
    // The columns travel in groups, each for the whole set of rows before the next group starts.
    // Column 12 of row 0 therefore comes after 210 * 12 = 2520 values, not right after column 11.
    // The Gaussian values form a third group.
    for (int row = 0; row < PARAM_SLOTS; ++row)
      for (int k = 0; k < 12; ++k) fn(t.kelvo[row * 25 + k]);
    for (int row = 0; row < PARAM_SLOTS; ++row)
      for (int k = 12; k < 25; ++k) fn(t.kelvo[row * 25 + k]);
    if (InMask(ndoEdition ? kGaussianMaskNdo : kGaussianMaskPelmo, code))
      for (int row = 0; row < PARAM_SLOTS; ++row)
        for (int k = 0; k < 30; ++k) fn(t.am1[row * 30 + k]);
    return;
  }
  if (InMask(kZindoMask, code)) {
    // Boundaries of three column groups, 0 to 12, 13 to 22 and 23 to 31, each sent for the whole
    // set of short rows before the next. Code 9 appends its extra table after them.
    const int passes[4] = {0, 13, 23, 32};
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < SHORT_BLOCK_ROWS; ++r)
        for (int k = passes[p]; k < passes[p + 1]; ++k) fn(t.zindo[ShortBlockRow(r) * 32 + k]);
    if (code == 9)
      for (int r = 0; r < SHORT_BLOCK_ROWS; ++r)
        for (int k = 0; k < 3; ++k) fn(t.zindos[ShortBlockRow(r) * 3 + k]);
  }
}

// Gives each table of the method's family 210 zeroed rows.
void SizeTables(int code, bool ndoEdition, ParameterTables &t) {
  // assign discards what the table held. Tables outside the method's family are not touched, so in
  // decoding they keep their earlier contents.
  auto zero = [](std::vector<double> &v, int width) { v.assign(static_cast<size_t>(PARAM_SLOTS) * width, 0.0); };
  if (InMask(kCindoMask, code)) zero(t.cindo, 12);
  if (InMask(ndoEdition ? kNddoMaskNdo : kNddoMaskPelmo, code)) {
    zero(t.kelvo, 25);
    if (InMask(ndoEdition ? kGaussianMaskNdo : kGaussianMaskPelmo, code)) zero(t.am1, 30);
  }
  if (InMask(kZindoMask, code)) {
    zero(t.zindo, 32);
    if (code == 9) zero(t.zindos, 3);
  }
}

}  // namespace

std::vector<unsigned char> EncodeParameterBlock(int code, bool ndoEdition, const ParameterTables &tables,
                                                bool foreign) {
  // WalkBlock indexes without checking, so it is given a full-sized copy rather than the caller's
  // tables, which may be short or empty.
  ParameterTables t;
  SizeTables(code, ndoEdition, t);
  auto fill = [](std::vector<double> &to, const std::vector<double> &from) {
    // Bounded by both sizes: missing values go out as 0, surplus ones are dropped, and a table the
    // method does not use has size 0 here and takes nothing.
    for (size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] = from[i];
  };
  fill(t.cindo, tables.cindo);
  fill(t.kelvo, tables.kelvo);
  fill(t.am1, tables.am1);
  fill(t.zindo, tables.zindo);
  fill(t.zindos, tables.zindos);
  std::vector<unsigned char> out(ParameterBlockDoubles(code, ndoEdition) * 8);
  size_t at = 0;
  // The same walk serves both directions. Here it reads through the reference, in
  // DecodeParameterBlock it writes through it, so the two orders cannot drift apart.
  WalkBlock(code, ndoEdition, t, [&](double &v) {
    PutF64(out.data() + at, v, foreign);
    at += 8;
  });
  return out;
}

void DecodeParameterBlock(int code, bool ndoEdition, const unsigned char *wire, bool foreign, ParameterTables &t) {
  // Must run before the walk, which writes into the tables. Table rows that a short block skips
  // are left at 0. The wire must hold ParameterBlockDoubles(code, ndoEdition) * 8 bytes.
  SizeTables(code, ndoEdition, t);
  size_t at = 0;
  WalkBlock(code, ndoEdition, t, [&](double &v) {
    v = GetF64(wire + at, foreign);
    at += 8;
  });
}

std::vector<unsigned char> EncodeMindo3Pairs(std::span<const Mindo3Pair> pairs, bool foreign) {
  std::vector<unsigned char> out(pairs.size() * MINDO3_PAIR_BYTES);
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Four doubles per pair, at offsets 0, 8, 16 and 24, in the order the pairs were given;
    // nothing is sorted or merged.
    unsigned char *p = out.data() + i * MINDO3_PAIR_BYTES;
    PutF64(p, pairs[i].za, foreign);
    PutF64(p + 8, pairs[i].zb, foreign);
    PutF64(p + 16, pairs[i].alpha, foreign);
    PutF64(p + 24, pairs[i].beta, foreign);
  }
  return out;
}

int Mindo3Slot(double z) {
  // Truncated toward zero, as the front end's atomic numbers are whole numbers sent as doubles.
  if (!(std::fabs(z) < 106.0)) return 0;  // also NaN
  // The test above keeps this conversion in the range of int. A value such as 0.7 truncates to 0
  // and gets slot 0, like the values refused above.
  int n = static_cast<int>(z);
  if (n == 0) return 0;
  // Positive numbers keep their value, 1 to 105, and negative ones follow them, 106 to 210: 6.0
  // gives slot 6, -6.0 gives 105 + 6 = 111.
  return n > 0 ? n : 105 - n;
}

std::vector<unsigned char> EncodeOrbitalInfo(const OrbitalInfoBlock &b, bool foreign) {
  // The number of eigenvalues sets the size of the whole block and, through N, where each later
  // array starts. The other arrays are fitted to it: a longer one is cut at N, a shorter one
  // leaves zeros, since the buffer starts out zeroed.
  const size_t N = b.eigenvalues.size();
  std::vector<unsigned char> out(OrbitalInfoBytes(N), 0);
  auto doubles = [&](const std::vector<double> &v, size_t at) {
    EncodeDoubles(v.data(), std::min(v.size(), N), out.data() + at, foreign);
  };
  auto ints = [&](const std::vector<int32_t> &v, size_t at) {
    EncodeInts(v.data(), std::min(v.size(), N), out.data() + at, foreign);
  };
  doubles(b.eigenvalues, 0);
  doubles(b.occupancies, OrbitalInfoOccupanciesAt(N));
  ints(b.order, OrbitalInfoOrderAt(N));
  doubles(b.populations, OrbitalInfoPopulationsAt(N));
  ints(b.symnumbers, OrbitalInfoSymNumbersAt(N));
  // Labels are 4 raw bytes each, without a terminating zero added, and being characters they are
  // copied in the same order whatever foreign says. The same goes for the point group.
  for (size_t i = 0; i < std::min(b.labels.size(), N); ++i)
    std::memcpy(out.data() + OrbitalInfoLabelsAt(N) + 4 * i, b.labels[i].data(), 4);
  std::memcpy(out.data() + OrbitalInfoPointGroupAt(N), b.pointgroup, 4);
  return out;
}

OrbitalInfoBlock DecodeOrbitalInfo(const unsigned char *wire, size_t N, bool foreign) {
  // Reads back what EncodeOrbitalInfo lays out, through the same offset functions. N has to be the
  // count the sender used: another value shifts the arrays after the first. The wire must hold
  // OrbitalInfoBytes(N) bytes.
  OrbitalInfoBlock b;
  b.eigenvalues.resize(N);
  b.occupancies.resize(N);
  b.order.resize(N);
  b.populations.resize(N);
  b.symnumbers.resize(N);
  b.labels.resize(N);
  DecodeDoubles(wire, N, b.eigenvalues.data(), foreign);
  DecodeDoubles(wire + OrbitalInfoOccupanciesAt(N), N, b.occupancies.data(), foreign);
  DecodeInts(wire + OrbitalInfoOrderAt(N), N, b.order.data(), foreign);
  DecodeDoubles(wire + OrbitalInfoPopulationsAt(N), N, b.populations.data(), foreign);
  DecodeInts(wire + OrbitalInfoSymNumbersAt(N), N, b.symnumbers.data(), foreign);
  for (size_t i = 0; i < N; ++i) std::memcpy(b.labels[i].data(), wire + OrbitalInfoLabelsAt(N) + 4 * i, 4);
  std::memcpy(b.pointgroup, wire + OrbitalInfoPointGroupAt(N), 4);
  return b;
}
