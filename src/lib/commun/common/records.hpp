// The records that travel between the front end and the semi-empirical back ends, each a host
// struct plus one table of wire fields (32-bit x86 layout, little-endian, doubles aligned to 4),
// and the layouts of the parameter blocks. The back ends decode with these tables and the
// front-end peer encodes with them, so both sides share one description of every block.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/commun/common/wire.hpp"

// ---------------------------------------------------------------------------------------------
// Quantum settings of a job (388 bytes).
struct QuantumInfoRecord {
  int32_t fCalculate = 0;
  int32_t fSelectionOnly = 0;
  double rConvergence = 0;
  int32_t nIterations = 0;
  int32_t nTotalCharge = 0;
  int32_t nMultiplicity = 0;
  int32_t fGraph = 0;
  int32_t nOrbitalType = 0;
  int32_t nOffsetType = 0;
  int32_t nOffset = 0;
  int32_t nHorizontal = 0;
  int32_t nVerttical = 0;
  int32_t nContours = 0;
  double X0 = 0, Y0 = 0, Z0 = 0;  // plot origin: Angstrom on the wire, bohr after receipt
  double XH = 0, YH = 0, ZH = 0;
  double XV = 0, YV = 0, ZV = 0;
  int32_t nHFMethod = 0;  // 0 RHF, 1 UHF
  int32_t fExcitedState = 0;
  int32_t fAccelerator = 0;
  double rHuckelConstant = 0;
  int32_t fWeightedHuckel = 0;
  int32_t fValenceForceField = 0;  // the extended-Hueckel back end: d orbitals on Si, P, S, Cl
  int32_t fBetaOrbital = 0;        // plot option
  int32_t PrintLevel = 0;          // wire: status level << 16 | log level
  int32_t nCIMethod = 0;
  double rSigmaOverlapWeight = 0;
  double rPiOverlapWeight = 0;
  double rPointChargeScale = 0;
  int32_t nCIOrbitalCriterion = 0;
  int32_t nCIOccupied = 0;
  int32_t nCIUnoccupied = 0;
  double rCIMaxExcitation = 0;
  int32_t fSendEigenvectors = 0;
  int32_t nLevelShiftStart = 0;
  int32_t fComputeHessian = 0;
  int32_t fFollowMode = 0;
  int32_t fRecalculate = 0;
  int32_t nFollowMode = 0;
  double rFieldStrength1 = 0;
  int32_t nFieldAxis1 = 0;  // 1-based on the wire, 0-based after receipt
  double rFieldStrength2 = 0;
  int32_t nFieldAxis2 = 0;  // 0-based on the wire and as used
  int32_t nParamFileKind = 0;
  int32_t nPelmoLevel = 0;
  int32_t nOptimizedState = 0;
  int32_t nOptimizedCIRoot = 0;
  int32_t nMagneticAxis = 0;
  double rMagneticField = 0;
};

