// Readers of the PELMO edition's atom-type and parameter files.
#include "semiempirical/setup/parameter_files.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/util/files.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/setup_errors.hpp"

namespace {

constexpr const char *kDefaultRunFileDirectory = "/usr/lib/Quenvale/runfiles/";
constexpr const char *kTypeFile = "amber3.par";
constexpr const char *kFallbackTypeFile = "amber2.par";

// Numbers of a record and the table slot of each, by file kind.
constexpr int kCindoNumbers = 14;
constexpr int kCindoSlotOfColumn[kCindoNumbers] = {kXs, kXp, kXd, kHs, kHp, kHd, kBeta, kG2, kG1, -1, -1,
                                                   kEisolCNDO, kEisolINDO, kH};
// The order in which a built CINDOParam row is shown: the file's columns without 10 and 11.
constexpr int kCindoShownSlots[12] = {kXs, kXp, kXd, kHs, kHp, kHd, kBeta, kG2, kG1, kEisolCNDO, kEisolINDO, kH};
constexpr int kRm1Numbers = 12;

template <class... A>
void Show(void (*sink)(const char *), const char *fmt, const A &...a) {
  FormatTo(debugbuff, sizeof debugbuff, fmt, a...);
  sink(debugbuff);
}

template <class... A>
[[noreturn]] void FileError(const char *fmt, const A &...a) {
  char text[1024];
  FormatTo(text, sizeof text, fmt, a...);
  StopWithText(kEmdInstallationFile, text);
}

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Reads a whole installation file; false when it cannot be opened (the bytes are then empty).
// A device, a FIFO, a directory or a file beyond kMaxInstallationFileBytes ends the job at once
// with a text naming it, before it can fill the memory.
bool ReadWholeFile(const std::string &path, std::vector<unsigned char> &bytes) {
  BoundedRead got = BoundedRead::Failed;
  try {
    got = ReadBoundedFile(path.c_str(), kMaxInstallationFileBytes, bytes);
  } catch (const std::bad_alloc &) {
    bytes = {};
    _Error(kEmdSetupMemory);
  }
  switch (got) {
    case BoundedRead::Read: return true;
    case BoundedRead::Missing: return false;
    case BoundedRead::NotRegular:
      FileError("The installation file %s is not a regular file (a device, a FIFO or a directory); it is not read.",
                path.c_str());
    case BoundedRead::TooLarge:
      FileError("The installation file %s is larger than %ld bytes; it is not read.", path.c_str(),
                static_cast<long>(kMaxInstallationFileBytes));
    case BoundedRead::Failed: break;
  }
  FileError("The installation file %s could not be read.", path.c_str());
}

// The atom-type file: amber3.par of the run-file directory, or amber2.par of the working
// directory when that one cannot be opened or is empty.
std::vector<unsigned char> LoadTypeFile(std::string &path) {
  std::vector<unsigned char> bytes;
  const std::string candidates[2] = {QuenvalePath + kTypeFile, kFallbackTypeFile};
  for (const std::string &p : candidates) {
    path = p;
    if (!ReadWholeFile(p, bytes)) Show(ErrorPrint, "PELMO cann't open file %s.", p.c_str());
    if (!bytes.empty()) return bytes;
  }
  StopWithText(kEmdInstallationFile, "orlopelmo cann't open Amber's type file (amber2.par or amber3.par).");
}

// Takes the type names out of the atom-type file into MaxTypes and types.
void ParseTypeFile(const std::vector<unsigned char> &bytes, const std::string &path) {
  const size_t size = bytes.size();
  bool other = false;
  auto word = [&](size_t at) {
    uint32_t v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                 static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    return static_cast<int32_t>(other ? Swap32(v) : v);
  };
  if (size < 8) FileError("Bad %s.", path.c_str());
  if (word(4) != PARFILE_MARK) {
    other = true;
    if (word(4) != PARFILE_MARK) FileError("Bad %s.", path.c_str());
  }
  size_t at = 8;
  size_t payload = 0, length = 0;
  bool found = false;
  while (at + 8 <= size) {
    const int32_t id = word(at);
    const int32_t len = word(at + 4);
    if (id == kSectionEnd) break;
    if (len < 0 || static_cast<size_t>(len) > size - at - 8) FileError("Bad %s.", path.c_str());
    if (id == kSectionAtomTypeMass) {
      payload = at + 8;
      length = static_cast<size_t>(len);
      found = true;
      break;
    }
    at += 8 + static_cast<size_t>(len);
  }
  if (!found) FileError("AtomTypeMass has not been found in %s.", path.c_str());
  if (length < 4) FileError("Bad %s.", path.c_str());
  const int32_t count = word(payload);
  if (debug != 0) {
    Show(DebugPrint, "MaxTypes = %ld", count);
    Show(DebugPrint, "MaxTypes * sizeof(*types) = %ld", 5LL * count);
  }
  if (count < 1) FileError("The atom types are not defined in %s.", path.c_str());
  if (static_cast<unsigned long long>(count) * (8 + kTypeNameBytes) > length - 4) FileError("Bad %s.", path.c_str());
  MaxTypes = count;
  try {
    types.assign(static_cast<size_t>(count), {});
  } catch (const std::bad_alloc &) {
    _Error(kEmdSetupMemory);
  }
  const unsigned char *names = bytes.data() + payload + 4 + 8 * static_cast<size_t>(count);
  for (int32_t t = 0; t < count; ++t) {
    const unsigned char *n = names + kTypeNameBytes * static_cast<size_t>(t);
    if (std::memchr(n, 0, kTypeNameBytes) == nullptr)
      FileError("The name of atom type %ld in %s is longer than 4 characters.", t, path.c_str());
    for (int k = 0; k < kTypeNameBytes; ++k)
      types[static_cast<size_t>(t)][static_cast<size_t>(k)] = static_cast<char>(std::toupper(n[k]));
    if (debug > 0) LogPrint(types[static_cast<size_t>(t)].data());
  }
}

struct AbpRecord {
  std::array<char, kTypeNameBytes> name{};
  double values[kCindoNumbers] = {};
};

// Splits a line into whitespace-separated tokens up to a "#" comment.
std::vector<std::string> Tokens(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && line[j] != '#') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool ParseNumber(const std::string &token, double &value) {
  char *end = nullptr;
  errno = 0;
  value = std::strtod(token.c_str(), &end);
  return end && *end == 0 && end != token.c_str() && errno != ERANGE;
}

// Reads the records of a parameter file: one record on each line that is neither empty nor a
// comment, each a name and `numbers` numbers. With a header, the first such line begins with it.
std::vector<AbpRecord> ReadAbpFile(const std::string &path, int numbers, bool rm1) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, bytes)) FileError("Trouble has occured when opening %s.", path.c_str());
  size_t at = 0;
  std::vector<AbpRecord> records;
  std::string line;
  int lineNo = 0;
  bool header = !rm1;
  bool bad = false, longName = false, badHeader = false;
  int badLine = 0;
  std::string badName;
  try {
    for (;;) {
      if (at >= bytes.size()) break;
      const size_t end = static_cast<size_t>(std::find(bytes.begin() + static_cast<long>(at), bytes.end(), '\n') - bytes.begin());
      line.assign(reinterpret_cast<const char *>(bytes.data()) + at, end - at);
      at = end + 1;
      ++lineNo;
      std::vector<std::string> tok = Tokens(line);
      if (tok.empty()) continue;
      if (!header) {
        header = true;
        if (tok[0].compare(0, 3, "RM1") != 0) {
          badHeader = true;
          break;
        }
        continue;
      }
      if (tok[0].size() >= kTypeNameBytes) {
        longName = true;
        badName = tok[0];
        badLine = lineNo;
        break;
      }
      AbpRecord r;
      if (static_cast<int>(tok.size()) != numbers + 1) {
        bad = true;
      } else {
        for (int k = 0; k < numbers && !bad; ++k)
          if (!ParseNumber(tok[static_cast<size_t>(k) + 1], r.values[k])) bad = true;
      }
      if (bad) {
        badLine = lineNo;
        break;
      }
      for (size_t k = 0; k < tok[0].size(); ++k)
        r.name[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(tok[0][k])));
      records.push_back(r);
    }
  } catch (const std::bad_alloc &) {
    _Error(kEmdSetupMemory);
  }
  if (badHeader || (rm1 && !header))
    StopWithText(kEmdInstallationFile,
                 "Attempting to read PELMO/3 (RM1-like) parameter set but the parameters appear not to be for "
                 "PELMO/3. That is, there is no RM1 header.");
  if (longName)
    FileError("The name %s in %s at line %ld is longer than 4 characters.", badName.c_str(), path.c_str(), badLine);
  if (bad)
    FileError("Bad record in %s at line %ld: a name and %ld numbers are expected.", path.c_str(), badLine, numbers);
  if (records.empty()) FileError("The parameter file %s holds no parameters.", path.c_str());
  // At most one record per row of the tables is read.
  if (records.size() > 2 * static_cast<size_t>(MaxTypes)) records.resize(2 * static_cast<size_t>(MaxTypes));
  return records;
}

