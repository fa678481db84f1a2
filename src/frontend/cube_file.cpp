/*
 * Works on both ends of a plot job: before the run it turns a plot request into grid settings, and
 * afterwards it turns the returned planes into a cube file. SetPlotSettings fills the quantum
 * record, and WritePlotCube needs that same record, because its counts fix how many bytes
 * TakePlotBlocks expects and its steps become the cube's axes. The planes are cut out of the run's
 * messages, reordered by CubeFromPlanes, formatted by CubeText and written by WriteCube. Settings
 * are in Angstrom, and WritePlotCube converts them to bohr. Bad input ends in a
 * std::runtime_error.
 */
#include "frontend/cube_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "frontend/output_paths.hpp"
#include "lib/commun/common/wire.hpp"
#include "lib/commun/serial/link.hpp"

namespace frontend {

namespace {

std::string Line(const char *fmt, auto... a) {
  char buf[256];
  // snprintf stops at the buffer's size, so text beyond 255 characters is cut off, its newline
  // included.
  std::snprintf(buf, sizeof buf, fmt, a...);
  return buf;
}

// One title line: no line breaks.
std::string TitleLine(const std::string &t) {
  std::string s = t;
  // The header is read by line position, so a break inside a title would shift the atom count and
  // everything after it.
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

}  // namespace

CubeGrid CubeFromPlanes(int nHorizontal, int nVerttical, int nPlanes, const double origin[3], const double H[3],
                        const double V[3], double planeStep, const std::vector<double> &planes) {
  // The product is formed in double, so large counts cannot overflow int before they are compared.
  if (nHorizontal < 1 || nVerttical < 1 || nPlanes < 1 ||
      static_cast<double>(nHorizontal) * nVerttical * nPlanes != static_cast<double>(planes.size()))
    throw std::runtime_error("the plot planes do not fill a " + std::to_string(nHorizontal) + " x " +
                             std::to_string(nVerttical) + " x " + std::to_string(nPlanes) + " grid");
  CubeGrid g;
  for (int c = 0; c < 3; ++c) {
    g.origin[c] = origin[c];
    g.axis[0][c] = H[c];
    g.axis[1][c] = V[c];
    g.axis[2][c] = c == 2 ? planeStep : 0.0;
  }
  g.n[0] = nHorizontal;
  g.n[1] = nVerttical;
  g.n[2] = nPlanes;
  const size_t nh = static_cast<size_t>(nHorizontal), nv = static_cast<size_t>(nVerttical),
               np = static_cast<size_t>(nPlanes);
  g.values.resize(planes.size());
  // Reorders from plane, row, column to column, row, plane, so that z runs fastest. With nh = 2,
  // nv = 3, np = 4, the point j = 1, i = 0, k = 2 moves from planes[(2*3+0)*2+1] = 13 to
  // values[(1*3+0)*4+2] = 14.
  for (size_t k = 0; k < np; ++k)
    for (size_t i = 0; i < nv; ++i)
      for (size_t j = 0; j < nh; ++j) g.values[(j * nv + i) * np + k] = planes[(k * nv + i) * nh + j];
  return g;
}

std::string CubeText(const std::string &title1, const std::string &title2, const std::vector<CubeAtom> &atoms,
                     const CubeGrid &grid) {
  // Negative counts are clamped to zero first, since a cast to size_t would make them huge.
  const size_t n = static_cast<size_t>(std::max(grid.n[0], 0)) * static_cast<size_t>(std::max(grid.n[1], 0)) *
                   static_cast<size_t>(std::max(grid.n[2], 0));
  if (grid.n[0] < 1 || grid.n[1] < 1 || grid.n[2] < 1 || n != grid.values.size())
    throw std::runtime_error("the cube's grid does not match its values");
  std::string s = TitleLine(title1) + "\n" + TitleLine(title2) + "\n";
  s += Line("%5d %12.6f %12.6f %12.6f\n", static_cast<int>(atoms.size()), grid.origin[0], grid.origin[1], grid.origin[2]);
  for (int a = 0; a < 3; ++a)
    s += Line("%5d %12.6f %12.6f %12.6f\n", grid.n[a], grid.axis[a][0], grid.axis[a][1], grid.axis[a][2]);
  for (const CubeAtom &a : atoms)
    s += Line("%5d %12.6f %12.6f %12.6f %12.6f\n", a.z, static_cast<double>(a.z), a.x, a.y, a.zc);
  const size_t run = static_cast<size_t>(grid.n[2]);
  // Each value takes 13 characters, and the fourteenth leaves room for the breaks after every
  // sixth.
  s.reserve(s.size() + n * 14 + n / run + 1);
  for (size_t r = 0; r < n; r += run) {
    for (size_t k = 0; k < run; ++k) {
      const double v = grid.values[r + k];
      if (!std::isfinite(v)) throw std::runtime_error("a plot value is not a finite number");
      s += Line(" %12.5E", v);
      // The second condition avoids an empty line when the run length is a multiple of six: a run
      // of 12 breaks here after the sixth value only, and its end gets the newline below the loop.
      if (k % 6 == 5 && k + 1 < run) s += "\n";
    }
    s += "\n";
  }
  return s;
}

void WriteCube(const std::string &path, const std::string &text) { WriteWholeFile(path, text); }

int PlotTypeOf(const std::string &name) {
  // The position of a name is its nOrbitalType, so the order must agree with kWhat in
  // WritePlotCube.
  static const char *const kNames[] = {"potential", "density", "orbital", "orbital2", "spin"};
  for (int k = 0; k < 5; ++k)
    if (name == kNames[k]) return k;
  return -1;
}

void SetPlotSettings(const PlotRequest &r, const InputMolecule &m, QuantumInfoRecord &q) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(r.spacing >= 0.01 && r.spacing <= 2.0))
    throw std::runtime_error("the plot spacing must lie between 0.01 and 2 Angstrom");
  if (!(r.margin >= 0 && r.margin <= 50)) throw std::runtime_error("the plot margin must lie between 0 and 50 Angstrom");
  if (r.type < 0 || r.type > 4) throw std::runtime_error("unknown plot kind");
  if (m.atoms.empty()) throw std::runtime_error("a plot needs atoms");
  double lo[3], hi[3];
  for (int c = 0; c < 3; ++c) lo[c] = hi[c] = 0;
  // The first atom sets both corners; otherwise the zeros above would pull the origin into the box
  // of a molecule lying far from it.
  bool first = true;
  for (const InputAtom &a : m.atoms) {
    const double p[3] = {a.x, a.y, a.z_};
    for (int c = 0; c < 3; ++c) {
      if (!std::isfinite(p[c])) throw std::runtime_error("a plot needs finite coordinates");
      lo[c] = first ? p[c] : std::min(lo[c], p[c]);
      hi[c] = first ? p[c] : std::max(hi[c], p[c]);
    }
    first = false;
  }
  long n[3];
  double total = 1;
  for (int c = 0; c < 3; ++c) {
    lo[c] -= r.margin;
    hi[c] += r.margin;
    // Counts points, not intervals: one atom with margin 4 and spacing 0.2 spans 8 Angstrom, 40
    // steps, hence 41 points. The 1e-9 keeps a quotient that rounding left just under a whole
    // number from losing a point.
    const double count = std::floor((hi[c] - lo[c]) / r.spacing + 1e-9) + 1;
    if (!(count <= 4096)) throw std::runtime_error("the plot grid would have more than 4096 points along an axis");
    n[c] = static_cast<long>(count);
    total *= count;
  }
  if (total > kPlotMaxCubePoints)
    throw std::runtime_error("the plot grid would have " + std::to_string(static_cast<long>(total)) +
                             " points, more than " + std::to_string(kPlotMaxCubePoints) +
                             "; choose a larger spacing or a smaller margin");
  // The record is first touched here, after every check, so a refused request leaves it unchanged.
  q.fGraph = 1;
  q.nOrbitalType = r.type;
  q.fBetaOrbital = r.beta ? 1 : 0;
  if (r.orbital > 0) {
    q.nOffsetType = 2;
    q.nOffset = r.orbital;
  } else {
    q.nOffsetType = 1;  // the highest occupied orbital
    q.nOffset = 0;
  }
  q.nHorizontal = static_cast<int32_t>(n[0]);
  q.nVerttical = static_cast<int32_t>(n[1]);
  q.nContours = static_cast<int32_t>(n[2]);
  // The grid starts at the low corner, with columns along x and rows along y. No plane step is
  // stored: the planes along z use XH as their spacing.
  q.X0 = lo[0], q.Y0 = lo[1], q.Z0 = lo[2];
  q.XH = r.spacing, q.YH = 0, q.ZH = 0;
  q.XV = 0, q.YV = r.spacing, q.ZV = 0;
}

