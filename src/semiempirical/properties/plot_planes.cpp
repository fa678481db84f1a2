/*
 * Computes values on planes of points around the molecule and sends them to the host:
 * electrostatic potential, total density, an orbital or its square, or spin density. SendGraph
 * drives it: it checks that a finished job left usable arrays, validates the settings, copies the
 * coordinates in bohr into a PlotPlane, then fills and sends one plane after another. The grid
 * builders read the job's global matrices and pass Walk a function that returns the value at a
 * point. The densities and the electronic part of the potential use the one-centre blocks of the
 * density matrix, so the checks in HaveResults must come before any of them.
 */
#include "semiempirical/properties/plot_planes.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "lib/commun/common/wire.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/numeric.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/rotation.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

constexpr const char *kFile = "graph";
constexpr double kBohrPerAngstrom = 1.889725985;

// Local-frame l and signed m of the orbital at position a of an atom.
constexpr int lc[9] = {0, 1, 1, 1, 2, 2, 2, 2, 2};
// The position in this list matters to formpotential: a negative m directly follows its positive
// partner, so the entry one place earlier has the same l and |m|.
constexpr int mc[9] = {0, 1, -1, 0, 0, 1, -1, 2, -2};

template <class... A>
void Debug(const char *fmt, const A &...a) {
  // debugbuff is a shared buffer, so its text is overwritten by the next formatted message.
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  DebugPrint(debugbuff);
}
template <class... A>
void LogLine(const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  LogPrint(debugbuff);
}

// Ends the plot with a text of its own (the id says the plot settings are out of range).
template <class... A>
[[noreturn]] void Refuse(EMD emd, const char *fmt, const A &...a) {
  // The formatted text is printed before _Error ends the plot, because nothing after that call
  // runs.
  szErrorFileGlobal = kFile;
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  ErrorPrint(debugbuff);
  SetErrorMessage(0);
  _Error(emd);
}

// Widened before multiplying, so the product is not formed in int.
size_t Points(const PlotPlane &p) { return static_cast<size_t>(p.nHorizontal) * static_cast<size_t>(p.nVerttical); }
size_t T() { return static_cast<size_t>(TotalOrbitals); }

// One atom of the density sums: its orbital block (0-based first orbital, count) and centre.
struct BlockAtom {
  // centre points into plane.atoms, so a block is valid only while that vector is neither resized
  // nor destroyed.
  int first = 0, count = 0, slot = 0;  // slot: atnum - 1
  const double *centre = nullptr;
};

// The atoms with orbitals of the task, positions iatbegin .. iatend, with their orbital blocks.
std::vector<BlockAtom> TaskBlocks(const PlotPlane &plane) {
  std::vector<BlockAtom> out;
  const OrbitalMap &m = *molorb;
  // Positions and atom numbers are 1-based. A position beyond the index arrays ends the scan,
  // since later ones would be beyond them too, while an unusable atom or orbital range is merely
  // passed over. A start below 1 yields an empty list.
  for (int32_t pos = task->iatbegin; pos >= 1 && pos <= task->iatend; ++pos) {
    const size_t p = static_cast<size_t>(pos - 1);
    if (p >= task->indexreal.size() || p >= m.icolb.size() || p >= m.icole.size()) break;
    const int32_t a = task->indexreal[p];
    if (a < 1 || a > natoms || static_cast<size_t>(a) * 3 > plane.atoms.size()) continue;
    if (atom[static_cast<size_t>(a - 1)].atnum < 1) continue;
    const int32_t b = m.icolb[p], e = m.icole[p];
    if (b < 1 || e < b || e > TotalOrbitals) continue;
    BlockAtom x;
    // With first column 5 and last column 8 the block gets first = 4 and count = 4, an s and p
    // shell.
    x.first = b - 1;
    x.count = e - b + 1;
    x.slot = atom[static_cast<size_t>(a - 1)].atnum - 1;
    x.centre = &plane.atoms[static_cast<size_t>(a - 1) * 3];
    out.push_back(x);
  }
  return out;
}

// Value of basis orbital k with its contraction: the first exponent alone when the second
// coefficient is below `tiny`, else cd1 phi(mua) + cd2 phi(mud).
double Contracted(const PlotPlane &plane, size_t k, const double *pt, double tiny) {
  // OwnerAtom is used unchecked here because this runs for each orbital at each point; HaveResults
  // has verified that the owners lie in 1 .. natoms.
  const double *a = &plane.atoms[static_cast<size_t>(OwnerAtom[k] - 1) * 3];
  const double dx = pt[0] - a[0], dy = pt[1] - a[1], dz = pt[2] - a[2];
  const double v1 = phi(nc[k], orbtyp[k], dx, dy, dz, mua[k]);
  // In this case cd1 is not applied: a function with one exponent counts as already normalised.
  // The negated test also sends a NaN coefficient this way.
  if (!(std::fabs(cd2[k]) > tiny)) return v1;
  return cd1[k] * v1 + cd2[k] * phi(nc[k], orbtyp[k], dx, dy, dz, mud[k]);
}

