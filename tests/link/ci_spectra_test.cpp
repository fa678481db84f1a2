// Whole CI jobs through orlondo: singly excited CI and its UV block, and microstate CI, on
// formaldehyde and ethylene with AM1 against MOPAC 22 (tests/ci/fixtures/mopac), with the
// properties that hold whatever the reference: Brillouin's theorem for the closed-shell ground
// state, vanishing oscillator strengths of symmetry-forbidden transitions, the spin of the states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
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

// A single point of the request's molecule with CI method (1 singles, 2 microstates) over o
// occupied and v unoccupied orbitals.
CIOutcome RunCIJob(const frontend::JobRequest &req, const std::string &tag, int method, int o, int v, int excited = 0,
                   double window = -1, int printLevel = 0) {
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
  opts.workdir = FreshDir("ci-" + tag);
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

// The same on a molecule of tests/scf/fixtures/mopac/geom, AM1 unless named.
CIOutcome RunCI(const std::string &molecule, int method, int o, int v, int excited = 0, int multiplicity = 1,
                double window = -1, const char *name = "AM1", int printLevel = 0) {
  frontend::JobRequest req = RequestFor(name, kGeometry + molecule + ".xyz");
  req.multiplicity = multiplicity;
  return RunCIJob(req, molecule, method, o, v, excited, window, printLevel);
}

// cm^-1 per eV of the UV records: 8066.0 for the NDDO family, 219470 / 27.211396 for the gamma family.
constexpr double kGammaCmPerEv = 219470.0 / 27.211396;
double ExcitationEv(const UVStateRecord &s, double cmPerEv = 8066.0) {
  return s.rWavelength != 0 ? 1e7 / s.rWavelength / cmPerEv : 0.0;
}

// Excitation energies (eV) of the states of spin S, in ascending order.
std::vector<double> Excitations(const std::vector<UVStateRecord> &states, double S) {
  std::vector<double> e;
  for (size_t k = 1; k < states.size(); ++k)
    if (std::fabs(states[k].rSpin - S) < 0.01) e.push_back(ExcitationEv(states[k]));
  std::sort(e.begin(), e.end());
  return e;
}

// S of a pure spin state is a whole or half number (to 1e-8).
bool PureSpin(double S) { return std::fabs(2 * S - std::round(2 * S)) < 2e-8; }

// The microstate report's table: for each listed state its energy relative to the lowest
// (kcal/mol) and S(S+1) (two decimals).
struct ReportedState {
  double relative, s2;
};
std::vector<ReportedState> MicrostateTable(const std::string &log) {
  std::vector<ReportedState> out;
  std::istringstream in(log.substr(std::min(log.size(), log.find("Energy(kcal/mol)   Energy(kcal/mol)"))));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int k;
    double absolute, relative, s2, S;
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf", &k, &absolute, &relative, &s2, &S) == 5)
      out.push_back({relative, s2});
    else if (!out.empty())
      break;
  }
  return out;
}

