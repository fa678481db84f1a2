#include "semiempirical/scf/symmetry_images.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/integrals/applied_fields.hpp"
#include "semiempirical/scf/convergence_aids.hpp"
#include "semiempirical/scf/density.hpp"
#include "semiempirical/scf/method_family.hpp"
#include "semiempirical/scf/open_shell_search.hpp"
#include "semiempirical/scf/saved_scf.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;  // row-major: (M r)_i = sum_j M[3 i + j] r_j

// One atom of the quantum region: position about the centre, what makes two atoms alike for the
// SCF (element, atom type, basis), and its basis functions (0-based, count of them).
struct Site {
  Vec r;
  int32_t atnum, type;
  int first, count;
};

bool Alike(const Site &a, const Site &b) { return a.atnum == b.atnum && a.type == b.type && a.count == b.count; }
double Dot(const Vec &a, const Vec &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const Vec &a) { return std::sqrt(Dot(a, a)); }
Vec Cross(const Vec &a, const Vec &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec Apply(const Mat &M, const Vec &r) {
  return {M[0] * r[0] + M[1] * r[1] + M[2] * r[2], M[3] * r[0] + M[4] * r[1] + M[5] * r[2],
          M[6] * r[0] + M[7] * r[1] + M[8] * r[2]};
}

// The operation that takes the columns a, b, c to a2, b2, c2 (a, b, c independent), or false.
// inv := A^-1 by cofactors; false where A is singular.
bool Inverse(const Mat &A, Mat &inv) {
  const double det = A[0] * (A[4] * A[8] - A[5] * A[7]) - A[1] * (A[3] * A[8] - A[5] * A[6]) +
                     A[2] * (A[3] * A[7] - A[4] * A[6]);
  if (!(std::fabs(det) > 0.0)) return false;
  inv[0] = (A[4] * A[8] - A[5] * A[7]) / det;
  inv[1] = (A[2] * A[7] - A[1] * A[8]) / det;
  inv[2] = (A[1] * A[5] - A[2] * A[4]) / det;
  inv[3] = (A[5] * A[6] - A[3] * A[8]) / det;
  inv[4] = (A[0] * A[8] - A[2] * A[6]) / det;
  inv[5] = (A[2] * A[3] - A[0] * A[5]) / det;
  inv[6] = (A[3] * A[7] - A[4] * A[6]) / det;
  inv[7] = (A[1] * A[6] - A[0] * A[7]) / det;
  inv[8] = (A[0] * A[4] - A[1] * A[3]) / det;
  return true;
}

// The orthogonal matrix nearest R (its polar factor), by Newton steps R := (R + R^-T) / 2.
Mat Orthogonal(Mat R) {
  for (int step = 0; step < 20; ++step) {
    Mat inv;
    if (!Inverse(R, inv)) return R;
    double change = 0.0;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) {
        const double next = 0.5 * (R[3 * i + j] + inv[3 * j + i]);
        change = std::max(change, std::fabs(next - R[3 * i + j]));
        R[3 * i + j] = next;
      }
    if (change < 1e-15) break;
  }
  return R;
}

bool Carrying(const Vec &a, const Vec &b, const Vec &c, const Vec &a2, const Vec &b2, const Vec &c2, Mat &R) {
  // A = [a b c] (columns); R = A2 A^-1.
  const Mat A = {a[0], b[0], c[0], a[1], b[1], c[1], a[2], b[2], c[2]};
  Mat inv;
  if (!Inverse(A, inv)) return false;
  const double B[9] = {a2[0], b2[0], c2[0], a2[1], b2[1], c2[1], a2[2], b2[2], c2[2]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double t = 0.0;
      for (int k = 0; k < 3; ++k) t += B[3 * i + k] * inv[3 * k + j];
      R[static_cast<size_t>(3 * i + j)] = t;
    }
  return true;
}

