// What orlorun says of a CI job whose SCF converged but whose analytic gradient could not be
// formed (the back end's warning names the orbital response), from recorded back-end messages:
// not an unconverged SCF, and no advice to raise --scf-cycles; an SCF that did not converge is
// still named as such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/molecule.hpp"
#include "frontend/report.hpp"
#include "frontend/results_decode.hpp"

namespace {

void Add(frontend::RunResult &r, int type, const std::string &text) {
  frontend::Message m;
  m.type = type;
  m.body.assign(text.begin(), text.end());
  r.messages.push_back(std::move(m));
}

// A single point whose answers come back unconverged, with the back end's warning.
frontend::RunResult Unconverged(const std::string &warning) {
  frontend::RunResult r;
  r.started = true;
  r.exitStatus = 0;
  frontend::Message hello;
  hello.type = MSG_DATA;
  hello.body = EncodeInt32(1 << 16 | 701);
  r.messages.push_back(hello);
  Add(r, MSG_WARNING, warning);
  ComResultsRecord a;
  a.fConverged = 0;
  a.rHeatOfFormation = 40.42;
  frontend::Message answers;
  answers.type = MSG_DATA;
  answers.body = EncodeToBytes(kComResultsWire, a);
  r.messages.push_back(answers);
  return r;
}

bool Has(const std::string &text, const std::string &what) { return text.find(what) != std::string::npos; }

bool AnyHas(const std::vector<std::string> &lines, const std::string &what) {
  for (const std::string &l : lines)
    if (Has(l, what)) return true;
  return false;
}

TEST(CIGradientReport, AFailedResponseIsNotAnUnconvergedScf) {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("AM1");
  req.task = "single-point";
  req.ciMethod = frontend::kCISingles;
  req.molecule = frontend::ParseXyz("2\nH2\nH 0 0 0\nH 0.74 0 0\n", "h2.xyz");
  // A CI state's response, and that of a half-electron open shell, which the back end names alike.
  frontend::JobRequest radical = req;
  radical.ciMethod = frontend::kCINone;
  radical.multiplicity = 2;
  radical.molecule = frontend::ParseXyz("1\nH\nH 0 0 0\n", "h.xyz");
  const struct {
    const frontend::JobRequest *request;
    const char *energy;
  } cases[] = {{&req, "CI state's"}, {&radical, "half-electron"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.energy);
    const std::string said = std::string("the analytic gradient of the ") + c.energy + " energy could not be formed";
    const frontend::RunResult failedResponse = Unconverged(
        "The SCF converged, but " + said +
        ": the equations of its orbital response did not converge. The energy stands, the gradient is not reliable.");
    const std::string text = frontend::ReportText(*c.request, failedResponse);
    EXPECT_FALSE(Has(text, "NOT CONVERGED")) << text;
    EXPECT_FALSE(Has(text, "THE SCF DID NOT CONVERGE")) << text;
    const std::vector<std::string> warnings = frontend::ResultWarnings(*c.request, failedResponse);
    EXPECT_FALSE(AnyHas(warnings, "raise --scf-cycles"));
    EXPECT_FALSE(AnyHas(warnings, "displaced"));
    EXPECT_TRUE(AnyHas(warnings, said));
  }

  const frontend::RunResult failedScf =
      Unconverged("The SCF did not converge within 100 iterations; the last energy change was 0.00123 kcal/mol.");
  EXPECT_TRUE(Has(frontend::ReportText(req, failedScf), "  SCF                 : NOT CONVERGED\n"));
  EXPECT_TRUE(AnyHas(frontend::ResultWarnings(req, failedScf), "raise --scf-cycles"));
}

}  // namespace
