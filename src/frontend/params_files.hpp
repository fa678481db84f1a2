// The project's parameter files (data/parameters/*.tsv) and the parameter blocks built from
// them: one file per method, columns named after the slots of the back ends' tables.
#pragma once
#include <string>
#include <vector>

#include "lib/commun/common/records.hpp"

namespace frontend {

// Where the values of a table file were read, so that a refusal can name a value by its file,
// line and column.
struct ParameterSources {
  struct Column {
    std::string name;
    int number = 0;  // 1-based
    std::vector<double> ParameterTables::*table = nullptr;
    int slot = 0;
  };
  std::string file;
  int headerLine = 0;
  std::vector<int> rowLine;  // by atomic number 1..105 (index 0 unused); 0: the file has no row
  std::vector<Column> columns;

  // The line of element z's row, 0 when the file has none.
  int LineOf(int z) const { return z >= 1 && static_cast<size_t>(z) < rowLine.size() ? rowLine[static_cast<size_t>(z)] : 0; }
  // The column that fills a slot of a table, nullptr when no column does.
  const Column *ColumnOf(std::vector<double> ParameterTables::*table, int slot) const;
};

struct MethodParameters {
  ParameterTables tables;          // rows by element slot - 1; capping rows copy the elements'
  std::vector<Mindo3Pair> pairs;   // MINDO/3 only; pairs with capping atoms included
  ParameterSources sources;        // of the element rows
};

// File stem of a method code ("" when no file holds parameters for it). The project ships no
// zindo1.tsv: ZINDO/1 runs from a user's parameter folder that holds one.
std::string ParameterFileStem(int code);

// Reads the parameters of a method code from dir. Throws std::runtime_error with one line
// that names the file and what is wrong: a column or an element row (a pair of elements in
// MINDO/3's pair file) given twice, a cell that is no finite number.
MethodParameters LoadParameters(const std::string &dir, int code);
// The same from a given file stem (PELMO/3 sends the RM1 values under the AM1 code path).
MethodParameters LoadParameterFile(const std::string &dir, const std::string &stem, int code);

// The project's data folder, absolute: $ORLO_DATA when set, else share/quenvale/data beside the
// installed programs, else the first data/ with parameters found walking up from this program's
// directory, else the data/ of the source tree the program was built from.
std::string DefaultDataDir();
// The parameter files, absolute: $ORLO_PARAMS when set, else DefaultDataDir()/parameters.
std::string DefaultParamsDir();

}  // namespace frontend
