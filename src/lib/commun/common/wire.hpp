// Wire records: every block on the link has the layout of 32-bit x86, little-endian, doubles
// aligned to 4. A record never goes over the wire as raw host bytes: each has one table of
// fields (name, wire offset, kind, count, host offset) from which it is encoded and decoded.
// A front end of the other byte order is served field by field: 4-byte fields are reversed as
// 4 bytes and doubles as 8, so reals arrive intact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

enum class WireKind : uint8_t { I8, I16, I32, U32, F64, Bytes };

constexpr uint32_t WireKindSize(WireKind k) {
  switch (k) {
    case WireKind::I8: return 1;
    case WireKind::I16: return 2;
    case WireKind::I32: return 4;
    case WireKind::U32: return 4;
    case WireKind::F64: return 8;
    case WireKind::Bytes: return 1;
  }
  return 0;
}

struct WireField {
  const char *name;
  uint32_t wireOffset;
  WireKind kind;
  uint32_t count;     // elements of an array field (1 for a scalar); bytes for Bytes
  size_t hostOffset;  // offsetof in the host record
};

struct WireRecord {
  const char *name;
  uint32_t size;  // bytes on the wire
  std::span<const WireField> fields;
};

// Fields lie inside the record, in increasing order, without overlap.
constexpr bool WireFieldsValid(std::span<const WireField> fields, uint32_t size) {
  uint32_t end = 0;
  for (const WireField &f : fields) {
    if (f.wireOffset < end) return false;
    end = f.wireOffset + WireKindSize(f.kind) * f.count;
    if (end > size) return false;
  }
  return true;
}

// Wire offset of a field by name; -1 when the table has none (for static_asserts).
constexpr long WireOffsetOf(std::span<const WireField> fields, std::string_view name) {
  for (const WireField &f : fields)
    if (name == f.name) return f.wireOffset;
  return -1;
}

#define WIRE_FIELD(T, member, off, kind, count) \
  WireField { #member, off, WireKind::kind, count, offsetof(T, member) }

// Scalars in little-endian, or in the other order when foreign is set.
void PutWire(unsigned char *p, const void *value, uint32_t size, bool foreign);
void GetWire(const unsigned char *p, void *value, uint32_t size, bool foreign);

inline void PutI32(unsigned char *p, int32_t v, bool foreign = false) { PutWire(p, &v, 4, foreign); }
inline int32_t GetI32(const unsigned char *p, bool foreign = false) {
  int32_t v;
  GetWire(p, &v, 4, foreign);
  return v;
}
inline void PutF64(unsigned char *p, double v, bool foreign = false) { PutWire(p, &v, 8, foreign); }
inline double GetF64(const unsigned char *p, bool foreign = false) {
  double v;
  GetWire(p, &v, 8, foreign);
  return v;
}

// Encodes host into wire (rec.size bytes; padding is zero) and back.
void EncodeRecord(const WireRecord &rec, const void *host, unsigned char *wire, bool foreign = false);
void DecodeRecord(const WireRecord &rec, const unsigned char *wire, void *host, bool foreign = false);

// Whole arrays of doubles or 32-bit integers.
void EncodeDoubles(const double *v, size_t n, unsigned char *wire, bool foreign = false);
void DecodeDoubles(const unsigned char *wire, size_t n, double *v, bool foreign = false);
void EncodeInts(const int32_t *v, size_t n, unsigned char *wire, bool foreign = false);
void DecodeInts(const unsigned char *wire, size_t n, int32_t *v, bool foreign = false);

// One line per field, "name = value[, value...]", for people and for tests.
std::string DescribeRecord(const WireRecord &rec, const void *host);
// A JSON object of the record's fields by name.
std::string RecordJson(const WireRecord &rec, const void *host);
