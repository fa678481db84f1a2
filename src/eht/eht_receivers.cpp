/*
 * Takes one job off the link and leaves it in the global state that the calculation, the senders
 * and the plot read. The blocks come in a fixed sequence with no lookahead, so each receiver must
 * consume exactly its own blocks before the next one starts. The byte-order probe comes first
 * because the table and the settings after it are decoded according to its result. The task comes
 * last: it is checked against the atom list and the settings, then widened by d orbitals and
 * boundary atoms.
 */
#include "eht/eht_receivers.hpp"

#include <vector>

#include "eht/eht_calc.hpp"
#include "eht/eht_state.hpp"
#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace eht {

namespace {
constexpr double kBohrPerAngstrom = 1.889725985;
}

void RecvEhtParameters() {
  szErrorFileGlobal = "recvparm";
  unsigned char word[4] = {};
  PullBlock(MSG_DATA, word, 4, "byte-order probe");
  // The probe is read in the wire's own order, so any value other than the constant marks a front
  // end of the other byte order. This has to be settled before the first use of Foreign() below.
  fByteOrder = GetI32(word) == BYTE_ORDER_PROBE ? 0 : 1;
  PullBlock(MSG_DATA, word, 4, "method word");  // the method word: one table serves every job
  std::vector<unsigned char> block;
  AllocateOr(block, static_cast<size_t>(kEhtTableBytes), kEmdMoleculeTooLarge);
  PullBlock(MSG_DATA, block.data(), kEhtTableBytes, "parameter");
  AllocateOr(EHTParam, static_cast<size_t>(kEhtRows) * kEhtWidth, kEmdMoleculeTooLarge);
  for (size_t i = 0; i < EHTParam.size(); ++i) EHTParam[i] = GetF64(block.data() + 8 * i, Foreign());
}

void RecvEhtQuantumInfo() {
  unsigned char wire[QUANTUM_INFO_BYTES] = {};
  PullBlock(MSG_DATA, wire, QUANTUM_INFO_BYTES, "QuantumInfo");
  QuantumInfoRecord q;
  DecodeRecord(kQuantumInfoWire, wire, &q, Foreign());
  // The electron count starts from the negated charge: the bound keeps it and the sums after it
  // far from the int32 limits.
  if (q.nTotalCharge < -kMaxCharge || q.nTotalCharge > kMaxCharge)
    _Error(kEmdSettingRange, "quantum", "nTotalCharge", q.nTotalCharge, -kMaxCharge, kMaxCharge);
  // Scaled in the local copy, so each length is converted exactly once; SendEhtGraph uses the
  // values as bohr without converting again. A plane offset of 2.0 becomes 3.77945197.
  for (double *c : {&q.X0, &q.Y0, &q.Z0, &q.XH, &q.YH, &q.ZH, &q.XV, &q.YV, &q.ZV}) *c *= kBohrPerAngstrom;
  // Only the low 16 bits set the log level. 0x10002 logs at level 2 and PrintLevel becomes 2;
  // 0x10000 turns logging off and PrintLevel keeps its full value.
  WillLogPrint = q.PrintLevel & 0xFFFF;
  WillStatusPrint = 1;
  fLogging = WillLogPrint != 0 ? 1 : 0;
  if (fLogging) q.PrintLevel = WillLogPrint;
  QuantumInfo = q;
}