// sum over the one-centre blocks of f_a D[a; b] f_b, with the orbital values f of every orbital.
double OneCentreSum(const std::vector<BlockAtom> &blocks, const double *f, const double *D) {
  // D is a full T by T matrix addressed with the stride of the whole basis, even though elements
  // between different atoms are never read.
  const size_t t = T();
  double s = 0;
  for (const BlockAtom &b : blocks)
    for (int x = 0; x < b.count; ++x) {
      const size_t i = static_cast<size_t>(b.first + x);
      double row = 0;
      for (int y = 0; y < b.count; ++y) {
        const size_t j = static_cast<size_t>(b.first + y);
        row += D[i * t + j] * f[j];
      }
      s += f[i] * row;
    }
  return s;
}

// A grid of a density matrix D over the one-centre blocks.
void FillDensity(const PlotPlane &plane, double *grid, const double *D) {
  const std::vector<BlockAtom> blocks = TaskBlocks(plane);
  std::vector<double> f(T());
  Walk(plane, grid, [&](const double *pt, int i, int j) {
    // Orbital values are formed once per point and then shared by all the blocks, so the
    // exponentials are not repeated for each matrix element.
    for (size_t k = 0; k < f.size(); ++k) f[k] = Contracted(plane, k, pt, 0.0);
    const double v = OneCentreSum(blocks, f.data(), D);
    if (debug) Debug("x=%ld y=%ld Sum=%lf", j, i, v);
    return v;
  });
}

void ZeroGrid(const PlotPlane &p, double *grid) {
  const size_t n = Points(p);
  for (size_t k = 0; k < n; ++k) grid[k] = 0;
}

void HeaderLines(void (*sink)(const char *)) {
  const QuantumInfoRecord &q = QuantumInfo;
  auto line = [&](const char *fmt, auto... a) {
    FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
    sink(debugbuff);
  };
  line("Type of graph = %ld", q.nOrbitalType);
  line("Type Offset = %ld", q.nOffsetType);
  line("Vertical Point = %ld and Horizontal Points = %ld", q.nVerttical, q.nHorizontal);
  line("rX0 = %lf rXV = %lf rXH = %lf", q.X0, q.XV, q.XH);
  line("rY0 = %lf rYV = %lf rYH = %lf", q.Y0, q.YV, q.YH);
  line("rZ0 = %lf rZV = %lf rZH = %lf", q.Z0, q.ZV, q.ZH);
}

double Factorial(int n) {
  // Held as a double because the 14! needed for n = 7 does not fit a 32-bit integer.
  double f = 1;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

}  // namespace

// Value of a normalised real Slater orbital at the offset (dx, dy, dz) from its centre, with t
// choosing the angular form: 1 s, 2 to 4 p, 5 to 9 d, 10 to 16 f. For n = 1, C is 8 / 2! / (4 pi)
// = 1 / pi, which gives sqrt(zeta^3 / pi) exp(-zeta r). Unknown n or t gives 0.
double phi(int n, int t, double dx, double dy, double dz, double zeta) {
  if (n < 1 || n > 7) return 0;
  if (n == 1) t = 1;
  // Highest l accepted for each n. It stays below n throughout, so the power n - 1 - l further
  // down is never negative and the value at the nucleus stays finite.
  const int lmax = n == 2 ? 1 : n == 3 ? 2 : (n == 4 || n == 5) ? 3 : n == 6 ? 2 : 1;
  const double pi = 3.14159265358979323846;
  const double x2 = dx * dx, y2 = dy * dy, z2 = dz * dz, r2 = x2 + y2 + z2;
  int l;
  double w, a;
  switch (t) {
    case 1: l = 0, w = 1, a = 1 / (4 * pi); break;
    case 2: l = 1, w = dx, a = 3 / (4 * pi); break;
    case 3: l = 1, w = dy, a = 3 / (4 * pi); break;
    case 4: l = 1, w = dz, a = 3 / (4 * pi); break;
    case 5: l = 2, w = 3 * z2 - r2, a = 5 / (16 * pi); break;
    case 6: l = 2, w = dx * dz, a = 15 / (4 * pi); break;
    case 7: l = 2, w = dy * dz, a = 15 / (4 * pi); break;
    case 8: l = 2, w = x2 - y2, a = 15 / (16 * pi); break;
    case 9: l = 2, w = dx * dy, a = 15 / (4 * pi); break;
    // The signs of the f forms are part of the basis convention. This one is negative on the
    // positive z axis, where 3 r^2 - 5 z^2 is -2 z^2; flipping it would change how its coefficient
    // combines with the others.
    case 10: l = 3, w = dz * (3 * r2 - 5 * z2), a = 7 / (16 * pi); break;
    case 11: l = 3, w = dx * (r2 - 5 * z2), a = 21 / (32 * pi); break;
    case 12: l = 3, w = dy * (r2 - 5 * z2), a = 21 / (32 * pi); break;
    case 13: l = 3, w = dx * dy * dz, a = 105 / (4 * pi); break;
    case 14: l = 3, w = dz * (x2 - y2), a = 105 / (16 * pi); break;
    case 15: l = 3, w = dx * (x2 - 3 * y2), a = 35 / (32 * pi); break;
    case 16: l = 3, w = dy * (y2 - 3 * x2), a = 35 / (32 * pi); break;
    default: return 0;
  }
  if (l > lmax) return 0;
  const double r = std::sqrt(r2);
  const double C = std::ldexp(1.0, 2 * n + 1) / Factorial(2 * n) * a;
  // w already contains r^l, so multiplying by r^(n-1-l) restores the radial factor r^(n-1).
  return std::sqrt(C * powi(zeta, 2 * n + 1)) * powi(r, n - 1 - l) * w * std::exp(-zeta * r);
}

