// Whole CI jobs through orlondo: singly excited CI and its UV block, and microstate CI, on
// formaldehyde and ethylene with AM1 against MOPAC 22 (tests/ci/fixtures/mopac), with the
// properties that hold whatever the reference: Brillouin's theorem for the closed-shell ground
// state, vanishing oscillator strengths of symmetry-forbidden transitions, the spin of the states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

const std::string kGeometry = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/";

struct CIOutcome {
  JobOutcome job;
  std::vector<UVStateRecord> states;
  std::string log;
};

// AM1 single point of a molecule with CI method (1 singles, 2 microstates) over o occupied and
// v unoccupied orbitals.
CIOutcome RunCI(const std::string &molecule, int method, int o, int v, int excited = 0, int multiplicity = 1,
                double window = -1, const char *name = "AM1", int printLevel = 0) {
  frontend::JobRequest req = RequestFor(name, kGeometry + molecule + ".xyz");
  req.multiplicity = multiplicity;
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.nCIMethod = method;
  job.quantum.nCIOrbitalCriterion = 1;
  job.quantum.nCIOccupied = o;
  job.quantum.nCIUnoccupied = v;
  job.quantum.fExcitedState = excited;
  if (printLevel) job.quantum.PrintLevel = printLevel;
  if (window >= 0) {
    job.quantum.nCIOrbitalCriterion = 0;
    job.quantum.rCIMaxExcitation = window;
  }
  frontend::RunOptions opts;
  opts.program = Program(req.method->program);
  opts.workdir = FreshDir("ci-" + molecule);
  frontend::PrepareRun(req, opts);
  frontend::RunResult r = frontend::Run(opts, frontend::ScriptOf(job));
  CIOutcome out;
  for (const std::string &t : r.Texts(MSG_LOG)) out.log += t + "\n";
  out.job.ending = r.Ending();
  if (!r.Texts(MSG_ERROR).empty()) out.job.ending += ": " + r.Texts(MSG_ERROR).front();
  out.job.ok = r.Exited(0) && r.Texts(MSG_ERROR).empty();
  if (!out.job.ok) return out;
  frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  if (const frontend::DecodedBlock *a = d.Last("answers")) out.job.answers = a->answers;
  if (const frontend::DecodedBlock *u = d.Last("uv-spectrum")) out.states = u->states;
  if (const frontend::DecodedBlock *sp = d.Last("spins")) out.job.spins = sp->totals;
  return out;
}

double ExcitationEv(const UVStateRecord &s) { return s.rWavelength != 0 ? 1e7 / s.rWavelength / 8066.0 : 0.0; }

