#include "eht/eht_plot.hpp"

#include <cmath>
#include <vector>

#include "eht/eht_calc.hpp"
#include "eht/eht_state.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace eht {

namespace {

constexpr const char *kFile = "graph";
// This program's texts of the plot; its message table holds none of them.
constexpr const char *kNoJob = "Cannot produced graph without calculated results.Please repeat with <Calculation> on.";
constexpr const char *kNoType = "Plotting type is not in range.";
constexpr const char *kNoPotential = "Sorry, the electrostatic potential is not available in the Extended-Huckel method.";
constexpr const char *kAlphaRange = "Alpha: Orbital index is out of range.";
constexpr const char *kBetaRange = "Beta: Orbital index is out of range.";
// The ids of the line texts of the grid print-out in this program's table.
constexpr int kPrintShift = -0x200;

[[noreturn]] void Stop(EMD emd, const char *text) {
  szErrorFileGlobal = kFile;
  ErrorPrint(text);
  SetErrorMessage(0);
  _Error(emd);
}

size_t T() { return static_cast<size_t>(TotalOrbitals); }
size_t Points(const PlotPlane &p) { return static_cast<size_t>(p.nHorizontal) * static_cast<size_t>(p.nVerttical); }

void ZeroGrid(const PlotPlane &p, double *grid) {
  for (size_t k = 0; k < Points(p); ++k) grid[k] = 0;
}

// The basis and the results of the job exist and agree with the orbital count.
bool HaveResults() {
  const size_t t = T();
  if (t == 0 || natoms < 1) return false;
  for (size_t n : {mua.size(), mud.size(), cd1.size(), cd2.size(), nc.size(), orbtyp.size(), OwnerAtom.size()})
    if (n < t) return false;
  if (ca.size() < t * t || ptot.size() < t * t || MAOResults->order.size() < t) return false;
  if (datom.size() < 3 * static_cast<size_t>(natoms)) return false;
  for (size_t k = 0; k < t; ++k)
    if (OwnerAtom[k] < 1 || OwnerAtom[k] > natoms) return false;
  return true;
}

// The grid of a density matrix D (T x T, symmetric): sum over mu, nu of f_mu D(mu, nu) f_nu.
void FillDensity(const PlotPlane &plane, const double *D, double *grid) {
  const size_t t = T();
  std::vector<double> f(t);
  std::vector<size_t> live;
  live.reserve(t);
  Walk(plane, grid, [&](const double *pt, int i, int j) {
    live.clear();
    for (size_t k = 0; k < t; ++k) {
      f[k] = EhtBasisValue(plane, k, pt);
      if (f[k] != 0.0) live.push_back(k);
    }
    double s = 0;
    for (size_t a : live) {
      const double *col = D + a * t;
      double row = 0;
      for (size_t b : live) row += col[b] * f[b];
      s += f[a] * row;
    }
    if (debug) {
      FormatTo(debugbuff, sizeof debugbuff, "x=%ld y=%ld Sum=%lf", static_cast<long>(j), static_cast<long>(i), s);
      DebugPrint(debugbuff);
    }
    return s;
  });
}

}  // namespace

double EhtBasisValue(const PlotPlane &plane, size_t k, const double *pt, double tiny) {
  const double *a = &plane.atoms[static_cast<size_t>(OwnerAtom[k] - 1) * 3];
  const double dx = pt[0] - a[0], dy = pt[1] - a[1], dz = pt[2] - a[2];
  const double sign = orbtyp[k] >= 10 ? -1.0 : 1.0;
  const double v1 = phi(nc[k], orbtyp[k], dx, dy, dz, mua[k]);
  if (!(std::fabs(cd2[k]) > tiny)) return sign * v1;
  return sign * (cd1[k] * v1 + cd2[k] * phi(nc[k], orbtyp[k], dx, dy, dz, mud[k]));
}

