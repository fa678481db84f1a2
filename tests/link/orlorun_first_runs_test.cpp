// orlorun as a newcomer first runs it, as a process from a directory of their own: its usage,
// molecule files whose count disagrees with their atom lines, a radical without a multiplicity,
// the methods by the names chemists write, and a report that says what ran, which energy is which,
// how a failed job ended, and the labels of a microstate CI's natural orbitals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/electrons.hpp"
#include "frontend/molecule.hpp"
#include "link/support.hpp"
#include "semiempirical/setup/element_tables.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

// A directory of its own in the test process's scratch directory, which goes when the process
// ends: work/ where orlorun runs, and what it printed beside it.
class Scratch {
 public:
  explicit Scratch(std::initializer_list<std::pair<const char *, std::string>> files)
      : root_(FreshDir("first-runs")) {
    fs::create_directory(Work());
    for (const auto &[name, text] : files) std::ofstream(Work() + "/" + name) << text;
  }
  std::string Work() const { return root_ + "/work"; }
  std::string Root() const { return root_; }

  // orlorun (or program) run in work/ as a person runs it: no --params, none of orlorun's
  // environment variables.
  PersonRun Run(const std::string &args, const std::string &program = Program("orlorun")) const {
    const std::string err = root_ + "/stderr";
    const std::string cmd = "cd '" + Work() + "' && env -u ORLO_PARAMS -u ORLO_DATA -u ORLO_RUNFILE_DIR '" + program + "' " +
                            args + " 2>'" + err + "' </dev/null";
    PersonRun r;
    r.status = RunCommand(cmd, r.out);
    r.err = ReadFile(err);
    std::remove(err.c_str());
    return r;
  }

 private:
  std::string root_;
};

const char kWater[] = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
const char kMethyl[] = "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.94 0\nH -0.54 -0.94 0\n";
const char kEthylene4[] =
    "4\nethylene, six atoms\nC 0 0 0.667\nC 0 0 -0.667\nH 0 0.923 1.238\nH 0 -0.923 1.238\nH 0 0.923 -1.238\nH 0 -0.923 -1.238\n";

// The number after "LABEL =" in a report, NaN when there is none.
double Value(const std::string &text, const std::string &label) {
  const size_t at = text.find("  " + label);
  if (at == std::string::npos) return NAN;
  const size_t eq = text.find('=', at);
  return eq == std::string::npos ? NAN : std::strtod(text.c_str() + eq + 1, nullptr);
}

// The lines of a report's section, from its heading to the first empty line.
std::vector<std::string> Section(const std::string &text, const std::string &heading) {
  std::vector<std::string> out;
  const size_t at = text.find("\n" + heading);
  if (at == std::string::npos) return out;
  std::istringstream in(text.substr(at + 1));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) out.push_back(line);
  return out;
}