// Checked form for one orbital and one exponent, taking an absolute point in bohr. Contraction is
// not applied, and an orbital without a usable owner gives 0.
double phi(const PlotPlane &plane, int k, double x, double y, double z, double zeta) {
  if (k < 0 || static_cast<size_t>(k) >= T() || static_cast<size_t>(k) >= OwnerAtom.size()) return 0;
  const int32_t owner = OwnerAtom[static_cast<size_t>(k)];
  if (owner < 1 || static_cast<size_t>(owner) * 3 > plane.atoms.size()) return 0;
  const double *a = &plane.atoms[static_cast<size_t>(owner - 1) * 3];
  return phi(nc[static_cast<size_t>(k)], orbtyp[static_cast<size_t>(k)], x - a[0], y - a[1], z - a[2], zeta);
}

void SumGrid(double *) {}

// Prints the plane in strips of six columns, all rows of one strip before the next. A width of 14
// gives columns 0 to 5, 6 to 11, and then 12 and 13 with the two-value message. idShift moves all
// the message numbers together.
void PrintGrid(const double *grid, int nHorizontal, int nVerttical, int idShift) {
  auto id = [idShift](int base) { return static_cast<EMD>(base + idShift); };
  const EMD kTail[6] = {0, id(0x3390), id(0x33a0), id(0x33b0), id(0x33c0), id(0x33d0)};
  const size_t w = static_cast<size_t>(nHorizontal);
  const int full = nHorizontal / 6, q = nHorizontal % 6;
  for (int b = 0; b < full; ++b)
    for (int i = 0; i < nVerttical; ++i) {
      const double *r = grid + static_cast<size_t>(i) * w + static_cast<size_t>(6 * b);
      Log(id(0x33e0), r[0], r[1], r[2], r[3], r[4], r[5]);
    }
  if (q == 0) return;
  for (int i = 0; i < nVerttical; ++i) {
    const double *r = grid + static_cast<size_t>(i) * w + static_cast<size_t>(6 * full);
    switch (q) {
      case 1: Log(kTail[1], r[0]); break;
      case 2: Log(kTail[2], r[0], r[1]); break;
      case 3: Log(kTail[3], r[0], r[1], r[2]); break;
      case 4: Log(kTail[4], r[0], r[1], r[2], r[3]); break;
      default: Log(kTail[5], r[0], r[1], r[2], r[3], r[4]); break;
    }
  }
}

