// libFuzzer target: multipart/form-data bodies with random boundaries (the
// first byte gives the boundary length). Properties: every value is a piece
// of the body, and a part with a "filename" keeps its bytes exactly.
#include "fuzz_check.h"
#include "web/request_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t blen = std::min(size - 1, size_t(data[0] % 16));
  str boundary(data + 1, int(blen));
  str body(data + 1 + blen, int(size - 1 - blen));
  std::map<str, str> fields;
  if (!multipart_fields(body, boundary, fields)) return 0;
  for (auto& [name, value] : fields)
    fuzz_check(value.empty() || body.find(value) >= 0,
               "every value is a piece of the body");
  // A part built here with blanks around its bytes keeps them.
  str file("\r\n--");
  file += boundary;
  str built("--");
  built += boundary;
  built += str(
      "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\n"
      " \tbytes\t ");
  built += file;
  built += str("--\r\n");
  std::map<str, str> one;
  if (!boundary.empty() && boundary.find(str("\r")) < 0 &&
      boundary.find(str("\n")) < 0 && multipart_fields(built, boundary, one) &&
      one.count(str("f")))
    fuzz_check(one[str("f")] == str(" \tbytes\t "), "file parts keep bytes");
  return 0;
}
