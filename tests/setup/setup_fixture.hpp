// A fixture for the set-up: a fresh working directory, the set-up's, the molecule's and the
// settings' state at process start, every text captured in order (batch mode, one line each),
// and small builders of molecules and parameter tables.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
#include "semiempirical/setup/element_tables.hpp"
#include "semiempirical/setup/setup_state.hpp"
#include "frame/scratch_dir.hpp"

namespace setup_test {

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::string SourcePath(const std::string &rel) { return std::string(ORLO_SOURCE_DIR) + "/" + rel; }
inline std::string FixturePath(const std::string &name) { return SourcePath("tests/setup/fixtures/" + name); }

// Rows of a parameter .tsv file (lines after the header, "#" lines skipped), by element number.
struct TsvTable {
  std::vector<std::string> header;
  std::map<int, std::vector<std::string>> rows;
  double Value(int z, const std::string &column) const {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == column) return std::atof(rows.at(z)[i].c_str());
    ADD_FAILURE() << "no column " << column;
    return 0;
  }
  std::string Text(int z, const std::string &column) const {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == column) return i < rows.at(z).size() ? rows.at(z)[i] : "";
    return "";
  }
};

inline TsvTable ReadTsv(const std::string &path) {
  TsvTable t;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t')) cols.push_back(c);
    if (t.header.empty()) t.header = cols;
    else t.rows[std::atoi(cols[0].c_str())] = cols;
  }
  return t;
}

// The 25 NDDO slots in row order, as the .tsv files name them.
inline const char *const kKelvoColumns[KELVO_WIDTH] = {
    "Uss", "Upp", "Udd", "betaS", "betaP", "betaD", "zetaS", "zetaP", "zetaD", "alpha", "EISOL", "EHEAT", "Gss",
    "Gsp", "Gpp", "Gp2", "Hsp", "F0sdPM3", "G2sdPM3", "Gdd", "chargeSepSP", "chargeSepPP", "halfInvRhoMono",
    "halfInvRhoDip", "halfInvRhoQuad"};

// Fills `table` (210 x 25, allocated when empty) with the element rows of the .tsv file.
inline void LoadNddoRows(const TsvTable &t, std::vector<double> &table) {
  if (table.empty()) table.assign(210 * KELVO_WIDTH, 0.0);
  for (const auto &[z, row] : t.rows)
    for (int k = 0; k < KELVO_WIDTH; ++k) table[static_cast<size_t>(z - 1) * KELVO_WIDTH + k] = t.Value(z, kKelvoColumns[k]);
}

struct TestAtom {
  int atnum;
  double x, y, z;
  int type = 0;
  int unselected = 0;  // 1 point charge, -1 capping atom (atnum then holds Z + 105)
  double mass = 1.0;
};

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir_ = std::filesystem::current_path();
    dir_ = testing_support::ScratchPath("setup");
    std::filesystem::current_path(dir_);
    ResetAll();
    ComputeMode = 1;
    outputfile = std::fopen("texts.txt", "w+");
    ASSERT_NE(outputfile, nullptr);
    fLogging = 1;
    MyNode = 0;
    setenv("ORLO_RUNFILE_DIR", SourcePath("data/pelmo/runfiles").c_str(), 1);
  }

  void TearDown() override {
    ResetAll();
    unsetenv("ORLO_RUNFILE_DIR");
    std::filesystem::current_path(oldDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void ResetAll() {
    ResetTextState();
    ResetErrorState();
    ResetReceptionState();
    ResetSetupState();
    ResetNddoStore();
    ResetResultsState();
    InstallTextSeam();
    gEdition = Edition::Pelmo;
    MyNode = 0;
  }

  // Every text written so far, one line per text (texts may hold line feeds of their own).
  std::string Texts() {
    std::fflush(outputfile);
    return ReadFile("texts.txt");
  }
  void ClearTexts() {
    std::fclose(outputfile);
    outputfile = std::fopen("texts.txt", "w+");
  }

  // Runs f inside an error frame; returns 0 when it finished, else the id of its fatal error.
  template <class F>
  EMD RunFrame(F f) {
    if (RunInErrorFrame("test", __LINE__, f)) return 0;
    return ErrorID() ? ErrorID() : 0xffffffffu;
  }

  // The molecule: every atom listed is in the quantum region unless marked; the task lists the
  // quantum-region atoms in order, then the capping atoms.
  void SetMolecule(const std::vector<TestAtom> &atoms, int method) {
    natoms = static_cast<int32_t>(atoms.size());
    atom.assign(atoms.size(), AtomRecord{});
    task->indexreal.clear();
    std::vector<int32_t> capping;
    for (size_t i = 0; i < atoms.size(); ++i) {
      AtomRecord &a = atom[i];
      a.number = static_cast<int32_t>(i);
      a.atnum = atoms[i].atnum;
      a.type = atoms[i].type;
      a.unselected = atoms[i].unselected;
      a.x = atoms[i].x, a.y = atoms[i].y, a.z = atoms[i].z;
      a.mass = atoms[i].mass;
      if (a.unselected == 0) task->indexreal.push_back(static_cast<int32_t>(i + 1));
      if (a.unselected == -1) capping.push_back(static_cast<int32_t>(i + 1));
    }
    task->indexreal.insert(task->indexreal.end(), capping.begin(), capping.end());
    NumOnBoundary = static_cast<int32_t>(capping.size());
    SelectedAtoms = static_cast<int32_t>(task->indexreal.size());
    task->iatbegin = 1;
    task->iatend = SelectedAtoms;
    task->icolbegin = 1;
    // As a front end sends it: the orbitals of the quantum-region atoms (capping atoms are added
    // on receipt, 4 each).
    task->icolend = 0;
    for (const TestAtom &t : atoms)
      if (t.unselected == 0 && t.atnum > 0) task->icolend += t.atnum <= 2 ? 1 : 4;
    task->icolend += 4 * NumOnBoundary;
    MaxLocalAtoms = SelectedAtoms;
    MaxLocalOrbitals = task->icolend;
    extra->method = method;
  }

  // PELMO/3 element rows from the project's RM1 table and the working-directory parameter file.
  void UseRm1() {
    TsvTable t = ReadTsv(FixturePath("nddo-rm1.tsv"));
    LoadNddoRows(t, OLDKELVOParam);
    AM1Param.assign(210 * AM1_WIDTH, 0.0);
    std::filesystem::copy_file(SourcePath("data/pelmo/pelmo3/default.abp"), "default.abp",
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path oldDir_;
  std::string dir_;
};

// Types of data/pelmo/runfiles/amber3.par.
enum PelmoType { tH, tCT, tC, tC1, tN3, tN2, tN1, tN4, tOH, tO, tF, tS2, tS1, tS4, tP3, tP4, tCL, tBR, tI };

// Water (O, H, H) in Angstrom with PELMO types.
inline std::vector<TestAtom> Water() {
  return {{8, 0.0, 0.0, 0.0, tOH, 0, 15.999}, {1, 0.9572, 0.0, 0.0, tH, 0, 1.008}, {1, -0.24, 0.9266, 0.0, tH, 0, 1.008}};
}
inline std::vector<TestAtom> Methane() {
  return {{6, 0, 0, 0, tCT, 0, 12.011},
          {1, 0.63, 0.63, 0.63, tH, 0, 1.008},
          {1, -0.63, -0.63, 0.63, tH, 0, 1.008},
          {1, -0.63, 0.63, -0.63, tH, 0, 1.008},
          {1, 0.63, -0.63, -0.63, tH, 0, 1.008}};
}

}  // namespace setup_test