// Fills the grid with one molecular orbital, or its square when fSquare is set. The setting is
// resolved to an orbital number, then through the order table to a column of the coefficient
// matrix. The function returns 0 in every case; an orbital that cannot be plotted leaves a zero
// grid.
int formorbital(const PlotPlane &plane, int fSquare, double *grid, int fReport) {
  const QuantumInfoRecord &q = QuantumInfo;
  const int method = extra->method;
  const int t = TotalOrbitals;
  const OrbitalResults &res = *MAOResults;
  if (debug) {
    for (int o = 0; o < t && static_cast<size_t>(o) < res.eigenvalues.size() && static_cast<size_t>(o) < res.order.size();
         ++o)
      LogLine("Orbital = %ld Eigenvalue = %lf Orbmap = %ld", o + 1, res.eigenvalues[static_cast<size_t>(o)],
              res.order[static_cast<size_t>(o)]);
    DebugPrint("Eigenvectors in formorbital");
    if (ca.size() >= T() * T()) PrintMatrix(ca.data(), t, LocalOrbitals);
    HeaderLines(LogPrint);
  }
  // Cleared before any choice is made, because the early returns below leave the grid as it is.
  ZeroGrid(plane, grid);

  // The highest occupied orbital h of the chosen set and the base b of its entries; h < 0 when
  // the wave function's kind defines none.
  const bool beta = q.fBetaOrbital != 0;
  // b shifts the lookup into the second half of the order, eigenvalue and occupancy lists, where
  // the beta orbitals follow the t alpha ones.
  int h = -1, b = 0;
  if (!beta) {
    if (method == 0) {
      h = NumOpenShell;
    } else if (q.nCIMethod == 2) {
      // Occupancies may be fractional here, so the leading run of orbitals with at least 0.5
      // electrons is counted as occupied. Occupancies 2.0, 1.3, 0.7, 0.1 give h = 3.
      h = 0;
      while (h < t && static_cast<size_t>(h) < res.occupancies.size() && res.occupancies[static_cast<size_t>(h)] >= 0.5)
        ++h;
    } else if (q.nHFMethod == 0) {
      h = NumOpenShell;
    } else if (q.nHFMethod == 1) {
      h = NumAlphaElecs;
    }
  } else if (method == 0 || q.nHFMethod == 0) {
    h = NumClosedShell;
  } else if (q.nHFMethod == 1) {
    h = NumBetaElecs;
    b = t;
  }
  // Orbital number, 1-based; anything outside 1 .. TotalOrbitals is out of range. The offset
  // arithmetic is done wide so that no offset overflows.
  long long o = static_cast<long long>(t) + 1;
  if (h >= 0) {
    // Type 0 counts upward from the lowest empty orbital, type 1 downward from the highest
    // occupied one, and type 2 is an absolute number. With h = 4, type 0 and offset 0 give orbital
    // 5, type 1 and offset 1 give orbital 3. Any other type keeps o at t + 1 and is rejected
    // below.
    if (q.nOffsetType == 0) o = static_cast<long long>(h) + 1 + q.nOffset;
    else if (q.nOffsetType == 1) o = static_cast<long long>(h) - q.nOffset;
    else if (q.nOffsetType == 2) o = q.nOffset;
  }
  if (o < 1 || o > t) {
    if (RingNode == 0) Warning(beta ? kEmdBetaOrbitalRange : kEmdAlphaOrbitalRange);
    return 0;
  }
  const size_t pos = static_cast<size_t>(b + o - 1);
  if (fReport && RingNode == 0) {
    if (q.nCIMethod == 2 && pos < res.occupancies.size())
      Status(0x2023, static_cast<int32_t>(o), res.occupancies[pos]);
    else if (pos < res.eigenvalues.size())
      Status(beta ? 0x2022 : 0x2021, static_cast<int32_t>(o), res.eigenvalues[pos]);
  }
  if (pos >= res.order.size()) return 0;
  // The order table holds 0-based columns within the orbital set itself, so the shift b is not
  // added again when cb is read.
  const int32_t c = res.order[pos] + 1;
  const int32_t indexm = myjob->indexm > 0 ? myjob->indexm : 1;
  // A column outside the range of this job share, indexm .. indexm + m - 1, contributes nothing
  // and the grid stays zero.
  if (c < indexm || c > indexm + myjob->m - 1 || c > t) {
    SumGrid(grid);
    return 0;
  }
  // The chosen eigenvector.
  std::vector<double> v(T(), 0.0);
  const std::vector<double> *C = nullptr;
  if (!beta || q.nHFMethod == 0) C = &ca;
  else if (q.nHFMethod == 1) C = &cb;
  const size_t col = static_cast<size_t>(c - indexm);
  // Each eigenvector is stored as T consecutive values, so the start is col * T. If the matrix is
  // too small, v stays zero and so does the grid.
  if (C && C->size() >= (col + 1) * T())
    for (size_t k = 0; k < T(); ++k) v[k] = (*C)[col * T() + k];
  if (debug) {
    Debug("orbital=%ld column=%ld  eigenvector", c, c - indexm + 1);
    for (size_t k = 0; k < T(); ++k) Debug("%ld %lf", static_cast<long>(k), v[k]);
  }
  Walk(plane, grid, [&](const double *pt, int, int) {
    double s = 0;
    // Negligible coefficients are skipped before the costly evaluation of their basis functions.
    for (size_t k = 0; k < v.size(); ++k)
      if (std::fabs(v[k]) > 1e-5) s += v[k] * Contracted(plane, k, pt, 1e-9);
    return fSquare ? s * s : s;
  });
  SumGrid(grid);
  return 0;
}

// Total electron density from ptot. A matrix smaller than expected gives a zero plane, so the
// sender still has a complete grid.
int formrho(const PlotPlane &plane, double *grid) {
  if (ptot.size() < static_cast<size_t>(LocalOrbitals) * T()) {
    ZeroGrid(plane, grid);
    return 0;
  }
  FillDensity(plane, grid, ptot.data());
  SumGrid(grid);
  return 0;
}