// Where R carries each site: the site of its kind within tolerance of its image, or empty;
// *deviation grows to the largest distance of an image from its site.
std::vector<int> Permutation(const std::vector<Site> &sites, const Mat &R, double tolerance, double *deviation) {
  const size_t n = sites.size();
  std::vector<int> to(n, -1);
  std::vector<char> taken(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Vec t = Apply(R, sites[i].r);
    for (size_t j = 0; j < n; ++j) {
      if (taken[j] || !Alike(sites[i], sites[j])) continue;
      const Vec d = {t[0] - sites[j].r[0], t[1] - sites[j].r[1], t[2] - sites[j].r[2]};
      if (Norm(d) <= tolerance) {
        *deviation = std::max(*deviation, Norm(d));
        to[i] = static_cast<int>(j);
        taken[j] = 1;
        break;
      }
    }
    if (to[i] < 0) return {};
  }
  return to;
}

// The matrix D (count x count, row-major) that takes an atom's basis functions to those of its
// image under R: O_R f_k = sum_j D[j][k] f_j. s is unchanged, p turns as a vector, and a d
// function, the quadratic form r^T Q_k r with Q over (z2, xz, yz, x2-y2, xy) orthonormal, goes to
// r^T R Q_k R^T r.
std::vector<double> BasisTurn(const Mat &R, int count) {
  std::vector<double> D(static_cast<size_t>(count) * static_cast<size_t>(count), 0.0);
  const auto at = [&](int j, int k) -> double & { return D[static_cast<size_t>(j) * static_cast<size_t>(count) + k]; };
  at(0, 0) = 1.0;
  if (count >= 4)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) at(1 + j, 1 + k) = R[static_cast<size_t>(3 * j + k)];
  if (count >= 9) {
    const double r2 = std::sqrt(0.5), r6 = 1.0 / std::sqrt(6.0);
    const Mat Q[5] = {{-r6, 0, 0, 0, -r6, 0, 0, 0, 2 * r6},
                      {0, 0, r2, 0, 0, 0, r2, 0, 0},
                      {0, 0, 0, 0, 0, r2, 0, r2, 0},
                      {r2, 0, 0, 0, -r2, 0, 0, 0, 0},
                      {0, r2, 0, r2, 0, 0, 0, 0, 0}};
    for (int k = 0; k < 5; ++k) {
      // T = R Q_k R^T
      Mat RQ{}, T{};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int m = 0; m < 3; ++m) RQ[static_cast<size_t>(3 * i + j)] += R[static_cast<size_t>(3 * i + m)] * Q[k][static_cast<size_t>(3 * m + j)];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          for (int m = 0; m < 3; ++m) T[static_cast<size_t>(3 * i + j)] += RQ[static_cast<size_t>(3 * i + m)] * R[static_cast<size_t>(3 * j + m)];
      for (int j = 0; j < 5; ++j) {
        double t = 0.0;
        for (size_t e = 0; e < 9; ++e) t += Q[j][e] * T[e];
        at(4 + j, 4 + k) = t;
      }
    }
  }
  return D;
}

// The most operations a geometry is searched for.
constexpr size_t kMostOperations = 240;

// One operation of the geometry: where it carries each site, and the turn of each site's basis.
struct Operation {
  Mat R;
  std::vector<int> to;
  std::vector<std::vector<double>> turns;
  // A turn by other than a half or whole turn (proper or improper): a geometry with such an
  // operation has degenerate levels.
  bool degenerate = false;
};

