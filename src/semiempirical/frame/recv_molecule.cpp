// Reception of the molecule: atoms with the quantum region and its capping atoms, restraints,
// the task with its atom list, the geometries of a synchronous transit, and velocities.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// Method codes that get a gradient array (every method but 6 in the PELMO edition).
constexpr uint32_t kGradientMaskPelmo = 0x7be;
constexpr uint32_t kGradientMaskNdo = 0x7fe;

const char *const kRestraintNames[NUM_RESTRAINT_KINDS] = {"tether", "distance", "angle", "torsion"};

template <class... A>
void Debug(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

// The wire form of one atom turned into its memory form.
AtomRecord MemoryForm(const AtomWireRecord &w) {
  AtomRecord a;
  a.number = w.number;
  a.atnum = w.atnum;
  a.type = w.type;
  a.molecule = w.molecule;
  a.unselected = w.selected == 0 ? 1 : 0;
  a.fixed = w.fixed != 0 ? 1 : 0;
  a.boundary = w.boundary;
  a.nbonds = w.nbonds;
  std::copy(std::begin(w.bonds), std::end(w.bonds), a.bonds);
  a.charge = w.charge;
  a.x = w.x;
  a.y = w.y;
  a.z = w.z;
  a.mass = w.mass;
  return a;
}

// Refuses what would make the quantum-region walk leave the atom array: a negative atomic
// number (only capping atoms carry a sign), more than 12 neighbours, a neighbour that is not
// an atom of the molecule.
void CheckAtoms() {
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    if (a.atnum < 0) _Error(kEmdAtomicNumber, i + 1, a.atnum);
    if (a.nbonds < 0 || a.nbonds > MAX_BONDS) _Error(kEmdTooManyBonds, i + 1, a.nbonds);
    for (int32_t k = 0; k < a.nbonds; ++k)
      if (a.bonds[k] < 0 || a.bonds[k] >= natoms) _Error(kEmdBondOutside, i + 1, static_cast<long>(a.bonds[k]) + 1, natoms);
  }
}

void DebugSettings() {
  const QuantumInfoRecord &q = QuantumInfo;
  for (int32_t k = 0; k < NumOnBoundary; ++k) Debug("i=%ld BoundaryAtom=%ld", k, atom[static_cast<size_t>(k)].boundary);
  Debug("SelectedAtoms=%ld", SelectedAtoms);
  Debug("fCalculate=%ld", q.fCalculate);
  Debug("fSelectionOnly=%ld", q.fSelectionOnly);
  Debug("rConvergence=%lf", q.rConvergence);
  Debug("nIterations=%ld", q.nIterations);
  Debug("nTotalCharge=%ld", q.nTotalCharge);
  Debug("nMultiplicity=%ld", q.nMultiplicity);
  Debug("fGraph=%ld", q.fGraph);
  Debug("nOrbitalType=%ld", q.nOrbitalType);
  Debug("nOffsetType=%ld", q.nOffsetType);
  Debug("nOffset=%ld", q.nOffset);
  Debug("nHorizontal=%ld", q.nHorizontal);
  Debug("nVerttical=%ld", q.nVerttical);
  Debug("nContours=%ld", q.nContours);
  Debug("X0=%lf Y0=%lf Z0=%lf", q.X0, q.Y0, q.Z0);
  Debug("XH=%lf YH=%lf ZH=%lf", q.XH, q.YH, q.ZH);
  Debug("XV=%lf YV=%lf ZV=%lf", q.XV, q.YV, q.ZV);
  Debug("PrintLevel=%ld", q.PrintLevel);
}

// Pulls n doubles (3 per atom) as pieces of at most 682 triples into out.
void PullTriples(std::vector<double> &out, int32_t atoms, EMD emd, const char *what) {
  AllocateOr(out, static_cast<size_t>(atoms) * 3, emd);
  std::vector<unsigned char> piece;
  AllocateOr(piece, static_cast<size_t>(XYZ_PER_BLOCK) * 24, emd);
  for (int32_t done = 0; done < atoms;) {
    const int32_t n = std::min<int32_t>(XYZ_PER_BLOCK, atoms - done);
    std::fill(piece.begin(), piece.end(), 0);
    PullBlock(MSG_DATA, piece.data(), n * 24, what);
    DecodeDoubles(piece.data(), static_cast<size_t>(n) * 3, out.data() + static_cast<size_t>(done) * 3, Foreign());
    done += n;
  }
}

// One geometry of natoms triples in one message.
void PullGeometry(std::vector<double> &out, const char *what) {
  std::vector<unsigned char> buf;
  AllocateOr(buf, static_cast<size_t>(natoms) * 24, kEmdMoleculeTooLarge);
  AllocateOr(out, static_cast<size_t>(natoms) * 3, kEmdMoleculeTooLarge);
  PullBlock(MSG_DATA, buf.data(), static_cast<int>(buf.size()), what);
  DecodeDoubles(buf.data(), out.size(), out.data(), Foreign());
}

}  // namespace

