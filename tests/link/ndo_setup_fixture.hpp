// Set-up of real NDO jobs in the test process: the front end builds a job from the project's
// parameter files, the receivers take it over an in-process link, and maincalc sets it up; the
// texts it sent are sorted by kind.
#pragma once
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/recv_fixture.hpp"
#include "frontend/job.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/setup_state.hpp"

namespace ndo_setup_test {

struct Atom {
  int z;
  double x, y, zz;
};

inline const std::vector<Atom> kWater = {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}};
inline const std::vector<Atom> kHydrogenSulphide = {{16, 0, 0, 0}, {1, 1.34, 0, 0}, {1, -0.03, 1.34, 0}};

// The job of a method on a molecule, as orlorun builds it (single point, RHF, charge 0). ZINDO/1
// has no published parameters: its set-up runs on the ZINDO/S values sent as a ZINDO/1 block.
inline frontend::SemiJob NdoJob(const std::string &method, const std::vector<Atom> &atoms, int debugLevel = 0) {
  frontend::JobRequest req;
  const bool zindo1 = method == "ZINDO1";
  req.method = frontend::FindMethod(zindo1 ? "ZINDOS" : method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  for (const Atom &a : atoms) {
    frontend::InputAtom in;
    in.z = a.z;
    in.x = a.x, in.y = a.y, in.z_ = a.zz;
    req.molecule.atoms.push_back(in);
  }
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.debugWord = frontend::DebugWord(debugLevel, 0, 0);
  if (zindo1) job.methodWord = job.blockCode = job.task.method = 8;
  return job;
}

struct MethodCase {
  const char *method;  // as orlorun takes it
  const char *banner;  // name in the start banner
  bool nddo;           // one-electron terms and initial populations are listed
  bool bohr;           // the CNDO/INDO/ZINDO family works in bohr
  bool zindo;          // the overlap weights are reported
};

inline const MethodCase kMethods[] = {
    {"CNDO", "CNDO", false, true, false},     {"INDO", "INDO", false, true, false},
    {"MINDO3", "MINDO/3", true, false, false}, {"MNDO", "MNDO", true, false, false},
    {"AM1", "AM1", true, false, false},       {"RM1", "RM1", true, false, false},
    {"PM3", "PM3", true, false, false},       {"ZINDO1", "ZINDO/1", false, true, true},
    {"ZINDOS", "ZINDO/S", false, true, true}, {"MNDOD", "MNDO/d", true, false, false},
};

inline std::string Banner(const MethodCase &m, int orbitals) {
  return std::string("Starting ") + m.banner + " calculation for LINUX/i386 versions 8.0 with " + std::to_string(orbitals) +
         " orbitals";
}

// The settings report of a single point as orlorun sends it.
inline std::vector<std::string> Settings(bool zindo) {
  std::vector<std::string> s = {"Convergence limit = 0.0000100  Iteration limit = 500"};
  if (zindo) s.push_back("Overlap weighting factors: P(Sigma-Sigma) = 1.2670 and P(Pi-Pi) = 0.5850");
  s.push_back("Accelerate convergence = YES");
  return s;
}

// The atoms at these 0-based indexes leave the quantum region: bonded to a quantum atom they
// become capping atoms, otherwise point charges.
inline void Unselect(frontend::SemiJob &job, const std::vector<int> &outside) {
  for (int i : outside) job.atoms[static_cast<size_t>(i)].selected = 0;
  job.task.indexreal.clear();
  for (size_t i = 0; i < job.atoms.size(); ++i)
    if (job.atoms[i].selected) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
  job.task.iatend = job.task.MaxLocalAtoms = static_cast<int32_t>(job.task.indexreal.size());
}

inline void Bond(frontend::SemiJob &job, int a, int b) {
  auto add = [&](int from, int to) {
    AtomWireRecord &r = job.atoms[static_cast<size_t>(from)];
    r.bonds[static_cast<size_t>(r.nbonds++)] = to;
  };
  add(a, b);
  add(b, a);
}

inline void Charge(frontend::SemiJob &job, int charge, int multiplicity) {
  job.quantum.nTotalCharge = job.task.charge = charge;
  job.quantum.nMultiplicity = job.task.multip = multiplicity;
}

// Element rows of a job's tables (slot Z - 1).
inline double &Nddo(frontend::SemiJob &job, int z, int slot) { return job.tables.kelvo[static_cast<size_t>(z - 1) * 25 + slot]; }
inline double &Zindo(frontend::SemiJob &job, int z, int slot) { return job.tables.zindo[static_cast<size_t>(z - 1) * 32 + slot]; }

inline std::vector<Atom> With(std::vector<Atom> atoms, const Atom &more) {
  atoms.push_back(more);
  return atoms;
}

// What the set-up of one job sent, by kind.
struct JobTexts {
  std::vector<std::string> status, log, debug, warning, error;
};

inline std::string Join(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

// True when `want` stands in `lines` as consecutive entries.
inline bool HasRun(const std::vector<std::string> &lines, const std::vector<std::string> &want) {
  for (size_t i = 0; i + want.size() <= lines.size(); ++i)
    if (std::equal(want.begin(), want.end(), lines.begin() + static_cast<long>(i))) return true;
  return false;
}

// ZINDO/1 needs p exponents on hydrogen and Coulomb d exponents, which ZINDO/S has not.
inline void CompleteZindo1(frontend::SemiJob &job) {
  if (job.blockCode != 8) return;
  job.tables.zindo[0 * 32 + 1] = 1.2;                             // hydrogen zp
  job.tables.zindo[25 * 32 + 2] = job.tables.zindo[25 * 32 + 9];  // iron zd = zd1
}

class NdoSetupPipeline : public recv_test::RecvTest {
 protected:
  void SetUp() override {
    RecvTest::SetUp();
    ResetSetup();
  }
  void TearDown() override {
    RecvTest::TearDown();
    ResetSetup();
  }
  static void ResetSetup() {
    ResetSetupState();
    ResetNddoStore();
    ResetResultsState();
  }

  // Receives the job and sets it up; the id of the fatal error that ended it, 0 when none did.
  EMD SetUpJob(const frontend::SemiJob &job) {
    return Receive(frontend::ScriptOf(job), [] {
      ReceiveJob();
      maincalc();
    });
  }
  // Sets the job up and sorts the texts it sent; the id of its fatal error, 0 when none.
  EMD Run(const frontend::SemiJob &job, JobTexts &out) {
    const size_t from = recv_test::RecvTest::Sent().size();
    const EMD emd = SetUpJob(job);
    const auto &all = recv_test::RecvTest::Sent();
    for (size_t i = from; i < all.size(); ++i) {
      const auto &r = all[i];
      if (r.type == MSG_STATUS) out.status.push_back(r.text);
      if (r.type == MSG_LOG) out.log.push_back(r.text);
      if (r.type == MSG_DEBUG) out.debug.push_back(r.text);
      if (r.type == MSG_WARNING) out.warning.push_back(r.text);
      if (r.type == MSG_ERROR) out.error.push_back(r.text);
    }
    return emd;
  }
  // A fresh job state for the next case of a loop.
  void Next() {
    ResetSetup();
    ResetReceptionState();
  }
};

}  // namespace ndo_setup_test
