/*
 * Receives a molecular-mechanics job over the link, checks it and stores it in the global state
 * that the calculation reads. ReceiveJob fixes the order, and later steps lean on earlier ones:
 * the cut-off looks at the periodic-box setting, the options at the mechanics settings, and the
 * restraint checks at the atom count. Most Recv functions only pull and decode bytes, then hand
 * over to an Apply, Store or Check function that validates the values. Bad input goes to _Error,
 * which ends the process, so the code after a check may index and divide by what passed it.
 */
#include "mechanics/mechanics_receivers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "lib/commun/serial/link.hpp"
#include "mechanics/element_table.hpp"
#include "mechanics/parfile.hpp"
#include "mechanics/periodic_box.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

// Indexed by restraint kind, in the order in which the counts and record lists arrive.
constexpr const char *kRestraintKindName[NUM_RESTRAINT_KINDS] = {"tether", "distance", "angle", "torsion"};

// Allocation of a per-job array; a failure is the given fatal error.
template <class T>
void Allocate(std::vector<T> &v, size_t n, EMD emd = kEmdMechTooLarge) {
  AllocateOr(v, n, emd);
}

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Hybridisation of a terminal atom from the type of its one bond.
int32_t ByFirstBond(int32_t b1) {
  // Bond types 2 and 3 (double, triple) give codes 2 and 1, type 4 (aromatic) gives 4, and other
  // types give the sp3 code 3.
  switch (b1) {
    case 3: return 1;
    case 2: return 2;
    case 4: return 4;
    default: return 3;
  }
}

