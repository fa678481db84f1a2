/*
 * Turns host records, scalars and arrays into the byte layout of the link and back, and prints
 * records as text or JSON. PutWire and GetWire settle the byte order, and the record and array
 * functions go through them element by element, except that Bytes fields are copied as they stand.
 * The two printers read a host record, not wire bytes, so a received block must first pass through
 * DecodeRecord. They share FieldValue, whose json flag picks the notation.
 */
#include "lib/commun/common/wire.hpp"

#include <cmath>
#include <cstdio>

namespace {

bool HostIsLittle() {
  const uint16_t one = 1;
  // Copies out the byte of the value 1 that lies lowest in memory: it is 1 on a little-endian host
  // and 0 on a big-endian one.
  unsigned char b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

const bool kLittle = HostIsLittle();

// hostField is the start of the field and i counts elements, so each case scales i by its own
// size. The small integers are promoted to int by the variadic call, so an I8 prints as a number,
// not as a character.
void AppendNumber(std::string &out, WireKind kind, const unsigned char *hostField, uint32_t i, bool json) {
  char buf[64];
  switch (kind) {
    case WireKind::I8: {
      int8_t v;
      std::memcpy(&v, hostField + i, 1);
      std::snprintf(buf, sizeof buf, "%d", v);
      break;
    }
    case WireKind::I16: {
      int16_t v;
      std::memcpy(&v, hostField + 2 * i, 2);
      std::snprintf(buf, sizeof buf, "%d", v);
      break;
    }
    case WireKind::I32: {
      int32_t v;
      std::memcpy(&v, hostField + 4 * i, 4);
      std::snprintf(buf, sizeof buf, "%d", v);
      break;
    }
    case WireKind::U32: {
      uint32_t v;
      std::memcpy(&v, hostField + 4 * i, 4);
      std::snprintf(buf, sizeof buf, "%u", v);
      break;
    }
    case WireKind::F64: {
      double v;
      std::memcpy(&v, hostField + 8 * i, 8);
      if (json && !std::isfinite(v))
        std::snprintf(buf, sizeof buf, "null");  // JSON has no NaN or infinity
      else
        std::snprintf(buf, sizeof buf, "%.17g", v);
      break;
    }
    // FieldValue hands Bytes fields to QuotedText before it gets here; an empty buf would add
    // nothing to out.
    case WireKind::Bytes: buf[0] = 0; break;
  }
  out += buf;
}

std::string QuotedText(const unsigned char *p, uint32_t n, bool json) {
  std::string s = "\"";
  // The text ends at the first zero byte or at n, so a field filled to its last byte needs no
  // terminator.
  uint32_t end = 0;
  while (end < n && p[end]) ++end;
  // JSON carries the text without the blanks that pad it to its field.
  if (json)
    while (end > 0 && p[end - 1] == ' ') --end;
  for (uint32_t i = 0; i < end; ++i) {
    unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      s += '\\';
      s += char(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, json ? "\\u%04x" : "\\x%02x", c);
      s += esc;
    } else {
      s += char(c);
    }
  }
  return s + "\"";
}

}  // namespace

// The bytes are reversed when the host order differs from the wire order. On a little-endian host,
// 0x01020304 goes out as 04 03 02 01, and as 01 02 03 04 when foreign is set. p and value must not
// overlap, since a reversed copy in place would overwrite bytes still to be read.
void PutWire(unsigned char *p, const void *value, uint32_t size, bool foreign) {
  const unsigned char *v = static_cast<const unsigned char *>(value);
  bool reverse = kLittle == foreign;  // little-endian wire unless foreign
  for (uint32_t i = 0; i < size; ++i) p[i] = reverse ? v[size - 1 - i] : v[i];
}

void GetWire(const unsigned char *p, void *value, uint32_t size, bool foreign) {
  unsigned char *v = static_cast<unsigned char *>(value);
  bool reverse = kLittle == foreign;
  for (uint32_t i = 0; i < size; ++i) v[i] = reverse ? p[size - 1 - i] : p[i];
}

