// libFuzzer target: the DNS answer reader of the resolver. Any bytes parse
// or are refused without reading past the message; names stay within 255
// bytes and lower case; addresses have their family's length.
#include <cstdint>

#include "fuzz_check.h"
#include "transport/dns_message.h"

namespace {

void check_record(const dns_record& r) {
  fuzz_check(r.name.length() <= 255, "a name fits 255 bytes");
  fuzz_check(r.target.length() <= 255, "a target fits 255 bytes");
  for (int i = 0; i < r.name.length(); ++i)
    fuzz_check(!(r.name[i] >= 'A' && r.name[i] <= 'Z'), "names are lower case");
  if (r.wire_type == 1 && !r.address.empty())
    fuzz_check(r.address.length() == 4, "an A record holds 4 bytes");
  if (r.wire_type == 28 && !r.address.empty())
    fuzz_check(r.address.length() == 16, "an AAAA record holds 16 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str bytes(data, int(size));
  dns_message m;
  if (dns_parse(bytes, m)) {
    fuzz_check(m.question.length() <= 255, "the question fits 255 bytes");
    for (const dns_record& r : m.answers) check_record(r);
    for (const dns_record& r : m.authority) check_record(r);
  }
  int pos = 12;
  str name;
  if (dns_read_name(bytes, pos, name))
    fuzz_check(pos > 12 && pos <= int(size) && name.length() <= 255,
               "a name read moves within the message");
  return 0;
}
