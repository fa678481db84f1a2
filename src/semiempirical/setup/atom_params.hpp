// The parameter rows of every atom of the job, resolved once by the set-up. Every later reader
// (integrals, Fock matrices, point-charge terms, gradients, CI) takes an atom's rows from here and
// never indexes a parameter table itself:
//
//   const AtomParams &p = AtomParam(i);            // i: 0-based atom index (atom number - 1)
//   const AtomParams &q = TaskAtomParam(k);        // k: 0-based task position (indexreal order)
//
// slot is the stored atnum (1..210; 0 for a dummy atom, whose rows are all absent), natorb the
// orbital count of the slot for this job (9 for slots the NDDO/d derivation gave d orbitals),
// core the core charge. Rows: PELMO edition, CNDO/INDO (codes 1, 2) `cindo` and PELMO/3 (code 5)
// `kelvo` are the rows of the atom's type (capping atoms: the type's capping row); NDO edition,
// every row is the element slot's row. `am1`, `zindo`, `zindos` and `nddoD` are always element
// slot rows. A pointer is null when the method has no such table.
#pragma once
#include <vector>

#include "semiempirical/frame/params.hpp"

// One entry per atom of the molecule (natoms entries), filled by ResolveAtomParams.
inline std::vector<AtomParams> atomParams;

// Rows of atom i (0-based atom index).
const AtomParams &AtomParam(int atom);
// Rows of the atom at 0-based task position k.
const AtomParams &TaskAtomParam(int position);

// Resolves the rows of every atom for the job's method. Run by the set-up after the molecule
// checks, once the parameter tables and the orbital counts are final.
void ResolveAtomParams();

inline void ResetAtomParams() { atomParams = {}; }
