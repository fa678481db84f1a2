/*
 * Reads a binary force-field parameter file from memory into the global tables that parameter
 * assignment searches. ParseParFile clears the old tables, finds the byte order from a mark in the
 * header and hands each section's payload to the reader for its id. The readers check the payload
 * size against the row count before copying columns, and set the global count last. Type numbers
 * are checked once the end section is reached, because most sections may come before the atom
 * types. Any error ends the job, so callers never go on with half-filled tables.
 */
#include "mechanics/parfile.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "lib/commun/common/byteorder.hpp"
#include "semiempirical/frame/recv_common.hpp"

namespace {

// Shows text through the error sink, then ends the job with id and no second text.
[[noreturn]] void StopParFile(EMD id, const char *text) {
  if (gTextSeam.ShowText) {
    gTextSeam.ShowText(1, text);
  } else {
    std::fprintf(stderr, "Error: %s\n", text);
  }
  SetErrorMessage(0);
  _Error(id);
}

// The compiler cannot check the format here, so each argument must already have the type its
// conversion expects; callers cast ids and sizes for this reason. Text beyond 255 characters is
// cut off.
template <class... A>
[[noreturn]] void Malformed(const char *format, A... a) {
  char text[256];
  std::snprintf(text, sizeof text, format, a...);
  StopParFile(kEmdParMalformed, text);
}

// Swaps the byte order of a word: 0x11223344 becomes 0x44332211.
uint32_t Reverse4(uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
}

// Fields of the file in the front end's byte order; the caller has checked the bounds.
int32_t GetInt(const unsigned char *p) {
  // Fields are copied byte by byte because they may be unaligned: a type section of 4 + 13 * types
  // bytes can shift all later sections to odd offsets. fByteOrder must have been set by
  // ParseParFile.
  uint32_t u;
  std::memcpy(&u, p, 4);
  if (fByteOrder) u = Reverse4(u);
  return static_cast<int32_t>(u);
}

double GetReal(const unsigned char *p) {
  unsigned char b[8];
  std::memcpy(b, p, 8);
  if (fByteOrder) {
    // Four swaps from the outside in reverse all eight bytes.
    for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
  }
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

// Reads the row count of a section whose rows hold nInt int32 and nReal f64 fields, and checks
// that the count is not negative and the rows fill the payload exactly.
int32_t RowCount(int id, const unsigned char *p, size_t n, int nInt, int nReal) {
  if (n < 4) Malformed("Parameter file section %d is too short for its row count.", id);
  const int32_t rows = GetInt(p);
  if (rows < 0) Malformed("Parameter file section %d has a negative row count (%d).", id, rows);
  // Computed in 64 bits, so that even the largest int32 count does not wrap. A stretch row has 2
  // integers and 4 reals, 40 bytes, so 3 rows need exactly 124 bytes with the count.
  const unsigned long long need =
      4ull + static_cast<unsigned long long>(rows) * (4ull * nInt + 8ull * nReal);
  if (need != n) {
    Malformed("Parameter file section %d: %d rows need %llu bytes, the section holds %llu.", id,
              rows, need, static_cast<unsigned long long>(n));
  }
  return rows;
}

// Copies consecutive int32 columns, then f64 columns, of rows rows starting after the count.
void ReadColumns(int id, const unsigned char *p, int32_t rows,
                 std::initializer_list<std::vector<int32_t> *> ints,
                 std::initializer_list<std::vector<double> *> reals) {
  // The file stores whole columns one after another, not rows, so q runs on from one column to the
  // next and the order of the lists must be the order in the file. RowCount must have accepted the
  // payload first, since nothing here checks the end.
  const unsigned char *q = p + 4;
  for (std::vector<int32_t> *col : ints) {
    AllocateOr(*col, static_cast<size_t>(rows), kEmdParMemory);
    for (int32_t i = 0; i < rows; ++i, q += 4) (*col)[i] = GetInt(q);
  }
  for (std::vector<double> *col : reals) {
    AllocateOr(*col, static_cast<size_t>(rows), kEmdParMemory);
    for (int32_t i = 0; i < rows; ++i, q += 8) {
      const double d = GetReal(q);
      // Rejecting infinities and NaN here means later comparisons with 0 or a refusal value work
      // on ordinary numbers.
      if (!std::isfinite(d)) {
        Malformed("Parameter file section %d holds a non-finite real in row %d.", id, i + 1);
      }
      (*col)[i] = d;
    }
  }
}

// Shared by the three bend tables, whose rows have the same form: 3 types and 4 reals, 44 bytes.
// The count is published only after all columns are filled.
void ReadBendRows(int id, const unsigned char *p, size_t n, int32_t &count,
                  std::vector<int32_t> &a1, std::vector<int32_t> &a2, std::vector<int32_t> &a3,
                  std::vector<double> &k, std::vector<double> &t0, std::vector<double> &t1,
                  std::vector<double> &t2) {
  const int32_t rows = RowCount(id, p, n, 3, 4);
  ReadColumns(id, p, rows, {&a1, &a2, &a3}, {&k, &t0, &t1, &t2});
  count = rows;
}

// Shared by the ordinary and the four-ring torsions; a row has 4 types and 3 reals, 40 bytes.
void ReadTorsionRows(int id, const unsigned char *p, size_t n, int32_t &count,
                     std::vector<int32_t> &a1, std::vector<int32_t> &a2, std::vector<int32_t> &a3,
                     std::vector<int32_t> &a4, std::vector<double> &v1, std::vector<double> &v2,
                     std::vector<double> &v3) {
  const int32_t rows = RowCount(id, p, n, 4, 3);
  ReadColumns(id, p, rows, {&a1, &a2, &a3, &a4}, {&v1, &v2, &v3});
  count = rows;
}

// Every type number of a column must name an entry of the type tables (0 is the wildcard).
void CheckTypes(int id, const std::vector<int32_t> &column) {
  for (size_t i = 0; i < column.size(); ++i) {
    if (column[i] < 0 || column[i] >= maxtypes) {
      Malformed("Parameter file section %d, row %d: type %d is outside the type table (0 to %d).",
                id, static_cast<int>(i + 1), column[i], maxtypes - 1);
    }
  }
}

// Runs after the last section, when maxtypes is final. Without it, a type number beyond the table
// could sit in a row unnoticed.
void CheckAllTypes() {
  for (auto *c : {&Atom1Str, &Atom2Str}) CheckTypes(kParStretch, *c);
  for (auto *c : {&Atom1Bend, &Atom2Bend, &Atom3Bend}) CheckTypes(kParBend, *c);
  for (auto *c : {&Atom1Bend4, &Atom2Bend4, &Atom3Bend4}) CheckTypes(kParBend4, *c);
  for (auto *c : {&Atom1Bend3, &Atom2Bend3, &Atom3Bend3}) CheckTypes(kParBend3, *c);
  for (auto *c : {&Atom1OOP, &Atom2OOP}) CheckTypes(kParOOPBend, *c);
  for (auto *c : {&Atom1Tor, &Atom2Tor, &Atom3Tor, &Atom4Tor}) CheckTypes(kParTorsion, *c);
  for (auto *c : {&Atom1Tor4, &Atom2Tor4, &Atom3Tor4, &Atom4Tor4}) CheckTypes(kParTorsion4, *c);
  // A missing or empty van der Waals section is allowed, and the assignment then falls back to
  // element values. If rows are present there must be one for each type, since they are addressed
  // by type number; extra rows do no harm.
  if (maxnbond > 0 && maxnbond < maxtypes) {
    Malformed("Parameter file section %d holds %d van der Waals rows for %d atom types.",
              static_cast<int>(kParAtomVDW), maxnbond, maxtypes);
  }
}

}  // namespace

// Counts and columns are cleared together. A section absent from the next file has no reader call,
// so its count must already be 0 for the searches to skip the table.
void ResetParameters() {
  mmm = 0;
  maxtypes = 0;
  typ = {};
  TypeScaledInvMass = {};
  AtomScaledInvMass = {};
  HYDROGEN = 0;
  C4_CARBON = 0;
  maxstr = 0;
  for (auto *c : {&Atom1Str, &Atom2Str}) *c = {};
  for (auto *c : {&StrConst, &r0, &r1, &BondMoment}) *c = {};
  maxben = maxben4 = maxben3 = 0;
  for (auto *c : {&Atom1Bend, &Atom2Bend, &Atom3Bend, &Atom1Bend4, &Atom2Bend4, &Atom3Bend4,
                  &Atom1Bend3, &Atom2Bend3, &Atom3Bend3}) {
    *c = {};
  }
  for (auto *c : {&BendConst, &theta0, &theta1, &theta2, &BendConst4, &theta04, &theta14,
                  &theta24, &BendConst3, &theta03, &theta13, &theta23}) {
    *c = {};
  }
  maxoop = 0;
  for (auto *c : {&Atom1OOP, &Atom2OOP, &OOPList}) *c = {};
  OOPConst = {};
  maxtor = maxtor4 = 0;
  for (auto *c : {&Atom1Tor, &Atom2Tor, &Atom3Tor, &Atom4Tor, &Atom1Tor4, &Atom2Tor4, &Atom3Tor4,
                  &Atom4Tor4}) {
    *c = {};
  }
  for (auto *c : {&TorConstV1, &TorConstV2, &TorConstV3, &Tor4ConstV1, &Tor4ConstV2, &Tor4ConstV3}) {
    *c = {};
  }
  maxnbond = 0;
  RStarParameter = {};
  EpsilonParameter = {};
  CubicStretch = {};
}

void RecvMmm(const unsigned char *p, size_t n) {
  if (n != 4) Malformed("Parameter file section %d must hold 4 bytes.", static_cast<int>(kParMmm));
  mmm = GetInt(p);
  // The unsigned comparison covers both ends of the range 0 to 4, because -1 becomes 4294967295.
  if (static_cast<uint32_t>(mmm) > 4) _Error(kEmdParForceField);
}

// Reads the atom types: the count, then all masses as reals, then all names of five bytes. This
// section defines maxtypes, the limit for type numbers everywhere else.
void RecvTypeMass(const unsigned char *p, size_t n) {
  const int id = kParTypeMass;
  if (n < 4) Malformed("Parameter file section %d is too short for its row count.", id);
  const int32_t types = GetInt(p);
  if (types < 0) Malformed("Parameter file section %d has a negative row count (%d).", id, types);
  // A type takes 8 bytes of mass and 5 of name, so 10 types need 4 + 130 = 134 bytes.
  const unsigned long long need = 4ull + 13ull * static_cast<unsigned long long>(types);
  if (need != n) {
    Malformed("Parameter file section %d: %d types need %llu bytes, the section holds %llu.", id,
              types, need, static_cast<unsigned long long>(n));
  }
  maxtypes = types;
  AllocateOr(typ, static_cast<size_t>(types), kEmdParMemory);
  AllocateOr(TypeScaledInvMass, static_cast<size_t>(types), kEmdParMemory);
  AllocateOr(AtomScaledInvMass, static_cast<size_t>(kElementRows), kEmdParMemory);

  const unsigned char *q = p + 4;
  for (int32_t t = 0; t < types; ++t, q += 8) {
    const double mass = GetReal(q);
    if (!std::isfinite(mass)) {
      Malformed("Parameter file section %d holds a non-finite mass for type %d.", id, t);
    }
    // A type without a usable mass gets an inverse mass of 0, which also covers negative values.
    TypeScaledInvMass[t] = mass > 1e-12 ? kScaledInvMassFactor / mass : 0.0;
  }
  for (int row = 0; row < kElementRows; ++row) {
    const double mass = ElementMassOfRow ? ElementMassOfRow(row) : 0.0;
    // Element rows differ from types here: a missing mass, or no mass function at all, is replaced
    // by 1e-12, so the result is very large and not 0.
    AtomScaledInvMass[row] = kScaledInvMassFactor / (mass > 1e-12 ? mass : 1e-12);
  }
  // q stands just behind the last mass, where the names begin.
  for (int32_t t = 0; t < types; ++t, q += 5) {
    std::memcpy(typ[t].data(), q, 5);
    typ[t][4] = '\0';  // a name that fills all five bytes keeps its first four
    // The names are folded to upper case so that the comparisons below, and any later ones, need
    // one spelling only. The cast to unsigned char is required because toupper is undefined for
    // negative values.
    for (char &c : typ[t]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // 0 serves as the mark for not found, which works because type 0 is the wildcard. A hydrogen or
  // C4 entry in position 0 therefore counts as missing. If a name occurs more than once, the last
  // one wins.
  HYDROGEN = 0;
  C4_CARBON = 0;
  for (int32_t t = 0; t < types; ++t) {
    if (std::strcmp(typ[t].data(), "H") == 0) {
      HYDROGEN = t;
    } else if (std::strcmp(typ[t].data(), "C4") == 0) {
      C4_CARBON = t;
    }
  }
  if (HYDROGEN == 0) _Error(kEmdParNoHydrogen);
  if (C4_CARBON == 0) _Error(kEmdParNoC4);
}

// The column order is two types, force constant, r0, r1 and bond moment.
void RecvStretch(const unsigned char *p, size_t n) {
  const int32_t rows = RowCount(kParStretch, p, n, 2, 4);
  ReadColumns(kParStretch, p, rows, {&Atom1Str, &Atom2Str}, {&StrConst, &r0, &r1, &BondMoment});
  maxstr = rows;
}

void RecvBend(const unsigned char *p, size_t n) {
  ReadBendRows(kParBend, p, n, maxben, Atom1Bend, Atom2Bend, Atom3Bend, BendConst, theta0, theta1,
               theta2);
}

void RecvBend4(const unsigned char *p, size_t n) {
  ReadBendRows(kParBend4, p, n, maxben4, Atom1Bend4, Atom2Bend4, Atom3Bend4, BendConst4, theta04,
               theta14, theta24);
}

void RecvBend3(const unsigned char *p, size_t n) {
  ReadBendRows(kParBend3, p, n, maxben3, Atom1Bend3, Atom2Bend3, Atom3Bend3, BendConst3, theta03,
               theta13, theta23);
}

void RecvOOPBend(const unsigned char *p, size_t n) {
  // Sized by maxtypes, so the type section must have been read before; ParseParFile enforces this
  // order.
  AllocateOr(OOPList, static_cast<size_t>(maxtypes), kEmdParMemory);
  const int32_t rows = RowCount(kParOOPBend, p, n, 2, 1);
  ReadColumns(kParOOPBend, p, rows, {&Atom1OOP, &Atom2OOP}, {&OOPConst});
  for (int32_t t : Atom1OOP) {
    // The types of this section are not yet checked at this point, so the range test protects the
    // write. Type 5 sets entry 4, and the wildcard 0 sets none.
    if (t >= 1 && t <= maxtypes) OOPList[t - 1] = 1;
  }
  maxoop = rows;
}

// The payload is ignored: angle assignment takes its stretch-bend constants from the built-in
// stbn.
void RecvStretchBend(const unsigned char *, size_t) {}

void RecvTorsion(const unsigned char *p, size_t n) {
  ReadTorsionRows(kParTorsion, p, n, maxtor, Atom1Tor, Atom2Tor, Atom3Tor, Atom4Tor, TorConstV1,
                  TorConstV2, TorConstV3);
}

void RecvTorsion4(const unsigned char *p, size_t n) {
  ReadTorsionRows(kParTorsion4, p, n, maxtor4, Atom1Tor4, Atom2Tor4, Atom3Tor4, Atom4Tor4,
                  Tor4ConstV1, Tor4ConstV2, Tor4ConstV3);
}

// Rows carry no type number; the position is the type, and row 0 is the fallback for types without
// a usable radius.
void RecvAtomVDW(const unsigned char *p, size_t n) {
  const int32_t rows = RowCount(kParAtomVDW, p, n, 0, 2);
  ReadColumns(kParAtomVDW, p, rows, {}, {&RStarParameter, &EpsilonParameter});
  maxnbond = rows;
}

// Pair-specific values are accepted in the file but not stored.
void RecvPairVDW(const unsigned char *, size_t) {}

// Precomputes the switching range of the cubic stretch term from its one constant.
void RecvCubicStretch(const unsigned char *p, size_t n) {
  const int id = kParCubicStretch;
  if (n != 8) Malformed("Parameter file section %d must hold 8 bytes.", id);
  const double cs = GetReal(p);
  if (!std::isfinite(cs)) Malformed("Parameter file section %d holds a non-finite real.", id);
  CubicStretchFields f;
  // Only a negative constant fills the fields; zero or a positive one leaves them at their
  // defaults. For cs = -2, csOn is 1/6 and csOff 2/3, the range is 0.5, and its inverse cube is 8.
  if (cs < -1e-12) {
    f.cs = cs;
    f.csOn = -1.0 / (3.0 * cs);
    f.csOff = 4.0 * f.csOn;
    const double range = f.csOff - f.csOn;
    f.csInvRange3 = 1.0 / (range * range * range);
    f.csOffLess3On = f.csOff - 3.0 * f.csOn;
    // A constant of extreme size passes the first test but makes the range too small to cube: for
    // -1e110 the cube underflows to 0 and its inverse is infinite.
    if (!std::isfinite(f.csInvRange3) || !std::isfinite(f.csOn)) {
      Malformed("Parameter file section %d: cubic stretch constant %g is out of range.", id, cs);
    }
  }
  CubicStretch = f;
}

// The header has 8 bytes, with the mark in the second four. Then come sections, each with a 4-byte
// id, a 4-byte length and the payload, up to the end section. Bytes after that are not read.
void ParseParFile(const unsigned char *data, size_t len) {
  ResetParameters();
  if (data == nullptr || len == 0) _Error(kEmdParEmpty);
  if (len < 8) Malformed("Parameter file of %llu bytes is shorter than its header.",
                         static_cast<unsigned long long>(len));

  // The mark is compared in both byte orders. This must come before the first GetInt, since the
  // result decides how every later field is read.
  uint32_t mark;
  std::memcpy(&mark, data + 4, 4);
  if (mark == static_cast<uint32_t>(PARFILE_MARK)) {
    fByteOrder = 0;
  } else if (mark == Reverse4(static_cast<uint32_t>(PARFILE_MARK))) {
    fByteOrder = 1;
  } else {
    fByteOrder = 0;
    _Error(kEmdParByteOrder);
  }

  // Indexed by section id, so the id of every section with a reader has to stay below 32. Unknown
  // ids never reach the array.
  bool seen[32] = {};
  size_t at = 8;
  for (;;) {
    // at never passes len, because each accepted length fits into the remaining bytes, so the
    // unsigned subtraction cannot wrap.
    if (len - at < 8) {
      Malformed("Parameter file ends at byte %llu without its end section.",
                static_cast<unsigned long long>(at));
    }
    const int32_t id = GetInt(data + at);
    const int32_t length = GetInt(data + at + 4);
    if (id == kParEnd) break;
    // The negative test comes first, since the cast would turn a negative length into a huge one.
    // The 8 bytes of the section header have already been shown to exist.
    if (length < 0 || static_cast<unsigned long long>(length) > len - at - 8) {
      Malformed("Parameter file section %d at byte %llu has length %d, beyond the file's %llu bytes.",
                id, static_cast<unsigned long long>(at), length, static_cast<unsigned long long>(len));
    }
    const unsigned char *payload = data + at + 8;
    const size_t n = static_cast<size_t>(length);
    void (*reader)(const unsigned char *, size_t) = nullptr;
    switch (id) {
      case kParMmm: reader = RecvMmm; break;
      case kParTypeMass: reader = RecvTypeMass; break;
      case kParStretch: reader = RecvStretch; break;
      case kParBend: reader = RecvBend; break;
      case kParBend4: reader = RecvBend4; break;
      case kParBend3: reader = RecvBend3; break;
      case kParOOPBend: reader = RecvOOPBend; break;
      case kParStretchBend: reader = RecvStretchBend; break;
      case kParTorsion: reader = RecvTorsion; break;
      case kParTorsion4: reader = RecvTorsion4; break;
      case kParAtomVDW: reader = RecvAtomVDW; break;
      case kParPairVDW: reader = RecvPairVDW; break;
      case kParCubicStretch: reader = RecvCubicStretch; break;
      // A section with an unknown id is skipped by its length.
      default: break;
    }
    // The two ignored sections may occur repeatedly; for the others a second copy would silently
    // replace the first table, so it is an error.
    if (reader != nullptr && reader != RecvStretchBend && reader != RecvPairVDW) {
      if (seen[id]) Malformed("Parameter file holds section %d twice.", id);
      if (id == kParOOPBend && !seen[kParTypeMass]) {
        Malformed("Parameter file section %d comes before the atom types of section %d.", id,
                  static_cast<int>(kParTypeMass));
      }
      seen[id] = true;
    }
    if (reader != nullptr) reader(payload, n);
    // A section at byte 8 with a 4-byte payload puts the next one at 8 + 8 + 4 = 20.
    at += 8 + n;
  }
  // A file without a type section is reported with the same id as one whose types lack hydrogen.
  if (!seen[kParTypeMass]) _Error(kEmdParNoHydrogen);
  CheckAllTypes();
}
