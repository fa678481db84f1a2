// What orlorun's exit status and report say when a job cannot give what was asked, run as a person
// runs it (from a directory outside the source tree, no environment variable): a task the method's
// back end does not compute and a parameter it lacks are refused before anything runs, a job the
// back end stopped prints no results, a spin density that must be zero is not plotted. Also the
// build scripts' JOBS limit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char kWater[] = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

std::string Example(const std::string &name) { return ReadFile(std::string(ORLO_SOURCE_DIR) + "/data/examples/" + name); }

// A refusal before the job: exit status 2, nothing on stdout, one line on stderr.
void ExpectRefusedBeforeRunning(const PersonOutcome &r, const std::string &says) {
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("orlorun: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
}

// The tasks of the list after `after` in a line ("a, b, c" up to the end of the line or a ')').
std::set<std::string> ListAfter(const std::string &line, const std::string &after) {
  std::set<std::string> out;
  const size_t at = line.find(after);
  if (at == std::string::npos) return out;
  std::string rest = line.substr(at + after.size());
  rest = rest.substr(0, rest.find_first_of(")\n"));
  std::istringstream in(rest);
  for (std::string w; std::getline(in, w, ',');) {
    while (!w.empty() && w.front() == ' ') w.erase(w.begin());
    out.insert(w);
  }
  return out;
}

}  // namespace

// Every task with each kind of back end: a pair the back end computes ends with its results and
// status 0; any other pair is refused with one line before anything runs (the force field has no
// transition-state search or transit, the extended-Hueckel program computes single points only).
// An unknown task is refused with the list of exactly the tasks that ran, and "none".
TEST(OrlorunStatuses, ATaskTheBackEndDoesNotComputeIsRefusedBeforeItRuns) {
  const std::string dir = Workspace("tasks", {{"water.xyz", kWater},
                                              {"nh3.xyz", Example("ammonia.xyz")},
                                              {"nh3-down.xyz", Example("ammonia-down.xyz")},
                                              {"nh3-flat.xyz", Example("ammonia-flat.xyz")}});
  const struct {
    const char *task, *args;
  } tasks[] = {
      {"single-point", "water.xyz"},
      {"optimize", "--max-cycles 3 water.xyz"},
      {"transition-state", "--hessian-only nh3-flat.xyz"},
      {"transit", "--max-cycles 2 --reactant nh3.xyz --product nh3-down.xyz"},
      {"vibrations", "water.xyz"},
      {"dynamics", "--run-time 0.003 water.xyz"},
      {"langevin", "--run-time 0.003 water.xyz"},
      {"monte-carlo", "--sweeps 2 water.xyz"},
  };
  const struct {
    const char *method;
    std::set<std::string> runs;
    const char *refusal;  // the start of the refusal of the others
  } methods[] = {
      {"AM1",
       {"single-point", "optimize", "transition-state", "transit", "vibrations", "dynamics", "langevin", "monte-carlo"},
       ""},
      {"MM2", {"single-point", "optimize", "vibrations", "dynamics", "langevin", "monte-carlo"}, "MM2 has no "},
      {"EHT", {"single-point"}, "EHT computes single points only: --task "},
  };
  for (const auto &m : methods) {
    for (const auto &t : tasks) {
      SCOPED_TRACE(std::string(m.method) + " " + t.task);
      const PersonOutcome r = RunAsPerson(std::string("--method ") + m.method + " --task " + t.task + " " + t.args, dir);
      if (m.runs.count(t.task)) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("came back"), std::string::npos) << r.out;
      } else {
        ExpectRefusedBeforeRunning(r, std::string(m.refusal));
        EXPECT_NE(r.err.find("--task " + std::string(t.task) + " needs a semi-empirical method"), std::string::npos) << r.err;
      }
    }
    const PersonOutcome unknown = RunAsPerson(std::string("--method ") + m.method + " --task sideways water.xyz", dir);
    ExpectRefusedBeforeRunning(unknown, "unknown task 'sideways'; ");
    std::set<std::string> named = m.runs;
    named.insert("none");
    EXPECT_EQ(ListAfter(unknown.err, std::string(m.method) + " runs "), named) << unknown.err;
    // An option of other tasks names those of them the method runs.
    for (const char *option : {"--output o.xyz", "--follow-mode 1", "--max-cycles 3", "--sweeps 3"}) {
      SCOPED_TRACE(option);
      const PersonOutcome r = RunAsPerson(std::string("--method ") + m.method + " " + option + " water.xyz", dir);
      ExpectRefusedBeforeRunning(r, " goes with ");
      std::string list = r.err.substr(r.err.find(" goes with ") + 11);
      list = list.substr(0, list.find(", not with"));
      for (const auto &t : tasks) {
        const std::string name = t.task;
        if (list.find("--task " + name) != std::string::npos || list.find(", " + name) != std::string::npos ||
            list.find(" or " + name) != std::string::npos) {
          EXPECT_TRUE(m.runs.count(name)) << name << " named in: " << r.err;
        }
      }
    }
  }
  // "optimise" is "optimize".
  const PersonOutcome ize = RunAsPerson("--method AM1 --task optimize water.xyz", dir), ise = RunAsPerson("--method AM1 --task optimise water.xyz", dir);
  EXPECT_EQ(ise.status, 0) << ise.err;
  EXPECT_EQ(WithoutJobTime(ise.out), WithoutJobTime(ize.out));
  EXPECT_NE(ise.out.find("Search result       : converged"), std::string::npos) << ise.out;
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"water.xyz", "nh3.xyz", "nh3-down.xyz", "nh3-flat.xyz"}));
}

