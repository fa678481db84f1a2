// In-process jobs of the NDO edition: the state that the receivers leave for a single point
// (parameters from the project's files, settings as the front end sends them, the molecule from
// an XYZ file), then the set-up and one SCF inside an error frame. Texts go to a batch file of a
// temporary working directory.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/params_files.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "lib/util/error.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_state.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/setup_state.hpp"
#include "frame/scratch_dir.hpp"

namespace scf_test {

// Lets a test run a whole single-point job in process, with process-wide globals carrying the
// input, the state and the results. A test fills a JobSpec, often with atoms from ReadXyz, and
// Prepare resets the modules and writes the spec into the globals the calculation reads.
// RunSinglePoint then runs the set-up and the SCF inside an error frame, and Texts reads back what
// the job printed. Since the state is shared, only one job exists at a time, and a fresh job needs
// Prepare before RunSinglePoint.
struct XyzAtom {
  int z;
  double x, y, z_;
};

inline int ElementNumber(const std::string &symbol) {
  // The lookup is exact and case-sensitive: "Cl" gives 17, while "CL" or a symbol not listed gives
  // 0, for which Mass returns 0.0.
  static const std::map<std::string, int> table = {{"H", 1},  {"He", 2}, {"Li", 3}, {"C", 6},   {"N", 7},
                                                   {"O", 8},  {"F", 9},  {"Si", 14}, {"P", 15}, {"S", 16},
                                                   {"Cl", 17}, {"Br", 35}, {"I", 53}};
  auto it = table.find(symbol);
  return it == table.end() ? 0 : it->second;
}

// Masses as the front end sends them (amu).
inline double Mass(int z) {
  // These cases cover the same elements as ElementNumber, so an element added there needs a mass
  // here too, or it runs with mass 0.0.
  switch (z) {
    case 1: return 1.008;
    case 2: return 4.0026;
    case 3: return 6.94;
    case 6: return 12.011;
    case 7: return 14.007;
    case 8: return 15.999;
    case 9: return 18.998;
    case 14: return 28.085;
    case 15: return 30.974;
    case 16: return 32.06;
    case 17: return 35.45;
    case 35: return 79.904;
    case 53: return 126.9;
    default: return 0.0;
  }
}

inline std::vector<XyzAtom> ReadXyz(const std::string &path) {
  std::ifstream f(path);
  std::vector<XyzAtom> atoms;
  int n = 0;
  std::string line;
  // A file that cannot be opened, or that does not start with a count, gives an empty list and no
  // error.
  if (!(f >> n)) return atoms;
  // Reading the count leaves its line end in the stream, so this call finishes the count line and
  // the next one skips the title line.
  std::getline(f, line);
  std::getline(f, line);
  // The loop ends at the count or at the end of the file, so a short file yields fewer atoms than
  // it announces.
  for (int i = 0; i < n && std::getline(f, line); ++i) {
    std::istringstream in(line);
    std::string sym;
    XyzAtom a{};
    in >> sym >> a.x >> a.y >> a.z_;
    a.z = ElementNumber(sym);
    atoms.push_back(a);
  }
  return atoms;
}

// The path starts at the source directory because SetUp moves the working directory to a scratch
// one, where a relative path would not find the fixtures.
inline std::string FixturePath(const std::string &rel) { return std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/" + rel; }
inline std::string GeometryPath(const std::string &name) { return FixturePath("mopac/geom/" + name + ".xyz"); }

// The method codes of the NDO edition by name.
inline int MethodCode(const std::string &name) {
  static const std::map<std::string, int> codes = {{"CNDO", 1}, {"INDO", 2}, {"MINDO3", 3}, {"MNDO", 4}, {"AM1", 5},
                                                   {"RM1", 6},  {"PM3", 7},  {"MNDOD", 10}};
  auto it = codes.find(name);
  return it == codes.end() ? 0 : it->second;
}

// The defaults describe a neutral, restricted singlet with method 4 (MNDO); a test changes just
// the fields it is about. A multiplicity of 2 with uhf left false gives a restricted open shell.
struct JobSpec {
  int method = 4;
  std::vector<XyzAtom> atoms;
  int charge = 0;
  int multiplicity = 1;
  bool uhf = false;
  int iterations = 200;
  double convergence = 0.00001;
  int levelShiftStart = 0;  // as the front end sends it: the back end lowers it by one
  int accelerator = 1;
  int printLevel = 1;
};

class ScfJob : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir_ = std::filesystem::current_path();
    dir_ = testing_support::ScratchPath("scf");
    std::filesystem::current_path(dir_);
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    // The working directory is restored before the scratch directory is deleted, and ResetAll has
    // already closed the text file inside it. The error code keeps a failed removal from throwing.
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void ResetAll() {
    if (outputfile) std::fclose(outputfile), outputfile = nullptr;
    ResetTextState();
    ResetErrorState();
    ResetReceptionState();
    ResetSetupState();
    ResetNddoStore();
    ResetScfState();
    gEdition = Edition::Pelmo;
    MyNode = 0;
  }

  // Everything a single point needs up to the set-up, as the receivers leave it.
  void Prepare(const JobSpec &spec) {
    // Resetting first lets one test prepare several jobs in a row, and it closes the previous
    // texts.txt before that file is opened again.
    ResetAll();
    gEdition = Edition::Ndo;
    InstallTextSeam();
    ComputeMode = 1;
    // Mode "w+" empties the file, so Texts returns what was printed since the last Prepare.
    outputfile = std::fopen("texts.txt", "w+");
    ASSERT_NE(outputfile, nullptr);
    MyNode = 0;
    const int code = spec.method;

    frontend::MethodParameters params =
        frontend::LoadParameters(std::string(ORLO_SOURCE_DIR) + "/data/parameters", code);
    fPreviousMethod = code;
    KELVOParam = std::move(params.tables.kelvo);
    CINDOParam = std::move(params.tables.cindo);
    AM1Param = std::move(params.tables.am1);
    ZINDOParam = std::move(params.tables.zindo);
    ZINDOSParam = std::move(params.tables.zindos);
    if (code == 3) {
      // Each pair record holds two doubles, alpha then beta: record 3 fills elements 6 and 7.
      // Pairs without parameters stay zero.
      MINDO3Param.assign(static_cast<size_t>(MINDO3_PAIR_RECORDS) * 2, 0.0);
      for (const Mindo3Pair &p : params.pairs) {
        const size_t r = static_cast<size_t>(Mindo3Record(Mindo3Slot(p.za), Mindo3Slot(p.zb)));
        MINDO3Param[2 * r] = p.alpha;
        MINDO3Param[2 * r + 1] = p.beta;
      }
    }

    QuantumInfoRecord q;
    q.fCalculate = 1;
    q.rConvergence = spec.convergence;
    q.nIterations = spec.iterations;
    q.nTotalCharge = spec.charge;
    q.nMultiplicity = spec.multiplicity;
    q.nHFMethod = spec.uhf ? 1 : 0;
    q.fAccelerator = spec.accelerator;
    q.PrintLevel = spec.printLevel;
    q.rSigmaOverlapWeight = 1.267;
    q.rPiOverlapWeight = 0.585;
    q.nPelmoLevel = code;
    q.nFieldAxis1 = -1;  // received 1-based
    // A spec value of 0 becomes -1, 1 becomes 0 and 3 becomes 2.
    q.nLevelShiftStart = spec.levelShiftStart - 1;
    // The low 16 bits of the print level are the log level, and a log level of 0 switches logging
    // off.
    WillLogPrint = q.PrintLevel & 0xFFFF;
    fLogging = WillLogPrint != 0;
    QuantumInfo = q;

    ComputeInfo = ComputeInfoRecord{};
    ComputeInfo.nCalType = 0;
    ComputeInfo.nRefreshCycles = 10;
    ComputeInfo.fSendWarnings = 1;
    fSendWarnings = 1;

    natoms = static_cast<int32_t>(spec.atoms.size());
    atom.assign(spec.atoms.size(), AtomRecord{});
    task->indexreal.clear();
    for (int i = 0; i < natoms; ++i) {
      AtomRecord &a = atom[i];
      a.number = i + 1;
      a.atnum = spec.atoms[i].z;
      a.molecule = 1;
      a.x = spec.atoms[i].x;
      a.y = spec.atoms[i].y;
      a.z = spec.atoms[i].z_;
      a.mass = Mass(a.atnum);
      task->indexreal.push_back(i + 1);
    }
    SelectedAtoms = FreeAtoms = natoms;
    NumOnBoundary = 0;
    int orbitals = 0;
    // Hydrogen and helium count one orbital and heavier atoms four, so water gives 4 + 1 + 1 = 6.
    for (const XyzAtom &a : spec.atoms) orbitals += a.z <= 2 ? 1 : 4;
    // One node owns all atoms and orbitals; both ranges are 1-based and inclusive.
    task->iatbegin = 1;
    task->iatend = natoms;
    task->icolbegin = 1;
    task->icolend = orbitals;
    MaxLocalOrbitals = orbitals;
    MaxLocalAtoms = natoms;
    extra->charge = spec.charge;
    extra->multip = spec.multiplicity;
    extra->method = code;
    AtomIndex.assign(static_cast<size_t>(natoms), 0);
    for (int i = 0; i < natoms; ++i) AtomIndex[i] = i + 1;
    gradient.assign(3 * static_cast<size_t>(natoms), 0.0);
  }

  // The set-up and one SCF as the driver of a single point runs them; the id of a fatal error,
  // or 0.
  // afterSetup runs between the two (stand-ins for pieces of other subsystems).
  template <class F>
  EMD RunSinglePoint(F afterSetup) {
    EMD emd = 0;
    // A failure without an ErrorID is returned as 0xffffffff, so that it cannot be mistaken for
    // the 0 of a successful run.
    if (!RunInErrorFrame("scftest", __LINE__, [&] {
          maincalc();
          // The hook sees the state maincalc has built and acts before the SCF starts; the buffer
          // tests set BufferSize here.
          afterSetup();
          scfiter();
        }))
      emd = ErrorID() ? ErrorID() : 0xffffffffu;
    return emd;
  }
  EMD RunSinglePoint() {
    return RunSinglePoint([] {});
  }

  std::string Texts() {
    // The file is read through a second stream, which would miss text still held in the buffer of
    // outputfile.
    std::fflush(outputfile);
    std::ifstream f("texts.txt");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  std::filesystem::path oldDir_;
  std::string dir_;
};

}  // namespace scf_test