// Builds the density matrix of the singly occupied orbitals, the sum of c c^T times their
// occupancy. vectors need not be in energy order: sorted supplies the energy window and energies
// says which vectors lie in it.
void FormSpinDensity(const double *energies, const double *sorted, const double *vectors, int nSingle, int nDouble,
                     int stride, std::vector<double> &out) {
  const int t = TotalOrbitals;
  if (debug) Debug("nDouble = %ld, nSingle = %ld", nDouble, nSingle);
  AllocateOr(out, T() * T(), kOutOfMemoryEmd);
  if (nDouble < 0 || nDouble >= t || nSingle <= 0 || nSingle > t) return;
  // Positions nDouble + 1 to nSingle of the sorted list are the open shell, so nSingle counts the
  // doubly occupied orbitals as well. With nDouble = 4 and nSingle = 5 both limits are sorted[4],
  // and the fifth orbital is selected. When the two counts are equal, lo normally exceeds hi and
  // nothing is added.
  const double lo = sorted[nDouble], hi = sorted[nSingle - 1];
  const size_t s = static_cast<size_t>(stride);
  for (int i = 0; i < t; ++i) {
    // Both ends are inclusive and compared exactly, which works because the limits are copies of
    // these same energies. An orbital degenerate with a limit is included too.
    if (!(energies[i] >= lo && energies[i] <= hi)) continue;
    const double *c = vectors + static_cast<size_t>(i) * s;
    for (size_t j = 0; j < T(); ++j)
      for (size_t k = 0; k < T(); ++k) out[j * T() + k] += c[j] * c[k];
  }
  const double occ = molorb->rOpenShellOccupancy;
  // The restricted open-shell occupancy scales the whole matrix; for one electron per orbital the
  // multiplication is skipped.
  if (std::fabs(occ - 1) > 0.0001)
    for (double &x : out) x *= occ;
  if (debug) {
    DebugPrint("Spin Density Matrix in FormSpinDensity");
    PrintMatrix(out.data(), t, LocalOrbitals);
  }
}

// Picks the spin density by the kind of wave function: none for a restricted singlet, pb directly
// for the CI of kind 2, the open-shell orbitals for other restricted cases, and alpha minus beta
// for unrestricted ones. A missing matrix or another kind leaves the grid zero.
int formspinrho(const PlotPlane &plane, double *grid) {
  const QuantumInfoRecord &q = QuantumInfo;
  ZeroGrid(plane, grid);
  const size_t tt = T() * T();
  std::vector<double> D;
  if (q.nHFMethod == 0) {
    if (q.nMultiplicity == 1) return 0;
    if (q.nCIMethod == 2) {
      if (pb.size() < tt) return 0;
      D.assign(pb.begin(), pb.begin() + static_cast<std::ptrdiff_t>(tt));
    } else {
      if (ca.size() < tt || eigena.size() < T() || seigena.size() < T()) return 0;
      FormSpinDensity(eigena.data(), seigena.data(), ca.data(), NumOpenShell, NumClosedShell, TotalOrbitals, D);
    }
  } else if (q.nHFMethod == 1) {
    if (pa.size() < tt || pb.size() < tt) return 0;
    AllocateOr(D, tt, kOutOfMemoryEmd);
    // Where beta electrons outweigh alpha the difference is negative, so this plot can show both
    // signs.
    for (size_t k = 0; k < tt; ++k) D[k] = pa[k] - pb[k];
  } else {
    return 0;
  }
  FillDensity(plane, grid, D.data());
  SumGrid(grid);
  return 0;
}

namespace {

// Coefficient tables of the potential integrals of every (na, la, nb, lb, |m|) that the job's
// atoms need, formed once per plot.
class EspTables {
 public:
  // Forms a table on first request and reuses it afterwards. The reference points into a growing
  // vector, so a later Get may invalidate it; finish with one table before asking for the next.
  // The quantum numbers must be in range, since the key is not checked.
  const EspPolynomial &Get(int na, int la, int nb, int lb, int absm) {
    const size_t key = Key(na, la, nb, lb, absm);
    // The -1 marks a table not yet formed. The size equals the number of keys: (7, 2, 7, 2, 2)
    // maps to 1322, the last of 1323.
    if (index_.empty()) index_.assign(7 * 3 * 7 * 3 * 3, -1);
    if (index_[key] < 0) {
      index_[key] = static_cast<int>(tables_.size());
      tables_.push_back(MakeEspPolynomial(na, la, nb, lb, absm));
    }
    return tables_[static_cast<size_t>(index_[key])];
  }
  static bool Covered(int n, int l) { return n >= 1 && n <= 7 && l >= 0 && l <= 2; }

