// The compiled-in mass of each element slot, in u: the mass of the element's most abundant
// isotope (for an element without a stable isotope, of its longest-lived one).
//
// Slot numbering as the stored atomic number: slot k (1 to 210) is index k - 1; element Z sits at
// index Z - 1 and its capping-atom variant at index Z + 104, which carries the element's mass.
#pragma once
#include <array>

inline constexpr int kMassSlots = 210;

// No entry is 0: a mass of 0 would stand as 0.01.
extern const std::array<double, kMassSlots> com_istope;

// com_istope of a stored atomic number (1 to 210); 0.01 for any other value.
double IsotopeMassOfSlot(int atnum);