#define QI_FIELD(m, off, kind) WIRE_FIELD(QuantumInfoRecord, m, off, kind, 1)
inline constexpr WireField kQuantumInfoFields[] = {
    QI_FIELD(fCalculate, 0, I32),          QI_FIELD(fSelectionOnly, 4, I32),
    QI_FIELD(rConvergence, 8, F64),        QI_FIELD(nIterations, 16, I32),
    QI_FIELD(nTotalCharge, 20, I32),       QI_FIELD(nMultiplicity, 24, I32),
    QI_FIELD(fGraph, 28, I32),             QI_FIELD(nOrbitalType, 32, I32),
    QI_FIELD(nOffsetType, 36, I32),        QI_FIELD(nOffset, 40, I32),
    QI_FIELD(nHorizontal, 44, I32),        QI_FIELD(nVerttical, 48, I32),
    QI_FIELD(nContours, 52, I32),          QI_FIELD(X0, 56, F64),
    QI_FIELD(Y0, 64, F64),                 QI_FIELD(Z0, 72, F64),
    QI_FIELD(XH, 80, F64),                 QI_FIELD(YH, 88, F64),
    QI_FIELD(ZH, 96, F64),                 QI_FIELD(XV, 104, F64),
    QI_FIELD(YV, 112, F64),                QI_FIELD(ZV, 120, F64),
    QI_FIELD(nHFMethod, 128, I32),         QI_FIELD(fExcitedState, 132, I32),
    QI_FIELD(fAccelerator, 136, I32),      QI_FIELD(rHuckelConstant, 144, F64),
    QI_FIELD(fWeightedHuckel, 152, I32),   QI_FIELD(fValenceForceField, 156, I32),
    QI_FIELD(fBetaOrbital, 160, I32),      QI_FIELD(PrintLevel, 164, I32),
    QI_FIELD(nCIMethod, 168, I32),         QI_FIELD(rSigmaOverlapWeight, 176, F64),
    QI_FIELD(rPiOverlapWeight, 184, F64),  QI_FIELD(rPointChargeScale, 192, F64),
    QI_FIELD(nCIOrbitalCriterion, 200, I32), QI_FIELD(nCIOccupied, 204, I32),
    QI_FIELD(nCIUnoccupied, 208, I32),     QI_FIELD(rCIMaxExcitation, 216, F64),
    QI_FIELD(fSendEigenvectors, 224, I32), QI_FIELD(nLevelShiftStart, 228, I32),
    QI_FIELD(fComputeHessian, 232, I32),   QI_FIELD(fFollowMode, 236, I32),
    QI_FIELD(fRecalculate, 240, I32),      QI_FIELD(nFollowMode, 248, I32),
    QI_FIELD(rFieldStrength1, 256, F64),   QI_FIELD(nFieldAxis1, 264, I32),
    QI_FIELD(rFieldStrength2, 272, F64),   QI_FIELD(nFieldAxis2, 280, I32),
    QI_FIELD(nParamFileKind, 288, I32),    QI_FIELD(nPelmoLevel, 292, I32),
    QI_FIELD(nOptimizedState, 344, I32),   QI_FIELD(nOptimizedCIRoot, 348, I32),
    QI_FIELD(nMagneticAxis, 360, I32),     QI_FIELD(rMagneticField, 368, F64),
};
#undef QI_FIELD
inline constexpr uint32_t QUANTUM_INFO_BYTES = 388;
inline constexpr WireRecord kQuantumInfoWire{"QuantumInfo", QUANTUM_INFO_BYTES, kQuantumInfoFields};

// ---------------------------------------------------------------------------------------------
// Compute settings of a job (336 bytes), one layout in every back end.
struct ComputeInfoRecord {
  int32_t nCalType = 0;
  int32_t fRestraints = 0;
  int32_t nOptimizer = 0;
  int32_t nMDKind = 0;
  int32_t nMaxCycles = 0;
  double rRmsGradientLimit = 0;
  int32_t fPeriodicBox = 0;
  int32_t fBathCoupling = 0;
  double rBathRelaxationTime = 0;
  int32_t fRestartVelocities = 0;
  int32_t nRandomSeed = 0;
  double rBoxX = 0, rBoxY = 0, rBoxZ = 0;
  double rStartTemperature = 0;
  double rSimulationTemperature = 0;
  double rFinalTemperature = 0;
  double rHeatTime = 0;
  double rRunTime = 0;
  double rCoolTime = 0;
  double rStepSize = 0;
  double rTemperatureStep = 0;
  double rFrictionCoefficient = 0;
  int32_t nTermFlags = 0;
  int32_t nRefreshCycles = 0;
  int32_t fSendWarnings = 0;
  double rFieldStrength = 0;
  int32_t nFieldAxis = 0;
  int32_t fRecalculate = 0;
  int32_t fApplyField = 0;
};

