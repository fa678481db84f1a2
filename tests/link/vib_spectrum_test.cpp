// Vibrational analysis through the real orlondo (AM1, calculation type 4 with recalculation)
// against MOPAC 22 `AM1 FORCE` on the same geometry (tests/properties/fixtures/mopac): the
// harmonic frequencies, the relative IR intensities (MOPAC's transition dipoles squared), each
// intensity against its dipole-derivative components, the symmetry-forbidden components, and the
// symmetry labels of the modes and of the reference orbitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct MopacMode {
  double frequency;  // cm^-1
  double dipole;     // transition dipole
};

struct VibCase {
  const char *molecule;
  std::vector<MopacMode> modes;  // ascending frequency
  // MOPAC's transition dipoles scale with our dipole derivatives for water's hydrogen modes but
  // not for formaldehyde's heavy-atom modes (its C=O stretch reads 1.6 times larger relative to
  // the bends), so only water's intensities are compared with it.
  bool compareIntensities;
  // Mode labels as MOPAC names them (molecular plane yz), stored reversed and lowered, with
  // their running numbers.
  std::vector<std::string> labels;
  std::vector<int> numbers;
};

class VibrationsOverTheLink : public ::testing::TestWithParam<VibCase> {};

TEST_P(VibrationsOverTheLink, FrequenciesAndIntensitiesMatchMopac) {
  const VibCase &c = GetParam();
  frontend::JobRequest req = RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/" +
                                                   c.molecule + ".xyz");
  req.task = "vibrations";
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fRecalculate = 1;
  const frontend::RunResult r = RunSemiJob(req, job, "vib");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
  ASSERT_NE(ir, nullptr);
  ASSERT_EQ(ir->modes.size(), c.modes.size());

  // The orbitals of the reference SCF carry the group and their labels; water's occupied
  // valence orbitals read a1, b2, a1, b1.
  const frontend::DecodedBlock *info = d.Last("orbital-info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->orbitals.pointgroup, 3), "C2V");
  if (std::string(c.molecule) == "water") {
    const char *const valence[] = {"a1  ", "b2  ", "a1  ", "b1  "};
    const int numbers[] = {1, 1, 2, 1};
    ASSERT_GE(info->orbitals.labels.size(), 4u);
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(std::string(info->orbitals.labels[p].data(), 4), valence[p]) << p;
      EXPECT_EQ(info->orbitals.symnumbers[p], numbers[p]) << p;
    }
  }

  size_t strongest = 0;
  for (size_t k = 1; k < c.modes.size(); ++k)
    if (c.modes[k].dipole > c.modes[strongest].dipole) strongest = k;
  for (size_t k = 0; k < c.modes.size(); ++k) {
    const IRModeRecord &m = ir->modes[k];
    const double ref = c.modes[k].frequency;
    EXPECT_NEAR(m.rFrequency, ref, std::max(0.01 * ref, 10.0)) << c.molecule << " mode " << k + 1;
    EXPECT_NEAR(m.rIntensity, 18.354488 * (m.rIntensityX * m.rIntensityX + m.rIntensityY * m.rIntensityY +
                                           m.rIntensityZ * m.rIntensityZ),
                1e-9 * (1 + m.rIntensity));
    // The molecules are planar C2v: every mode's dipole derivative lies along one axis.
    double comp[3] = {std::fabs(m.rIntensityX), std::fabs(m.rIntensityY), std::fabs(m.rIntensityZ)};
    std::sort(comp, comp + 3);
    EXPECT_LT(comp[1], 1e-3 * (1 + comp[2])) << c.molecule << " mode " << k + 1;
    EXPECT_EQ(std::string(m.szSymLabel, 4), c.labels[k]) << c.molecule << " mode " << k + 1;
    EXPECT_EQ(m.nSymNumber, c.numbers[k]) << c.molecule << " mode " << k + 1;
    if (!c.compareIntensities) continue;
    const double ratio = m.rIntensity / ir->modes[strongest].rIntensity;
    const double mopacRatio = std::pow(c.modes[k].dipole / c.modes[strongest].dipole, 2);
    EXPECT_NEAR(ratio, mopacRatio, 0.05 * mopacRatio + 0.002) << c.molecule << " mode " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Mopac, VibrationsOverTheLink,
                         ::testing::Values(VibCase{"water", {{1885.53, 0.2078}, {3504.77, 0.5384}, {3583.92, 0.2175}}, true,
                                                   {"  1a", "  2b", "  1a"}, {1, 1, 2}},
                                           VibCase{"formaldehyde",
                                                   {{1164.75, 0.1857},
                                                    {1176.50, 0.5842},
                                                    {1443.11, 0.1973},
                                                    {2052.41, 3.0518},
                                                    {3084.23, 0.2972},
                                                    {3120.39, 0.0693}},
                                                   false,
                                                   {"  1b", "  2b", "  1a", "  1a", "  2b", "  1a"},
                                                   {1, 1, 1, 2, 2, 3}}),
                         [](const ::testing::TestParamInfo<VibCase> &i) { return std::string(i.param.molecule); });

}  // namespace

namespace {

// The log report of water at print level 9: the force-constant table, the zero-point energy of
// the three vibrations (MOPAC 22: 12.828 kcal/mol), the IR spectrum with its translations and
// rotations, and the transformation matrix in one block of six modes and one of three.
TEST(VibrationReport, WaterAtPrintLevelNine) {
  frontend::JobRequest req =
      RequestFor("AM1", std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/water.xyz");
  req.task = "vibrations";
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fRecalculate = 1;
  job.quantum.PrintLevel = 9;
  const frontend::RunResult r = RunSemiJob(req, job, "vib-log");
  ASSERT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << r.Ending();
  std::string log;
  for (const std::string &t : r.Texts(MSG_LOG)) log += t + "\n";
  EXPECT_EQ(CountOf(log, "Force Constant Matrix in Milli-Dynes / Angstrom"), 1u);
  const size_t z = log.find("Zero Point Energy of Vibration in kcal / mol");
  ASSERT_NE(z, std::string::npos) << log;
  EXPECT_NEAR(std::stod(log.substr(log.find_first_of("0123456789", z + 50))), 12.828, 0.01);
  EXPECT_EQ(CountOf(log, " Normal Mode   Frequency"), 3u);
  EXPECT_EQ(CountOf(log, " Translation   Frequency"), 3u);
  EXPECT_EQ(CountOf(log, "  Rotation     Frequency"), 3u);
  EXPECT_EQ(CountOf(log, "Frequencies of the Normal Modes and Transformation Matrix"), 1u);
  EXPECT_EQ(CountOf(log, "  Mode        1          2          3          4          5          6"), 1u);
  EXPECT_EQ(CountOf(log, "  Mode        7          8          9\n"), 1u);
  EXPECT_EQ(CountOf(log, "               Symmetry          1   1a"), 1u);
}

}  // namespace