// The sites of the quantum region about their centre weighted by kind (which every operation
// keeps in place), or empty where the search does not apply: more than one node, capping atoms,
// point charges or applied fields (whose symmetry is not the atoms').
std::vector<Site> SitesAt(const std::vector<double> &coordinates) {
  const int T = TotalOrbitals;
  if (T <= 0 || LocalOrbitals != T || NumOnBoundary != 0 || SelectedAtoms != natoms || SelectedAtoms < 2) return {};
  for (const AppliedField &f : JobFields())
    if (f.Active()) return {};
  std::vector<Site> sites;
  Vec centre{0, 0, 0};
  double weight = 0.0;
  for (int k = 0; k < SelectedAtoms; ++k) {
    const int number = task->indexreal[static_cast<size_t>(k)];
    if (number < 1 || number > natoms) return {};
    const AtomRecord &a = atom[static_cast<size_t>(number - 1)];
    const int first = molorb->icolb[static_cast<size_t>(k)] - 1, last = molorb->icole[static_cast<size_t>(k)];
    const int count = last - first;
    if (a.atnum < 1 || first < 0 || last > T || (count != 1 && count != 4 && count != 9)) return {};
    if (coordinates.size() < 3 * static_cast<size_t>(number)) return {};
    const Vec r = {coordinates[3 * static_cast<size_t>(number - 1)], coordinates[3 * static_cast<size_t>(number - 1) + 1],
                   coordinates[3 * static_cast<size_t>(number - 1) + 2]};
    const double w = 1.0 + a.atnum + 0.001 * a.type;
    for (int c = 0; c < 3; ++c) centre[static_cast<size_t>(c)] += w * r[static_cast<size_t>(c)];
    weight += w;
    sites.push_back(Site{r, a.atnum, a.type, first, count});
  }
  for (Site &s : sites)
    for (int c = 0; c < 3; ++c) s.r[static_cast<size_t>(c)] -= centre[static_cast<size_t>(c)] / weight;
  return sites;
}

std::vector<Site> Sites() { return SitesAt(datom); }

// Every operation other than the identity that carries each site to within `tolerance` (working
// unit) of a site of its kind, at most `most` of them. An operation is fixed by the images of two
// sites off the centre and off one line through it, each taken from the smallest set of sites of
// its kind at its distance from the centre; a linear molecule (whose operations are not finite in
// number) has none here. *deviation: the largest distance of an atom's image from its site.
std::vector<Operation> Operations(const std::vector<Site> &sites, double tolerance, size_t most, double *deviation) {
  std::vector<Operation> out;
  const size_t n = sites.size();
  const auto shell = [&](size_t i) {
    std::vector<size_t> s;
    for (size_t j = 0; j < n; ++j)
      if (Alike(sites[i], sites[j]) && std::fabs(Norm(sites[j].r) - Norm(sites[i].r)) <= 2 * tolerance) s.push_back(j);
    return s;
  };
  size_t a = n, b = n;
  std::vector<size_t> shellA, shellB;
  for (size_t i = 0; i < n; ++i) {
    if (Norm(sites[i].r) <= 100 * tolerance) continue;
    std::vector<size_t> s = shell(i);
    if (a == n || s.size() < shellA.size()) a = i, shellA = std::move(s);
  }
  if (a == n) return out;
  for (size_t i = 0; i < n; ++i) {
    const double ri = Norm(sites[i].r);
    if (ri <= 100 * tolerance || Norm(Cross(sites[a].r, sites[i].r)) <= 0.01 * ri * Norm(sites[a].r)) continue;
    std::vector<size_t> s = shell(i);
    if (b == n || s.size() < shellB.size()) b = i, shellB = std::move(s);
  }
  if (b == n) return out;
  const Vec &ra = sites[a].r, &rb = sites[b].r;
  const Vec rc = Cross(ra, rb);
  const double ab = Dot(ra, rb), scale = Norm(ra) + Norm(rb);
  for (size_t a2 : shellA)
    for (size_t b2 : shellB) {
      if (a2 == b2) continue;
      const Vec &sa = sites[a2].r, &sb = sites[b2].r;
      if (std::fabs(Dot(sa, sb) - ab) > 4 * tolerance * scale) continue;
      const Vec sc = Cross(sa, sb);
      for (double sign : {1.0, -1.0}) {
        Mat R;
        if (!Carrying(ra, rb, rc, sa, sb, {sign * sc[0], sign * sc[1], sign * sc[2]}, R)) continue;
        double offIdentity = 0.0;
        for (size_t e = 0; e < 9; ++e) offIdentity = std::max(offIdentity, std::fabs(R[e] - (e % 4 == 0 ? 1.0 : 0.0)));
        if (offIdentity < 1e-6) continue;
        Operation op;
        op.R = R;
        double largest = 0.0;
        op.to = Permutation(sites, R, tolerance, &largest);
        if (op.to.empty()) continue;
        *deviation = std::max(*deviation, largest);
        // The angle of the proper rotation R or -R.
        const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                           R[2] * (R[3] * R[7] - R[4] * R[6]);
        const double cosine = ((det < 0 ? -1.0 : 1.0) * (R[0] + R[4] + R[8]) - 1.0) / 2.0;
        op.degenerate = std::fabs(cosine) < 1.0 - 1e-6;
        for (const Site &s : sites) op.turns.push_back(BasisTurn(R, s.count));
        out.push_back(std::move(op));
        if (out.size() >= most) return out;
      }
    }
  return out;
}

