// CI settings the front end could get wrong, through the real programs: an orbital criterion
// that does not exist, counts whose active space or configurations no memory holds, and energy
// windows on molecules without electrons or without unoccupied orbitals. Each bad job ends with
// one error text (the program itself ends normally, as after any error of a job), and nothing
// is computed when the settings alone show the fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// The refusal of a CI beyond the 1 GiB budget, before anything is allocated for it: its
// configurations, active orbitals and the MiB its arrays need (worked out by hand below).
std::string Budget(long configurations, long orbitals, long mib) {
  return "The CI of " + std::to_string(configurations) + " configurations over " + std::to_string(orbitals) +
         " active orbitals needs " + std::to_string(mib) + " MiB of memory, more than its budget of 1024 MiB; it is not started.";
}

std::string Criterion(long c) {
  return "The criterion " + std::to_string(c) +
         " for choosing the molecular orbitals in CI is not available: use 0 (energy window) or 1 (numbers of "
         "orbitals).";
}

// n hydrogen molecules (0.74 A) 3 A apart on a square grid: 2n orbitals, closed shell.
std::string HydrogenLattice(int n) {
  std::ostringstream s;
  s << 2 * n << "\nhydrogen lattice\n";
  int row = 1;
  while (row * row < n) ++row;
  for (int k = 0; k < n; ++k) {
    const double x = 3.0 * (k % row), y = 3.0 * (k / row);
    s << "H " << x << ' ' << y << " 0\nH " << x << ' ' << y << " 0.74\n";
  }
  return s.str();
}

struct Outcome {
  frontend::RunResult run;
  std::vector<std::string> errors;
  bool computed = false;  // the start banner (it follows the set-up's checks) or a result reached the front end
  bool answered = false;  // a results block or a UV block came back
  frontend::DecodedResults results;
};

struct Case {
  const char *what;
  const char *method;
  std::string xyz;  // the molecule, as an XYZ text
  int charge;
  std::function<void(QuantumInfoRecord &)> settings;
  std::string error;       // the one error text
  bool refusedAtSetUp;     // nothing computed at all
};

Outcome RunCase(const Case &c) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(c.method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.charge = c.charge;
  req.printLevel = 0;
  req.molecule = frontend::ParseXyz(c.xyz, "hardening");
  frontend::FindBonds(req.molecule);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  c.settings(job.quantum);
  frontend::RunOptions opts;
  opts.program = Program(req.method->program);
  opts.workdir = FreshDir("hardening-ci");
  opts.timeoutSeconds = 120;
  frontend::PrepareRun(req, opts);
  Outcome o;
  o.run = frontend::Run(opts, frontend::ScriptOf(job));
  o.errors = o.run.Texts(MSG_ERROR);
  for (const std::string &t : o.run.Texts(MSG_STATUS))
    if (t.rfind("Starting ", 0) == 0) o.computed = true;
  o.results = frontend::DecodeResults(frontend::ContextOf(job), o.run);
  o.answered = o.results.Last("answers") != nullptr || o.results.Last("uv-spectrum") != nullptr;
  o.computed = o.computed || o.answered;
  return o;
}

void Counts(QuantumInfoRecord &q, int method, int criterion, int32_t o, int32_t v) {
  q.nCIMethod = method;
  q.nCIOrbitalCriterion = criterion;
  q.nCIOccupied = o;
  q.nCIUnoccupied = v;
}

const std::string kEthylene = ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/ethylene.xyz");
const std::string kHydrogenAtom = "1\nH\nH 0 0 0\n";

}  // namespace

