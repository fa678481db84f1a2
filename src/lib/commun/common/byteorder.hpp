// Byte order of the front end's bodies relative to ours (headers are always ours).
#pragma once
#include <cstdint>

inline constexpr int32_t BYTE_ORDER_PROBE = 4;

// 1 when the front end's byte order differs from ours; set from the probe.
inline int fByteOrder = 0;

uint16_t myhtons(uint16_t u1);
uint32_t myhtonl(uint32_t l1);
// Reverses each whole 4-byte word of the first buffersize bytes in place.
void SwapBuffer(void *buffer, long buffersize);
// Reverses each whole 8-byte unit of the first buffersize bytes in place (IEEE doubles).
void SwapBufferQuad(void *buffer, long buffersize);
