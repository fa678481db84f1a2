// orlorun as a new user runs it: from a directory outside the source tree, with relative file
// names and no ORLO_* variable, every method finishes with results and nothing is left behind
// but what was asked for; an installed copy finds its data. The SCF, print and CI options take
// effect (the UV transitions against MOPAC 22's CIS states, tests/ci/fixtures/mopac), every
// refusal is one line with a non-zero status, and the numbers of the report are the --json fields.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/mopac_output.hpp"
#include "link/support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char kWater[] = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

std::string Geometry(const std::string &name) {
  return ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" + name + ".xyz");
}

// The number after `label` in a text report (NAN when absent).
double After(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? NAN : std::atof(text.c_str() + at + label.size());
}

// The number of a JSON field by name, the first after `from` (NAN when absent or null).
double JsonNumber(const std::string &json, const std::string &name, size_t from = 0) {
  const size_t at = json.find("\"" + name + "\": ", from);
  if (at == std::string::npos) return NAN;
  const char *p = json.c_str() + at + name.size() + 4;
  if (std::string(p, 4) == "null") return NAN;
  return std::atof(p);
}

// A row of the UV or CI-state table of a text report; NAN for a number shown as "-".
struct UvRow {
  int state = 0;
  double energy = 0, wavelength = 0, strength = 0;
  std::string spin, symmetry, polarization;
};
std::vector<UvRow> UvRows(const std::string &report) {
  std::vector<UvRow> rows;
  const size_t at = report.find("   state    energy/eV");
  if (at == std::string::npos) return rows;
  std::istringstream in(report.substr(report.find('\n', at) + 1));
  std::string line;
  auto number = [](const std::string &shown) { return shown == "-" ? NAN : std::atof(shown.c_str()); };
  while (std::getline(in, line)) {
    std::istringstream f(line);
    UvRow r;
    std::string wavelength, strength;
    if (!(f >> r.state >> r.energy >> wavelength >> strength >> r.spin >> r.symmetry >> r.polarization)) break;
    r.wavelength = number(wavelength);
    r.strength = number(strength);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

// Every method of orlondo, PELMO/1-3 of orlopelmo and EHT, run as a new user runs them: from a
// directory outside the source tree, the molecule by a relative name, no environment variable.
TEST(OrlorunAsAPerson, EveryMethodFinishesWithResultsAndLeavesNothingBehind) {
  const std::string dir = Workspace("person", {{"water.xyz", kWater}});
  for (const char *method : {"CNDO", "INDO", "MINDO3", "MNDO", "AM1", "RM1", "PM3", "ZINDOS", "MNDOD", "PELMO1", "PELMO2",
                             "PELMO3", "EHT"}) {
    SCOPED_TRACE(method);
    const PersonRun r = Person(std::string("--method ") + method + " water.xyz", dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::isfinite(After(r.out, "Total energy        ="))) << r.out;
    EXPECT_NE(r.out.find("NET CHARGES"), std::string::npos) << r.out;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"water.xyz"}));
}

// A relative batch directory is the one under the current directory; only the export and text
// files appear in it, and nothing else where orlorun ran.
TEST(OrlorunAsAPerson, RelativeBatchDirectoryIsUnderTheCurrentDirectory) {
  const std::string dir = Workspace("batch", {{"water.xyz", kWater}});
  fs::create_directories(dir + "/rel/dir");
  const PersonRun r = Person("--method PELMO1 --batch rel/dir water.xyz", dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Listing(dir + "/rel/dir"), (std::set<std::string>{"Batch0.ext", "Batch0.txt"}));
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"rel", "water.xyz"}));
  EXPECT_NE(ReadFile(dir + "/rel/dir/Batch0.ext").find("[total-energy]"), std::string::npos);
}

// cmake --install puts the programs in bin/ and the data in share/quenvale/data, where the
// installed orlorun finds them with the source tree out of its way.
TEST(OrlorunAsAPerson, AnInstalledCopyFindsItsData) {
  const std::string prefix = FreshDir("prefix");
  const std::string build = fs::path(ORLO_BIN_DIR).parent_path().string();
  const std::string cmd = "cmake --install '" + build + "' --prefix '" + prefix + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ASSERT_TRUE(FileExists(prefix + "/share/quenvale/data/parameters/am1.tsv"));
  ASSERT_TRUE(FileExists(prefix + "/share/quenvale/data/pelmo/runfiles/amber3.par"));
  const std::string dir = Workspace("installed", {{"water.xyz", kWater}});
  for (const char *method : {"AM1", "PELMO1", "PELMO3", "EHT", "MM2"}) {
    SCOPED_TRACE(method);
    const PersonRun r = Person(std::string("--method ") + method + " water.xyz", dir, prefix + "/bin/orlorun");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"water.xyz"}));
  // The data read are the installed ones, not the source tree's: spoilt, they are refused by name.
  std::ofstream(prefix + "/share/quenvale/data/parameters/am1.tsv") << "Z\tsymbol\n1\tH\tnot-a-number\n";
  const PersonRun spoilt = Person("--method AM1 water.xyz", dir, prefix + "/bin/orlorun");
  EXPECT_NE(spoilt.status, 0);
  EXPECT_NE(spoilt.err.find(prefix + "/share/quenvale/data/parameters/am1.tsv"), std::string::npos) << spoilt.err;
}

// The SCF and print options reach the back end: its log repeats the limits it was given, a limit
// of one cycle leaves the SCF unconverged, and a looser convergence changes the energy by less
// than it allows.
TEST(OrlorunOptions, ScfAndPrintSettingsTakeEffect) {
  const std::string dir = Workspace("scf", {{"water.xyz", kWater}});
  const struct {
    const char *args;
    const char *says;
    bool converged;
    const char *warns;  // on stderr, in the report's WARNINGS and --json's "warnings"; "" for none
  } cases[] = {
      {"--print-level 1", "Convergence limit = 0.0000100  Iteration limit = 500", true, ""},
      {"--print-level 1 --convergence 0.5 --scf-cycles 17", "Convergence limit = 0.5000000  Iteration limit = 17", true, ""},
      {"--print-level 1", "Eigenvalues (eV)  and Eigenvectors", true, ""},
      {"--scf-cycles 1", "THE SCF DID NOT CONVERGE", false,
       "the SCF did not converge in 1 cycle: the results are those of its last cycle and are not reliable"},
      {"--task vibrations --scf-cycles 7", "WARNINGS\n  the vibrational spectrum is not reliable", false,
       "the vibrational spectrum is not reliable"},
  };
  const PersonRun plain = Person("--method AM1 water.xyz", dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("Convergence limit"), std::string::npos) << "print level 0 logs nothing";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonRun r = Person(std::string("--method AM1 ") + c.args + " water.xyz", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NOT CONVERGED") == std::string::npos, c.converged) << r.out;
    const std::string warns = c.warns;
    EXPECT_EQ(CountOf(r.err, "orlorun: warning: "), warns.empty() ? 0u : 1u) << r.err;
    if (!warns.empty()) {
      EXPECT_NE(r.err.find("orlorun: warning: " + warns), std::string::npos) << r.err;
      EXPECT_NE(r.out.find("\nWARNINGS\n  " + warns), std::string::npos) << r.out;
      const PersonRun json = Person(std::string("--method AM1 --json ") + c.args + " water.xyz", dir);
      EXPECT_EQ(json.status, 0) << json.err;
      EXPECT_NE(json.out.find("\"warnings\": [\"" + warns), std::string::npos) << json.out;
    }
    if (c.converged) {
      EXPECT_NEAR(After(r.out, "Total energy        ="), After(plain.out, "Total energy        ="), 0.5);
    }
  }
}

