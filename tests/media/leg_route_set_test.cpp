// Route sets, destinations, flows, trunks and the Contact of a call leg.
#include <gtest/gtest.h>

#include <memory>

#include "leg_fixture.h"
#include "media/callport/call_port_hooks.h"
#include "sip/sip_packet.h"
#include "transport/sip_connection.h"

namespace media_test {
namespace {

std::vector<std::string> entries(const call_port& p, const char* tag) {
  std::vector<std::string> out;
  auto it = p.route_sets.find(str(tag));
  if (it == p.route_sets.end()) return out;
  for (const name_addr& a : it->second.entries)
    out.push_back(text_of(a.get_uri().to_string()));
  return out;
}

bool fixed(const call_port& p, const char* tag) {
  auto it = p.route_sets.find(str(tag));
  return it != p.route_sets.end() && it->second.fixed;
}

sip_packet message(const std::string& text) {
  sip_packet m;
  m.parse(str(text.c_str()));
  return m;
}

std::string response(int code, const char* tag, const char* contact,
                     const char* record_routes) {
  std::string rr = record_routes;
  return "SIP/2.0 " + std::to_string(code) +
         " X\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKx\r\n" + rr +
         "From: <sip:alice@example.test>;tag=own1\r\n"
         "To: <sip:bob@example.test>;tag=" +
         tag +
         "\r\nCall-ID: call-1@test\r\nCSeq: 1 INVITE\r\nContact: " + contact +
         "\r\nContent-Length: 0\r\n\r\n";
}

TEST_F(leg_test, route_sets_follow_requests_and_responses) {
  call_port& in = call_ports[leg("in@test", "t0")];
  in.set_route_set(message(
      "INVITE sip:bob@127.0.0.1 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bKa\r\n"
      "Record-Route: <sip:a.test;lr>, <sip:b.test;lr>\r\n"
      "From: <sip:alice@example.test>;tag=caller\r\n"
      "To: <sip:bob@example.test>\r\nCall-ID: in@test\r\nCSeq: 1 INVITE\r\n"
      "Contact: <sip:alice@c.test>\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(entries(in, "caller"),
            (std::vector<std::string>{"sip:a.test;lr", "sip:b.test;lr",
                                      "sip:alice@c.test"}));
  EXPECT_TRUE(fixed(in, "caller"));

  call_port& out = outgoing();
  out.set_route_set(message(response(
      200, "x", "<sip:bob@c.test>",
      "Record-Route: <sip:a.test;lr>\r\nRecord-Route: <sip:b.test;lr>\r\n")));
  EXPECT_EQ(entries(out, "x"),
            (std::vector<std::string>{"sip:b.test;lr", "sip:a.test;lr",
                                      "sip:bob@c.test"}));
  EXPECT_TRUE(fixed(out, "x"));

  // An early set is replaced by the 2xx, which fixes it.
  out.set_route_set(message(response(180, "y", "<sip:c1.test>", "")));
  EXPECT_EQ(entries(out, "y"), (std::vector<std::string>{"sip:c1.test"}));
  EXPECT_FALSE(fixed(out, "y"));
  out.set_route_set(message(response(200, "y", "<sip:c2.test>", "")));
  out.set_route_set(message(response(183, "y", "<sip:c3.test>", "")));
  EXPECT_EQ(entries(out, "y"), (std::vector<std::string>{"sip:c2.test"}));
  EXPECT_TRUE(fixed(out, "y"));

  // Errors and messages without Contact store nothing.
  out.set_route_set(message(response(486, "z", "<sip:c4.test>", "")));
  EXPECT_EQ(out.route_sets.count(str("z")), 0u);
}

TEST_F(leg_test, incoming_leg_takes_its_dialog_from_the_invite) {
  sip_packet invite = message(
      "INVITE sip:bob@127.0.0.1 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bKa\r\n"
      "From: <sip:alice@example.test>;tag=caller\r\n"
      "To: <sip:bob@example.test>;tag=md5tag\r\nCall-ID: in@test\r\n"
      "CSeq: 1 INVITE\r\nContact: <sip:alice@127.0.0.1:5062>\r\n"
      "Content-Length: 0\r\n\r\n");
  invite.local_socket = str("udp:0.0.0.0:5060");
  int i = leg("in@test", "md5tag");
  call_port_setup_incoming(i, invite, str(), str("sip:127.0.0.1:5062"));
  call_port& p = call_ports[i];
  EXPECT_TRUE(p.incoming);
  EXPECT_EQ(text_of(p.local_party.tag()), "md5tag");
  EXPECT_EQ(text_of(p.remote_party.tag()), "caller");
  EXPECT_EQ(entries(p, "caller"),
            (std::vector<std::string>{"sip:alice@127.0.0.1:5062"}));
  EXPECT_EQ(text_of(p.local_socket), "udp:0.0.0.0:5060");
  EXPECT_EQ(text_of(p.outbound_proxy), "sip:127.0.0.1:5062");
  // A request of the leg goes to the caller's Contact with the caller's tag.
  sip_packet bye = p.make_request(str("BYE"));
  p.send_request(bye);
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].request_uri.to_string()),
            "sip:alice@127.0.0.1:5062");
  EXPECT_EQ(text_of(wire.sent[0].to.tag()), "caller");
  EXPECT_EQ(text_of(wire.sent[0].from.tag()), "md5tag");
}

