/*
 * Turns a request for an MM2 calculation into the ordered messages its back end receives. Mm2JobOf
 * checks the request, loads the parameter file and brings it into native byte order, then fills
 * the wire records; Mm2ScriptOf later encodes that finished job and reads nothing but the job.
 * Settings are checked before the per-atom charges are indexed, so that order has to stay.
 * Whatever cannot run ends in a std::runtime_error whose text is meant for the user.
 */
#include "frontend/mm2_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "frontend/bounded_file.hpp"
#include "frontend/params_files.hpp"
#include "mechanics/mechanics_state.hpp"
#include "mechanics/parfile.hpp"

namespace frontend {

namespace {

// Electrostatics from bond dipoles, as MM2 has them (two dipoles on bonds of one atom do not
// interact), or from atomic charges.
constexpr int32_t kBondDipoles = 0;
constexpr int32_t kAtomicCharges = 2;
// The mechanics optimisers: 0 steepest descent, 1 Fletcher-Reeves, 2 Polak-Ribiere, 3 block-diagonal
// Newton-Raphson (the default), which also stands in for eigenvector following.
constexpr int32_t kBlockDiagonalNR = 3;

// Codes 0 to 2 pass through unchanged, and both second-order choices of the front end collapse to
// 3. Other codes throw, so a new front-end optimizer is refused until it is mapped here.
int32_t MechanicsOptimizer(int code) {
  if (code >= 0 && code <= 2) return code;
  if (code == kOptimizerNewtonRaphson || code == kOptimizerEigenvectorFollowing) return kBlockDiagonalNR;
  throw std::runtime_error("MM2 optimizes with sd, fr, pr or nr (block-diagonal Newton-Raphson, the default)");
}

}  // namespace

// The fallback path is returned without testing that it exists, so a missing file shows up as a
// read error in ReadFileBytes that concerns the second path.
std::string Mm2ParFilePath(const std::string &paramsDir) {
  const std::string base = paramsDir.empty() ? DefaultParamsDir() : paramsDir;
  if (PathExists(base + "/mm2.par")) return base + "/mm2.par";
  return base + "/../mm2/mm2.par";
}

std::vector<unsigned char> ReadFileBytes(const std::string &path) {
  const std::string bytes = ReadRegularFile(path, static_cast<size_t>(mech::kMaxParFileBytes), "an MM2 parameter file");
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

namespace {

// The fields of a section's rows: a row count, then nInt int32 columns, then nReal f64 columns.
// Sections the back end skips, or does not know, are left as they are.
struct SectionLayout {
  // One row takes 4 * nInt + 8 * nReal bytes: section 22, with 3 integer and 4 real columns, has
  // 44 bytes per row.
  int32_t id;
  int nInt, nReal;
};
// Section 25 comes to 16 bytes per row here, the same width ReadMm2TypeTables assumes for it; a
// change of layout must be made in both places.
constexpr SectionLayout kRowSections[] = {
    {21, 2, 4}, {22, 3, 4}, {23, 3, 4}, {24, 3, 4}, {25, 2, 1}, {27, 4, 3}, {28, 4, 3}, {29, 0, 2},
};
constexpr int32_t kSectionEnd = 1, kSectionForceField = 2, kSectionTypes = 4, kSectionCubicStretch = 31;
constexpr size_t kTypeNameBytes = 5;

void Reverse(unsigned char *p, size_t bytes) { std::reverse(p, p + bytes); }

}  // namespace

// Works in place in one pass: each section's header is swapped first, since its length is needed
// to bound the payload and to find the next header. A throw midway leaves the buffer part
// converted, so the caller must drop it, as Mm2JobOf does by letting the exception pass.
void ToNativeParFile(std::vector<unsigned char> &file, const std::string &path) {
  // The mark is the second 32-bit word of the file. Native order here means low byte first, so a
  // foreign file has the mark in the last of the four bytes.
  static const unsigned char kNativeMark[4] = {PARFILE_MARK, 0, 0, 0};
  static const unsigned char kForeignMark[4] = {0, 0, 0, PARFILE_MARK};
  if (file.size() < 8 || std::equal(kNativeMark, kNativeMark + 4, file.begin() + 4) ||
      !std::equal(kForeignMark, kForeignMark + 4, file.begin() + 4))
    return;  // in this order already, or no mark the back end knows: it says so
  const auto bad = [&](const std::string &what) {
    return std::runtime_error(path + ": the MM2 parameter file (of the other byte order) " + what);
  };
  // Swaps the count in place before reading it, so it may run once per section; a second call
  // would turn it back. The length must match exactly: 10 rows of 16 bytes need a payload of 164
  // bytes. The product is formed in 64 bits, so a huge count cannot wrap into a match.
  const auto rowCount = [&](const unsigned char *p, size_t n, size_t bytesPerRow, int32_t id) {
    if (n < 4) throw bad("has section " + std::to_string(id) + " too short for its row count");
    Reverse(const_cast<unsigned char *>(p), 4);
    const int32_t rows = GetI32(p);
    if (rows < 0 || static_cast<unsigned long long>(rows) * bytesPerRow != n - 4)
      throw bad("has section " + std::to_string(id) + " whose row count does not fit its length");
    return static_cast<size_t>(rows);
  };
  unsigned char *f = file.data();
  Reverse(f, 4);
  Reverse(f + 4, 4);
  // The offset stays at or below the file size: it starts at 8 in a file of at least 8 bytes, and
  // each step adds a length already checked against what is left. The unsigned subtractions below
  // rely on this.
  for (size_t at = 8;;) {
    if (file.size() - at < 8) throw bad("ends without its end section");
    Reverse(f + at, 4);
    Reverse(f + at + 4, 4);
    const int32_t id = GetI32(f + at), length = GetI32(f + at + 4);
    // Tested before the length, so the end section's own length word is swapped but not checked.
    if (id == kSectionEnd) return;  // the back end reads nothing after it
    if (length < 0 || static_cast<size_t>(length) > file.size() - at - 8)
      throw bad("has section " + std::to_string(id) + " reaching beyond its end");
    unsigned char *p = f + at + 8;
    const size_t n = static_cast<size_t>(length);
    if (id == kSectionForceField || id == kSectionCubicStretch) {
      const size_t bytes = id == kSectionForceField ? 4 : 8;
      if (n != bytes) throw bad("has section " + std::to_string(id) + " of " + std::to_string(n) + " bytes, not " + std::to_string(bytes));
      // These two sections hold one bare value without a row count, which is why rowCount is not
      // used for them.
      Reverse(p, bytes);
    } else if (id == kSectionTypes) {
      // The masses are reals; the five-byte names are characters.
      const size_t types = rowCount(p, n, 8 + kTypeNameBytes, id);
      // With 3 types the payload is 4 + 3 * 13 = 43 bytes: masses at offsets 4 to 27, names from
      // 28 on.
      for (size_t t = 0; t < types; ++t) Reverse(p + 4 + 8 * t, 8);
    } else {
      for (const SectionLayout &s : kRowSections) {
        if (s.id != id) continue;
        const size_t rows = rowCount(p, n, 4 * static_cast<size_t>(s.nInt) + 8 * static_cast<size_t>(s.nReal), id);
        unsigned char *q = p + 4;
        // Values are stored column after column, so all integers lie together and all reals
        // follow. The pointer q runs on from the first loop into the second, which makes the order
        // of the two loops part of the format.
        for (size_t k = 0; k < rows * static_cast<size_t>(s.nInt); ++k, q += 4) Reverse(q, 4);
        for (size_t k = 0; k < rows * static_cast<size_t>(s.nReal); ++k, q += 8) Reverse(q, 8);
      }
    }
    at += 8 + n;
  }
}

AtomWireRecord Mm2AtomWireOf(const InputAtom &in, int i) {
  // Type numbers start at 1, so 0 counts as not given. The message numbers atoms from 1, while i
  // counts from 0.
  if (in.type <= 0) throw std::runtime_error("atom " + std::to_string(i + 1) + " has no MM2 atom type");
  AtomWireRecord a = AtomWireOf(in, i);
  a.type = in.type;
  for (size_t k = 0; k < in.bonds.size(); ++k) {
    const int t = k < in.bondTypes.size() && in.bondTypes[k] > 0 ? in.bondTypes[k] : 1;
    if (in.bonds[k] < 0 || in.bonds[k] > 0xFFFF)
      throw std::runtime_error("atom " + std::to_string(i + 1) + " has a neighbour number the link cannot carry");
    // A double bond to the atom with index 5 becomes (2 << 16) | 5 = 131077. The neighbour goes
    // out with its 0-based index; a value above 0xFFFF would spill into the bond type, hence the
    // check before.
    a.bonds[k] = static_cast<int32_t>((static_cast<uint32_t>(t) << 16) | static_cast<uint32_t>(in.bonds[k]));
  }
  return a;
}

// The checks that need no file come first, so a hopeless request fails before the parameter file
// is read. The returned job owns copies of all it needs from the request.
Mm2Job Mm2JobOf(const JobRequest &req) {
  if (!req.method) throw std::runtime_error("no method given");
  const int calType = CalculationType(req.task);
  if (calType < 0) throw std::runtime_error("MM2 has no settings-only task; name a calculation");
  if (req.molecule.atoms.empty()) throw std::runtime_error("the molecule has no atoms");
  if (req.molecule.atoms.size() > kMaxMm2Atoms)
    throw std::runtime_error("MM2 takes at most 16,384 atoms, the mechanics back end's limit; the molecule has " +
                             std::to_string(req.molecule.atoms.size()));
  Mm2Job job;
  const std::string path = Mm2ParFilePath(req.paramsDir);
  job.parFile = ReadFileBytes(path);
  if (job.parFile.empty()) throw std::runtime_error(path + " is empty");
  // The back end takes the file's byte order for the whole job; the job is written in ours.
  ToNativeParFile(job.parFile, path);
  const bool batch = !req.batchDir.empty();
  job.debugWord = DebugWord(0, batch ? 1 : 0, req.batchIndex);
  if (batch) job.batchDirectory = BatchDirectoryMessage(req.batchDir);

  ComputeInfoRecord &c = job.compute;
  c.nCalType = calType;
  // The optimizer is looked at just for calculation type 1; for other types 0 is sent, and an
  // optimizer code MM2 does not have raises no error.
  c.nOptimizer = calType == 1 ? MechanicsOptimizer(req.optimizer) : 0;
  c.nMaxCycles = req.maxCycles;
  c.rRmsGradientLimit = req.gradientLimit;
  c.nRefreshCycles = 1;  // an optimisation reports every cycle
  c.fRecalculate = calType == 4 ? 1 : 0;  // a vibrational analysis sends the energy before the modes
  // Runs after the assignments above, so a field that it also sets takes its value from here.
  if (SamplesTrajectory(req)) FillRunSettings(req, c);
  c.fSendWarnings = 1;

  // Must stay ahead of the atom loop below, which reads set.charges[i] for each atom and relies on
  // the list having one entry per atom.
  CheckMm2Settings(req);
  const Mm2Settings &set = req.mm2;
  c.nTermFlags = set.terms;
  if (set.periodicBox) {
    c.fPeriodicBox = 1;
    c.rBoxX = set.box[0];
    c.rBoxY = set.box[1];
    c.rBoxZ = set.box[2];
  }
  const bool charges = set.electrostatics == Mm2Electrostatics::kCharges;
  if (req.restrained) {
    c.fRestraints = 1;
    job.restraints = req.restraints;
  }
  // A negative axis means no field. Axes count from 0 in the request, so axis 2 is sent as 3.
  if (req.fieldAxis >= 0) {
    if (!charges) throw std::runtime_error("--field acts on atomic charges: with MM2 it needs --charges");
    // The mechanics settings carry one field.
    if (req.fieldAxis2 >= 0) throw std::runtime_error("MM2 takes a field along one axis; give --field once");
    c.fApplyField = 1;
    c.rFieldStrength = req.fieldStrength;
    c.nFieldAxis = req.fieldAxis + 1;  // 1-based on the wire
  }
  job.mechanics.nElectrostatics = charges ? kAtomicCharges : kBondDipoles;
  job.mechanics.nCutoffType = static_cast<int32_t>(set.cutoff);
  // Radii that the chosen cut-off does not use keep the record's initial values: without a cut-off
  // neither is set, and the inner one is copied for the switched kind alone.
  if (set.cutoff != Mm2Cutoff::kNone) {
    job.mechanics.rOuterCutoff = set.outerCutoff;
    if (set.cutoff == Mm2Cutoff::kSwitched) job.mechanics.rInnerCutoff = set.innerCutoff;
  }
  job.mechanics.PrintLevel = req.printLevel;

  for (size_t i = 0; i < req.molecule.atoms.size(); ++i) {
    job.atoms.push_back(Mm2AtomWireOf(req.molecule.atoms[i], static_cast<int>(i)));
    // Replaces whatever charge AtomWireOf put into the record, and has to follow the push_back
    // because it writes to the last element.
    if (charges) job.atoms.back().charge = set.charges[i];
  }
  return job;
}

void CheckMm2Settings(const JobRequest &req) {
  const Mm2Settings &set = req.mm2;
  const size_t n = req.molecule.atoms.size();
  // Masks off the known bits, so one unknown bit is enough to refuse the whole word.
  if ((set.terms & ~kMm2AllTerms) != 0) throw std::runtime_error("unknown MM2 term bits " + std::to_string(set.terms));
  if (set.electrostatics == Mm2Electrostatics::kCharges) {
    if (set.charges.size() != n)
      throw std::runtime_error("electrostatics from atomic charges needs one charge per atom: " + std::to_string(set.charges.size()) +
                               " charges for " + std::to_string(n) + " atoms");
    for (size_t i = 0; i < n; ++i)
      if (!std::isfinite(set.charges[i]) || std::fabs(set.charges[i]) > kMaxAtomicCharge)
        throw std::runtime_error("the charge of atom " + std::to_string(i + 1) + " must be a finite number of at most " +
                                 std::to_string(static_cast<int>(kMaxAtomicCharge)) + " electrons");
  }
  char line[200];
  if (set.cutoff != Mm2Cutoff::kNone) {
    if (!std::isfinite(set.outerCutoff) || set.outerCutoff <= 0)
      throw std::runtime_error("the outer cut-off radius must be a finite number of Angstrom above 0");
    // An inner radius of 0 is accepted, one equal to the outer radius is not, so the switching
    // range has a width above 0. Finiteness is tested first because a NaN would pass the plain
    // comparisons.
    if (set.cutoff == Mm2Cutoff::kSwitched && (!std::isfinite(set.innerCutoff) || set.innerCutoff < 0 ||
                                                set.innerCutoff >= set.outerCutoff)) {
      std::snprintf(line, sizeof line, "the switched cut-off needs 0 <= inner radius < outer radius, not %g and %g A",
                    set.innerCutoff, set.outerCutoff);
      throw std::runtime_error(line);
    }
  }
  if (set.periodicBox) {
    // Starting from an unchecked edge does no harm: the loop tests that same edge first and throws
    // if it is unusable.
    double smallest = set.box[0];
    for (double e : set.box) {
      if (!std::isfinite(e) || e <= 0 || e > kMaxBoxEdge)
        throw std::runtime_error("the box edges must be finite numbers of Angstrom above 0 and at most 1e6");
      smallest = std::min(smallest, e);
    }
    // Pairs are taken at their nearest images: no cut-off sphere may reach beyond half the box.
    if (set.cutoff != Mm2Cutoff::kNone && set.outerCutoff > 0.5 * smallest) {
      // With edges 20, 30 and 40 the limit is 10: a radius of exactly 10 passes, 10.5 is refused
      // and 10 is suggested.
      std::snprintf(line, sizeof line, "the outer cut-off radius (%g A) is more than half the box's smallest edge (%g A); give --cutoff-outer %g or less",
                    set.outerCutoff, smallest, 0.5 * smallest);
      throw std::runtime_error(line);
    }
    // Bonded atoms are taken at their nearest images: a bond must be shorter than half the box.
    for (size_t i = 0; i < n; ++i)
      for (int j : req.molecule.atoms[i].bonds) {
        // Keeps the lookup below within the atom list; such a neighbour has no coordinates to
        // measure.
        if (j < 0 || static_cast<size_t>(j) >= n) continue;
        const InputAtom &a = req.molecule.atoms[i], &b = req.molecule.atoms[static_cast<size_t>(j)];
        // The distance is taken from the coordinates as given, without wrapping. Bonded atoms
        // placed on opposite sides of the box therefore fail: in a box of 20, a bond that spans
        // 18.5 is refused.
        const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z_ - b.z_) * (a.z_ - b.z_));
        if (d >= 0.5 * smallest) {
          std::snprintf(line, sizeof line, "the bond between atoms %zu and %d (%.3f A) is not shorter than half the box's smallest edge (%g A)",
                        i + 1, j + 1, d, smallest);
          throw std::runtime_error(line);
        }
      }
  }
}

