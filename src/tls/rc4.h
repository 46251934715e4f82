// RC4 stream cipher state; its key stream runs on from call to call. A
// state belongs to one owner. Nothing logs.
#pragma once

#include "foundation/str.h"

struct rc4_state {
  int x = 0;
  int y = 0;
  unsigned char s[256] = {};
};

// Keys the state; an empty key behaves as the one-byte key 00.
void rc4_setup(rc4_state& state, const str& key);
// The data XORed with the next bytes of the key stream (same length).
str rc4_crypt(rc4_state& state, const str& data);
