// Reception of the byte-order probe, the method word and the method's parameter blocks.
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/frame/receivers.hpp"
#include "semiempirical/frame/recv_common.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// The MINDO/3 pair count and pair block: each pair {Z_A, Z_B, alpha, beta} goes to the record
// of its two element slots; a pair that names no slot is reported and dropped.
void RecvMindo3Pairs() {
  AllocateOr(MINDO3Param, static_cast<size_t>(MINDO3_PAIR_RECORDS) * 2, kEmdMoleculeTooLarge);
  unsigned char word[4] = {};
  PullBlock(MSG_DATA, word, 4, "MINDO/3 pair count");
  const int32_t n = GetI32(word, Foreign());
  // A front end sends each pair once; more records than pairs exist cannot be meant.
  if (n < 0 || n > MINDO3_PAIR_RECORDS) _Error(kEmdPairCount, n);
  std::vector<unsigned char> block;
  AllocateOr(block, static_cast<size_t>(n) * MINDO3_PAIR_BYTES, kEmdMoleculeTooLarge);
  PullBlock(MSG_DATA, block.data(), static_cast<int>(block.size()), "MINDO/3 pair");
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char *p = block.data() + static_cast<size_t>(i) * MINDO3_PAIR_BYTES;
    if (!std::isfinite(GetF64(p + 16, Foreign())) || !std::isfinite(GetF64(p + 24, Foreign())))
      _Error(kEmdPairNotFinite, i + 1);
    const int a = Mindo3Slot(GetF64(p, Foreign()));
    const int b = Mindo3Slot(GetF64(p + 8, Foreign()));
    if (a == 0 || b == 0) {
      ErrorPrint("Invalid parameter(s) in mindo3_3.abp");
      continue;
    }
    const size_t r = static_cast<size_t>(Mindo3Record(a, b));
    MINDO3Param[2 * r] = GetF64(p + 16, Foreign());
    MINDO3Param[2 * r + 1] = GetF64(p + 24, Foreign());
  }
}

}  // namespace

int32_t MethodCodeOfWord(int32_t word) {
  if (IsNdoEdition()) return word;
  if (word == 10) return 1;
  if (word == 11) return 2;
  return 5;
}

void RecvParameters() {
  szErrorFileGlobal = "recvparm";
  if (fPrevious) ReleaseParameterTables();

  unsigned char word[4] = {};
  PullBlock(MSG_DATA, word, 4, "byte-order probe");
  fByteOrder = GetI32(word) == BYTE_ORDER_PROBE ? 0 : 1;

  word[0] = word[1] = word[2] = word[3] = 0;
  PullBlock(MSG_DATA, word, 4, "method word");
  const int32_t code = MethodCodeOfWord(GetI32(word, Foreign()));
  fPreviousMethod = code;
  // Every other step of the job selects its code paths and tables by this code; one that
  // names no method would leave every table empty.
  if (code < 1 || code > 10) _Error(kEmdUnknownMethod, code);

  const bool ndo = IsNdoEdition();
  const size_t doubles = ParameterBlockDoubles(code, ndo);
  std::vector<unsigned char> block;
  AllocateOr(block, doubles * 8, kEmdMoleculeTooLarge);
  PullBlock(MSG_DATA, block.data(), static_cast<int>(block.size()), "parameter");

  ParameterTables t;
  try {
    DecodeParameterBlock(code, ndo, block.data(), Foreign(), t);
  } catch (const std::bad_alloc &) {
    _Error(kEmdMoleculeTooLarge);
  }
  block = {};
  CINDOParam = std::move(t.cindo);
  (ndo ? KELVOParam : OLDKELVOParam) = std::move(t.kelvo);
  AM1Param = std::move(t.am1);
  ZINDOParam = std::move(t.zindo);
  ZINDOSParam = std::move(t.zindos);
  CheckParameterValues();
  if (code == 3) RecvMindo3Pairs();
}