// The order of calls here is the protocol itself: a message moved or left out would put the later
// ones out of step with what the back end expects.
Script Mm2ScriptOf(const Mm2Job &job) {
  const bool f = job.foreign;
  Script s;
  // The length travels before the file's mark word, so always in the back end's own order.
  s.Answer(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(job.parFile.size())), "parameter file length");
  for (auto &piece : SplitBlock(job.parFile, CHUNK_BYTES)) s.Answer(MSG_DATA, std::move(piece), "parameter file");
  s.Push(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(job.debugWord), f), "debug word");
  // Bits 24 to 27 of the debug word announce that a directory follows. The test reads the word
  // being sent, not the directory's length, so announcement and message agree.
  if (((job.debugWord >> 24) & 0xF) == 1) s.Answer(MSG_CONTROL, job.batchDirectory, "batch directory");
  s.Answer(MSG_DATA, EncodeToBytes(kComputeInfoWire, job.compute, f), "ComputeInfo");
  s.Answer(MSG_DATA, EncodeToBytes(mech::kMechanicsInfoWire, job.mechanics, f), "MechanicsInfo");
  // The lists are handed over on the same flag that travels in ComputeInfo, so restraints present
  // in the job but not flagged stay unsent.
  AppendAtomsAndRestraints(s, job.atoms, job.compute.fRestraints != 0 ? &job.restraints : nullptr, f);
  // A triple is three doubles, 24 bytes, so pieces are cut at whole atoms.
  if (!job.velocities.empty())
    for (auto &piece : SplitBlock(EncodeDoubleArray(job.velocities, f), static_cast<size_t>(XYZ_PER_BLOCK) * 24))
      s.Answer(MSG_DATA, std::move(piece), "velocities");
  return s;
}

}  // namespace frontend
