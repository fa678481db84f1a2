/*
 * Replaces the five shared error ids together and raises failed assertions.
 */
#include "lib/util/util_ids.hpp"

void InitUtil(EMD emdMemParam, EMD emdOpenParam, EMD emdCreateParam, EMD emdWriteParam, EMD emdReadParam) {
  emdMem = emdMemParam;
  emdOpen = emdOpenParam;
  emdCreate = emdCreateParam;
  emdWrite = emdWriteParam;
  emdRead = emdReadParam;
}

void ResetUtilState() { InitUtil(0, 0, 0, 0, 0); }

void UtilAssertFailed(const char *szFile, int line) {
  // Recorded first, because control does not come back from _Error.
  szErrorFileGlobal = szFile;
  lin = line;
  _Error(emdAssert);
}