// Singles from HOMO-1 and HOMO into LUMO and LUMO+1, chosen by counts (the default) or by an energy
// window around those four orbitals, are MOPAC 22's "CIS C.I.=(4,2)": the singlets' excitation
// energies and the symmetries of the allowed ones (form_cis.out, eth_cis.out).
TEST(OrlorunOptions, UvTransitionsOfSinglesMatchMopac) {
  const struct {
    const char *molecule;
    const char *window;
    std::vector<double> singlets;  // eV
    std::vector<std::string> symmetries;  // "-": forbidden, no label
  } cases[] = {
      {"formaldehyde", "-15,3.5", {2.875635, 6.754840, 9.182470, 10.470419}, {"-", "B2", "A1", "B1"}},
      {"ethylene", "-12,4.1", {5.765042, 6.176185, 7.104653, 9.007026}, {"-", "B1u", "-", "B1u"}},
  };
  for (const auto &c : cases) {
    const std::string dir = Workspace("uv", {{"m.xyz", Geometry(c.molecule)}});
    for (const std::string &choice : {std::string(""), std::string("--ci-window ") + c.window}) {
      SCOPED_TRACE(std::string(c.molecule) + " " + choice);
      const PersonRun r = Person("--method AM1 --ci singles " + choice + " m.xyz", dir);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      std::vector<UvRow> singlets;
      for (const UvRow &row : UvRows(r.out))
        if (row.spin == "singlet") singlets.push_back(row);
      ASSERT_EQ(singlets.size(), c.singlets.size()) << r.out;
      for (size_t k = 0; k < singlets.size(); ++k) {
        EXPECT_NEAR(singlets[k].energy, c.singlets[k], 0.002) << k;
        EXPECT_NEAR(singlets[k].wavelength, 1e7 / (singlets[k].energy * 8066.0), 0.01) << k;
        EXPECT_EQ(singlets[k].symmetry, c.symmetries[k]) << k;
        EXPECT_EQ(singlets[k].strength > 1e-4, c.symmetries[k] != "-") << k;
      }
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"m.xyz"}));
    }
  }
}