// Excitation energies (eV) of the states of spin S, in ascending order.
std::vector<double> Excitations(const std::vector<UVStateRecord> &states, double S) {
  std::vector<double> e;
  for (size_t k = 1; k < states.size(); ++k)
    if (std::fabs(states[k].rSpin - S) < 0.01) e.push_back(ExcitationEv(states[k]));
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace

// MOPAC 22, "CIS C.I.=(4,2)": the singlets and triplets of the nine configurations (form_cis.out,
// eth_cis.out), relative to the SCF ground state.
TEST(CISpectra, SinglesMatchMopacCis) {
  struct Row {
    const char *molecule;
    std::vector<double> singlets, triplets;
  };
  const Row rows[] = {
      {"formaldehyde", {2.875635, 6.754840, 9.182470, 10.470419}, {2.470649, 5.025444, 5.930885, 9.930264}},
      {"ethylene", {5.765042, 6.176185, 7.104653, 9.007026}, {2.716133, 5.488925, 6.825726, 8.117566}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.molecule);
    const CIOutcome o = RunCI(row.molecule, 1, 2, 2);
    ASSERT_TRUE(o.job.ok) << o.job.ending;
    ASSERT_EQ(o.states.size(), 9u);
    EXPECT_EQ(o.states[0].nState, 0);
    EXPECT_NEAR(o.states[0].rSpin, 0.0, 1e-6);
    const std::vector<double> s = Excitations(o.states, 0.0), t = Excitations(o.states, 1.0);
    EXPECT_EQ(s.size() + t.size(), 8u);
    ASSERT_EQ(s.size(), row.singlets.size());
    ASSERT_EQ(t.size(), row.triplets.size());
    for (size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(s[k], row.singlets[k], 0.002) << k;
    for (size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], row.triplets[k], 0.002) << k;
  }
}

// The closed-shell SCF determinant does not mix with its single excitations: the reference state
// is the SCF ground state, its record carries the SCF energy in eV, and the total energy is that
// of the run without CI. Ammonia's active space starts inside its degenerate e pair: the frozen
// orbitals below it are taken by energy position, the pair's lower member among them.
TEST(CISpectra, SinglesLeaveTheClosedShellGroundStateAlone) {
  for (const char *molecule : {"formaldehyde", "ethylene", "ammonia"}) {
    SCOPED_TRACE(molecule);
    const CIOutcome plain = RunCI(molecule, 0, 0, 0);
    const CIOutcome ci = RunCI(molecule, 1, 2, 2);
    ASSERT_TRUE(plain.job.ok && ci.job.ok) << plain.job.ending << ci.job.ending;
    EXPECT_NEAR(ci.job.answers.rTotalEnergy, plain.job.answers.rTotalEnergy, 1e-6);
    ASSERT_FALSE(ci.states.empty());
    EXPECT_NEAR(ci.states[0].rWavelength * 23.061, plain.job.answers.rTotalEnergy, 1e-6);
    EXPECT_EQ(ci.states[0].rOscillatorStrength, 0.0);
    // The reference state's dipole is the SCF dipole moment (core charges, the occupied
    // orbitals inside and outside the active space, the hybrid terms).
    EXPECT_NEAR(ci.states[0].rTotalDipole, plain.job.answers.rDipoleTotal, 1e-4);
    EXPECT_NEAR(ci.states[0].rDipoleZ, plain.job.answers.rDipoleZ, 1e-4);
  }
}

// Formaldehyde (C2v: the n-pi* A2 singlet) and ethylene (D2h: the B1g singlets) have dipole-
// forbidden transitions; every triplet is spin-forbidden. The B2/A1 and B1u singlets are allowed.
TEST(CISpectra, ForbiddenTransitionsHaveNoOscillatorStrength) {
  struct Row {
    const char *molecule;
    std::vector<double> forbiddenSinglets, allowedSinglets;
  };
  const Row rows[] = {{"formaldehyde", {2.875635}, {6.754840, 9.182470, 10.470419}},
                      {"ethylene", {5.765042, 7.104653}, {6.176185, 9.007026}}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.molecule);
    const CIOutcome o = RunCI(row.molecule, 1, 2, 2);
    ASSERT_TRUE(o.job.ok) << o.job.ending;
    int forbidden = 0, allowed = 0;
    for (size_t k = 1; k < o.states.size(); ++k) {
      const UVStateRecord &s = o.states[k];
      const double e = ExcitationEv(s);
      const double t = std::hypot(s.rTransitionDipoleX, s.rTransitionDipoleY, s.rTransitionDipoleZ);
      bool isAllowed = false;
      for (double a : row.allowedSinglets) isAllowed |= s.rSpin < 0.01 && std::fabs(e - a) < 0.05;
      if (isAllowed) {
        EXPECT_GT(s.rOscillatorStrength, 1e-3) << e;
        ++allowed;
      } else {
        EXPECT_LT(s.rOscillatorStrength, 1e-9) << e;
        EXPECT_LT(t, 1e-7) << e;
        ++forbidden;
      }
    }
    EXPECT_EQ(allowed, static_cast<int>(row.allowedSinglets.size()));
    EXPECT_EQ(forbidden, 8 - allowed);
  }
}

// MOPAC 22, "C.I.=(2,1) ROOT=1 SINGLET": the lowest singlet of the four microstates of HOMO and
// LUMO lies below the SCF determinant by -0.005642 eV (formaldehyde) and -0.348104 eV
// (ethylene) (form_meci.out, eth_meci.out); the CI adds that to the total energy.
TEST(CISpectra, MicrostateGroundStateMatchesMopac) {
  const struct {
    const char *molecule;
    double lowering;
  } rows[] = {{"formaldehyde", -0.005642}, {"ethylene", -0.348104}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.molecule);
    const CIOutcome plain = RunCI(row.molecule, 0, 0, 0);
    const CIOutcome ci = RunCI(row.molecule, 2, 1, 1);
    ASSERT_TRUE(plain.job.ok && ci.job.ok) << plain.job.ending << ci.job.ending;
    EXPECT_NEAR((ci.job.answers.rTotalEnergy - plain.job.answers.rTotalEnergy) / 23.061, row.lowering, 0.002);
    EXPECT_TRUE(ci.states.empty());
  }
}

