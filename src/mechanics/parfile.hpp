// The force-field parameter file: the sectioned byte stream the front end sends first, and the
// parameter tables read from it. The tables are process-wide per-job state; ResetParameters()
// returns them to the state at process start.
//
// Wire format (int32 and f64 fields, little-endian unless the mark says otherwise):
//   offset 0: header word (not used); offset 4: mark, PARFILE_MARK, or 8 with its bytes reversed
//   for a file of the other byte order; from offset 8: sections {int32 id, int32 payload length,
//   payload}, the walk ending at the section whose id is 1. A payload listing rows holds the row
//   count, then each int32 column for all rows, then each f64 column for all rows.
//
// What the caller hands over: the receive loop pulls the length message and the pieces and
// passes ParseParFile exactly the L bytes of the file, from its header word on, with nothing
// added or removed (not the length word, no piece headers). The caller owns the buffer and
// frees it afterwards; nothing here keeps a pointer into it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/util/error.hpp"

inline constexpr int32_t PARFILE_MARK = 8;

// Fatal errors of the parameter file.
inline constexpr EMD kEmdParMemory = 0xf000;     // "This application has exhausted all available memory."
inline constexpr EMD kEmdParEmpty = 0xf090;      // "Received empty parameter file."
inline constexpr EMD kEmdParForceField = 0xf0a0; // "Received parameter file for different force field."
inline constexpr EMD kEmdParByteOrder = 0xf0b0;  // "Received parameter file with incorrect byte order."
inline constexpr EMD kEmdParNoHydrogen = 0xf0f0; // "Basic Type Hydrogen with symbol 'H' missing."
inline constexpr EMD kEmdParNoC4 = 0xf100;       // "Basic Type Carbon with symbol 'C4' missing."
// A file that is truncated, has a section or count that does not fit its bytes, a type number
// outside the type tables or a non-finite real: its own text is shown, then this id ends the job.
inline constexpr EMD kEmdParMalformed = kEmdParEmpty;

// Section ids.
enum ParSection : int32_t {
  kParEnd = 1,
  kParMmm = 2,
  kParTypeMass = 4,
  kParStretch = 21,
  kParBend = 22,
  kParBend4 = 23,
  kParBend3 = 24,
  kParOOPBend = 25,
  kParStretchBend = 26,
  kParTorsion = 27,
  kParTorsion4 = 28,
  kParAtomVDW = 29,
  kParPairVDW = 30,
  kParCubicStretch = 31,
};

// Rows of the element table whose masses give AtomScaledInvMass.
inline constexpr int kElementRows = 104;
// 418.4 turns kcal/(mol Å) divided by g/mol into Å/ps².
inline constexpr double kScaledInvMassFactor = 418.4;

// Mass column of the element table for row 0..103, installed by the element table's owner
// before the file is parsed. Without it every row counts as massless (418.4/1e-12).
inline double (*ElementMassOfRow)(int row) = nullptr;

// --- The tables. Type numbers in every type column are the atom records' 1-based type numbers;
// 0 is the wildcard. All type numbers are checked to lie in 0 .. maxtypes - 1.

inline int32_t mmm = 0;  // force-field id, 0..4

// Atom types, indexed by the type number itself (entry 0 belongs to no type).
inline int32_t maxtypes = 0;
inline std::vector<std::array<char, 5>> typ;        // upper-cased names, always zero-terminated
inline std::vector<double> TypeScaledInvMass;       // 418.4/mass, 0 for a type without a mass
inline std::vector<double> AtomScaledInvMass;       // per element row 0..103
inline int32_t HYDROGEN = 0;                        // type named "H"
inline int32_t C4_CARBON = 0;                       // type named "C4"

// Stretch rows.
inline int32_t maxstr = 0;
inline std::vector<int32_t> Atom1Str, Atom2Str;
inline std::vector<double> StrConst, r0, r1, BondMoment;

// Bend rows: ordinary, inside four-membered rings, inside three-membered rings. Atom2 is the centre.
inline int32_t maxben = 0;
inline std::vector<int32_t> Atom1Bend, Atom2Bend, Atom3Bend;
inline std::vector<double> BendConst, theta0, theta1, theta2;
inline int32_t maxben4 = 0;
inline std::vector<int32_t> Atom1Bend4, Atom2Bend4, Atom3Bend4;
inline std::vector<double> BendConst4, theta04, theta14, theta24;
inline int32_t maxben3 = 0;
inline std::vector<int32_t> Atom1Bend3, Atom2Bend3, Atom3Bend3;
inline std::vector<double> BendConst3, theta03, theta13, theta23;

// Out-of-plane rows (Atom1 the trigonal centre) and OOPList: maxtypes flags, indexed by the type
// number minus 1, set for every centre type of the rows.
inline int32_t maxoop = 0;
inline std::vector<int32_t> Atom1OOP, Atom2OOP;
inline std::vector<double> OOPConst;
inline std::vector<int32_t> OOPList;

// Torsion rows: ordinary and inside four-membered rings.
inline int32_t maxtor = 0;
inline std::vector<int32_t> Atom1Tor, Atom2Tor, Atom3Tor, Atom4Tor;
inline std::vector<double> TorConstV1, TorConstV2, TorConstV3;
inline int32_t maxtor4 = 0;
inline std::vector<int32_t> Atom1Tor4, Atom2Tor4, Atom3Tor4, Atom4Tor4;
inline std::vector<double> Tor4ConstV1, Tor4ConstV2, Tor4ConstV3;

// Van der Waals per type, indexed by the type number (entry 0 is the fallback row). When the
// section is present it holds at least maxtypes rows.
inline int32_t maxnbond = 0;
inline std::vector<double> RStarParameter, EpsilonParameter;

// Cubic stretch, for the bond list: with cs < -1e-12 the cubic part is on up to the bond
// extension csOn and switched off smoothly by csOff; otherwise it is off.
struct CubicStretchFields {
  double cs = 0.0;
  double csOn = 1e12;
  double csOff = 1e12;
  double csInvRange3 = 1.0;
  double csOffLess3On = 1.0;
};
inline CubicStretchFields CubicStretch;

// Parses the whole received parameter file (len bytes, as the front end sent it) into the
// force-field tables; settles the byte order of what follows from the file's mark word.
// A malformed file ends the job with a fatal error whose text says what is wrong.
void ParseParFile(const unsigned char *data, size_t len);

// Returns every table above to the state at process start (fByteOrder is left alone).
void ResetParameters();

// The section readers, each given its payload and the payload's length in bytes.
void RecvMmm(const unsigned char *p, size_t n);
void RecvTypeMass(const unsigned char *p, size_t n);
void RecvStretch(const unsigned char *p, size_t n);
void RecvBend(const unsigned char *p, size_t n);
void RecvBend4(const unsigned char *p, size_t n);
void RecvBend3(const unsigned char *p, size_t n);
void RecvOOPBend(const unsigned char *p, size_t n);
void RecvStretchBend(const unsigned char *p, size_t n);
void RecvTorsion(const unsigned char *p, size_t n);
void RecvTorsion4(const unsigned char *p, size_t n);
void RecvAtomVDW(const unsigned char *p, size_t n);
void RecvPairVDW(const unsigned char *p, size_t n);
void RecvCubicStretch(const unsigned char *p, size_t n);