void ShowRecords(const std::vector<AbpRecord> &records, int numbers) {
  if (debug <= 0) return;
  for (size_t i = 0; i < records.size(); ++i) {
    const double *v = records[i].values;
    Show(LogPrint, "%ld  %s %lf %lf %lf %lf %lf %lf %lf", static_cast<long>(i), records[i].name.data(), v[0], v[1], v[2],
         v[3], v[4], v[5], v[6]);
    if (numbers == kCindoNumbers) Show(LogPrint, "%lf %lf %lf %lf %lf %lf %lf", v[7], v[8], v[9], v[10], v[11], v[12], v[13]);
    else Show(LogPrint, "%lf %lf %lf %lf %lf", v[7], v[8], v[9], v[10], v[11]);
  }
  for (int32_t t = 0; t < MaxTypes; ++t)
    Show(LogPrint, "i = %d   %s  %s", t + 1, static_cast<size_t>(t) < records.size() ? records[static_cast<size_t>(t)].name.data() : "",
         types[static_cast<size_t>(t)].data());
}

// The first record named name, or none.
const AbpRecord *FindRecord(const std::vector<AbpRecord> &records, const char *name) {
  for (const AbpRecord &r : records)
    if (stricmp(r.name.data(), name) == 0) return &r;
  return nullptr;
}

