// The 64-byte block buffering that MD5, SHA-1 and SHA-256 share: a running
// bit count in two words, a pending partial block and a transform of whole
// blocks. Pure; the caller owns every argument.
#pragma once

#include <cstdint>
#include <cstring>

// Adds len bytes of data: counts them, fills and transforms the pending
// block, transforms the whole blocks of data in place and keeps the rest.
template <typename state_word, typename transform_fn>
inline void hash_blocks_update(state_word* state, unsigned char buffer[64],
                               uint32_t& count_lo, uint32_t& count_hi,
                               const void* data, unsigned len,
                               transform_fn transform) {
  if (len == 0) return;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  unsigned used = (count_lo >> 3) & 63;
  uint32_t bits = len << 3;
  count_lo += bits;
  if (count_lo < bits) count_hi++;
  count_hi += len >> 29;

  unsigned room = 64 - used;
  unsigned i = 0;
  if (len >= room) {
    std::memcpy(buffer + used, in, room);
    transform(state, buffer);
    for (i = room; i + 63 < len; i += 64) transform(state, in + i);
    used = 0;
  }
  std::memcpy(buffer + used, in + i, len - i);
}

// Bytes of padding (0x80, then zeros) that bring the message to 56 bytes
// past a block boundary, before the 8 bytes of its length.
inline unsigned hash_blocks_padding(uint32_t count_lo) {
  unsigned used = (count_lo >> 3) & 63;
  return used < 56 ? 56 - used : 120 - used;
}