#define CI_FIELD(m, off, kind) WIRE_FIELD(ComputeInfoRecord, m, off, kind, 1)
inline constexpr WireField kComputeInfoFields[] = {
    CI_FIELD(nCalType, 0, I32),
    CI_FIELD(fRestraints, 4, I32),
    CI_FIELD(nOptimizer, 8, I32),
    CI_FIELD(nMDKind, 12, I32),
    CI_FIELD(nMaxCycles, 16, I32),
    CI_FIELD(rRmsGradientLimit, 24, F64),
    CI_FIELD(fPeriodicBox, 40, I32),
    CI_FIELD(fBathCoupling, 44, I32),
    CI_FIELD(rBathRelaxationTime, 48, F64),
    CI_FIELD(fRestartVelocities, 60, I32),
    CI_FIELD(nRandomSeed, 64, I32),
    CI_FIELD(rBoxX, 72, F64),
    CI_FIELD(rBoxY, 80, F64),
    CI_FIELD(rBoxZ, 88, F64),
    CI_FIELD(rStartTemperature, 120, F64),
    CI_FIELD(rSimulationTemperature, 128, F64),
    CI_FIELD(rFinalTemperature, 136, F64),
    CI_FIELD(rHeatTime, 144, F64),
    CI_FIELD(rRunTime, 152, F64),
    CI_FIELD(rCoolTime, 160, F64),
    CI_FIELD(rStepSize, 168, F64),
    CI_FIELD(rTemperatureStep, 176, F64),
    CI_FIELD(rFrictionCoefficient, 184, F64),
    CI_FIELD(nTermFlags, 200, I32),
    CI_FIELD(nRefreshCycles, 248, I32),
    CI_FIELD(fSendWarnings, 252, I32),
    CI_FIELD(rFieldStrength, 256, F64),
    CI_FIELD(nFieldAxis, 264, I32),
    CI_FIELD(fRecalculate, 288, I32),
    CI_FIELD(fApplyField, 296, I32),
};
#undef CI_FIELD
inline constexpr uint32_t COMPUTE_INFO_BYTES = 336;
inline constexpr WireRecord kComputeInfoWire{"ComputeInfo", COMPUTE_INFO_BYTES, kComputeInfoFields};

// ---------------------------------------------------------------------------------------------
// Results of a job (424 bytes): energies in kcal/mol, dipole in Debye, gradients in
// kcal/(mol A), the state of dynamics and Monte Carlo runs and the counters of optimisations.
// The reserved words are always zero on the wire.
struct ComResultsRecord {
  double rTotalEnergy = 0;
  double rStretchEnergy = 0;
  double rBendEnergy = 0;
  double rTorsionEnergy = 0;
  double rVdwEnergy = 0;
  double rStretchBendEnergy = 0;
  double rElectrostaticEnergy = 0;
  double rAcceptanceRatio = 0;
  double rTetherRestraintEnergy = 0;
  double rStretchRestraintEnergy = 0;
  double rBendRestraintEnergy = 0;
  double rTorsionRestraintEnergy = 0;
  double rBindingEnergy = 0;
  double rIsolatedAtomEnergy = 0;
  double rElectronicEnergy = 0;
  double rCoreCoreEnergy = 0;
  double rHeatOfFormation = 0;
  double rRandomSeed = 0;
  double rDipoleTotal = 0;
  double rDipoleX = 0, rDipoleY = 0, rDipoleZ = 0;
  double rRmsGradient = 0;
  double rRmsGradientX = 0, rRmsGradientY = 0, rRmsGradientZ = 0;
  double rTemperature = 0;
  double rPotentialEnergy = 0;
  double rKineticEnergy = 0;
  double rTime = 0;
  int32_t nCycle = 0;
  int32_t nPoints = 0;
  int32_t fConverged = 0;
  int32_t fFinished = 0;
  int32_t nNegativeEigenvalues = 0;
};

