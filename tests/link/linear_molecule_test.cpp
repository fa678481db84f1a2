// A molecule exactly on a line through the real back ends: acetylene with every atom on the z
// axis. Its pi levels come in exactly equal pairs, and the force matrix's displaced SCF runs
// once took the second orbital of a pair for a sigma orbital, which gave CNDO/2 stretching
// modes of -13028 cm-1 with 6.4e6 km/mol. The reference for every method is the same molecule
// with one hydrogen 1e-9 Angstrom off the axis: too little to move a frequency by a hundredth
// of a wavenumber, enough that no two levels are exactly equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "link/gradient_jobs.hpp"

using namespace testing_support;

namespace {

const std::vector<Atom> kStraightAcetylene = {
    {1, 0, 0, -1.65828401}, {6, 0, 0, -0.59772919}, {6, 0, 0, 0.59772919}, {1, 0, 0, 1.65828401}};

std::vector<Atom> OffTheAxis(double x) {
  std::vector<Atom> atoms = kStraightAcetylene;
  atoms[0].x = x;
  return atoms;
}

// The vibrational modes of method's job on atoms; empty when the job failed.
std::vector<IRModeRecord> ModesOf(const std::string &method, const std::vector<Atom> &atoms) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.task = "vibrations";
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  SetAtoms(req, atoms);
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fRecalculate = 1;
  const frontend::RunResult r = RunSemiJob(req, job, "linear");
  EXPECT_TRUE(r.Exited(0) && r.Texts(MSG_ERROR).empty()) << method << ": " << r.Ending();
  if (!r.Exited(0) || !r.Texts(MSG_ERROR).empty()) return {};
  EXPECT_TRUE(r.Texts(MSG_WARNING).empty()) << method << ": " << r.Texts(MSG_WARNING).front();
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
  EXPECT_NE(ir, nullptr) << method;
  return ir ? ir->modes : std::vector<IRModeRecord>{};
}

TEST(StraightAcetylene, VibrationsEqualThoseOfACopyOffTheAxis) {
  // Every method of the two back ends that has a gradient on H and C. The straight molecule has
  // 3N - 5 = 7 modes; the copy off the axis by 1e-9 Angstrom is linear too, to the back end's
  // tolerance.
  const char *const methods[] = {"CNDO", "INDO", "MINDO3", "MNDO", "AM1", "PM3", "RM1", "MNDOD", "PELMO1", "PELMO2"};
  for (const char *method : methods) {
    SCOPED_TRACE(method);
    const std::vector<IRModeRecord> straight = ModesOf(method, kStraightAcetylene);
    const std::vector<IRModeRecord> reference = ModesOf(method, OffTheAxis(1e-9));
    ASSERT_EQ(reference.size(), 7u);
    ASSERT_EQ(straight.size(), reference.size());
    for (size_t k = 0; k < straight.size(); ++k) {
      EXPECT_GT(reference[k].rFrequency, 300.0) << "mode " << k + 1;  // a real minimum-like spectrum
      EXPECT_NEAR(straight[k].rFrequency, reference[k].rFrequency, 1.0) << "mode " << k + 1;
      EXPECT_NEAR(straight[k].rIntensity, reference[k].rIntensity, 0.01 + 1e-3 * reference[k].rIntensity)
          << "mode " << k + 1;
    }
    std::printf("[ table ] %-7s straight acetylene: C-H stretches %.2f, %.2f cm-1 (off the axis %.2f, %.2f)\n",
                method, straight.back().rFrequency, straight[straight.size() - 2].rFrequency,
                reference.back().rFrequency, reference[reference.size() - 2].rFrequency);
  }
}

TEST(StraightAcetylene, GradientOnAndOffTheAxisIsTheDerivativeOfTheEnergy) {
  // The straight molecule stretched along the axis (every x and y derivative vanishes, and the
  // pair frames of the overlaps lie along z), and one carbon moved 1e-4 Angstrom off it (the
  // bend's derivative is small and rests on overlap derivatives across the axis).
  std::vector<Atom> stretched = kStraightAcetylene;
  stretched[3].zz += 1.0 / 240;
  std::vector<Atom> bent = kStraightAcetylene;
  bent[1].x = 1e-4;
  const Molecule molecules[] = {{"straight", stretched, 1, {}}, {"carbon off axis", bent, 1, {}}};
  for (const char *method : {"CNDO", "INDO", "MNDO"})
    for (const Molecule &m : molecules)
      ExpectGradientOfReportedEnergy(JobSettings(method), m, Differences{1e-3, true, 0.01});
}

}  // namespace
