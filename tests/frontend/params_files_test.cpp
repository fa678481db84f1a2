// Parameter tables of a user's own (--params DIR): a fault in them is refused before the job with
// its file, line and column, never taken silently (a row or column given twice) nor blamed on
// something else (an element "without parameters", a file the user never wrote).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frame/scratch_dir.hpp"
#include "frontend/job.hpp"
#include "frontend/molecule.hpp"
#include "frontend/params_files.hpp"

namespace {

const char kWater[] = "3\nwater\nO 0 0 0\nH 0.958 0 0\nH -0.24 0.93 0\n";

// The error of checking water's elements against a table folder holding `file` with `text`, ""
// when the tables are taken.
std::string RefusalOf(const char *method, const std::string &file, const std::string &text, std::string &dir) {
  dir = testing_support::ScratchPath("params");
  std::ofstream(dir + "/" + file) << text;
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = dir;
  req.molecule = frontend::ParseXyz(kWater, "water.xyz");
  try {
    frontend::CheckMethodElements(req);
  } catch (const std::exception &e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ParameterTables, AUsersTableIsRefusedWithTheFaultsPlace) {
  // Enough of AM1 for water: the one-centre energies and the Slater exponents.
  const std::string header = "Z\tsymbol\tUss\tUpp\tzetaS\tzetaP\n";
  const std::string h = "1\tH\t-11.396427\t0\t1.188078\t0\n";
  const std::string o = "8\tO\t-97.83\t-78.262380\t3.108032\t2.524039\n";
  // A ZINDO/1 table as one would start it from the shipped ZINDO/S table, hydrogen without a p exponent.
  const std::string zindo1 = "Z\tsymbol\tzs\tzp\ths\thp\tbetas\tbetap\tf2pp\tg1sp\thc1\n";
  const struct {
    const char *what, *method, *file;
    std::string text, says;  // says: after "DIR/"; "" when taken
  } cases[] = {
      {"as written", "AM1", "am1.tsv", header + h + o, ""},
      {"an element's row twice", "AM1", "am1.tsv", header + h + o + "8\tO\t-90\t-78\t3.1\t2.5\n",
       "am1.tsv:4: a second row for element 8, whose row is line 3; remove one"},
      {"a column twice", "AM1", "am1.tsv", "Z\tsymbol\tUss\tUpp\tzetaS\tzetaP\tUpp\n" + h.substr(0, h.size() - 1) + "\t0\n" +
                                               o.substr(0, o.size() - 1) + "\t0\n",
       "am1.tsv:1: the header names the column 'Upp' twice (columns 4 and 7); remove one"},
      {"a negative s exponent", "AM1", "am1.tsv", header + h + "8\tO\t-97.83\t-78.26\t-3.108\t2.524\n",
       "am1.tsv:3: column 5 ('zetaS'): the s exponent of O is -3.108; AM1 needs it above 0"},
      {"a zero p exponent", "AM1", "am1.tsv", "# comment\n" + header + h + "8\tO\t-97.83\t-78.26\t3.108\t0\n",
       "am1.tsv:4: column 6 ('zetaP'): the p exponent of O is 0; AM1 needs it above 0"},
      {"no column for the p exponent", "AM1", "am1.tsv", "Z\tUss\tzetaS\n1\t-11.4\t1.19\n8\t-97.8\t3.1\n",
       "am1.tsv:1: no column for the p exponent, which AM1 needs for O (the row of line 3)"},
      {"no finite number", "AM1", "am1.tsv", header + h + "8\tO\t-97.83\tnan\t3.108\t2.524\n",
       "am1.tsv:3: column 4 ('Upp'): 'nan' is no finite number"},
      {"ZINDO/1 without hydrogen's p exponent", "ZINDO/1", "zindo1.tsv",
       zindo1 + "1\tH\t1.2\t0\t13.06\t0\t12\t0\t0\t0\t1\n8\tO\t2.275\t2.275\t32.49\t15.88\t34\t34\t0.2537\t0.4342\t1\n",
       "zindo1.tsv:2: column 4 ('zp'): the p exponent of H is 0; ZINDO1 needs it above 0 for every element, hydrogen included"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir;
    const std::string error = RefusalOf(c.method, c.file, c.text, dir);
    if (c.says.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error, dir + "/" + c.says);
  }
  // An element the table has no row for still has no parameters.
  std::string dir;
  EXPECT_EQ(RefusalOf("AM1", "am1.tsv", header + h, dir), "AM1 has no parameters for O");
}

// MINDO/3's pair table: a pair given twice, in either order, is refused by its line.
TEST(ParameterTables, AnElementPairGivenTwiceIsRefused) {
  const std::string dir = testing_support::ScratchPath("params-pairs");
  std::filesystem::copy_file(std::string(ORLO_SOURCE_DIR) + "/data/parameters/mindo3.tsv", dir + "/mindo3.tsv");
  std::ofstream(dir + "/mindo3-pairs.tsv") << "Z_A\tZ_B\talpha\tbeta\n1\t1\t2.24\t0.24\n8\t1\t1.06\t0.24\n1\t8\t1.2\t0.3\n";
  try {
    frontend::LoadParameters(dir, 3);
    ADD_FAILURE() << "taken";
  } catch (const std::exception &e) {
    EXPECT_EQ(std::string(e.what()), dir + "/mindo3-pairs.tsv:4: a second row for the element pair 1-8, whose row is line 3; remove one");
  }
}