#define CR_FIELD(m, off, kind) WIRE_FIELD(ComResultsRecord, m, off, kind, 1)
inline constexpr WireField kComResultsFields[] = {
    CR_FIELD(rTotalEnergy, 0, F64),
    CR_FIELD(rStretchEnergy, 8, F64),
    CR_FIELD(rBendEnergy, 16, F64),
    CR_FIELD(rTorsionEnergy, 24, F64),
    CR_FIELD(rVdwEnergy, 32, F64),
    CR_FIELD(rStretchBendEnergy, 40, F64),
    CR_FIELD(rElectrostaticEnergy, 48, F64),
    CR_FIELD(rAcceptanceRatio, 88, F64),
    CR_FIELD(rTetherRestraintEnergy, 96, F64),
    CR_FIELD(rStretchRestraintEnergy, 104, F64),
    CR_FIELD(rBendRestraintEnergy, 112, F64),
    CR_FIELD(rTorsionRestraintEnergy, 120, F64),
    CR_FIELD(rBindingEnergy, 128, F64),
    CR_FIELD(rIsolatedAtomEnergy, 136, F64),
    CR_FIELD(rElectronicEnergy, 144, F64),
    CR_FIELD(rCoreCoreEnergy, 152, F64),
    CR_FIELD(rHeatOfFormation, 160, F64),
    CR_FIELD(rRandomSeed, 176, F64),
    CR_FIELD(rDipoleTotal, 208, F64),
    CR_FIELD(rDipoleX, 216, F64),
    CR_FIELD(rDipoleY, 224, F64),
    CR_FIELD(rDipoleZ, 232, F64),
    CR_FIELD(rRmsGradient, 240, F64),
    CR_FIELD(rRmsGradientX, 248, F64),
    CR_FIELD(rRmsGradientY, 256, F64),
    CR_FIELD(rRmsGradientZ, 264, F64),
    CR_FIELD(rTemperature, 272, F64),
    CR_FIELD(rPotentialEnergy, 280, F64),
    CR_FIELD(rKineticEnergy, 288, F64),
    CR_FIELD(rTime, 312, F64),
    CR_FIELD(nCycle, 320, I32),
    CR_FIELD(nPoints, 324, I32),
    CR_FIELD(fConverged, 328, I32),
    CR_FIELD(fFinished, 332, I32),
    CR_FIELD(nNegativeEigenvalues, 336, I32),
};
#undef CR_FIELD
inline constexpr uint32_t COM_RESULTS_BYTES = 424;
inline constexpr WireRecord kComResultsWire{"ComResults", COM_RESULTS_BYTES, kComResultsFields};
static_assert(WireFieldsValid(kComResultsFields, COM_RESULTS_BYTES));
static_assert(WireOffsetOf(kComResultsFields, "rBindingEnergy") == 128);
static_assert(WireOffsetOf(kComResultsFields, "rHeatOfFormation") == 160);
static_assert(WireOffsetOf(kComResultsFields, "rDipoleTotal") == 208);
static_assert(WireOffsetOf(kComResultsFields, "rRmsGradient") == 240);
static_assert(WireOffsetOf(kComResultsFields, "nPoints") == 324);
static_assert(WireOffsetOf(kComResultsFields, "nNegativeEigenvalues") == 336);

// ---------------------------------------------------------------------------------------------
// One atom (120 bytes). On the wire the words at 16 and 20 are the fixed and selected flags; the
// quantum back ends keep the record in the same shape in memory but turn those two words into
// the quantum-region marker and the fixed flag (AtomRecord below).
inline constexpr int MAX_BONDS = 12;

struct AtomWireRecord {
  int32_t number = 0;
  int32_t atnum = 0;
  int32_t type = 0;
  int32_t molecule = 0;
  int32_t fixed = 0;     // non-zero: the atom is fixed
  int32_t selected = 0;  // non-zero: the atom is in the quantum region
  int32_t boundary = 0;
  int32_t nbonds = 0;
  int32_t bonds[MAX_BONDS] = {};  // 0-based neighbour indexes
  double charge = 0;
  double x = 0, y = 0, z = 0;  // Angstrom
  double mass = 0;             // amu
};

