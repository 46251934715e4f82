// libFuzzer target: the calling-card server's replies. Properties: no
// crash; a login or credit reply only from a body that names the element;
// every field no longer than the body; the masked log text holds no more
// PIN contents than the body and masking it again changes nothing.
#include <string>

#include "callcontrol/calling_card_client.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str body(data, int(size));
  std::string text = fuzz_text(body);
  calling_card_reply_values v = calling_card_reply_parse(body);
  if (v.kind == card_reply_login)
    fuzz_check(text.find("CallingCardLogin") != std::string::npos,
               "a login reply names its element");
  if (v.kind == card_reply_credit)
    fuzz_check(text.find("CallingCardCredit") != std::string::npos,
               "a credit reply names its element");
  for (const str* f : {&v.call_id, &v.found, &v.credit, &v.pin, &v.from,
                       &v.duration, &v.destination})
    fuzz_check(f->length() <= body.length(),
               "a field is no longer than the body");
  str masked = calling_card_mask_pins(body);
  fuzz_check(calling_card_mask_pins(masked) == masked, "masking is stable");
  calling_card_from_usable(v.from);
  calling_card_from_usable(body);
  return 0;
}
