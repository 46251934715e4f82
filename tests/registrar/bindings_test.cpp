#include "registrar/bindings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "../support/text.h"
#include "bus/envelope.h"
#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/sip_connection.h"

namespace {

ip_port at(const char* address, int port) {
  ip_port p;
  p.address = ip_from_text(address);
  p.port = port;
  return p;
}

// A REGISTER of the Call-ID from the source over the transport.
sip_packet register_from(const char* call_id, const ip_port& source,
                         int transport, const char* from = "sip:101@pbx.local",
                         const char* extra = "") {
  std::string text = std::string(
                         "REGISTER sip:pbx.local SIP/2.0\r\n"
                         "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1\r\n"
                         "From: <") +
                     from +
                     ">;tag=f1\r\n"
                     "To: <sip:101@pbx.local>\r\n"
                     "Call-ID: " +
                     call_id +
                     "\r\n"
                     "CSeq: 1 REGISTER\r\n"
                     "Contact: <sip:101@10.0.0.5:5060>\r\n" +
                     extra + "Content-Length: 0\r\n\r\n";
  sip_packet p;
  EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok);
  p.source = source;
  p.transport = transport;
  return p;
}

class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    dialog_cseqs.clear();
    ctrl_queue.clear();
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_category(log_sip, true);
    set_log_category(log_register, true);
  }
  void TearDown() override {
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    dialog_cseqs.clear();
    sip_connections.clear();
    ctrl_queue_timeout.clear();
    ctrl_queue.clear();
    log_reset_state();
  }
  reg_in& bind(const char* call_id, const ip_port& source, int transport = 1) {
    sip_packet r = register_from(call_id, source, transport);
    return bind_registration(r, registration_address_key(transport, source));
  }
  std::vector<std::string> log_texts() {
    std::vector<std::string> out;
    for (const log_entry& e : log_entries) out.push_back(s(e.text));
    return out;
  }
  std::vector<std::string> posted() {
    std::vector<std::string> out;
    for (const str& t : ctrl_queue) out.push_back(s(t));
    return out;
  }
  std::string expires_text(const char* call_id) {
    return s(soap_core_envelope(str("<qmx:RegisterExpires><Call-ID>") +
                                call_id + "</Call-ID></qmx:RegisterExpires>"));
  }
};

TEST_F(Bindings, AddressKeys) {
  EXPECT_EQ(s(registration_address_key(1, at("192.168.1.20", 5060))),
            "udp:192.168.1.20:5060");
  EXPECT_EQ(s(registration_address_key(3, at("2001:db8::5", 5061))),
            "tls:[2001:db8::5]:5061");
}

TEST_F(Bindings, StatusListInCallIdOrder) {
  EXPECT_EQ(s(registration_status_list()), "");
  reg_in& b = bind("b-call", at("10.0.0.5", 5060));
  bind("a-call", at("10.0.0.6", 5060));
  b.route_set.push_back(name_addr("<sip:101@10.0.0.5>"));
  b.policy_waiting.push_back(register_from("b-call", at("10.0.0.5", 5060), 1));
  b.auth.nonces["n"] = rtimestamp::now();
  b.notify_call_id("message-summary");
  EXPECT_EQ(s(registration_status_list()),
            "\r\nr=0/n=0/sp=0/rp=0/nc=0\r\nr=1/n=1/sp=1/rp=0/nc=1");
  EXPECT_EQ(reg_ins_size(), 2);
  EXPECT_EQ(ipadr2regs_size(), 2);
}

TEST_F(Bindings, NotifyCallIdsAreMadeOnceAndKept) {
  reg_in& b = bind("c", at("10.0.0.5", 5060));
  str first = b.notify_call_id("dialog");
  EXPECT_TRUE(std::regex_match(s(first), std::regex("[0-9a-z]{8}@pbx")));
  EXPECT_EQ(b.notify_call_id("dialog"), first);
  EXPECT_NE(b.notify_call_id("presence"), first);
}

TEST_F(Bindings, ARequestAddsItsIndexEntryOnce) {
  bind("c", at("10.0.0.5", 5060));
  reg_in& b = bind("c", at("10.0.0.5", 5060));
  EXPECT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(b.call_id), "c");
  EXPECT_EQ(b.transport, 1);
  EXPECT_EQ(b.expires, binding_initial_expires);
  EXPECT_FALSE(b.removal.is_armed());
  EXPECT_TRUE(log_texts().empty());
}

