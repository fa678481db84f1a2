/*
 * Collects the frames of a sampling run and turns them into titled molecules and XYZ text.
 * TrajectoryOf chooses the source: an interactive run's frames are picked out of the decoded
 * blocks, while a batch run of the orlovarmex program goes to ReadSnapshotFile, which checks the
 * file's counts against its size and then decodes frame by frame. What goes wrong with a source is
 * told in the trajectory's problem text, beside the frames that could be kept. TrajectoryXyzText
 * passes each frame through FrameMolecule, which titles it with FrameTitle.
 */
#include "frontend/trajectory.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "frontend/results_decode.hpp"
#include "lib/commun/common/wire.hpp"

namespace frontend {

namespace {

// The snapshot file: 16 counting bytes (frames, header bytes, atoms, period), the compute
// settings, the atom count and the atom records; then per frame x, y, z, vx, vy, vz of every
// atom and a 400-byte results record.
constexpr size_t kCountBytes = 16;
constexpr size_t kFrameResultsBytes = 400;
size_t HeaderBytes(size_t n) { return kCountBytes + COMPUTE_INFO_BYTES + 4 + ATOM_RECORD_BYTES * n; }
// Six 8-byte reals per atom, then the record: 3 atoms take 48 * 3 + 400 = 544 bytes.
size_t FrameBytes(size_t n) { return 48 * n + kFrameResultsBytes; }

// The results record of a frame: ComResults' first 248 bytes, then rTemperature, then
// rPotentialEnergy, rKineticEnergy, two reserved reals and rTime, then nCycle, nPoints,
// fConverged and fFinished.
ComResultsRecord FrameResults(const unsigned char *p) {
  // The file packs its record differently from the wire, so the pieces are moved to their wire
  // offsets and then decoded with the common table. Wire bytes 248 to 271 have no source here and
  // stay 0; of the file's 400 bytes the first 312 are used.
  std::vector<unsigned char> all(COM_RESULTS_BYTES, 0);
  std::copy(p, p + 248, all.begin());
  std::copy(p + 248, p + 256, all.begin() + 272);
  std::copy(p + 256, p + 296, all.begin() + 280);
  std::copy(p + 296, p + 312, all.begin() + 320);
  ComResultsRecord r;
  DecodeRecord(kComResultsWire, all.data(), &r, false);
  return r;
}

bool Finite(const std::vector<double> &v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

std::string Real(const char *format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::string BatchSnapshotPath(const std::string &batchDir, int batchIndex) {
  std::string dir = batchDir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + "Batch" + std::to_string(batchIndex) + ".snp";
}

Trajectory ReadSnapshotFile(const std::string &path, size_t natoms) {
  Trajectory t;
  t.source = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    t.problem = path + " cannot be read";
    return t;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kCountBytes) {
    t.problem = path + " is too short for a snapshot file";
    return t;
  }
  const int32_t frames = GetI32(bytes.data()), header = GetI32(bytes.data() + 4), atoms = GetI32(bytes.data() + 8),
                period = GetI32(bytes.data() + 12);
  if (atoms < 0 || static_cast<size_t>(atoms) != natoms) {
    t.problem = path + " is of " + std::to_string(atoms) + " atoms, not of the molecule's " + std::to_string(natoms);
    return t;
  }
  const size_t n = natoms, head = HeaderBytes(n), each = FrameBytes(n);
  // The header as the back end first writes it (no frame, no header bytes) stays until the run
  // ends and the counts are written.
  const bool finished = header != 0;
  // The last test also keeps the subtraction below from wrapping around, since both sizes are
  // unsigned.
  if ((finished && static_cast<size_t>(header) != head) || frames < 0 || bytes.size() < head) {
    t.problem = path + " has a header that does not fit " + std::to_string(n) + " atoms";
    return t;
  }
  // The division drops a frame cut off in the middle: for 3 atoms, 1400 bytes after the header
  // hold 2 frames of 544, and the other 312 bytes are ignored.
  const size_t whole = (bytes.size() - head) / each;
  size_t count = whole;
  if (finished) {
    // A finished file must have exactly the size its count asks for. When it has not, the smaller
    // count is used, so that no read passes the end: 10 frames announced and 7 present give 7 and
    // a problem text.
    if (static_cast<size_t>(frames) > whole || bytes.size() != head + static_cast<size_t>(frames) * each) {
      t.problem = path + " says it holds " + std::to_string(frames) + " frames, but its size is that of " + std::to_string(whole);
      count = std::min(whole, static_cast<size_t>(frames));
    } else {
      count = static_cast<size_t>(frames);
    }
    t.period = period;
  } else {
    t.problem = path + " was not finished: the run ended before its end";
  }
  for (size_t k = 0; k < count; ++k) {
    const unsigned char *p = bytes.data() + head + k * each;
    std::vector<double> v(6 * n);
    DecodeDoubles(p, 6 * n, v.data(), false);
    TrajectoryFrame f;
    f.xyz.resize(3 * n);
    f.velocities.resize(3 * n);
    // The file interleaves positions and velocities atom by atom. For the second atom (i = 1), y
    // is v[7] and vy is v[10]; both go to index 4 of their own arrays.
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < 3; ++c) {
        f.xyz[3 * i + c] = v[6 * i + c];
        f.velocities[3 * i + c] = v[6 * i + 3 + c];
      }
    f.results = FrameResults(p + 48 * n);
    // Reading stops at the first such frame; those before it are kept, and this text replaces an
    // earlier problem.
    if (!Finite(f.xyz)) {
      t.problem = path + ": frame " + std::to_string(k + 1) + " holds coordinates that are not finite";
      break;
    }
    t.frames.push_back(std::move(f));
  }
  return t;
}

Trajectory TrajectoryOf(const JobRequest &req, const DecodedResults &d) {
  Trajectory t;
  if (!SamplesTrajectory(req)) return t;
  const size_t n = req.molecule.atoms.size();
  if (!req.batchDir.empty()) {
    if (req.method && std::string(req.method->program) == "orlovarmex")
      return ReadSnapshotFile(BatchSnapshotPath(req.batchDir, req.batchIndex), n);
    // The quantum back ends keep no snapshot file: a batch run leaves its status lines only.
    t.source = BatchLogPath(req.batchDir, req.batchIndex);
    t.problem = "the quantum back ends write no frames in batch mode, only a status line for each step in " + t.source;
    return t;
  }
  t.source = "results";
  // A report: the velocities (dynamics), the results record, the coordinates.
  for (size_t i = 1; i < d.blocks.size(); ++i) {
    const DecodedBlock &b = d.blocks[i], &before = d.blocks[i - 1];
    // Coordinates count as a frame when they directly follow a results record and hold three
    // values per atom; other blocks are passed over.
    if (b.kind != "coordinates" || before.kind != "answers" || b.values.size() != 3 * n) continue;
    TrajectoryFrame f;
    f.results = before.answers;
    f.xyz = b.values;
    if (i >= 2 && d.blocks[i - 2].kind == "velocities") f.velocities = d.blocks[i - 2].values;
    t.frames.push_back(std::move(f));
  }
  if (t.frames.empty()) t.problem = "no frames came back";
  else if (!t.frames.back().results.fFinished) t.problem = "the run did not finish";
  return t;
}

std::string FrameTitle(const JobRequest &req, const TrajectoryFrame &f) {
  const ComResultsRecord &r = f.results;
  std::string s = std::string(req.method ? req.method->name : "") + " " + req.task;
  if (req.task == "monte-carlo")
    return s + ": sweep " + Real("%.0f", r.rTime) + ", T " + Real("%.2f", r.rTemperature) + " K, potential " +
           Real("%.6f", r.rPotentialEnergy) + " kcal/mol, acceptance " + Real("%.4f", r.rAcceptanceRatio);
  return s + ": t " + Real("%.6f", r.rTime) + " ps, T " + Real("%.2f", r.rTemperature) + " K, kinetic " +
         Real("%.6f", r.rKineticEnergy) + ", potential " + Real("%.6f", r.rPotentialEnergy) + ", total " +
         Real("%.6f", r.rTotalEnergy) + " kcal/mol";
}

InputMolecule FrameMolecule(const JobRequest &req, const TrajectoryFrame &f) {
  InputMolecule m;
  m.title = FrameTitle(req, f);
  m.atoms = req.molecule.atoms;
  // Elements come from the request and positions from the frame. z_ is the coordinate, z the
  // atomic number. Bonds are cleared as each atom is moved; if the frame is short, the remaining
  // atoms keep the request's position and bonds.
  for (size_t i = 0; i < m.atoms.size() && 3 * i + 2 < f.xyz.size(); ++i) {
    InputAtom &a = m.atoms[i];
    a.x = f.xyz[3 * i];
    a.y = f.xyz[3 * i + 1];
    a.z_ = f.xyz[3 * i + 2];
    a.bonds.clear();
  }
  return m;
}

std::string TrajectoryXyzText(const JobRequest &req, const Trajectory &t) {
  std::string out;
  for (const TrajectoryFrame &f : t.frames) out += XyzText(FrameMolecule(req, f));
  return out;
}

}  // namespace frontend