// A job the back end stopped shows none of what it sent before as results: two atoms on one point
// (the back end names them and sends what it computed all the same; an optimisation writes no
// final geometry) and a helium atom called a triplet, whose two unpaired electrons find one
// orbital (refused at reception, exit status 3).
// The back end's text is on stderr.
TEST(OrlorunStatuses, AJobTheBackEndStoppedPrintsNoResults) {
  const std::string dir = Workspace("stopped", {{"hh.xyz", "2\nH2 on one point\nH 0 0 0\nH 0 0 0\n"},
                                                {"ch3.xyz", "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.94 0\nH -0.54 -0.94 0\n"},
                                                {"he.xyz", "1\nhelium\nHe 0 0 0\n"}});
  const struct {
    const char *args, *says;
  } cases[] = {
      {"--method AM1 hh.xyz", "Atom 2 superposes atom 1"},
      {"--method PM3 --task optimize --output end.xyz hh.xyz", "Atom 2 superposes atom 1"},
      {"--method EHT --multiplicity 3 he.xyz", "Number of doubly and partly filled levels is bigger than the total number of "
                                               "orbitals, please reduce spin multiplicity. (the back end exited with status 3)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    const PersonOutcome r = RunAsPerson(c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("orlorun: the back end reported an error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
    for (const char *success : {"SCF", "Heat of formation", "Total energy", "Point group", "NET CHARGES", "FINAL GEOMETRY"})
      EXPECT_EQ(r.out.find(success), std::string::npos) << success << "\n" << r.out;
    EXPECT_NE(r.out.find("\nNO RESULTS: the back end reported an error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error: " + std::string(c.says).substr(0, 30)), std::string::npos) << "the log keeps it\n" << r.out;
    const PersonOutcome json = RunAsPerson(std::string("--json ") + c.args, dir);
    EXPECT_EQ(json.status, 2);
    EXPECT_NE(json.out.find("\"failure\": \"the back end reported an error: "), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"energies\": null"), std::string::npos) << json.out;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"hh.xyz", "ch3.xyz", "he.xyz"})) << "no final geometry of a failed job";
  const PersonOutcome fine = RunAsPerson("--method AM1 --json ch3.xyz --multiplicity 2", dir);
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_NE(fine.out.find("\"failure\": null"), std::string::npos);
}