// Bindings that no request has passed the test of are bounded: beyond the
// limit the oldest go first; a binding that passed stays.
TEST_F(Bindings, UnprovenBindingsAreBoundedOldestFirst) {
  set_log_level(0);
  reg_in& proven = bind("proven", at("10.0.0.9", 5060));
  move_registration(proven, register_from("proven", at("10.0.0.9", 5060), 1));
  for (size_t i = 0; i < unproven_binding_limit + 2; ++i)
    bind(str::format("u%d", static_cast<int>(i)).c_str(), at("10.0.0.5", 5060));
  EXPECT_EQ(reg_ins.count("u0"), 0u);
  EXPECT_EQ(reg_ins.count("u1"), 0u);
  EXPECT_EQ(reg_ins.count("u2"), 1u);
  EXPECT_EQ(reg_ins.count("proven"), 1u);
  EXPECT_EQ(reg_ins.size(), unproven_binding_limit + 1);
  EXPECT_EQ(unproven_binding_count(), static_cast<int>(unproven_binding_limit));
  // The removed ones left the address index and told the application.
  EXPECT_EQ(ipadr2regs.size(), unproven_binding_limit + 1);
  EXPECT_EQ(posted()[0], expires_text("u0"));
}

TEST_F(Bindings, AMovedDeviceIsLoggedReportedAndReindexed) {
  bind("c", at("10.0.0.5", 5060));
  sip_packet moved = register_from("c", at("10.0.0.7", 5070), 2);
  // Finding the binding moves nothing: that waits for the digest test.
  reg_in& b = bind_registration(
      moved, registration_address_key(2, at("10.0.0.7", 5070)));
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->first), "udp:10.0.0.5:5060");
  EXPECT_EQ(b.transport, 1);
  EXPECT_TRUE(log_texts().empty());
  EXPECT_TRUE(posted().empty());
  move_registration(b, moved);
  EXPECT_EQ(b.transport, 2);
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->first), "tcp:10.0.0.7:5070");
  // The REGISTER from the network stands escaped on the line.
  std::string expected_start =
      "Source address for <sip:101@10.0.0.5:5060> has changed from "
      "10.0.0.5:5060:udp to 10.0.0.7:5070:tcp\\r\\n\\r\\nREGISTER "
      "sip:pbx.local";
  auto texts = log_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(0, expected_start.size()), expected_start);
  auto mails = posted();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("<qmx:AdminEmail><Type>email_address_change</Type>"
                          "<Subject>Address change for "
                          "sip:101@10.0.0.5:5060</Subject><env:Body>Source "
                          "address for &lt;sip:101@10.0.0.5:5060&gt; has"),
            std::string::npos)
      << mails[0];
}

TEST_F(Bindings, RemovalForgetsTheBindingAndTellsTheApplication) {
  reg_in& b = bind("gone", at("10.0.0.5", 5060));
  bind("stays", at("10.0.0.5", 5060));  // same device, other line
  dialog_cseqs_set("gone");
  str notify_id = b.notify_call_id("message-summary");
  dialog_cseqs_set(notify_id);
  dialog_cseqs_set("stays");
  remove_registration("gone");
  EXPECT_EQ(reg_ins.count("gone"), 0u);
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->second), "stays");
  EXPECT_EQ(dialog_cseqs.count("gone"), 0u);
  EXPECT_EQ(dialog_cseqs.count(notify_id), 0u);
  EXPECT_EQ(dialog_cseqs.count("stays"), 1u);
  EXPECT_EQ(posted(), std::vector<std::string>{expires_text("gone")});
  EXPECT_EQ(log_texts(),
            std::vector<std::string>{"Removing registration gone"});
}

TEST_F(Bindings, RemovingAnUnknownCallIdOnlyLogs) {
  remove_registration("never");
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(log_texts(),
            std::vector<std::string>{"Cannot find registration never"});
}

TEST_F(Bindings, TheRemovalJobRemovesItsBindingAndEscapesTheCallId) {
  reg_in& b = bind("a<b", at("10.0.0.5", 5060));
  b.set_removal(rtimestamp(0));
  ASSERT_TRUE(b.removal.is_armed());
  sip_thread_queue.fire_first();
  EXPECT_TRUE(reg_ins.empty());
  EXPECT_EQ(posted(), std::vector<std::string>{s(soap_core_envelope(
                          "<qmx:RegisterExpires><Call-ID>a&lt;b</Call-ID>"
                          "</qmx:RegisterExpires>"))});
  // A job cancelled with its binding never fires.
  reg_in& c = bind("c", at("10.0.0.5", 5060));
  c.set_removal(rtimestamp(0));
  int entries = sip_thread_queue.entry_count();
  reg_ins.erase("c");
  EXPECT_EQ(sip_thread_queue.entry_count(), entries - 1);
}

