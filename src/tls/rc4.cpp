// RC4 key schedule and key stream.
#include "tls/rc4.h"

void rc4_setup(rc4_state& state, const str& key) {
  state.x = 0;
  state.y = 0;
  for (int i = 0; i < 256; i++) state.s[i] = (unsigned char)i;
  int n = key.length();
  const unsigned char* k = (const unsigned char*)key.data();
  unsigned j = 0;
  for (int i = 0, ki = 0; i < 256; i++) {
    j = (j + state.s[i] + (n ? k[ki] : 0)) & 255;
    unsigned char t = state.s[i];
    state.s[i] = state.s[j];
    state.s[j] = t;
    if (++ki >= n) ki = 0;
  }
}

str rc4_crypt(rc4_state& state, const str& data) {
  int n = data.length();
  str out;
  if (n == 0) return out;
  out.grow(n);
  const unsigned char* in = (const unsigned char*)data.data();
  unsigned char* o = (unsigned char*)out.writable_data();
  unsigned x = unsigned(state.x), y = unsigned(state.y);
  unsigned char* s = state.s;
  for (int i = 0; i < n; i++) {
    x = (x + 1) & 255;
    unsigned char sx = s[x];
    y = (y + sx) & 255;
    unsigned char sy = s[y];
    s[x] = sy;
    s[y] = sx;
    o[i] = in[i] ^ s[(sx + sy) & 255];
  }
  state.x = int(x);
  state.y = int(y);
  return out;
}
