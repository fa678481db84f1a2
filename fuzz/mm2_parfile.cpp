// The MM2 parameter-file reader on its own: the fuzzer's input is the whole file as the front end
// sends it (the bytes ParseParFile is handed), and the same file as orlorun converts it from the
// other byte order before sending it.
#include <stdexcept>
#include <vector>

#include "frontend/mm2_job.hpp"
#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "mechanics/parfile.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {
const uint8_t *gData = nullptr;
size_t gSize = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gEdition = Edition::Mechanics;
  InstallTextSeam();
  gData = data;
  gSize = size;
  fuzz::RunGuarded([] { ParseParFile(gData, gSize); });
  ResetParameters();
  fuzz::ResetCommon();
  std::vector<unsigned char> native(data, data + size);
  try {
    frontend::ToNativeParFile(native, "fuzz.par");
  } catch (const std::runtime_error &) {
    return 0;  // refused with its one line
  }
  gData = native.data();
  gSize = native.size();
  fuzz::RunGuarded([] { ParseParFile(gData, gSize); });
  ResetParameters();
  fuzz::ResetCommon();
  return 0;
}
