// orlorun's options as they reach the job records: which fields each option sets, what is sent
// for a transit, the MM2 settings (terms, electrostatics and atomic charges, cut-off, periodic
// box) in the mechanics job, and the requests that are turned down with one line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/command_line.hpp"
#include "frontend/job.hpp"
#include "frontend/mm2_job.hpp"
#include "frontend/output_paths.hpp"
#include "frame/scratch_dir.hpp"

namespace {

// Molecule files of one test in a directory of their own, named by what they hold.
class Files {
 public:
  // The fixtures are written once per test, since each test makes its own Files. The tests rely on
  // exact coordinates and atom orders here, so a change to one molecule can shift expected modes,
  // midpoints or messages further down.
  Files() {
    // This has to come before the first Write, because Path puts dir_ in front of each name.
    dir_ = testing_support::ScratchPath("cmdline");
    Write("water.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
    // Ammonia pyramids pointing up and down, and one flattened most of the way.
    Write("up.xyz", "4\nup\nN 0 0 0.38\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n");
    // The mirror image of up.xyz: only the nitrogen moves, from z = 0.38 to z = -0.38. The average
    // of the two is therefore a flat molecule with its nitrogen at the origin, which the transit
    // test counts on.
    Write("down.xyz", "4\ndown\nN 0 0 -0.38\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n");
    // Nitrogen 0.05 A out of the hydrogens' plane, close to the midpoint of the two pyramids
    // without being equal to it or to either end. It serves as the start of the transition-state
    // searches and as an explicit start geometry for a transit.
    Write("flat.xyz", "4\nflat\nN 0 0 0.05\nH 0.94 0 0\nH -0.47 0.814 0\nH -0.47 -0.814 0\n");
    // down.xyz with its first two atoms swapped. The atom count and the composition agree with
    // up.xyz, so a comparison with it can fail only on the order of the elements, first seen at
    // atom 1.
    Write("hnh2.xyz", "4\nother order\nH 0.94 0 0\nN 0 0 -0.38\nH -0.47 0.814 0\nH -0.47 -0.814 0\n");
    // The molecule has to be exactly linear: it then has 3*3 - 5 = 4 vibrational modes, where the
    // bent rule would give 3*3 - 6 = 3. Mode 4 is accepted and mode 5 refused because of this.
    Write("co2.xyz", "3\nlinear\nO -1.16 0 0\nC 0 0 0\nO 1.16 0 0\n");
    // n-butane as a TINKER typed file, and charge files for its 14 atoms (with comments, over
    // several lines), too few, with a word, with a NaN.
    std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/frontend/fixtures/mm2-reference-geometries.txt");
    // Collects the first geometry of the fixture file: reading stops at the first line that is
    // exactly "---", or at the end of the file, and lines starting with "#" are dropped. The rest
    // goes to butane.xyz with its line ends put back.
    std::string butane;
    for (std::string line; std::getline(f, line) && line != "---";)
      if (line.rfind("#", 0) != 0) butane += line + "\n";
    Write("butane.xyz", butane);
    // The values run on over line breaks: 4 + 3 + 3 + 4 = 14, one per atom, with text after "#"
    // not counted. They add up to zero, -1.0 on the four carbons and +1.0 on the ten hydrogens.
    Write("q.txt", "# C1..C4\n-0.3 -0.2 -0.2 -0.3\n0.1 0.1 0.1\n0.1 0.1 0.1  # methyl H\n0.1 0.1 0.1 0.1\n");
    Write("short.txt", "0.1 0.2 0.3\n");
    Write("word.txt", "0.1 0.2 abc\n");
    Write("nan.txt", "0.1 nan 0.3\n");
  }
  // The overload with an error code is used so that a directory that cannot be removed does not
  // throw out of a destructor, which would end the whole test program.
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Joins the names without looking at the disk, so it also serves for files that do not exist yet
  // or are meant to be absent. An empty name gives the directory itself with a slash at its end.
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

  // The arguments of a command line, with each word that names a file here turned into its path.
  std::vector<std::string> Args(const std::string &line) const {
    // The parameter directory goes in front of the words of the line, so a case need not name it.
    // The case with an empty "--params=" thus gives the option a second time, and is still
    // expected to be refused for the empty value.
    std::vector<std::string> out = {"--params", std::string(ORLO_SOURCE_DIR) + "/data/parameters"};
    std::istringstream in(line);
    // Words are split at blanks and there is no quoting, so no argument in a test line can hold a
    // blank.
    for (std::string w; in >> w;) {
      // Only the last four characters decide, and the file need not exist: "sub/n.xyz" and
      // "none.txt" become paths too. A file must stand as a word of its own, since
      // "--output=o.xyz" would get the directory in front of the option's name. The length test
      // keeps substr in range for short words such as "1".
      const std::string ext = w.size() > 4 ? w.substr(w.size() - 4) : "";
      out.push_back(ext == ".xyz" || ext == ".txt" ? Path(w) : w);
    }
    return out;
  }

 private:
  // The stream is a temporary, closed at the end of the statement, so the text is flushed to the
  // file before Write returns.
  void Write(const std::string &name, const std::string &text) { std::ofstream(Path(name)) << text; }
  std::string dir_;
};

// The job records of a command line, as orlorun builds them.
frontend::SemiJob JobOf(const Files &files, const std::string &line) {
  // The three steps depend on each other: parsing gives the request, ReadMolecules then works on
  // that command line, and the job is made from the request last. A refusal at any step leaves as
  // an exception and fails the calling test.
  frontend::CommandLine cl = frontend::ParseCommandLine(files.Args(line));
  frontend::ReadMolecules(cl);
  return frontend::SemiJobOf(cl.request);
}

// The mechanics job records of a command line, as orlorun builds them.
frontend::Mm2Job Mm2JobOf(const Files &files, const std::string &line) {
  // The same order as in JobOf, ending in the mechanics builder. The line has to ask for MM2
  // itself, as the method is not set here.
  frontend::CommandLine cl = frontend::ParseCommandLine(files.Args(line));
  frontend::ReadMolecules(cl);
  return frontend::Mm2JobOf(cl.request);
}

// The one line a refused command line gives ("" when it is accepted).
std::string Refusal(const Files &files, const std::string &line) {
  // Parsing, reading and building share one try block, so a refusal counts the same whichever step
  // raises it, and a check may move between them without a change to the tables. BuildJob's result
  // is dropped: it is called for its checks, and nothing is run.
  try {
    frontend::CommandLine cl = frontend::ParseCommandLine(files.Args(line));
    frontend::ReadMolecules(cl);
    frontend::BuildJob(cl.request);
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

// The rows of the table are filled by position. Six of the members are neighbouring ints, so
// swapping two of them here would still compile and compare the wrong columns.
struct FieldCase {
  const char *line;
  int calType, optimizer, computeHessian, followFlag, followMode, maxCycles;
  double limit;
};

// Each row is one command line with the values expected in the compute and quantum records. Fields
// the task has no option for are checked as well, so a default that changes shows up in rows that
// do not mention it.
TEST(OrlorunOptions, SetTheFieldsOfTheJobRecords) {
  const Files files;
  // Read down the columns: the calculation type is 0 for single-point, 1 for optimize, 5 for
  // transition-state and 6 for transit; the optimizer is 0 sd, 1 fr, 2 pr, 4 ef (the default) and
  // 5 cd. In a transit the follow mode carries the tangent, 0 for lst and 1 for qst, with the
  // follow flag left at 0. With --hessian-only the flag is 0 as well, but the Hessian is still
  // asked for and mode 1 stays in its field.
  const FieldCase cases[] = {
      {"--method AM1 --task optimize water.xyz", 1, 4, 0, 0, 0, 200, 0.1},
      {"--method AM1 --task optimize --optimizer sd water.xyz", 1, 0, 0, 0, 0, 200, 0.1},
      {"--method AM1 --task optimize --optimizer fr water.xyz", 1, 1, 0, 0, 0, 200, 0.1},
      {"--method AM1 --task optimize --optimizer pr water.xyz", 1, 2, 0, 0, 0, 200, 0.1},
      {"--method AM1 --task optimize --optimizer EF water.xyz", 1, 4, 0, 0, 0, 200, 0.1},
      {"--method AM1 --task optimize --optimizer cd --gradient-limit 0.025 --max-cycles 7 water.xyz", 1, 5, 0, 0, 0, 7, 0.025},
      {"--method AM1 --task transition-state flat.xyz", 5, 4, 1, 1, 1, 200, 0.1},
      {"--method AM1 --task transition-state --follow-mode 0 flat.xyz", 5, 4, 1, 1, 0, 200, 0.1},
      {"--method AM1 --task transition-state --follow-mode 6 --max-cycles 1 flat.xyz", 5, 4, 1, 1, 6, 1, 0.1},
      {"--method AM1 --task transition-state --hessian-only flat.xyz", 5, 4, 1, 0, 1, 200, 0.1},
      {"--method AM1 --task transition-state --follow-mode 4 co2.xyz", 5, 4, 1, 1, 4, 200, 0.1},
      {"--method PM3 --task transit --reactant up.xyz --product down.xyz", 6, 4, 0, 0, 1, 200, 0.1},
      {"--method PM3 --task transit --tangent lst --reactant up.xyz --product down.xyz flat.xyz", 6, 4, 0, 0, 0, 200, 0.1},
      {"--method MNDO --task transit --tangent qst --gradient-limit 1e-3 --reactant up.xyz --product down.xyz flat.xyz", 6, 4, 0,
       0, 1, 200, 0.001},
      {"--method AM1 --task single-point water.xyz", 0, 4, 0, 0, 0, 200, 0.1},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE(c.line);
    const frontend::SemiJob job = JobOf(files, c.line);
    EXPECT_EQ(job.compute.nCalType, c.calType);
    EXPECT_EQ(job.compute.nOptimizer, c.optimizer);
    EXPECT_EQ(job.quantum.fComputeHessian, c.computeHessian);
    EXPECT_EQ(job.quantum.fFollowMode, c.followFlag);
    EXPECT_EQ(job.quantum.nFollowMode, c.followMode);
    EXPECT_EQ(job.compute.nMaxCycles, c.maxCycles);
    EXPECT_DOUBLE_EQ(job.compute.rRmsGradientLimit, c.limit);
    // The reactant geometry is filled for a transit (type 6) and empty for the other tasks, so
    // this one line checks both directions.
    EXPECT_EQ(job.geoR.empty(), c.calType != 6);
  }
}

// Follows one transit from the two files to the job's arrays, and from there to the bytes of the
// script, so a slip in units, order or place is caught at the stage where it arises.
TEST(OrlorunOptions, ATransitSendsBothEndsInAngstromAfterTheTaskAndStartsHalfwayWithoutAStart) {
  const Files files;
  // No third file is given, which is what makes the builder work out a start geometry of its own.
  const frontend::SemiJob job = JobOf(files, "--method AM1 --task transit --reactant up.xyz --product down.xyz");
  // The reactant and product files, as typed above.
  const std::vector<double> up = {0, 0, 0.38, 0.94, 0, 0, -0.47, 0.814, 0, -0.47, -0.814, 0};
  const std::vector<double> down = {0, 0, -0.38, 0.94, 0, 0, -0.47, 0.814, 0, -0.47, -0.814, 0};
  // Exact equality is meant: the numbers in the files and those typed here are the same decimals.
  // A conversion to another unit and back could change the last digits and fail this.
  EXPECT_EQ(job.geoR, up);
  EXPECT_EQ(job.geoP, down);
  // The midpoint of the two pyramids is the planar molecule.
  ASSERT_EQ(job.atoms.size(), 4u);
  // Nitrogen: (0.38 + -0.38) / 2 = 0. The hydrogens are the same in both files, so their average
  // leaves them where they are.
  const double planar[4][3] = {{0, 0, 0}, {0.94, 0, 0}, {-0.47, 0.814, 0}, {-0.47, -0.814, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(job.atoms[i].x, planar[i][0]);
    EXPECT_DOUBLE_EQ(job.atoms[i].y, planar[i][1]);
    EXPECT_DOUBLE_EQ(job.atoms[i].z, planar[i][2]);
    // Bonds are expected on the averaged geometry too: three on the nitrogen, which is atom 0, and
    // one on each hydrogen.
    EXPECT_EQ(job.atoms[i].nbonds, i == 0 ? 3 : 1) << i;
  }

  // On the link: the two geometries, 24 bytes an atom each, right after the task message.
  const frontend::Script s = frontend::ScriptOf(job);
  // Starts at the number of steps, an index no step has. If no step is labelled "task" it keeps
  // that value and the ASSERT below stops the test before anything is indexed past the end.
  size_t task = s.steps.size();
  for (size_t i = 0; i < s.steps.size(); ++i)
    if (s.steps[i].label == "task") task = i;
  // With the task at index t, the steps t + 1 and t + 2 have to be the last two. This fixes both
  // that the geometries follow at once and that nothing comes after them.
  ASSERT_EQ(task + 3, s.steps.size());
  EXPECT_EQ(s.steps[task + 1].label, "reactant geometry");
  EXPECT_EQ(s.steps[task + 2].label, "product geometry");
  const std::vector<unsigned char> &product = s.steps[task + 2].bytes;
  // After the message header come 4 atoms of 3 doubles of 8 bytes: 4 * 24 = 96 bytes. The size is
  // asserted first because the decoding below reads all 12 doubles without a check of its own.
  ASSERT_EQ(product.size(), CSEND_MSG_BYTES + 4 * 24);
  std::vector<double> sent(12);
  // The header is stepped over, so only coordinates are decoded. The product is the one looked at:
  // sending the reactant twice or swapping the two would give +0.38 for the nitrogen and fail.
  DecodeDoubles(product.data() + CSEND_MSG_BYTES, sent.size(), sent.data());
  EXPECT_EQ(sent, down);
}

// The second text is a part of the expected message, not the whole of it. Both members are bare
// pointers, so a string that is built for a row has to outlive the table.
struct RefusalCase {
  const char *line;
  const char *says;
};

// Each line has one thing wrong with it, and the message has to name that thing. A new check
// placed before an old one can change which message comes out, and shows here as a text that is
// not found.
TEST(OrlorunOptions, TurnsDownWhatCannotRunWithOneLine) {
  const Files files;
  // Several rows sit just past a limit. A limit of 100000000 cycles makes 100000001 the first
  // value refused. The ammonia pyramid has 3*4 - 6 = 6 modes, so 7 is refused, and carbon dioxide
  // has 4, so 5 is. The unit in the gradient message depends on the optimizer: kcal/mol for cd,
  // kcal/(mol A) for the default.
  const RefusalCase cases[] = {
      {"--method AM1 --task optimize --optimizer newton water.xyz", "unknown optimizer 'newton'"},
      {"--method AM1 --task optimize --gradient-limit 0 water.xyz", "--gradient-limit must be a finite number above 0 (kcal/(mol A)), not 0"},
      {"--method AM1 --task optimize --optimizer cd --gradient-limit 0 water.xyz", "--gradient-limit must be a finite number above 0 (kcal/mol), not 0"},
      {"--method AM1 --task optimize --gradient-limit -0.5 water.xyz", "--gradient-limit must be a finite number above 0"},
      {"--method AM1 --task optimize --gradient-limit nan water.xyz", "--gradient-limit takes a finite number, not 'nan'"},
      {"--method AM1 --task optimize --gradient-limit inf water.xyz", "--gradient-limit takes a finite number"},
      {"--method AM1 --task optimize --gradient-limit 0.1x water.xyz", "--gradient-limit takes a finite number"},
      {"--method AM1 --task optimize --max-cycles 0 water.xyz", "--max-cycles must be 1 or more, not 0"},
      {"--method AM1 --task optimize --max-cycles -4 water.xyz", "--max-cycles must be 1 or more"},
      {"--method AM1 --task optimize --max-cycles 2.5 water.xyz", "--max-cycles takes a whole number"},
      {"--method AM1 --task optimize --max-cycles 99999999999 water.xyz", "--max-cycles takes a whole number"},
      {"--method AM1 --task optimize --max-cycles 100000001 water.xyz", "--max-cycles must be at most 1e8, not 100000001"},
      {"--method MM2 --task optimize --max-cycles 2147483647 butane.xyz", "--max-cycles must be at most 1e8"},
      {"--method MM2 --task dynamics --refresh 100000001 butane.xyz", "--refresh must be at most 1e8, not 100000001"},
      // An empty value is no value.
      {"--method AM1 --restrain= water.xyz", "--restrain needs a value, not an empty one"},
      {"--method AM1 --batch= water.xyz", "--batch needs a value, not an empty one"},
      {"--method AM1 --task optimize --output= water.xyz", "--output needs a value, not an empty one"},
      {"--method MM2 --task dynamics --trajectory= butane.xyz", "--trajectory needs a value, not an empty one"},
      {"--method AM1 --params= water.xyz", "--params needs a value, not an empty one"},
      {"--method AM1 --program= water.xyz", "--program needs a value, not an empty one"},
      {"--method AM1 --charge= water.xyz", "--charge needs a value, not an empty one"},
      {"--method AM1 --task transition-state --follow-mode -1 flat.xyz", "--follow-mode must be 0"},
      {"--method AM1 --task transition-state --follow-mode 7 flat.xyz", "1 to 6, the vibrational modes"},
      {"--method AM1 --task transition-state --follow-mode 5 co2.xyz", "1 to 4, the vibrational modes"},
      {"--method AM1 --task transition-state --hessian-only --output x.xyz flat.xyz", "--output goes with a search"},
      {"--method AM1 --task optimize --follow-mode 2 water.xyz", "--follow-mode goes with --task transition-state"},
      {"--method AM1 --task transition-state --optimizer sd flat.xyz", "--optimizer goes with --task optimize"},
      {"--method AM1 --task optimize --reactant up.xyz water.xyz", "--reactant goes with --task transit"},
      {"--method AM1 --task vibrations --max-cycles 3 water.xyz", "--max-cycles goes with --task optimize"},
      {"--method AM1 --output out.xyz water.xyz", "--output goes with --task optimize"},
      {"--method AM1 --task transit --reactant up.xyz", "needs --reactant R.xyz and --product P.xyz"},
      {"--method AM1 --task transit --tangent cubic --reactant up.xyz --product down.xyz", "unknown tangent 'cubic'"},
      {"--method AM1 --task transit --reactant up.xyz --product water.xyz", "the product has 3 atoms, the reactant 4"},
      {"--method AM1 --task transit --reactant up.xyz --product hnh2.xyz", "atom 1 is N in the reactant but H in the product"},
      {"--method AM1 --task transit --reactant up.xyz --product down.xyz water.xyz", "the start geometry has 3 atoms"},
      {"--method AM1 --task transit --reactant up.xyz --product up.xyz", "the reactant and the product are the same geometry"},
      {"--method AM1 --task transit --reactant up.xyz --product down.xyz down.xyz", "the start geometry is the product"},
      {"--method AM1 --task transit --tangent lst --reactant up.xyz --product down.xyz up.xyz",
       "the start geometry is the reactant"},
      {"--method AM1 --task transition-state", "no molecule file given"},
      {"--method EHT --task optimize water.xyz", "EHT computes single points only: --task optimize needs a semi-empirical method"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    // The message is to be printed as a single line, so a line break anywhere in it, at the end
    // included, counts as a failure.
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// Works on ParseCommandLine alone, with plain words instead of Args, so that the relative paths
// reach the parser as typed.
TEST(OrlorunOptions, MakesThePathsItHandsToTheBackEndAbsolute) {
  const Files files;
  // The working directory belongs to the whole process, so it is kept here and put back below for
  // the tests that run afterwards.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(files.Path(""));
  // The batch directory has to exist before parsing, as a missing one is refused. The program and
  // w.xyz are not created: parsing accepts both names without them, and the molecule would only be
  // read by ReadMolecules.
  std::filesystem::create_directory("batch");
  frontend::CommandLine cl = frontend::ParseCommandLine(
      {"--method", "AM1", "--program", "bin/orlondo", "--batch", "batch", "--output", "out.xyz", "--task", "optimize", "w.xyz"});
  EXPECT_EQ(cl.program, files.Path("bin/orlondo"));
  EXPECT_EQ(cl.request.batchDir, files.Path("batch"));
  EXPECT_EQ(cl.outputFile, "out.xyz");  // written by orlorun itself, where it runs
  // Declared outside the try block so that the message can be checked after the old working
  // directory is back. If nothing is thrown it stays empty and the comparison at the end fails.
  std::string why;
  try {
    frontend::ParseCommandLine({"--method", "AM1", "--batch", "nowhere", "w.xyz"});
  } catch (const std::exception &e) {
    why = e.what();
  }
  // This has to run before the function ends, when the destructor of files removes the directory
  // the process is standing in. The checks above are EXPECTs rather than ASSERTs, so a failed one
  // does not return early and skip this line.
  std::filesystem::current_path(old);
  // The message repeats the directory as the user typed it, not the absolute path made from it.
  EXPECT_EQ(why, "--batch nowhere: no such directory");
}

}  // namespace

// Three jobs, built one after the other into the same variable: all defaults, nearly all settings
// given, and the shifted cut-off. The checks between two assignments belong to the job above them.
TEST(OrlorunOptions, Mm2SetTheFieldsOfTheMechanicsJob) {
  const Files files;
  frontend::Mm2Job job = Mm2JobOf(files, "--method MM2 butane.xyz");
  // All five term bits are set when --terms is not given. The lists below pick single ones:
  // stretch is 0x1, bend 0x2 and vdw 0x8, so "stretch,vdw" gives 0x9.
  EXPECT_EQ(job.compute.nTermFlags, 0x1f);
  EXPECT_EQ(job.compute.fPeriodicBox, 0);
  EXPECT_EQ(job.mechanics.nElectrostatics, 0);  // bond dipoles, pairs sharing an atom left out
  EXPECT_EQ(job.mechanics.nCutoffType, 0);
  for (const AtomWireRecord &a : job.atoms) EXPECT_EQ(a.charge, 0.0);

  // The outer radius of 10 A has to stay within half the smallest box edge, 30 / 2 = 15 A, or the
  // line would be refused instead of giving a job.
  job = Mm2JobOf(files,
              "--method MM2 --terms stretch,vdw --cutoff switched --cutoff-inner 6 --cutoff-outer 10 --box 30,31,32.5 "
              "--charges q.txt butane.xyz");
  EXPECT_EQ(job.compute.nTermFlags, 0x1 | 0x8);
  EXPECT_EQ(job.compute.fPeriodicBox, 1);
  EXPECT_EQ(job.compute.rBoxX, 30.0);
  EXPECT_EQ(job.compute.rBoxY, 31.0);
  EXPECT_EQ(job.compute.rBoxZ, 32.5);
  // The line has no --electrostatics: giving --charges alone is enough to switch from bond
  // dipoles, code 0, to code 2.
  EXPECT_EQ(job.mechanics.nElectrostatics, 2);  // atomic charges
  EXPECT_EQ(job.mechanics.nCutoffType, 1);
  EXPECT_EQ(job.mechanics.rInnerCutoff, 6.0);
  EXPECT_EQ(job.mechanics.rOuterCutoff, 10.0);
  const double q[14] = {-0.3, -0.2, -0.2, -0.3, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
  // Asserted rather than expected, since the loop below reads 14 atoms by index.
  ASSERT_EQ(job.atoms.size(), 14u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(job.atoms[i].charge, q[i]) << i;
  // On the wire: the settings block's fields at their offsets.
  const std::vector<unsigned char> wire = EncodeToBytes(mech::kMechanicsInfoWire, job.mechanics, false);
  // Offset 32 holds the electrostatics code and offset 80 the cut-off code. The two differ in this
  // job, 2 and 1, so reading one in the other's place would be noticed. This has to stay before
  // the next assignment to job.
  EXPECT_EQ(GetI32(wire.data() + 32, false), 2);
  EXPECT_EQ(GetI32(wire.data() + 80, false), 1);

  job = Mm2JobOf(files, "--method MM2 --cutoff shifted --electrostatics dipoles --terms bend butane.xyz");
  EXPECT_EQ(job.mechanics.nCutoffType, 2);
  EXPECT_EQ(job.mechanics.rOuterCutoff, 12.0);  // the default outer radius
  EXPECT_EQ(job.mechanics.rInnerCutoff, 0.0);   // read only by the switched cut-off
  EXPECT_EQ(job.compute.nTermFlags, 0x2);
}

// Both builders are held to the same compute record through one table, so a setting that reaches
// only one kind of job fails in the rows of the other.
TEST(OrlorunOptions, RunSettingsReachTheComputeRecordOfBothKindsOfBackEnd) {
  const Files files;
  // The run time and step columns change meaning with the task. For dynamics and langevin they are
  // picoseconds, as in 1 and 0.001; for monte-carlo they are the number of sweeps and the largest
  // move in Angstrom, as in 40 and 0.1. The friction stays at its default of 5 in rows that do not
  // use it.
  const struct {
    const char *line;
    double temperature, runTime, step, friction;
    int seed, refresh;
  } cases[] = {
      // Defaults: 300 K, 1 ps in 1 fs steps; Monte Carlo 1000 sweeps of moves up to 0.05 A (MM2).
      {"--method MM2 --task dynamics butane.xyz", 300, 1, 0.001, 5, 150889, 10},
      {"--method MM2 --task dynamics --temperature 250 --run-time 0.5 --step 0.002 --seed 7 --refresh 5 butane.xyz", 250, 0.5,
       0.002, 5, 7, 5},
      {"--method MM2 --task langevin --friction 20 --temperature 0 butane.xyz", 0, 1, 0.001, 20, 150889, 10},
      {"--method MM2 --task monte-carlo butane.xyz", 300, 1000, 0.05, 5, 150889, 10},
      {"--method MM2 --task monte-carlo --sweeps 40 --step 0.1 butane.xyz", 300, 40, 0.1, 5, 150889, 10},
      // The quantum methods: 10 sweeps of moves up to 0.001 A by default.
      {"--method AM1 --task monte-carlo water.xyz", 300, 10, 0.001, 5, 150889, 10},
      {"--method AM1 --task dynamics --temperature 400 --run-time 0.05 --step 0.0005 --refresh 2 water.xyz", 400, 0.05, 0.0005, 5,
       150889, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    frontend::CommandLine cl = frontend::ParseCommandLine(files.Args(c.line));
    frontend::ReadMolecules(cl);
    // The builder is picked by looking for "MM2" in the text of the line, so a row has to spell
    // the method in capitals.
    const bool mm2 = std::string(c.line).find("MM2") != std::string::npos;
    // Only the builder chosen by the condition runs. The record is copied out of the temporary
    // job, so it stays valid for the checks below.
    const ComputeInfoRecord ci = mm2 ? frontend::Mm2JobOf(cl.request).compute : frontend::SemiJobOf(cl.request).compute;
    // One --temperature fills the start, simulation and final fields alike. With heating and
    // cooling times of zero, the run therefore stays at a single target temperature.
    EXPECT_EQ(ci.rStartTemperature, c.temperature);
    EXPECT_EQ(ci.rSimulationTemperature, c.temperature);
    EXPECT_EQ(ci.rFinalTemperature, c.temperature);
    EXPECT_EQ(ci.rHeatTime, 0.0);  // no heating or cooling phase
    EXPECT_EQ(ci.rCoolTime, 0.0);
    EXPECT_EQ(ci.rRunTime, c.runTime);
    EXPECT_EQ(ci.rStepSize, c.step);
    EXPECT_EQ(ci.rFrictionCoefficient, c.friction);
    EXPECT_EQ(ci.nRandomSeed, c.seed);
    EXPECT_EQ(ci.nRefreshCycles, c.refresh);
  }
  // MM2 optimises by block-diagonal Newton-Raphson (code 3) unless told otherwise; ef is taken as it.
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task optimize butane.xyz").compute.nOptimizer, 3);
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task optimize --optimizer nr butane.xyz").compute.nOptimizer, 3);
  // The same word gives another code in the quantum job, where ef is 4. For MM2 it has to come out
  // as 3, the same as nr and as no option at all.
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task optimize --optimizer ef butane.xyz").compute.nOptimizer, 3);
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task optimize --optimizer pr butane.xyz").compute.nOptimizer, 2);
  // An optimisation refreshes at each cycle by default, while the dynamics and Monte Carlo rows
  // above have 10.
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task optimize butane.xyz").compute.nRefreshCycles, 1);
  // A vibrational analysis computes its own force matrix and sends the energy with the modes.
  EXPECT_EQ(Mm2JobOf(files, "--method MM2 --task vibrations butane.xyz").compute.fRecalculate, 1);
  EXPECT_EQ(JobOf(files, "--method AM1 --task vibrations water.xyz").quantum.fRecalculate, 1);
  // The counterpart to the two checks above: a single point leaves the flag at 0, so it is set by
  // the task and not for all jobs.
  EXPECT_EQ(JobOf(files, "--method AM1 water.xyz").quantum.fRecalculate, 0);
}

// Covers values that are out of range, values that do not fit together, and options that belong to
// another task, for the mechanics and the quantum methods.
TEST(OrlorunOptions, TurnsDownRunSettingsOutOfRangeWithOneLine) {
  const Files files;
  // Two rows compare the run time with the step. 0.0005 ps is half of the default 0.001 ps step,
  // so not one step would fit; 1e6 / 0.001 = 1e9 steps is over the limit of 1e8. "3OO" is written
  // with two letters O. "--sweeps 1e9" is read as a number and refused for its size, while "--seed
  // 1e3" is refused for its form.
  const RefusalCase cases[] = {
      {"--method MM2 --task dynamics --step 0 butane.xyz", "--step must be a number above 0 (ps, the time step), not 0"},
      {"--method MM2 --task monte-carlo --step -0.1 butane.xyz", "--step must be a number above 0 (A, the largest move), not -0.1"},
      {"--method MM2 --task monte-carlo --step 50 butane.xyz", "at most 10 A, not 50"},
      {"--method MM2 --task dynamics --temperature -1 butane.xyz", "--temperature must be a number of kelvin from 0 to 1e6, not -1"},
      {"--method MM2 --task dynamics --temperature 3OO butane.xyz", "--temperature takes a finite number, not '3OO'"},
      {"--method MM2 --task langevin --friction -5 butane.xyz", "--friction must be a number from 0 to 1e6 (1/ps), not -5"},
      {"--method MM2 --task dynamics --run-time 0 butane.xyz", "--run-time must be a number of ps above 0, not 0"},
      {"--method MM2 --task dynamics --run-time 0.0005 butane.xyz", "--run-time 0.0005 ps is shorter than one step of 0.001 ps"},
      {"--method MM2 --task dynamics --run-time 1e6 butane.xyz", "takes more than 1e8 steps of 0.001 ps"},
      {"--method MM2 --task monte-carlo --sweeps 1.5 butane.xyz", "--sweeps must be a whole number of 1 or more, not 1.5"},
      {"--method MM2 --task monte-carlo --sweeps 1e9 butane.xyz", "--sweeps must be at most 1e8"},
      {"--method MM2 --task dynamics --seed 0 butane.xyz", "--seed must be a whole number from 1 to 2147483647, not 0"},
      {"--method MM2 --task dynamics --seed 1e3 butane.xyz", "--seed takes a whole number, not '1e3'"},
      {"--method MM2 --task dynamics --refresh 0 butane.xyz", "--refresh must be 1 or more (steps between two frames), not 0"},
      {"--method MM2 --task monte-carlo --run-time 2 butane.xyz", "--run-time goes with --task dynamics or langevin (monte-carlo counts --sweeps)"},
      {"--method MM2 --task dynamics --sweeps 2 butane.xyz", "--sweeps goes with --task monte-carlo"},
      {"--method MM2 --task dynamics --friction 2 butane.xyz", "--friction goes with --task langevin"},
      {"--method MM2 --task optimize --temperature 300 butane.xyz", "--temperature goes with --task dynamics, langevin or monte-carlo"},
      {"--method MM2 --task vibrations --trajectory t.xyz butane.xyz", "--trajectory goes with --task dynamics, langevin or monte-carlo"},
      {"--method MM2 --task vibrations --output o.xyz butane.xyz", "--output goes with --task optimize, dynamics, langevin or monte-carlo, not with --task vibrations"},
      {"--method MM2 --task dynamics --trajectory /nonexistent/md butane.xyz", "--trajectory /nonexistent/md: no such directory /nonexistent"},
      {"--method MM2 --task dynamics --output /tmp butane.xyz", "--output /tmp: is a directory"},
      {"--method MM2 --task dynamics --output md.xyz --trajectory md.xyz butane.xyz", "--output and --trajectory name the same file"},
      {"--method MM2 --task optimize --optimizer cd butane.xyz", "MM2 optimizes with sd, fr, pr or nr (block-diagonal Newton-Raphson, the default), not cd"},
      {"--method AM1 --task optimize --optimizer nr water.xyz", "--optimizer nr (block-diagonal Newton-Raphson) goes with --method MM2"},
      {"--method EHT --task dynamics water.xyz", "EHT computes single points only: --task dynamics needs a semi-empirical method"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// Numbers at the edges of what the options take: a negative CI count is out of range like 0 or
// 101 (the request's "not given" is -1, which must not be reachable from the command line), and a
// number too small or too large for a double is told apart from a word that is no number.
TEST(OrlorunOptions, NumbersAtTheEdgesAreRefusedForWhatIsWrongWithThem) {
  const Files files;
  // 5e-324 is the smallest positive double, so it is read as a number and refused by its range;
  // 1e-400 rounds to 0 and 1e999 overflows, so each gets a message of its own. As a time step,
  // 5e-324 makes the default 1 ps run far longer than 1e8 steps; as a run time it is less than one
  // step. The last two rows hold the smallest accepted values.
  const RefusalCase cases[] = {
      {"--method AM1 --ci singles --ci-occupied -1 water.xyz", "--ci-occupied takes 1 to 100 occupied orbitals, not -1"},
      {"--method AM1 --ci singles --ci-occupied -7 water.xyz", "--ci-occupied takes 1 to 100 occupied orbitals, not -7"},
      {"--method AM1 --ci singles --ci-occupied 0 water.xyz", "--ci-occupied takes 1 to 100 occupied orbitals, not 0"},
      {"--method AM1 --ci singles --ci-occupied 101 water.xyz", "--ci-occupied takes 1 to 100 occupied orbitals, not 101"},
      {"--method AM1 --ci singles --ci-virtual -1 water.xyz", "--ci-virtual takes 0 to 100 unoccupied orbitals, not -1"},
      {"--method AM1 --ci singles --ci-virtual 101 water.xyz", "--ci-virtual takes 0 to 100 unoccupied orbitals, not 101"},
      {"--method AM1 --convergence 5e-324 water.xyz", "is below the smallest accepted, 1e-10"},
      {"--method AM1 --convergence 1e-11 water.xyz", "--convergence 1e-11 kcal/mol is below the smallest accepted, 1e-10"},
      {"--method AM1 --convergence 1e-400 water.xyz", "--convergence takes a number; 1e-400 is too close to 0 to be told from 0"},
      {"--method AM1 --convergence 1e999 water.xyz", "--convergence takes a finite number; 1e999 is beyond the largest one"},
      {"--method AM1 --convergence -1e999 water.xyz", "--convergence takes a finite number; -1e999 is beyond the largest one"},
      {"--method AM1 --convergence nan water.xyz", "--convergence takes a finite number, not 'nan'"},
      {"--method MM2 --task dynamics --step 5e-324 butane.xyz", "takes more than 1e8 steps"},
      {"--method MM2 --task dynamics --run-time 5e-324 butane.xyz", "is shorter than one step"},
      {"--method AM1 --task optimize --max-cycles 99999999999 water.xyz", "--max-cycles takes a whole number, not '99999999999', which is beyond"},
      {"--method AM1 --scf-cycles -3 water.xyz", "--scf-cycles takes a number of cycles from 1 to 100000"},
      {"--method AM1 --print-level -1 water.xyz", "--print-level takes 0 to 8"},
      // Accepted at the edges.
      {"--method AM1 --ci singles --ci-occupied 1 --ci-virtual 0 water.xyz", ""},
      {"--method AM1 --convergence 1e-10 water.xyz", ""},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    // An empty text marks a line that has to be accepted. It needs this branch because an empty
    // string is found in any message, so the search below would pass even for a refused line.
    if (std::string(c.says).empty()) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// Two of --output, --trajectory and --cube that are one file would overwrite each other after the
// run while the report claims both: refused before the run however the file is named (a symbolic
// or hard link, a linked directory, a path through ".."), and so is an output that is a symbolic
// link to nothing. Different files, and a link to an existing file alone, are taken.
TEST(OrlorunOptions, OutputsThatAreOneFileOrADanglingLinkAreRefused) {
  namespace fs = std::filesystem;
  // The links are set up so that comparing the typed names is not enough: each pair that clashes
  // reaches one file by two different spellings, apart from the first row, which repeats one name.
  const Files files;
  // This file has to be there first: a hard link can only be made to an existing file, and
  // alias.xyz is to be a link that leads somewhere.
  std::ofstream(files.Path("old.xyz")) << "1\nold\nH 0 0 0\n";
  fs::create_symlink(files.Path("old.xyz"), files.Path("alias.xyz"));
  // A hard link is a full name of the same file, so following links does not show that the two are
  // one. Only the file's own identity, its device and inode, does.
  fs::create_hard_link(files.Path("old.xyz"), files.Path("hard.xyz"));
  fs::create_directory(files.Path("sub"));
  // sub/n.xyz and subl/n.xyz are one file that does not exist yet, so it has no inode to compare.
  // They can be matched only through the directory they would be created in.
  fs::create_directory_symlink(files.Path("sub"), files.Path("subl"));
  // The target gone.xyz is never created. The link itself is there all the same, which is why a
  // plain test for existence, which follows links, cannot tell it from a name that is free.
  fs::create_symlink(files.Path("gone.xyz"), files.Path("dangling.xyz"));
  // Strings rather than pointers here, because some expected messages contain paths of the scratch
  // directory, which are only known when the test runs.
  const struct {
    std::string line, says;
  } cases[] = {
      {"--method AM1 --task optimize --plot density --cube o.xyz --output o.xyz water.xyz", "--output and --cube name the same file"},
      {"--method AM1 --task optimize --plot density --cube alias.xyz --output old.xyz water.xyz", "--output and --cube name the same file"},
      {"--method AM1 --task optimize --plot density --cube hard.xyz --output old.xyz water.xyz", "--output and --cube name the same file"},
      {"--method AM1 --task optimize --plot density --cube sub/n.xyz --output subl/n.xyz water.xyz", "--output and --cube name the same file"},
      {"--method AM1 --task optimize --plot density --cube sub/../n.xyz --output n.xyz water.xyz", "--output and --cube name the same file"},
      {"--method MM2 --task dynamics --output old.xyz --trajectory alias.xyz butane.xyz", "--output and --trajectory name the same file"},
      {"--method MM2 --task dynamics --output subl/t.xyz --trajectory sub/t.xyz butane.xyz", "--output and --trajectory name the same file"},
      {"--method MM2 --task dynamics --output dangling.xyz butane.xyz", "--output " + files.Path("dangling.xyz") + ": a symbolic link to " + files.Path("gone.xyz") + ", which does not exist"},
      {"--method AM1 --plot density --cube dangling.xyz water.xyz", "--cube " + files.Path("dangling.xyz") + ": a symbolic link to"},
      {"--method MM2 --task dynamics --trajectory dangling.xyz butane.xyz", "--trajectory " + files.Path("dangling.xyz") + ": a symbolic link to"},
      {"--method AM1 --task optimize --plot density --cube c.xyz --output o.xyz water.xyz", ""},
      {"--method MM2 --task dynamics --output alias.xyz --trajectory sub/t.xyz butane.xyz", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    // The last two rows are accepted. In one, two new files have different names; in the other,
    // alias.xyz leads to an existing file and the trajectory goes elsewhere, which shows that a
    // link alone is no reason to refuse.
    if (c.says.empty()) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
  // Nothing was written: the checks come before any run.
  EXPECT_FALSE(fs::exists(files.Path("o.xyz")));
  // Opening dangling.xyz for writing would have created the file the link points to, so its
  // absence shows that the check did not try the path by opening it.
  EXPECT_FALSE(fs::exists(files.Path("gone.xyz")));
}

// A file is one file only on one device: /proc and /sys, whose roots share an inode number, are two.
TEST(OrlorunOptions, PathsAreOneFileOnlyWhenDeviceAndInodeAgree) {
  // The word struct is needed, since stat is also the name of the function called below.
  struct stat proc {}, sys {};
  // The test only says something where the two roots have equal inode numbers on different
  // devices, so it is skipped on other systems. The calls come first in the condition, so the
  // numbers are compared only once both records are filled.
  if (stat("/proc", &proc) != 0 || stat("/sys", &sys) != 0 || proc.st_ino != sys.st_ino || proc.st_dev == sys.st_dev)
    GTEST_SKIP() << "/proc and /sys do not share an inode number here";
  // A comparison by inode number alone would call these two the same.
  EXPECT_FALSE(frontend::SameFile("/proc", "/sys"));
  // /proc/self is a link to the directory of the running process, whose parent is /proc. The names
  // differ but device and inode agree; dropping "self/.." as text would give the same answer here.
  EXPECT_TRUE(frontend::SameFile("/proc", "/proc/self/.."));
}

// Besides malformed values, this covers settings that are fine one by one but not together, such
// as a cut-off that is too long for the box, and options that belong to the other kind of method.
TEST(OrlorunOptions, Mm2TurnsDownMalformedSettingsWithOneLine) {
  const Files files;
  // With no --cutoff-outer the radius is 12 A, hence "not 14 and 12 A" for an inner radius of 14.
  // For a box of 20,30,30 the smallest edge counts: 20 / 2 = 10 is less than 12, so the message
  // offers 10 or less. For the 2.5 A edge the bound is 1.25 A. The row with the missing none.txt
  // asks only for the file's name in the message.
  const struct {
    const char *line;
    const char *says;
  } cases[] = {
      {"--method MM2 --terms stretch,,vdw butane.xyz", "--terms takes a comma-separated list without empty items"},
      {"--method MM2 --terms stretching butane.xyz", "unknown MM2 term 'stretching'; known: stretch, bend"},
      {"--method MM2 --electrostatics quadrupoles butane.xyz", "unknown electrostatics 'quadrupoles'; known: dipoles, charges"},
      {"--method MM2 --electrostatics charges butane.xyz", "--electrostatics charges needs the atomic charges: --charges FILE"},
      {"--method MM2 --electrostatics dipoles --charges q.txt butane.xyz", "--charges goes with --electrostatics charges"},
      {"--method MM2 --charges short.txt butane.xyz", "one charge per atom: 3 charges for 14 atoms"},
      {"--method MM2 --charges word.txt butane.xyz", "word.txt:1: 'abc' is not a finite charge"},
      {"--method MM2 --charges nan.txt butane.xyz", "'nan' is not a finite charge"},
      {"--method MM2 --charges none.txt butane.xyz", "none.txt"},
      {"--method MM2 --cutoff hard butane.xyz", "unknown cut-off 'hard'; known: none, switched, shifted"},
      {"--method MM2 --cutoff switched --cutoff-inner 12 --cutoff-outer 10 butane.xyz",
       "the switched cut-off needs 0 <= inner radius < outer radius, not 12 and 10 A"},
      {"--method MM2 --cutoff switched --cutoff-inner 14 butane.xyz", "not 14 and 12 A"},
      {"--method MM2 --cutoff-outer 10 butane.xyz", "--cutoff-outer goes with --cutoff switched or shifted"},
      {"--method MM2 --cutoff shifted --cutoff-inner 5 butane.xyz", "--cutoff-inner goes with --cutoff switched"},
      {"--method MM2 --cutoff switched --cutoff-outer -3 butane.xyz", "--cutoff-outer takes a length in Angstrom above 0"},
      {"--method MM2 --cutoff switched --cutoff-outer nan butane.xyz", "--cutoff-outer takes a finite number"},
      {"--method MM2 --box 30,30 butane.xyz", "--box takes three edges X,Y,Z in Angstrom, not '30,30'"},
      {"--method MM2 --box 30,0,30 butane.xyz", "--box takes a length in Angstrom above 0"},
      {"--method MM2 --box 30,,30 butane.xyz", "--box takes a comma-separated list without empty items"},
      {"--method MM2 --box 30,inf,30 butane.xyz", "--box takes a finite number"},
      {"--method MM2 --box 2.5,40,40 butane.xyz", "is not shorter than half the box's smallest edge (2.5 A)"},
      {"--method MM2 --cutoff shifted --box 20,30,30 butane.xyz",
       "the outer cut-off radius (12 A) is more than half the box's smallest edge (20 A); give --cutoff-outer 10 or less"},
      {"--method AM1 --box 30,30,30 water.xyz", "--box goes with --method MM2"},
      {"--method AM1 --cutoff switched water.xyz", "--cutoff goes with --method MM2"},
      {"--method MM2 --charge 1 butane.xyz", "--charge goes with the quantum methods; MM2 takes atomic charges with --charges FILE"},
      {"--method MM2 --uhf butane.xyz", "--uhf goes with the quantum methods"},
      {"--method MM2 --task none --cutoff switched butane.xyz", "--cutoff goes with a calculation, not with --task none"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

// An option given twice with different values is refused rather than the later one taken;
// given twice with one value (a method by any spelling, a number by its value) it is one option.
// Options the chosen back end would ignore are refused by name.
TEST(OrlorunOptions, RefusesAnOptionGivenTwiceOrThatTheBackEndWouldIgnore) {
  const Files files;
  // Both directories are made so that the line with two batches is refused for the repetition. If
  // one were missing, the message could be the one for a directory that does not exist.
  std::filesystem::create_directories(files.Path("b1"));
  std::filesystem::create_directories(files.Path("b2"));
  // The full paths are put in here because Args only completes words ending in .xyz or .txt. The
  // string is named, not a temporary, since the table keeps the pointer from c_str() until the
  // loop is done.
  const std::string batch = "--method AM1 --batch " + files.Path("b1") + " --batch " + files.Path("b2") + " water.xyz";
  // A repeated field is judged per axis: x twice with two values clashes, x with y is two fields,
  // and a third axis is one too many, or a second one for MM2. The two ways of giving a value,
  // "--multiplicity 1" and "--multiplicity=3", are compared with each other, and a plot's value is
  // both of its words, as in "orbital 3".
  const RefusalCase refused[] = {
      {"--method AM1 --method PM3 water.xyz", "--method is given twice with different values, AM1 and PM3; give it once"},
      {"--method AM1 --charge 1 --charge 2 water.xyz", "--charge is given twice with different values, 1 and 2"},
      {"--method AM1 --multiplicity 1 --multiplicity=3 water.xyz", "--multiplicity is given twice with different values, 1 and 3"},
      {batch.c_str(), "--batch is given twice with different values"},
      {"--method AM1 --task optimize --task vibrations water.xyz", "--task is given twice with different values, optimize and vibrations"},
      {"--method AM1 --task optimize --gradient-limit 0.1 --gradient-limit 0.01 water.xyz", "--gradient-limit is given twice"},
      {"--method AM1 --plot orbital 3 --plot orbital 4 water.xyz", "--plot is given twice with different values, orbital 3 and orbital 4"},
      {"--method AM1 --field x=0.01 --field x=0.02 water.xyz", "--field x is given twice with different values, x=0.01 and x=0.02"},
      {"--method AM1 --field x=0.01 --field y=0.01 --field z=0.01 water.xyz", "--field takes at most two axes"},
      {"--method MM2 --charges q.txt --field x=0.01 --field y=0.01 butane.xyz", "MM2 takes a field along one axis"},
      {"--method EHT --uhf water.xyz", "--uhf goes with the semi-empirical methods, not with EHT"},
      {"--method EHT --multiplicity 3 --uhf water.xyz", "--uhf goes with the semi-empirical methods, not with EHT"},
      {"--method MM2 --task none --print-level 3 butane.xyz", "--print-level goes with a calculation, not with --task none"},
      {"--method MM2 --task none --batch . butane.xyz", "--batch goes with a calculation"},
      {"--method MM2 --task none --charges q.txt --field x=0.01 butane.xyz", "goes with a calculation"},
      {"--method MM2 --task none --restrain q.txt butane.xyz", "--restrain goes with a calculation"},
      {"--method AM1 --task none --gradients water.xyz", "--gradients goes with a calculation, not with --task none"},
      {"--method PM3 --task none --ci singles water.xyz", "--ci goes with a calculation, not with --task none"},
      {"--method AM1 --task transition-state --hessian-only --max-cycles 5 flat.xyz", "--max-cycles goes with a search"},
  };
  for (const RefusalCase &c : refused) {
    SCOPED_TRACE(c.line);
    const std::string why = Refusal(files, c.line);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  // These pairs differ as text but not in value: am1 and AM1, 1 and +1, optimise and optimize,
  // 0.01 and 1e-2. The charged line also asks for multiplicity 2, because water with charge +1 has
  // 9 electrons, an odd number, and could not be a singlet.
  for (const char *line : {"--method am1 --method AM1 water.xyz", "--method AM1 --charge 1 --charge +1 --multiplicity 2 water.xyz",
                           "--method AM1 --task optimise --task optimize water.xyz", "--method AM1 --uhf --uhf water.xyz",
                           "--method AM1 --field x=0.01 --field x=1e-2 water.xyz"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Refusal(files, line), "");
  }
}

// Fields along two axes reach the quantum settings as its two fields (the first axis 1-based, the
// second 0-based on the wire); one field fills the first only.
TEST(OrlorunOptions, FieldsAlongTwoAxesAreBothSent) {
  const Files files;
  // The fields are filled in the order typed, not by axis: y comes first here and takes the first
  // field, x the second. The negative strength also shows that the sign is kept.
  frontend::SemiJob job = JobOf(files, "--method AM1 --field y=0.02 --field x=-0.05 water.xyz");
  // Counted from 1, so x is 1, y is 2 and z is 3.
  EXPECT_EQ(job.quantum.nFieldAxis1, 2);
  EXPECT_EQ(job.quantum.rFieldStrength1, 0.02);
  // Counted from 0, so this 0 stands for x and not for "no second field".
  EXPECT_EQ(job.quantum.nFieldAxis2, 0);
  EXPECT_EQ(job.quantum.rFieldStrength2, -0.05);
  job = JobOf(files, "--method AM1 --field z=0.01 water.xyz");
  EXPECT_EQ(job.quantum.nFieldAxis1, 3);
  EXPECT_EQ(job.quantum.rFieldStrength1, 0.01);
  // With one field, only the strength shows that the second is absent. The second axis is not
  // checked, since its value 0 would also be a valid axis, x.
  EXPECT_EQ(job.quantum.rFieldStrength2, 0.0);
}