// A doublet with two occupied and one unoccupied active orbital has nine microstates, whose
// lowest doublet is the requested state; its energy lies near the restricted open-shell one.
TEST(CISpectra, MicrostateDoubletRuns) {
  const CIOutcome plain = RunCI("methyl_radical", 0, 0, 0, 0, 2);
  const CIOutcome o = RunCI("methyl_radical", 2, 2, 1, 0, 2);
  ASSERT_TRUE(o.job.ok && plain.job.ok) << o.job.ending << plain.job.ending;
  EXPECT_LT(std::fabs(o.job.answers.rTotalEnergy - plain.job.answers.rTotalEnergy), 23.061);
}

// The energy window (eV): below every orbital gap only the reference remains; a window that
// reaches over the two highest occupied and two lowest unoccupied orbitals of formaldehyde gives
// the singles of at least that space.
TEST(CISpectra, EnergyWindowChoosesTheSpace) {
  const CIOutcome narrow = RunCI("formaldehyde", 1, 0, 0, 0, 1, 0.1);
  ASSERT_TRUE(narrow.job.ok) << narrow.job.ending;
  ASSERT_EQ(narrow.states.size(), 1u);
  const CIOutcome wide = RunCI("formaldehyde", 1, 0, 0, 0, 1, 25.0);
  ASSERT_TRUE(wide.job.ok) << wide.job.ending;
  EXPECT_GT(wide.states.size(), 9u);
  EXPECT_EQ(wide.states.size() % 2, 1u);  // the reference and pairs of alpha and beta excitations
}

// The gamma family through its own transforms: ZINDO/S singles of formaldehyde keep the
// closed-shell ground state and the symmetry-forbidden n-pi* singlet.
TEST(CISpectra, ZindoSinglesOfFormaldehyde) {
  const CIOutcome o = RunCI("formaldehyde", 1, 2, 2, 0, 1, -1, "ZINDOS");
  ASSERT_TRUE(o.job.ok) << o.job.ending;
  ASSERT_EQ(o.states.size(), 9u);
  double lowestSinglet = 1e9, itsStrength = -1;
  for (size_t k = 1; k < o.states.size(); ++k) {
    const double e = ExcitationEv(o.states[k]);
    EXPECT_GT(e, 0.0);
    if (o.states[k].rSpin < 0.01 && e < lowestSinglet) {
      lowestSinglet = e;
      itsStrength = o.states[k].rOscillatorStrength;
    }
  }
  EXPECT_LT(itsStrength, 1e-9);
}

// The next-lowest singlet from the SCF with two half-occupied levels, microstates of HOMO-1,
// HOMO and LUMO: MOPAC 22 "EXCITED C.I.=(3,1)" (form_excited.out) puts the n-pi* singlet
// 2.966951 eV above the lowest singlet, with a heat of formation of 31.08808 kcal/mol. The
// results carry the requested state's total energy and the lowest state's heat of formation.
TEST(CISpectra, MicrostateNextLowestSingletMatchesMopac) {
  const CIOutcome plain = RunCI("formaldehyde", 0, 0, 0);
  const CIOutcome e = RunCI("formaldehyde", 2, 2, 1, 1);
  ASSERT_TRUE(plain.job.ok && e.job.ok) << plain.job.ending << e.job.ending;
  const double atomHeat = plain.job.answers.rHeatOfFormation - plain.job.answers.rTotalEnergy;
  EXPECT_NEAR(e.job.answers.rTotalEnergy + atomHeat, 31.08808, 0.05);
  EXPECT_NEAR((e.job.answers.rTotalEnergy + atomHeat - e.job.answers.rHeatOfFormation) / 23.061, 2.966951, 0.002);
}

