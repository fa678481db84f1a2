// The results of a mechanics job for the front end: the results record, the answers message,
// the per-atom coordinate, gradient and velocity blocks, and the batch export file.
#include "mechanics/mechanics_results.hpp"
#include "mechanics/mech_vibrations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/format.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/terms.hpp"
#include "semiempirical/frame/export.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace mech {

namespace {

// Debug message that carries the total energy and the r.m.s. gradient.
inline constexpr EMD kEmdTotalAndGradient = 0x1040;

// A negative count becomes 0 here, because converted straight to size_t it would turn into a huge
// loop bound and buffer size.
size_t Atoms() { return static_cast<size_t>(e_molinfo.natoms > 0 ? e_molinfo.natoms : 0); }

// Fatal unless v is finite; what names the value.
void RequireFinite(double v, const char *what) {
  // Infinities are refused as well as NaN.
  if (!std::isfinite(v)) _Error(kEmdMechNotFiniteResult, what);
}

// The export file's text, section by section.
void WriteExport(FILE *f) {
  std::fprintf(f, "%s\n", szQuenvaleHeader);
  // Coordinates are written for calculation type 1 only, and the infrared sections below for type
  // 4 only; the energy and dipole sections come out for every type.
  if (ComputeInfo.nCalType == 1) {
    // Every atom "x,y,z," with a comma also after the last one.
    std::string text;
    const MolInfo &m = e_molinfo;
    for (size_t i = 0; i < Atoms(); ++i) {
      for (const double v : {m.x[i], m.y[i], m.z[i]}) {
        AppendReal(text, v);
        text += ',';
      }
    }
    std::fprintf(f, "%s\n", "[coordinates]");
    PrintWithLineBreaks(f, text.c_str());
  }
  std::fprintf(f, "%s\n", "[total-energy]");
  std::fprintf(f, "%lf\n", ComResults.rTotalEnergy);
  std::fprintf(f, "%s\n", "[dipole-moment]");
  std::fprintf(f, "%lf\n", ComResults.rDipoleTotal);
  std::fprintf(f, "%s\n", "[dipole-moment-components]");
  std::fprintf(f, "%lf, %lf, %lf\n", ComResults.rDipoleX, ComResults.rDipoleY, ComResults.rDipoleZ);
  if (ComputeInfo.nCalType == 4) ExportIRSections(f);
  std::fprintf(f, "%s\n", szQuenvaleTrailer);
}

}  // namespace

// The atom loop stops at the shorter of the gradient and the molecule, so with an empty gradient
// only the total energy is checked. The first bad atom ends the check.
void CheckFiniteEnergyAndGradient() {
  RequireFinite(e_results.rTotal, "total energy");
  const size_t n = std::min(gradient.size() / 3, Atoms());
  for (size_t i = 0; i < n; ++i) {
    if (std::isfinite(gradient[3 * i]) && std::isfinite(gradient[3 * i + 1]) && std::isfinite(gradient[3 * i + 2]))
      continue;
    char what[64];
    // Atoms are numbered from 1 in messages, so index 0 is reported as atom 1.
    FormatTo(what, sizeof what, "gradient of atom %ld", static_cast<long>(i + 1));
    _Error(kEmdMechNotFiniteResult, what);
  }
}

// Total, potential and kinetic energy and the temperature are not assigned in the lines below:
// they must already stand in ComResults, and are only checked at the end.
void FillAnswers() {
  if (e_options.fCharges != 0) CalcMolecularDipole();
  ComResultsRecord &r = ComResults;
  const TermEnergies &e = e_results;
  r.rStretchEnergy = e.rStretch;
  r.rBendEnergy = e.rBend;
  r.rTorsionEnergy = e.rTorsion;
  // The record has one van der Waals field, so the 1,4 pairs are added to the others.
  r.rVdwEnergy = e.rVdw + e.rVdw14;
  r.rStretchBendEnergy = e.rStretchBend;
  r.rElectrostaticEnergy = e.rElectrostatic;
  r.rTetherRestraintEnergy = e_restraintEnergy[0];
  r.rStretchRestraintEnergy = e_restraintEnergy[1];
  r.rBendRestraintEnergy = e_restraintEnergy[2];
  r.rTorsionRestraintEnergy = e_restraintEnergy[3];
  r.rRandomSeed = static_cast<double>(ComputeInfo.nRandomSeed);
  // Root-mean-square gradients over the free atoms; 0 when every atom is fixed.
  double axis[3] = {0, 0, 0};
  const size_t n = std::min(gradient.size() / 3, Atoms());
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) axis[c] += gradient[3 * i + c] * gradient[3 * i + c];
  // Each free atom counts three components, and the axis values share this divisor, so their
  // squares add up to the square of the total. With one free atom and gradient (1, 2, 2), dt is 9
  // and count 3: the total is 1.732, X 0.577, Y and Z 1.155.
  const double count = 3.0 * FreeAtoms;
  r.rRmsGradient = FreeAtoms > 0 ? std::sqrt(dt / count) : 0.0;
  r.rRmsGradientX = FreeAtoms > 0 ? std::sqrt(axis[0] / count) : 0.0;
  r.rRmsGradientY = FreeAtoms > 0 ? std::sqrt(axis[1] / count) : 0.0;
  r.rRmsGradientZ = FreeAtoms > 0 ? std::sqrt(axis[2] / count) : 0.0;

  const struct {
    double v;
    const char *what;
  } results[] = {{r.rTotalEnergy, "total energy"},        {r.rPotentialEnergy, "potential energy"},
                 {r.rKineticEnergy, "kinetic energy"},    {r.rStretchEnergy, "stretch energy"},
                 {r.rBendEnergy, "bend energy"},          {r.rTorsionEnergy, "torsion energy"},
                 {r.rVdwEnergy, "van der Waals energy"},  {r.rStretchBendEnergy, "stretch-bend energy"},
                 {r.rElectrostaticEnergy, "electrostatic energy"}, {r.rTemperature, "temperature"},
                 {r.rDipoleTotal, "dipole moment"},       {r.rRmsGradient, "r.m.s. gradient"}};
  // Runs after all fields are filled; the first bad value in table order names the error.
  for (const auto &x : results) RequireFinite(x.v, x.what);
}

