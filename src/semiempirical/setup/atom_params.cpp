/*
 * Gives each atom a record of pointers into the shared parameter tables and hands the records out
 * by atom index or task position. ResolveAtomParams must run before the lookups, and again if a
 * table is reallocated, because the rows are not copied. An index out of range yields a shared
 * empty record.
 */
#include "semiempirical/setup/atom_params.hpp"

#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/nddo_derived.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

const AtomParams kNoAtom{};

// Row `row` of a table of `width` values, or none when the table does not hold it.
const double *Row(const std::vector<double> &table, int row, int width) {
  // The row's end must lie within the table: with width 10 and 30 values, row 2 ends at 30 and
  // passes, row 3 would end at 40 and gives null.
  if (row < 0 || static_cast<size_t>(row + 1) * static_cast<size_t>(width) > table.size()) return nullptr;
  return &table[static_cast<size_t>(row) * static_cast<size_t>(width)];
}

}  // namespace

const AtomParams &AtomParam(int atom) {
  if (atom < 0 || static_cast<size_t>(atom) >= atomParams.size()) return kNoAtom;
  return atomParams[static_cast<size_t>(atom)];
}

const AtomParams &TaskAtomParam(int position) {
  if (position < 0 || static_cast<size_t>(position) >= task->indexreal.size()) return kNoAtom;
  // indexreal counts atoms from 1; a stored 0 becomes -1 here and gets the empty record.
  return AtomParam(task->indexreal[static_cast<size_t>(position)] - 1);
}

void ResolveAtomParams() {
  try {
    atomParams.assign(static_cast<size_t>(natoms > 0 ? natoms : 0), AtomParams{});
  } catch (const std::bad_alloc &) {
    _Error(kEmdSetupMemory);
  }
  const bool pelmo = IsPelmoEdition();
  for (int32_t i = 0; i < natoms; ++i) {
    const AtomRecord &a = atom[static_cast<size_t>(i)];
    AtomParams &p = atomParams[static_cast<size_t>(i)];
    // Skipped atoms keep the default record assigned above.
    if (!ValidSlot(a.atnum)) continue;
    const int e = a.atnum - 1;  // element slot index
    p.slot = a.atnum;
    p.natorb = com_natorb[e];
    p.core = com_core[e];
    const int typeRow = pelmo ? TypeRowOfAtom(a) : e;
    p.cindo = Row(CINDOParam, pelmo ? typeRow : e, CINDO_WIDTH);
    p.kelvo = Row(KELVOParam, pelmo ? typeRow : e, KELVO_WIDTH);
    p.am1 = Row(AM1Param, e, AM1_WIDTH);
    p.zindo = Row(ZINDOParam, e, ZINDO_WIDTH);
    p.zindos = Row(ZINDOSParam, e, ZINDOS_WIDTH);
    p.nddoD = static_cast<size_t>(e) < NddoDParam.size() ? &NddoDParam[static_cast<size_t>(e)] : nullptr;
  }
}