// Picks the hybridisation code from the valence electron count, the number of neighbours n and the
// bond types: 1 sp, 2 sp2, 3 sp3, 4 aromatic, 5 for neighbour counts outside the listed cases, 0
// for none. b holds three entries, so any must not be asked for more slots than that; four
// neighbours are settled without reading it.
int32_t FirstPassHybrid(int32_t valence, int32_t n, const int32_t *b) {
  const auto any = [&](int32_t type, int32_t slots) {
    for (int32_t k = 0; k < slots; ++k)
      if (b[k] == type) return true;
    return false;
  };
  switch (valence) {
    case 2:
    case 3:
      switch (n) {
        case 0: return 3;
        case 1:
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        default: return 5;
      }
    case 4:
      if (n == 4) return 3;
      if (n == 3) return any(4, 3) ? 4 : 2;
      if (n == 2) {
        // The order of these tests decides: two double bonds make a linear centre (1), one double
        // and one single bond fall through to 2, and a triple bond wins over an aromatic one.
        if (b[0] == 1 && b[1] == 1) return 3;
        if (b[0] == 2 && b[1] == 2) return 1;
        if (any(3, 2)) return 1;
        if (any(4, 2)) return 4;
        return 2;
      }
      if (n == 1) return ByFirstBond(b[0]);
      return 5;
    case 5:
      if (n > 4) return 5;
      // Three neighbours count as sp3 for now; the second pass of CalcHybridization may lower
      // this.
      if (n == 4 || n == 3) return 3;
      if (n == 2) return any(4, 2) ? 4 : any(3, 2) ? 1 : 2;
      if (n == 1) return ByFirstBond(b[0]);
      return 3;
    case 6:
      if (n == 1) return ByFirstBond(b[0]);
      if (n <= 0) return 5;
      if (n <= 4) return 3;
      return 5;
    default:
      // 0, 1, 7 and 8 have no hybridisation; neither has a valence count above 8 (xenon's 9).
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameter file.

int32_t RecvParameterBuffer(std::vector<unsigned char> &buffer) {
  szErrorFileGlobal = "recvparm";
  unsigned char word[4] = {};
  // The length comes before the mark word and so in this program's own byte order.
  PullBlock(MSG_CONTROL, word, 4, "parameter file length");
  const int32_t length = GetI32(word);
  // The length is checked before it sizes the buffer, so a bad count can neither reach the
  // allocation nor the loop.
  if (length <= 0) _Error(kEmdParEmpty);
  if (length > kMaxParFileBytes) _Error(kEmdParFileTooLarge, length, kMaxParFileBytes);
  Allocate(buffer, static_cast<size_t>(length), kEmdMechMemory);
  // The last piece is cut to what is left, so the buffer is filled exactly and never overrun.
  for (int32_t done = 0; done < length;) {
    const int32_t piece = std::min<int32_t>(CHUNK_BYTES, length - done);
    PullBlock(MSG_DATA, buffer.data() + done, piece, "parameter file");
    done += piece;
  }
  return length;
}

void RecvParameters() {
  ElementMassOfRow = ElementMassOfTableRow;
  std::vector<unsigned char> buffer;
  const int32_t length = RecvParameterBuffer(buffer);
  ParseParFile(buffer.data(), static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------------------------
// Settings.

void RecvComputeInfo() {
  ::RecvComputeInfo();
  ApplyComputeInfo();
}

// Must run once for each received record: the field axis is lowered by one in place, and a second
// run would lower it again.
void ApplyComputeInfo() {
  CheckPeriodicBox();
  CheckMagnitude("compute", "rFieldStrength", ComputeInfo.rFieldStrength, kMaxFieldStrength);
  // One bit for each energy term: a value of 13 (1 + 4 + 8) switches on bonds, torsions and
  // non-bonded terms and leaves the others off.
  const int32_t f = ComputeInfo.nTermFlags;
  fUseBond = f & 1;
  fUseAngle = f & 2;
  fUseTorsion = f & 4;
  fUseNonBond = f & 8;
  fUseElectrostatic = f & 0x10;
  fUseHBond = f & 0x20;
  // 0-based after receipt; computed wide so that a hostile axis cannot overflow.
  const int64_t axis = static_cast<int64_t>(ComputeInfo.nFieldAxis) - 1;
  ComputeInfo.nFieldAxis = static_cast<int32_t>(std::clamp<int64_t>(axis, INT32_MIN, INT32_MAX));
}

void RecvMechanicsInfo() {
  unsigned char wire[MECHANICS_INFO_BYTES] = {};
  PullBlock(MSG_DATA, wire, MECHANICS_INFO_BYTES, "MechanicsInfo");
  MechanicsInfoRecord m;
  DecodeRecord(kMechanicsInfoWire, wire, &m, Foreign());
  ApplyMechanicsInfo(m);
}

// Derives the constants of the cut-off so that the energy terms need not divide again for each
// pair. ComputeInfo must already be in place, since a periodic box limits the outer radius.
// MechanicsInfo keeps the radii as sent; a limited radius shows only in the derived constants.
void ApplyMechanicsInfo(const MechanicsInfoRecord &received) {
  MechanicsInfoRecord m = received;
  SetLoggingFromPrintLevel(m.PrintLevel);
  MechanicsInfo = m;
  // The constants of the cut-off in use are derived afresh; the others are 0.
  Roff = Roff2 = Ron2 = Roff2Less3Ron2 = InvRange3 = FourInvRange3 = 0;
  TwoInvRoff2 = FourInvRoff2 = InvRoff4 = FourInvRoff4 = 0;
  if (m.nCutoffType == 0) return;

  // The switching and shifting constants divide by the outer radius and by the width of the
  // switched range: the radii must be finite, the outer one above 0 and the inner one not below 0.
  // The inner radius is read by the switched cut-off only.
  if (!std::isfinite(m.rOuterCutoff) || m.rOuterCutoff <= 0 ||
      (m.nCutoffType == 1 && (!std::isfinite(m.rInnerCutoff) || m.rInnerCutoff < 0)))
    _Error(kEmdMechCutoff, m.rInnerCutoff, m.rOuterCutoff);

  Roff = m.rOuterCutoff;
  if (ComputeInfo.fPeriodicBox != 0) {
    // The nearest-image rule holds only up to half the shortest box edge, so a longer cut-off is
    // shortened to that. Only ring node 0 gives the warning.
    const double smallest = std::min({halfBoxX, halfBoxY, halfBoxZ});
    if (Roff > smallest) {
      Roff = smallest;
      if (RingNode == 0) Warning(kEmdOuterCutoff);
    }
  }
  Roff2 = Roff * Roff;
  if (m.nCutoffType == 1) {
    double inner = m.rInnerCutoff;
    // The switched range must have a width, or InvRange3 would divide by zero. An inner radius of
    // 12 with an outer one of 10 becomes 6; with an outer one of 3 it becomes 0 instead of -1.
    if (inner >= Roff) {
      inner = Roff - 4.0;
      if (inner <= 0) inner = 0;
      if (RingNode == 0) Warning(kEmdInnerCutoff);
    }
    // The constants work on squared distances, which spares a square root. Radii 6 and 10 give
    // Ron2 = 36, Roff2 = 100, Roff2Less3Ron2 = -8 and InvRange3 = 1 / 64^3.
    Ron2 = inner * inner;
    Roff2Less3Ron2 = Roff2 - 3.0 * Ron2;
    const double range = Roff2 - Ron2;
    InvRange3 = 1.0 / (range * range * range);
    FourInvRange3 = 4.0 * InvRange3;
  } else if (m.nCutoffType == 2) {
    TwoInvRoff2 = 2.0 / Roff2;
    FourInvRoff2 = 4.0 / Roff2;
    InvRoff4 = 1.0 / (Roff2 * Roff2);
    FourInvRoff4 = 4.0 / (Roff2 * Roff2);
  }
  // Radii that are finite can still give constants that are not (an outer radius of 1e-200 or
  // 1e200, a switched range that underflows): such cut-offs are refused like bad radii.
  const double constants[] = {Roff2, Ron2, Roff2Less3Ron2, InvRange3, FourInvRange3,
                              TwoInvRoff2, FourInvRoff2, InvRoff4, FourInvRoff4};
  // Tested apart from the finite check because the square of a tiny radius underflows to 0, which
  // is finite but of no use as a divisor.
  bool sound = Roff2 > 0;
  for (double c : constants) sound = sound && std::isfinite(c);
  if (!sound) _Error(kEmdMechCutoff, m.rInnerCutoff, m.rOuterCutoff);
}

void GetOptions() {
  // Starts from the defaults, so nothing carries over from earlier options. fCharges also decides
  // whether the vibrational analysis works out the dipole from atomic charges.
  e_options = MechOptions{};
  e_options.fRings = 1;
  e_options.fCharges = MechanicsInfo.nElectrostatics == 2 ? 1 : 0;
  e_options.nElectrostatics = MechanicsInfo.nElectrostatics;
}

// ---------------------------------------------------------------------------------------------
// Atoms.

void RecvAtoms() {
  szErrorFileGlobal = "recvatoms";
  unsigned char word[4] = {};
  PullBlock(MSG_DATA, word, 4, "atom count");
  const int32_t count = GetI32(word, Foreign());
  if (count == 0) _Error(kEmdNoAtoms);
  // Bounds the count before it sizes the arrays and the receive loop.
  if (count < 0 || count > kMaxMechAtoms) _Error(kEmdMechAtomCount, count, kMaxMechAtoms);

  std::vector<AtomWireRecord> records;
  Allocate(records, static_cast<size_t>(count));
  std::vector<unsigned char> piece;
  Allocate(piece, static_cast<size_t>(ATOMS_PER_BLOCK) * ATOM_RECORD_BYTES);
  // Full blocks first, then a shorter last one; the same piece buffer serves every block, so
  // records are decoded before the next pull.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min<int32_t>(ATOMS_PER_BLOCK, count - done);
    PullBlock(MSG_DATA, piece.data(), n * static_cast<int>(ATOM_RECORD_BYTES), "atom");
    for (int32_t k = 0; k < n; ++k)
      DecodeRecord(kAtomRecordWire, piece.data() + static_cast<size_t>(k) * ATOM_RECORD_BYTES,
                   &records[static_cast<size_t>(done + k)], Foreign());
    done += n;
  }
  StoreAtoms(std::move(records));
}

// Checks all records first and only then replaces the molecule, so a refused job leaves the stored
// one untouched. Atom i keeps the same index in e_molinfo and in atom, which the mass lookup of
// the vibrational analysis relies on.
void StoreAtoms(std::vector<AtomWireRecord> records) {
  const int32_t n = static_cast<int32_t>(records.size());
  if (n == 0) _Error(kEmdNoAtoms);
  if (n > kMaxMechAtoms) _Error(kEmdMechAtomCount, n, kMaxMechAtoms);

  // Everything later steps index by or divide by is checked before anything is stored.
  for (int32_t i = 0; i < n; ++i) {
    const AtomWireRecord &r = records[static_cast<size_t>(i)];
    if (!IsElementRow(r.atnum)) _Error(kEmdMechElement, i + 1, r.atnum);
    if (r.nbonds < 0 || r.nbonds > kMaxNeighbours) _Error(kEmdMechTooManyBonds, i + 1, r.nbonds);
    for (int32_t k = 0; k < r.nbonds; ++k) {
      const int32_t j = r.bonds[k] & 0xFFFF;
      if (j >= n) _Error(kEmdMechBondOutside, i + 1, j + 1, n);
    }
    if (!AllFinite({r.x, r.y, r.z, r.charge, r.mass})) _Error(kEmdMechNotFinite, i + 1);
    // 0 takes the element's mass. Any other mass divides the force matrix by its square root:
    // below kMinAtomMass (or negative) the frequencies overflow or turn NaN, above kMaxAtomMass
    // it is no atom.
    if (r.mass != 0 && !(r.mass >= kMinAtomMass && r.mass <= kMaxAtomMass))
      _Error(kEmdMechMass, i + 1, r.mass, kMinAtomMass, kMaxAtomMass);
  }

  e_molinfo = MolInfo{};
  maxangles = 0;
  MolInfo &m = e_molinfo;
  const size_t N = static_cast<size_t>(n);
  for (std::vector<int32_t> *v : {&m.hybrid, &m.atnum, &m.type, &m.nbonds, &m.fixed}) Allocate(*v, N);
  for (int k = 0; k < kMaxNeighbours; ++k) {
    Allocate(m.neighbour[static_cast<size_t>(k)], N);
    Allocate(m.bondType[static_cast<size_t>(k)], N);
  }
  for (std::vector<double> *v : {&m.charge, &m.x, &m.y, &m.z, &m.mass}) Allocate(*v, N);
  m.natoms = n;
  // Starts at the full count and drops by one for each fixed atom below.
  FreeAtoms = n;

  for (size_t i = 0; i < N; ++i) {
    const AtomWireRecord &r = records[i];
    m.atnum[i] = r.atnum;
    m.type[i] = r.type;
    m.nbonds[i] = r.nbonds;
    if (r.fixed != 0) {
      m.fixed[i] = 1;
      --FreeAtoms;
    }
    int32_t nb[kMaxNeighbours], bt[kMaxNeighbours];
    // A bond word holds the 0-based neighbour in its low 16 bits and the bond type in the high 16.
    // 0x00020003 becomes neighbour 4 with type 2. Stored neighbour numbers start at 1, so 0 can
    // mark an empty slot.
    for (int k = 0; k < kMaxNeighbours; ++k) {
      const bool used = k < r.nbonds;
      nb[k] = used ? (r.bonds[k] & 0xFFFF) + 1 : 0;
      bt[k] = used ? static_cast<int32_t>(static_cast<uint32_t>(r.bonds[k]) >> 16) : kEmptyBondType;
    }
    // Counts the neighbour pairs around the atom, each of which spans an angle: 2, 3 or 4
    // neighbours add 1, 3 or 6.
    if (r.nbonds >= 2 && r.nbonds <= 4) maxangles += r.nbonds * (r.nbonds - 1) / 2;
    // Puts the neighbours in ascending order. The bond types are swapped along with them, or a
    // type would end up on the wrong bond.
    for (int k = 0; k + 1 < r.nbonds; ++k)
      for (int l = k + 1; l < r.nbonds; ++l)
        if (nb[l] < nb[k]) {
          std::swap(nb[k], nb[l]);
          std::swap(bt[k], bt[l]);
        }
    for (int k = 0; k < kMaxNeighbours; ++k) {
      m.neighbour[static_cast<size_t>(k)][i] = nb[k];
      m.bondType[static_cast<size_t>(k)][i] = bt[k];
    }
    m.charge[i] = r.charge;
    m.x[i] = r.x;
    m.y[i] = r.y;
    m.z[i] = r.z;
    m.mass[i] = r.mass;
  }
  // The records are moved, not copied, so nothing may read them through records after this. They
  // keep the bonds in the order received, unlike the sorted lists in e_molinfo.
  atom = std::move(records);
  if (ComputeInfo.fPeriodicBox != 0) PeriodicTranslation(0, n);
  // Comes last because it reads the elements, bond counts, neighbours and bond types stored above.
  CalcHybridization();
}

// Works in two passes because the second looks at neighbours, whose codes must all exist by then.
// The result depends on the atom order, as the second pass changes codes in place.
void CalcHybridization() {
  MolInfo &m = e_molinfo;
  const size_t N = static_cast<size_t>(m.natoms);
  for (size_t i = 0; i < N; ++i) {
    const int32_t b[3] = {m.bondType[0][i], m.bondType[1][i], m.bondType[2][i]};
    m.hybrid[i] = FirstPassHybrid(ElementOf(m.atnum[i]).valence, m.nbonds[i], b);
  }
  // An sp3 ether oxygen or amine nitrogen next to an unsaturated or aromatic atom becomes sp2;
  // changes count for the atoms after it.
  for (size_t i = 0; i < N; ++i) {
    const int32_t v = ElementOf(m.atnum[i]).valence;
    const int32_t n = m.nbonds[i];
    // Both cases left the first pass with code 3, so lowering by one gives exactly 2.
    if (!((v == 6 && n == 2) || (v == 5 && n == 3))) continue;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t h = m.hybrid[static_cast<size_t>(m.neighbour[static_cast<size_t>(k)][i] - 1)];
      if (h == 1 || h == 2 || h == 4) {
        m.hybrid[i] -= 1;
        // Without leaving the loop a second unsaturated neighbour would lower the code again, to
        // 1.
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Restraints and velocities.

void RecvRestraints() {
  szErrorFileGlobal = "recvrestraints";
  unsigned char counts[16] = {};
  PullBlock(MSG_DATA, counts, 16, "restraint count");
  // All four counts come ahead of the records and are checked before the first list is sized.
  for (int kind = 0; kind < NUM_RESTRAINT_KINDS; ++kind) {
    const int32_t c = GetI32(counts + 4 * kind, Foreign());
    if (c < 0 || c > kMaxMechRestraints) _Error(kEmdMechRestraintCount, c, kRestraintKindName[kind], kMaxMechRestraints);
    rgcNumRestraints[static_cast<size_t>(kind)] = c;
  }
  for (int kind = 0; kind < NUM_RESTRAINT_KINDS; ++kind)
    PullRestraintRecords(preRestraint[static_cast<size_t>(kind)], rgcNumRestraints[static_cast<size_t>(kind)],
                         kEmdMechRestraintMemory);
  CheckRestraints();
}

// Needs the atoms in place, since every index is held against natoms. Only the atom slots that the
// kind uses are looked at; the rest of a record may hold anything.
void CheckRestraints() {
  const int32_t n = e_molinfo.natoms;
  for (int kind = 0; kind < NUM_RESTRAINT_KINDS; ++kind) {
    const std::vector<RestraintRecord> &list = preRestraint[static_cast<size_t>(kind)];
    for (size_t r = 0; r < list.size(); ++r) {
      const RestraintRecord &rec = list[r];
      const long number = static_cast<long>(r) + 1;
      // A tether names one atom, a distance two, an angle three, a torsion four.
      for (int a = 0; a < kRestraintAtoms[kind]; ++a)
        if (rec.atoms[a] < 0 || rec.atoms[a] >= n)
          _Error(kEmdMechRestraintAtom, number, kRestraintKindName[kind], rec.atoms[a] + 1, n);
      // An atom named twice gives a distance, angle or torsion whose gradient divides by zero.
      for (int a = 0; a < kRestraintAtoms[kind]; ++a)
        for (int b = a + 1; b < kRestraintAtoms[kind]; ++b)
          if (rec.atoms[a] == rec.atoms[b])
            _Error(kEmdMechRestraintRepeated, number, kRestraintKindName[kind], rec.atoms[a] + 1);
      // A tether's target is a point, so its y and z must be finite too; the other kinds have a
      // single target value.
      if (!AllFinite({rec.rForceConstant, rec.rTarget}) ||
          (kind == kTether && !AllFinite({rec.rTargetY, rec.rTargetZ})))
        _Error(kEmdMechRestraintValue, number, kRestraintKindName[kind]);
    }
  }
}

// The caller provides room for 3 natoms doubles, filled as x, y, z atom by atom. Values go through
// a buffer and are copied only after all have passed, so a refused block leaves the caller's array
// as it was.
void RecvVelocity(double *velocities) {
  const int32_t n = e_molinfo.natoms;
  std::vector<double> buffer;
  Allocate(buffer, 3 * static_cast<size_t>(n));
  std::vector<unsigned char> piece;
  Allocate(piece, static_cast<size_t>(XYZ_PER_BLOCK) * 24);
  for (int32_t done = 0; done < n;) {
    const int32_t k = std::min<int32_t>(XYZ_PER_BLOCK, n - done);
    PullBlock(MSG_DATA, piece.data(), 24 * k, "velocity");
    for (int32_t c = 0; c < 3 * k; ++c)
      buffer[3 * static_cast<size_t>(done) + static_cast<size_t>(c)] =
          GetF64(piece.data() + 8 * static_cast<size_t>(c), Foreign());
    done += k;
  }
  // Three components belong to one atom: a bad value at c = 7 is reported for atom 3.
  for (size_t c = 0; c < buffer.size(); ++c)
    if (!std::isfinite(buffer[c])) _Error(kEmdMechVelocity, static_cast<long>(c / 3) + 1);
  std::copy(buffer.begin(), buffer.end(), velocities);
}

void ReceiveJob() {
  RecvParameters();
  debug = 0;
  RecvDebug();
  StartBatchOutput();
  RecvComputeInfo();
  RecvMechanicsInfo();
  GetOptions();
  RecvAtoms();
  // The restraint block is read only when the compute settings announce it, which is why they must
  // be received first.
  if (ComputeInfo.fRestraints != 0) RecvRestraints();
}

}  // namespace mech
