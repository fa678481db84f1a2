// Whole jobs on molecules in random orientations with uniform noise on every coordinate: the
// group each method reports is the molecule's known group, never "?", and the methods that give
// the molecule the same basis label its orbitals alike, every orbital labelled. Against MOPAC 22
// (tests/link/fixtures/mopac_noisy_groups.txt): every group that MOPAC keeps, we keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "link/orbital_labels.hpp"
#include "properties/noisy_molecules.hpp"

using namespace testing_support;

namespace {

// MOPAC 22's groups of the noisy geometries: "molecule noise seed group" per line.
std::map<std::string, std::string> MopacGroups() {
  std::ifstream f(std::string(ORLO_SOURCE_DIR) + "/tests/link/fixtures/mopac_noisy_groups.txt");
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string molecule, noise, seed, group;
    s >> molecule >> noise >> seed >> group;
    out[molecule + " " + noise + " " + seed] = group;
  }
  return out;
}

// The group as the search names it, upper case and three characters ("D3h" -> "D3H").
std::string Ours(std::string mopac) {
  for (char &c : mopac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  mopac.resize(3, ' ');
  return mopac;
}

TEST(NoisyPointGroupJobs, MopacFixtureCoversTheTable) {
  const std::map<std::string, std::string> mopac = MopacGroups();
  EXPECT_EQ(mopac.size(), noisy::Molecules().size() * 3);
  // The fixture's own story: MOPAC keeps most of the groups, so the comparison has teeth.
  size_t kept = 0;
  for (const auto &[key, group] : mopac) kept += Ours(group) == noisy::Find(key.substr(0, key.find(' '))).group;
  EXPECT_GE(kept, mopac.size() * 3 / 4);
}

struct JobCase {
  const char *molecule;
  std::vector<const char *> methods;
};

class NoisyJobs : public ::testing::TestWithParam<JobCase> {};

TEST_P(NoisyJobs, KnownGroupAndOneLabelSetPerBasis) {
  const noisy::Molecule &m = noisy::Find(GetParam().molecule);
  const std::map<std::string, std::string> mopac = MopacGroups();
  const std::string dir = FreshDir("noisy_geom");
  for (const char *noise : {"0.001", "0.003", "0.006"}) {
    const std::string key = std::string(m.name) + " " + noise + " 11";
    ASSERT_TRUE(mopac.count(key)) << key;
    const std::string xyz = WriteXyz(dir, std::string(m.name) + noise, noisy::Perturbed(m.atoms, std::stod(noise), 11));
    std::map<size_t, std::pair<std::string, std::string>> byBasis;  // basis size -> (method, labels)
    for (const char *method : GetParam().methods) {
      SCOPED_TRACE(std::string(method) + " noise " + noise);
      const Outcome o = RunMethod(method, xyz, std::string("noisy_") + method);
      ASSERT_TRUE(o.ok) << o.run.Ending();
      EXPECT_EQ(std::string(o.orbitals.pointgroup, 3), m.group) << "MOPAC 22: " << mopac.at(key);
      const std::string labels = Counted(o.orbitals, [](size_t) { return true; });
      EXPECT_EQ(labels.find('?'), std::string::npos) << labels;
      const auto [at, fresh] = byBasis.emplace(o.orbitals.labels.size(), std::make_pair(std::string(method), labels));
      if (!fresh) {
        EXPECT_EQ(labels, at->second.second) << "against " << at->second.first;
      }
    }
  }
}

const std::vector<const char *> kMethods = {"AM1", "MINDO3", "CNDO", "INDO", "ZINDOS", "EHT"};
const std::vector<const char *> kNoIndo = {"AM1", "MINDO3", "CNDO", "ZINDOS", "EHT"};  // INDO: H to F

INSTANTIATE_TEST_SUITE_P(Molecules, NoisyJobs,
                         ::testing::Values(JobCase{"diborane", kMethods}, JobCase{"cyclopropane", kMethods},
                                           JobCase{"cubane", kMethods}, JobCase{"benzene", kMethods},
                                           JobCase{"PF5", kNoIndo}, JobCase{"CCl4", kNoIndo},
                                           JobCase{"allene", kMethods}, JobCase{"trioxane", kMethods}),
                         [](const ::testing::TestParamInfo<JobCase> &i) { return std::string(i.param.molecule); });

// Benzene with every atom moved by 0.009 A (within the tolerance) keeps D6h, moved by 0.03 A it
// loses it, under a method in angstrom (AM1) and one in bohr (CNDO) alike.
// The modes of a vibrations job as they come back.
std::vector<IRModeRecord> Vibrations(const char *method, const std::string &xyz, const std::string &tag) {
  frontend::JobRequest req = RequestFor(method, xyz);
  req.task = "vibrations";
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  frontend::SemiJob job = frontend::SemiJobOf(req);
  job.quantum.fRecalculate = 1;
  frontend::DecodedResults d;
  const JobOutcome o = RunJob(req, job, tag, 300, &d);
  EXPECT_TRUE(o.ok) << o.ending;
  const frontend::DecodedBlock *ir = o.ok ? d.Last("ir-spectrum") : nullptr;
  EXPECT_NE(ir, nullptr);
  return ir ? ir->modes : std::vector<IRModeRecord>{};
}

TEST(NoisyPointGroupJobs, TheToleranceIsTheSameDistanceForEveryUnit) {
  const noisy::Molecule &m = noisy::Find("benzene");
  const std::string dir = FreshDir("noisy_units");
  for (const auto &[d, keeps] : {std::pair<double, bool>{0.009, true}, {0.03, false}})
    for (const char *method : {"AM1", "CNDO"}) {
      SCOPED_TRACE(std::string(method) + " moved " + std::to_string(d));
      const Outcome o = RunMethod(method, WriteXyz(dir, "benzene" + std::to_string(d), noisy::Moved(m.atoms, d, 31)),
                                  std::string("noisy_units_") + method);
      ASSERT_TRUE(o.ok) << o.run.Ending();
      EXPECT_EQ(std::string(o.orbitals.pointgroup, 3) == "D6H", keeps) << o.orbitals.pointgroup;
      EXPECT_EQ(Counted(o.orbitals, [](size_t) { return true; }).find('?'), std::string::npos);
    }
}

// The normal modes of noisy geometries carry the labels of the ideal group, counted by hand:
// water 2a1 + b2, ammonia 2a1 + 2e, CCl4 a1 + e + 2t2 (one label per mode).
// The modes' labels with their counts, "a1:2 b2:1" (translations and rotations left out).
std::string CountedModeLabels(const std::vector<IRModeRecord> &modes) {
  std::map<std::string, int> n;
  for (const IRModeRecord &mode : modes) {
    if (mode.szSymLabel[0] == 0) continue;  // a translation or rotation
    std::string l(mode.szSymLabel, 4);      // stored reversed: "  1a" is a1
    l = std::string(l.rbegin(), l.rend());
    while (!l.empty() && l.back() == ' ') l.pop_back();
    ++n[l];
  }
  std::string got;
  for (const auto &[label, count] : n) got += (got.empty() ? "" : " ") + label + ":" + std::to_string(count);
  return got;
}

TEST(NoisyPointGroupJobs, ModeLabelsAreThoseOfTheIdealGroup) {
  const std::string dir = FreshDir("noisy_modes");
  const std::pair<const char *, const char *> cases[] = {{"water", "a1:2 b2:1"}, {"ammonia", "a1:2 e:4"}, {"CCl4", "a1:1 e:2 t2:6"}};
  for (const auto &[name, want] : cases)
    for (const char *method : {"AM1", "CNDO"}) {
      SCOPED_TRACE(std::string(method) + " " + name);
      const noisy::Molecule &m = noisy::Find(name);
      EXPECT_EQ(CountedModeLabels(Vibrations(method, WriteXyz(dir, name, noisy::Perturbed(m.atoms, 0.006, 11)),
                                             std::string("noisy_modes_") + method)),
                want);
    }
}


// Linear molecules at their AM1 minimum with every atom moved off the axis by 0.006 A in its own
// direction (the group found is linear; the bonds keep their lengths to 3e-5 A) vibrate as the
// straight molecule does: 3N - 5 modes, both bends, each frequency within 2 % of the straight
// geometry's. The count also in a bohr method.
TEST(NoisyPointGroupJobs, NearlyLinearMoleculesHaveTheModesOfTheStraightOne) {
  const std::string dir = FreshDir("noisy_linear");
  const std::pair<const char *, std::vector<noisy::Atom>> cases[] = {
      {"OCS", {{"O", {0, 0, -1.15342186}}, {"C", {0, 0, 0.04751704}}, {"S", {0, 0, 1.50590482}}}},
      {"acetylene",
       {{"H", {0, 0, -1.65828401}}, {"C", {0, 0, -0.59772919}}, {"C", {0, 0, 0.59772919}}, {"H", {0, 0, 1.65828401}}}}};
  for (const auto &[name, atoms] : cases)
    for (const char *method : {"AM1", "CNDO"}) {
      std::vector<std::vector<double>> frequencies;
      for (double d : {0.0, 0.006}) {
        SCOPED_TRACE(std::string(method) + " " + name + " moved " + std::to_string(d));
        std::vector<noisy::Atom> bent = atoms;
        for (size_t k = 0; k < bent.size(); ++k)
          bent[k].r[0] += d * std::cos(2.1 * static_cast<double>(k)), bent[k].r[1] += d * std::sin(2.1 * static_cast<double>(k));
        const std::vector<noisy::Atom> placed = noisy::Perturbed(bent, 0, 61);
        std::vector<double> f;
        for (const IRModeRecord &mode :
             Vibrations(method, WriteXyz(dir, name + std::to_string(d), placed), std::string("noisy_linear_") + method))
          f.push_back(mode.rFrequency);
        std::sort(f.begin(), f.end());
        EXPECT_EQ(f.size(), 3 * atoms.size() - 5);
        frequencies.push_back(f);
      }
      ASSERT_EQ(frequencies[0].size(), frequencies[1].size()) << method << " " << name;
      if (std::string(method) != "AM1") continue;  // the AM1 minimum only
      for (size_t k = 0; k < frequencies[0].size(); ++k)
        EXPECT_NEAR(frequencies[1][k], frequencies[0][k], 0.02 * std::fabs(frequencies[0][k]) + 5)
            << method << " " << name << " mode " << k;
    }
}

// Acetylene with its hydrogens moved off the axis, in a bohr method (CNDO/2) and an angstrom one
// (AM1): within the linear tolerance it keeps the straight molecule's 3N - 5 labelled modes
// (2 pig, 2 piu, 2 sig, 1 siu); bent by 0.05 A it is C2h (trans: 3 ag, 1 au, 2 bu) or C2v (cis,
// the molecule in the yz plane: 3 a1, 1 a2, 2 b2). Every mode carries a label.
TEST(NoisyPointGroupJobs, BentAcetyleneModesCarryTheLabelsOfItsGroup) {
  const std::string dir = FreshDir("bent_acetylene");
  const struct {
    const char *name;
    double first, last;  // x of the two hydrogens
    const char *want;
  } cases[] = {{"near_linear", 0.006, -0.004, "pig:2 piu:2 sig:2 siu:1"},
               {"trans", 0.05, -0.05, "ag:3 au:1 bu:2"},
               {"cis", 0.05, 0.05, "a1:3 a2:1 b2:2"}};
  for (const auto &c : cases)
    for (const char *method : {"AM1", "CNDO"}) {
      SCOPED_TRACE(std::string(method) + " " + c.name);
      const std::vector<noisy::Atom> atoms = {
          {"H", {c.first, 0, -1.65828401}}, {"C", {0, 0, -0.59772919}}, {"C", {0, 0, 0.59772919}}, {"H", {c.last, 0, 1.65828401}}};
      EXPECT_EQ(CountedModeLabels(Vibrations(method, WriteXyz(dir, c.name, noisy::Perturbed(atoms, 0, 61)),
                                             std::string("bent_acetylene_") + method)),
                c.want);
    }
}

}  // namespace
