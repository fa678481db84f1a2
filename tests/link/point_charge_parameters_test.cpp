// In the CNDO/INDO family a classical point charge meets the quantum region through the s Slater
// exponent of its element, so orlorun refuses a point-charge atom whose element the method has
// no parameters for by name before the job, as it does a quantum atom (the back end would stop at
// that atom with its own text). With the element's parameters the job runs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "link/support.hpp"

using namespace testing_support;

namespace {

// Water (atoms 1 to 3) beside a charged atom of another element (atom 4).
std::string WaterBeside(const char *element) {
  return std::string("4\nwater and a point charge\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n") + element +
         " 3.5 0.5 0.2\n";
}
const char *const kCharges = "0\n0\n0\n-1.0\n";

TEST(PointChargeParameters, ACindoChargeOfAnElementWithoutParametersIsRefusedByName) {
  const struct {
    const char *method, *element;
  } cases[] = {{"CNDO", "Br"}, {"INDO", "S"}, {"PELMO1", "I"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.element);
    const std::string dir = Workspace("pc-params", {{"m.xyz", WaterBeside(c.element)}, {"q.txt", kCharges}});
    const std::string args = std::string("--method ") + c.method + " --qm-atoms 1-3 --charges q.txt m.xyz";
    const PersonOutcome r = RunAsPerson(args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("orlorun: ") + c.method + " has no parameters for " + c.element + "\n");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"m.xyz", "q.txt"}));
  }
  // The same model with an anion of an element each has runs.
  for (const auto &[method, element] : {std::pair{"CNDO", "Cl"}, std::pair{"INDO", "F"}}) {
    SCOPED_TRACE(method);
    const std::string dir = Workspace("pc-params-ok", {{"m.xyz", WaterBeside(element)}, {"q.txt", kCharges}});
    const PersonOutcome r = RunAsPerson(std::string("--method ") + method + " --qm-atoms 1-3 --charges q.txt m.xyz", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