struct routing_case {
  const char* first;  // first element of the set
  const char* expected_uri;
  std::vector<std::string> expected_routes;
  bool strict;
};

class routing_test : public leg_test,
                     public ::testing::WithParamInterface<routing_case> {};

TEST_P(routing_test, loose_and_strict_routes) {
  const routing_case& c = GetParam();
  call_port& p = outgoing(c.first);
  p.set_destination(str("sip:bob@127.0.0.1:5070"), str(), str());
  sip_packet bye = p.make_request(str("BYE"));
  p.send_request(bye);
  EXPECT_EQ(text_of(bye.request_uri.to_string()), c.expected_uri);
  std::vector<std::string> routes;
  for (const name_addr& r : bye.routes)
    routes.push_back(text_of(r.get_uri().to_string()));
  EXPECT_EQ(routes, c.expected_routes);
  EXPECT_EQ(bye.strict_route, c.strict);
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].request_uri.to_string()), c.expected_uri);
}

INSTANTIATE_TEST_SUITE_P(
    leg, routing_test,
    ::testing::Values(routing_case{"sip:127.0.0.1:5070;lr",
                                   "sip:bob@127.0.0.1:5070",
                                   {"sip:127.0.0.1:5070;lr"},
                                   false},
                      // set_destination twice: the first target without lr is
                      // the Request-URI and the second one the last Route.
                      routing_case{"sip:carol@127.0.0.1:5070",
                                   "sip:carol@127.0.0.1:5070",
                                   {"sip:bob@127.0.0.1:5070"},
                                   true}));

TEST_F(leg_test, request_without_route_set_is_not_sent_and_logged) {
  call_port& p = outgoing();
  p.remote_party.set_tag(str("unknown"));
  sip_packet bye = p.make_request(str("BYE"));
  p.send_request(bye);
  EXPECT_TRUE(wire.sent.empty());
  EXPECT_EQ(log_count("Call call-1@test#own1: No route set, BYE not sent", 4),
            1);
  // An ACK falls back to the empty tag's set.
  sip_packet ack = p.make_request(str("ACK"));
  p.send_request(ack);
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].method), "ACK");
  EXPECT_TRUE(p.last_request_sent.is_empty());
  EXPECT_TRUE(p.last_invite_sent.is_empty());
}

TEST_F(leg_test, route_set_log_once_setting_is_read) {
  set_setting(setting_log_sip_routing, str("true"), false);
  call_port& p = outgoing("sip:c@127.0.0.1");
  p.route_sets[str("abc")].entries = {name_addr("<sip:a;lr>"),
                                      name_addr("<sip:c>")};
  p.route_sets[str("abc")].fixed = true;
  p.outbound_proxy = str("sip:proxy.test");
  log_capture_start();
  p.log_route_set(str("abc"));
  p.log_route_set(str());
  std::vector<std::string> titles;
  std::string extra;
  log_mutex.lock();
  for (const log_entry& e : log_entries) {
    if (e.level != 5) continue;
    titles.push_back(text_of(e.text));
    extra = text_of(e.extra);
  }
  log_mutex.unlock();
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "Route Set for call-1@test#own1 (tag=abc):",
                        "Route Set for call-1@test#own1:"}));
  EXPECT_EQ(extra,
            "Route: <sip:c@127.0.0.1>\r\n"
            "Route abc: <sip:a;lr>, <sip:c> (fixed)\r\n"
            "Outbound Proxy: sip:proxy.test\r\n");
  // Read once: switching it off later changes nothing.
  set_setting(setting_log_sip_routing, str("false"), false);
  log_capture_start();
  p.log_route_set(str());
  EXPECT_EQ(log_count("Route Set for call-1@test#own1:", 5), 1);
}

