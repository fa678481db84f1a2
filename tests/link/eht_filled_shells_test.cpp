// Atoms whose extended-Hueckel basis holds a filled d or f shell (Zn, Cd, Hg with d10; Lu with
// 4f14) count those electrons: [ZnCl4]2- and [HgCl4]2- have 42 valence electrons, LuCl3 38. The
// checks: the occupations add up to the count by hand, the net charges add up to the total charge
// (the net charges use the same count as the electrons), and the metal's filled shell holds close
// to 10 (14) electrons in the Mulliken populations, as a closed shell below the ligand levels must.
// The project's table has no Zn d shell: there Zn keeps its two electrons and [ZnCl4]2- has 32.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "frontend/eht_job.hpp"
#include "frontend/results_decode.hpp"
#include "support.hpp"

using namespace testing_support;

namespace {

constexpr int kWidth = 14;

struct Case {
  const char *what, *xyz;
  int charge, electrons;
  size_t shellFirst, shellCount;  // the metal's filled shell among its orbitals (metal = atom 1)
  double shellElectrons;
  bool mullerZnCl;  // Zn and Cl rows of the Mueller set (the default table has no Zn d shell)
};

TEST(EhtFilledShells, ElectronCountsAndNetCharges) {
  // Td tetrahalides with M-Cl 2.29 (Zn) and 2.47 (Hg) Angstrom; planar LuCl3 with Lu-Cl 2.40.
  const Case cases[] = {
      {"[ZnCl4]2-",
       "5\nZnCl4\nZn 0 0 0\nCl 1.322132 1.322132 1.322132\nCl -1.322132 -1.322132 1.322132\n"
       "Cl -1.322132 1.322132 -1.322132\nCl 1.322132 -1.322132 -1.322132\n",
       -2, 42, 4, 5, 10, true},
      {"[HgCl4]2-",
       "5\nHgCl4\nHg 0 0 0\nCl 1.426055 1.426055 1.426055\nCl -1.426055 -1.426055 1.426055\n"
       "Cl -1.426055 1.426055 -1.426055\nCl 1.426055 -1.426055 -1.426055\n",
       -2, 42, 4, 5, 10, false},
      {"[ZnCl4]2- without a Zn d shell",
       "5\nZnCl4\nZn 0 0 0\nCl 1.322132 1.322132 1.322132\nCl -1.322132 -1.322132 1.322132\n"
       "Cl -1.322132 1.322132 -1.322132\nCl 1.322132 -1.322132 -1.322132\n",
       -2, 32, 4, 5, 0, false},
      {"LuCl3", "4\nLuCl3\nLu 0 0 0\nCl 2.4 0 0\nCl -1.2 2.078461 0\nCl -1.2 -2.078461 0\n", 0, 38, 9, 7, 14, false},
  };
  // Mueller's Zn and Cl rows (YAeHMOP muller_parms.dat), in the order of the table.
  const double zn[kWidth] = {1.5530, 1.2510, 7.0150, 0, -7.960, -4.361, -21.294, 0, 0.4870, 2.9110, 0.6560, 0, 0, 0};
  const double cl[kWidth] = {2.2500, 1.9000, 0, 0, -29.196, -13.780, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::JobRequest req;
    req.method = frontend::FindMethod("EHT");
    req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
    req.molecule = frontend::ParseXyz(c.xyz, "test");
    req.charge = c.charge;
    frontend::EhtJob job = frontend::EhtJobOf(req);
    if (c.mullerZnCl)
      for (int k = 0; k < kWidth; ++k) {
        job.table[static_cast<size_t>(29 * kWidth + k)] = zn[k];
        job.table[static_cast<size_t>(16 * kWidth + k)] = cl[k];
      }
    const frontend::RunResult r = RunIn(FreshDir("eht-filled"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    const frontend::DecodedBlock *info = d.Last("orbital-info");
    const frontend::DecodedBlock *charges = d.Last("charges");
    ASSERT_TRUE(info && charges);
    const std::vector<double> &occ = info->orbitals.occupancies, &pop = info->orbitals.populations;
    EXPECT_DOUBLE_EQ(std::accumulate(occ.begin(), occ.end(), 0.0), c.electrons);
    EXPECT_NEAR(std::accumulate(pop.begin(), pop.end(), 0.0), c.electrons, 1e-6);
    EXPECT_NEAR(std::accumulate(charges->values.begin(), charges->values.end(), 0.0), c.charge, 1e-6);
    double shell = 0;
    for (size_t k = 0; k < c.shellCount; ++k) shell += pop[c.shellFirst + k];
    EXPECT_NEAR(shell, c.shellElectrons, 0.25);
    // The metal keeps a moderate positive charge; counted with a core charge that leaves out the
    // filled shell it would be about 10 (Zn, Hg) or 14 (Lu) lower.
    EXPECT_GT(charges->values[0], -0.5);
    EXPECT_LT(charges->values[0], 2.5);
  }
}

}  // namespace
