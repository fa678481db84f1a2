// The PELMO edition's installation files: the binary atom-type file, which names the atom types
// that the front end's atom records refer to by 0-based index, and the text parameter tables
// with one row per atom type and per capping variant of a type.
//
// Atom-type file: "amber3.par" in the run-file directory, or "amber2.par" in the working
// directory when that one is missing or empty. Parameter file ("default.abp", "pelmo.abp",
// "chemshift.abp", "coupling.abp" or "custom.abp" by QuantumInfo.nParamFileKind): from the
// run-file directory for PELMO/1 and PELMO/2, from the working directory for PELMO/3.
// The run-file directory is $ORLO_RUNFILE_DIR when set, else "/usr/lib/Quenvale/runfiles/".
//
// A parameter file holds whitespace-separated records, each a name of at most 4 characters and
// its numbers (14 for PELMO/1 and PELMO/2; 12 for PELMO/3, whose file begins with a token that
// starts with "RM1"); "#" starts a comment that runs to the end of its line. A row named like
// type t (any case) fills row t; "-" followed by the name fills row MaxTypes + t, the capping
// variant. Types without a record get rows of zeros. A missing, empty, truncated or malformed
// file ends the job with a text that names the file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/commun/common/records.hpp"

inline constexpr int32_t PARFILE_MARK = 8;
inline constexpr int32_t kSectionEnd = 1;
inline constexpr int32_t kSectionAtomTypeMass = 4;
// Bytes of a name slot: at most 4 characters and the terminating zero.
inline constexpr int kTypeNameBytes = 5;

// Per-job state of the files.
// Atom types of the atom-type file; the parameter tables built from the files have
// 2 * MaxTypes rows (row t for type t, row MaxTypes + t for its capping variant).
inline int32_t MaxTypes = 0;
// Names of the types (upper case, zero-terminated), index = 0-based type.
inline std::vector<std::array<char, kTypeNameBytes>> types;
// The run-file directory as last used, ending in "/".
inline std::string QuenvalePath;

// Returns the state above to its state at process start.
void ResetParameterFileState();

// Largest installation file read (the atom-type and parameter files are a few kilobytes).
inline constexpr size_t kMaxInstallationFileBytes = 16u << 20;

// The run-file directory: $ORLO_RUNFILE_DIR (a "/" appended when missing) or the default.
std::string RunFileDirectory();

// PELMO/1 and PELMO/2: reads both files and rebuilds types and CINDOParam by type.
void ReadParameters();
// PELMO/3: reads both files and rebuilds types and KELVOParam by type; slots 12 to 24 of the
// rows in use come from the received element rows (OLDKELVOParam).
void ReadRM1Parameters();

// Parameter row of an atom in the per-type tables: its type for a real or point-charge atom,
// MaxTypes + type for a capping atom; -1 when the type names no row.
int TypeRowOfAtom(const AtomRecord &a);

// File name of a parameter-file kind copied into destination (at least 14 bytes).
char *FindParamFile(int kind, char *destination);
// Copies name into destination (the directory is not used); returns destination.
char *GetQuenvalePath(const char *name, const char *directory, char *destination);
// Converts the upper-case letters of text to lower case in place; returns text.
char *strlwr(char *text);