// out := the image of the symmetric T x T matrix P under the operation, D P D^T with the sites
// carried to their images.
void Image(const std::vector<Site> &sites, const Operation &op, const double *P, double *out, int T) {
  const auto Tn = static_cast<size_t>(T);
  double work[81];
  for (size_t a = 0; a < sites.size(); ++a)
    for (size_t b = 0; b < sites.size(); ++b) {
      const Site &A = sites[a], &B = sites[b];
      const Site &A2 = sites[static_cast<size_t>(op.to[a])], &B2 = sites[static_cast<size_t>(op.to[b])];
      const std::vector<double> &Da = op.turns[a], &Db = op.turns[b];
      const int na = A.count, nb = B.count;
      for (int i = 0; i < na; ++i)
        for (int l = 0; l < nb; ++l) {
          double t = 0.0;
          for (int k = 0; k < na; ++k)
            t += Da[static_cast<size_t>(i * na + k)] * P[static_cast<size_t>(B.first + l) * Tn + A.first + k];
          work[i * nb + l] = t;
        }
      for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
          double t = 0.0;
          for (int l = 0; l < nb; ++l) t += work[i * nb + l] * Db[static_cast<size_t>(j * nb + l)];
          out[static_cast<size_t>(B2.first + j) * Tn + A2.first + i] = t;
        }
    }
}

// The largest element difference of two densities (HUGE_VAL where one is not finite).
double LargestDifference(const std::vector<double> &x, const std::vector<double> &y) {
  return LargestChange(x.data(), y.data(), std::min(x.size(), y.size()));
}


// The operations of the symmetric geometry within kImageDeviation of the sites (see Operations).
std::vector<Operation> NearbyOperations(const std::vector<Site> &sites, double *deviation) {
  return Operations(sites, kImageDeviation * WorkingUnit(), kMostOperations, deviation);
}

// Whether the operation is its own inverse (a mirror, a half turn, the inversion): applied twice
// it brings every site back.
bool Involution(const Operation &op) {
  for (size_t i = 0; i < op.to.size(); ++i)
    if (op.to[static_cast<size_t>(op.to[i])] != static_cast<int>(i)) return false;
  double largest = 0.0;
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) {
      double t = 0.0;
      for (size_t k = 0; k < 3; ++k) t += op.R[3 * r + k] * op.R[3 * k + c];
      largest = std::max(largest, std::fabs(t - (r == c ? 1.0 : 0.0)));
    }
  return largest < 1e-6;
}

}  // namespace

