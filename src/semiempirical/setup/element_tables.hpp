// Element tables of the semi-empirical set-up: orbital counts, valence principal quantum
// numbers, core charges and symbols per element slot.
//
// Slot numbering: slot k (1-based, as the stored `atnum`) is array index k - 1; element Z sits at
// index Z - 1 and its capping-atom variant at index Z + 104.
#pragma once
#include <cstdint>

inline constexpr int NUM_ELEMENTS = 105;
inline constexpr int NUM_ELEMENT_SLOTS = 2 * NUM_ELEMENTS;  // 210

// com_natorb[i]: orbitals of slot index i (1, 4, 9 or 16; capping slots 4, or 0 from element 89
// on); com_natorb[210 + i]: the valence principal quantum number of slot index i. The derived
// NDDO/d parameters raise the orbital count of every slot with d parameters to 9 for the job, so
// this table is per-job state (ResetElementTables restores it).
extern int32_t com_natorb[2 * NUM_ELEMENT_SLOTS];
// Core charge of each slot index (every capping slot holds 7).
extern const double com_core[NUM_ELEMENT_SLOTS];
// Symbol of each slot index: two characters right-aligned and a zero byte (" H", "He").
extern const char com_elements[NUM_ELEMENT_SLOTS][3];

// The orbital counts and principal quantum numbers as at process start.
extern const int32_t kDefaultNatorb[2 * NUM_ELEMENT_SLOTS];

// True when a stored atomic number names a slot (1 to 210).
constexpr bool ValidSlot(int atnum) { return atnum >= 1 && atnum <= NUM_ELEMENT_SLOTS; }
// Element number of a stored atomic number (capping atoms: the value minus 105).
constexpr int ElementOfSlot(int atnum) { return atnum > NUM_ELEMENTS ? atnum - NUM_ELEMENTS : atnum; }

// Returns com_natorb to its state at process start.
void ResetElementTables();
