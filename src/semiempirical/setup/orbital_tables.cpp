// Phase 3 of the molecule set-up: orbital ranges, reference energies and the NDDO initial data.
#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/molein.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

template <class... A>
void Debug(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}

// Isolated-atom energy (eV) and atomic heat of formation (kcal/mol) of an atom's rows.
void ReferenceTerms(int code, const AtomParams &p, double &eisol, double &heat) {
  eisol = heat = 0.0;
  if (code == 1 || code == 2) {
    if (p.cindo) eisol = p.cindo[code == 1 ? kEisolCNDO : kEisolINDO], heat = p.cindo[kH];
  } else if (code == 8 || code == 9) {
    // Columns 21 and 22 are the ones the parameter checks name zEisol and zEheat.
    if (p.zindo) eisol = p.zindo[21], heat = p.zindo[22];
  } else if (InMask(NddoFamilyMask(), code)) {
    if (p.kelvo) eisol = p.kelvo[kEISOL], heat = p.kelvo[kEHEAT];
  }
}

}  // namespace

// Works in two passes, because the initial populations need TotalOrbitals, which is known only
// after the first pass has numbered all orbitals. It reads com_natorb, so any change to the
// orbital counts must come before it, and the returned core sum is what CountElectrons starts
// from.
double BuildOrbitalTables() {
  const int code = extra->method;
  OrbitalMap &m = *molorb;
  const size_t S = static_cast<size_t>(SelectedAtoms);
  int32_t next = 1, last = 0;
  double coreSum = 0.0, eisolSum = 0.0, heatSum = 0.0;
  int32_t dAtoms = 0;
  for (size_t k = 0; k < S && k < m.icolb.size(); ++k) {
    const AtomParams &p = TaskAtomParam(static_cast<int>(k));
    // Such an atom leaves its three range entries untouched and adds neither core charge nor
    // orbitals.
    if (p.slot < 1) continue;
    coreSum += com_core[p.slot - 1];
    const int32_t n = com_natorb[p.slot - 1];
    // Ranges are 1-based and contiguous: an atom with 4 orbitals followed by one with 1 gives 1 to
    // 4 and 5 to 5. With 9 orbitals starting at 1, icolsp is 4 and icole is 9; without a d block
    // icolsp equals icole.
    m.icolb[k] = next;
    m.icole[k] = next + n - 1;
    m.icolsp[k] = n == 9 ? next + 3 : m.icole[k];
    last = m.icole[k];
    next += n;
    if (n == 9) ++dAtoms;
    double eisol, heat;
    ReferenceTerms(code, p, eisol, heat);
    eisolSum += eisol;
    heatSum += heat;
  }
  TotalOrbitals = last;
  // 23.061 converts eV to kcal/mol, so the energy can be subtracted from the heats, which are
  // already in kcal/mol.
  AtomTotalEnergy = 23.061 * eisolSum;
  AtomHeatFormation = heatSum - AtomTotalEnergy;

  const bool nddo = InMask(NddoFamilyMask(), code);
  if (nddo) {
    szErrorFileGlobal = "molein";
    AllocJobArray(m.uterm, TotalOrbitals);
    AllocJobArray(m.popinit, TotalOrbitals);
    m.nheavy = m.ndheavy = 0;
    // The molecular charge is spread evenly over all orbitals. The test avoids a division by zero
    // when there are none.
    const double q = TotalOrbitals > 0 ? static_cast<double>(QuantumInfo.nTotalCharge) / TotalOrbitals : 0.0;
    for (size_t k = 0; k < S && k < m.icolb.size(); ++k) {
      const AtomParams &p = TaskAtomParam(static_cast<int>(k));
      if (p.slot < 1) continue;
      // An atom without a row gets zero one-electron terms but still receives its populations.
      static const double kNone[KELVO_WIDTH] = {};
      const double *v = p.kelvo ? p.kelvo : kNone;
      const int32_t b = m.icolb[k], sp = m.icolsp[k], e = m.icole[k];
      // Each orbital gets an equal part of the core charge less its part of the molecular charge.
      // For cores 6, 1, 1 on 4, 1 and 1 orbitals and charge +1, q is 1/6, the populations are
      // 1.3333, 0.8333 and 0.8333, and their sum is 7, the electron count.
      const double w = com_core[p.slot - 1] / (e - b + 1) - q;
      // The PELMO edition starts the d orbitals empty; the NDO edition spreads the core charge
      // over all of an atom's orbitals.
      const double dPopulation = IsNdoEdition() ? w : 0.0;
      // The ranges themselves tell which blocks exist: e differs from sp only with a d block, and
      // sp from b only with p orbitals. An atom with a d block is therefore counted in both
      // ndheavy and nheavy.
      if (e != sp) {
        for (int32_t i = sp + 1; i <= e; ++i) m.uterm[static_cast<size_t>(i - 1)] = v[kUdd], m.popinit[static_cast<size_t>(i - 1)] = dPopulation;
        ++m.ndheavy;
      }
      if (sp != b) {
        for (int32_t i = b + 1; i <= sp; ++i) m.uterm[static_cast<size_t>(i - 1)] = v[kUpp], m.popinit[static_cast<size_t>(i - 1)] = w;
        ++m.nheavy;
      }
      m.uterm[static_cast<size_t>(b - 1)] = v[kUss];
      m.popinit[static_cast<size_t>(b - 1)] = w;
    }
  }
  if (debug > 0) {
    for (int32_t k = task->iatbegin - 1; k <= task->iatend - 1; ++k)
      if (k >= 0 && static_cast<size_t>(k) < m.icolb.size()) Debug("atom = %ld icolb = %ld icole = %ld", k, m.icolb[static_cast<size_t>(k)], m.icole[static_cast<size_t>(k)]);
    if (nddo)
      for (int32_t i = task->icolbegin - 1; i <= task->icolend - 1; ++i)
        if (i >= 0 && i < TotalOrbitals)
          Debug("orbital = %ld one-elec term = %lf init atom orb popul = %lf", i, m.uterm[static_cast<size_t>(i)], m.popinit[static_cast<size_t>(i)]);
  }
  // The count of d orbitals for the closing debug line of the set-up.
  m.ndheavy = nddo ? m.ndheavy : dAtoms;
  return coreSum;
}