ScfOutcome PolishedForRanking(const ScfOutcome &run) {
  // The energy limit (kcal/mol) to which each state ranked is converged.
  constexpr double kRankingConvergence = 1e-12;
  if (!IsNddoFamily(extra->method) || QuantumInfo.nHFMethod != 0 || !run.converged) return run;
  const SavedScf before;
  const double energy = RankedEnergy(run);
  ScfOutcome t;
  {
    const HeldSetting<double> limit(QuantumInfo.rConvergence, kRankingConvergence);
    t = RerunScfCycles(run.Ecore, {});
  }
  // Cycles that climb by more than the half-electron correction's uncertainty have left the state
  // for another (the MINDO/3 C5H5 anion triplet 1e-6 A off D5h: 1.1 kcal/mol up): it stays as it
  // was. (With CI the ranked energy is not the half-electron one, and the cycles stand.)
  const bool climbed = QuantumInfo.nCIMethod == 0 && RankedEnergy(t) > energy + CorrectionUncertainty();
  if (t.converged && !climbed) return t;
  before.Restore();
  return run;
}

double CorrectionUncertainty() {
  return kCorrectionUncertainty / KcalPerEnergyUnit(extra->method);
}

ScfOutcome LowestImage(const ScfOutcome &found, const std::function<ScfOutcome(const ScfOutcome &)> &settle) {
  const int T = TotalOrbitals;
  const auto Tn = static_cast<size_t>(T);
  const size_t N = Tn * Tn;
  if (!found.converged || ptot.size() < N || pa.size() < N) return found;
  const bool spins = pb.size() >= N;
  const std::vector<Site> sites = Sites();
  if (sites.empty()) return found;
  constexpr size_t kMostImages = 24;
  double deviation = 0.0;
  const std::vector<Operation> ops = NearbyOperations(sites, &deviation);
  if (ops.empty()) return found;
  // At the symmetric geometry itself the images are of one energy: the state in hand is as low
  // as any (where cycles from an image left it, they found a state that its neighbours do not).
  // An NDDO shell of several singly occupied orbitals there (without CI) is run instead from the
  // mean of its densities and their image under each operation that is its own inverse (a
  // mirror, a half turn): a density that operation keeps, from which the cycles keep it. They
  // reach the states that share the spin between atoms the operation exchanges, which the
  // search's exchanges and turns, all starting from a state that breaks that symmetry, pass by
  // (the MNDO NF3+ quartet at C3v: the spin shared by two fluorines, 0.68 kcal/mol below the
  // spin on one that the search chose, and that geometries just off C3v reach).
  const bool exact = deviation < kExactDeviation * WorkingUnit();
  const bool halved = exact && IsNddoFamily(extra->method) && QuantumInfo.nHFMethod == 0 &&
                      QuantumInfo.nCIMethod == 0 && NumOpenShell - NumClosedShell > 1;
  if (exact && !halved) return found;

  // The images that differ from the state in hand and from each other (total density, spin
  // densities), as starting densities for the cycles.
  struct Start {
    std::vector<double> pt, pa, pb;
  };
  const Start start{ptot, pa, spins ? pb : std::vector<double>{}};
  std::vector<Start> images;
  Start image;
  image.pt.resize(N);
  image.pa.resize(N);
  image.pb.resize(spins ? N : 0);
  for (const Operation &op : ops) {
    if (halved && !Involution(op)) continue;
    Image(sites, op, start.pt.data(), image.pt.data(), T);
    Image(sites, op, start.pa.data(), image.pa.data(), T);
    if (spins) Image(sites, op, start.pb.data(), image.pb.data(), T);
    if (halved) {
      for (size_t k = 0; k < N; ++k) {
        image.pt[k] = 0.5 * (image.pt[k] + start.pt[k]);
        image.pa[k] = 0.5 * (image.pa[k] + start.pa[k]);
        if (spins) image.pb[k] = 0.5 * (image.pb[k] + start.pb[k]);
      }
    }
    const auto same = [&](const Start &s) {
      return LargestDifference(s.pt, image.pt) <= kBrokenDensity && LargestDifference(s.pa, image.pa) <= kBrokenDensity &&
             LargestDifference(s.pb, image.pb) <= kBrokenDensity;
    };
    if (same(start)) continue;
    if (std::any_of(images.begin(), images.end(), same)) continue;
    images.push_back(image);
    if (images.size() >= kMostImages) break;
  }
  if (images.empty()) return found;

  // The runs from an image are later runs of the task (from a density, without the first run's
  // stages), each quiet. An image converges in tens of cycles where the images are distinct
  // solutions, or once the stall policies have settled it (the MINDO/3 cyclopropenyl radical 1e-4
  // A off D3h: about 200 cycles, its images stalling for 100 before they are settled); where the
  // level's orientation is a continuum, the cycles drift along it for hundreds, and such a run is
  // given up after kImageCycles.
  constexpr int32_t kImageCycles = 250;
  const bool restrictedNddo = IsNddoFamily(extra->method) && QuantumInfo.nHFMethod == 0;
  ScfOutcome best = found;
  std::optional<SavedScf> kept;
  const int32_t scfCount = NumScfIter, cycles = QuantumInfo.nIterations;
  const double margin = SolutionMargin();
  {
    const QuietRun quiet;
    NumScfIter = std::max(scfCount, 1);
    QuantumInfo.nIterations = std::min(cycles, kImageCycles);
    double lowest = 0.0;
    try {
      best = PolishedForRanking(found);
      kept.emplace();
      lowest = RankedEnergy(best);
      // The densities of a start put in place. The NDDO Fock matrix reads each atom's
      // population from its own copy, which follows the total density only where the SCF forms it.
      const auto place = [spins](const Start &s) {
        ptot = s.pt;
        pa = s.pa;
        if (spins) pb = s.pb;
        if (IsNddoFamily(extra->method)) FormAtomPopulations(ptot.data());
      };
      for (const Start &s : images) {
        place(s);
        ScfOutcome run = PolishedForRanking(settle(RunScfCycles(false, true)));
        // Just off the symmetric point, an image of a state that shares the spin between atoms
        // lies beside a saddle that the symmetry held there, and its cycles can swing about it
        // for hundreds of cycles without converging (the MNDO NF3+ quartet 1e-4 A off C3v, where
        // that image is the lowest state): such an image is run again with Newton steps to the
        // stationary point nearest its first cycle.
        if (!run.converged && restrictedNddo && NumOpenShell - NumClosedShell > 1) {
          place(s);
          run = PolishedForRanking(settle(RunScfCyclesFromStationaryPoint()));
        }
        if (!run.converged) continue;
        const double energy = RankedEnergy(run);
        if (!(energy < lowest - margin)) continue;
        lowest = energy;
        best = run;
        kept.emplace();
      }
    } catch (...) {
      NumScfIter = scfCount;
      QuantumInfo.nIterations = cycles;
      throw;
    }
    NumScfIter = scfCount;
    QuantumInfo.nIterations = cycles;
  }
  kept->Restore();
  return best;
}