TEST(OrlorunFirstRuns, WhatANewcomerTypesIsAnsweredBeforeAnythingRuns) {
  const Scratch s({{"water.xyz", kWater}, {"methyl.xyz", kMethyl}, {"ethylene.xyz", kEthylene4}});
  // Without arguments: the synopsis and the methods, and where the rest is.
  const PersonRun bare = s.Run("");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err.rfind("usage: orlorun [--program PATH] --method NAME", 0), 0u) << bare.err;
  EXPECT_TRUE(Has(bare.err, "CNDO/2, INDO, MINDO/3, MNDO, AM1")) << bare.err;
  EXPECT_TRUE(Has(bare.err, "orlorun --help describes every option\n")) << bare.err;
  // --help says what each of the first options does.
  const PersonRun help = s.Run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char *option : {"\n  --method NAME: ", "\n  --program PATH: ", "\n  --charge N: ", "\n  --multiplicity M: ",
                             "\n  --uhf: ", "\n  --json: ", "\n  --params DIR: "})
    EXPECT_TRUE(Has(help.out, option)) << option;
  EXPECT_TRUE(Has(help.out, "DIR/../mm2/mm2.par")) << "where MM2 looks under --params";

  // Ethylene announced as 4 atoms: refused with both numbers, nothing run.
  const PersonRun ethylene = s.Run("--method AM1 ethylene.xyz");
  EXPECT_EQ(ethylene.status, 2);
  EXPECT_EQ(ethylene.out, "");
  EXPECT_EQ(ethylene.err,
            "orlorun: ethylene.xyz:1: the first line says 4 atoms, but the file holds 6 atom lines; correct the count on the "
            "first line\n");
  // The methyl radical, 7 valence electrons (C 4, H 3 x 1), as a singlet: refused before the run
  // with the multiplicities that fit; as a doublet it runs.
  const PersonRun radical = s.Run("--method AM1 methyl.xyz");
  EXPECT_EQ(radical.status, 2);
  EXPECT_EQ(radical.out, "");
  EXPECT_TRUE(Has(radical.err, "has 7 valence electrons in AM1, an odd number")) << radical.err;
  EXPECT_TRUE(Has(radical.err, "run with --multiplicity 2\n")) << radical.err;
  EXPECT_FALSE(Has(radical.err, "Singlet state specified")) << radical.err;
  EXPECT_EQ(s.Run("--method AM1 --multiplicity 2 methyl.xyz").status, 0);

  // The names chemists write, and --option=value.
  const PersonRun cndo = s.Run("--method CNDO/2 water.xyz");
  EXPECT_EQ(cndo.status, 0) << cndo.err;
  EXPECT_EQ(cndo.out.rfind("Method CNDO on 3 atoms (orlondo)\n", 0), 0u) << cndo.out;
  const PersonRun spaced = s.Run("--method MNDO/d --task optimize --max-cycles 5 water.xyz");
  const PersonRun joined = s.Run("--method=mndod --task=optimize --max-cycles=5 water.xyz");
  EXPECT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(WithoutJobTime(joined.out), WithoutJobTime(spaced.out));
  EXPECT_EQ(Listing(s.Work()), (std::set<std::string>{"water.xyz", "methyl.xyz", "ethylene.xyz"}));
}

TEST(OrlorunFirstRuns, TheReportSaysWhatRanWhichEnergyIsWhichAndHowItEnded) {
  const Scratch s({{"water.xyz", kWater}, {"hh.xyz", "2\nH2 on one point\nH 0 0 0\nH 0 0 0\n"}});
  // A back end under another name, given with --program, is named in the header.
  const std::string copy = s.Root() + "/my-ndo";
  fs::copy_file(Program("orlondo"), copy);
  fs::permissions(copy, fs::perms::owner_all);
  const PersonRun other = s.Run("--program " + copy + " --method AM1 water.xyz");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.out.rfind("Method AM1 on 3 atoms (program " + copy + ")\n", 0), 0u) << other.out;

  // A job the back end stopped with an error, whose process then exited with 0: the report's
  // last line says the job failed, as orlorun's status does.
  const PersonRun failed = s.Run("--method AM1 hh.xyz");
  EXPECT_EQ(failed.status, 2);
  EXPECT_TRUE(Has(failed.out, "\nNO RESULTS: ")) << failed.out;
  EXPECT_TRUE(Has(failed.out, "\nEnding: the back end stopped the job with an error (the back end exited with status 0); the job "
                              "failed, and orlorun exits with status 2\n")) << failed.out;

  // Status lines before the first energy show the SCF alone.
  const PersonRun progress = s.Run("--method AM1 --task optimize --progress water.xyz");
  EXPECT_EQ(progress.status, 0) << progress.err;
  EXPECT_TRUE(Has(progress.err, "SCF at the start geometry [Iter=1 Diff=")) << progress.err;
  EXPECT_FALSE(Has(progress.err, "E=0.0000 Grad=0.000")) << progress.err;

  // Print level 1 adds the final orbitals once, though every SCF of the search logs them.
  const PersonRun level1 = s.Run("--method AM1 --task optimize --print-level 1 water.xyz");
  EXPECT_EQ(level1.status, 0) << level1.err;
  EXPECT_EQ(CountOf(level1.out, "Eigenvalues (eV)  and Eigenvectors"), 1u) << level1.out;
  EXPECT_TRUE(Has(level1.out, "Eigenvalues (eV)  and Eigenvectors\n\nMol. Orbital       1          2          3          4"
                              "          5          6\nSymmetry:")) << "the final one, labelled\n" << level1.out;

  // After dynamics: each energy by its name, and the sums they are: the SCF total is electronic
  // plus core-core, the run's total potential plus kinetic, and AM1's potential the binding energy.
  const PersonRun md = s.Run("--method AM1 --task dynamics --run-time 0.005 water.xyz");
  EXPECT_EQ(md.status, 0) << md.err;
  const double scf = Value(md.out, "SCF total energy"), electronic = Value(md.out, "Electronic energy"),
               core = Value(md.out, "Core-core energy"), binding = Value(md.out, "Binding energy"),
               potential = Value(md.out, "Potential energy"), kinetic = Value(md.out, "Kinetic energy"),
               total = Value(md.out, "Potential + kinetic");
  EXPECT_NEAR(scf, electronic + core, 2e-6) << md.out;
  EXPECT_NEAR(potential, binding, 1e-6) << md.out;
  EXPECT_NEAR(total, potential + kinetic, 2e-6) << md.out;
  EXPECT_GT(kinetic, 0) << md.out;
  EXPECT_FALSE(Has(md.out, "  Total energy        =")) << md.out;
  EXPECT_EQ(Listing(s.Work()), (std::set<std::string>{"water.xyz", "hh.xyz"}));
}

