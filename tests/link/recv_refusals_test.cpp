// Blocks that would make a back end read or write outside its arrays are refused by the real
// programs: an error text reaches the front end and the program ends with status 3.
#include <gtest/gtest.h>

#include <functional>

#include "frontend/job.hpp"
#include "frontend/results_decode.hpp"
#include "link/support.hpp"

using namespace testing_support;
using frontend::Script;

namespace {

// Builds the valid three-atom water job that each refusal case starts from, so the one change a
// case makes is what the program has to object to. FindBonds works on the molecule in place and
// therefore runs before SemiJobOf turns the request into records.
frontend::SemiJob Job(const std::string &method) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod(method);
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = "free-energy";
  req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n", "water");
  frontend::FindBonds(req.molecule);
  return frontend::SemiJobOf(req);
}

// One faulty job: change spoils a valid job for method, and text is compared with the start of the
// error that comes back.
struct Refusal {
  // Shown in the failure trace, and also compared by the loop below to pick the two cases whose
  // count is patched; renaming either of those means changing the comparison too.
  const char *what;
  const char *method;
  std::function<void(frontend::SemiJob &)> change;
  const char *text;  // what the error text begins with
};

}  // namespace

TEST(RecvRefusals, EachFaultyBlockEndsTheProgramWithAnErrorAndStatusThree) {
  // Atom indices in the records count from 0, while the error texts count from 1: bonds[0] = 3 on
  // atoms[1] is reported as atom 2 bonded to atom 4, one past the three atoms of water.
  const Refusal cases[] = {
      {"NDO method word 11", "AM1", [](auto &j) { j.methodWord = 11; }, "The method code 11 is not available"},
      {"NDO method word 0", "AM1", [](auto &j) { j.methodWord = 0; }, "The method code 0 is not available"},
      {"PELMO word for CNDO with level 3", "PELMO1", [](auto &j) { j.quantum.nPelmoLevel = 3; }, "The parameters sent are for method 1, but the PELMO level 3"},
      {"PELMO word for the NDDO path with level 2", "PELMO3", [](auto &j) { j.quantum.nPelmoLevel = 2; }, "The parameters sent are for method 5, but the PELMO level 2"},
      {"Hartree-Fock setting 2", "AM1", [](auto &j) { j.quantum.nHFMethod = 2; }, "The Hartree-Fock setting 2 is not available"},
      {"batch directory without its zero",
       "AM1",
       [](auto &j) {
         j.debugWord = frontend::DebugWord(0, 1, 3);
         j.batchDirectory.assign(256, 'x');
       }, "The batch directory is not terminated"},
      {"batch directory too long for its names",
       "PELMO2",
       [](auto &j) {
         j.debugWord = frontend::DebugWord(0, 1, 12345678);
         // Unlike the case above, this directory does end in a zero, after 240 characters; it is
         // refused for its length, yet with the same error text.
         j.batchDirectory.assign(240, 'x');
         j.batchDirectory.push_back(0);
       }, "The batch directory is not terminated"},
      {"13 neighbours", "AM1", [](auto &j) { j.atoms[0].nbonds = 13; }, "Atom 1 has 13 bonded neighbours"},
      {"neighbour beyond the molecule", "PELMO3", [](auto &j) { j.atoms[1].bonds[0] = 3; }, "Atom 2 is bonded to atom 4, which is not in the molecule of 3 atoms."},
      {"negative atomic number", "AM1", [](auto &j) { j.atoms[2].atnum = -1; }, "Atom 3 has the atomic number -1"},
      {"negative atom count", "AM1", [](auto &j) { j.atoms.clear(); }, "Received an atom count of -1; this program takes 1 to 1000000 atoms."},
      {"task atom beyond the molecule", "AM1", [](auto &j) { j.task.indexreal[0] = 4; }, "The task lists atom 4"},
      {"task atom range beyond the quantum region", "CNDO", [](auto &j) { j.task.iatend = 5; }, "The task's atom range"},
      {"first orbital other than 1", "AM1", [](auto &j) { j.task.icolbegin = 3; }, "The task's first orbital is 3"},
      {"task of another method than its parameters", "AM1", [](auto &j) { j.task.method = 7; }, "The method of the task (7) differs from the method of the parameters (5)."},
      {"torsion restraint atom beyond the molecule",
       "MNDO",
       [](auto &j) {
         j.compute.fRestraints = 1;
         // Indices 0, 1 and 2 are the atoms of water; 3 is the first one past the end.
         j.restraints[kTorsion].push_back({3, {0, 1, 2, 3}, 1.0, 180.0, 0, 0});
       }, "Restraint 1 of the"},
      {"MINDO/3 pair count -1", "MINDO3", [](auto &j) { j.pairs.clear(); }, "The number of MINDO/3 pair parameters (-1) is not valid."},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::SemiJob job = Job(c.method);
    // The change must come before ScriptOf, which encodes the job into the messages to be sent.
    c.change(job);
    Script s = frontend::ScriptOf(job);
    // An emptied list cannot have the size -1, so the negative count is written over the encoded
    // step, found by its label.
    if (std::string(c.what) == "negative atom count") {
      // The count -1 in place of the real one.
      for (frontend::Step &step : s.steps)
        if (step.label == "atom count") step.bytes = frontend::MakeMessage(MSG_DATA, EncodeInt32(-1));
    }
    if (std::string(c.what) == "MINDO/3 pair count -1") {
      for (frontend::Step &step : s.steps)
        if (step.label == "MINDO/3 pair count") step.bytes = frontend::MakeMessage(MSG_DATA, EncodeInt32(-1));
    }
    auto r = RunIn(FreshDir("refuse"), job.ndoEdition ? "orlondo" : "orlopelmo", s);
    ASSERT_TRUE(r.Exited(3)) << r.Ending();
    // Calling back() on an empty list is undefined, so the test stops here if nothing was
    // received.
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().type, MSG_ERROR);
    // Together with the check above: one error text only, and no message after it.
    EXPECT_EQ(r.OfType(MSG_ERROR).size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test and the cases
    // may leave out the rest of a long text.
    EXPECT_EQ(r.messages.back().Text().rfind(c.text, 0), 0u) << r.messages.back().Text();
  }
}