void CleanUp() {
  if (!fPrevious) {
    fPrevious = 1;
    return;
  }
  // A process runs one job; a second one (tests) first releases the molecule of the first.
  ReleaseMolecule();
}

void RecvAtoms() {
  szErrorFileGlobal = "recvatom";
  unsigned char word[4] = {};
  PullBlock(MSG_DATA, word, 4, "atom count");
  const int32_t count = GetI32(word, Foreign());
  if (count < 1 || count > kMaxAtoms) _Error(kEmdAtomCount, count, kMaxAtoms);
  natoms = count;
  AllocateOr(atom, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  FreeAtoms = natoms;
  SelectedAtoms = 0;
  NumOnBoundary = 0;

  std::vector<unsigned char> piece;
  AllocateOr(piece, static_cast<size_t>(ATOMS_PER_BLOCK) * ATOM_RECORD_BYTES, kEmdMoleculeTooLarge);
  for (int32_t done = 0; done < natoms;) {
    const int32_t n = std::min<int32_t>(ATOMS_PER_BLOCK, natoms - done);
    std::fill(piece.begin(), piece.end(), 0);
    PullBlock(MSG_DATA, piece.data(), n * static_cast<int>(ATOM_RECORD_BYTES), "atom");
    for (int32_t k = 0; k < n; ++k) {
      AtomWireRecord w;
      DecodeRecord(kAtomRecordWire, piece.data() + static_cast<size_t>(k) * ATOM_RECORD_BYTES, &w, Foreign());
      AtomRecord &a = atom[static_cast<size_t>(done + k)];
      a = MemoryForm(w);
      if (a.unselected) --FreeAtoms;
    }
    done += n;
  }
  piece = {};
  if (debug) Debug("natoms=%ld", natoms);
  CheckAtoms();
  // The semi-empirical programs refuse reals that are not finite before the quantum region
  // takes the charges in.
  if (IsNdoEdition() || IsPelmoEdition()) CheckAtomValues();

  // The quantum region: an unselected neighbour of a quantum atom is marked by negating its
  // atomic number once per bond, so one bonded to two quantum atoms keeps its sign.
  ExtraCharge = 0;
  for (AtomRecord &a : atom) {
    if (a.unselected != 0) continue;
    for (int32_t k = 0; k < a.nbonds; ++k) {
      AtomRecord &nb = atom[static_cast<size_t>(a.bonds[k])];
      if (nb.unselected == 1) nb.atnum = -nb.atnum;
    }
    ExtraCharge += a.charge;
    a.charge = 0;
    ++SelectedAtoms;
  }
  // The capping atoms, in index order.
  for (int32_t i = 0; i < natoms; ++i) {
    AtomRecord &a = atom[static_cast<size_t>(i)];
    if (a.atnum >= 0) continue;
    atom[static_cast<size_t>(NumOnBoundary)].boundary = i;
    ++NumOnBoundary;
    a.unselected = -1;
    const int32_t z = -a.atnum;
    a.atnum = z <= INT32_MAX - 105 ? z + 105 : INT32_MAX;  // beyond every table; the set-up refuses it
    ExtraCharge += a.charge;
    ++FreeAtoms;
  }
  // No selection: the whole molecule is the quantum region.
  if (SelectedAtoms == 0) {
    for (AtomRecord &a : atom) {
      ExtraCharge += a.charge;
      a.charge = 0;
      a.unselected = 0;
    }
    SelectedAtoms = FreeAtoms = natoms;
  }
  if (debug) DebugSettings();
}

void RecvRestraints() {
  szErrorFileGlobal = "recvrest";
  unsigned char counts[16] = {};
  PullBlock(MSG_DATA, counts, 16, "restraint count");
  for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k) {
    const int32_t n = GetI32(counts + 4 * k, Foreign());
    if (n < 0 || n > kMaxRestraints) _Error(kEmdRestraintCount, kRestraintNames[k], n);
    rgcNumRestraints[k] = n;
  }
  for (int k = 0; k < NUM_RESTRAINT_KINDS; ++k) {
    const int32_t n = rgcNumRestraints[k];
    PullRestraintRecords(preRestraint[k], n, kEmdRestraintMemory);
    for (int32_t r = 0; r < n; ++r) {
      const RestraintRecord &rec = preRestraint[k][static_cast<size_t>(r)];
      for (int j = 0; j < kRestraintAtoms[k]; ++j)
        if (rec.atoms[j] < 0 || rec.atoms[j] >= natoms)
          _Error(kEmdRestraintAtom, r + 1, kRestraintNames[k], static_cast<long>(rec.atoms[j]) + 1, natoms);
    }
  }
}

