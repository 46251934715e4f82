// libFuzzer target: the STUN reader of the SIP UDP ports. Any datagram gets
// no answer or a Binding Response of whole attributes with the request's
// transaction id; the address values decode without reading past them, and
// an encoded address decodes back to itself.
#include <cstdint>

#include "foundation/ip_address.h"
#include "fuzz_check.h"
#include "transport/stun_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str datagram(data, int(size));
  ip_port source;
  source.address = ip_from_text(str("192.0.2.7"));
  source.port = 5062;
  is_stun_datagram(datagram);
  str answer = stun_binding_answer(datagram, source);
  if (!answer.empty()) {
    fuzz_check(answer.length() >= 20 && (answer.length() - 20) % 4 == 0,
               "an answer is a header and whole attributes");
    fuzz_check(answer.substr(8, 12) == datagram.substr(8, 12),
               "the answer keeps the transaction id");
    fuzz_check(stun_binding_answer(answer, source).empty(),
               "an answer is not answered");
  }
  ip_port out;
  if (stun_decode_address(datagram, out)) {
    ip_port again;
    fuzz_check(stun_decode_address(stun_encode_address(out), again) &&
                   again.address == out.address && again.port == out.port,
               "an address decodes back to itself");
  }
  if (size >= 16) {
    str id = datagram.left(16);
    stun_decode_xor_address(datagram.substr(16), id, out);
  }
  return 0;
}