// The molecule of an XYZ file turned by the Euler angles a, b, c (degrees, z-y-z), written to a
// fresh directory.
std::string TurnedCopy(const std::string &xyz, double a, double b, double c) {
  const double d = std::acos(-1.0) / 180;
  const double ca = std::cos(a * d), sa = std::sin(a * d), cb = std::cos(b * d), sb = std::sin(b * d),
               cc = std::cos(c * d), sc = std::sin(c * d);
  const double R[3][3] = {{ca * cb * cc - sa * sc, -ca * cb * sc - sa * cc, ca * sb},
                          {sa * cb * cc + ca * sc, -sa * cb * sc + ca * cc, sa * sb},
                          {-sb * cc, sb * sc, cb}};
  std::ifstream in(xyz);
  std::string count, title, element;
  std::getline(in, count);
  std::getline(in, title);
  const std::string path = FreshDir("turned") + "/turned.xyz";
  std::ofstream out(path);
  out << count << "\n" << title << " (turned)\n";
  out.precision(12);
  double x[3];
  while (in >> element >> x[0] >> x[1] >> x[2])
    out << element << " " << R[0][0] * x[0] + R[0][1] * x[1] + R[0][2] * x[2] << " "
        << R[1][0] * x[0] + R[1][1] * x[1] + R[1][2] * x[2] << " " << R[2][0] * x[0] + R[2][1] * x[1] + R[2][2] * x[2]
        << "\n";
  return path;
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

// Formaldehyde with AM1 and CI method (1 singles, 2 microstates) over two occupied and two
// empty orbitals, with the debug listing on; and the run of such a job.
frontend::SemiJob FormaldehydeDebugJob(int method) {
  frontend::SemiJob job = frontend::SemiJobOf(RequestFor("AM1", kGeometry + "formaldehyde.xyz"));
  job.quantum.nCIMethod = method;
  job.quantum.nCIOrbitalCriterion = 1;
  job.quantum.nCIOccupied = job.quantum.nCIUnoccupied = 2;
  job.debugWord = frontend::DebugWord(1, 0, 0);
  return job;
}
frontend::RunResult RunDebugJob(const frontend::SemiJob &job, const std::string &tag) {
  const frontend::JobRequest req = RequestFor("AM1", kGeometry + "formaldehyde.xyz");
  frontend::RunOptions opts;
  opts.program = Program(req.method->program);
  opts.workdir = FreshDir(tag);
  frontend::PrepareRun(req, opts);
  return frontend::Run(opts, frontend::ScriptOf(job));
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
    const frontend::SemiJob job = FormaldehydeDebugJob(c.method);
    const frontend::RunResult r = RunDebugJob(job, "ci-split");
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

// Singles of benzene and TiCl4, whose active spaces hold singlets and triplets at one energy
// (benzene's 4 + 4 orbitals at 3.992 eV with AM1 and at 4.720 eV with ZINDO/S): every state has
// a pure spin, and the singlets with their oscillator strengths are MOPAC 22's
// (tests/ci/fixtures/mopac). AM1: benz_cis.out, whose table shows one state of each degenerate
// set; the singlets behind a state of another energy-equal member (3.992010, the second of
// 6.380512 and of 6.958130) count once more, and benz_cis_root2.out confirms the singlet at
// 3.992010. ZINDO/S: the INDO CI tables of benz_indo_cis.out and ticl4_indo_cis.out. MOPAC's
// INDO orbital energies differ from ours by up to 2e-3 eV, and without its one-centre d
// integrals its TiCl4 states move by up to 0.035 eV when the molecule turns
// (ticl4_turned_indo_cis.out), hence the tolerances.
TEST(CISpectra, SinglesStatesHavePureSpinsAndMopacSinglets) {
  const std::string benzene = kGeometry + "benzene.xyz";
  const std::string ticl4 = std::string(ORLO_SOURCE_DIR) + "/tests/gradient/fixtures/mopac-zindo/geom/ticl4.xyz";
  struct Row {
    const char *method;
    std::string xyz;
    int o, v;
    std::vector<double> singlets, strengths;
    double energyTolerance, strengthTolerance;
  };
  const Row rows[] = {
      {"AM1", benzene, 4, 4,
       {3.992010, 4.382205, 6.261109, 6.263088, 6.288581, 6.380512, 6.380512, 6.440018, 6.958130, 6.958130, 7.709478,
        7.862817, 8.774740, 8.774845, 10.282709, 10.441682},
       {}, 2e-4, 0},
      {"ZINDOS", benzene, 4, 4,
       {4.7201620, 6.0820523, 6.8100007, 6.8100224, 7.1435419, 7.1436434, 7.9307660, 7.9651523, 7.9651527, 7.9994392,
        8.0048996, 8.0050142, 10.3163662, 10.3165649, 11.1850126, 11.1852186},
       {0, 0, 1.048597, 1.048632, 0, 0, 0.000001, 0, 0, 0, 0, 0, 0, 0, 0.305365, 0.305395}, 1e-3, 2e-4},
      {"ZINDOS", ticl4, 3, 5,
       {4.6510413, 4.6510413, 4.6510413, 4.9233342, 4.9233342, 4.9233342, 5.0844237, 5.0844237, 5.1914657, 5.1914657,
        5.1914657, 5.2171953, 5.5884349, 5.5884349, 5.5884349},
       {0, 0, 0, 0.022668, 0.022668, 0.022668, 0, 0, 0, 0, 0, 0, 0.321142, 0.321142, 0.321142}, 0.01, 1e-3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.xyz);
    const CIOutcome out = RunCIJob(RequestFor(row.method, row.xyz), row.method, 1, row.o, row.v);
    ASSERT_TRUE(out.job.ok) << out.job.ending;
    ASSERT_EQ(out.states.size(), static_cast<size_t>(1 + 2 * row.o * row.v));
    const double cmPerEv = std::string(row.method) == "AM1" ? 8066.0 : kGammaCmPerEv;
    std::vector<std::pair<double, double>> singlets;  // energy, oscillator strength
    for (size_t k = 0; k < out.states.size(); ++k) {
      const UVStateRecord &s = out.states[k];
      EXPECT_TRUE(PureSpin(s.rSpin)) << k << " S = " << s.rSpin;
      if (k > 0 && std::fabs(s.rSpin) < 1e-6) singlets.emplace_back(ExcitationEv(s, cmPerEv), s.rOscillatorStrength);
    }
    std::sort(singlets.begin(), singlets.end());
    ASSERT_EQ(singlets.size(), row.singlets.size());
    for (size_t k = 0; k < singlets.size(); ++k) {
      EXPECT_NEAR(singlets[k].first, row.singlets[k], row.energyTolerance) << k;
      if (!row.strengths.empty()) {
        EXPECT_NEAR(singlets[k].second, row.strengths[k], row.strengthTolerance) << k;
      }
    }
  }
}

// Microstates: two ethylenes 30 A apart (tests/ci/fixtures/ethylene_pair.xyz) have a triplet on
// each molecule, which couple to a singlet, a triplet and a quintet of one energy; benzene and
// TiCl4 as above. The report lists S(S+1) of the lowest states with two decimals: each is that
// of a pure state.
TEST(CISpectra, MicrostatesHavePureSpins) {
  const std::string ticl4 = std::string(ORLO_SOURCE_DIR) + "/tests/gradient/fixtures/mopac-zindo/geom/ticl4.xyz";
  const struct {
    const char *method;
    std::string xyz;
    int o, v;
  } rows[] = {{"AM1", std::string(ORLO_SOURCE_DIR) + "/tests/ci/fixtures/ethylene_pair.xyz", 2, 2},
              {"AM1", kGeometry + "benzene.xyz", 3, 3},
              {"ZINDOS", kGeometry + "benzene.xyz", 3, 3},
              {"ZINDOS", ticl4, 3, 2}};
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + row.xyz);
    const CIOutcome out = RunCIJob(RequestFor(row.method, row.xyz), row.method, 2, row.o, row.v, 0, -1, 1);
    ASSERT_TRUE(out.job.ok) << out.job.ending;
    const std::vector<ReportedState> table = MicrostateTable(out.log);
    ASSERT_EQ(table.size(), 20u);
    for (const ReportedState &s : table) {
      const double S = (std::sqrt(4 * s.s2 + 1) - 1) / 2;
      EXPECT_NEAR(S, std::round(2 * S) / 2, 0.003) << "S(S+1) = " << s.s2;
    }
  }
}