// At print level 1 the back end's log shows what RESULTS do not: each orbital energy, charge and
// energy of RESULTS is listed once in the report, while the log's own lines stay.
TEST(OrlorunFirstRuns, PrintLevelOneListsEachResultOnce) {
  const Scratch s({{"water.xyz", kWater}});
  const PersonRun run = s.Run("--method AM1 --print-level 1 water.xyz");
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t results = run.out.find("\nRESULTS\n");
  ASSERT_NE(results, std::string::npos) << run.out;
  const std::string log = run.out.substr(0, results);
  // Each value of RESULTS to three decimals (the log prints five to seven): the number after "="
  // or, in a table, the word of its column (from 0).
  const struct {
    const char *heading;
    size_t column;
  } listings[] = {{"ORBITAL ENERGIES (eV) AND OCCUPATIONS", 1}, {"NET CHARGES", 2}, {"RESULTS", 0}};
  size_t values = 0;
  for (const auto &l : listings)
    for (const std::string &line : Section(run.out.substr(results), l.heading)) {
      const size_t eq = line.find('=');
      std::istringstream in(eq == std::string::npos ? line : line.substr(eq + 1));
      std::string word;
      for (size_t w = 0; w <= l.column && in >> word; ++w) {}
      const size_t point = word.find('.');
      if (line.find("Dipole") != std::string::npos || point == std::string::npos) continue;
      ++values;
      EXPECT_FALSE(Has(log, word.substr(0, point + 4))) << l.heading << ": " << line << "\n" << run.out;
    }
  EXPECT_EQ(values, 6u + 3u + 6u) << run.out;
  EXPECT_EQ(CountOf(run.out, "C2V"), 1u) << run.out;
  // One spelling of the gradient unit.
  EXPECT_FALSE(Has(run.out, "kcal/mol/A")) << run.out;
  EXPECT_TRUE(Has(run.out, "Gradients(kcal/(mol A))")) << run.out;
  // What only the log has, once: the eigenvectors (an orthonormal 6 x 6 block: rows of an orbital
  // name and six decimals), the energy in a.u. (RESULTS' total energy / 627.5095), the isolated
  // atoms' energy (total less binding energy), and the atoms (number, Z, the input's coordinates
  // and the standard mass: six numbers a line).
  EXPECT_EQ(CountOf(log, "Eigenvectors"), 1u) << run.out;
  const double total = Value(run.out, "Total energy"), binding = Value(run.out, "Binding energy");
  // The number after "=" on the log's line that holds word.
  auto onLine = [&](const std::string &word) -> double {
    const size_t at = log.find(word);
    if (at == std::string::npos) return NAN;
    const size_t eq = log.find('=', log.rfind('\n', at) + 1);
    return eq < log.find('\n', at) ? std::strtod(log.c_str() + eq + 1, nullptr) : NAN;
  };
  EXPECT_NEAR(onLine("(a.u.)"), total / 627.5095, 2e-5) << run.out;
  EXPECT_NEAR(onLine("Isolated"), total - binding, 2e-4) << run.out;
  std::vector<std::vector<double>> vectors, atoms;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<double> numbers;
    for (const std::string &w : words) {
      char *end = nullptr;
      const double v = std::strtod(w.c_str(), &end);
      if (*end == '\0' && w.find('.') != std::string::npos) numbers.push_back(v);
    }
    if (words.size() >= 7 && numbers.size() == 6 && std::isalpha(static_cast<unsigned char>(words[0][0])))
      vectors.push_back(numbers);
    else if (words.size() == 6 && numbers.size() == 4 && std::isdigit(static_cast<unsigned char>(words[0][0])) &&
             std::isdigit(static_cast<unsigned char>(words[1][0])))
      atoms.push_back({std::stod(words[1]), numbers[0], numbers[1], numbers[2], numbers[3]});
  }
  ASSERT_EQ(vectors.size(), 6u) << run.out;
  for (size_t i = 0; i < 6; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double dot = 0;
      for (const std::vector<double> &row : vectors) dot += row[i] * row[j];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-4) << "orbitals " << i + 1 << ", " << j + 1;
    }
  const std::vector<std::vector<double>> water = {
      {8, 0, 0, 0.1173, 15.999}, {1, 0, 0.7572, -0.4692, 1.008}, {1, 0, -0.7572, -0.4692, 1.008}};
  ASSERT_EQ(atoms.size(), water.size()) << run.out;
  for (size_t a = 0; a < water.size(); ++a)
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(atoms[a][k], water[a][k], 1e-5) << "atom " << a + 1 << ", " << k;
}