TEST_F(Bindings, AConnectionThatClosesTakesItsBindingsWithIt) {
  ip_port phone = at("10.0.0.5", 40000);
  auto c = std::make_shared<sip_connection>();
  c->key = ip_port_to_text(phone);
  sip_connections[c->key] = c;
  for (const char* id : {"line-1", "line-2", "line-3"}) {
    bind(id, phone, 2);
    c->registration_keys.insert(id);
  }
  bind("udp-line", phone, 1);
  // One binding goes on its own: the connection forgets it.
  remove_registration("line-1");
  EXPECT_EQ(c->registration_keys, (std::set<str>{"line-2", "line-3"}));
  // The connection closes: the others go, one RegisterExpires each.
  ctrl_queue.clear();
  std::set<str> keys = c->registration_keys;
  sip_connections.clear();
  for (const str& id : keys) remove_registration(id);
  EXPECT_EQ(posted(), (std::vector<std::string>{expires_text("line-2"),
                                                expires_text("line-3")}));
  // A UDP binding of the same address is not touched by any of it.
  EXPECT_EQ(reg_ins.size(), 1u);
  EXPECT_EQ(reg_ins.count("udp-line"), 1u);
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->first), "udp:10.0.0.5:40000");
}

TEST_F(Bindings, TransportAuthentication) {
  ip_port phone = at("10.0.0.5", 5061);
  reg_in& b = bind("tls-1", phone, 3);
  index_binding(b, false);
  b.from = name_addr("<sip:101@pbx.local>;tag=x");
  index_binding(b, true);
  struct {
    const char* name;
    bool answered;
    int transport;
    ip_port source;
    const char* from;
    const char* extra;
    bool authenticated;
  } cases[] = {
      {"answered, same From", true, 3, phone, "sip:101@pbx.local", "", true},
      {"not answered", false, 3, phone, "sip:101@pbx.local", "", false},
      {"over TCP", true, 2, phone, "sip:101@pbx.local", "", false},
      {"other port", true, 3, at("10.0.0.5", 5062), "sip:101@pbx.local", "",
       false},
      {"other From", true, 3, phone, "sip:102@pbx.local", "", false},
      {"identity header wins", true, 3, phone, "sip:102@pbx.local",
       "P-Preferred-Identity: <sip:101@pbx.local>\r\n", true},
      {"identity header of another", true, 3, phone, "sip:101@pbx.local",
       "P-Preferred-Identity: <sip:102@pbx.local>\r\n", false},
  };
  for (const auto& c : cases) {
    index_binding(b, false);
    b.answered = c.answered;
    index_binding(b, true);
    sip_packet r =
        register_from("other", c.source, c.transport, c.from, c.extra);
    EXPECT_EQ(authenticated_by_transport(r), c.authenticated) << c.name;
  }
}

// Beside thousands of unanswered bindings of the same user and address, the
// answered one still authenticates, through its moves and its removal.
TEST_F(Bindings, TransportAuthenticationAmongManyBindings) {
  ip_port phone = at("10.0.0.5", 5061);
  auto bind_101 = [&](const std::string& id) -> reg_in& {
    reg_in& b = bind(id.c_str(), phone, 3);
    index_binding(b, false);
    b.from = name_addr("<sip:101@pbx.local>;tag=x");
    index_binding(b, true);
    return b;
  };
  for (int i = 0; i < 3000; ++i) bind_101("flood-" + std::to_string(i));
  reg_in& b = bind_101("tls-1");
  sip_packet r = register_from("other", phone, 3, "sip:101@pbx.local", "");
  EXPECT_FALSE(authenticated_by_transport(r));
  index_binding(b, false);
  b.answered = true;
  index_binding(b, true);
  EXPECT_TRUE(authenticated_by_transport(r));
  ip_port elsewhere = at("10.0.0.6", 5061);
  move_registration(b, register_from("tls-1", elsewhere, 3));
  EXPECT_FALSE(authenticated_by_transport(r));
  EXPECT_TRUE(authenticated_by_transport(
      register_from("other", elsewhere, 3, "sip:101@pbx.local", "")));
  remove_registration("tls-1");
  EXPECT_FALSE(authenticated_by_transport(
      register_from("other", elsewhere, 3, "sip:101@pbx.local", "")));
}

}  // namespace
