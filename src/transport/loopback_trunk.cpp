#include "transport/loopback_trunk.h"

#include <deque>

#include "foundation/ip_address.h"
#include "foundation/timeout.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "transport/receive_path.h"
#include "transport/sip_ports.h"

const str loopback_proxy_text("sip:loopback");

namespace {

struct queued_message {
  str bytes;
  str socket;
  ip_port address;
};
std::deque<queued_message> queued;
timeout delivery_job;

void deliver_queued() {
  while (!queued.empty()) {
    queued_message m = queued.front();
    queued.pop_front();
    sip_receive_message(m.bytes, transport_udp, m.address, m.socket, true);
  }
}

}  // namespace

bool is_loopback_request(const sip_packet& request) {
  return request.outbound_proxy == loopback_proxy_text;
}

bool loopback_destination(sip_destination& destination) {
  str key = sip_udp_port_for_family(str());
  if (key.empty()) return false;
  ip_port address = sip_key_address(key);
  if (address.address.empty() || address.address == ip_from_text("0.0.0.0"))
    address.address = ip_from_text("127.0.0.1");
  destination.transport = transport_udp;
  destination.address = address;
  destination.loopback = true;
  return true;
}

bool loopback_send(const sip_destination& destination, const str& bytes) {
  queued.push_back(queued_message{bytes, sip_udp_port_for_family(str()),
                                  destination.address});
  if (!delivery_job.is_armed())
    delivery_job.set(sip_thread_queue, rtimestamp(0), callback(deliver_queued));
  return true;
}

int loopback_queued() { return static_cast<int>(queued.size()); }