// One occupied and one unoccupied orbital: the reference and its alpha and beta excitation. The
// excited states are their difference and sum (triplet and singlet), and the log at print level
// 8 shows the determinants, the CI vectors and the UV spectrum with the orbital analysis.
TEST(CISpectra, TwoOrbitalSinglesAndTheirReport) {
  const CIOutcome o = RunCI("formaldehyde", 1, 1, 1, 0, 1, -1, "AM1", 8);
  ASSERT_TRUE(o.job.ok) << o.job.ending;
  ASSERT_EQ(o.states.size(), 3u);
  EXPECT_NEAR(o.states[1].rSpin, 1.0, 1e-9);
  EXPECT_NEAR(o.states[2].rSpin, 0.0, 1e-9);
  EXPECT_LT(ExcitationEv(o.states[1]), ExcitationEv(o.states[2]));
  for (const char *text : {"===== Slater Determinants =====", "CI Eigenvalues", "********** UV Spectrum **********",
                           "(Reference)  Absolute Energy", "1 ->   3  Spin S                 0.00",
                           "6  -->     7            0.707107"})
    EXPECT_NE(o.log.find(text), std::string::npos) << text;
}

// The microstate report lists the four states of HOMO and LUMO, the lowest first at relative
// energy 0, and the lowest singlet's heat of formation is MOPAC's (form_meci.out, -31.64170).
TEST(CISpectra, MicrostateReport) {
  const CIOutcome o = RunCI("formaldehyde", 2, 1, 1, 0, 1, -1, "AM1", 1);
  ASSERT_TRUE(o.job.ok) << o.job.ending;
  EXPECT_NEAR(o.job.answers.rHeatOfFormation, -31.64170, 0.05);
  for (const char *text : {"*** Microstate CI Results ***", "(The Lowest  4 CI State Energies and Spins)",
                           "State     Absolute           Relative             Spin"})
    EXPECT_NE(o.log.find(text), std::string::npos) << text;
}

// Both CI drivers give the node its share of the configurations before they build the CI
// matrix, and the orbitals back afterwards, as a debug run lists. Formaldehyde over two occupied
// and two empty orbitals: 1 + 2 x 2 x 2 = 9 singly excited configurations, C(4,2)^2 = 36
// microstates; 10 AM1 orbitals.
TEST(CISpectra, TheNodeSplitsTheConfigurationsAndThenTheOrbitals) {
  const auto lines = [](int m, int vaoff) {
    const int mb = m / 2, ma = m - mb;
    return std::vector<std::string>{"m=" + std::to_string(m),          "ma=" + std::to_string(ma),
                                    "mb=" + std::to_string(mb),        "indexa=1",
                                    "indexb=" + std::to_string(1 + ma), "vaoff=" + std::to_string(vaoff),
                                    "vboff=" + std::to_string(m)};
  };
  const struct {
    int method, configurations, vaoff;
  } cases[] = {{1, 9, 10}, {2, 36, 36}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const frontend::JobRequest req = RequestFor("AM1", kGeometry + "formaldehyde.xyz");
    frontend::SemiJob job = frontend::SemiJobOf(req);
    job.quantum.nCIMethod = c.method;
    job.quantum.nCIOrbitalCriterion = 1;
    job.quantum.nCIOccupied = job.quantum.nCIUnoccupied = 2;
    job.debugWord = frontend::DebugWord(1, 0, 0);
    frontend::RunOptions opts;
    opts.program = Program(req.method->program);
    opts.workdir = FreshDir("ci-split");
    frontend::PrepareRun(req, opts);
    const frontend::RunResult r = frontend::Run(opts, frontend::ScriptOf(job));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const std::vector<std::string> debug = r.Texts(MSG_DEBUG);
    const auto at = std::find(debug.begin(), debug.end(), "in tmptask");
    ASSERT_NE(at, debug.end());
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "in tmptask"), 1);
    ASSERT_GE(debug.end() - at, 8);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 8), lines(c.configurations, c.vaoff));
    // The orbital split comes back after the CI.
    const std::vector<std::string> orbitals = lines(10, 10);
    EXPECT_NE(std::search(at + 8, debug.end(), orbitals.begin(), orbitals.end()), debug.end());
  }
}