// ZINDO/S d-d states keep to the molecule, not to the axes: ferrocene and TiCl4 turned by the
// Euler angles 37, 23, 11 degrees have the same total energy and singles and microstate energies
// to 1e-5 eV. The SCF is converged tightly, so that what is compared is the invariance and not
// where the SCF stopped; the active spaces hold whole degenerate sets (ferrocene: the occupied d
// set a1' + e2' or e2' alone, and the empty e2" pair).
TEST(CISpectra, ZindoStatesDoNotDependOnOrientation) {
  const std::string geom = std::string(ORLO_SOURCE_DIR) + "/tests/gradient/fixtures/mopac-zindo/geom/";
  const struct {
    const char *molecule;
    int method, o, v;
  } rows[] = {{"ferrocene", 1, 3, 2}, {"ferrocene", 2, 2, 2}, {"ticl4", 1, 3, 5}, {"ticl4", 2, 3, 2}};
  const double kcalPerEv = 627.509551577 / 27.211396;
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.molecule) + (row.method == 1 ? " singles" : " microstates"));
    const std::string xyz = geom + row.molecule + ".xyz";
    CIOutcome runs[2];
    for (int turned = 0; turned < 2; ++turned) {
      frontend::JobRequest req = RequestFor("ZINDOS", turned ? TurnedCopy(xyz, 37, 23, 11) : xyz);
      req.scfConvergence = 1e-9;
      runs[turned] = RunCIJob(req, row.molecule, row.method, row.o, row.v, 0, -1, 1);
      ASSERT_TRUE(runs[turned].job.ok) << runs[turned].job.ending;
    }
    EXPECT_NEAR(runs[1].job.answers.rTotalEnergy, runs[0].job.answers.rTotalEnergy, 1e-5 * kcalPerEv);
    if (row.method == 1) {
      ASSERT_EQ(runs[0].states.size(), static_cast<size_t>(1 + 2 * row.o * row.v));
      ASSERT_EQ(runs[1].states.size(), runs[0].states.size());
      for (const double S : {0.0, 1.0}) {
        const std::vector<double> a = Excitations(runs[0].states, S), b = Excitations(runs[1].states, S);
        ASSERT_EQ(a.size(), b.size()) << S;
        for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k], a[k], 1e-5) << k;
      }
    } else {
      const std::vector<ReportedState> a = MicrostateTable(runs[0].log), b = MicrostateTable(runs[1].log);
      ASSERT_EQ(a.size(), 20u);
      ASSERT_EQ(b.size(), a.size());
      for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_NEAR(b[k].relative, a[k].relative, 1e-5 * kcalPerEv) << k;
        EXPECT_EQ(b[k].s2, a[k].s2) << k;
      }
    }
  }
}