void SendAnswers() {
  FillAnswers();
  RefuseNonFiniteResults();
  // Must follow FillAnswers, which computes the r.m.s. gradient logged here.
  if (debug != 0) DebugEmd(kEmdTotalAndGradient, ComResults.rTotalEnergy, ComResults.rRmsGradient);
  unsigned char wire[COM_RESULTS_BYTES];
  // Encoding goes to a separate buffer, so ComResults stays in this machine's own form for later
  // reports.
  EncodeRecord(kComResultsWire, &ComResults, wire, Foreign());
  csend(MSG_DATA, wire, static_cast<int>(COM_RESULTS_BYTES), Host, HostPid);
}

// Works on interleaved copies, so moving atoms beside their neighbours for display never alters
// e_molinfo.
void SendCoords() {
  const MolInfo &m = e_molinfo;
  const size_t n = Atoms();
  std::vector<double> xyz, sent;
  AllocateOr(xyz, 3 * n, kEmdMechMemory);
  for (size_t i = 0; i < n; ++i) {
    xyz[3 * i] = m.x[i];
    xyz[3 * i + 1] = m.y[i];
    xyz[3 * i + 2] = m.z[i];
  }
  if (ComputeInfo.fPeriodicBox != 0) {
    AllocateOr(sent, 3 * n, kEmdMechMemory);
    sent = xyz;
    const double edge[3] = {ComputeInfo.rBoxX, ComputeInfo.rBoxY, ComputeInfo.rBoxZ};
    const double half[3] = {halfBoxX, halfBoxY, halfBoxZ};
    PlaceBesideNeighbours(xyz.data(), sent.data(), n, edge, half, [&](size_t i) -> long long {
      // Neighbour numbers are 1-based, so neighbour 5 gives index 4; -1 marks an atom that does
      // not have exactly one bond.
      return m.nbonds[i] == 1 ? static_cast<long long>(m.neighbour[0][i]) - 1 : -1;
    });
    // After the swap xyz holds the placed atoms, so one send serves both cases.
    xyz.swap(sent);
  }
  SendTripleBlocks(xyz.data(), n, kEmdMechMemory, "coordinates");
}

void SendGradients() {
  const size_t n = Atoms();
  if (gradient.size() >= 3 * n) {
    SendTripleBlocks(gradient.data(), n, kEmdMechTooLarge, "gradient");
    return;
  }
  // Before any gradient pass: zeros for the atoms the gradient does not hold.
  std::vector<double> all;
  AllocateOr(all, 3 * n, kEmdMechTooLarge);
  // Only a gradient shorter than 3 * n gets here, so the copy fits in all.
  std::copy(gradient.begin(), gradient.end(), all.begin());
  SendTripleBlocks(all.data(), n, kEmdMechTooLarge, "gradient");
}

// A null pointer sends no message at all; otherwise the array must hold 3 * natoms doubles.
void SendVelocity(const double *velocities) {
  if (!velocities) return;
  SendTripleBlocks(velocities, Atoms(), kEmdMechTooLarge, "velocities");
}

int ExportFileSz(const char *path) {
  if (!path || !*path) _Error(kEmdExportFile, "", "no path");
  // Comes before the file is created, so refused results do not leave a partly written export.
  RefuseNonFiniteResults();
  FILE *f = CreateExportFile(path);
  try {
    WriteExport(f);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  CloseExportFile(f, path);
  return 1;
}

}  // namespace mech
