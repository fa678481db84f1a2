// Hybridisation dipole constants (Debye per unit density): sp for s-p density elements and pd
// for p-d ones of the same atom. PELMO edition: one entry per task position (0-based, capping
// atoms included); NDO edition: 210 entries by element slot (Z - 1).
#pragma once
#include <vector>

struct HybridParams {
  std::vector<double> sp;
  std::vector<double> pd;
};

inline HybridParams e_HybridParam;
inline HybridParams *const HybridParam = &e_HybridParam;

// Fills sp and pd (already allocated) from the parameter rows of the job's method.
void HybridizationParams();

inline void ResetHybridParams() { e_HybridParam = HybridParams{}; }
