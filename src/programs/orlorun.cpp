// orlorun: runs one job of a back end for a person, from an XYZ file, and prints the results.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "frontend/job.hpp"
#include "frontend/report.hpp"
#include "frontend/run_environment.hpp"

namespace {

const char *kUsage =
    "usage: orlorun [--program PATH] --method NAME [--task none|single-point|optimize|dynamics|free-energy|vibrations|...]\n"
    "               [--charge N] [--multiplicity M] [--uhf] [--params DIR] [--batch DIR] [--json] MOLECULE.xyz\n";

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "orlorun: %s\n", what.c_str());
  std::exit(2);
}

int ToInt(const std::string &opt, const std::string &value) {
  try {
    size_t used = 0;
    int v = std::stoi(value, &used);
    if (used != value.size()) throw std::invalid_argument(value);
    return v;
  } catch (const std::exception &) {
    Fail(opt + " takes a whole number, not '" + value + "'");
  }
}

// The directory of this program, where the back ends are installed beside it.
std::string SelfDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

}  // namespace

int main(int argc, char **argv) {
  frontend::JobRequest req;
  req.printLevel = 0;
  std::string program, file;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--program") program = value();
    else if (a == "--method") {
      std::string m = value();
      req.method = frontend::FindMethod(m);
      if (!req.method) Fail("unknown method '" + m + "'; known: " + frontend::MethodNames());
    } else if (a == "--task") req.task = value();
    else if (a == "--charge") req.charge = ToInt(a, value());
    else if (a == "--multiplicity") req.multiplicity = ToInt(a, value());
    else if (a == "--uhf") req.uhf = true;
    else if (a == "--params") req.paramsDir = value();
    else if (a == "--batch") req.batchDir = value();
    else if (a == "--json") json = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') Fail("unknown option " + a + "\n" + kUsage);
    else if (file.empty()) file = a;
    else Fail("only one molecule file, please\n" + std::string(kUsage));
  }
  if (!req.method) Fail("--method is required\n" + std::string(kUsage));
  if (file.empty()) Fail("no molecule file given\n" + std::string(kUsage));
  if (req.multiplicity < 1) Fail("--multiplicity must be 1 or more");

  try {
    req.molecule = frontend::ReadXyz(file);
  } catch (const std::exception &e) {
    Fail(e.what());
  }
  frontend::FindBonds(req.molecule);

  frontend::RunOptions opt;
  opt.program = program.empty() ? SelfDir() + "/" + req.method->program : program;
  // The back end runs in a working directory of its own, which goes when the job is done.
  frontend::Script script;
  try {
    script = frontend::BuildJob(req);
    opt.workdir = frontend::MakeTempDir(req.method->name);
    frontend::PrepareRun(req, opt);
  } catch (const std::exception &e) {
    if (!opt.workdir.empty()) frontend::RemoveTree(opt.workdir);
    Fail(e.what());
  }
  frontend::RunResult r = frontend::Run(opt, script);
  frontend::RemoveTree(opt.workdir);
  std::string out = json ? frontend::ReportJson(req, r) : frontend::ReportText(req, r);
  std::fputs(out.c_str(), stdout);
  if (!r.started || r.timedOut || r.termSignal != 0 || !r.error.empty()) Fail(r.Ending());
  if (r.exitStatus != 0) Fail(r.Ending());
  if (!r.Texts(MSG_ERROR).empty()) Fail("the back end reported an error: " + r.Texts(MSG_ERROR).front());
  return 0;
}
