// Extended-Hueckel jobs through orloeht over the peer whose answers would otherwise depend on
// chance or be no numbers at all: a degenerate highest level that holds fewer electrons than it
// can (its orbitals are occupied equally, so the charges keep the molecule's symmetry), a d shell
// without a function, parameters or settings that make the numbers not finite, a total charge
// that would overflow the electron count, and atoms on (nearly) one point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "frontend/cube_file.hpp"
#include "frontend/eht_job.hpp"
#include "frontend/results_decode.hpp"
#include "support.hpp"

namespace {

using namespace testing_support;

constexpr int kWidth = 14;

frontend::JobRequest EhtRequest(const char *xyz, int charge = 0, int multiplicity = 0) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("EHT");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz(xyz, "test");
  req.charge = charge;
  req.multiplicity = multiplicity;
  return req;
}

bool Contains(const std::vector<std::string> &texts, const std::string &what) {
  for (const std::string &t : texts)
    if (t.find(what) != std::string::npos) return true;
  return false;
}

// Square H4 (D4h) has a degenerate pair e_u above a_1g: as a singlet of 4 electrons the pair holds
// 2, as the benzene cation's e_1g pair holds 3. By symmetry the four H (six C, six H) atoms carry
// equal charges, which add up to the total charge; the pair's energies stay as they are.
TEST(EhtDegenerateLevels, AreOccupiedEquallySoThatChargesKeepTheSymmetry) {
  struct Case {
    const char *what, *xyz;
    int charge, multiplicity;
    std::vector<std::vector<int>> equivalent;  // 0-based atoms that must carry one charge
    size_t homo;                                // 0-based first orbital of the frontier pair
    double perOrbital;                          // electrons in each orbital of the pair
  };
  const double c = 1.39, h = 2.47, s = std::sqrt(3.0) / 2;
  char benzene[1024];
  std::snprintf(benzene, sizeof benzene,
                "12\nC6H6+\nC %f 0 0\nC %f %f 0\nC %f %f 0\nC %f 0 0\nC %f %f 0\nC %f %f 0\n"
                "H %f 0 0\nH %f %f 0\nH %f %f 0\nH %f 0 0\nH %f %f 0\nH %f %f 0\n",
                c, c / 2, c * s, -c / 2, c * s, -c, -c / 2, -c * s, c / 2, -c * s, h, h / 2, h * s, -h / 2, h * s, -h,
                -h / 2, -h * s, h / 2, -h * s);
  const Case cases[] = {
      {"square H4", "4\nH4\nH 0.6 0.6 0\nH -0.6 0.6 0\nH -0.6 -0.6 0\nH 0.6 -0.6 0\n", 0, 1, {{0, 1, 2, 3}}, 1, 1.0},
      {"benzene cation", benzene, 1, 2, {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}, 13, 1.5},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const frontend::JobRequest req = EhtRequest(k.xyz, k.charge, k.multiplicity);
    const frontend::RunResult r = RunIn(FreshDir("eht-degenerate"), "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req)));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    const frontend::DecodedBlock *info = d.Last("orbital-info"), *charges = d.Last("charges");
    ASSERT_TRUE(info && charges);
    const std::vector<double> &q = charges->values, &occ = info->orbitals.occupancies, &ev = info->orbitals.eigenvalues;
    for (const std::vector<int> &set : k.equivalent)
      for (int a : set) EXPECT_NEAR(q[static_cast<size_t>(a)], q[static_cast<size_t>(set[0])], 1e-6) << "atom " << a;
    EXPECT_NEAR(std::accumulate(q.begin(), q.end(), 0.0), k.charge, 1e-6);
    ASSERT_GT(ev.size(), k.homo + 2);
    EXPECT_NEAR(ev[k.homo], ev[k.homo + 1], 1e-5);  // the input's six decimals split them by 1e-6 eV
    EXPECT_GT(ev[k.homo + 2] - ev[k.homo + 1], 0.1);
    EXPECT_DOUBLE_EQ(occ[k.homo], k.perOrbital);
    EXPECT_DOUBLE_EQ(occ[k.homo + 1], k.perOrbital);
    EXPECT_TRUE(Contains(r.Texts(MSG_WARNING), "occupied equally")) << r.Ending();
    if (k.multiplicity != 2) continue;
    // The spin density, shared as the electrons are, is the same 0.5 A above neighbouring
    // carbons (the e_1g pair is gerade: atoms opposite each other would not tell).
    frontend::EhtJob job = frontend::EhtJobOf(req);
    QuantumInfoRecord &p = job.quantum;
    p.fGraph = 1, p.nOrbitalType = 4, p.nOffsetType = 0, p.nOffset = 0;
    p.nHorizontal = 2, p.nVerttical = 2, p.nContours = 1;
    p.X0 = c, p.Y0 = 0, p.Z0 = 0.5;
    p.XH = c / 2 - c, p.YH = c * s, p.ZH = 0;
    p.XV = 0, p.YV = 0, p.ZV = 0.3;
    frontend::RunResult rp = RunIn(FreshDir("eht-degenerate"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(rp.Exited(0) && rp.Texts(MSG_ERROR).empty()) << rp.Ending();
    const std::vector<double> grid = frontend::TakePlotBlocks(rp, job.quantum, 1);
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_GT(grid[0], 1e-4);
    EXPECT_NEAR(grid[1], grid[0], 1e-6 * grid[0]);
  }
}

// Silane with d orbitals on Si asked for while the table has no d function for Si: the five d
// orbitals stand empty at 0 eV, and the job says so. TiCl4 whose Ti d shell keeps its ionisation
// potential but has no function would put the ligands' electrons on nothing: refused.
TEST(EhtDShells, WithoutAFunctionAreNamedOrRefused) {
  const double a = 1.48 / std::sqrt(3.0);
  char silane[256];
  std::snprintf(silane, sizeof silane, "5\nSiH4\nSi 0 0 0\nH %f %f %f\nH %f %f %f\nH %f %f %f\nH %f %f %f\n", a, a, a, -a,
                -a, a, -a, a, -a, a, -a, -a);
  {
    const frontend::JobRequest req = EhtRequest(silane);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    job.quantum.fValenceForceField = 1;
    const frontend::RunResult r = RunIn(FreshDir("eht-dshell"), "orloeht", frontend::EhtScriptOf(job));
    ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
    EXPECT_TRUE(Contains(r.Texts(MSG_WARNING), "The d-orbital parameters of element Si are incomplete.")) << r.Ending();
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    ASSERT_TRUE(d.Last("orbital-info"));
    const std::vector<double> &occ = d.Last("orbital-info")->orbitals.occupancies;
    EXPECT_DOUBLE_EQ(std::accumulate(occ.begin(), occ.end(), 0.0), 8.0);
  }
  const frontend::JobRequest req = EhtRequest(
      "5\nTiCl4\nTi 0 0 0\nCl 1.25285 1.25285 1.25285\nCl -1.25285 -1.25285 1.25285\n"
      "Cl -1.25285 1.25285 -1.25285\nCl 1.25285 -1.25285 -1.25285\n");
  frontend::EhtJob job = frontend::EhtJobOf(req);
  job.table[21 * kWidth + 8] = 0;   // coefD1
  job.table[21 * kWidth + 10] = 0;  // coefD2
  const frontend::RunResult r = RunIn(FreshDir("eht-dshell"), "orloeht", frontend::EhtScriptOf(job));
  const std::vector<std::string> errors = r.Texts(MSG_ERROR);
  ASSERT_EQ(errors.size(), 1u) << r.Ending();
  EXPECT_NE(errors[0].find("Atom 1 with atomic number 22"), std::string::npos) << errors[0];
  EXPECT_EQ(frontend::DecodeResults(frontend::ContextOf(req), r).Last("answers"), nullptr);
}

// A Slater exponent far beyond any element's, or one that is no number, is refused with the atom
// named; a Hueckel constant that is no number makes every energy NaN, and the job ends with an
// error instead of results.
TEST(EhtNonFiniteNumbers, NeverLeaveAsResults) {
  const char *water = "3\nH2O\nO 0 0 0\nH 0.756950 0.585882 0\nH -0.756950 0.585882 0\n";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    int row, field;  // table entry to spoil, or -1 for the Hueckel constant
    double value;
    const char *text;
  };
  const Case cases[] = {
      {"huge O s exponent", 7, 0, 1e6, "Atom 1 with atomic number 8"},
      {"huge H s exponent", 0, 0, 1e200, "Atom 2 with atomic number 1"},
      {"O p exponent NaN", 7, 1, nan, "Atom 1 with atomic number 8"},
      {"O s VSIP infinite", 7, 4, -std::numeric_limits<double>::infinity(), "Atom 1 with atomic number 8"},
      {"Hueckel constant NaN", -1, 0, nan, "not finite"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const frontend::JobRequest req = EhtRequest(water);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    if (k.row >= 0) job.table[static_cast<size_t>(k.row * kWidth + k.field)] = k.value;
    else job.quantum.rHuckelConstant = k.value;
    const frontend::RunResult r = RunIn(FreshDir("eht-nonfinite"), "orloeht", frontend::EhtScriptOf(job));
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_NE(errors[0].find(k.text), std::string::npos) << errors[0];
    const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
    EXPECT_EQ(d.Last("answers"), nullptr);
    EXPECT_EQ(d.Last("orbital-info"), nullptr);
    for (const std::string &s : r.Texts(MSG_STATUS)) EXPECT_EQ(s.find("nan"), std::string::npos) << s;
  }
}

// Total charges beyond a million either way are refused when they arrive, with the text the
// semi-empirical programs give: -2^31 used to be negated into the electron count (signed
// overflow) and -2147483643 overflowed the sum with the valence electrons. At the bounds the
// electron count's own checks answer.
TEST(EhtHostileSettings, ChargesBeyondAMillionAreRefused) {
  // Eight valence electrons: -2147483643 overflows the sum with them.
  const char *water = "3\nH2O\nO 0 0 0\nH 0.756950 0.585882 0\nH -0.756950 0.585882 0\n";
  struct Case {
    int32_t charge;
    const char *text;
  } cases[] = {
      {INT32_MIN, "The quantum setting nTotalCharge (-2147483648) must lie between -1000000 and 1000000; nothing is computed."},
      {-2147483643, "The quantum setting nTotalCharge (-2147483643) must lie between -1000000 and 1000000; nothing is computed."},
      {INT32_MAX, "The quantum setting nTotalCharge (2147483647) must lie between -1000000 and 1000000; nothing is computed."},
      {-1000001, "The quantum setting nTotalCharge (-1000001) must lie between -1000000 and 1000000; nothing is computed."},
      {1000001, "The quantum setting nTotalCharge (1000001) must lie between -1000000 and 1000000; nothing is computed."},
      {-1000000, "Number of electrons in the system is too big, please raise total charge."},
      {1000000, "Number of electrons in the system is negative, please reduce total charge."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.charge);
    const frontend::JobRequest req = EhtRequest(water);
    frontend::EhtJob job = frontend::EhtJobOf(req);
    job.quantum.nTotalCharge = c.charge;
    const frontend::RunResult r = RunIn(FreshDir("eht-charge"), "orloeht", frontend::EhtScriptOf(job));
    EXPECT_EQ(r.termSignal, 0) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_EQ(errors[0], c.text);
    EXPECT_EQ(frontend::DecodeResults(frontend::ContextOf(req), r).Last("answers"), nullptr);
  }
}

// Two atoms closer than 0.001 Angstrom are refused with the semi-empirical programs' text (the
// later atom first). Below 0.001 bohr the overlap gives a pair no block, so H2 at 0.0005 A was
// two free atoms (-627.26 kcal/mol) and at 0.0006 A -862.48: a jump of 235 kcal/mol.
TEST(EhtHostileGeometry, SuperposedAtomsAreRefused) {
  struct Case {
    const char *xyz, *text;
  } cases[] = {
      {"2\nH2\nH 0 0 0\nH 0 0 0.0005\n",
       "Atom 2 superposes atom 1, their separate distance is 0.000500 angstroms.  Please correct this fault"},
      {"2\nH2\nH 0 0 0\nH 0 0 0.0006\n",
       "Atom 2 superposes atom 1, their separate distance is 0.000600 angstroms.  Please correct this fault"},
      {"2\nH2\nH 0.5 0.5 0.5\nH 0.5 0.5 0.5\n",
       "Atom 2 superposes atom 1, their separate distance is 0.000000 angstroms.  Please correct this fault"},
      {"3\nH2O\nO 0 0 0\nH 0.756950 0.585882 0\nH 0.757 0.5859 0.0007\n",
       "Atom 3 superposes atom 2, their separate distance is 0.000702 angstroms.  Please correct this fault"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.xyz);
    const frontend::JobRequest req = EhtRequest(c.xyz);
    const frontend::RunResult r = RunIn(FreshDir("eht-superposed"), "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req)));
    EXPECT_EQ(r.termSignal, 0) << r.Ending();
    const std::vector<std::string> errors = r.Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u) << r.Ending();
    EXPECT_EQ(errors[0], c.text);
    EXPECT_EQ(frontend::DecodeResults(frontend::ContextOf(req), r).Last("answers"), nullptr);
  }
  // 0.0011 A (0.0021 bohr) is computed: the overlap block is there, the pair is one bound "atom".
  const frontend::JobRequest req = EhtRequest("2\nH2\nH 0 0 0\nH 0 0 0.0011\n");
  const frontend::RunResult r = RunIn(FreshDir("eht-superposed"), "orloeht", frontend::EhtScriptOf(frontend::EhtJobOf(req)));
  EXPECT_TRUE(r.Exited(0)) << r.Ending();
  EXPECT_TRUE(r.Texts(MSG_ERROR).empty());
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(req), r);
  const frontend::DecodedBlock *a = d.Last("answers");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::isfinite(a->answers.rTotalEnergy));
}

}  // namespace