// A pair record whose atomic number is 0 or beyond 105 names no element a molecule can hold: it
// is reported and dropped, and the job goes on. Its results are sound: they are those of the same
// job without the invalid records, to the last bit (a pair the molecule needs and lacks is
// warned about by the set-up's pair check, see ndo_setup_checks_test).
TEST(RecvRefusals, AnInvalidMindo3PairIsReportedAndTheJobGoesOn) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MINDO3");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.task = "single-point";
  req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n", "water");
  frontend::FindBonds(req.molecule);
  const frontend::SemiJob clean = frontend::SemiJobOf(req);
  frontend::SemiJob job = clean;
  // The three records put the bad number in either place: 0 and -107 come first in their pairs,
  // 106, one above the limit, comes second.
  job.pairs.push_back({0, 6, 1.0, 1.0});
  job.pairs.push_back({-107, 1, 1.0, 1.0});
  job.pairs.push_back({8, 106, 1.0, 1.0});
  auto r = RunIn(FreshDir("badpair"), "orlondo", frontend::ScriptOf(job));
  ASSERT_TRUE(r.Exited(0)) << r.Ending();
  // Comparing the whole list demands one text for each bad record and no other error, although the
  // program still exits with 0.
  EXPECT_EQ(r.Texts(MSG_ERROR), std::vector<std::string>(3, "Invalid parameter(s) in mindo3_3.abp"));
  auto reference = RunIn(FreshDir("goodpair"), "orlondo", frontend::ScriptOf(clean));
  ASSERT_TRUE(reference.Exited(0)) << reference.Ending();
  EXPECT_TRUE(reference.Texts(MSG_ERROR).empty());
  const frontend::DecodedResults decoded = frontend::DecodeResults(frontend::ContextOf(job), r);
  const frontend::DecodedResults decodedReference = frontend::DecodeResults(frontend::ContextOf(clean), reference);
  const frontend::DecodedBlock *a = decoded.Last("answers");
  const frontend::DecodedBlock *b = decodedReference.Last("answers");
  ASSERT_TRUE(a && b);
  // Without this, two runs that both failed to converge could agree and pass.
  EXPECT_EQ(a->answers.fConverged, 1);
  // EXPECT_EQ on doubles allows no rounding difference, unlike EXPECT_DOUBLE_EQ or EXPECT_NEAR.
  EXPECT_EQ(a->answers.rTotalEnergy, b->answers.rTotalEnergy);
  EXPECT_EQ(a->answers.rHeatOfFormation, b->answers.rHeatOfFormation);
  EXPECT_EQ(a->answers.rDipoleTotal, b->answers.rDipoleTotal);
}