TaskMessage PullTaskMessage() {
  szErrorFileGlobal = "recvtask";
  const int32_t S = SelectedAtoms;
  std::vector<unsigned char> buf;
  AllocateOr(buf, TaskMessageBytes(static_cast<size_t>(S)), kEmdMoleculeTooLarge);
  AllocateOr(task->indexreal, static_cast<size_t>(S) + static_cast<size_t>(NumOnBoundary), kEmdMoleculeTooLarge);
  const unsigned char request = 0;
  csend(MSG_REQUEST, &request, 1, Host, 1);
  WaitBlock(MSG_DATA, buf.data(), static_cast<int>(buf.size()), "task");
  return DecodeTaskMessage(buf.data(), static_cast<size_t>(S), Foreign());
}

void RecvTask() {
  const int32_t S = SelectedAtoms;
  TaskMessage t = PullTaskMessage();

  if (ComputeInfo.nCalType == 6) {
    PullGeometry(geoR, "reactant geometry");
    PullGeometry(geoP, "product geometry");
    CheckGeometryValues(geoR, "reactant");
    CheckGeometryValues(geoP, "product");
  }
  if (debug) Debug("did task sync");

  task->iatbegin = t.iatbegin;
  task->iatend = t.iatend;
  task->icolbegin = t.icolbegin;
  task->icolend = t.icolend;
  MaxLocalOrbitals = t.MaxLocalOrbitals;
  MaxLocalAtoms = t.MaxLocalAtoms;
  extra->charge = t.charge;
  extra->multip = t.multip;
  if (IsNdoEdition()) {
    extra->method = t.method;
    // The tables received belong to the method word: a task of another method would read
    // tables that were never filled.
    if (t.method < 1 || t.method > 10) _Error(kEmdUnknownMethod, t.method);
    if (t.method != fPreviousMethod) _Error(kEmdTaskMethod, t.method, fPreviousMethod);
  }

  QuantumInfo.nLevelShiftStart -= 1;
  fPreviousuhf = QuantumInfo.nHFMethod;
  fPreviousAccelerator = QuantumInfo.fAccelerator;
  fPreviousCI = QuantumInfo.nCIMethod;
  fPreviousCalType = ComputeInfo.nCalType;

  if (debug) {
    Debug("got iatbegin=%ld", task->iatbegin);
    Debug("got iatend=%ld", task->iatend);
    Debug("got icolbegin=%ld", task->icolbegin);
    Debug("got icolend=%ld", task->icolend);
    Debug("got MaxLocalOrbitals=%ld", MaxLocalOrbitals);
    Debug("got MaxLocalAtoms=%ld", MaxLocalAtoms);
    Debug("got charge=%ld", extra->charge);
    Debug("got multip=%ld", extra->multip);
    Debug("got method=%ld", extra->method);
    Debug("got hf method=%ld", QuantumInfo.nHFMethod);
    Debug("got state=%ld", QuantumInfo.fExcitedState);
    Debug("got accelerator=%ld", QuantumInfo.fAccelerator);
  }

  // The task lists each atom of the quantum region once: a list that leaves one out computes
  // part of the molecule, one that repeats an atom computes two atoms on one point.
  std::vector<unsigned char> listed;
  AllocateOr(listed, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  for (int32_t i = 0; i < S; ++i) {
    const int32_t n = t.indexreal[static_cast<size_t>(i)];
    if (n < 1 || n > natoms) _Error(kEmdTaskAtom, n, natoms);
    if (atom[static_cast<size_t>(n - 1)].unselected != 0) _Error(kEmdTaskAtomOutside, n);
    if (listed[static_cast<size_t>(n - 1)]) _Error(kEmdTaskAtomTwice, n);
    listed[static_cast<size_t>(n - 1)] = 1;
    task->indexreal[static_cast<size_t>(i)] = n;
    if (debug) Debug("i=%ld indexreal=%ld", i, n);
  }
  listed = {};
  for (int32_t k = 0; k < NumOnBoundary; ++k) {
    const int32_t n = atom[static_cast<size_t>(k)].boundary + 1;
    task->indexreal[static_cast<size_t>(S + k)] = n;
    if (debug) Debug("i=%ld  extra indexreal=%ld", S + k, n);
  }

  // One node computes every atom: its range is the whole list, and every loop over the node's
  // atoms reads indexreal from iatbegin to iatend. Every orbital matrix puts the node's first
  // orbital at column icolbegin - 1: with one node owning every orbital that is column 0.
  if (task->iatbegin != 1 || task->iatend != S) _Error(kEmdTaskRange, task->iatbegin, task->iatend, S);
  if (task->icolbegin != 1) _Error(kEmdTaskOrbitals, task->icolbegin);

  // The node's sizes are those of the atoms it computes; the front end's maxima are not used
  // to size anything (the orbital counts are set afresh by the set-up).
  MaxLocalAtoms = S + NumOnBoundary;
  MaxLocalOrbitals = t.MaxLocalOrbitals >= 0 && t.MaxLocalOrbitals <= INT32_MAX - 4 * NumOnBoundary
                         ? t.MaxLocalOrbitals + 4 * NumOnBoundary
                         : INT32_MAX;
  SelectedAtoms += NumOnBoundary;
  task->iatend += NumOnBoundary;
  if (task->icolend >= 0 && task->icolend <= INT32_MAX - 4 * NumOnBoundary) task->icolend += 4 * NumOnBoundary;

  // AtomIndex: the first task position of each atom of the quantum region.
  AllocateOr(AtomIndex, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  std::vector<int32_t> first;
  AllocateOr(first, static_cast<size_t>(natoms), kEmdMoleculeTooLarge);
  for (int32_t j = SelectedAtoms; j >= 1; --j) first[static_cast<size_t>(task->indexreal[static_cast<size_t>(j - 1)] - 1)] = j;
  for (int32_t i = 0; i < natoms; ++i) {
    const size_t u = static_cast<size_t>(i);
    AtomIndex[u] = atom[u].unselected == 1 ? -1 : (first[u] ? first[u] : SelectedAtoms + 1);
  }
  if (debug) {
    for (int32_t i = 0; i < natoms; ++i) {
      const size_t u = static_cast<size_t>(i);
      // An atom beyond the task's list has no entry of its own to show: 0 stands there.
      const int32_t shown = i < SelectedAtoms ? task->indexreal[u] : 0;
      FormatTo(debugbuff, sizeof debugbuff, "i = %4d  indexreal = %4d  AtomIndex = %4d", i, shown, AtomIndex[u]);
      LogPrint(debugbuff);
    }
    if (NumOnBoundary > 0) {
      Debug("Local Stuff Has Been Modified by Including Boundary Atoms");
      Debug("MaxLocalOrbitals=%ld MaxLocalAtoms=%ld SelectedAtoms=%ld BoundaryAtom=%ld iatend=%ld icolend=%ld",
            MaxLocalOrbitals, MaxLocalAtoms, SelectedAtoms, NumOnBoundary, task->iatend, task->icolend);
    }
  }

  if (InMask(IsNdoEdition() ? kGradientMaskNdo : kGradientMaskPelmo, extra->method))
    AllocateOr(gradient, static_cast<size_t>(SelectedAtoms) * 3, kEmdMoleculeTooLarge);
}

void RecvVelocity(int32_t first, int32_t count, double *out) {
  szErrorFileGlobal = "recvvelo";
  const int32_t positions = static_cast<int32_t>(task->indexreal.size());
  if (first < 0 || count < 0 || count > positions - first)
    _Error(kEmdVelocityRange, static_cast<long>(first) + 1, static_cast<long>(first) + count, positions);
  std::vector<double> all;
  PullTriples(all, natoms, kEmdMoleculeTooLarge, "velocity");
  for (size_t k = 0; k < all.size(); ++k)
    if (!std::isfinite(all[k])) _Error(kEmdVelocityNotFinite, static_cast<long>(k / 3) + 1);
  for (int32_t p = 0; p < count; ++p) {
    const size_t a = static_cast<size_t>(task->indexreal[static_cast<size_t>(first + p)] - 1);
    for (int c = 0; c < 3; ++c) out[3 * static_cast<size_t>(p) + c] = all[3 * a + c];
  }
}

void StartBatchOutput() {
  if (ComputeMode != 0 && ComputeMode != 1) {
    // Only batch mode has a directory: any other mode would run as batch with no files.
    const int32_t mode = ComputeMode;
    ComputeMode = 0;
    _Error(kEmdComputeMode, mode);
  }
  if (ComputeMode == 0) return;
  StartOutput();
  if (!outputfile) {
    // Every text and result of the job would be lost: the front end hears of it instead.
    ComputeMode = 0;
    _Error(kEmdBatchFile, static_cast<const char *>(szLogPath));
  }
}

void ReceiveJob() {
  try {
    RecvParameters();
    RecvDebug();
    StartBatchOutput();
    RecvQuantumInfo();
    RecvComputeInfo();
    CheckComputeValues();
    if (QuantumInfo.fCalculate != 0) {
      CleanUp();
      RecvAtoms();
      if (ComputeInfo.fRestraints != 0) {
        RecvRestraints();
        CheckRestraintValues();
      }
      RecvTask();
    }
  } catch (const std::bad_alloc &) {
    _Error(kEmdMoleculeTooLarge);
  }
}

void ResetReceptionState() {
  ResetSettingsState();
  ResetMoleculeState();
  ReleaseParameterTables();
  fByteOrder = 0;
}
