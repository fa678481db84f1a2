// What the MOPAC comparisons need beyond the SCF: the reference tables. The half-electron
// correction takes its molecular-orbital integrals from the CI subsystem (InstallCIIntegrals).
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace scf_test {

struct ReferenceRow {
  std::string molecule, method, constants, shell;
  double hof = 0, total = 0, electronic = 0, core = 0, dipole = 0, homo = 0, lumo = 0;
  std::vector<double> charges;
};

inline std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

inline std::vector<double> SplitCharges(const std::string &text) {
  std::vector<double> out;
  std::string cell;
  std::istringstream in(text);
  while (std::getline(in, cell, ',')) out.push_back(std::stod(cell));
  return out;
}

// The rows of a reference table (tab-separated, one header line), each made by `row` from its
// cells when it has at least `columns` of them.
template <class F>
std::vector<ReferenceRow> ReadRows(const std::string &path, size_t columns, F row) {
  std::vector<ReferenceRow> rows;
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    const std::vector<std::string> c = SplitTabs(line);
    if (c.size() >= columns) rows.push_back(row(c));
  }
  return rows;
}

// MOPAC 22's rows (tests/scf/fixtures/mopac/reference.tsv).
inline std::vector<ReferenceRow> Mopac22Rows(const std::string &path) {
  return ReadRows(path, 15, [](const std::vector<std::string> &c) {
    ReferenceRow r;
    r.molecule = c[0];
    r.method = c[1];
    r.constants = c[2];
    r.shell = c[3];
    r.hof = std::stod(c[4]);
    r.total = std::stod(c[5]);
    r.electronic = std::stod(c[6]);
    r.core = std::stod(c[7]);
    r.dipole = std::stod(c[8]);
    r.homo = std::stod(c[12]);
    r.lumo = std::stod(c[13]);
    r.charges = SplitCharges(c[14]);
    return r;
  });
}

// MOPAC 7's MINDO/3 rows (tests/scf/fixtures/mopac7/reference.tsv).
inline std::vector<ReferenceRow> Mopac7Rows(const std::string &path) {
  return ReadRows(path, 5, [](const std::vector<std::string> &c) {
    ReferenceRow r;
    r.molecule = c[0];
    r.method = "MINDO3";
    r.shell = "closed";
    r.hof = std::stod(c[1]);
    r.total = std::stod(c[2]);
    r.dipole = std::stod(c[3]);
    r.charges = SplitCharges(c[4]);
    return r;
  });
}

}  // namespace scf_test
