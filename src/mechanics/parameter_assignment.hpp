// Force-field constants for the molecule's interaction lists: every torsion, bond, atom and
// angle gets its constants from the parameter file's rows (own types first, then the wildcard
// patterns with type 0), else from built-in defaults derived from elements, hybridisations and
// bond types. Each kind announces its use of defaults once per job.
#pragma once
#include <cstdint>
#include <vector>

namespace mech {

// Stretch-bend constants of classes 1 to 4 and the sextic bending factor used when none is set.
inline constexpr double stbn[4] = {0.12, 0.25, 0.09, -0.4};
inline constexpr double sixf = 0.007;

// Per atom (0-based): van der Waals radius R* (A) and well depth (kcal/mol).
inline std::vector<double> RStar, Epsilon;
// Kinds whose defaults were announced in this job: 1 stretches, 2 bends, 4 torsions, 0x10 vdW.
inline int32_t oktelldefault = 0;

// The four assignments, in the order the set-up calls them.
void komega();
void kbond();
void kvdw();
void ktheta();
// Grows the three dipole arrays of the bond list by 12 entries per atom, and capacity with them.
void ExtendDipPoleArray(int32_t *capacity);
// Frees the per-atom van der Waals constants and clears oktelldefault.
void ResetParameterAssignment();

}  // namespace mech
