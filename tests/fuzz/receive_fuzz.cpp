// libFuzzer target: the whole SIP receive path. A datagram goes in from one
// of two sources (one refused by the IP access list), twice, so that
// repetition detection sees it again; what comes out is one answer, a
// repeated answer or nothing. Every answer must be a response that writes.
#include <cstdint>
#include <cstdlib>

#include "foundation/ip_address.h"
#include "sip/sip_packet.h"
#include "transport/access_list.h"
#include "transport/dispatch_hooks.h"
#include "transport/receive_path.h"
#include "transport/received_packets.h"

namespace {

int answers = 0;

void capture(sip_packet& m) {
  if (m.request || m.code < 100 || m.code > 699) abort();
  str text = m.to_string();
  if (text.empty()) abort();
  received_packets_note_response(m, text, m.transport, m.local_socket,
                                 m.source);
  ++answers;
}

bool resend(const str&, const ip_port&, const str& bytes) {
  if (bytes.empty()) abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool set_up = false;
  if (!set_up) {
    set_up = true;
    dispatch_hooks.send_packet = capture;
    dispatch_hooks.socket_send = resend;
    access_list::set(ip_from_text("127.0.0.2"), 32, false);
  }
  str text(data, int(size));
  ip_port admitted, refused;
  admitted.address = ip_from_text("127.0.0.1");
  admitted.port = 40000;
  refused.address = ip_from_text("127.0.0.2");
  refused.port = 40000;
  int transport = size > 0 ? 1 + data[0] % 3 : 1;
  answers = 0;
  receive_outcome first =
      sip_receive_message(text, transport, admitted, "udp:0.0.0.0:5060");
  if (answers > 1) abort();
  receive_outcome again =
      sip_receive_message(text, transport, admitted, "udp:0.0.0.0:5060");
  // A request dispatched once is a repetition the second time.
  if (first == receive_request && again != receive_repeated) abort();
  answers = 0;
  if (sip_receive_message(text, transport, refused, "udp:0.0.0.0:5060") >
      receive_refused)
    abort();
  if (answers != 0) abort();
  received_packets_clear();
  return 0;
}
