// Helpers shared by the receivers: pulling a block, and allocating per-job arrays.
#pragma once
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "lib/commun/common/byteorder.hpp"
#include "lib/commun/common/records.hpp"
#include "lib/util/error.hpp"

// Fatal error of a block whose length is not the length its record or count needs (block name,
// bytes received, bytes needed). One id for every back end.
inline constexpr EMD kEmdBlockLength = 0x6130;

// Pulls one block (a request, then the block) of exactly len bytes into buf; what names the
// block in the refusal of a block of any other length. The link fills only the front of buf from
// a shorter block and cuts a longer one, so a mismatch is refused before anything reads buf.
// When the link has failed the receive left buf unfilled and the link would end the process at
// the next receive: the job ends here instead, with the link's status 0.
void PullBlock(int type, void *buf, int len, const char *what);
// The same without a request (the pushed debug word, the task message after its own request).
void WaitBlock(int type, void *buf, int len, const char *what);
// Pulls one block of variable length (a text) into buf and returns the length the block has,
// which may exceed len (the link then kept only the first len bytes).
int PullVariableBlock(int type, void *buf, int len);

// True when the front end writes the other byte order: fields are then converted one by one,
// 4-byte fields as 4 bytes and doubles as 8.
inline bool Foreign() { return fByteOrder != 0; }

// Gives v n zeroed elements; a failed allocation is the fatal error emd.
template <class T>
void AllocateOr(std::vector<T> &v, size_t n, EMD emd) {
  try {
    v.assign(n, T{});
  } catch (const std::bad_alloc &) {
    v = {};
    _Error(emd);
  } catch (const std::length_error &) {
    v = {};
    _Error(emd);
  }
}

// Pulls n restraint records (n checked by the caller) into list: one byte stream in pieces of at
// most CHUNK_BYTES, a record possibly straddling two pieces; a failed allocation is the fatal
// error emd.
void PullRestraintRecords(std::vector<RestraintRecord> &list, int32_t n, EMD emd);