// Needs the atom records, natoms, SelectedAtoms, NumOnBoundary and QuantumInfo in place.
// SelectedAtoms grows by the boundary atoms on the way, so S keeps the count from before and a
// second call on the same atoms would count them twice.
void RecvEhtTask() {
  const int32_t S = SelectedAtoms;
  const TaskMessage t = PullTaskMessage();
  if (debug) DebugPrint("did task sync");
  // One node computes every atom of the quantum region, each once: the range is the whole list
  // and the node's sizes are those of the atoms it computes, not the front end's maxima.
  if (t.iatbegin != 1 || t.iatend != S) _Error(kEmdTaskRange, t.iatbegin, t.iatend, S);
  if (t.icolbegin != 1) _Error(kEmdTaskOrbitals, t.icolbegin);
  task->iatbegin = t.iatbegin;
  task->iatend = t.iatend;
  task->icolbegin = t.icolbegin;
  // Orbital counts stay far from the int32 limit, so the additions below cannot overflow.
  constexpr int32_t kOrbitalBound = 1 << 28;
  // A negative or oversized count is replaced by the bound instead of refused: -1 gives 268435456.
  task->icolend = t.icolend >= 0 && t.icolend <= kOrbitalBound ? t.icolend : kOrbitalBound;
  MaxLocalOrbitals = t.MaxLocalOrbitals >= 0 && t.MaxLocalOrbitals <= kOrbitalBound ? t.MaxLocalOrbitals : kOrbitalBound;
  MaxLocalAtoms = S;
  extra->charge = t.charge;
  extra->multip = t.multip;
  extra->method = t.method;
  std::vector<unsigned char> listed;
  AllocateOr(listed, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  for (int32_t i = 0; i < S; ++i) {
    // An index list shorter than S yields 0 here, which the range check below refuses.
    const int32_t a = i < static_cast<int32_t>(t.indexreal.size()) ? t.indexreal[static_cast<size_t>(i)] : 0;
    // An atom number outside the molecule would index past the atom records; an atom listed
    // twice would be computed as two atoms on one point.
    if (a < 1 || a > natoms) _Error(kEmdTaskAtom, a, natoms);
    if (atom[static_cast<size_t>(a - 1)].unselected != 0) _Error(kEmdTaskAtomOutside, a);
    if (listed[static_cast<size_t>(a - 1)]) _Error(kEmdTaskAtomTwice, a);
    listed[static_cast<size_t>(a - 1)] = 1;
    task->indexreal[static_cast<size_t>(i)] = a;
  }
  // The first NumOnBoundary records serve as a plain list: boundary of record k is a 0-based atom
  // index, not a property of atom k. The boundary atoms go behind the S selected ones.
  for (int32_t k = 0; k < NumOnBoundary; ++k)
    task->indexreal[static_cast<size_t>(S + k)] = atom[static_cast<size_t>(k)].boundary + 1;
  if (debug) {
    const struct {
      const char *format;
      long value;
    } got[] = {{"got iatbegin=%ld", task->iatbegin},   {"got iatend=%ld", task->iatend},
               {"got icolbegin=%ld", task->icolbegin}, {"got icolend=%ld", task->icolend},
               {"got MaxLocalOrbitals=%ld", MaxLocalOrbitals}, {"got MaxLocalAtoms=%ld", MaxLocalAtoms},
               {"got charge=%ld", extra->charge},      {"got multip=%ld", extra->multip},
               {"got method=%ld", extra->method},      {"got hf method=%ld", QuantumInfo.nHFMethod},
               {"got state=%ld", QuantumInfo.fExcitedState}, {"got accelerator=%ld", QuantumInfo.fAccelerator}};
    for (const auto &g : got) {
      FormatTo(debugbuff, sizeof debugbuff, g.format, g.value);
      DebugPrint(debugbuff);
    }
    for (int32_t i = 0; i < S + NumOnBoundary; ++i) {
      FormatTo(debugbuff, sizeof debugbuff, i < S ? "i=%ld indexreal=%ld" : "i=%ld  extra indexreal=%ld", static_cast<long>(i),
               static_cast<long>(task->indexreal[static_cast<size_t>(i)]));
      DebugPrint(debugbuff);
    }
  }
  // Si to Cl (14 to 17) gain five d orbitals each. One S and two H counted as 4 + 1 + 1 = 6
  // orbitals become 11. This runs before iatend grows, so boundary atoms get no d orbitals.
  if (QuantumInfo.fValenceForceField != 0) {
    for (int32_t p = task->iatbegin - 1; p <= task->iatend - 1 && p < S; ++p) {
      if (p < 0) continue;
      const int32_t z = atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(p)] - 1)].atnum;
      if (z >= 14 && z <= 17) {
        task->icolend += 5;
        MaxLocalOrbitals += 5;
      }
    }
  }
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "modified icolend=%ld", static_cast<long>(task->icolend));
    DebugPrint(debugbuff);
    FormatTo(debugbuff, sizeof debugbuff, "modified MaxLocalOrbitals=%ld", static_cast<long>(MaxLocalOrbitals));
    DebugPrint(debugbuff);
  }
  // Each boundary atom adds four orbitals: two of them turn 10 atoms into 12 and add 8 orbitals.
  MaxLocalOrbitals += 4 * NumOnBoundary;
  MaxLocalAtoms += NumOnBoundary;
  SelectedAtoms += NumOnBoundary;
  // The boundary atoms sit at the end of the list, so only the last node's range is extended over
  // them.
  if (NumNodes == MyNode + 1) {
    task->iatend += NumOnBoundary;
    task->icolend += 4 * NumOnBoundary;
  }
  if (debug && NumOnBoundary > 0) {
    DebugPrint("Local Stuff Has Been Modified by Including Boundary Atoms");
    FormatTo(debugbuff, sizeof debugbuff,
             "MaxLocalOrbitals=%ld MaxLocalAtoms=%ld SelectedAtoms=%ld BoundaryAtom=%ld iatend=%ld icolend=%ld",
             static_cast<long>(MaxLocalOrbitals), static_cast<long>(MaxLocalAtoms), static_cast<long>(SelectedAtoms),
             static_cast<long>(NumOnBoundary), static_cast<long>(task->iatend), static_cast<long>(task->icolend));
    DebugPrint(debugbuff);
  }
  // Inverse of indexreal: the 1-based list position of each atom, or -1. For three selectable
  // atoms and the list 3, 1 it holds 2, -1, 1. The search needs the enlarged SelectedAtoms to
  // reach the boundary atoms, and only the mark 1 excludes an atom from it.
  AllocateOr(AtomIndex, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  for (int32_t i = 0; i < natoms; ++i) {
    int32_t pos = -1;
    if (atom[static_cast<size_t>(i)].unselected != 1)
      for (int32_t j = 0; j < SelectedAtoms; ++j)
        if (task->indexreal[static_cast<size_t>(j)] == i + 1) {
          pos = j + 1;
          break;
        }
    AtomIndex[static_cast<size_t>(i)] = pos;
  }
}

void ReceiveJob() {
  RecvEhtParameters();
  RecvDebug();
  StartBatchOutput();
  RecvEhtQuantumInfo();
  RecvComputeInfo();
  if (QuantumInfo.fCalculate != 0) {
    // Runs after the settings have arrived, since it overrides some of them and storing
    // QuantumInfo later would undo that.
    CleanUp();
    RecvAtoms();
    if (ComputeInfo.fRestraints != 0) RecvRestraints();
    RecvEhtTask();
  }
}

}  // namespace eht
