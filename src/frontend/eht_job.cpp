/*
 * Turns a request for the extended-Hueckel back end into the ordered messages that are sent to it.
 * EhtJobOf checks the request, loads the parameter table, fills the settings records and lets
 * QuantumAtomsOf lay out the atoms and the task with the orbital counter defined here. EhtScriptOf
 * then encodes the finished job and no longer looks at the request. The two stages share only the
 * EhtJob, so a bad request or table raises its error before a message exists.
 */
#include "frontend/eht_job.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/bounded_file.hpp"
#include "frontend/params_files.hpp"

namespace frontend {

namespace {
constexpr int kRows = 210, kWidth = 14;

// Valence orbitals of an element in the extended-Hueckel back end without d orbitals on Si to Cl.
int EhtOrbitals(int z) {
  if (z <= 2) return 1;
  if ((z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 72 && z <= 80) || z == 57 || z == 89 || z >= 104) return 9;
  if ((z >= 58 && z <= 71) || (z >= 90 && z <= 103)) return 16;
  return 4;
}
}  // namespace

std::string EhtParamsDir(const std::string &paramsDir) {
  const std::string base = paramsDir.empty() ? DefaultParamsDir() : paramsDir;
  if (PathExists(base + "/eht.tsv")) return base;
  return base + "/../eht";
}

std::vector<double> LoadEhtTable(const std::string &dir) {
  const std::string path = dir + "/eht.tsv";
  std::istringstream in(ReadRegularFile(path, kMaxParameterTableBytes, "the extended-Hueckel parameters"));
  std::vector<double> t(static_cast<size_t>(kRows) * kWidth, 0.0);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 'Z') continue;
    std::istringstream f(line);
    int z = 0;
    std::string symbol;
    f >> z >> symbol;
    // A line whose first field is not a number leaves z at 0 and so is refused here as well,
    // before z is used to index the table.
    if (z < 1 || z > 105) throw std::runtime_error(path + ": element number out of range in '" + line + "'");
    double *row = &t[static_cast<size_t>(z - 1) * kWidth];
    for (int k = 0; k < kWidth; ++k)
      if (!(f >> row[k])) throw std::runtime_error(path + ": fewer than 14 values in '" + line + "'");
    // The capping atom of this element: its s and p values.
    double *cap = &t[static_cast<size_t>(z + 104) * kWidth];
    // Row z + 104 is out of reach of the element rows: carbon (6) fills row 5 and caps in row 110,
    // element 105 fills 104 and caps in 209, the last row. An element without a positive p value
    // repeats its s values.
    cap[0] = row[0], cap[1] = row[1] > 0 ? row[1] : row[0];
    cap[4] = row[4], cap[5] = row[1] > 0 ? row[5] : row[4];
  }
  return t;
}

EhtJob EhtJobOf(const JobRequest &req) {
  if (!req.method) throw std::runtime_error("no method given");
  const int calType = CalculationType(req.task);
  if (req.molecule.atoms.empty()) throw std::runtime_error("the molecule has no atoms");
  EhtJob job;
  job.table = LoadEhtTable(EhtParamsDir(req.paramsDir));
  const bool batch = !req.batchDir.empty();
  job.debugWord = DebugWord(0, batch ? 1 : 0, req.batchIndex);
  if (batch) job.batchDirectory = BatchDirectoryMessage(req.batchDir);

  QuantumInfoRecord &q = job.quantum;
  // Task "none" has type -1: fCalculate becomes 0, the type sent is raised to 0, and EhtScriptOf
  // stops after the settings.
  q.fCalculate = calType >= 0 ? 1 : 0;
  q.nTotalCharge = req.charge;
  q.nMultiplicity = req.multiplicity;
  q.PrintLevel = req.printLevel;
  q.rHuckelConstant = 1.75;
  q.fWeightedHuckel = 1;
  q.rPointChargeScale = 1.0;

  ComputeInfoRecord &c = job.compute;
  c.nCalType = calType >= 0 ? calType : 0;
  c.fSendWarnings = 1;

  QuantumAtoms region =
      QuantumAtomsOf(req, 0, [&](int i) { return EhtOrbitals(req.molecule.atoms[static_cast<size_t>(i)].z); });
  job.atoms = std::move(region.atoms);
  job.task = std::move(region.task);
  return job;
}

Script EhtScriptOf(const EhtJob &job) {
  const bool f = job.foreign;
  Script s;
  s.Answer(MSG_DATA, EncodeInt32(job.probe, f), "byte-order probe");
  s.Answer(MSG_DATA, EncodeInt32(job.methodWord, f), "method word");
  s.Answer(MSG_DATA, EncodeDoubleArray(job.table, f), "extended-Hueckel parameter table");
  AppendSettings(s, job.debugWord, job.batchDirectory, job.quantum, job.compute, f);
  if (job.quantum.fCalculate == 0) return s;
  AppendMolecule(s, job.atoms, job.compute.fRestraints != 0 ? &job.restraints : nullptr, job.task, f);
  return s;
}

}  // namespace frontend
