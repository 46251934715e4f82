// libFuzzer target: the SNTP server's reply. Any datagram gets no reply or
// one of 48 bytes in server mode that carries the request's transmit time
// as its originate time.
#include <cstdint>

#include "fuzz_check.h"
#include "process/sntp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str request(data, int(size));
  str reply = sntp_reply(request, 0x1122334455667788ull, 0x1122334455667799ull);
  if (reply.empty()) return 0;
  fuzz_check(reply.length() == sntp_packet_length, "a reply has 48 bytes");
  fuzz_check((reply[0] & 7) == 4, "a reply is in server mode");
  fuzz_check(size >= 48 && reply.substr(24, 8) == request.substr(40, 8),
             "the originate time is the request's transmit time");
  fuzz_check(sntp_reply(reply, 0, 0).empty(), "a reply is not answered");
  return 0;
}