#define AT_FIELD(m, off, kind, n) WIRE_FIELD(AtomWireRecord, m, off, kind, n)
inline constexpr WireField kAtomRecordFields[] = {
    AT_FIELD(number, 0, I32, 1),   AT_FIELD(atnum, 4, I32, 1),   AT_FIELD(type, 8, I32, 1),
    AT_FIELD(molecule, 12, I32, 1), AT_FIELD(fixed, 16, I32, 1),  AT_FIELD(selected, 20, I32, 1),
    AT_FIELD(boundary, 24, I32, 1), AT_FIELD(nbonds, 28, I32, 1), AT_FIELD(bonds, 32, I32, MAX_BONDS),
    AT_FIELD(charge, 80, F64, 1),  AT_FIELD(x, 88, F64, 1),      AT_FIELD(y, 96, F64, 1),
    AT_FIELD(z, 104, F64, 1),      AT_FIELD(mass, 112, F64, 1),
};
#undef AT_FIELD
inline constexpr uint32_t ATOM_RECORD_BYTES = 120;
inline constexpr WireRecord kAtomRecordWire{"AtomRecord", ATOM_RECORD_BYTES, kAtomRecordFields};

// The memory form of an atom in the quantum back ends (the global `atom`).
struct AtomRecord {
  int32_t number = 0;
  int32_t atnum = 0;       // atomic number; a capping atom holds its atomic number + 105
  int32_t type = 0;        // PELMO edition: 0-based index of the atom type
  int32_t molecule = 0;
  int32_t unselected = 0;  // 1 outside the quantum region, -1 capping atom, 0 in the quantum region
  int32_t fixed = 0;       // 1 fixed, 0 free
  int32_t boundary = 0;    // in the first NumOnBoundary records: 0-based index of the k-th capping atom
  int32_t nbonds = 0;
  int32_t bonds[MAX_BONDS] = {};
  double charge = 0;       // 0 in the quantum region after receipt
  double x = 0, y = 0, z = 0;
  double mass = 0;
};

// ---------------------------------------------------------------------------------------------
// One restraint (52 bytes, packed: the force constant lies at 20).
enum RestraintKind { kTether = 0, kDistance = 1, kAngle = 2, kTorsion = 3 };
inline constexpr int NUM_RESTRAINT_KINDS = 4;

struct RestraintRecord {
  int32_t kind = 0;
  int32_t atoms[4] = {};  // 0-based atom indexes, as many as the kind needs
  double rForceConstant = 0;
  double rTarget = 0;   // target value; for a tether the x of the tether point
  double rTargetY = 0;  // tether point y
  double rTargetZ = 0;  // tether point z
};

#define RR_FIELD(m, off, kind, n) WIRE_FIELD(RestraintRecord, m, off, kind, n)
inline constexpr WireField kRestraintRecordFields[] = {
    RR_FIELD(kind, 0, I32, 1),           RR_FIELD(atoms, 4, I32, 4), RR_FIELD(rForceConstant, 20, F64, 1),
    RR_FIELD(rTarget, 28, F64, 1),       RR_FIELD(rTargetY, 36, F64, 1), RR_FIELD(rTargetZ, 44, F64, 1),
};
#undef RR_FIELD
inline constexpr uint32_t RESTRAINT_RECORD_BYTES = 52;
inline constexpr WireRecord kRestraintRecordWire{"RestraintRecord", RESTRAINT_RECORD_BYTES, kRestraintRecordFields};

// Atoms each restraint kind names.
inline constexpr int kRestraintAtoms[NUM_RESTRAINT_KINDS] = {1, 2, 3, 4};

// ---------------------------------------------------------------------------------------------
// The task message: nine 32-bit words, then the 1-based atom numbers of the quantum region.
struct TaskHead {
  int32_t iatbegin = 0;
  int32_t iatend = 0;
  int32_t icolbegin = 0;
  int32_t icolend = 0;
  int32_t MaxLocalOrbitals = 0;
  int32_t MaxLocalAtoms = 0;
  int32_t charge = 0;
  int32_t multip = 0;
  int32_t method = 0;  // taken by the NDO edition, ignored by the PELMO edition
};
struct TaskMessage : TaskHead {
  std::vector<int32_t> indexreal;  // 1-based atom numbers
};

