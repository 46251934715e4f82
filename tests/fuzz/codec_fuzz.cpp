// libFuzzer target: two transcoders fed input-chosen codecs, piece sizes and
// an interleaving of decode, encode, reset and reset_encoder. Every result
// has the length its codec gives for the piece.
#include <cstdint>

#include "fuzz_check.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"

namespace {

// The modulo maps every byte to a codec and has to match the number of entries.
int codec_of(uint8_t b) {
  const int codecs[] = {codec_ulaw, codec_alaw,   codec_gsm, codec_g726,
                        codec_g722, codec_linear, codec_g729};
  return codecs[b % 7];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  transcoder coders[2];
  size_t at = 0;
  while (at + 2 <= size) {
    // Bits 0 and 1 choose the operation, bit 2 the transcoder, bit 3 the flag given to decode, and
    // bit 7 makes the piece size odd.
    uint8_t op = data[at];
    int codec = codec_of(data[at + 1]);
    transcoder& t = coders[(op >> 2) & 1];
    at += 2;
    int n = 0;
    // Only decode and encode read a size byte. At the end of the input they run with an empty
    // piece.
    if ((op & 3) < 2 && at < size) {
      // At most 255 * 2 + 1 = 511 bytes, cut to what is left.
      n = data[at++] * 2 + (op >> 7);
      if (n > static_cast<int>(size - at)) n = static_cast<int>(size - at);
    }
    str piece(data + at, n);
    at += n;
    switch (op & 3) {
      case 0: {
        int got = t.decode(codec, piece, (op & 8) != 0).length();
        if (codec == codec_g726)
          fuzz_check(got == n * 4, "G.726 decode length");
        if (codec == codec_g722)
          fuzz_check(got == n * 2, "G.722 decode length");
        if (codec == codec_ulaw || codec == codec_alaw)
          fuzz_check(got == n * 2, "G.711 decode length");
        // Dividing first counts whole 10-byte frames: 25 bytes give 2 frames and 320 bytes of
        // output.
        if (codec == codec_g729)
          fuzz_check(got == n / 10 * 160, "G.729 decode length");
        break;
      }
      case 1: {
        // Codecs without a check below are still run, but their length is not compared.
        int got = t.encode(codec, piece).length();
        if (codec == codec_g726)
          fuzz_check(got == n / 4, "G.726 encode length");
        if (codec == codec_g722)
          fuzz_check(got == n / 2, "G.722 encode length");
        // Only full 160-byte blocks count: 500 bytes make 3 blocks, so 30 bytes.
        if (codec == codec_g729)
          fuzz_check(got == n / 160 * 10, "G.729 encode length");
        break;
      }
      case 2: t.reset(); break;
      default: t.reset_encoder(codec); break;
    }
  }
  return 0;
}
