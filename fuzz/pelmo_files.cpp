// The PELMO edition's atom-type and parameter-file readers. The fuzzer's input holds both files:
// byte 0 picks the reader (bit 0: the PELMO/3 reader) and the parameter-file kind (bits 1-3),
// bytes 1-4 the length of the atom-type file (little-endian), then the atom-type file and, in the
// rest, the parameter file. Both are written to the scratch directory, which is the run-file
// directory and, for the readers, the working directory too, and read as the set-up reads them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/parameter_files.hpp"

namespace {

bool gRm1 = false;

void WriteFile(const char *name, const uint8_t *p, size_t n) {
  const std::string path = fuzz::ScratchDir() + "/" + name;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || (n > 0 && std::fwrite(p, 1, n, f) != n) || std::fclose(f) != 0) {
    std::perror(name);
    std::abort();
  }
}

// Leaves no files behind in the scratch directory.
void RemoveFiles() {
  for (const char *f : {"amber3.par", "default.abp", "pelmo.abp", "chemshift.abp", "coupling.abp", "custom.abp"})
    std::remove((fuzz::ScratchDir() + "/" + f).c_str());
  std::remove(fuzz::ScratchDir().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("ORLO_RUNFILE_DIR", fuzz::ScratchDir().c_str(), 1);
  std::atexit(RemoveFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5) return 0;
  const int kind = (data[0] >> 1) & 7;
  gRm1 = (data[0] & 1) != 0;
  size_t typeLength = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8 |
                      static_cast<size_t>(data[3]) << 16 | static_cast<size_t>(data[4]) << 24;
  data += 5;
  size -= 5;
  if (typeLength > size) typeLength = size;
  char name[16];
  WriteFile("amber3.par", data, typeLength);
  WriteFile(FindParamFile(kind, name), data + typeLength, size - typeLength);

  gEdition = Edition::Pelmo;
  InstallTextSeam();
  debug = 0;
  QuantumInfo.nParamFileKind = kind;
  fuzz::RunGuarded([] {
    if (gRm1) ReadRM1Parameters();
    else ReadParameters();
  });
  ResetParameterFileState();
  ResetReceptionState();
  fuzz::ResetCommon();
  std::remove((fuzz::ScratchDir() + "/" + name).c_str());
  return 0;
}