// Singles from an open-shell reference: an excitation out of a doubly occupied orbital beside
// the open shells brings the determinants with the other arrangements of the open-shell spins,
// so that every state has a pure spin. Methyl radical, 2 + 2 orbitals (d doubly and s singly
// occupied, virtuals a and b): the reference, four alpha and three beta excitations and, for a
// = a, b, the partner d(alpha) s(beta) x(alpha) of the two excitations d -> x: ten
// configurations; the three open shells of d -> x couple to two doublets and a quartet, the rest
// are doublets. Triplet O2, 3 + 1 orbitals (d, s1, s2; a): seven single excitations and the two
// partners of d -> a, whose four open shells with S_z = 1 give a quintet and three triplets.
TEST(CISpectra, OpenShellSinglesHavePureSpins) {
  const std::string o2 = FreshDir("o2") + "/o2.xyz";
  std::ofstream(o2) << "2\nO2\nO 0 0 0\nO 0 0 1.21\n";
  const struct {
    std::string xyz;
    int multiplicity, o, v;
    std::map<int, int> statesOfTwiceS;
  } rows[] = {{kGeometry + "methyl_radical.xyz", 2, 2, 2, {{1, 8}, {3, 2}}}, {o2, 3, 3, 1, {{2, 8}, {4, 1}}}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.xyz);
    frontend::JobRequest req = RequestFor("AM1", row.xyz);
    req.multiplicity = row.multiplicity;
    const CIOutcome out = RunCIJob(req, "open-shell", 1, row.o, row.v);
    ASSERT_TRUE(out.job.ok) << out.job.ending;
    std::map<int, int> statesOfTwiceS;
    for (const UVStateRecord &s : out.states) {
      EXPECT_TRUE(PureSpin(s.rSpin)) << s.nState << " S = " << s.rSpin;
      ++statesOfTwiceS[static_cast<int>(std::lround(2 * s.rSpin))];
    }
    EXPECT_EQ(statesOfTwiceS, row.statesOfTwiceS);
  }
}

