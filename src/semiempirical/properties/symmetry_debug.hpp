// Debug lines of the point-group search, the group table and the labelling: texts formatted into
// debugbuff and written only when debug is set.
#pragma once
#include <cstring>
#include <string>

#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/symmetry.hpp"

// One text through DebugPrint.
template <class... A>
void SymmetryDebug(const char *fmt, const A &...a) {
  if (!debug) return;
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

// One text through LogPrint.
template <class... A>
void SymmetryDebugLog(const char *fmt, const A &...a) {
  if (!debug) return;
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  LogPrint(debugbuff);
}

// A 3x3 matrix row by row, as one text of three lines.
inline void SymmetryDebug3x3(const double M[3][3]) {
  SymmetryDebug("%15.7f  %15.7f  %15.7f\n%15.7f  %15.7f  %15.7f\n%15.7f  %15.7f  %15.7f", M[0][0], M[0][1], M[0][2],
                M[1][0], M[1][1], M[1][2], M[2][0], M[2][1], M[2][2]);
}

// A matrix through PrintMatrix (rows x columns, column by column), when debug is set.
inline void SymmetryDebugMatrix(const double *values, int rows, int columns) {
  if (debug) PrintMatrix(values, rows, columns);
}

// One row of the group record: label, class size, operation, element type, axis code, unmoved
// atoms and the spare word.
inline void SymmetryDebugRow(const SymmetryRow &r) {
  SymmetryDebug(" %s %10d %10d %10d %10d %10d %10d", std::string(r.label, strnlen(r.label, 4)), r.nClassSize,
                r.nOperation, r.nElementType, r.nAxisCode, r.nUnmoved, r.reserved);
}
