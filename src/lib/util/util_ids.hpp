// Error ids of the memory, file and string helpers, and their failed-assertion path.
//
// Each id is 0 at process start. While an id is 0 the failure it stands for returns quietly
// (none, -1 or 0); once InitUtil has set it the failure raises it with _Error. No back end calls
// InitUtil, so in the programs every such failure returns quietly.
//
// A missing pointer or an impossible count handed to a helper is a failed assertion: the
// helper's source file and line are recorded in szErrorFileGlobal and lin, and _Error(emdAssert)
// unwinds to the innermost error frame (or ends the process when there is none).
#pragma once
#include "lib/util/error.hpp"

inline EMD emdMem = 0;     // memory
inline EMD emdOpen = 0;    // opening a file
inline EMD emdCreate = 0;  // creating a file
inline EMD emdWrite = 0;   // writing a file
inline EMD emdRead = 0;    // reading a file

void InitUtil(EMD emdMemParam, EMD emdOpenParam, EMD emdCreateParam, EMD emdWriteParam, EMD emdReadParam);

// Returns the ids to their state at process start (all 0).
void ResetUtilState();

// A failed assertion of a helper: records file and line, raises emdAssert.
[[noreturn]] void UtilAssertFailed(const char *szFile, int line);

#define UTIL_ASSERT(cond) \
  do {                    \
    if (!(cond)) UtilAssertFailed(__FILE__, __LINE__); \
  } while (0)