// At every print level each listing of results stands once in the whole output, back end log and
// report together: the orbital energies, the net charges, the point group, the total energy in
// kcal/mol, with --gradients the gradient of every atom, and for vibrations each mode's frequency
// and the zero-point energy. The log keeps what RESULTS lack (matrices, eigenvectors, a.u.).
TEST(OrlorunFirstRuns, EveryPrintLevelListsEachResultOnce) {
  const Scratch s({{"formaldehyde.xyz", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/formaldehyde.xyz")}});
  const struct {
    const char *args;
    bool orbitals, charges, gradients;  // listings the job has
  } jobs[] = {
      {"--method AM1 --gradients", true, true, true},
      {"--method PELMO3 --gradients", true, true, true},
      {"--method AM1 --task vibrations", true, true, false},
      {"--method PELMO3 --task vibrations", true, true, false},
      // Its SCF at the default limit leaves the vibrational analysis' orbitals 8e-5 eV off RESULTS'.
      {"--method CNDO2 --task vibrations", true, true, false},
      {"--method AM1 --task optimize --gradients", true, true, false},
      {"--method AM1 --ci microstates --gradients", false, true, true},
      {"--method EHT", true, true, false},
      {"--method MM2 --gradients", false, false, true},
      {"--method MM2 --task vibrations", false, false, false},
  };
  const std::regex totalEnergy(R"(Total Energy +=.*\(kcal/mol\)|Total energy +=|Sum of One-Electron Energies = .*\(kcal/mol\)|Total Potential Energy)");
  for (const auto &job : jobs)
    for (int level = 1; level <= 8; ++level) {
      const std::string args = std::string(job.args) + " --print-level " + std::to_string(level) + " formaldehyde.xyz";
      SCOPED_TRACE(args);
      const PersonRun run = s.Run(args);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string &out = run.out;
      const auto count = [&](std::initializer_list<const char *> headings) {
        size_t n = 0;
        for (const char *h : headings) n += CountOf(out, h);
        return n;
      };
      EXPECT_EQ(count({"EIGENVALUES(eV)", "ORBITAL ENERGIES (eV)"}), job.orbitals ? 1u : 0u) << out;
      EXPECT_EQ(count({"NET CHARGES"}), job.charges ? 1u : 0u) << out;
      const bool mm2 = Has(job.args, "MM2");
      EXPECT_EQ(count({"MOLECULAR POINT GROUP", "Molecular Point Group", "Point group:"}), mm2 ? 0u : 1u) << out;
      EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), totalEnergy), std::sregex_iterator()), 1) << out;
      // An optimisation logs the gradient of its start, another listing than the final one.
      if (job.gradients) {
        EXPECT_EQ(count({"ATOMIC GRADIENTS", "Gradient vector for energy", "GRADIENT (kcal/(mol A))"}), 1u) << out;
      }
      if (!Has(job.args, "vibrations")) continue;
      EXPECT_EQ(count({"Zero Point Energy of Vibration", "Zero-point energy"}), 1u) << out;
      // Each mode's frequency, as VIBRATIONS print it, nowhere else.
      const std::vector<std::string> modes = Section(out, "VIBRATIONS");
      ASSERT_GE(modes.size(), 2u + 6u) << out;
      for (size_t k = 2; k < 2 + 6; ++k) {
        std::istringstream in(modes[k]);
        std::string number, frequency;
        in >> number >> frequency;
        EXPECT_EQ(CountOf(out, " " + frequency + "\n") + CountOf(out, " " + frequency + " "), 1u) << frequency << "\n" << out;
      }
    }
}

