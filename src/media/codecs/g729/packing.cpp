// The 10-byte frame: the 11 parameters one after another, most significant
// bit first (RFC 3551's G.729 payload).
#include "media/codecs/g729/g729.h"

void g729_pack(const int16_t* params, uint8_t* out) {
  for (int i = 0; i < g729::frame_bytes; ++i) out[i] = 0;
  int bit = 0;
  for (int p = 0; p < g729::parameter_count; ++p) {
    int n = g729::bit_counts[p];
    for (int b = n - 1; b >= 0; --b, ++bit)
      if ((params[p] >> b) & 1) out[bit >> 3] |= 0x80 >> (bit & 7);
  }
}

void g729_unpack(const uint8_t* in, int16_t* params) {
  int bit = 0;
  for (int p = 0; p < g729::parameter_count; ++p) {
    int n = g729::bit_counts[p];
    int v = 0;
    for (int b = 0; b < n; ++b, ++bit)
      v = (v << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1);
    params[p] = static_cast<int16_t>(v);
  }
}
