// The receivers of a job in the semi-empirical back ends: parameters, debug word, quantum and
// compute settings, atoms, restraints, the task and velocities, each pulled from the front end
// block by block, plus the per-job clean-up. Values the front end could get wrong in a way that
// would make later steps read or write outside their arrays are refused with a fatal error.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/util/error.hpp"

// Fatal errors of reception (texts in the message table's supplement).
inline constexpr EMD kEmdMoleculeTooLarge = 0x6000;
inline constexpr EMD kEmdRestraintMemory = 0x6100;
inline constexpr EMD kEmdUnknownMethod = 0x6110;       // method code %ld
inline constexpr EMD kEmdPelmoLevelMismatch = 0x6111;  // parameters' method, level, level's method
inline constexpr EMD kEmdHFMethod = 0x6112;            // nHFMethod
inline constexpr EMD kEmdBatchDirectory = 0x6113;
inline constexpr EMD kEmdTooManyBonds = 0x6114;        // atom, nbonds
inline constexpr EMD kEmdBondOutside = 0x6115;         // atom, neighbour, natoms
inline constexpr EMD kEmdAtomicNumber = 0x6116;        // atom, atnum
inline constexpr EMD kEmdAtomCount = 0x6117;           // count, kMaxAtoms
inline constexpr EMD kEmdRestraintCount = 0x6118;      // kind name, count
inline constexpr EMD kEmdRestraintAtom = 0x6119;       // record, kind name, atom, natoms
inline constexpr EMD kEmdTaskAtom = 0x611a;            // atom, natoms
inline constexpr EMD kEmdTaskRange = 0x611b;           // iatbegin, iatend, SelectedAtoms
inline constexpr EMD kEmdTaskOrbitals = 0x611c;        // icolbegin
inline constexpr EMD kEmdTaskMethod = 0x611d;          // task method, parameters' method
inline constexpr EMD kEmdPairCount = 0x611e;           // N
inline constexpr EMD kEmdVelocityRange = 0x611f;       // first, last, positions
inline constexpr EMD kEmdTaskAtomTwice = 0x6140;       // atom
inline constexpr EMD kEmdTaskAtomOutside = 0x6141;     // atom
inline constexpr EMD kEmdSettingNotFinite = 0x6142;    // record, field
inline constexpr EMD kEmdSettingNegative = 0x6143;     // record, field, value
inline constexpr EMD kEmdSettingRange = 0x6144;        // record, field, value, lowest, highest
inline constexpr EMD kEmdParameterNotFinite = 0x6145;  // table, element slot, value index
inline constexpr EMD kEmdPairNotFinite = 0x6146;       // pair record
inline constexpr EMD kEmdAtomNotFinite = 0x6147;       // atom, largest coordinate
inline constexpr EMD kEmdRestraintNotFinite = 0x6148;  // record, kind name
inline constexpr EMD kEmdGeometryNotFinite = 0x6149;   // which geometry, atom
inline constexpr EMD kEmdVelocityNotFinite = 0x614a;   // atom
inline constexpr EMD kEmdComputeMode = 0x614b;         // mode
inline constexpr EMD kEmdBatchFile = 0x614c;           // path
inline constexpr EMD kEmdRunTooLong = 0x614e;          // phase, its time, step, largest step count
inline constexpr EMD kEmdSettingMagnitude = 0x614f;    // record, field, value, largest magnitude

// Largest counts taken from the front end before anything is allocated for them.
inline constexpr int32_t kMaxAtoms = 1000000;
inline constexpr int32_t kMaxRestraints = 1000000;
// Largest magnitude of a coordinate (Angstrom): beyond it squared distances lose every digit.
inline constexpr double kMaxCoordinate = 1e6;
// Bounds of the integer settings that take part in arithmetic: the charge, the SCF cycles, the
// level-shift start and the optimiser's cycles and report period.
inline constexpr int32_t kMaxCharge = 1000000;
inline constexpr int32_t kMaxSettingCount = 100000000;
// Largest magnitude of an applied electric field (atomic units, 1 a.u. = 51.4 V/Angstrom): far
// beyond any field a molecule survives.
inline constexpr double kMaxFieldStrength = 1.0;

// Byte-order probe, method word and the method's parameter blocks.
void RecvParameters();
// The pushed debug word and, in batch mode, the batch directory.
void RecvDebug();
// The logging switches from a print-level word: log level (low 16 bits), status level (high 16
// bits), fLogging; with logging on the word becomes the log level.
void SetLoggingFromPrintLevel(int32_t &printLevel);
void RecvQuantumInfo();
void RecvComputeInfo();
// Marks the start of a job; releases a previous job's molecule when one has run.
void CleanUp();
void RecvAtoms();
void RecvRestraints();
void RecvTask();
// Pulls the task message (the request is sent without the ring test) and decodes it; sizes
// task->indexreal for the selected and boundary atoms.
TaskMessage PullTaskMessage();
// Pulls the velocities of all atoms and stores those of task positions first .. first+count-1
// (0-based) in out, three doubles each.
void RecvVelocity(int32_t first, int32_t count, double *out);

// The whole reception of a job, in the order the front end delivers it: parameters, debug word
// (and the batch text file in batch mode), quantum and compute settings and, when the job is to
// be calculated, the atoms, the restraints when flagged, and the task. A failed allocation is
// the fatal error 0x6000.
void ReceiveJob();
// After the debug word: refuses a compute mode other than 0 and 1 and, in batch mode, opens the
// batch text file or ends the job with an error over the link when it cannot be created.
void StartBatchOutput();

// Checks of received values (each raises one of the fatal errors above): the parameter tables,
// the quantum settings as received (before their conversions), the compute settings, the atoms'
// coordinates, charges and masses, the restraints, and a geometry of natoms triples.
void CheckParameterValues();
void CheckQuantumValues(const QuantumInfoRecord &q);
// Refuses (kEmdSettingMagnitude) a real setting beyond largest in magnitude.
void CheckMagnitude(const char *record, const char *field, double v, double largest);
void CheckComputeValues();
// The runs (dynamics, Langevin, Monte Carlo) count their steps in int: a heating, run or cooling
// time of more steps than kMaxSettingCount would run for days or wrap the count. Monte Carlo
// (calculation type 8) counts sweeps; a step below smallestStep is left to the run's own text.
void CheckRunSteps(const ComputeInfoRecord &c, double smallestStep);
void CheckAtomValues();
void CheckRestraintValues();
void CheckGeometryValues(const std::vector<double> &xyz, const char *which);
// The name of the first double field of a record that is not finite, or null.
const char *NonFiniteField(const WireRecord &rec, const void *host);

// Method code of a PELMO level (2 INDO, 3 the AM1 path with RM1-type parameters, else CNDO).
int32_t PelmoMethodCode(int32_t nPelmoLevel);
// Method code of a method word as the edition reads it.
int32_t MethodCodeOfWord(int32_t word);

// Returns the settings, the molecule and the parameter tables to their state at process start.
void ResetReceptionState();