void EncodeRecord(const WireRecord &rec, const void *host, unsigned char *wire, bool foreign) {
  // Gaps between fields are not touched by the loop, so this is what makes them zero on the wire.
  std::memset(wire, 0, rec.size);
  const unsigned char *h = static_cast<const unsigned char *>(host);
  for (const WireField &f : rec.fields) {
    uint32_t es = WireKindSize(f.kind);
    if (f.kind == WireKind::Bytes) {
      std::memcpy(wire + f.wireOffset, h + f.hostOffset, f.count);
      continue;
    }
    // The stride es serves both sides, so a host member must have elements of exactly the size its
    // kind has on the wire; only the offsets of the fields may differ.
    for (uint32_t i = 0; i < f.count; ++i)
      PutWire(wire + f.wireOffset + es * i, h + f.hostOffset + es * i, es, foreign);
  }
}

// Writes just the members named in the table; other members and padding of the host record keep
// what they held. wire must hold all the bytes that the fields span.
void DecodeRecord(const WireRecord &rec, const unsigned char *wire, void *host, bool foreign) {
  unsigned char *h = static_cast<unsigned char *>(host);
  for (const WireField &f : rec.fields) {
    uint32_t es = WireKindSize(f.kind);
    if (f.kind == WireKind::Bytes) {
      std::memcpy(h + f.hostOffset, wire + f.wireOffset, f.count);
      continue;
    }
    for (uint32_t i = 0; i < f.count; ++i)
      GetWire(wire + f.wireOffset + es * i, h + f.hostOffset + es * i, es, foreign);
  }
}

void EncodeDoubles(const double *v, size_t n, unsigned char *wire, bool foreign) {
  for (size_t i = 0; i < n; ++i) PutWire(wire + 8 * i, v + i, 8, foreign);
}

void DecodeDoubles(const unsigned char *wire, size_t n, double *v, bool foreign) {
  for (size_t i = 0; i < n; ++i) GetWire(wire + 8 * i, v + i, 8, foreign);
}

void EncodeInts(const int32_t *v, size_t n, unsigned char *wire, bool foreign) {
  for (size_t i = 0; i < n; ++i) PutWire(wire + 4 * i, v + i, 4, foreign);
}

void DecodeInts(const unsigned char *wire, size_t n, int32_t *v, bool foreign) {
  for (size_t i = 0; i < n; ++i) GetWire(wire + 4 * i, v + i, 4, foreign);
}

static std::string FieldValue(const WireField &f, const unsigned char *h, bool json) {
  if (f.kind == WireKind::Bytes) return QuotedText(h + f.hostOffset, f.count, json);
  std::string out;
  // Only arrays get brackets, and only in JSON: two integers 3 and 4 give [3, 4] there and 3, 4 in
  // plain text.
  if (f.count > 1) out += json ? "[" : "";
  for (uint32_t i = 0; i < f.count; ++i) {
    if (i) out += ", ";
    AppendNumber(out, f.kind, h + f.hostOffset, i, json);
  }
  if (f.count > 1 && json) out += "]";
  return out;
}

std::string DescribeRecord(const WireRecord &rec, const void *host) {
  const unsigned char *h = static_cast<const unsigned char *>(host);
  std::string out;
  for (const WireField &f : rec.fields) {
    out += f.name;
    out += " = ";
    out += FieldValue(f, h, false);
    out += '\n';
  }
  return out;
}

std::string RecordJson(const WireRecord &rec, const void *host) {
  const unsigned char *h = static_cast<const unsigned char *>(host);
  std::string out = "{";
  bool first = true;
  for (const WireField &f : rec.fields) {
    if (!first) out += ", ";
    first = false;
    out += '"';
    // The name goes in without escaping, which suits the C++ identifiers that WIRE_FIELD puts in
    // the tables.
    out += f.name;
    out += "\": ";
    out += FieldValue(f, h, true);
  }
  return out + "}";
}
