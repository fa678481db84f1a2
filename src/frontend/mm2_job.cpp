#include "frontend/mm2_job.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "frontend/params_files.hpp"

namespace frontend {

namespace {

// Energy terms: stretch, bend, torsion, van der Waals, electrostatics (no hydrogen-bond term).
constexpr int32_t kAllTerms = 0x1f;
// Electrostatics from bond dipoles, as MM2 has them.
constexpr int32_t kBondDipoles = 1;
// The mechanics optimisers: 0 steepest descent, 1 Fletcher-Reeves, 2 Polak-Ribiere, 3 block-diagonal
// Newton-Raphson, which also stands in for eigenvector following (orlorun's default).
constexpr int32_t kBlockDiagonalNR = 3;

int32_t MechanicsOptimizer(int code) {
  if (code >= 0 && code <= 2) return code;
  if (code == kOptimizerEigenvectorFollowing) return kBlockDiagonalNR;
  throw std::runtime_error("MM2 optimizes with sd, fr, pr or ef (block-diagonal Newton-Raphson)");
}

}  // namespace

std::string Mm2ParFilePath(const std::string &paramsDir) {
  const std::string base = paramsDir.empty() ? DefaultParamsDir() : paramsDir;
  if (std::ifstream(base + "/mm2.par").good()) return base + "/mm2.par";
  return base + "/../mm2/mm2.par";
}

std::vector<unsigned char> ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

AtomWireRecord Mm2AtomWireOf(const InputAtom &in, int i) {
  if (in.type <= 0) throw std::runtime_error("atom " + std::to_string(i + 1) + " has no MM2 atom type");
  AtomWireRecord a = AtomWireOf(in, i);
  a.type = in.type;
  for (size_t k = 0; k < in.bonds.size(); ++k) {
    const int t = k < in.bondTypes.size() && in.bondTypes[k] > 0 ? in.bondTypes[k] : 1;
    if (in.bonds[k] < 0 || in.bonds[k] > 0xFFFF)
      throw std::runtime_error("atom " + std::to_string(i + 1) + " has a neighbour number the link cannot carry");
    a.bonds[k] = static_cast<int32_t>((static_cast<uint32_t>(t) << 16) | static_cast<uint32_t>(in.bonds[k]));
  }
  return a;
}

Mm2Job Mm2JobOf(const JobRequest &req) {
  if (!req.method) throw std::runtime_error("no method given");
  const int calType = CalculationType(req.task);
  if (calType < 0) throw std::runtime_error("MM2 has no settings-only task; name a calculation");
  if (req.molecule.atoms.empty()) throw std::runtime_error("the molecule has no atoms");
  Mm2Job job;
  const std::string path = Mm2ParFilePath(req.paramsDir);
  job.parFile = ReadFileBytes(path);
  if (job.parFile.empty()) throw std::runtime_error(path + " is empty");
  const bool batch = !req.batchDir.empty();
  job.debugWord = DebugWord(0, batch ? 1 : 0, req.batchIndex);
  if (batch) job.batchDirectory = BatchDirectoryMessage(req.batchDir);

  ComputeInfoRecord &c = job.compute;
  c.nCalType = calType;
  c.nOptimizer = calType == 1 ? MechanicsOptimizer(req.optimizer) : 0;
  c.nMaxCycles = req.maxCycles;
  c.rRmsGradientLimit = req.gradientLimit;
  c.nTermFlags = kAllTerms;
  c.nRefreshCycles = 1;
  c.fSendWarnings = 1;

  job.mechanics.nElectrostatics = kBondDipoles;
  job.mechanics.PrintLevel = req.printLevel;

  for (size_t i = 0; i < req.molecule.atoms.size(); ++i)
    job.atoms.push_back(Mm2AtomWireOf(req.molecule.atoms[i], static_cast<int>(i)));
  return job;
}

Script Mm2ScriptOf(const Mm2Job &job) {
  const bool f = job.foreign;
  Script s;
  // The length travels before the file's mark word, so always in the back end's own order.
  s.Answer(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(job.parFile.size())), "parameter file length");
  for (auto &piece : SplitBlock(job.parFile, CHUNK_BYTES)) s.Answer(MSG_DATA, std::move(piece), "parameter file");
  s.Push(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(job.debugWord), f), "debug word");
  if (((job.debugWord >> 24) & 0xF) == 1) s.Answer(MSG_CONTROL, job.batchDirectory, "batch directory");
  s.Answer(MSG_DATA, EncodeToBytes(kComputeInfoWire, job.compute, f), "ComputeInfo");
  s.Answer(MSG_DATA, EncodeToBytes(mech::kMechanicsInfoWire, job.mechanics, f), "MechanicsInfo");
  AppendAtomsAndRestraints(s, job.atoms, job.compute.fRestraints != 0 ? &job.restraints : nullptr, f);
  if (!job.velocities.empty())
    for (auto &piece : SplitBlock(EncodeDoubleArray(job.velocities, f), static_cast<size_t>(XYZ_PER_BLOCK) * 24))
      s.Answer(MSG_DATA, std::move(piece), "velocities");
  return s;
}

}  // namespace frontend