#define TM_FIELD(m, off) WIRE_FIELD(TaskHead, m, off, I32, 1)
inline constexpr WireField kTaskHeadFields[] = {
    TM_FIELD(iatbegin, 0),          TM_FIELD(iatend, 4),         TM_FIELD(icolbegin, 8),
    TM_FIELD(icolend, 12),          TM_FIELD(MaxLocalOrbitals, 16), TM_FIELD(MaxLocalAtoms, 20),
    TM_FIELD(charge, 24),           TM_FIELD(multip, 28),        TM_FIELD(method, 32),
};
#undef TM_FIELD
inline constexpr uint32_t TASK_HEAD_BYTES = 36;
inline constexpr WireRecord kTaskHeadWire{"TaskMessage", TASK_HEAD_BYTES, kTaskHeadFields};

// Wire size of a task message with S atom numbers.
constexpr size_t TaskMessageBytes(size_t S) { return TASK_HEAD_BYTES + 4 * S; }
std::vector<unsigned char> EncodeTaskMessage(const TaskMessage &t, bool foreign = false);
// Decodes the head and S atom numbers from a buffer of TaskMessageBytes(S) bytes.
TaskMessage DecodeTaskMessage(const unsigned char *wire, size_t S, bool foreign = false);

// Whole records to and from wire bytes.
template <class T>
std::vector<unsigned char> EncodeToBytes(const WireRecord &rec, const T &host, bool foreign = false) {
  std::vector<unsigned char> out(rec.size);
  EncodeRecord(rec, &host, out.data(), foreign);
  return out;
}
std::vector<unsigned char> EncodeAtoms(std::span<const AtomWireRecord> atoms, bool foreign = false);
std::vector<unsigned char> EncodeRestraints(std::span<const RestraintRecord> records, bool foreign = false);
std::vector<unsigned char> EncodeDoubleArray(std::span<const double> values, bool foreign = false);
std::vector<unsigned char> EncodeInt32(int32_t value, bool foreign = false);

// ---------------------------------------------------------------------------------------------
// Parameter blocks. Element slots are numbered 1 to 210 (element Z is slot Z, its capping-atom
// variant slot Z + 105); table rows are slot - 1. Blocks of 108 rows carry elements 1 to 54 and
// their capping variants.
inline constexpr int PARAM_SLOTS = 210;
inline constexpr int SHORT_BLOCK_ROWS = 108;
inline constexpr int MINDO3_PAIR_RECORDS = 22155;  // 210 * 211 / 2

// Table row (slot - 1) of wire row r of a 108-row block.
constexpr int ShortBlockRow(int r) { return r < 54 ? r : r + 51; }

// Method families as bit sets over 1 << code.
inline constexpr uint32_t kNddoMaskPelmo = 0x4b8;  // 3, 4, 5, 7, 10
inline constexpr uint32_t kNddoMaskNdo = 0x4f8;    // adds 6
inline constexpr uint32_t kGaussianMaskPelmo = 0xa0;  // 5, 7
inline constexpr uint32_t kGaussianMaskNdo = 0xe0;    // 5, 6, 7
inline constexpr uint32_t kZindoMask = 0x300;      // 8, 9
inline constexpr uint32_t kCindoMask = 0x6;        // 1, 2

constexpr bool InMask(uint32_t mask, int code) { return code >= 0 && code < 32 && ((mask >> code) & 1u); }

// Doubles of the parameter block of a method code (0 when the code has no block).
size_t ParameterBlockDoubles(int code, bool ndoEdition);

// CINDOParam slot of each value of a CNDO/INDO wire row (g2 comes before g1 on the wire).
inline constexpr int kCindoWireSlot[12] = {3, 4, 5, 0, 1, 2, 6, 8, 7, 9, 10, 11};

// The tables of one method, rows by slot - 1, each empty when the method has none.
struct ParameterTables {
  std::vector<double> cindo;   // 210 x 12
  std::vector<double> kelvo;   // 210 x 25
  std::vector<double> am1;     // 210 x 30
  std::vector<double> zindo;   // 210 x 32
  std::vector<double> zindos;  // 210 x 3
};

// Encodes the parameter block of a method from its tables (missing tables send zeros).
std::vector<unsigned char> EncodeParameterBlock(int code, bool ndoEdition, const ParameterTables &t,
                                                bool foreign = false);