// An element the method has no parameters for is named before the job starts. The back end, sent
// the same job, stops at the same atom (its own text); an element the method has runs.
TEST(OrlorunStatuses, AMissingParameterIsRefusedByName) {
  const struct {
    const char *method, *element;
    const char *xyz;
  } cases[] = {
      {"RM1", "Si", "5\nsilane\nSi 0 0 0\nH 0.86 0.86 0.86\nH -0.86 -0.86 0.86\nH -0.86 0.86 -0.86\nH 0.86 -0.86 -0.86\n"},
      {"AM1", "Ti", "2\nTiO\nTi 0 0 0\nO 1.62 0 0\n"},
      {"PM3", "Fe", "2\nFeO\nFe 0 0 0\nO 1.62 0 0\n"},
      {"MNDOD", "Ti", "2\nTiO\nTi 0 0 0\nO 1.62 0 0\n"},
      {"CNDO", "Br", "2\nHBr\nH 0 0 0\nBr 1.41 0 0\n"},
      {"INDO", "S", "3\nH2S\nS 0 0 0\nH 1.34 0 0\nH -0.05 1.34 0\n"},
      {"INDO", "P", "4\nPH3\nP 0 0 0\nH 1.42 0 0\nH -0.3 1.38 0\nH -0.3 -0.5 1.3\n"},
      {"PELMO1", "I", "2\nHI\nH 0 0 0\nI 1.61 0 0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.element);
    const std::string dir = Workspace("params", {{"m.xyz", c.xyz}});
    const PersonOutcome r = RunAsPerson(std::string("--method ") + c.method + " m.xyz", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("orlorun: ") + c.method + " has no parameters for " + c.element + "\n");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"m.xyz"}));
    // The back end's own parameter test agrees.
    const JobOutcome direct = RunRequest(RequestFor(c.method, dir + "/m.xyz"), "params-direct");
    EXPECT_FALSE(direct.ok);
    EXPECT_NE(direct.ending.find("the Slater exponent of s orbital is less than or equal to zero"), std::string::npos)
        << direct.ending;
  }
  // The same methods with elements they have.
  const std::string dir = Workspace("params-ok", {{"water.xyz", kWater}, {"hcl.xyz", "2\nHCl\nH 0 0 0\nCl 1.27 0 0\n"}});
  for (const char *args : {"--method RM1 water.xyz", "--method CNDO hcl.xyz", "--method INDO water.xyz", "--method PELMO1 hcl.xyz",
                           "--method MNDOD hcl.xyz"}) {
    SCOPED_TRACE(args);
    const PersonOutcome r = RunAsPerson(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

// A spin density plot of a closed shell is refused: before the run when the wavefunction is
// restricted with multiplicity 1, after it when a UHF singlet came out with every electron paired
// (then no cube is written). An open shell's spin density holds its unpaired electron.
TEST(OrlorunStatuses, ASpinDensityPlotOfAClosedShellIsRefused) {
  const std::string dir = Workspace("spin", {{"water.xyz", kWater},
                                             {"ch3.xyz", "4\nmethyl\nC 0 0 0\nH 1.08 0 0\nH -0.54 0.94 0\nH -0.54 -0.94 0\n"}});
  for (const char *method : {"AM1", "EHT", "PELMO1"}) {
    SCOPED_TRACE(method);
    ExpectRefusedBeforeRunning(RunAsPerson(std::string("--method ") + method + " --plot spin water.xyz", dir), "--plot spin needs an open shell");
  }
  const PersonOutcome uhf = RunAsPerson("--method AM1 --uhf --plot spin water.xyz", dir);
  EXPECT_EQ(uhf.status, 2);
  EXPECT_EQ(uhf.err, "orlorun: the spin density is zero everywhere: the job came out a closed shell, every electron paired, so no "
                     "cube file was written\n");
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"water.xyz", "ch3.xyz"}));

  const PersonOutcome open = RunAsPerson("--method AM1 --uhf --multiplicity 2 --plot spin --plot-spacing 0.1 --plot-margin 3 ch3.xyz", dir);
  ASSERT_EQ(open.status, 0) << open.err;
  std::ifstream f(dir + "/plot.cube");
  std::string line;
  std::getline(f, line), std::getline(f, line);
  int natoms = 0, n[3];
  double o[3], step[3][3];
  f >> natoms >> o[0] >> o[1] >> o[2];
  for (int a = 0; a < 3; ++a) f >> n[a] >> step[a][0] >> step[a][1] >> step[a][2];
  for (int a = 0; a < natoms * 5; ++a) f >> o[0];
  double sum = 0;
  for (double v; f >> v;) sum += v;
  EXPECT_NEAR(sum * step[0][0] * step[1][1] * step[2][2], 1.0, 0.02);  // one unpaired electron
}