// Fills the rows of the per-type table from the records: row t from the record named like type
// t, row MaxTypes + t from the one named "-" and the type's name. store(row, record) writes one.
template <class Store>
void BuildRows(const std::vector<AbpRecord> &records, Store store) {
  for (int32_t t = 0; t < MaxTypes; ++t) {
    const char *name = types[static_cast<size_t>(t)].data();
    store(t, FindRecord(records, name));
    // A record name holds at most 4 characters, so only names of up to 3 have a capping record.
    char capping[kTypeNameBytes + 1] = "-";
    const bool fits = std::strlen(name) < kTypeNameBytes - 1;
    if (fits) std::strcat(capping, name);
    store(MaxTypes + t, fits ? FindRecord(records, capping) : nullptr);
  }
}

void ShowRow(int32_t row, const double *values) {
  if (debug <= 0) return;
  const int32_t t = row < MaxTypes ? row : row - MaxTypes;
  const char *name = types[static_cast<size_t>(t)].data();
  const double *v = values;
  if (row < MaxTypes) Show(LogPrint, "%ld %s %lf %lf %lf %lf %lf %lf %lf", row, name, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  else Show(LogPrint, "%ld %s%s %lf %lf %lf %lf %lf %lf %lf", row, "-", name, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  Show(LogPrint, "%lf %lf %lf %lf %lf", v[7], v[8], v[9], v[10], v[11]);
}

// Both readers up to the records of the parameter file.
std::vector<AbpRecord> ReadFiles(bool rm1) {
  QuenvalePath = RunFileDirectory();
  std::string typePath;
  std::vector<unsigned char> bytes = LoadTypeFile(typePath);
  ParseTypeFile(bytes, typePath);
  bytes = {};
  char name[16];
  FindParamFile(QuantumInfo.nParamFileKind, name);
  const std::string path = rm1 ? std::string(name) : QuenvalePath + name;
  std::vector<AbpRecord> records = ReadAbpFile(path, rm1 ? kRm1Numbers : kCindoNumbers, rm1);
  ShowRecords(records, rm1 ? kRm1Numbers : kCindoNumbers);
  return records;
}

}  // namespace

void ResetParameterFileState() {
  MaxTypes = 0;
  types = {};
  QuenvalePath.clear();
}

std::string RunFileDirectory() {
  const char *dir = std::getenv("ORLO_RUNFILE_DIR");
  std::string d = dir && *dir ? dir : kDefaultRunFileDirectory;
  if (d.back() != '/') d += '/';
  return d;
}

int TypeRowOfAtom(const AtomRecord &a) {
  if (a.type < 0 || a.type >= MaxTypes) return -1;
  return a.unselected == -1 ? MaxTypes + a.type : a.type;
}

void ReadParameters() {
  std::vector<AbpRecord> records = ReadFiles(false);
  AllocJobArray(CINDOParam, 2LL * MaxTypes * CINDO_WIDTH);
  BuildRows(records, [](int32_t row, const AbpRecord *r) {
    double *dst = &CINDOParam[static_cast<size_t>(row) * CINDO_WIDTH];
    if (r)
      for (int k = 0; k < kCindoNumbers; ++k)
        if (kCindoSlotOfColumn[k] >= 0) dst[kCindoSlotOfColumn[k]] = r->values[k];
    double shown[12];
    for (int k = 0; k < 12; ++k) shown[k] = dst[kCindoShownSlots[k]];
    ShowRow(row, shown);
  });
  if (debug > 0) LogPrint("Done: ReadParameters.");
}

void ReadRM1Parameters() {
  std::vector<AbpRecord> records = ReadFiles(true);
  AllocJobArray(KELVOParam, 2LL * MaxTypes * KELVO_WIDTH);
  // Slots 12 to 24 (one-centre integrals and multipole terms, derived per element) come from the
  // received element rows of the atoms that use a row: point charges first, then capping atoms,
  // then the selected real atoms, so that these decide a row that several kinds of atom share.
  const size_t elementRows = OLDKELVOParam.size() / KELVO_WIDTH;
  auto copyFrom = [&](const AtomRecord &a) {
    const int row = TypeRowOfAtom(a);
    if (row < 0 || a.atnum < 1 || static_cast<size_t>(a.atnum) > elementRows) return;
    const double *src = &OLDKELVOParam[static_cast<size_t>(a.atnum - 1) * KELVO_WIDTH];
    double *dst = &KELVOParam[static_cast<size_t>(row) * KELVO_WIDTH];
    for (int k = kGss; k < KELVO_WIDTH; ++k) dst[k] = src[k];
  };
  for (const AtomRecord &a : atom)
    if (a.unselected == 1) copyFrom(a);
  const int32_t real = SelectedAtoms - NumOnBoundary;
  auto atomAt = [&](int32_t position) -> const AtomRecord * {
    if (position < 0 || static_cast<size_t>(position) >= task->indexreal.size()) return nullptr;
    const int32_t number = task->indexreal[static_cast<size_t>(position)];
    if (number < 1 || number > natoms) return nullptr;
    return &atom[static_cast<size_t>(number - 1)];
  };
  for (int32_t p = real; p < SelectedAtoms; ++p)
    if (const AtomRecord *a = atomAt(p)) copyFrom(*a);
  for (int32_t p = 0; p < real; ++p)
    if (const AtomRecord *a = atomAt(p)) copyFrom(*a);
  BuildRows(records, [](int32_t row, const AbpRecord *r) {
    double *dst = &KELVOParam[static_cast<size_t>(row) * KELVO_WIDTH];
    for (int k = 0; k < kRm1Numbers; ++k) dst[k] = r ? r->values[k] : 0.0;
    ShowRow(row, dst);
  });
  if (debug > 0) LogPrint("Done: ReadParameters.");
}

char *FindParamFile(int kind, char *destination) {
  static const char *const kNames[] = {"default.abp", "pelmo.abp", "chemshift.abp", "coupling.abp"};
  std::strcpy(destination, kind >= 0 && kind < 4 ? kNames[kind] : "custom.abp");
  return destination;
}

char *GetQuenvalePath(const char *name, const char *, char *destination) {
  destination[0] = 0;
  std::strcpy(destination, name);
  return destination;
}

char *strlwr(char *text) {
  for (char *p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}