// Decodes a parameter block of ParameterBlockDoubles(code) doubles into the tables of the
// method's family (each allocated 210 rows wide and zeroed first).
void DecodeParameterBlock(int code, bool ndoEdition, const unsigned char *wire, bool foreign, ParameterTables &t);

// One MINDO/3 pair as sent: atomic numbers (negative: the capping variant) and its values.
struct Mindo3Pair {
  double za = 0, zb = 0, alpha = 0, beta = 0;
};
inline constexpr uint32_t MINDO3_PAIR_BYTES = 32;
std::vector<unsigned char> EncodeMindo3Pairs(std::span<const Mindo3Pair> pairs, bool foreign = false);
// Record (0-based) of the pair of slots a and b (1-based, any order).
constexpr int Mindo3Record(int a, int b) {
  int lo = a < b ? a : b, hi = a < b ? b : a;
  return lo - 1 + hi * (hi - 1) / 2;
}
// Slot of a pair's atomic number: Z for element Z, 105 + Z for -Z; 0 when it names no slot
// (0, beyond 105, or not a number).
int Mindo3Slot(double z);

// ---------------------------------------------------------------------------------------------
// Records and blocks of the results a semi-empirical back end sends (the results record
// ComResultsRecord is above).

// Records in a row (IR modes, UV states): n records of rec.size bytes each.
template <class T>
std::vector<unsigned char> EncodeRecordArray(const WireRecord &rec, std::span<const T> records, bool foreign = false) {
  std::vector<unsigned char> out(static_cast<size_t>(rec.size) * records.size());
  for (size_t i = 0; i < records.size(); ++i) EncodeRecord(rec, &records[i], out.data() + i * rec.size, foreign);
  return out;
}
template <class T>
std::vector<T> DecodeRecordArray(const WireRecord &rec, const unsigned char *wire, size_t n, bool foreign = false) {
  std::vector<T> out(n);
  for (size_t i = 0; i < n; ++i) DecodeRecord(rec, wire + i * rec.size, &out[i], foreign);
  return out;
}

// One vibrational mode (56 bytes). On the wire nModeIndex is the 0-based index of the mode's
// vector in the normal-mode block that follows the records; the word at 12 is reserved (zero).
struct IRModeRecord {
  double rFrequency = 0;  // 1/cm
  int32_t nModeIndex = 0;
  double rIntensity = 0;  // km/mol
  double rIntensityX = 0, rIntensityY = 0, rIntensityZ = 0;  // dipole-derivative components
  int32_t nSymNumber = 0;     // running number within its irreducible representation (1-based)
  char szSymLabel[4] = {};    // symmetry label, not necessarily terminated
};

#define IR_FIELD(m, off, kind, n) WIRE_FIELD(IRModeRecord, m, off, kind, n)
inline constexpr WireField kIRModeFields[] = {
    IR_FIELD(rFrequency, 0, F64, 1),   IR_FIELD(nModeIndex, 8, I32, 1),   IR_FIELD(rIntensity, 16, F64, 1),
    IR_FIELD(rIntensityX, 24, F64, 1), IR_FIELD(rIntensityY, 32, F64, 1), IR_FIELD(rIntensityZ, 40, F64, 1),
    IR_FIELD(nSymNumber, 48, I32, 1),  IR_FIELD(szSymLabel, 52, Bytes, 4),
};
#undef IR_FIELD
inline constexpr uint32_t IR_MODE_BYTES = 56;
inline constexpr WireRecord kIRModeWire{"IRMode", IR_MODE_BYTES, kIRModeFields};
static_assert(WireFieldsValid(kIRModeFields, IR_MODE_BYTES));
static_assert(WireOffsetOf(kIRModeFields, "rIntensity") == 16);
static_assert(WireOffsetOf(kIRModeFields, "nSymNumber") == 48);
static_assert(WireOffsetOf(kIRModeFields, "szSymLabel") == 52);