 private:
  static size_t Key(int na, int la, int nb, int lb, int absm) {
    return static_cast<size_t>((((na - 1) * 3 + la) * 7 + (nb - 1)) * 3 + lb) * 3 + static_cast<size_t>(absm);
  }
  std::vector<int> index_;
  std::vector<EspPolynomial> tables_;
};

// The potential integral of orbitals a and b (global numbers) with their contractions.
double PairIntegral(EspTables &tables, size_t ga, int la, size_t gb, int lb, int absm, double R, double *res,
                    double *work) {
  // The angular table depends on n, l and |m| alone, so the same one serves all the exponent pairs
  // below.
  const EspPolynomial &p = tables.Get(nc[ga], la, nc[gb], lb, absm);
  if (!p.valid) return 0;
  // An orbital without a second coefficient counts as a single function of weight 1, as in
  // Contracted. Two contracted orbitals need four integrals, two plain ones need one.
  const bool da = cd2[ga] != 0, db = cd2[gb] != 0;
  const double c1a = da ? cd1[ga] : 1, c1b = db ? cd1[gb] : 1;
  double v = c1a * c1b * EspValue(p, R, mua[ga], mua[gb], res, work);
  if (da) v += cd2[ga] * c1b * EspValue(p, R, mud[ga], mua[gb], res, work);
  if (db) v += c1a * cd2[gb] * EspValue(p, R, mua[ga], mud[gb], res, work);
  if (da && db) v += cd2[ga] * cd2[gb] * EspValue(p, R, mud[ga], mud[gb], res, work);
  return v;
}

}  // namespace

// Potential felt by a unit positive charge, in atomic units: the core charge of each atom over its
// distance, less the attraction of the electrons in its one-centre density block. The integrals
// are formed in a frame with z along the atom-to-point line and then turned into the molecular
// axes, where they are contracted with ptot.
int formpotential(const PlotPlane &plane, double *grid) {
  if (debug && RingNode == 0) HeaderLines(LogPrint);
  if (extra->method == 0) {
    Warning(kEmdGraphNoEsp);
    ZeroGrid(plane, grid);
    return 0;
  }
  const std::vector<BlockAtom> blocks = TaskBlocks(plane);
  const size_t t = T();
  const bool densityOk = ptot.size() >= static_cast<size_t>(LocalOrbitals) * t;
  // Net charge of each atom (core charge less its one-centre population): what the atom is seen
  // as beyond the reach of the integrals.
  std::vector<double> net(blocks.size(), 0.0);
  for (size_t A = 0; A < blocks.size(); ++A) {
    const BlockAtom &b = blocks[A];
    double pop = 0;
    // Stepping by t + 1 walks down the diagonal of the matrix, so pop is the number of electrons
    // on the atom. Without a density matrix the atom keeps its bare core charge.
    if (densityOk)
      for (int x = 0; x < b.count; ++x) pop += ptot[static_cast<size_t>(b.first + x) * (t + 1)];
    net[A] = com_core[b.slot] - pop;
  }
  EspTables tables;
  double res[20], work[20], Tm[81], L[81], X[81];
  Walk(plane, grid, [&](const double *pt, int i, int j) {
    double V = 0;
    for (size_t A = 0; A < blocks.size(); ++A) {
      const BlockAtom &b = blocks[A];
      const double d[3] = {pt[0] - b.centre[0], pt[1] - b.centre[1], pt[2] - b.centre[2]};
      const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // This close to a nucleus core / R blows up, so the atom is left out of the sum at this
      // point.
      if (R < 0.001) continue;
      // Far away the electron cloud acts like a point charge, so the net charge replaces the core
      // term and all the integrals.
      if (R > 100) {
        V += net[A] / R;
        continue;
      }
      V += com_core[b.slot] / R;
      if (!densityOk) continue;
      const int nA = b.count;  // 1, 4 or 9: atoms with f shells are refused before the plot
      for (int x = 0; x < nA * nA; ++x) L[x] = 0;
      for (int a = 0; a < nA; ++a)
        for (int c = 0; c < nA; ++c) {
          // Rotation about the local z axis makes integrals between unequal m vanish, so those
          // entries keep their zeros.
          if (mc[a] != mc[c]) continue;
          if (mc[a] < 0) {
            // Reuses the value of the +|m| pair one row and one column earlier, which the
            // ascending loops have already filled. Entry (6, 2), both with m = -1, copies entry
            // (5, 1).
            L[a * nA + c] = L[(a - 1) * nA + (c - 1)];
            continue;
          }
          L[a * nA + c] = PairIntegral(tables, static_cast<size_t>(b.first + a), lc[a], static_cast<size_t>(b.first + c),
                                       lc[c], std::abs(mc[a]), R, res, work);
        }
      if (debug) {
        DebugPrint("ESP Integrals in Atomic Basis");
        PrintMatrix(L, nA, nA);
      }
      // Unit vector from the atom to the point, the local z axis of the integrals.
      const double u[3] = {d[0] / R, d[1] / R, d[2] / R};
      // The highest l follows from the last orbital of the block: 0 for one orbital, 1 for four, 2
      // for nine. Tm keeps a row length of 9 whatever nA is, while L and X are packed with nA.
      harmtr(u, Tm, lc[nA - 1]);
      // X(d, h) = sum_a T(a, h) L(d, a); M(d, h) = sum_a T(a, d) X(a, h).
      for (int r = 0; r < nA; ++r)
        for (int h = 0; h < nA; ++h) {
          double s = 0;
          for (int a = 0; a < nA; ++a) s += Tm[9 * a + h] * L[r * nA + a];
          X[r * nA + h] = s;
        }
      double e = 0;
      for (int r = 0; r < nA; ++r)
        for (int h = 0; h < nA; ++h) {
          double m = 0;
          for (int a = 0; a < nA; ++a) m += Tm[9 * a + r] * X[a * nA + h];
          // Sums the integrals against the density over the full square block, so each
          // off-diagonal pair enters twice, as the density matrix requires.
          e += m * ptot[static_cast<size_t>(b.first + r) * t + static_cast<size_t>(b.first + h)];
        }
      // Subtracted because electrons are negative while the core term was added as positive.
      V -= e;
      if (debug)
        Debug("x=%ld y=%ld xv=%lf yv=%lf zv=%lf atom=%ld r=%lf Sum=%lf", j, i, pt[0], pt[1], pt[2],
              static_cast<long>(A + 1), R, V);
    }
    if (debug) LogLine("x = %3d  y = %3d  (xv = %10.6f yv = %10.6f zv = %10.6f)    Sum = %10.6f", j, i, pt[0], pt[1], pt[2], V);
    return V;
  });
  SumGrid(grid);
  return 0;
}

