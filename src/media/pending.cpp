// Stand-in for the codec registry: knows only the built-in codecs with their
// static payload types.
#include "media/codec_registry.h"

int codec_dtmf = 1;

namespace {

struct builtin_codec {
  int id;
  const char* word;  // the name before "/8000"
  int payload;       // static payload type, -1 for none
};

const builtin_codec builtin[] = {
    {1, "telephone-event", 101},
    {2, "pcmu", 0},
    {3, "pcma", 8},
    {4, "gsm", 3},
    {5, "g726-32", 2},
    {6, "l16", -1},
    {7, "g722", 9},
    {8, "g729", 18},
};

}  // namespace

int codec_from_text(const str& word) {
  if (word.is_number()) {
    int payload = word.to_int();
    for (const builtin_codec& c : builtin)
      if (c.payload >= 0 && c.payload == payload) return c.id;
    return -1;
  }
  str w = to_lower(word);
  if (w == "g729a") w = str("g729");
  for (const builtin_codec& c : builtin)
    if (w == c.word) return c.id;
  if (w == "ulaw") return 2;
  if (w == "alaw") return 3;
  if (w == "g726") return 5;
  return -1;
}