// The natural orbitals of a microstate CI on formaldehyde, the closed-shell ground state and a
// triplet: the CI touches the active orbitals alone, so the natural orbitals span the same
// symmetries as the SCF orbitals, each labelled (also those the state leaves empty), and their
// occupations hold the 12 valence electrons.
TEST(OrlorunFirstRuns, AMicrostateCIsNaturalOrbitalsAreLabelled) {
  const Scratch s({{"formaldehyde.xyz", ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/formaldehyde.xyz")}});
  auto labels = [](const std::vector<std::string> &lines, double *electrons) {
    std::map<std::string, int> out;
    *electrons = 0;
    for (const std::string &line : lines) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() != 4 || w[0] == "Point") continue;
      *electrons += std::strtod(w[2].c_str(), nullptr);
      ++out[w[3]];
    }
    return out;
  };
  for (const char *method : {"--method AM1", "--method PM3 --multiplicity 3"}) {
    SCOPED_TRACE(method);
    const PersonRun scf = s.Run(std::string(method) + " formaldehyde.xyz");
    const PersonRun ci = s.Run(std::string(method) + " --ci microstates formaldehyde.xyz");
    ASSERT_EQ(scf.status, 0) << scf.err;
    ASSERT_EQ(ci.status, 0) << ci.err;
    double scfElectrons = 0, ciElectrons = 0;
    const std::map<std::string, int> before = labels(Section(scf.out, "ORBITAL ENERGIES (eV) AND OCCUPATIONS"), &scfElectrons);
    const std::map<std::string, int> after = labels(Section(ci.out, "NATURAL ORBITALS OF THE CI STATE"), &ciElectrons);
    EXPECT_EQ(before, (std::map<std::string, int>{{"a1", 5}, {"b1", 2}, {"b2", 3}})) << scf.out;
    EXPECT_EQ(after, before) << ci.out;
    EXPECT_NEAR(scfElectrons, 12.0, 0.01);
    EXPECT_NEAR(ciElectrons, 12.0, 0.01);
    EXPECT_FALSE(Has(ci.out, " ?\n")) << ci.out;
  }
}

// orlorun's count of valence electrons is the back end's: for every element, the core charge
// its set-up sums.
TEST(OrlorunFirstRuns, ValenceElectronsAreTheBackEndsCoreCharges) {
  for (int z = 1; z <= 105; ++z) EXPECT_EQ(frontend::ValenceElectrons(z), static_cast<int>(com_core[z - 1])) << z;
}

}  // namespace
