// Writes the seed corpus of the fuzz targets: the message streams of valid jobs as the front-end
// peer sends them (every program, several methods and tasks, both byte orders, with restraints
// and in batch mode), the MM2 parameter file and the PELMO installation files.
//   orlo_fuzz_corpus OUTDIR   -> OUTDIR/<target>/<seed>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/eht_job.hpp"
#include "frontend/job.hpp"
#include "frontend/mm2_job.hpp"
#include "frontend/molecule.hpp"

namespace fs = std::filesystem;
using frontend::JobRequest;
using frontend::Script;
using Bytes = std::vector<unsigned char>;

namespace {

fs::path gOut;
int gWritten = 0;

void Write(const std::string &target, const std::string &name, const Bytes &bytes) {
  fs::create_directories(gOut / target);
  std::ofstream f(gOut / target / name, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + (gOut / target / name).string());
  ++gWritten;
}

Bytes StreamOf(const Script &s) {
  Bytes out;
  for (const frontend::Step &step : s.steps) out.insert(out.end(), step.bytes.begin(), step.bytes.end());
  return out;
}

Bytes ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

const std::string kSource = ORLO_SOURCE_DIR;

frontend::InputMolecule Molecule(const char *xyz) {
  frontend::InputMolecule m = frontend::ParseXyz(xyz, "seed");
  frontend::FindBonds(m);
  return m;
}

const char *kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
const char *kFormaldehyde = "4\nformaldehyde\nC 0 0 -0.53\nO 0 0 0.68\nH 0 0.94 -1.12\nH 0 -0.94 -1.12\n";
const char *kEthane =
    "8\nethane\nC 0 0 0.7680\nC 0 0 -0.7680\n"
    "H 1.0192 0 1.1573\nH -0.5096 0.8826 1.1573\nH -0.5096 -0.8826 1.1573\n"
    "H -1.0192 0 -1.1573\nH 0.5096 -0.8826 -1.1573\nH 0.5096 0.8826 -1.1573\n";

JobRequest Request(const std::string &method, const std::string &task, const char *xyz) {
  JobRequest r;
  r.method = frontend::FindMethod(method);
  if (!r.method) throw std::runtime_error("no method " + method);
  r.paramsDir = kSource + "/data/parameters";
  r.task = task;
  r.molecule = Molecule(xyz);
  return r;
}

RestraintRecord Distance(int a, int b, double target) {
  RestraintRecord r;
  r.kind = 1;
  r.atoms[0] = a;
  r.atoms[1] = b;
  r.rForceConstant = 100;
  r.rTarget = target;
  return r;
}

void SemiSeeds(const std::string &target, const std::vector<std::string> &methods) {
  const std::vector<std::string> tasks = {"single-point", "optimize", "vibrations", "dynamics", "none"};
  for (const std::string &method : methods) {
    for (const std::string &task : tasks) {
      JobRequest r = Request(method, task, task == "optimize" ? kFormaldehyde : kWater);
      Write(target, method + "-" + task, StreamOf(frontend::BuildJob(r)));
    }
    // The other byte order, restraints, and batch mode, each once per method.
    JobRequest r = Request(method, "optimize", kFormaldehyde);
    frontend::SemiJob job = frontend::SemiJobOf(r);
    job.foreign = true;
    Write(target, method + "-foreign", StreamOf(frontend::ScriptOf(job)));
    job = frontend::SemiJobOf(r);
    job.compute.fRestraints = 1;
    job.restraints[1] = {Distance(0, 1, 1.25)};
    Write(target, method + "-restraint", StreamOf(frontend::ScriptOf(job)));
    r.batchDir = ".";
    Write(target, method + "-batch", StreamOf(frontend::BuildJob(r)));
    // A synchronous transit (the two geometries follow the task) and a dynamics run that takes
    // its start velocities from the front end.
    job = frontend::SemiJobOf(Request(method, "single-point", kWater));
    job.compute.nCalType = 6;
    for (const AtomWireRecord &a : job.atoms) job.geoR.insert(job.geoR.end(), {a.x, a.y, a.z});
    job.geoP = job.geoR;
    job.geoP[7] += 0.1;
    Write(target, method + "-transit", StreamOf(frontend::ScriptOf(job)));
    job = frontend::SemiJobOf(Request(method, "dynamics", kWater));
    job.compute.fRestartVelocities = 1;
    job.velocities.assign(3 * job.atoms.size(), 0.001);
    Write(target, method + "-restart-velocities", StreamOf(frontend::ScriptOf(job)));
  }
}

void EhtSeeds() {
  for (const std::string task : {"single-point", "none"})
    for (const char *xyz : {kWater, kFormaldehyde})
      Write("fuzz_recv_orloeht", task + "-" + std::to_string(gWritten), StreamOf(frontend::BuildJob(Request("EHT", task, xyz))));
  frontend::EhtJob job = frontend::EhtJobOf(Request("EHT", "single-point", kFormaldehyde));
  job.foreign = true;
  Write("fuzz_recv_orloeht", "foreign", StreamOf(frontend::EhtScriptOf(job)));
  // Hostile jobs: total charges at the ends of int32 and just inside the electron count's reach,
  // and two atoms closer than the overlap's own bound.
  for (const int32_t charge : {INT32_MIN, -2147483643, INT32_MAX}) {
    job = frontend::EhtJobOf(Request("EHT", "single-point", kWater));
    job.quantum.nTotalCharge = charge;
    Write("fuzz_recv_orloeht", "charge" + std::to_string(charge), StreamOf(frontend::EhtScriptOf(job)));
  }
  Write("fuzz_recv_orloeht", "superposed",
        StreamOf(frontend::BuildJob(Request("EHT", "single-point", "2\nH2\nH 0 0 0\nH 0 0 0.0005\n"))));
}

JobRequest Mm2Ethane(const std::string &task) {
  JobRequest r = Request("MM2", task, kEthane);
  for (auto &a : r.molecule.atoms) {
    a.type = a.z == 6 ? 1 : 5;
    a.bondTypes.assign(a.bonds.size(), 1);
  }
  return r;
}

void Mm2Seeds() {
  for (const std::string task : {"single-point", "optimize", "dynamics", "vibrations", "monte-carlo"})
    Write("fuzz_recv_orlovarmex", task, StreamOf(frontend::BuildJob(Mm2Ethane(task))));
  JobRequest r = Mm2Ethane("single-point");
  r.mm2.electrostatics = frontend::Mm2Electrostatics::kCharges;
  r.mm2.charges.assign(r.molecule.atoms.size(), 0.0);
  r.mm2.cutoff = frontend::Mm2Cutoff::kSwitched;
  Write("fuzz_recv_orlovarmex", "charges-cutoff", StreamOf(frontend::BuildJob(r)));
  frontend::Mm2Job job = frontend::Mm2JobOf(Mm2Ethane("optimize"));
  job.compute.fRestraints = 1;
  job.restraints[1] = {Distance(0, 1, 1.6)};
  Write("fuzz_recv_orlovarmex", "restraint", StreamOf(frontend::Mm2ScriptOf(job)));
  job = frontend::Mm2JobOf(Mm2Ethane("dynamics"));
  job.compute.fRestartVelocities = 1;
  job.velocities.assign(3 * job.atoms.size(), 0.001);
  Write("fuzz_recv_orlovarmex", "restart-velocities", StreamOf(frontend::Mm2ScriptOf(job)));

  Write("fuzz_mm2_parfile", "mm2.par", ReadAll(frontend::Mm2ParFilePath(kSource + "/data/parameters")));
}

// The input of fuzz_pelmo_files: reader and kind, the atom-type file's length, both files.
void PelmoFileSeed(const std::string &name, int flags, const Bytes &types, const Bytes &params) {
  Bytes in = {static_cast<unsigned char>(flags)};
  const uint32_t n = static_cast<uint32_t>(types.size());
  for (int k = 0; k < 4; ++k) in.push_back(static_cast<unsigned char>(n >> (8 * k)));
  in.insert(in.end(), types.begin(), types.end());
  in.insert(in.end(), params.begin(), params.end());
  Write("fuzz_pelmo_files", name, in);
}

void PelmoFileSeeds() {
  const std::string dir = kSource + "/data/pelmo/";
  const Bytes types = ReadAll(dir + "runfiles/amber3.par");
  PelmoFileSeed("pelmo12-default", 0, types, ReadAll(dir + "runfiles/default.abp"));
  PelmoFileSeed("pelmo12-pelmo", 2, types, ReadAll(dir + "runfiles/default.abp"));
  PelmoFileSeed("pelmo3-default", 1, types, ReadAll(dir + "pelmo3/default.abp"));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  gOut = argv[1];
  try {
    SemiSeeds("fuzz_recv_orlondo", {"CNDO", "INDO", "MINDO3", "MNDO", "AM1", "PM3", "ZINDOS", "MNDOD"});
    SemiSeeds("fuzz_recv_orlopelmo", {"PELMO1", "PELMO2", "PELMO3"});
    EhtSeeds();
    Mm2Seeds();
    PelmoFileSeeds();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "orlo_fuzz_corpus: %s\n", e.what());
    return 1;
  }
  std::printf("%d seeds in %s\n", gWritten, argv[1]);
  return 0;
}
