// libFuzzer target: hex and Base64. Encoding then decoding gives the bytes
// back; decoding any text stays within its size.
#include "foundation/encoding.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str bytes(data, int(size));
  for (int upper : {0, 1})
    fuzz_check(hex_decode(hex_encode(bytes, upper)) == bytes,
               "hex decoding undoes hex encoding");
  int groups = size > 0 ? 1 + data[0] % 40 : 18;
  fuzz_check(base64_decode(base64_encode(bytes, groups)) == bytes,
             "base64 decoding undoes base64 encoding");
  fuzz_check(hex_decode(bytes).length() <= int(size) / 2,
             "hex decoding halves");
  str decoded = base64_decode(bytes);
  fuzz_check(decoded.length() <= int(size) * 3 / 4 + 3,
             "base64 decoding shrinks");
  fuzz_check(base64_decode(base64_encode(decoded, 18)) == decoded,
             "decoded bytes encode and decode again");
  strip_trailing_slash(bytes);
  return 0;
}