// The lowest singlet of the microstates of HOMO and LUMO is MOPAC 22's "C.I.=(2,1) MECI ROOT=1
// SINGLET" (form_meci.out: -31.64170 kcal/mol; MOPAC's newer constants account for 0.01).
TEST(OrlorunOptions, MicrostateCiGivesMopacsHeatOfFormation) {
  const std::string dir = Workspace("meci", {{"m.xyz", Geometry("formaldehyde")}});
  const PersonRun r = Person("--method AM1 --ci microstates --ci-occupied 1 --ci-virtual 1 m.xyz", dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NEAR(After(r.out, "Heat of formation   ="), -31.64170, 0.02) << r.out;
}

namespace {

// MOPAC 22's MECI state table: state number (1 the lowest), energy above the lowest (eV) and the
// spin in lower case ("" where MOPAC prints question marks). Degenerate states MOPAC lists once.
struct MopacState {
  int state;
  double relative;
  std::string spin;
};
std::vector<MopacState> MopacStates(const std::string &out) {
  std::vector<MopacState> states;
  const size_t at = out.find("STATE       ENERGY (EV)");
  if (at == std::string::npos) return states;
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string number, qn, spin;
    double absolute, relative;
    if (!(f >> number >> absolute >> relative >> qn >> spin)) {
      if (states.empty()) continue;
      break;
    }
    for (char &c : spin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    states.push_back({std::atoi(number.c_str()), relative, spin.find('?') == std::string::npos ? spin : ""});
  }
  return states;
}

}  // namespace

// Microstate CI shows its states at the default print level as the singles table does: energy in
// eV above the lowest state, wavelength and spin; it has no transition dipoles, so strength,
// symmetry and polarization are "-". The energies and spins are MOPAC 22's MECI tables over the
// same orbitals (tests/ci/fixtures/mopac: form_meci.out, C.I.=(2,1); form_meci4.out and
// benz_meci4.out, C.I.=(4,2)); the back end lists its 20 lowest states, so 19 rows at most.
TEST(OrlorunReport, MicrostateCiStatesAtTheDefaultLevelMatchMopac) {
  const struct {
    const char *molecule;
    int occupied, unoccupied;
    const char *mopac;
    size_t rows;
  } cases[] = {
      {"formaldehyde", 1, 1, "form_meci.out", 3},
      {"formaldehyde", 2, 2, "form_meci4.out", 19},
      {"benzene", 2, 2, "benz_meci4.out", 19},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " " + c.mopac);
    const std::string dir = Workspace("meci", {{"m.xyz", Geometry(c.molecule)}});
    const std::string args = "--method AM1 --ci microstates --ci-occupied " + std::to_string(c.occupied) +
                             " --ci-virtual " + std::to_string(c.unoccupied) + " m.xyz";
    const PersonRun r = Person(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the active orbitals hold whole degenerate sets";
    EXPECT_NE(r.out.find("CI STATES (microstate CI) above the lowest state (state 0) at "), std::string::npos) << r.out;
    // The rest of the log orlorun asked the back end for stays out of a level-0 report.
    EXPECT_EQ(r.out.find("Microstate CI Results"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Number of Occupied Orbitals Used in CI"), std::string::npos) << r.out;
    const std::vector<UvRow> rows = UvRows(r.out);
    ASSERT_EQ(rows.size(), c.rows) << r.out;
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].state, static_cast<int>(k) + 1);
      EXPECT_NEAR(rows[k].wavelength, 1e7 / (rows[k].energy * 8066.0), 0.01) << k;
      EXPECT_TRUE(std::isnan(rows[k].strength)) << k;
      EXPECT_EQ(rows[k].symmetry + rows[k].polarization, "--") << k;
    }
    const std::vector<MopacState> mopac =
        MopacStates(ReadFile(std::string(ORLO_SOURCE_DIR) + "/tests/ci/fixtures/mopac/" + c.mopac));
    ASSERT_GE(mopac.size(), 3u);
    size_t compared = 0;
    for (const MopacState &m : mopac) {
      if (m.state < 2 || m.state > static_cast<int>(rows.size()) + 1) continue;
      const UvRow &row = rows[m.state - 2];
      EXPECT_NEAR(row.energy, m.relative, 1e-4) << "MOPAC state " << m.state;
      if (!m.spin.empty()) {
        EXPECT_EQ(row.spin, m.spin) << "MOPAC state " << m.state;
      }
      ++compared;
    }
    EXPECT_GE(compared, std::min<size_t>(rows.size(), 3));

    // The same states under "uv_spectrum" in --json, and the same results as at print level 1,
    // whose report holds the back end's whole log.
    const PersonRun json = Person("--json " + args, dir), logged = Person("--print-level 1 " + args, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_NE(json.out.find("\"uv_spectrum\": {\"ci\": \"microstates\", \"reference_energy_ev\": "), std::string::npos);
    size_t at = json.out.find("\"uv_spectrum\"");
    for (const UvRow &row : rows) {
      at = json.out.find("{\"state\": " + std::to_string(row.state) + ",", at);
      ASSERT_NE(at, std::string::npos) << row.state;
      EXPECT_NEAR(row.energy, JsonNumber(json.out, "energy_ev", at), 5e-7);
      EXPECT_NE(json.out.find("\"oscillator_strength\": null, \"spin\": ", at), std::string::npos);
    }
    EXPECT_NE(logged.out.find("Microstate CI Results"), std::string::npos) << logged.out;
    EXPECT_EQ(After(logged.out, "Total energy        ="), After(r.out, "Total energy        ="));
    EXPECT_EQ(UvRows(logged.out).size(), rows.size());
  }
}

// Where the active spaces coincide the two CIs share states: over HOMO and LUMO of formaldehyde
// the n-pi* triplet and singlet (A2) mix with no other microstate, so their total energies are
// the singles CI's, in the NDDO family's eV and the ZINDO/S hartree alike; the lowest state, mixed
// with the doubly excited A1 microstate, lies below the reference determinant (AM1, MOPAC 22: by
// 0.005642 eV, form_meci.out). The cut of a degenerate set is warned of after a microstate CI as
// after singles.
TEST(OrlorunReport, MicrostateAndSinglesCiShareTheirSinglyExcitedStates) {
  const std::string dir = Workspace("meci-cis", {{"m.xyz", Geometry("formaldehyde")}, {"b.xyz", Geometry("benzene")}});
  const struct {
    const char *method;
    double lowering;  // eV; NAN: no reference
  } cases[] = {{"AM1", -0.005642}, {"ZINDOS", NAN}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    const std::string method = std::string("--method ") + c.method;
    const PersonRun micro = Person(method + " --ci microstates --ci-occupied 1 --ci-virtual 1 m.xyz", dir);
    const PersonRun singles = Person(method + " --ci singles --ci-occupied 1 --ci-virtual 1 m.xyz", dir);
    ASSERT_EQ(micro.status, 0) << micro.err;
    ASSERT_EQ(singles.status, 0) << singles.err;
    const double lowest = After(micro.out, "above the lowest state (state 0) at "),
                 reference = After(singles.out, "from the reference state at ");
    if (!std::isnan(c.lowering)) {
      EXPECT_NEAR(lowest - reference, c.lowering, 2e-5);
    }
    EXPECT_LT(lowest, reference);
    const std::vector<UvRow> m = UvRows(micro.out), s = UvRows(singles.out);
    ASSERT_EQ(m.size(), 3u) << micro.out;
    ASSERT_EQ(s.size(), 2u) << singles.out;
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(m[k].spin, s[k].spin) << k;
      EXPECT_NEAR(lowest + m[k].energy, reference + s[k].energy, 2e-6) << k;
    }
  }
  const PersonRun cut = Person("--method AM1 --ci microstates --ci-occupied 3 --ci-virtual 3 b.xyz", dir);
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.err.find("orlorun: warning: --ci-occupied 3 takes one orbital of a degenerate set at -11.88"), std::string::npos)
      << cut.err;
  EXPECT_EQ(cut.err.find("--ci-virtual"), std::string::npos) << cut.err;
}

// Following CI root 1 (formaldehyde's lowest triplet, n-pi*) the conjugate-directions optimiser
// lowers that state's energy (the SCF energy plus its excitation energy, as a singles CI at the
// start and at the final geometry give it) while the ground state's rises.
TEST(OrlorunOptions, CiRootFollowingLowersThatRoot) {
  const std::string dir = Workspace("root", {{"m.xyz", Geometry("formaldehyde")}});
  const PersonRun opt = Person("--method AM1 --task optimize --optimizer cd --ci singles --ci-root 1 --output end.xyz m.xyz", dir);
  ASSERT_EQ(opt.status, 0) << opt.out << opt.err;
  EXPECT_NE(opt.out.find("Followed            : CI root 1"), std::string::npos) << opt.out;
  auto rootEnergy = [&](const std::string &file, double &ground) {
    const PersonRun r = Person("--method AM1 --ci singles " + file, dir);
    ground = After(r.out, "Total energy        =");
    const std::vector<UvRow> rows = UvRows(r.out);
    return rows.empty() ? NAN : ground + rows[0].energy * 23.061;
  };
  double groundStart = NAN, groundEnd = NAN;
  const double start = rootEnergy("m.xyz", groundStart), end = rootEnergy("end.xyz", groundEnd);
  EXPECT_LT(end, start - 1.0);
  EXPECT_GT(groundEnd, groundStart);
}

