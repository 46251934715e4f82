// libFuzzer target: url-encoded form data. Decoding never lengthens.
#include "foundation/form_data.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  fuzz_check(decode_form_data(text).length() <= text.length(),
             "form decoding never lengthens");
  for (size_t i = 0; i < size; i++) {
    int v = hex_escape_digit(data[i]);
    fuzz_check((v >= 0 && v < 16) || v == 32, "a digit value or 32");
  }
  return 0;
}