// Validates the settings before any memory is sized from them or any plane is sent. Sides are
// tested one by one first, then their product in 64 bits, so a large pair of sides cannot wrap
// round and pass.
void CheckPlotSettings() {
  const QuantumInfoRecord &q = QuantumInfo;
  if (q.nOrbitalType < 0 || q.nOrbitalType > 4) {
    szErrorFileGlobal = kFile;
    _Error(kEmdGraphType);
  }
  if (q.nHorizontal < 1 || q.nHorizontal > kPlotMaxSide || q.nVerttical < 1 || q.nVerttical > kPlotMaxSide ||
      static_cast<int64_t>(q.nHorizontal) * q.nVerttical > kPlotMaxPlanePoints)
    Refuse(kEmdGraphType, "The plot grid of %ld x %ld points is not in range (1 to %ld points a side, at most %ld points a plane).",
           q.nHorizontal, q.nVerttical, kPlotMaxSide, static_cast<long>(kPlotMaxPlanePoints));
  // Bounds the number of planes as well as the points of the whole plot, because a plane of
  // allowed size may still be repeated too often.
  if (q.nContours < 1 || q.nContours > kPlotMaxPlanes ||
      static_cast<int64_t>(q.nHorizontal) * q.nVerttical * q.nContours > kPlotMaxPoints)
    Refuse(kEmdGraphType, "The number of plot planes (%ld) is not in range (1 to %ld, at most %ld points in all).", q.nContours,
           kPlotMaxPlanes, static_cast<long>(kPlotMaxPoints));
  for (double v : {q.X0, q.Y0, q.Z0, q.XH, q.YH, q.ZH, q.XV, q.YV, q.ZV})
    if (!std::isfinite(v) || std::fabs(v) > kPlotMaxCoordinate)
      Refuse(kEmdGraphType, "The plot origin and steps must be finite numbers of at most %g bohr.", kPlotMaxCoordinate);
  // SendGraph places its last plane at this height. Checking it suffices for the planes between,
  // since the height changes linearly from Z0.
  const double zTop = q.Z0 + static_cast<double>(q.nContours - 1) * q.XH;
  if (!std::isfinite(zTop) || std::fabs(zTop) > kPlotMaxCoordinate)
    Refuse(kEmdGraphType, "The plot origin and steps must be finite numbers of at most %g bohr.", kPlotMaxCoordinate);
}

void SendPlotGrid(const PlotPlane &plane, const double *grid, std::vector<unsigned char> &wire, bool foreign,
                  int idShift) {
  const size_t n = Points(plane);
  if (debug) {
    DebugPrint("Grid Matrix");
    PrintGrid(grid, plane.nHorizontal, plane.nVerttical, idShift);
  }
  // The whole plane is tested before its first byte leaves, so the host never receives part of a
  // plane with a NaN or infinity in it. Planes sent earlier are not withdrawn.
  for (size_t k = 0; k < n; ++k)
    if (!std::isfinite(grid[k]))
      Refuse(kEmdGraphType, "The plot holds a value that is not a finite number (plane point %ld); nothing more is sent.",
             static_cast<long>(k));
  // All nodes run the check above, but the first node alone sends, so the host gets one copy.
  if (RingNode != 0) return;
  AllocateOr(wire, 8 * n, kOutOfMemoryEmd);
  EncodeDoubles(grid, n, wire.data(), foreign);
  CsendInChunks(MSG_DATA, wire.data(), static_cast<long>(8 * n), Host, HostPid);
}