// A debug run of singles CI lists the CI matrix once it is built, as a column-major listing of
// NumConfig rows: formaldehyde over two occupied and two empty orbitals, 9 configurations. The
// listing is read back and held to what any CI matrix of a closed-shell SCF must be: symmetric,
// the reference's own element 0 (its energy is the zero), no coupling between the reference and a
// single (Brillouin), and a trace equal to the sum of the state energies the UV block reports
// (the ground state at 0, since the reference couples to nothing).
TEST(CISpectra, ADebugRunListsTheCIMatrix) {
  const frontend::SemiJob job = FormaldehydeDebugJob(1);
  const frontend::RunResult r = RunDebugJob(job, "ci-matrix");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  constexpr int kN = 9;
  // The rows of numbers logged after the debug title.
  std::vector<std::string> rows;
  int titles = 0;
  bool inside = false;
  for (const frontend::Message &m : r.messages) {
    if (m.type == MSG_DEBUG) {
      inside = m.Text() == "Configuration Interaction Matrix";
      titles += inside;
    } else if (inside && m.type == MSG_LOG && !m.Text().empty()) {
      // The listing ends at the first line that is not a row of numbers.
      if (m.Text().find_first_not_of(" -.0123456789") != std::string::npos) inside = false;
      else rows.push_back(m.Text());
    }
  }
  ASSERT_EQ(titles, 1);
  // Six columns in a first block of kN rows, the other three in a second.
  ASSERT_EQ(rows.size(), 2u * kN);
  std::vector<double> a(kN * kN);
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < kN; ++i) {
      std::istringstream in(rows[static_cast<size_t>(b * kN + i)]);
      for (int c = 6 * b; c < (b == 0 ? 6 : kN); ++c) ASSERT_TRUE(in >> a[static_cast<size_t>(i + c * kN)]) << i;
    }
  const auto A = [&](int i, int j) { return a[static_cast<size_t>(i + j * kN)]; };
  double trace = 0;
  for (int i = 0; i < kN; ++i) {
    trace += A(i, i);
    for (int j = 0; j < kN; ++j) EXPECT_NEAR(A(i, j), A(j, i), 2e-6) << i << " " << j;
  }
  EXPECT_NEAR(A(0, 0), 0, 1e-6);
  for (int j = 1; j < kN; ++j) EXPECT_NEAR(A(0, j), 0, 1e-4) << j;
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *uv = d.Last("uv-spectrum");
  ASSERT_NE(uv, nullptr);
  ASSERT_EQ(uv->states.size(), static_cast<size_t>(kN));
  double sum = 0;
  for (size_t k = 1; k < uv->states.size(); ++k) sum += ExcitationEv(uv->states[k]);
  EXPECT_NEAR(sum, trace, 1e-3);
}

// Where the configurations are split over the nodes within a CI run: singles after the bare
// orbital energies and the reference energy are listed and before the CI matrix is; microstates
// before the CI matrix is announced.
TEST(CISpectra, TheConfigurationSplitComesBeforeTheCIMatrix) {
  const struct {
    int method;
    std::vector<std::string> order;  // texts that must come in this order (prefixes)
  } cases[] = {{1, {"Ground State Energy = ", "in tmptask", "Configuration Interaction Matrix"}},
               {2, {"in tmptask", "Computing the CI matrix..."}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const frontend::RunResult r = RunDebugJob(FormaldehydeDebugJob(c.method), "ci-order");
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    size_t next = 0;
    for (const frontend::Message &m : r.messages)
      if ((m.type == MSG_DEBUG || m.type == MSG_STATUS) && next < c.order.size() &&
          m.Text().rfind(c.order[next], 0) == 0)
        ++next;
    EXPECT_EQ(next, c.order.size()) << "missing or out of order: " << c.order[std::min(next, c.order.size() - 1)];
  }
}