// One CI state (112 bytes); state 0 is the reference. The words at 4 and 20 and the 16 bytes at
// 96 are reserved (zero).
struct UVStateRecord {
  int32_t nState = 0;
  double rWavelength = 0;  // nm; negative for a state below the reference
  int32_t nCIRoot = 0;
  double rSpin = 0;
  double rTotalDipole = 0;  // Debye
  double rOscillatorStrength = 0;
  double rTransitionDipoleX = 0, rTransitionDipoleY = 0, rTransitionDipoleZ = 0;
  double rDipoleX = 0, rDipoleY = 0, rDipoleZ = 0;  // state dipole
};

#define UV_FIELD(m, off, kind) WIRE_FIELD(UVStateRecord, m, off, kind, 1)
inline constexpr WireField kUVStateFields[] = {
    UV_FIELD(nState, 0, I32),
    UV_FIELD(rWavelength, 8, F64),
    UV_FIELD(nCIRoot, 16, I32),
    UV_FIELD(rSpin, 24, F64),
    UV_FIELD(rTotalDipole, 32, F64),
    UV_FIELD(rOscillatorStrength, 40, F64),
    UV_FIELD(rTransitionDipoleX, 48, F64),
    UV_FIELD(rTransitionDipoleY, 56, F64),
    UV_FIELD(rTransitionDipoleZ, 64, F64),
    UV_FIELD(rDipoleX, 72, F64),
    UV_FIELD(rDipoleY, 80, F64),
    UV_FIELD(rDipoleZ, 88, F64),
};
#undef UV_FIELD
inline constexpr uint32_t UV_STATE_BYTES = 112;
inline constexpr WireRecord kUVStateWire{"UVState", UV_STATE_BYTES, kUVStateFields};
static_assert(WireFieldsValid(kUVStateFields, UV_STATE_BYTES));
static_assert(WireOffsetOf(kUVStateFields, "rWavelength") == 8);
static_assert(WireOffsetOf(kUVStateFields, "nCIRoot") == 16);
static_assert(WireOffsetOf(kUVStateFields, "rOscillatorStrength") == 40);
static_assert(WireOffsetOf(kUVStateFields, "rDipoleX") == 72);

// The spin densities go as two arrays of one double per atom (the s-orbital spins, then the
// totals); an atom's pair is this record.
struct AtomSpinRecord {
  double rSpinS = 0;
  double rSpinTotal = 0;
};

// The orbital information block of N orbital positions (N = T for RHF, 2T for UHF), 36 N + 4
// bytes: N energies (eV), N occupations, N storage indexes, N gross populations (each spin
// block in the front end's atom order), N symmetry numbers, N four-character labels, and the
// four-character point group.
struct OrbitalInfoBlock {
  std::vector<double> eigenvalues;
  std::vector<double> occupancies;
  std::vector<int32_t> order;
  std::vector<double> populations;
  std::vector<int32_t> symnumbers;
  std::vector<std::array<char, 4>> labels;
  char pointgroup[4] = {};
};
constexpr size_t OrbitalInfoBytes(size_t N) { return 36 * N + 4; }
constexpr size_t OrbitalInfoOccupanciesAt(size_t N) { return 8 * N; }
constexpr size_t OrbitalInfoOrderAt(size_t N) { return 16 * N; }
constexpr size_t OrbitalInfoPopulationsAt(size_t N) { return 20 * N; }
constexpr size_t OrbitalInfoSymNumbersAt(size_t N) { return 28 * N; }
constexpr size_t OrbitalInfoLabelsAt(size_t N) { return 32 * N; }
constexpr size_t OrbitalInfoPointGroupAt(size_t N) { return 36 * N; }
static_assert(OrbitalInfoBytes(1) == 40 && OrbitalInfoPointGroupAt(3) == 108);

// N is the size of eigenvalues; an array shorter than N sends zeros for the missing entries.
// Labels and the point group are characters and keep their order in either byte order.
std::vector<unsigned char> EncodeOrbitalInfo(const OrbitalInfoBlock &b, bool foreign = false);
OrbitalInfoBlock DecodeOrbitalInfo(const unsigned char *wire, size_t N, bool foreign = false);
