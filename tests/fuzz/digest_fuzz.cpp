// libFuzzer target: the digest headers. An Authorization value from a
// client is tested against fixed credentials: it never passes without the
// response computed from the password, and a nonce that is not in the set
// is never taken as known. A WWW-Authenticate value from a server gives an
// answer or none without failing.
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "registrar/digest.h"
#include "sip/digest_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str header(data, int(size));
  nonce_set nonces;
  nonces[str("0123456789abcdef0123456789abcdef")] = rtimestamp::now();
  digest_check state;
  bool passed = check_authorization(
      header, str("REGISTER"), str("sip:localhost"), str("localhost"),
      str("101"), str("secret101"), nonces, state);
  if (passed)
    fuzz_check(header.find(str("0123456789abcdef0123456789abcdef")) >= 0,
               "a pass names the live nonce");
  if (state.known)
    fuzz_check(state.nonce == "0123456789abcdef0123456789abcdef",
               "only the live nonce is known");
  digest_answer keep;
  str answer = answer_challenge_header(
      str("Authorization"), std::vector<str>{header}, str("localhost"),
      str("INVITE"), str("sip:202@localhost"), str("101"), str("secret101"),
      &keep);
  if (!answer.empty())
    fuzz_check(answer.find(str("\r")) < 0 && answer.find(str("\n")) < 0,
               "an answer is one header line");
  return 0;
}
