/*
 * Reverses byte order, in single 2- and 4-byte values or in place through a buffer, whatever this
 * machine's own order is.
 */
#include "lib/commun/common/byteorder.hpp"

#include <algorithm>

uint16_t myhtons(uint16_t u1) { return static_cast<uint16_t>((u1 >> 8) | (u1 << 8)); }

uint32_t myhtonl(uint32_t l1) {
  return (l1 >> 24) | ((l1 >> 8) & 0xff00u) | ((l1 << 8) & 0xff0000u) | (l1 << 24);
}

void SwapBuffer(void *buffer, long buffersize) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  // A shorter tail is left alone: of 10 bytes, the last 2 stay.
  for (long i = 0; i + 4 <= buffersize; i += 4) std::reverse(p + i, p + i + 4);
}

void SwapBufferQuad(void *buffer, long buffersize) {
  unsigned char *p = static_cast<unsigned char *>(buffer);
  for (long i = 0; i + 8 <= buffersize; i += 8) std::reverse(p + i, p + i + 8);
}
