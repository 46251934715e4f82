// Call legs against a far end on the loopback: the system's SIP port is
// 127.0.0.1:5060, the far end a plain UDP socket on 127.0.0.1:5070 that
// every response (by its Via) and every request (by the route set) reaches.
// The test program runs in a private network namespace.
#pragma once

#include <string>
#include <vector>

#include "foundation/run_locks.h"
#include "media/callport/call_port_hooks.h"
#include "port_fixture.h"
#include "transport/dialog_cseqs.h"
#include "transport/fd_wait.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"
#include "transport/sip_ports.h"

namespace media_test {

constexpr int far_end_port = 5070;

class sipleg_test : public port_test {
 protected:
  udp_socket far_end;

  void SetUp() override {
    port_test::SetUp();
    if (IsSkipped()) return;
    transaction_layer_reset();
    dialog_cseqs.clear();
    system_ipv6 = false;
    set_setting_raw(setting_ip_sip_udp_port, str("5060"));
    set_setting_raw(setting_ip_sip_tcp_port, str("0"));
    set_setting_raw(setting_ip_sip_tls_port, str("0"));
    set_setting_raw(setting_app_user_agent, str("deravud"));
    ASSERT_TRUE(open_sip_ports());
    ASSERT_TRUE(far_end.open(far_end_port, str("127.0.0.1"), false));
  }
  void TearDown() override {
    if (!IsSkipped()) {
      transaction_layer_reset();
      dialog_cseqs.clear();
      close_sip_ports();
      far_end.close();
    }
    port_test::TearDown();
  }

  // Every message that reached the far end until it stays quiet for ms.
  std::vector<sip_packet> wire(int ms = 40) {
    std::vector<sip_packet> out;
    for (;;) {
      fd_wait w;
      w.add_read(far_end.fd());
      if (w.wait(ms) <= 0) break;
      str d;
      ip_port from;
      far_end.receive(d, from);
      if (d.empty()) continue;
      sip_packet p;
      p.parse(d);
      out.push_back(p);
    }
    return out;
  }

  // A received request as the dispatch hands it over: from the far end,
  // over UDP, on the system's port.
  static sip_packet received(const std::string& text) {
    sip_packet p;
    std::string t = text;
    for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; at += 2)
      if (at == 0 || t[at - 1] != '\r') t.insert(at, "\r");
    p.parse(str(t.c_str()));
    p.source.address = ip_from_text(str("127.0.0.1"));
    p.source.port = far_end_port;
    p.transport = 1;
    p.local_socket = str("udp:0.0.0.0:5060");
    return p;
  }

  // A new incoming leg as the dispatch makes it (To tag already given),
  // handed its INVITE.
  int incoming(const sip_packet& invite) {
    str key = invite.call_id + str("#") + invite.to.tag();
    int index = call_port_allocate_key(key);
    if (index < 0) return -1;
    call_port_setup_incoming(index, invite, str(), str());
    sip_packet copy = invite;
    call_ports[index].receive_request(copy);
    return index;
  }

  static std::string invite_text(const char* cseq = "1",
                                 const char* extra = "") {
    return std::string(
               "INVITE sip:200@127.0.0.1 SIP/2.0\n"
               "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-a") +
           cseq +
           "\n"
           "From: <sip:100@127.0.0.1>;tag=caller1\n"
           "To: <sip:200@127.0.0.1>;tag=own1\n"
           "Call-ID: leg-1@test\n"
           "CSeq: " +
           cseq +
           " INVITE\n"
           "Contact: <sip:100@127.0.0.1:5070>\n" +
           extra +
           "Content-Type: application/sdp\n"
           "Content-Length: " +
           std::to_string(offer_sdp().size()) + "\n\n" + offer_sdp();
  }

  static std::string offer_sdp(const char* direction = "sendrecv") {
    return std::string(
               "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 "
               "127.0.0.1\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0 8 101\r\n"
               "a=rtpmap:101 telephone-event/8000\r\na=") +
           direction + "\r\n";
  }

  // An in-dialog request from the far end.
  static std::string request_text(const char* method, int cseq,
                                  const std::string& extra = "",
                                  const std::string& body = "") {
    std::string n = std::to_string(cseq);
    return std::string(method) + " sip:200@127.0.0.1:5060 SIP/2.0\n" +
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-" + method + n +
           "\nFrom: <sip:100@127.0.0.1>;tag=caller1\n"
           "To: <sip:200@127.0.0.1>;tag=own1\n"
           "Call-ID: leg-1@test\n"
           "CSeq: " +
           n + " " + method + "\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\n\n" + body;
  }

  static std::vector<std::string> firsts(const std::vector<sip_packet>& w) {
    std::vector<std::string> out;
    for (const sip_packet& p : w)
      out.push_back(p.request ? text_of(p.method)
                              : std::to_string(p.code) + " " +
                                    text_of(p.cseq_method));
    return out;
  }
  static std::string header(const sip_packet& m, const char* name) {
    return text_of(m.get_header(str(name)));
  }
  static std::string body_of(const sip_packet& m) {
    if (!m.sdps().empty()) return text_of(m.sdps().front().to_string(false));
    if (!m.bodies().empty()) return text_of(m.bodies().front().text);
    return std::string();
  }
};

}  // namespace media_test