std::vector<double> TakePlotBlocks(RunResult &run, const QuantumInfoRecord &q, int blocks, bool foreign) {
  if (q.nHorizontal < 1 || q.nVerttical < 1 || blocks < 1) throw std::runtime_error("no plot grid to take");
  const size_t want = 8 * static_cast<size_t>(q.nHorizontal) * static_cast<size_t>(q.nVerttical) *
                      static_cast<size_t>(blocks);
  // The data messages at the end of the run, newest first, until they hold the blocks.
  size_t have = 0, first = run.messages.size();
  while (first > 0 && have < want) {
    const Message &m = run.messages[first - 1];
    if (m.type == MSG_DATA) have += m.body.size();
    else if (m.type != MSG_LOG && m.type != MSG_STATUS && m.type != MSG_WARNING && m.type != MSG_DEBUG) break;
    --first;
  }
  // Whole messages are counted, so the sum can overshoot as well as fall short: two of 500 bytes
  // for 800 wanted give 1000 and are refused. The run is still untouched at this point.
  if (have != want)
    throw std::runtime_error("the back end sent " + std::to_string(have) + " bytes of plot planes where " +
                             std::to_string(want) + " were expected");
  std::vector<unsigned char> bytes;
  bytes.reserve(want);
  std::vector<Message> kept(run.messages.begin(), run.messages.begin() + static_cast<std::ptrdiff_t>(first));
  // Log, status, warning and debug messages that arrived among the blocks stay in the run, in
  // their order.
  for (size_t k = first; k < run.messages.size(); ++k) {
    Message &m = run.messages[k];
    if (m.type == MSG_DATA) bytes.insert(bytes.end(), m.body.begin(), m.body.end());
    else kept.push_back(std::move(m));
  }
  run.messages = std::move(kept);
  std::vector<double> v(want / 8);
  DecodeDoubles(bytes.data(), v.size(), v.data(), foreign);
  return v;
}