// Optimising CI root 2 of formaldehyde (the n-pi* singlet) reports that root's heat at its
// minimum, against MOPAC 22's optimisation of the same state (`AM1 CIS C.I.=4 ROOT=2 SINGLET`,
// fixtures/README-ci-root.md): 33.35865 kcal/mol, where the ground state's heat at that geometry
// is -29.9. The geometry agrees too (the C=O bond stretches from 1.21 A to 1.264 A), and the
// gradient reported is the root's, small at its minimum.
TEST(OrlorunOptions, CiRootOptimisationReportsTheRootsHeatAsMopacDoes) {
  const std::string fixtures = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/ci_root/";
  const std::string dir =
      Workspace("rootheat", {{"m.xyz", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/formaldehyde.xyz")}});
  const PersonRun opt = Person("--method AM1 --task optimize --optimizer cd --ci singles --ci-root 2 --output end.xyz m.xyz", dir);
  ASSERT_EQ(opt.status, 0) << opt.out << opt.err;
  EXPECT_NEAR(After(opt.out, "Heat of formation   ="), mopac_output::Heat(fixtures + "root2_formaldehyde_am1_opt.out"), 0.05)
      << opt.out;
  EXPECT_LT(After(opt.out, "RMS gradient        ="), 2.0) << opt.out;
  const std::vector<double> mopac = mopac_output::FinalCoordinates(fixtures + "root2_formaldehyde_am1_opt.out", 4);
  const frontend::InputMolecule end = frontend::ReadXyz(dir + "/end.xyz");
  ASSERT_EQ(end.atoms.size(), 4u);
  std::vector<double> ours;
  for (const frontend::InputAtom &a : end.atoms) ours.insert(ours.end(), {a.x, a.y, a.z_});
  for (const auto &[a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{0, 3}})
    EXPECT_NEAR(mopac_output::Distance(ours, a, b), mopac_output::Distance(mopac, a, b), 0.005) << a << "-" << b;
}

// After an optimisation that follows CI root 2 of formaldehyde the dipole moment and the net
// charges reported, in the text and in --json, are that root's: against MOPAC 22's at the minimum
// of the same state (`AM1 CIS C.I.=4 ROOT=2 SINGLET`, fixtures/README-ci-root.md), 1.483 D along
// -z and C -0.4457, O 0.0011, H 0.2223, where the reference SCF's dipole is 2.50 D and its charges
// C 0.13, O -0.29, H 0.08. The search stops on the energy change of a sweep (0.1 kcal/mol) within
// 0.005 A of MOPAC's geometry, which moves the dipole by up to 0.03 D and the charges by 0.005.
// The dipole is also the state dipole that a singles CI at the final geometry lists for root 2,
// formed over the configurations rather than from a density; so it is after a search stopped by
// its cycle limit, which runs no final calculation. The orbitals are named the reference SCF's.
TEST(OrlorunOptions, CiRootOptimisationReportsTheRootsDipoleAndCharges) {
  const std::string fixture = std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/ci_root/root2_formaldehyde_am1_opt.out";
  const std::string dir =
      Workspace("rootdipole", {{"m.xyz", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/formaldehyde.xyz")}});
  const std::string job = "--method AM1 --task optimize --optimizer cd --ci singles --ci-root 2 ";
  const PersonRun text = Person(job + "--output end.xyz m.xyz", dir);
  const PersonRun json = Person(job + "--json m.xyz", dir);
  ASSERT_EQ(text.status, 0) << text.out << text.err;
  ASSERT_EQ(json.status, 0) << json.out << json.err;
  const std::vector<double> dipole = mopac_output::Dipole(fixture);
  const std::vector<double> charges = mopac_output::NetCharges(fixture, 4);
  ASSERT_EQ(dipole.size(), 4u);
  ASSERT_EQ(charges.size(), 4u);

  const double reported = After(text.out, "Dipole moment       =");
  EXPECT_NEAR(reported, dipole[3], 0.03) << text.out;
  EXPECT_NEAR(After(text.out, ", z "), dipole[2], 0.03) << text.out;
  EXPECT_NEAR(JsonNumber(json.out, "dipole_moment"), reported, 1e-6);
  const size_t block = text.out.find("\nNET CHARGES\n");
  ASSERT_NE(block, std::string::npos) << text.out;
  std::istringstream rows(text.out.substr(block + 13));
  const size_t list = json.out.find("\"charges\": [", json.out.rfind("\"kind\": \"charges\""));
  ASSERT_NE(list, std::string::npos) << json.out;
  std::istringstream values(json.out.substr(list + 12));
  for (size_t k = 0; k < 4; ++k) {
    int number = 0;
    std::string element;
    double q = NAN, fromJson = NAN;
    char comma;
    rows >> number >> element >> q;
    values >> fromJson >> comma;
    EXPECT_NEAR(q, charges[k], 0.005) << "atom " << k + 1 << "\n" << text.out;
    EXPECT_NEAR(fromJson, q, 1e-6) << "atom " << k + 1;
  }

  EXPECT_NE(text.out.find("ORBITAL ENERGIES (eV) AND OCCUPATIONS OF THE REFERENCE SCF"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("the dipole moment\n                        and the net charges are that state's"),
            std::string::npos)
      << text.out;
  EXPECT_NE(json.out.find("\"followed_ci_root\": 2, \"followed_ci_root_note\": \"CI root 2, whose energy was minimised"),
            std::string::npos)
      << json.out;

  for (const char *cycles : {"", "--max-cycles 1 "}) {
    SCOPED_TRACE(cycles);
    const PersonRun opt = *cycles ? Person(job + cycles + "--output end.xyz m.xyz", dir) : text;
    ASSERT_EQ(opt.status, 0) << opt.err;
    EXPECT_EQ(opt.out.find("Search result       : converged") != std::string::npos, !*cycles) << opt.out;
    const PersonRun uv = Person("--method AM1 --ci singles --json end.xyz", dir);
    ASSERT_EQ(uv.status, 0) << uv.err;
    const size_t state = uv.out.find("\"nState\": 2,");
    ASSERT_NE(state, std::string::npos) << uv.out;
    EXPECT_NEAR(JsonNumber(uv.out, "rTotalDipole", state), After(opt.out, "Dipole moment       ="), 5e-4) << opt.out;
  }
}

// CNDO/2, INDO and ZINDO/S have no isolated-atom energies: their reports show the total,
// electronic and core-core energies, whose sum the total is, and no heat of formation; the
// methods with one show it. Each printed number is the --json field of the same name.
TEST(OrlorunOptions, EnergiesAreNamedAsTheyAreAndEqualTheJsonFields) {
  const std::string dir = Workspace("energies", {{"water.xyz", kWater}});
  for (const char *method : {"CNDO", "INDO", "ZINDOS", "AM1", "PELMO1", "PELMO2", "EHT"}) {
    SCOPED_TRACE(method);
    const PersonRun text = Person(std::string("--method ") + method + " water.xyz", dir);
    const PersonRun json = Person(std::string("--method ") + method + " --json water.xyz", dir);
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    // PELMO1 and PELMO2 rest on CNDO/2 and INDO: their heats come with the caveat.
    const bool nominal = std::string(method).rfind("PELMO", 0) == 0 && std::string(method) != "PELMO3";
    EXPECT_EQ(text.out.find("are far from measured ones") != std::string::npos, nominal) << text.out;
    EXPECT_EQ(json.out.find("\"heat_of_formation_note\": \"PELMO1 and PELMO2 rest on CNDO/2 and INDO") != std::string::npos,
              nominal);
    const bool gamma = std::string(method) == "CNDO" || std::string(method) == "INDO" || std::string(method) == "ZINDOS";
    const bool eht = std::string(method) == "EHT";
    EXPECT_EQ(text.out.find("Heat of formation") == std::string::npos, gamma || eht) << text.out;
    EXPECT_EQ(std::isnan(JsonNumber(json.out, "heat_of_formation")), gamma || eht);
    const struct {
      const char *label, *field;
    } pairs[] = {{"Heat of formation   =", "heat_of_formation"}, {"Total energy        =", "total_energy"},
                 {"Electronic energy   =", "electronic_energy"}, {"Core-core energy    =", "core_core_energy"},
                 {"Binding energy      =", "binding_energy"},    {"Dipole moment       =", "dipole_moment"},
                 {"RMS gradient        =", "rms_gradient"}};
    for (const auto &p : pairs) {
      const double shown = After(text.out, p.label), field = JsonNumber(json.out, p.field);
      EXPECT_EQ(std::isnan(shown), std::isnan(field)) << p.field;
      if (!std::isnan(shown)) {
        EXPECT_NEAR(shown, field, 5e-7) << p.field;
      }
    }
    if (!eht) {
      const double total = After(text.out, "Total energy        ="), el = After(text.out, "Electronic energy   ="),
                   core = After(text.out, "Core-core energy    =");
      EXPECT_NEAR(total, el + core, 1e-5);
    }
  }
  // The UV rows are the uv_spectrum transitions of --json, in order.
  const std::string m = Workspace("uvjson", {{"m.xyz", Geometry("formaldehyde")}});
  const PersonRun text = Person("--method AM1 --ci singles m.xyz", m), json = Person("--method AM1 --ci singles --json m.xyz", m);
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<UvRow> rows = UvRows(text.out);
  ASSERT_EQ(rows.size(), 8u) << text.out;
  size_t at = json.out.find("\"uv_spectrum\"");
  ASSERT_NE(at, std::string::npos);
  for (const UvRow &row : rows) {
    at = json.out.find("{\"state\": " + std::to_string(row.state) + ",", at);
    ASSERT_NE(at, std::string::npos) << row.state;
    EXPECT_NEAR(row.energy, JsonNumber(json.out, "energy_ev", at), 5e-7);
    EXPECT_NEAR(row.wavelength, JsonNumber(json.out, "wavelength_nm", at), 5e-3);
    EXPECT_NEAR(row.strength, JsonNumber(json.out, "oscillator_strength", at), 5e-7);
  }
}

// The numbers of a JSON array of arrays that follows `name` ("name": [[a, b], [c]]), in order.
std::vector<double> JsonRows(const std::string &json, const std::string &name) {
  std::vector<double> out;
  const size_t at = json.find("\"" + name + "\": [[");
  if (at == std::string::npos) return out;
  const size_t end = json.find("]]", at);
  std::string rows = json.substr(at + name.size() + 4, end - at - name.size() - 4);
  for (char &ch : rows)
    if (ch == '[' || ch == ']' || ch == ',') ch = ' ';
  std::istringstream in(rows);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Every method's gradient is printed per Angstrom (the CNDO/INDO/ZINDO family's back end sends it
// per bohr): against central differences of the total energy over 0.001 A, in the report and in
// --json, which names the unit.
TEST(OrlorunReport, EveryMethodsGradientIsPerAngstrom) {
  const double xyz[3][3] = {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
  auto water = [&](int atom, int axis, double shift) {
    std::string t = "3\nwater\n";
    const char *el[] = {"O", "H", "H"};
    for (int i = 0; i < 3; ++i) {
      char line[128];
      double p[3] = {xyz[i][0], xyz[i][1], xyz[i][2]};
      if (i == atom) p[axis] += shift;
      std::snprintf(line, sizeof line, "%s %.6f %.6f %.6f\n", el[i], p[0], p[1], p[2]);
      t += line;
    }
    return t;
  };
  const double h = 0.001;
  const std::string dir = Workspace("gradients", {{"w.xyz", water(0, 0, 0)}, {"o+.xyz", water(0, 0, h)}, {"o-.xyz", water(0, 0, -h)},
                                                  {"h+.xyz", water(2, 1, h)}, {"h-.xyz", water(2, 1, -h)}});
  for (const char *method : {"CNDO", "INDO", "ZINDOS", "PELMO1", "PELMO2", "AM1", "MINDO3"}) {
    SCOPED_TRACE(method);
    const std::string run = std::string("--method ") + method + " --convergence 1e-9 ";
    const PersonRun json = Person(run + "--gradients --json w.xyz", dir);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"gradient\": {\"unit\": \"kcal/(mol A)\", \"atoms\": [["), std::string::npos) << json.out;
    const std::vector<double> g = JsonRows(json.out, "atoms");
    ASSERT_EQ(g.size(), 9u) << json.out;
    const PersonRun text = Person(run + "--gradients w.xyz", dir);
    EXPECT_NEAR(After(text.out, "\n      3  H "), g[6], 5e-8) << text.out;
    auto energy = [&](const char *file) { return JsonNumber(Person(run + "--json " + file, dir).out, "total_energy"); };
    const struct {
      const char *plus, *minus;
      double analytic;
    } checks[] = {{"o+.xyz", "o-.xyz", g[0]}, {"h+.xyz", "h-.xyz", g[7]}};
    for (const auto &c : checks) {
      const double differences = (energy(c.plus) - energy(c.minus)) / (2 * h);
      EXPECT_NEAR(c.analytic, differences, 0.02 + 1e-3 * std::fabs(differences)) << c.plus;
    }
  }
}

// Open shells say which wavefunction ran, give each atom's spin density (summing to the unpaired
// electrons) and show beta occupations as occupations; a UHF report gives <S^2> as MOPAC 22's UHF
// does (fixtures/uhf). A closed shell says so and lists no spins; the report starts with what
// was computed, the back end's greeting under its log.
TEST(OrlorunReport, OpenShellsTellTheirWavefunctionSpinAndSpinDensities) {
  const struct {
    const char *name, *xyz, *args, *wavefunction;
    int unpaired;
    double s2;  // MOPAC 22 "(S**2)"; NAN: no UHF
  } cases[] = {
      {"methyl", "4\nmethyl\nC 0.000003860 0.000000002 0\nH 1.086296668 -0.000000002 0\nH -0.543154996 0.940756283 0\n"
                 "H -0.543154998 -0.940756290 0\n",
       "--method AM1 --uhf --multiplicity 2", "UHF (unrestricted Hartree-Fock), charge 0, multiplicity 2 (doublet)", 1, 0.761201},
      {"hydroxymethyl", "5\nCH2OH\nC 0 0 0\nO 1.36 0 0\nH 1.68 0.9 0.2\nH -0.54 0.93 0.1\nH -0.54 -0.93 -0.15\n",
       "--method PM3 --uhf --multiplicity 2", "UHF (unrestricted Hartree-Fock), charge 0, multiplicity 2 (doublet)", 1, 0.762448},
      {"oxygen", "2\nO2\nO 0 0 0\nO 1.2 0 0\n", "--method AM1 --uhf --multiplicity 3",
       "UHF (unrestricted Hartree-Fock), charge 0, multiplicity 3 (triplet)", 2, 2.001810},
      {"oxygen, half-electron", "2\nO2\nO 0 0 0\nO 1.2 0 0\n", "--method AM1 --multiplicity 3",
       "restricted open shell, half-electron RHF, charge 0, multiplicity 3 (triplet)", 2, NAN},
      {"water cation", kWater, "--method MNDO --charge 1 --multiplicity 2",
       "restricted open shell, half-electron RHF, charge 1, multiplicity 2 (doublet)", 1, NAN},
      {"water", kWater, "--method AM1", "closed-shell RHF, charge 0, multiplicity 1 (singlet)", 0, NAN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Workspace("open", {{"m.xyz", c.xyz}});
    const PersonRun r = Person(std::string(c.args) + " m.xyz", dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" atoms (orlondo)\nWavefunction: " + std::string(c.wavefunction) + "\n\nBACK END LOG\nBack end: 1 node(s)"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::regex_search(r.out, std::regex("-0\\.0+(?![0-9])"))) << r.out;
    EXPECT_EQ(r.out.find("-1.000"), std::string::npos) << r.out;
    const size_t spins = r.out.find("SPIN DENSITIES (alpha minus beta electrons on each atom)\n");
    ASSERT_EQ(spins == std::string::npos, c.unpaired == 0) << r.out;
    const PersonRun json = Person(std::string(c.args) + " --json m.xyz", dir);
    ASSERT_EQ(json.status, 0) << json.err;
    if (c.unpaired > 0) {
      std::istringstream in(r.out.substr(r.out.find('\n', spins) + 1));
      double sum = 0, v = 0;
      int atom = 0;
      std::string element;
      while (in >> atom >> element >> v) sum += v;
      EXPECT_NEAR(sum, c.unpaired, 1e-5) << r.out;
      EXPECT_NE(json.out.find("\"spin_densities\": ["), std::string::npos) << json.out;
    }
    EXPECT_EQ(std::isnan(After(r.out, "<S^2>               =")), std::isnan(c.s2)) << r.out;
    if (!std::isnan(c.s2)) {
      EXPECT_NEAR(After(r.out, "<S^2>               ="), c.s2, 1e-4) << r.out;
      EXPECT_NEAR(JsonNumber(json.out, "spin_squared"), c.s2, 1e-4);
    }
  }
}

// A transition whose strength is zero is forbidden and names no axis; active orbitals that end
// inside a degenerate set are warned of (AM1 benzene: the e2g pair below the three highest occupied
// orbitals, the e1u pair above the four lowest unoccupied ones), and --json texts carry no padding.
TEST(OrlorunReport, ForbiddenTransitionsNameNoAxisAndCutDegenerateSetsAreWarnedOf) {
  const std::string dir = Workspace("cut", {{"benzene.xyz", Geometry("benzene")}});
  const struct {
    int occupied, unoccupied;
    const char *warns;  // "" for none
  } cases[] = {
      {2, 2, ""},
      {3, 3, "--ci-occupied 3 takes one orbital of a degenerate set at -11.88"},
      {4, 4, "--ci-virtual 4 takes part of a degenerate set at 4.03"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.occupied);
    const std::string args = "--method AM1 --ci singles --ci-occupied " + std::to_string(c.occupied) + " --ci-virtual " +
                             std::to_string(c.unoccupied) + " benzene.xyz";
    const PersonRun r = Person(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warns = c.warns;
    EXPECT_EQ(r.err.find("orlorun: warning: " + warns) != std::string::npos, !warns.empty()) << r.err;
    if (warns.empty()) {
      EXPECT_EQ(r.err, "");
    }
    const std::vector<UvRow> rows = UvRows(r.out);
    ASSERT_FALSE(rows.empty()) << r.out;
    for (const UvRow &row : rows) EXPECT_EQ(row.strength == 0, row.polarization == "-") << row.state << "\n" << r.out;
  }
  const PersonRun json = Person("--method AM1 --ci singles --json benzene.xyz", dir);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"labels\": [\"a1g\", "), std::string::npos) << json.out;
  EXPECT_TRUE(std::regex_search(json.out, std::regex("\"polarization\": null")));
  EXPECT_FALSE(std::regex_search(json.out, std::regex(" \"[,}\\]]"))) << "a text that ends in a blank";
}

// What orlorun cannot run: one line on stderr naming the trouble, a non-zero status, nothing left
// where it ran; a back end's refusal passes its own text on.
// An applied field F along z changes the energy by -mu_z F to first order: half the difference
// of the energies at +F and -F is the dipole moment (e bohr) times F, whatever its sign
// convention; a field along x, across water's dipole, changes the energy only to second order.
TEST(OrlorunOptions, AnAppliedFieldActsThroughTheDipole) {
  // Water with its C2 axis along z, in the yz plane.
  const std::string dir =
      Workspace("field", {{"water.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"}});
  const PersonRun zero = Person("--method AM1 water.xyz", dir);
  ASSERT_EQ(zero.status, 0) << zero.err;
  const double e0 = After(zero.out, "Heat of formation   ="), mu = After(zero.out, "Dipole moment       =");
  double e[2];
  for (int k = 0; k < 2; ++k) {
    const PersonRun r = Person(std::string("--method AM1 --field z=") + (k ? "-" : "") + "0.005 water.xyz", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    e[k] = After(r.out, "Heat of formation   =");
  }
  const double linear = std::fabs(e[0] - e[1]) / 2;
  const double want = mu / 2.541746 * 0.005 * 627.509;  // Debye to e bohr, hartree to kcal/mol
  EXPECT_NEAR(linear, want, 0.003 * want);
  EXPECT_LT((e[0] + e[1]) / 2, e0);  // the molecule polarises: the second-order term lowers it
  const PersonRun across = Person("--method AM1 --field x=0.005 water.xyz", dir);
  ASSERT_EQ(across.status, 0) << across.err;
  EXPECT_LT(std::fabs(After(across.out, "Heat of formation   =") - e0), 0.01);
}

// Restraints from a file reach both kinds of back end: the MM2 angle restraint's energy is
// K (theta - theta0)^2 of the geometry's own angle, and an AM1 optimisation with a stiff
// distance restraint ends with the bond between its natural length and the target.
TEST(OrlorunOptions, RestraintsFromAFile) {
  // Water with its C2 axis along z: H-O-H 104.48 degrees, O-H 0.9572 A.
  const std::string dir = Workspace("restraints", {{"water.xyz", "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"},
                                                   {"angle.txt", "angle 2 1 3 120 500  # degrees, kcal/(mol rad^2)\n"},
                                                   {"stretch.txt", "distance 1 2 1.2 1000\n"}});
  const PersonRun mm2 = Person("--method MM2 --restrain angle.txt water.xyz", dir);
  ASSERT_EQ(mm2.status, 0) << mm2.err;
  const double theta = 2 * std::atan2(0.7572, 0.1173 + 0.4692), d = theta - 120 * M_PI / 180;
  EXPECT_NEAR(After(mm2.out, "Angle Restraints"), 500 * d * d, 1e-6);

  const PersonRun am1 = Person("--method AM1 --task optimize --restrain stretch.txt --output end.xyz water.xyz", dir);
  ASSERT_EQ(am1.status, 0) << am1.err;
  std::ifstream in(dir + "/end.xyz");
  std::string line, el;
  std::getline(in, line), std::getline(in, line);
  double p[3][3];
  for (auto &a : p) in >> el >> a[0] >> a[1] >> a[2];
  const double r12 = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]);
  const double r13 = std::hypot(p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]);
  EXPECT_GT(r12, 1.05);
  EXPECT_LT(r12, 1.2);
  EXPECT_LT(r13, 1.0);  // the other bond keeps about its own length
}

// A mixed model: water in the quantum region, one hydrogen 20 A away on either side along the
// C2 axis as a classical point charge q. Charges of zero leave the lone water's energy; the
// charge's energy is q times the water's potential there, and half the difference of the two
// sides is the dipole term q mu / R^2 (the quadrupole's and the polarisation's parts are even and
// cancel), a check on the sign and size of the point-charge terms against the printed dipole.
TEST(OrlorunOptions, PointChargesAroundAQuantumRegion) {
  const std::string water = "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
  const std::string dir = Workspace("qm-atoms", {{"water.xyz", "3\nwater\n" + water},
                                                 {"above.xyz", "4\nabove\n" + water + "H 0 0 20.1173\n"},
                                                 {"below.xyz", "4\nbelow\n" + water + "H 0 0 -19.8827\n"},
                                                 {"zero.txt", "0 0 0 0\n"},
                                                 {"plus.txt", "0 0 0  0.5  # only the last one is used\n"}});
  for (const char *method : {"AM1", "MNDO", "EHT"}) {
    SCOPED_TRACE(method);
    const char *label = std::string(method) == "EHT" ? "Total energy        =" : "Heat of formation   =";
    const PersonRun alone = Person(std::string("--method ") + method + " water.xyz", dir);
    const PersonRun zero = Person(std::string("--method ") + method + " --qm-atoms 1-3 --charges zero.txt above.xyz", dir);
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(zero.status, 0) << zero.err;
    EXPECT_NEAR(After(zero.out, label), After(alone.out, label), 1e-5);
    EXPECT_NE(zero.out.find("Quantum region: 3 atoms; the other 1 are classical point charges"), std::string::npos);
  }
  const PersonRun alone = Person("--method AM1 water.xyz", dir);
  double e[2];
  for (int k = 0; k < 2; ++k) {
    const PersonRun r = Person(std::string("--method AM1 --qm-atoms 1-3 --charges plus.txt --json ") + (k ? "below" : "above") + ".xyz", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    e[k] = JsonNumber(r.out, "rHeatOfFormation");
    EXPECT_NE(r.out.find("\"quantum_atoms\": [1, 2, 3]"), std::string::npos);
  }
  const double mu = After(alone.out, "Dipole moment       =") / 2.541746;  // e bohr
  const double R = 20.0 / 0.529177;
  const double want = 0.5 * mu / (R * R) * 627.509;  // kcal/mol
  EXPECT_NEAR(std::fabs(e[0] - e[1]) / 2, want, 0.02 * want);
}

TEST(OrlorunOptions, RefusalsAreOneClearLine) {
  const std::string dir = Workspace("refusals", {{"water.xyz", kWater},
                                                 {"bad.xyz", "2\nbad\nXx 0 0 0\nH 1 0 0\n"},
                                                 {"bad-kind.txt", "# restraints\nbond 1 2 1.0 100\n"},
                                                 {"bad-atom.txt", "distance 1 4 1.0 100\n"},
                                                 {"twice.txt", "angle 2 1 2 100 100\n"},
                                                 {"bad-angle.txt", "angle 2 1 3 200 100\n"},
                                                 {"q3.txt", "0 0 0\n"},
                                                 {"q2.txt", "0 0\n"}});
  const struct {
    const char *args;
    const char *says;
  } cases[] = {
      {"--method AM1 missing.xyz", "missing.xyz"},
      {"--method AM1 bad.xyz", "Xx"},
      {"--method AM1 --frobnicate water.xyz", "unknown option --frobnicate"},
      {"--method AM2 water.xyz", "unknown method 'AM2'"},
      {"--method AM1 --convergence 0 water.xyz", "--convergence"},
      {"--method AM1 --convergence abc water.xyz", "--convergence takes a finite number"},
      {"--method AM1 --scf-cycles 0 water.xyz", "--scf-cycles"},
      {"--method AM1 --print-level 9 water.xyz", "--print-level"},
      {"--method AM1 --stall-limit= water.xyz", "--stall-limit needs a value, not an empty one"},
      {"--method AM1 --stall-limit ten water.xyz", "--stall-limit takes a finite number, not 'ten'"},
      {"--method AM1 --stall-limit 0 water.xyz", "--stall-limit takes a number of seconds above 0"},
      {"--method AM1 --stall-limit -5 water.xyz", "--stall-limit takes a number of seconds above 0"},
      {"--method AM1 --stall-limit nan water.xyz", "--stall-limit takes a finite number, not 'nan'"},
      {"--method AM1 --ci doubles water.xyz", "unknown CI 'doubles'"},
      {"--method AM1 --ci singles --uhf water.xyz", "--uhf"},
      {"--method AM1 --ci singles --task vibrations water.xyz", "--task vibrations"},
      {"--method AM1 --ci-occupied 2 water.xyz", "go with --ci"},
      {"--method AM1 --ci singles --ci-occupied 0 water.xyz", "--ci-occupied"},
      {"--method AM1 --ci singles --ci-window 1 water.xyz", "--ci-window takes EMIN,EMAX"},
      {"--method AM1 --ci singles --ci-window 5,1 water.xyz", "EMIN below EMAX"},
      {"--method AM1 --ci singles --ci-window -1,5 water.xyz", "holds no occupied orbital"},
      {"--method AM1 --ci singles --ci-window -15,5 --ci-occupied 1 water.xyz", "not both"},
      {"--method AM1 --ci singles --ci-root 1 water.xyz", "--optimizer cd"},
      {"--method MM2 --convergence 0.1 water.xyz", "semi-empirical"},
      {"--method EHT --ci singles water.xyz", "semi-empirical"},
      {"--method AM1 --field q=0.01 water.xyz", "--field takes AXIS=STRENGTH"},
      {"--method AM1 --field z=2 water.xyz", "at most 1 atomic unit"},
      {"--method EHT --field z=0.01 water.xyz", "not with EHT"},
      {"--method MM2 --field z=0.01 water.xyz", "needs --charges"},
      {"--method AM1 --restrain none.txt water.xyz", "cannot read the restraint file none.txt"},
      {"--method AM1 --restrain bad-kind.txt water.xyz", "bad-kind.txt line 2: unknown restraint 'bond'"},
      {"--method AM1 --restrain bad-atom.txt water.xyz", "distance needs 2 atom numbers from 1 to 3"},
      {"--method AM1 --restrain twice.txt water.xyz", "names atom 2 twice"},
      {"--method AM1 --restrain bad-angle.txt water.xyz", "between 0 and 180 degrees"},
      {"--method EHT --restrain twice.txt water.xyz", "not with EHT"},
      {"--method AM1 --qm-atoms 1 water.xyz", "--qm-atoms needs the point charges"},
      {"--method AM1 --charges q3.txt water.xyz", "--charges goes with --qm-atoms"},
      {"--method MM2 --qm-atoms 1 --charges q3.txt water.xyz", "not with MM2"},
      {"--method AM1 --qm-atoms 0 --charges q3.txt water.xyz", "no atom 0"},
      {"--method AM1 --qm-atoms 1-4 --charges q3.txt water.xyz", "no atom 4"},
      {"--method AM1 --qm-atoms 3-2 --charges q3.txt water.xyz", "runs backwards"},
      {"--method AM1 --qm-atoms 1,2,1 --charges q3.txt water.xyz", "atom 1 is listed twice"},
      {"--method AM1 --qm-atoms 1,x --charges q3.txt water.xyz", "'x' is not an atom number"},
      {"--method AM1 --qm-atoms 1 --charges q2.txt water.xyz", "gives 2 charges for 3 atoms"},
      {"--method AM1 --qm-atoms 1 --charges q3.txt water.xyz", "cuts the bond between atom 1 (O) and atom 2 (H)"},
      {"--method AM1 --ci singles --ci-occupied 50 water.xyz",
       "the back end reported an error: The requested number of occupied orbitals in CI calculation is bigger"},
      // A report that cannot be written is no result: a full disc, a closed stdout.
      {"--method AM1 water.xyz >/dev/full", "cannot write the report: No space left on device"},
      {"--method AM1 water.xyz >&-", "cannot write the report: Bad file descriptor"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonRun r = Person(c.args, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("orlorun: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"bad-angle.txt", "bad-atom.txt", "bad-kind.txt", "bad.xyz", "q2.txt",
                                                 "q3.txt", "twice.txt", "water.xyz"}));
}

// Where orlorun makes its working directory and finds its batch directory: an empty TMPDIR is
// /tmp, one that is no directory is named; --batch L/.. is the parent of the link's target, as
// the system resolves it; a batch directory whose path the back end cannot hold is refused
// before anything is claimed in it.
TEST(OrlorunAsAPerson, TemporaryAndBatchDirectoriesAreResolvedAsTheSystemDoesAndRefusedByName) {
  const std::string dir = Workspace("dirs", {{"water.xyz", kWater}});
  fs::create_directories(dir + "/target/inner");
  fs::create_directory_symlink(dir + "/target/inner", dir + "/link");
  // Over 250 bytes of path: a batch file's 256 bytes leave 237 for the directory (256 less the
  // terminating zero, the separator and "Batch", 8 digits and ".ext").
  std::string deep = dir;
  while (deep.size() < 250) deep += "/dddddddddddddddddddd";
  fs::create_directories(deep);
  const std::string orlorun = Program("orlorun");
  const struct {
    std::string run;
    int status;
    std::string says;
  } cases[] = {
      {"TMPDIR= '" + orlorun + "' --method AM1 water.xyz", 0, "Total energy"},
      {"TMPDIR='" + dir + "/none' '" + orlorun + "' --method AM1 water.xyz", 2, "TMPDIR " + dir + "/none is no directory"},
      {"'" + orlorun + "' --method AM1 --batch link/.. water.xyz", 0, "the results are in " + dir + "/target/Batch0.ext"},
      {"'" + orlorun + "' --method AM1 --batch '" + deep + "' water.xyz", 2, "the back end takes at most 237"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.run);
    std::string out;
    EXPECT_EQ(RunCommand("cd '" + dir + "' && " + c.run + " 2>&1", out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_TRUE(FileExists(dir + "/target/Batch0.ext"));
  EXPECT_FALSE(FileExists(dir + "/Batch0.ext"));
  EXPECT_TRUE(fs::is_empty(deep));
  std::error_code ec;
  fs::remove_all(dir, ec);
}