namespace {

// Whether an operation carrying each atom to within `tolerance` (working unit) of an atom of its
// kind changes the densities in place; with `degenerate`, only where one of the operations turns
// by other than a half or whole turn.
bool BreaksSymmetryWithin(double tolerance, bool degenerate) {
  const auto N = static_cast<size_t>(TotalOrbitals) * static_cast<size_t>(TotalOrbitals);
  if (ptot.size() < N || pa.size() < N) return false;
  const std::vector<Site> sites = Sites();
  if (sites.empty()) return false;
  double deviation = 0.0;
  const std::vector<Operation> ops = Operations(sites, tolerance, kMostOperations, &deviation);
  if (degenerate && std::none_of(ops.begin(), ops.end(), [](const Operation &op) { return op.degenerate; }))
    return false;
  std::vector<double> image(N);
  for (const Operation &op : ops) {
    Image(sites, op, ptot.data(), image.data(), TotalOrbitals);
    if (LargestChange(image.data(), ptot.data(), N) > kBrokenDensity) return true;
    Image(sites, op, pa.data(), image.data(), TotalOrbitals);
    if (LargestChange(image.data(), pa.data(), N) > kBrokenDensity) return true;
  }
  return false;
}

}  // namespace

namespace {

// The sites moved to the symmetric geometry nearest them, in place: each to the mean of the images
// that the operations `ops` (found at the sites, `count` of them) bring onto it (R^T undoes R), the
// operations found anew at the geometry reached, until they carry every site onto a site within a
// hundredth of kSymmetricDeviation. The operations are taken orthogonal: fixed by two sites each,
// a plain linear map can carry a distorted molecule of few atoms onto itself. False where the
// operations change in number on the way or the sites end further than kSymmetricDeviation from
// symmetric. A deterministic function of the sites: equal sites give equal bits.
bool Symmetrised(std::vector<Site> &sites, std::vector<Operation> ops) {
  const double unit = WorkingUnit();
  const size_t count = ops.size(), n = sites.size();
  const auto orthogonal = [&] {
    double largest = 0.0;
    for (Operation &op : ops) {
      op.R = Orthogonal(op.R);
      for (size_t i = 0; i < n; ++i) {
        const Vec image = Apply(op.R, sites[i].r);
        const Vec &t = sites[static_cast<size_t>(op.to[i])].r;
        largest = std::max(largest, Norm({image[0] - t[0], image[1] - t[1], image[2] - t[2]}));
      }
    }
    return largest;
  };
  double deviation = orthogonal();
  constexpr int kPasses = 30;
  for (int pass = 0; pass < kPasses && deviation > 0.01 * kSymmetricDeviation * unit; ++pass) {
    std::vector<Vec> moved(n);
    for (size_t i = 0; i < n; ++i) moved[i] = sites[i].r;
    for (const Operation &op : ops)
      for (size_t i = 0; i < n; ++i) {
        const Vec &t = sites[static_cast<size_t>(op.to[i])].r;
        for (size_t c = 0; c < 3; ++c) moved[i][c] += op.R[c] * t[0] + op.R[3 + c] * t[1] + op.R[6 + c] * t[2];
      }
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < 3; ++c) sites[i].r[c] = moved[i][c] / static_cast<double>(count + 1);
    ops = NearbyOperations(sites, &deviation);
    if (ops.size() != count) return false;
    deviation = orthogonal();
  }
  return deviation <= kSymmetricDeviation * unit;
}

}  // namespace