struct flow_case {
  const char* name;
  bool binding;
  bool flow;
  int transport;
  bool connection_alive;
  const char* expected_proxy;
  bool expected_force;
  bool socket_changed;
};

class flow_test : public leg_test,
                  public ::testing::WithParamInterface<flow_case> {};

TEST_P(flow_test, registration_flows) {
  const flow_case& c = GetParam();
  if (c.binding) {
    reg_in& b = reg_ins[str("reg-1")];
    b.flow = c.flow;
    b.transport = c.transport;
    b.source.address = ip_from_text("127.0.0.1");
    b.source.port = 5090;
    b.local_socket = str("udp:flow-socket");
    b.user_agent = str("Phone/1.0");
  }
  if (c.connection_alive) sip_connections[str("127.0.0.1:5090")] = nullptr;
  int i = leg("call-1@test", "own1");
  call_port& p = call_ports[i];
  str socket_before = p.local_socket;
  p.set_destination(str("sip:bob@127.0.0.1:5070"), str("sip:given.test"),
                    str("reg-1"));
  sip_connections.erase(str("127.0.0.1:5090"));
  EXPECT_EQ(text_of(p.outbound_proxy), c.expected_proxy);
  EXPECT_EQ(p.force_proxy, c.expected_force);
  EXPECT_EQ(p.local_socket != socket_before, c.socket_changed);
  if (c.binding)
    EXPECT_EQ(text_of(p.remote_user_agent), "Phone/1.0");
  else
    EXPECT_TRUE(p.remote_user_agent.empty());
  std::string line = std::string("Using outbound proxy ") + c.expected_proxy +
                     " because of flow-label";
  EXPECT_EQ(log_count(line, 9), c.expected_force ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    leg, flow_test,
    ::testing::Values(flow_case{"udp_flow", true, true, 1, false,
                                "sip:127.0.0.1:5090;transport=udp", true, true},
                      flow_case{"tcp_flow_alive", true, true, 2, true,
                                "sip:127.0.0.1:5090;transport=tcp", true, true},
                      flow_case{"tcp_flow_gone", true, true, 2, false,
                                "sip:given.test", false, true},
                      flow_case{"no_flow", true, false, 1, false,
                                "sip:given.test", false, false},
                      flow_case{"no_binding", false, false, 0, false,
                                "sip:given.test", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(leg_test, forced_proxy_and_empty_tag_send_to_outbound_proxy) {
  call_port& p = outgoing();
  p.outbound_proxy = str("sip:127.0.0.1:5099");
  sip_packet invite = p.make_request(str("INVITE"));
  p.send_request(invite);
  EXPECT_EQ(text_of(invite.outbound_proxy), "sip:127.0.0.1:5099");
  p.route_sets[str("t2")].entries = {name_addr("<sip:bob@127.0.0.1:5070>")};
  p.remote_party.set_tag(str("t2"));
  sip_packet bye = p.make_request(str("BYE"));
  p.send_request(bye);
  EXPECT_TRUE(bye.outbound_proxy.empty());
  p.force_proxy = true;
  sip_packet info = p.make_request(str("INFO"));
  p.send_request(info);
  EXPECT_EQ(text_of(info.outbound_proxy), "sip:127.0.0.1:5099");
}

TEST_F(leg_test, trunks) {
  trunk& t = srvtrunks[str("7")];
  t.name = str("7");
  t.request_timeout = 4000;
  t.public_address.address = ip_from_text("192.0.2.10");
  t.public_address.port = 5062;
  t.icid_value = str("icid-1");
  t.first_domain = str("carrier.test");
  t.rfc_rtp = true;
  t.analog_trunk = true;
  t.dtmf = true;

  call_port& p = outgoing();
  p.symmetric_rtp = true;
  p.set_trunk(str("7"));
  EXPECT_EQ(p.request_timeout, 4000);
  EXPECT_FALSE(p.symmetric_rtp);
  EXPECT_TRUE(p.hangup_tone_detection);
  EXPECT_TRUE(p.dtmf_to_rfc4733);
  sip_packet invite = p.make_request(str("INVITE"));
  p.send_request(invite);
  ASSERT_EQ(wire.sent.size(), 1u);
  ASSERT_EQ(wire.sent[0].contacts.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].contacts[0].get_uri().to_string()),
            "sip:alice@192.0.2.10:5062;transport=udp");
  // The placeholder of the charging vector is the sending address.
  EXPECT_EQ(header(wire.sent[0], "P-Charging-Vector"),
            "icid-value=icid-1;icid-generated-at=192.0.2.10;"
            "orig-ioi=carrier.test");
  EXPECT_EQ(invite.request_timeout, 4000);

  // An unknown name sets only the name.
  p.set_trunk(str("unknown"));
  EXPECT_EQ(text_of(p.trunk), "unknown");
  EXPECT_EQ(p.request_timeout, 4000);
  EXPECT_EQ(text_of(p.icid_value), "icid-1");

  // Detaching resets the trunk's values.
  set_setting(setting_symmetrical_rtp, str("TRUE"), false);
  p.set_trunk(str());
  EXPECT_TRUE(p.trunk.empty());
  EXPECT_TRUE(p.public_address.is_empty());
  EXPECT_TRUE(p.icid_value.empty());
  EXPECT_TRUE(p.orig_ioi.empty());
  EXPECT_EQ(p.request_timeout, 0);
  EXPECT_FALSE(p.hangup_tone_detection);
  EXPECT_FALSE(p.dtmf_to_rfc4733);
  EXPECT_TRUE(p.symmetric_rtp);
  EXPECT_EQ(text_of(p.contact_uri.to_string()),
            "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");

  // The loopback trunk only rebuilds the Contact.
  p.request_timeout = 9;
  p.set_trunk(str("lo"));
  EXPECT_EQ(p.request_timeout, 9);
  EXPECT_EQ(text_of(p.contact_uri.to_string()),
            "sip:{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
}

TEST_F(leg_test, a_reused_port_keeps_no_media_flag_of_its_last_trunk) {
  trunk& t = srvtrunks[str("7")];
  t.name = str("7");
  t.analog_trunk = true;
  t.dtmf = true;
  call_port& p = outgoing();
  p.set_trunk(str("7"));
  ASSERT_TRUE(p.hangup_tone_detection);
  int index = p.index;
  call_port_free(index);
  int again = call_port_allocate(str("call-2@test"), str("own2"));
  ASSERT_GE(again, 0);
  call_ports[again].setup(str("call-2@test#own2"));
  for (int i = 0; i < call_port_count; i++) {
    if (call_ports[i].index < 0) continue;
    EXPECT_FALSE(call_ports[i].hangup_tone_detection) << i;
    EXPECT_FALSE(call_ports[i].dtmf_to_rfc4733) << i;
  }
  // The slot itself, prepared again, carries nothing over either.
  call_ports[index].hangup_tone_detection = true;
  call_ports[index].dtmf_to_rfc4733 = true;
  call_ports[index].setup(str("call-3@test#own3"));
  EXPECT_FALSE(call_ports[index].hangup_tone_detection);
  EXPECT_FALSE(call_ports[index].dtmf_to_rfc4733);
}

struct contact_case {
  const char* auth_user;
  const char* expected_user;
};

class contact_test : public leg_test,
                     public ::testing::WithParamInterface<contact_case> {};

TEST_P(contact_test, contact_user) {
  call_port& p = outgoing();
  p.auth_user = str(GetParam().auth_user);
  sip_packet invite = p.make_request(str("INVITE"));
  EXPECT_EQ(text_of(p.contact_user(invite)), GetParam().expected_user);
  sip_packet answer(200, str("Ok"), invite);
  answer.to = name_addr("<sip:carol@example.test>");
  if (GetParam().auth_user == std::string("") ||
      std::string(GetParam().auth_user).find("@x") != std::string::npos)
    EXPECT_EQ(text_of(p.contact_user(answer)), "carol");
}

INSTANTIATE_TEST_SUITE_P(leg, contact_test,
                         ::testing::Values(contact_case{"", "alice"},
                                           contact_case{"101", "101"},
                                           contact_case{"101@", "101@"},
                                           contact_case{"101@x", "alice"}));

TEST_F(leg_test, contact_placeholders_and_cancel_without_contact) {
  call_port& p = outgoing();
  sip_packet invite = p.make_request(str("INVITE"));
  p.send_request(invite);
  ASSERT_EQ(invite.contacts.size(), 1u);
  EXPECT_EQ(text_of(invite.contacts[0].get_uri().to_string()),
            "sip:alice@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}");
  ASSERT_EQ(wire.sent.size(), 1u);
  EXPECT_EQ(text_of(wire.sent[0].contacts[0].get_uri().to_string()),
            "sip:alice@127.0.0.1:5060;transport=udp");
  sip_packet cancel = p.make_request(str("CANCEL"));
  p.send_request(cancel);
  EXPECT_TRUE(cancel.contacts.empty());
}

}  // namespace
}  // namespace media_test
