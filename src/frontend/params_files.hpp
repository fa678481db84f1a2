// The project's parameter files (data/parameters/*.tsv) and the parameter blocks built from
// them: one file per method, columns named after the slots of the back ends' tables.
#pragma once
#include <string>
#include <vector>

#include "lib/commun/common/records.hpp"

namespace frontend {

struct MethodParameters {
  ParameterTables tables;          // rows by element slot - 1; capping rows copy the elements'
  std::vector<Mindo3Pair> pairs;   // MINDO/3 only; pairs with capping atoms included
};

// File stem of a method code ("" when no file holds parameters for it). The project ships no
// zindo1.tsv: ZINDO/1 runs from a user's parameter folder that holds one.
std::string ParameterFileStem(int code);

// Reads the parameters of a method code from dir. Throws std::runtime_error with one line
// that names the file and what is wrong.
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
