// Call legs that send for real through the transaction layer onto a fake
// wire: every datagram is kept as bytes and parsed. One fixture at a time.
#pragma once

#include <string>
#include <vector>

#include "foundation/ip_address.h"
#include "media/sipleg/leg_headers.h"
#include "port_fixture.h"
#include "registrar/bindings.h"
#include "registrar/trunk.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

namespace media_test {

struct leg_wire {
  static leg_wire* current;
  std::vector<std::string> bytes;
  std::vector<sip_packet> sent;

  static bool send(const str&, const sip_destination&, const str& data) {
    current->bytes.push_back(text_of(data));
    sip_packet p;
    p.parse(data);
    current->sent.push_back(p);
    return true;
  }
  static ip_port local(const str&, int, const str&) {
    ip_port a;
    a.address = ip_from_text("127.0.0.1");
    a.port = 5060;
    return a;
  }
};
inline leg_wire* leg_wire::current = nullptr;

class leg_test : public port_test {
 protected:
  leg_wire wire;

  void SetUp() override {
    port_test::SetUp();
    if (IsSkipped()) return;
    transaction_layer_reset();
    dialog_cseqs.clear();
    leg_wire::current = &wire;
    transaction_hooks.send = leg_wire::send;
    transaction_hooks.local_address = leg_wire::local;
    call_port_routing_log_reset_for_test();
  }
  void TearDown() override {
    transaction_layer_reset();
    dialog_cseqs.clear();
    transaction_hooks = default_transaction_links();
    leg_wire::current = nullptr;
    reg_ins.clear();
    srvtrunks.clear();
    call_port_routing_log_reset_for_test();
    port_test::TearDown();
  }

  // An outgoing leg from alice to bob whose first target is the URI.
  call_port& outgoing(const char* target = "sip:bob@127.0.0.1:5070") {
    int i = leg("call-1@test", "own1");
    call_port& p = call_ports[i];
    p.local_party = name_addr("<sip:alice@example.test>;tag=own1");
    p.remote_party = name_addr("<sip:bob@example.test>");
    p.set_destination(str(target), str(), str());
    return p;
  }

  // The names of the generic headers of a parsed message, in order.
  static std::vector<std::string> header_names(const sip_packet& m) {
    std::vector<std::string> out;
    for (const sip_header& h : m.headers) out.push_back(text_of(h.name));
    return out;
  }
  static std::string header(const sip_packet& m, const char* name) {
    return text_of(m.get_header(str(name)));
  }
};

}  // namespace media_test