namespace {

// The basis arrays and the results the plot reads exist and agree with the orbital count.
bool HaveResults() {
  const size_t t = T();
  // The plot needs the full matrices on this node, so a basis split over several nodes does not
  // qualify.
  if (t == 0 || LocalOrbitals != TotalOrbitals) return false;
  for (size_t n : {mua.size(), mud.size(), cd1.size(), cd2.size(), nc.size(), orbtyp.size(), OwnerAtom.size()})
    if (n < t) return false;
  if (ca.size() < t * t || ptot.size() < t * t) return false;
  if (datom.size() < 3 * static_cast<size_t>(natoms) || natoms < 1) return false;
  // Runs after the size test on OwnerAtom and is what allows Contracted to index the coordinates
  // without its own check.
  for (size_t k = 0; k < t; ++k)
    if (OwnerAtom[k] < 1 || OwnerAtom[k] > natoms) return false;
  return true;
}

}  // namespace

int SendGraph() {
  const QuantumInfoRecord &q = QuantumInfo;
  // Without a usable earlier job the other nodes leave quietly and the first one raises the error,
  // so it is reported once.
  if (fPrevious == 0 || !HaveResults()) {
    if (RingNode != 0) return 0;
    szErrorFileGlobal = kFile;
    _Error(kEmdGraphNoJob);
  }
  CheckPlotSettings();
  const int method = extra->method;
  // The potential integrals serve s, p and d shells; an atom with an f shell cannot be plotted.
  if (q.nOrbitalType == 0 && method != 0) {
    // Orbital types above 9 are f functions, and n must lie in 1 .. 7 because EspTables turns it
    // into an index unchecked.
    for (size_t k = 0; k < T(); ++k)
      if (orbtyp[k] > 9 || nc[k] < 1 || nc[k] > 7)
        Refuse(kEmdGraphType, "The electrostatic potential cannot be plotted: atom %ld has orbitals beyond the d shell.",
               OwnerAtom[k]);
    const OrbitalMap &m = *molorb;
    // The work matrices in formpotential have room for 9 by 9, so a larger block must be refused
    // here.
    for (size_t p = 0; p < m.icolb.size() && p < m.icole.size(); ++p)
      if (m.icole[p] - m.icolb[p] + 1 > 9)
        Refuse(kEmdGraphType, "The electrostatic potential cannot be plotted: an atom has more than nine orbitals.");
  }

  // The plane in bohr; the job's own coordinates and settings are left as they are.
  PlotPlane plane;
  plane.nHorizontal = q.nHorizontal;
  plane.nVerttical = q.nVerttical;
  // Methods of the NDDO family keep their coordinates in angstrom and need scaling; for the others
  // the values are taken as bohr already. An atom at 1.0 angstrom is placed at 1.889725985.
  const double s = IsNddoFamily(method) ? kBohrPerAngstrom : 1.0;
  AllocateOr(plane.atoms, 3 * static_cast<size_t>(natoms), kOutOfMemoryEmd);
  for (size_t k = 0; k < plane.atoms.size(); ++k) plane.atoms[k] = datom[k] * s;
  plane.O[0] = q.X0, plane.O[1] = q.Y0;
  plane.H[0] = q.XH, plane.H[1] = q.YH, plane.H[2] = q.ZH;
  plane.V[0] = q.XV, plane.V[1] = q.YV, plane.V[2] = q.ZV;

  std::vector<double> grid;
  std::vector<unsigned char> wire;
  const size_t n = Points(plane);
  AllocateOr(grid, n, kOutOfMemoryEmd);
  AllocateOr(wire, 8 * n, kOutOfMemoryEmd);

  // Shares the grid and the byte buffer among all planes, so a grid must be sent before it is
  // filled again.
  auto send = [&]() { SendPlotGrid(plane, grid.data(), wire, Foreign()); };

  for (int32_t k = 1; k <= q.nContours; ++k) {
    // Planes are stacked along z, with XH as the spacing. With Z0 = -1 and XH = 0.5, three planes
    // lie at -1, -0.5 and 0.
    plane.O[2] = q.Z0 + static_cast<double>(k - 1) * q.XH;
    switch (q.nOrbitalType) {
      case 0: formpotential(plane, grid.data()); break;
      case 1: formrho(plane, grid.data()); break;
      case 2: formorbital(plane, 0, grid.data(), 0); break;
      case 3: formorbital(plane, 1, grid.data(), 0); break;
      default: formspinrho(plane, grid.data()); break;
    }
    send();
    // A potential plot sends two grids for every plane, first the potential and then the total
    // density at the same points. The receiver depends on this order, since no label is sent with
    // the data here.
    if (q.nOrbitalType == 0) {
      formrho(plane, grid.data());
      send();
    }
  }
  return 0;
}
