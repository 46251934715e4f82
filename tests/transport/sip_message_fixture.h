// SIP message texts and a capturing hook table for the dispatch and
// receive-path tests.
#pragma once

#include <string>
#include <vector>

#include "net_fixture.h"
#include "sip/sip_packet.h"
#include "transport/dispatch.h"
#include "transport/dispatch_hooks.h"
#include "transport/received_packets.h"

// A request text. extra holds further header lines, each ending in CR LF.
inline std::string request_text(const std::string& method,
                                const std::string& extra = "",
                                const std::string& branch = "z9hG4bKb1",
                                const std::string& to_tag = "",
                                const std::string& call_id = "c1@test",
                                const std::string& body = "") {
  std::string cseq_method = method == "ACK" ? "ACK" : method;
  std::string text = method + " sip:pbx@127.0.0.1 SIP/2.0\r\n";
  text += "Via: SIP/2.0/UDP 127.0.0.1:40001;branch=" + branch + ";rport\r\n";
  text += "Max-Forwards: 70\r\n";
  text += "From: <sip:alice@127.0.0.1>;tag=ft1\r\n";
  text += "To: <sip:pbx@127.0.0.1>" +
          (to_tag.empty() ? std::string() : ";tag=" + to_tag) + "\r\n";
  text += "Call-ID: " + call_id + "\r\n";
  text += "CSeq: 1 " + cseq_method + "\r\n";
  text += extra;
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text += body;
  return text;
}

inline std::string response_text(int code, const std::string& method,
                                 const std::string& call_id = "c1@test",
                                 const std::string& from_tag = "ft1") {
  std::string text = "SIP/2.0 " + std::to_string(code) + " Whatever\r\n";
  text += "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKr1\r\n";
  text += "From: <sip:pbx@127.0.0.1>;tag=" + from_tag + "\r\n";
  text += "To: <sip:bob@127.0.0.1>;tag=tt1\r\n";
  text += "Call-ID: " + call_id + "\r\n";
  text += "CSeq: 1 " + method + "\r\n";
  text += "Content-Length: 0\r\n\r\n";
  return text;
}

inline sip_packet parsed(const std::string& text) {
  sip_packet m;
  m.parse(str(text.data(), int(text.size())));
  m.source = endpoint("127.0.0.1", 40001);
  m.transport = 1;
  m.local_socket = "udp:0.0.0.0:5060";
  return m;
}

// What the hooks saw. One global instance; hooks_fixture resets it.
struct hook_record {
  std::vector<sip_packet> sent;
  std::vector<std::string> calls;  // "name arg..." per hook call
  std::vector<std::string> resent;
  // Behaviour of the fakes.
  int port_found = -1;  // call_port_find for keys equal to port_key
  std::string port_key;
  int port_allocated = -1;    // call_port_allocate
  bool release = false;       // call_port_release_wanted
  bool registration = false;  // registration_exists
  bool tapi_handled = false;
  std::string trunk;         // find_trunk
  bool challenge = false;    // challenge_with_credentials
  bool trunk_takes = false;  // trunk_register_response
  int cpu = 0;
};

inline hook_record& hooks_seen() {
  static hook_record r;
  return r;
}

inline void install_fake_hooks() {
  hooks_seen() = hook_record();
  dispatch_hook_table& h = dispatch_hooks;
  h = dispatch_hook_table();
  h.send_packet = [](sip_packet& m) {
    hooks_seen().sent.push_back(m);
    received_packets_note_response(m, m.to_string(), m.transport,
                                   m.local_socket, m.source);
  };
  h.socket_send = [](const str& key, const ip_port& to, const str& bytes) {
    hooks_seen().resent.push_back(std_of(bytes));
    return true;
  };
  h.call_port_find = [](const str& key) {
    hooks_seen().calls.push_back("find " + std_of(key));
    return std_of(key) == hooks_seen().port_key ? hooks_seen().port_found : -1;
  };
  h.call_port_allocate = [](const str& key) {
    hooks_seen().calls.push_back("allocate " + std_of(key));
    return hooks_seen().port_allocated;
  };
  h.call_port_setup_incoming = [](int index, const sip_packet& request,
                                  const str& trunk, const str& proxy) {
    hooks_seen().calls.push_back("setup " + std::to_string(index) + " " +
                                 std_of(trunk) + " " + std_of(proxy));
  };
  h.call_port_receive_request = [](int index, sip_packet& request) {
    hooks_seen().calls.push_back("request " + std::to_string(index) + " " +
                                 std_of(request.method));
  };
  h.call_port_receive_response = [](int index, sip_packet& response) {
    hooks_seen().calls.push_back("response " + std::to_string(index) + " " +
                                 std::to_string(response.code));
  };
  h.call_port_release_wanted = [](int, const sip_packet&) {
    return hooks_seen().release;
  };
  h.call_port_free = [](int index) {
    hooks_seen().calls.push_back("free " + std::to_string(index));
  };
  h.registration_exists = [](const str&) { return hooks_seen().registration; };
  h.receive_register = [](sip_packet& request, const str& key) {
    hooks_seen().calls.push_back("register " + std_of(key) + " " +
                                 std_of(request.call_id));
  };
  h.remove_all_bindings = [](sip_packet& request) {
    hooks_seen().calls.push_back("remove_all");
  };
  h.receive_tapi_notify = [](sip_packet&) {
    hooks_seen().calls.push_back("tapi");
    return hooks_seen().tapi_handled;
  };
  h.handle_publish = [](sip_packet&) {
    hooks_seen().calls.push_back("publish");
  };
  h.find_trunk = [](const sip_packet&) {
    return str(hooks_seen().trunk.c_str());
  };
  h.challenge_with_credentials = [](const str& trunk, sip_packet&) {
    hooks_seen().calls.push_back("challenge " + std_of(trunk));
    return hooks_seen().challenge;
  };
  h.registration_of_request = [](const sip_packet&) { return str("reg1"); };
  h.trunk_register_response = [](sip_packet&) {
    hooks_seen().calls.push_back("trunk_response");
    return hooks_seen().trunk_takes;
  };
  h.soap_message = [](const str& from, const str& to, const str& type,
                      const str& body, const str& subject, const str& reg) {
    hooks_seen().calls.push_back("soap_message " + std_of(type) + "|" +
                                 std_of(body) + "|" + std_of(subject) + "|" +
                                 std_of(reg));
    return true;
  };
  h.soap_admin_email = [](const str& type, const str& subject, const str&) {
    hooks_seen().calls.push_back("email " + std_of(type) + "|" +
                                 std_of(subject));
  };
  h.handle_pnp = [](sip_packet& request, const str& event, const ip_port&) {
    hooks_seen().calls.push_back("pnp " + std_of(event));
    return true;
  };
  h.cpu_load_percent = []() { return hooks_seen().cpu; };
}

// Resets the hooks, the remembered requests and the dispatch counters.
class hooks_fixture : public logged_test {
 protected:
  void SetUp() override {
    logged_test::SetUp();
    for (int category = 0; category < log_category_count; ++category)
      set_log_category(category, true);
    install_fake_hooks();
    received_packets_clear();
    dispatch_reset();
  }
  void TearDown() override {
    dispatch_hooks = default_dispatch_hooks();
    received_packets_clear();
    logged_test::TearDown();
  }
  hook_record& seen() { return hooks_seen(); }
  // The code of the only message sent; 0 when none or more were sent.
  int only_code() { return seen().sent.size() == 1 ? seen().sent[0].code : 0; }
  bool called(const std::string& call) {
    for (const std::string& c : seen().calls)
      if (c == call) return true;
    return false;
  }
};
