// libFuzzer target: the reader of a decision server's IVROutput reply.
// Properties: no crash; the Call-ID and the Destination it gives are no
// longer than the body, and one without the characters that entities stand
// for appears in the body as it is (a decoded text from inside it).
#include <string>

#include "fuzz_check.h"
#include "services/ivr_node.h"

namespace {
bool has_entity_character(const str& s) {
  for (int i = 0; i < s.length(); ++i) switch (s[i]) {
      case '<':
      case '>':
      case '&':
      case '\'':
      case '"': return true;
      default: break;
    }
  return false;
}
void check_from_body(const str& value, const str& body) {
  fuzz_check(value.length() <= body.length(), "no longer than the body");
  if (value.empty() || has_entity_character(value)) return;
  std::string b = fuzz_text(body), v = fuzz_text(value);
  fuzz_check(b.find(v) != std::string::npos, "a text from inside the body");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str body(data, static_cast<int>(size));
  str call_id, destination;
  ivr_output_read(body, call_id, destination);
  check_from_body(call_id, body);
  check_from_body(destination, body);
  return 0;
}
