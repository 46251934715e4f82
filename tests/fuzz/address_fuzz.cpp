// libFuzzer target: IP address texts. Any text reads as some address; an
// address of 4 or 16 bytes written as text reads back the same.
#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "fuzz_check.h"

namespace {

void round_trip(const str& address) {
  if (address.length() != 4 && address.length() != 16) return;
  for (int brackets : {0, 1})
    fuzz_check(ip_from_text(ip_to_text(address, brackets)) == address,
               "an address written as text reads back");
  is_private_address(address);
  is_public_address(address);
  ip_port ep;
  ep.address = address;
  ep.port = 5060;
  ip_port_to_text(ep);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  is_ipv4_text(text);
  looks_like_ipv4_text(text);
  str a = ip_from_text(text);
  round_trip(a);
  ip_to_text(a, 1);
  ipv6_groups_text(a);
  // The input's own bytes as a raw address.
  if (size >= 16) round_trip(text.left(16));
  if (size >= 4) round_trip(text.left(4));
  return 0;
}
