// libFuzzer target: the credential of a click-to-dial request. Random
// headers, arguments and addresses never crash it, and the credential
// equals the stored one only when the request proved that very password:
// as the whole "user:password" (header or "auth"), or by the extension's
// bare number with the password when the system has one domain.
#include "foundation/encoding.h"
#include "fuzz_check.h"
#include "web/click_to_dial.h"

namespace {

// The input cut at its first bytes 0: header value, auth, user, password.
str piece(const uint8_t*& data, size_t& size) {
  size_t n = 0;
  while (n < size && data[n] != 0) ++n;
  str out(data, int(n));
  size_t used = n < size ? n + 1 : n;
  data += used;
  size -= used;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool has_header = data[0] & 1;
  int domains = data[0] & 2 ? 1 : 2;
  bool encode = data[0] & 4;
  ++data;
  --size;
  str value = piece(data, size), auth = piece(data, size);
  str user = piece(data, size), password = piece(data, size);
  // Half of the headers carry a well-formed Basic credential.
  if (encode) value = str("Basic ") + base64_encode(value, 18);
  str credential =
      click_to_dial_credential(has_header, value, auth, user, domains);
  str stored = user + str(":") + password;
  if (credential != stored || password.empty()) return 0;
  if (!has_header) {
    fuzz_check(auth == stored, "without a header only auth proves");
    return 0;
  }
  str decoded = base64_decode(value.word(1, str(" \t")));
  if (decoded == stored) return 0;
  int colon = decoded.find(str(":"));
  fuzz_check(colon >= 0 && decoded.substr(colon + 1) == password,
             "the header's password is the stored one");
  str name = decoded.left(colon);
  int at = user.find(str("@"));
  fuzz_check(domains == 1 && name.find(str("@")) < 0 &&
                 name == (at < 0 ? user : user.left(at)),
             "a bare name stands for the user with one domain only");
  return 0;
}
