/*
 * Feeds SIP text through travel_forward and travel_backward while recording hooks take the place
 * of the surrounding system. A test first programs the outcome through fields of seen(), such as
 * the trunk, the port found or the CPU load, then passes a packet in. It then checks seen().sent
 * for the answers and called() for the hand-overs. The two together tell a request that was taken
 * over silently from one that was dropped. install_fake_hooks separates the steps inside a test,
 * and whatever a step needs must be programmed after it.
 */
#include "transport/dispatch.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "sip_message_fixture.h"

namespace {

class dispatch : public hooks_fixture {
 protected:
  void SetUp() override {
    hooks_fixture::SetUp();
    // Settings are global and several tests change them (67, 128, 130), so the defaults are put
    // back before each test.
    settings_assign_defaults();
  }
  // For requests that need no change after parsing. Tests that alter a Via, the transport or the
  // authenticated flag parse the packet themselves and call travel_forward directly.
  void forward(const std::string& text) {
    sip_packet m = parsed(text);
    travel_forward(m);
  }
};

// One request and the answer it must get. The text is an owned string because request_text builds
// it at run time; name serves only to identify the case in a failure message.
struct answer_case {
  const char* name;
  std::string text;
  int code;
  const char* reason;
};

// Covers the requests that dispatch answers itself. A To tag of no known dialog matters by method:
// OPTIONS still gets 200, while BYE and re-INVITE get 481.
TEST_F(dispatch, answers_what_no_dialog_takes) {
  // The arguments of request_text are method, extra header lines, Via branch, To tag, Call-ID and
  // body. Extra header lines must each end in CRLF.
  const answer_case cases[] = {
      {"OPTIONS", request_text("OPTIONS"), 200, "Ok"},
      {"OPTIONS in a dialog that does not exist",
       request_text("OPTIONS", "", "z9hG4bKo", "gone"), 200, "Ok"},
      {"BYE of no dialog", request_text("BYE", "", "z9hG4bKb", "gone"), 481,
       "Call/Transaction Does Not Exist"},
      {"INFO without a To tag", request_text("INFO"), 481,
       "Call/Transaction Does Not Exist"},
      {"CANCEL of no INVITE", request_text("CANCEL"), 481,
       "Call/Transaction Does Not Exist"},
      {"re-INVITE of no dialog", request_text("INVITE", "", "z9hG4bKi", "x"),
       481, "Call/Transaction Does Not Exist"},
      {"unknown method", request_text("FOO"), 501, "Not Implemented"},
      {"NOTIFY of no binding", request_text("NOTIFY", "Event: dialog\r\n"), 404,
       "Not Available"},
      {"unsupported Require",
       request_text("OPTIONS", "Require: nothing-such, 100rel\r\n"), 420,
       "Bad Extension"},
      {"two Contacts",
       request_text("REGISTER",
                    "Contact: <sip:a@127.0.0.1>\r\n"
                    "Contact: <sip:b@127.0.0.1>\r\n"),
       500, "Expecting One Contact"},
      {"no Contact", request_text("REGISTER"), 500, "Expecting One Contact"},
      {"tel Contact", request_text("REGISTER", "Contact: <tel:+123>\r\n"), 500,
       "Expecting One Contact"},
      {"Contact * without Expires 0",
       request_text("REGISTER", "Contact: *\r\nExpires: 60\r\n"), 400,
       "Bad Request"},
      {"Contact * with another Contact",
       request_text("REGISTER",
                    "Contact: *\r\nContact: <sip:a@127.0.0.1>\r\n"
                    "Expires: 0\r\n"),
       400, "Bad Request"},
      {"x-pbx-config MESSAGE unauthenticated",
       request_text("MESSAGE", "Content-Type: x-pbx-config\r\n", "z9hG4bKm", "",
                    "c1@test", "<x/>"),
       403, "Authentication Required"},
  };
  for (const answer_case& c : cases) {
    install_fake_hooks();
    forward(c.text);
    // Exactly one answer per case. ASSERT ends the test here, because the checks below index
    // sent[0].
    ASSERT_EQ(seen().sent.size(), 1u) << c.name;
    const sip_packet& a = seen().sent[0];
    EXPECT_EQ(a.code, c.code) << c.name;
    EXPECT_EQ(std_of(a.reason), c.reason) << c.name;
    // The answer carries a To tag even where the request had none, and repeats the top Via
    // unchanged, since a SIP response finds its way back by it.
    EXPECT_FALSE(a.to.tag().empty()) << c.name;
    EXPECT_EQ(std_of(a.vias[0]), std_of(parsed(c.text).vias[0])) << c.name;
  }
}

// SIP has no response to an ACK, so one that matches nothing must end in silence, with or without
// a To tag, where a BYE would get 481.
TEST_F(dispatch, unmatched_ack_is_dropped) {
  forward(request_text("ACK", "", "z9hG4bKa", "t9"));
  forward(request_text("ACK"));
  EXPECT_TRUE(seen().sent.empty());
}

TEST_F(dispatch, options_answer_lists_methods_types_and_extensions) {
  forward(request_text("OPTIONS"));
  ASSERT_EQ(only_code(), 200);
  const sip_packet& a = seen().sent[0];
  EXPECT_NE(std_of(a.get_header("Allow")).find("INVITE"), std::string::npos);
  EXPECT_NE(std_of(a.get_header("Allow")).find("OPTIONS"), std::string::npos);
  EXPECT_EQ(std_of(a.get_header("Accept")), "application/sdp");
  EXPECT_NE(std_of(a.get_header("Supported")).find("100rel"),
            std::string::npos);
}

TEST_F(dispatch, bad_extension_names_what_is_unsupported) {
  forward(request_text("OPTIONS", "Require: foo, 100rel\r\nRequire: bar\r\n"));
  ASSERT_EQ(only_code(), 420);
  // Both Require headers are merged in order and the supported 100rel is left out: "foo, 100rel"
  // and "bar" give "foo, bar".
  EXPECT_EQ(std_of(seen().sent[0].get_header("Unsupported")), "foo, bar");
  // ACK and CANCEL are never refused for Require (RFC 3261 8.2.2.3).
  install_fake_hooks();
  forward(request_text("ACK", "Require: foo\r\n"));
  EXPECT_TRUE(seen().sent.empty());
}

TEST_F(dispatch, new_invite_without_a_port_gets_503_with_the_md5_tag) {
  std::string text = request_text("INVITE", "", "z9hG4bKinv", "", "call-7");
  forward(text);
  ASSERT_EQ(only_code(), 503);
  EXPECT_EQ(std_of(seen().sent[0].reason), "Service Unavailable");
  EXPECT_EQ(std_of(seen().sent[0].get_header("Retry-After")), "5");
  // The tag is the first 10 hex digits of the MD5 of the address, a space and the Call-ID. It
  // depends on nothing random, so a later request without a To tag leads to the same value.
  std::string tag =
      std_of(md5_hex(str("sip:pbx@127.0.0.1 call-7"))).substr(0, 10);
  EXPECT_EQ(std_of(seen().sent[0].to.tag()), tag);
  // Ports are keyed by Call-ID, "#" and the local tag, here "call-7#" and the 10 digits. No port
  // was programmed for the allocation, hence the 503.
  EXPECT_TRUE(called("allocate call-7#" + tag));
  // Its CANCEL, without a To tag, is looked up under the same key.
  install_fake_hooks();
  // Port 12 is registered under the key the INVITE would have had; the CANCEL must arrive at the
  // same key by computing the tag again. The port then handles it, so dispatch sends no 481.
  seen().port_key = "call-7#" + tag;
  seen().port_found = 12;
  forward(request_text("CANCEL", "", "z9hG4bKinv", "", "call-7"));
  EXPECT_TRUE(called("request 12 CANCEL"));
  EXPECT_TRUE(seen().sent.empty());
}

TEST_F(dispatch, new_invite_gets_a_port_set_up_with_trunk_and_proxy) {
  seen().port_allocated = 3;
  seen().trunk = "trunk1";
  // The Via names another host than the UDP source: an outbound proxy.
  std::string text = request_text("INVITE");
  sip_packet m = parsed(text);
  m.vias[0] = "SIP/2.0/UDP 192.0.2.1:5099;branch=z9hG4bKx";
  travel_forward(m);
  EXPECT_TRUE(called("setup 3 trunk1 sip:127.0.0.1:40001;transport=udp"));
  EXPECT_TRUE(called("request 3 INVITE"));
  EXPECT_FALSE(called("free 3"));
  // A Via that matches the source gives no proxy.
  install_fake_hooks();
  seen().port_allocated = 4;
  forward(request_text("INVITE", "", "z9hG4bKy", "", "c2"));
  // The two spaces at the end count: both the trunk and the proxy after the port number are empty.
  EXPECT_TRUE(called("setup 4  "));
}

TEST_F(dispatch, port_is_freed_only_when_it_asks) {
  // In a request from the far end the local tag is the To tag, so "lt1" below completes the key
  // "c1@test#lt1".
  seen().port_key = "c1@test#lt1";
  seen().port_found = 5;
  forward(request_text("BYE", "", "z9hG4bKbye", "lt1"));
  EXPECT_TRUE(called("request 5 BYE"));
  EXPECT_FALSE(called("free 5"));  // the BYE still waits for its answer
  // From here the port reports that it is done, and the next request handed to it, the ACK, leads
  // to the release.
  seen().release = true;
  forward(request_text("ACK", "", "z9hG4bKack", "lt1"));
  EXPECT_TRUE(called("free 5"));
}

TEST_F(dispatch, invite_limits_refuse_with_503_and_retry_after) {
  set_setting_raw(67, "3");  // max_udp_invite
  for (int i = 0; i < 4; ++i)
    forward(request_text("INVITE", "", "z9hG4bKf" + std::to_string(i), "",
                         "flood" + std::to_string(i)));
  // Each INVITE has its own Call-ID and so counts as a new call. With a limit of 3, indexes 0 to 2
  // are admitted and fail for want of a port, and index 3 is over the limit; the code is 503
  // either way.
  ASSERT_EQ(seen().sent.size(), 4u);
  EXPECT_EQ(seen().sent[2].code, 503);  // admitted, no port free
  EXPECT_EQ(seen().sent[3].code, 503);
  EXPECT_EQ(std_of(seen().sent[3].get_header("Retry-After")), "5");
  // Over TCP the flood limit does not count.
  install_fake_hooks();
  sip_packet tcp = parsed(request_text("INVITE", "", "z9hG4bKt", "", "t1"));
  tcp.transport = 2;
  travel_forward(tcp);
  // With no port programmed a 503 would say nothing about the limit; the attempt to allocate shows
  // that the INVITE got past it.
  EXPECT_TRUE(
      called("allocate t1#" +
             std_of(md5_hex(str("sip:pbx@127.0.0.1 t1"))).substr(0, 10)));
  // CPU above the limit: 503, one "CPU Limit" e-mail and one log line with
  // the load and the limit a minute.
  set_setting_raw(67, "10");
  // The raised limit and the reset keep the flood check out of this part, so that the load
  // decides.
  dispatch_reset();
  install_fake_hooks();
  seen().cpu = 90;
  log_reset_state();
  // The log must be up, at a high level and with the SIP category on, or the expected line could
  // be filtered out.
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  forward(request_text("INVITE", "", "z9hG4bKc1", "", "cpu1"));
  forward(request_text("INVITE", "", "z9hG4bKc2", "", "cpu2"));
  int lines = 0;
  // The entries are shared, so the lock is held while they are walked.
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (std_of(e.text) ==
        "Processor load 90% above the limit of 75%: new call refused")
      ++lines;
  log_mutex.unlock();
  log_reset_state();
  // Two calls were refused within the same minute: each gets its own 503, but the log line and the
  // e-mail appear once.
  EXPECT_EQ(lines, 1);
  ASSERT_EQ(seen().sent.size(), 2u);
  EXPECT_EQ(seen().sent[0].code, 503);
  EXPECT_EQ(seen().sent[1].code, 503);
  int emails = 0;
  for (const std::string& c : seen().calls)
    if (c == "email email_cpu_limit|CPU Limit") ++emails;
  EXPECT_EQ(emails, 1);
}

// Replaces the 16 characters of "Max-Forwards: 70". The text must contain exactly that header,
// otherwise find returns npos and replace throws std::out_of_range.
std::string max_forwards_zero(std::string text) {
  text.replace(text.find("Max-Forwards: 70"), 16, "Max-Forwards: 0");
  return text;
}

TEST_F(dispatch, max_forwards_zero_on_a_new_invite_gets_483) {
  // A port is available, so the refusal can only come from the hop count, and the port must not
  // see the INVITE.
  seen().port_allocated = 1;
  forward(max_forwards_zero(request_text("INVITE")));
  EXPECT_EQ(only_code(), 483);
  EXPECT_EQ(std_of(seen().sent[0].reason), "Too Many Hops");
  EXPECT_FALSE(called("request 1 INVITE"));
  // OPTIONS is answered by the system itself, whatever Max-Forwards says.
  install_fake_hooks();
  forward(max_forwards_zero(request_text("OPTIONS")));
  EXPECT_EQ(only_code(), 200);
  // With loop_detection off the INVITE is taken.
  install_fake_hooks();
  seen().port_allocated = 1;
  set_setting_raw(130, "false");
  forward(max_forwards_zero(request_text("INVITE", "", "z9hG4bKl", "", "l2")));
  EXPECT_TRUE(called("request 1 INVITE"));
  set_setting_raw(130, "true");
}

// Over the backlog limit, new INVITEs and REGISTERs of no binding get 503
// with Retry-After before any hand-over; what belongs to work under way
// passes; one log line says so.
TEST_F(dispatch, overload_refuses_new_work_only) {
  // Static, so that the lambdas below can read it without a capture while the loop changes it.
  static int backlog = 0;
  dispatch_hooks.application_backlog = [] { return backlog; };
  dispatch_hooks.registration_exists = [](const str& call_id) {
    return call_id == "bound@test";
  };
  log_reset_state();
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  struct overload_case {
    const char* name;
    std::string text;
    bool refused;
  } cases[] = {
      {"new INVITE", request_text("INVITE"), true},
      {"new REGISTER",
       request_text("REGISTER", "Contact: <sip:a@127.0.0.1>\r\n"), true},
      {"REGISTER of a binding",
       request_text("REGISTER", "Contact: <sip:a@127.0.0.1>\r\n", "z9hG4bKr2",
                    "", "bound@test"),
       false},
      {"re-INVITE", request_text("INVITE", "", "z9hG4bKre", "lt1"), false},
      {"BYE", request_text("BYE", "", "z9hG4bKbye", "lt1"), false},
      {"OPTIONS", request_text("OPTIONS"), false},
  };
  // The limit itself is still accepted; refusal starts one above it. Both sides of the boundary
  // run through all cases.
  for (int level : {overload_backlog_limit, overload_backlog_limit + 1}) {
    backlog = level;
    for (const overload_case& c : cases) {
      install_fake_hooks();
      // Set again in each round, because install_fake_hooks has just put its own entries into the
      // table.
      dispatch_hooks.application_backlog = [] { return backlog; };
      dispatch_hooks.registration_exists = [](const str& call_id) {
        return call_id == "bound@test";
      };
      sip_packet m = parsed(c.text);
      // Calls the check on its own, without travel_forward. A false result must leave no answer
      // behind, since the request is then still to be processed.
      bool refused = refused_for_overload(m);
      EXPECT_EQ(refused, c.refused && level > overload_backlog_limit)
          << c.name << " " << level;
      if (!refused) {
        EXPECT_TRUE(seen().sent.empty()) << c.name;
        continue;
      }
      ASSERT_EQ(only_code(), 503) << c.name;
      EXPECT_EQ(std_of(seen().sent[0].get_header("Retry-After")), "5");
      EXPECT_TRUE(seen().calls.empty()) << c.name;
    }
  }
  int lines = 0;
  for (const log_entry& e : log_entries)
    if (std_of(e.text).find("Overload: 2001 messages wait") == 0) ++lines;
  // The limit is 2000, so the level one above it logs 2001. Two cases are refused at that level,
  // yet one line is written.
  EXPECT_EQ(lines, 1);
}

TEST_F(dispatch, register_with_one_contact_reaches_the_registrar) {
  forward(request_text("REGISTER", "Contact: <sip:a@127.0.0.1:40001>\r\n"));
  EXPECT_TRUE(called("register udp:127.0.0.1:40001 c1@test"));
  EXPECT_TRUE(seen().sent.empty());
  // Contact "*" with Expires 0 removes every binding.
  install_fake_hooks();
  forward(request_text("REGISTER", "Contact: *\r\nExpires: 0\r\n"));
  EXPECT_TRUE(called("remove_all"));
  // Without a registrar the REGISTER is refused, not faked.
  install_fake_hooks();
  // A default-constructed table holds the neutral entries; taking just this one leaves the other
  // recording hooks in place.
  dispatch_hooks.receive_register = dispatch_hook_table().receive_register;
  forward(request_text("REGISTER", "Contact: <sip:a@127.0.0.1>\r\n"));
  EXPECT_EQ(only_code(), 501);
}

TEST_F(dispatch, plug_and_play_subscribe_follows_sip_mcast_net) {
  std::string text = request_text("SUBSCRIBE",
                                  "Event: UA-Profile ; profile-type=device\r\n"
                                  "Contact: <sip:a@127.0.0.1>\r\n");
  forward(text);
  EXPECT_TRUE(called("pnp UA-Profile ; profile-type=device"));
  EXPECT_FALSE(called("register udp:127.0.0.1:40001 c1@test"));
  install_fake_hooks();
  set_setting_raw(128, "false");
  forward(text);
  EXPECT_FALSE(called("pnp UA-Profile ; profile-type=device"));
  // With setting 128 off the SUBSCRIBE takes the registrar's path. The Contact has no port, so the
  // 40001 recorded here is that of the packet's source.
  EXPECT_TRUE(called("register udp:127.0.0.1:40001 c1@test"));
  set_setting_raw(128, "true");
}

TEST_F(dispatch, requests_of_a_binding_go_to_tapi) {
  seen().registration = true;
  forward(request_text("NOTIFY", "Event: x-tapi\r\n"));
  EXPECT_TRUE(called("tapi"));
  // A NOTIFY of a known binding that the TAPI hook does not handle gets code 500 with the reason
  // "Not Implemented", unlike the 404 for a NOTIFY of no binding. Once handled, dispatch sends
  // nothing.
  EXPECT_EQ(only_code(), 500);
  EXPECT_EQ(std_of(seen().sent[0].reason), "Not Implemented");
  install_fake_hooks();
  seen().registration = true;
  seen().tapi_handled = true;
  forward(request_text("NOTIFY", "Event: x-tapi\r\n"));
  EXPECT_TRUE(seen().sent.empty());
}

TEST_F(dispatch, publish_and_message_go_to_their_handlers) {
  forward(request_text("PUBLISH", "Event: presence\r\n"));
  EXPECT_TRUE(called("publish"));
  install_fake_hooks();
  forward(request_text("MESSAGE",
                       "Content-Type: text/plain\r\nSubject: hello\r\n",
                       "z9hG4bKm1", "", "m1", "hi"));
  // The hook receives content type, body and subject in this order, and the sender gets a 200.
  EXPECT_TRUE(called("soap_message text/plain|hi|hello|reg1"));
  EXPECT_EQ(only_code(), 200);
  // The compact Subject "s" counts as well.
  install_fake_hooks();
  forward(request_text("MESSAGE", "Content-Type: text/plain\r\ns: short\r\n",
                       "z9hG4bKm2", "", "m2", "x"));
  EXPECT_TRUE(called("soap_message text/plain|x|short|reg1"));
  // A trunk that challenges keeps the request.
  install_fake_hooks();
  seen().trunk = "t1";
  seen().challenge = true;
  forward(request_text("MESSAGE", "Content-Type: text/plain\r\n", "z9hG4bKm3",
                       "", "m3", "x"));
  EXPECT_TRUE(called("challenge t1"));
  EXPECT_TRUE(seen().sent.empty());
  // An authenticated x-pbx-config message passes.
  install_fake_hooks();
  sip_packet m =
      parsed(request_text("MESSAGE", "Content-Type: x-pbx-config\r\n",
                          "z9hG4bKm4", "", "m4", "<c/>"));
  // The same kind of message without this flag gets 403.
  m.authenticated = true;
  travel_forward(m);
  EXPECT_EQ(only_code(), 200);
}

TEST_F(dispatch, transport_authentication_marks_tls_requests_only) {
  dispatch_hooks.authenticated_by_transport = [](const sip_packet&) {
    return true;
  };
  // The neutral entry answers 501, which makes it visible that the message passed the
  // authentication check and reached the hand-over.
  dispatch_hooks.soap_message = dispatch_hook_table().soap_message;
  sip_packet m =
      parsed(request_text("MESSAGE", "Content-Type: x-pbx-config\r\n"));
  // Transport 3 is TLS. The hook says yes to every packet, so the second half, sent over UDP,
  // shows that its word counts for TLS alone.
  m.transport = 3;
  travel_forward(m);
  EXPECT_EQ(log_level_of("Packet authenticated by transport layer"), 8);
  EXPECT_EQ(only_code(), 501);  // passed the 403; no bus to take it
  install_fake_hooks();
  dispatch_hooks.authenticated_by_transport = [](const sip_packet&) {
    return true;
  };
  forward(request_text("MESSAGE", "Content-Type: x-pbx-config\r\n"));
  EXPECT_EQ(only_code(), 403);
}

TEST_F(dispatch, responses_go_to_trunks_and_call_ports) {
  sip_packet trying = parsed(response_text(100, "INVITE"));
  travel_backward(trying);
  EXPECT_TRUE(seen().calls.empty());
  // A REGISTER response that a trunk takes goes nowhere else.
  seen().trunk_takes = true;
  // In a response the local tag is the From tag. Port 9 would match the REGISTER response too, so
  // its absence from the calls shows that the trunk is asked first.
  seen().port_key = "c1@test#ft1";
  seen().port_found = 9;
  sip_packet reg = parsed(response_text(200, "REGISTER"));
  travel_backward(reg);
  EXPECT_TRUE(called("trunk_response"));
  EXPECT_FALSE(called("response 9 200"));
  // Others go to the port of Call-ID and From tag.
  sip_packet ringing = parsed(response_text(180, "INVITE"));
  travel_backward(ringing);
  // trunk_takes is still set, yet the INVITE response reaches the port: the trunk's claim does not
  // hold back responses to calls.
  EXPECT_TRUE(called("response 9 180"));
  // A made-up 408 too.
  sip_packet timeout = parsed(response_text(408, "INVITE"));
  // The flag marks a final response produced locally after a time-out; the port must get it just
  // like a received one.
  timeout.made_up = true;
  travel_backward(timeout);
  EXPECT_TRUE(called("response 9 408"));
}

// A fresh table, only its sending captured: every entry has its neutral
// stand-in, and none of them passes for the work of a missing library.
TEST_F(dispatch, neutral_entries_refuse_rather_than_pretend) {
  dispatch_hook_table fresh;
  // The sending hook is carried over before the table is replaced, as the answers could not be
  // observed otherwise.
  fresh.send_packet = dispatch_hooks.send_packet;
  dispatch_hooks = fresh;
  const answer_case cases[] = {
      {"REGISTER", request_text("REGISTER", "Contact: <sip:a@127.0.0.1>\r\n"),
       501, "Not Implemented"},
      {"REGISTER *", request_text("REGISTER", "Contact: *\r\nExpires: 0\r\n"),
       501, "Not Implemented"},
      {"PUBLISH", request_text("PUBLISH", "Event: presence\r\n"), 501,
       "Not Implemented"},
      {"MESSAGE", request_text("MESSAGE", "Content-Type: text/plain\r\n"), 501,
       "Not Implemented"},
      {"new INVITE", request_text("INVITE"), 503, "Service Unavailable"},
      {"NOTIFY", request_text("NOTIFY", "Event: dialog\r\n"), 404,
       "Not Available"},
  };
  for (const answer_case& c : cases) {
    // Clears only the record. install_fake_hooks would put the recording entries back over the
    // fresh table.
    hooks_seen() = hook_record();
    forward(c.text);
    ASSERT_EQ(seen().sent.size(), 1u) << c.name;
    EXPECT_EQ(seen().sent[0].code, c.code) << c.name;
    EXPECT_EQ(std_of(seen().sent[0].reason), c.reason) << c.name;
  }
  // A response of no leg is dropped; nothing is sent for it.
  hooks_seen() = hook_record();
  // A final response that neither a trunk nor a port claims must end here, because SIP never
  // answers a response.
  sip_packet response = parsed(
      "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKr\r\n"
      "From: <sip:a@127.0.0.1>;tag=f\r\nTo: <sip:b@127.0.0.1>;tag=t\r\n"
      "Call-ID: r1\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n");
  travel_backward(response);
  EXPECT_TRUE(seen().sent.empty());
}

}  // namespace