std::string WritePlotCube(const PlotRequest &request, const InputMolecule &molecule, const QuantumInfoRecord &q,
                          RunResult &run) {
  constexpr double kBohrPerAngstrom = 1.889725985;
  static const char *const kWhat[] = {"electrostatic potential (hartree per unit charge)", "total electron density",
                                      "orbital amplitude", "squared orbital amplitude", "spin density"};
  // Must come before kWhat is indexed with this value.
  if (q.nOrbitalType < 0 || q.nOrbitalType > 4) throw std::runtime_error("unknown plot kind");
  // An orbital the job does not have comes back as planes of zeros with a warning: no plot.
  for (const std::string &w : run.Texts(MSG_WARNING))
    if (w.find("rbital index is out of range") != std::string::npos)
      throw std::runtime_error("the job has no such orbital (" + w + ")");
  const bool potential = q.nOrbitalType == 0;
  const int planes = q.nContours;
  // A potential job sends two blocks per plane, so 41 planes mean 82 blocks. From here on the run
  // no longer holds them, even if a later step throws.
  std::vector<double> blocks = TakePlotBlocks(run, q, potential ? 2 * planes : planes);
  const size_t plane = static_cast<size_t>(q.nHorizontal) * static_cast<size_t>(q.nVerttical);
  std::vector<double> values;
  if (potential) {
    // Potential and density alternate plane by plane: keep the potential.
    values.reserve(plane * static_cast<size_t>(planes));
    // Copies the even blocks: with 6 values a plane, k = 1 takes 12 to 17 and skips the density at
    // 6 to 11.
    for (size_t k = 0; k < static_cast<size_t>(planes); ++k)
      values.insert(values.end(), blocks.begin() + static_cast<std::ptrdiff_t>(2 * k * plane),
                    blocks.begin() + static_cast<std::ptrdiff_t>((2 * k + 1) * plane));
  } else {
    values = std::move(blocks);
  }
  // A spin density of zeros is a closed shell's (a UHF singlet that stayed restricted): no plot.
  if (q.nOrbitalType == 4 && std::all_of(values.begin(), values.end(), [](double v) { return std::fabs(v) < 1e-12; }))
    throw std::runtime_error("the spin density is zero everywhere: the job came out a closed shell, every electron paired");
  const double O[3] = {q.X0 * kBohrPerAngstrom, q.Y0 * kBohrPerAngstrom, q.Z0 * kBohrPerAngstrom};
  const double H[3] = {q.XH * kBohrPerAngstrom, q.YH * kBohrPerAngstrom, q.ZH * kBohrPerAngstrom};
  const double V[3] = {q.XV * kBohrPerAngstrom, q.YV * kBohrPerAngstrom, q.ZV * kBohrPerAngstrom};
  // H[0] doubles as the plane step, which holds because the horizontal step lies along x.
  const CubeGrid grid = CubeFromPlanes(q.nHorizontal, q.nVerttical, planes, O, H, V, H[0], values);
  std::vector<CubeAtom> atoms;
  // In InputAtom, z is the atomic number and z_ the coordinate.
  for (const InputAtom &a : molecule.atoms)
    atoms.push_back({a.z, a.x * kBohrPerAngstrom, a.y * kBohrPerAngstrom, a.z_ * kBohrPerAngstrom});
  std::string what = kWhat[q.nOrbitalType];
  // The orbital's label comes from the request while the kind comes from q, so both must belong to
  // the same job.
  if (q.nOrbitalType == 2 || q.nOrbitalType == 3)
    what += request.orbital > 0 ? " of orbital " + std::to_string(request.orbital) : " of the highest occupied orbital";
  if ((q.nOrbitalType == 2 || q.nOrbitalType == 3) && request.beta) what += " (beta)";
  const std::string path = request.cubePath.empty() ? "plot.cube" : request.cubePath;
  // CubeText finishes before WriteCube starts, so a value that is not finite throws before the
  // path is written.
  WriteCube(path, CubeText(molecule.title.empty() ? "orlorun plot" : molecule.title, what + ", bohr", atoms, grid));
  return "the " + what + " on " + std::to_string(q.nHorizontal) + " x " + std::to_string(q.nVerttical) + " x " +
         std::to_string(planes) + " points went to " + path;
}

}  // namespace frontend