NearbySymmetry NearbySymmetricGeometry(std::vector<double> &geometry) {
  std::vector<Site> sites = Sites();
  if (sites.empty()) return NearbySymmetry::None;
  const double unit = WorkingUnit();
  double deviation = 0.0;
  std::vector<Operation> ops = NearbyOperations(sites, &deviation);
  if (ops.empty()) return NearbySymmetry::None;
  const size_t n = sites.size();
  // Where the sites' centre lies in the working coordinates.
  const int first = task->indexreal[0];
  Vec centre;
  for (size_t c = 0; c < 3; ++c) centre[c] = datom[3 * static_cast<size_t>(first - 1) + c] - sites[0].r[c];
  double largest = 0.0;
  for (const Operation &op : ops) {
    const Mat R = Orthogonal(op.R);
    for (size_t i = 0; i < n; ++i) {
      const Vec image = Apply(R, sites[i].r);
      const Vec &t = sites[static_cast<size_t>(op.to[i])].r;
      largest = std::max(largest, Norm({image[0] - t[0], image[1] - t[1], image[2] - t[2]}));
    }
  }
  if (largest <= kSymmetricDeviation * unit) return NearbySymmetry::Exact;
  if (!Symmetrised(sites, std::move(ops))) return NearbySymmetry::None;
  geometry = datom;
  for (size_t i = 0; i < n; ++i) {
    const int number = task->indexreal[i];
    for (size_t c = 0; c < 3; ++c) geometry[3 * static_cast<size_t>(number - 1) + c] = sites[i].r[c] + centre[c];
  }
  return NearbySymmetry::Near;
}

