// A small program on the real link and text sinks, for the tests of the texts: it opens the
// node, then carries out its arguments in order, and closes the node.
//   edition pelmo|ndo             the edition of the message table and sinks
//   set NAME VALUE                debug, mode, index, logging, status, warnings
//   batchdir DIR                  szLogPath = DIR + "Batch<index>.txt"
//   start-output                  open the batch text file
//   log-electrons N               Log(0x3090, N) with N a 32-bit value
//   status-iteration N            Status(0x2010, N, 0.5)
//   warning-step N                Warning(0x5060, N, 250.5)
//   debug TEXT                    DebugPrint(TEXT)
//   banner K                      Status(0x2000 + K, "LINUX/i386", "8.0", 7)
//   error-in-frame ID             _Error(ID) inside an error frame
//   error ID                      _Error(ID) with no frame
//   marker TEXT                   a data message with TEXT, to show how far the program got
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

int32_t Int(const char *s) { return static_cast<int32_t>(std::strtol(s, nullptr, 0)); }

void Set(const std::string &name, int32_t v) {
  if (name == "debug") debug = v;
  else if (name == "mode") ComputeMode = v;
  else if (name == "index") BatchIndex = v;
  else if (name == "logging") fLogging = v;
  else if (name == "status") WillStatusPrint = v;
  else if (name == "warnings") fSendWarnings = v;
  else std::exit(64);
}

}  // namespace

int main(int argc, char **argv) {
  InstallTextSeam();
  OpenNode(1, BackendVersion);
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char * {
      if (i + 1 >= argc) std::exit(64);
      return argv[++i];
    };
    if (a == "edition") {
      gEdition = std::string(next()) == "ndo" ? Edition::Ndo : Edition::Pelmo;
    } else if (a == "set") {
      std::string name = next();
      Set(name, Int(next()));
    } else if (a == "batchdir") {
      std::snprintf(szLogPath, sizeof szLogPath, "%sBatch%d.txt", next(), BatchIndex);
    } else if (a == "start-output") {
      StartOutput();
    } else if (a == "log-electrons") {
      Log(0x3090, Int(next()));
    } else if (a == "status-iteration") {
      Status(0x2010, Int(next()), 0.5);
    } else if (a == "warning-step") {
      Warning(0x5060, Int(next()), 250.5);
    } else if (a == "debug") {
      DebugPrint(next());
    } else if (a == "banner") {
      Status(0x2000 + static_cast<EMD>(Int(next())), "LINUX/i386", "8.0", int32_t{7});
    } else if (a == "error-in-frame") {
      EMD id = static_cast<EMD>(Int(next()));
      RunInErrorFrame("texts_probe", __LINE__, [id] { _Error(id); });
    } else if (a == "error") {
      _Error(static_cast<EMD>(Int(next())));
    } else if (a == "marker") {
      const char *text = next();
      csend(MSG_DATA, text, static_cast<int>(std::strlen(text)) + 1, Host, HostPid);
    } else {
      return 64;
    }
  }
  CloseNode();
  return 0;
}