int EhtFormOrbital(const PlotPlane &plane, int fSquare, double *grid) {
  const QuantumInfoRecord &q = QuantumInfo;
  const long long t = TotalOrbitals;
  ZeroGrid(plane, grid);
  // The highest occupied orbital of the set: NumOpenShell is the bound of the occupied orbitals,
  // NumClosedShell that of the doubly occupied ones.
  const bool beta = q.fBetaOrbital != 0;
  const long long h = beta ? NumClosedShell : NumOpenShell;
  long long o = t + 1;
  if (q.nOffsetType == 0) o = h + 1 + q.nOffset;
  else if (q.nOffsetType == 1) o = h - q.nOffset;
  else if (q.nOffsetType == 2) o = q.nOffset;
  if (o < 1 || o > t) {
    if (RingNode == 0) WarningPrint(beta ? kBetaRange : kAlphaRange);
    return 0;
  }
  const int32_t c = MAOResults->order[static_cast<size_t>(o - 1)];
  if (c < 0 || c >= t) return 0;
  const double *v = &ca[static_cast<size_t>(c) * T()];
  if (debug) {
    FormatTo(debugbuff, sizeof debugbuff, "orbital=%ld column=%ld  eigenvector", static_cast<long>(c + 1),
             static_cast<long>(c + 1));
    DebugPrint(debugbuff);
  }
  Walk(plane, grid, [&](const double *pt, int, int) {
    double s = 0;
    for (size_t k = 0; k < T(); ++k)
      if (std::fabs(v[k]) > 1e-5) s += v[k] * EhtBasisValue(plane, k, pt, 1e-9);
    return fSquare ? s * s : s;
  });
  SumGrid(grid);
  return 0;
}

int EhtFormRho(const PlotPlane &plane, double *grid) {
  FillDensity(plane, ptot.data(), grid);
  SumGrid(grid);
  return 0;
}

int EhtFormSpinRho(const PlotPlane &plane, double *grid) {
  ZeroGrid(plane, grid);
  // Restricted always: the open-shell orbitals (by position, after the doubly occupied ones)
  // carry the spin, each with the open-shell occupancy; a degenerate level shares it equally, as
  // it shares its electrons.
  const double occ = molorb->rOpenShellOccupancy;
  if (QuantumInfo.nMultiplicity <= 1 || NumOpenShell <= NumClosedShell || occ == 0.0) return 0;
  const size_t t = T();
  std::vector<double> D, spin;
  AllocateOr(D, t * t, kOutOfMemoryEmd);
  AllocateOr(spin, t, kOutOfMemoryEmd);
  for (int32_t k = NumClosedShell; k < NumOpenShell && k < TotalOrbitals; ++k) spin[static_cast<size_t>(k)] = occ;
  ShareDegenerateLevels(spin, false);
  for (size_t k = 0; k < t; ++k) {
    if (spin[k] == 0.0) continue;
    const double *c = &ca[static_cast<size_t>(MAOResults->order[k]) * t];
    for (size_t j = 0; j < t; ++j)
      for (size_t i = 0; i < t; ++i) D[i + j * t] += spin[k] * c[i] * c[j];
  }
  FillDensity(plane, D.data(), grid);
  SumGrid(grid);
  return 0;
}

int EhtFormPotential(const PlotPlane &plane, double *grid) {
  if (RingNode == 0) WarningPrint(kNoPotential);
  ZeroGrid(plane, grid);
  return 0;
}

int SendEhtGraph() {
  const QuantumInfoRecord &q = QuantumInfo;
  if (fPrevious == 0 || !HaveResults()) {
    if (RingNode != 0) return 0;
    Stop(kEmdGraphNoJob, kNoJob);
  }
  if (q.nOrbitalType < 0 || q.nOrbitalType > 4) Stop(kEmdGraphType, kNoType);
  CheckPlotSettings();

  // The plane in bohr (the settings were converted on receipt, the coordinates by the set-up).
  PlotPlane plane;
  plane.nHorizontal = q.nHorizontal;
  plane.nVerttical = q.nVerttical;
  AllocateOr(plane.atoms, 3 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  for (size_t k = 0; k < plane.atoms.size(); ++k) plane.atoms[k] = datom[k];
  plane.O[0] = q.X0, plane.O[1] = q.Y0;
  plane.H[0] = q.XH, plane.H[1] = q.YH, plane.H[2] = q.ZH;
  plane.V[0] = q.XV, plane.V[1] = q.YV, plane.V[2] = q.ZV;

  std::vector<double> grid;
  std::vector<unsigned char> wire;
  AllocateOr(grid, Points(plane), kOutOfMemoryEmd);
  // The blocks go in the wire's own byte order, whatever the front end's probe said.
  auto send = [&]() { SendPlotGrid(plane, grid.data(), wire, false, kPrintShift); };
  for (int32_t k = 1; k <= q.nContours; ++k) {
    plane.O[2] = q.Z0 + static_cast<double>(k - 1) * q.XH;
    switch (q.nOrbitalType) {
      case 0: EhtFormPotential(plane, grid.data()); break;
      case 1: EhtFormRho(plane, grid.data()); break;
      case 2: EhtFormOrbital(plane, 0, grid.data()); break;
      case 3: EhtFormOrbital(plane, 1, grid.data()); break;
      default: EhtFormSpinRho(plane, grid.data()); break;
    }
    send();
    if (q.nOrbitalType == 0) {
      EhtFormRho(plane, grid.data());
      send();
    }
  }
  return 0;
}

}  // namespace eht