bool SnappedSymmetricGeometry(const std::vector<double> &symmetric, NearbySymmetry symmetry,
                              std::vector<double> &canonical, std::array<double, 9> &toHere, int frame) {
  if (symmetry == NearbySymmetry::None) return false;
  std::vector<Site> sites = SitesAt(symmetry == NearbySymmetry::Exact ? datom : symmetric);
  if (sites.empty()) return false;
  const double unit = WorkingUnit();
  // The frame: z along the first site (in the atoms' order) off the centre, x toward the first
  // after it well off that line.
  const size_t n = sites.size();
  size_t a = n, b = n;
  for (size_t i = 0; i < n && a == n; ++i)
    if (Norm(sites[i].r) > 0.1 * unit) a = i;
  if (a == n) return false;
  const Vec &ra = sites[a].r;
  for (size_t i = a + 1; i < n && b == n; ++i)
    if (Norm(Cross(ra, sites[i].r)) > 0.1 * Norm(ra) * Norm(sites[i].r)) b = i;
  if (b == n) return false;
  Vec ez = ra, ex = sites[b].r;
  const double lz = Norm(ez);
  for (double &v : ez) v /= lz;
  const double along = Dot(ex, ez);
  for (size_t c = 0; c < 3; ++c) ex[c] -= along * ez[c];
  const double lx = Norm(ex);
  for (double &v : ex) v /= lx;
  const Vec ey = Cross(ez, ex);
  Mat turn = {ex[0], ex[1], ex[2], ey[0], ey[1], ey[2], ez[0], ez[1], ez[2]};
  if (frame > 0) {
    // A fixed turn of the frame, the same for every geometry.
    const double a = 0.61 * frame, b = 0.97 * frame + 0.3, c = 1.37 * frame + 0.2;
    const Mat Rz1 = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    const Mat Ry = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const Mat Rz2 = {std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
    const auto mul = [](const Mat &A, const Mat &B) {
      Mat C{};
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
          for (size_t k = 0; k < 3; ++k) C[3 * i + j] += A[3 * i + k] * B[3 * k + j];
      return C;
    };
    turn = mul(mul(Rz2, mul(Ry, Rz1)), turn);
  }
  // In that frame, rounded to the cell and made symmetric again.
  for (Site &s : sites) {
    const Vec r = Apply(turn, s.r);
    for (size_t c = 0; c < 3; ++c) s.r[c] = std::round(r[c] / (kSnapCell * unit)) * (kSnapCell * unit);
  }
  double deviation = 0.0;
  std::vector<Operation> ops = NearbyOperations(sites, &deviation);
  if (ops.empty() || !Symmetrised(sites, std::move(ops))) return false;
  canonical.assign(datom.size(), 0.0);
  for (size_t i = 0; i < n; ++i) {
    const int number = task->indexreal[i];
    for (size_t c = 0; c < 3; ++c) canonical[3 * static_cast<size_t>(number - 1) + c] = sites[i].r[c];
  }
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) toHere[3 * r + c] = turn[3 * c + r];
  return true;
}

void TurnedDensity(const std::array<double, 9> &R, const std::vector<double> &P, std::vector<double> &out) {
  const std::vector<Site> sites = Sites();
  const auto Tn = static_cast<size_t>(TotalOrbitals);
  out = P;
  if (sites.empty() || P.size() < Tn * Tn) return;
  Operation op;
  op.R = R;
  for (size_t i = 0; i < sites.size(); ++i) {
    op.to.push_back(static_cast<int>(i));
    op.turns.push_back(BasisTurn(R, sites[i].count));
  }
  Image(sites, op, P.data(), out.data(), TotalOrbitals);
}

double WorkingUnit() { return IsGammaFamily(extra->method) ? 1.0 / kAngstromPerBohr : 1.0; }

bool BreaksNearbySymmetry() { return BreaksSymmetryWithin(kImageDeviation * WorkingUnit(), false); }

bool BreaksDegenerateSymmetry() { return BreaksSymmetryWithin(kExactDeviation * WorkingUnit(), true); }