TEST(HardeningCI, BadSettingsAreRefusedWithOneErrorText) {
  const Case cases[] = {
      // Criteria other than 0 and 1: the set-up took them for the energy window, the CI for counts.
      {"criterion 2 with no counts", "AM1", kEthylene, 0, [](auto &q) { Counts(q, 1, 2, 0, 0); }, Criterion(2), true},
      {"criterion 2 with counts beyond the orbitals", "AM1", kEthylene, 0, [](auto &q) { Counts(q, 1, 2, 1000, 0); },
       Criterion(2), true},
      {"criterion -1 with counts at the int limit", "MNDO", kEthylene, 0,
       [](auto &q) { Counts(q, 1, -1, INT32_MAX, INT32_MAX); }, Criterion(-1), true},
      {"criterion 7 with a billion unoccupied orbitals", "PM3", kEthylene, 0,
       [](auto &q) { Counts(q, 1, 7, 3, 1000000000); }, Criterion(7), true},
      {"microstate CI with criterion 3", "AM1", kEthylene, 0, [](auto &q) { Counts(q, 2, 3, 1, 1); }, Criterion(3),
       true},
      {"PELMO: criterion 2", "PELMO3", kEthylene, 0, [](auto &q) { Counts(q, 1, 2, 1000, 0); }, Criterion(2), true},
      // Counts whose integral cache (m^4 doubles) no memory holds: m = 216 is the first whose
      // cache index overflows 32 bits, m = 256 wraps it to 0. Singles from one occupied orbital:
      // 2 v + 1 configurations. Bytes: m^4 8 + m (T + m) 8 + N (8 m + 256) + N^2 44 (singles; 20
      // for microstates): 216 orbitals 17424033772, 256 orbitals 34373453612.
      {"an active space of 216 orbitals", "MNDO", HydrogenLattice(108), 214,
       [](auto &q) { Counts(q, 1, 1, 1, 215); }, Budget(431, 216, 16617), true},
      {"an active space of 256 orbitals", "MNDO", HydrogenLattice(128), 254,
       [](auto &q) { Counts(q, 1, 1, 1, 255); }, Budget(511, 256, 32782), true},
      // C(9,4)^2 = 15876 microstates over 9 of ethylene's 12 orbitals: 5046208848 bytes.
      {"15876 microstates", "AM1", kEthylene, 0, [](auto &q) { Counts(q, 2, 1, 4, 5); }, Budget(15876, 9, 4813), true},
      // AM1 benzene, 3 occupied and 7 unoccupied of its 30 orbitals: C(10,3)^2 = 14400
      // microstates: 4152121600 bytes (it took them, and minutes, before it was refused).
      {"14400 microstates", "AM1", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/benzene.xyz"), 0,
       [](auto &q) { Counts(q, 2, 1, 3, 7); }, Budget(14400, 10, 3960), true},
      // The energy window on a molecule without electrons measured from the orbital below the first.
      {"an energy window without electrons", "MNDO", kHydrogenAtom, 1,
       [](auto &q) { q.nCIMethod = 1, q.nCIOrbitalCriterion = 0, q.rCIMaxExcitation = 10; },
       "The requested number of occupied orbitals in CI calculation is bigger than the real occupied orbitals in the "
       "system.",
       true},
      // A window wide enough for every orbital of 240 (120 occupied, 120 unoccupied: 2 120^2 + 1
      // singles, 63103567020 bytes): the CI finds the space too large once the orbital energies
      // are known, before it allocates anything for it.
      {"an energy window over 240 orbitals", "MNDO", HydrogenLattice(120), 0,
       [](auto &q) { q.nCIMethod = 1, q.nCIOrbitalCriterion = 0, q.rCIMaxExcitation = 1000; },
       Budget(28801, 240, 60181), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = RunCase(c);
    EXPECT_TRUE(o.run.Exited(0)) << o.run.Ending();
    EXPECT_EQ(o.errors.size(), 1u) << o.run.Ending();
    EXPECT_EQ(o.errors.empty() ? "" : o.errors.front(), c.error);
    EXPECT_FALSE(o.answered);
    if (c.refusedAtSetUp) {
      EXPECT_FALSE(o.computed);
    }
  }
}

// Without an unoccupied orbital (H-: one orbital, two electrons) the window has nothing to reach:
// the CI holds the reference alone, as it does with one occupied and no unoccupied orbital by
// count, and its state is the SCF ground state.
TEST(HardeningCI, AnEnergyWindowWithoutUnoccupiedOrbitalsKeepsTheReference) {
  struct Row {
    const char *what;
    std::function<void(QuantumInfoRecord &)> settings;
  };
  const Row rows[] = {
      {"window", [](auto &q) { q.nCIMethod = 1, q.nCIOrbitalCriterion = 0, q.rCIMaxExcitation = 50; }},
      {"counts", [](auto &q) { Counts(q, 1, 1, 1, 0); }},
  };
  double energies[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(rows[k].what);
    const Case c{rows[k].what, "MNDO", kHydrogenAtom, -1, rows[k].settings, "", false};
    const Outcome o = RunCase(c);
    EXPECT_TRUE(o.run.Exited(0)) << o.run.Ending();
    EXPECT_TRUE(o.errors.empty()) << o.errors.front();
    const frontend::DecodedBlock *uv = o.results.Last("uv-spectrum");
    const frontend::DecodedBlock *a = o.results.Last("answers");
    if (!uv || !a) {
      ADD_FAILURE() << "no UV block or results";
      continue;
    }
    ASSERT_EQ(uv->states.size(), 1u);
    // The reference record carries the SCF energy in eV (23.061 kcal/mol per eV).
    EXPECT_NEAR(uv->states[0].rWavelength * 23.061, a->answers.rTotalEnergy, 1e-6);
    energies[k] = a->answers.rTotalEnergy;
  }
  EXPECT_EQ(energies[0], energies[1]);
}