// --gradients where no gradient comes back is refused before the run: the extended-Hueckel program
// computes none, nor does the force field's vibrational analysis send one. Where one comes back it
// is printed; --json names the units of the numbers under "energies" that are not energies.
TEST(OrlorunStatuses, GradientsThatCannotComeBackAreRefused) {
  const std::string dir = Workspace("gradients", {{"water.xyz", kWater}});
  ExpectRefusedBeforeRunning(RunAsPerson("--method EHT --gradients water.xyz", dir), "--gradients goes with the semi-empirical methods and MM2");
  ExpectRefusedBeforeRunning(RunAsPerson("--method MM2 --task vibrations --gradients water.xyz", dir), "--gradients goes with MM2's --task");
  for (const char *args : {"--method MM2 --gradients water.xyz", "--method MM2 --task optimize --max-cycles 2 --gradients water.xyz",
                           "--method AM1 --task vibrations --gradients water.xyz", "--method CNDO --gradients water.xyz"}) {
    SCOPED_TRACE(args);
    const PersonOutcome r = RunAsPerson(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nGRADIENT (kcal/(mol A))\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("came back"), std::string::npos) << r.out;
  }
  for (const char *method : {"AM1", "EHT", "MM2"}) {
    SCOPED_TRACE(method);
    const PersonOutcome r = RunAsPerson(std::string("--json --method ") + method + " water.xyz", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string energies = r.out.substr(r.out.find("\"energies\": {"));
    EXPECT_LT(energies.find("\"dipole_moment_unit\": \"Debye\""), energies.find('}')) << energies;
    EXPECT_LT(energies.find("\"rms_gradient_unit\": \"kcal/(mol A)\""), energies.find('}')) << energies;
  }
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"water.xyz"}));
}

// JOBS bounds the build's parallel jobs as well as the tests': orlo_build hands it to ninja.
TEST(OrlorunStatuses, JobsLimitsTheBuild) {
  const std::string bin = FreshDir("fake-tools");
  for (const char *tool : {"cmake", "ninja"}) {
    const std::string path = bin + "/" + tool;
    std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >>'" << bin << "/calls'\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  for (const std::string jobs : {"3", ""}) {
    SCOPED_TRACE("JOBS=" + jobs);
    fs::remove(bin + "/calls");
    const std::string cmd = "cd / && env " + (jobs.empty() ? std::string("-u JOBS") : "JOBS=" + jobs) + " PATH='" + bin +
                            ":'\"$PATH\" ROOT='" + ORLO_SOURCE_DIR +
                            "' bash -c 'source \"$ROOT/scripts/setup.sh\" && orlo_build /tmp/b -DX=1 -- t1 t2'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string calls = ReadFile(bin + "/calls");
    EXPECT_NE(calls.find(jobs.empty() ? "ninja -C /tmp/b t1 t2\n" : "ninja -C /tmp/b -j 3 t1 t2\n"), std::string::npos) << calls;
  }
}
