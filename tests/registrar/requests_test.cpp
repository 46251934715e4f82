// Requests to registered devices: dialog identifiers and Subscription-State
// of NOTIFYs, loose and strict route sets, flows, messages with extra
// headers; the binding a request came from; TAPI client requests.
#include "registrar/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/in_dialog_messages.h"
#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "registrar/bindings.h"
#include "sip/sip_packet.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/dispatch_hooks.h"

namespace {

// Copies by length and not up to a zero byte, and gives the std::string that the comparisons and
// searches below work on.
std::string s(const str& t) { return std::string(t.data(), t.length()); }

// Copies of the packets the core wanted to send. A test with several steps clears this between
// them, so that the size tells how many packets the last step sent.
std::vector<sip_packet> sent;
void capture(sip_packet& p) { sent.push_back(p); }

ip_port at(const char* address, int port) {
  ip_port p;
  p.address = ip_from_text(address);
  p.port = port;
  return p;
}

// The whole line must match, not a part of it, so the expected texts below include the names and
// addresses that the core fills in.
bool logged(const std::string& text) {
  for (const log_entry& e : log_entries)
    if (s(e.text) == text) return true;
  return false;
}

// The bindings here are not registered through a REGISTER but written straight into the tables by
// binding(), so each test starts from exactly the state it is about. The send hook is the one hook
// that is replaced, and the lock is held for the whole test body.
class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    dialog_cseqs.clear();
    ctrl_queue.clear();
    sent.clear();
    saved = dispatch_hooks;
    dispatch_hooks.send_packet = capture;
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_category(log_sip, true);
    set_log_category(log_general, true);
    srv_run_mutex.lock();
  }
  void TearDown() override {
    srv_run_mutex.unlock();
    dispatch_hooks = saved;
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    dialog_cseqs.clear();
    ctrl_queue_timeout.clear();
    ctrl_queue.clear();
    log_reset_state();
  }
  // A binding of 101 at 10.0.0.5:5060 over UDP.
  reg_in& binding(const char* call_id, const char* event = "",
                  const char* user = "101",
                  const ip_port& source = at("10.0.0.5", 5060)) {
    // Creates the entry or takes the existing one. A second call with the same Call-ID sets the
    // fields below again but leaves the others, such as flow or answered, as they are.
    reg_in& b = reg_ins[str(call_id)];
    b.call_id = call_id;
    b.event = event;
    std::string from = std::string("<sip:") + user + "@pbx.local>;tag=dev";
    // From belongs to the device, with the tag dev, and To to the core, with the tag reg. A
    // request to the device turns them round, so the tests expect reg in its From and, within the
    // dialog, dev in its To.
    b.from = name_addr(str(from.c_str()));
    b.to = name_addr(str("<sip:101@pbx.local>;tag=reg"));
    b.route_set = {name_addr(str("<sip:101@10.0.0.5:5060>"))};
    b.source = source;
    b.transport = 1;
    b.local_socket = "udp:10.0.0.1:5060";
    b.auth.username = "101";
    b.auth.password = "pw";
    // registration_of_request works from indexes and not by a walk through reg_ins, so a binding
    // made by hand has to be entered in them. This comes last, when user, source and Call-ID are
    // set.
    ipadr2regs.emplace(registration_address_key(1, source), str(call_id));
    index_binding(b, true);
    return b;
  }
  dispatch_hook_table saved;
};

// The binding has no event package, so its dialog cannot carry the NOTIFY. The message gets a
// Call-ID of its own, eight characters and @pbx, an empty To tag and a Subscription-State that is
// already terminated. The second NOTIFY uses the same Call-ID again and not a new one.
TEST_F(Requests, NotifyOfAnotherPackageLeavesTheDialog) {
  reg_in& b = binding("reg1");
  b.send_notify(str("message-summary"),
                str("application/simple-message-summary"),
                str("Messages-Waiting: yes\r\n"));
  b.send_notify(str("message-summary"),
                str("application/simple-message-summary"),
                str("Messages-Waiting: no\r\n"));
  ASSERT_EQ(sent.size(), 2u);
  const sip_packet& n = sent[0];
  EXPECT_EQ(s(n.method), "NOTIFY");
  std::string id = s(n.call_id);
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(id.substr(8), "@pbx");
  EXPECT_EQ(s(sent[1].call_id), id);
  EXPECT_EQ(s(n.get_header("Subscription-State")),
            "terminated;reason=noresource");
  EXPECT_TRUE(n.to.tag().empty());
  EXPECT_EQ(s(n.from.tag()), "reg");
  EXPECT_EQ(s(n.get_header("Event")), "message-summary");
  // The route set has a single entry, the Contact, which becomes the request URI and leaves no
  // Route header over.
  EXPECT_EQ(s(n.request_uri.to_string()), "sip:101@10.0.0.5:5060");
  EXPECT_TRUE(n.routes.empty());
  EXPECT_EQ(s(n.auth_password), "pw");
  EXPECT_EQ(s(n.local_socket), "udp:10.0.0.1:5060");
  ASSERT_EQ(n.bodies().size(), 1u);
  EXPECT_EQ(s(n.contacts[0].get_uri().host()), "{x-pre-adr}");
}

// The time left is that of the 2xx's Expires, not of the binding's
// removal, which comes a margin later.
TEST_F(Requests, NotifyOfTheOwnPackageReportsTheTimeLeft) {
  reg_in& b = binding("sub1", "dialog");
  // Removal and end of subscription are set to different times, 90 and 75 seconds, so that the
  // header shows which of the two was used.
  b.set_removal(rtimestamp::from_s(90));
  b.subscription_end = rtimestamp::now();
  b.subscription_end += rtimestamp::from_s(75);
  b.send_notify(str("dialog"), str("application/dialog-info+xml"), str("<x/>"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].call_id), "sub1");
  EXPECT_EQ(s(sent[0].get_header("Subscription-State")), "active;expires=75");
  EXPECT_EQ(s(sent[0].to.tag()), "dev");
  b.removal.clear();
}

// After a challenge the 200 that accepts the SUBSCRIBE carries a new To
// tag: the NOTIFYs take that tag and count down that 200's Expires.
TEST_F(Requests, NotifyIsInTheDialogOfThe2xx) {
  // The binding starts with the To tag reg and the 200 below carries ok200, so the From tag of the
  // NOTIFY tells whether the core took over the tag of its own answer.
  reg_in& b = binding("sub3", "message-summary");
  b.expires = 120;
  sip_packet subscribe(str("SUBSCRIBE"), b.from,
                       name_addr(str("<sip:101@pbx.local>;tag=ok200")),
                       str("sub3"), str("SUBSCRIBE"));
  subscribe.source = b.source;
  subscribe.transport = 1;
  b.send_register_ok(subscribe, str());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 200);
  int granted = sent[0].expires.to_int();
  b.send_notify(str("message-summary"),
                str("application/simple-message-summary"),
                str("Messages-Waiting: no\r\n"));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(s(sent[1].from.tag()), "ok200");
  str state = sent[1].get_header("Subscription-State");
  // Reads the number after the equals sign, for example 119 from active;expires=119. It may be one
  // second below the granted time, as a second can turn between the two packets, but not above it.
  int left = str(state.substr(state.find(str("=")) + 1)).to_int();
  EXPECT_LE(left, granted) << s(state);
  EXPECT_GE(left, granted - 1) << s(state);
  b.removal.clear();
}

// The first entry decides. With lr the last entry, the Contact, is the request URI and the others
// become routes in their order. Without lr the first entry itself is the request URI, and the
// rest, with the Contact at the end, become the routes; strict_route then tells the sender of the
// packet about it.
TEST_F(Requests, LooseAndStrictRouteSets) {
  struct route_case {
    std::vector<const char*> route_set;
    const char* request_uri;
    std::vector<const char*> routes;
    bool strict;
  } cases[] = {
      {{"<sip:p1.local;lr>", "<sip:p2.local;lr>", "<sip:101@10.0.0.5>"},
       "sip:101@10.0.0.5",
       {"<sip:p1.local;lr>", "<sip:p2.local;lr>"},
       false},
      {{"<sip:p1.local>", "<sip:p2.local;lr>", "<sip:101@10.0.0.5>"},
       "sip:p1.local",
       {"<sip:p2.local;lr>", "<sip:101@10.0.0.5>"},
       true},
  };
  for (const route_case& c : cases) {
    sent.clear();
    reg_in& b = binding("sub2", "presence");
    b.route_set.clear();
    for (const char* r : c.route_set) b.route_set.push_back(name_addr(str(r)));
    b.send_notify(str("presence"), str("application/pidf+xml"), str("<p/>"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(s(sent[0].request_uri.to_string()), c.request_uri);
    ASSERT_EQ(sent[0].routes.size(), c.routes.size());
    for (size_t i = 0; i < c.routes.size(); ++i)
      EXPECT_EQ(s(sent[0].routes[i].to_string()), c.routes[i]);
    EXPECT_EQ(sent[0].strict_route, c.strict);
  }
}

TEST_F(Requests, FlowsGoToTheSourceAndEmptyRouteSetsNowhere) {
  reg_in& b = binding("reg3");
  b.flow = true;
  b.route_set = {name_addr(str("<sip:101@127.0.0.9:5999>"))};
  b.send_message(str("MESSAGE"), str("<sip:101@pbx.local>"),
                 str("<sip:102@pbx.local>"), str("m1@pbx"), str("text/plain"),
                 str("hi"),
                 {{str("Z-Last"), str("z")}, {str("A-First"), str("a")}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].outbound_proxy), "sip:10.0.0.5:5060;transport=udp");
  EXPECT_TRUE(
      logged("Using outbound proxy sip:10.0.0.5:5060;transport=udp "
             "because of flow-label"));
  // The From handed in has no tag, so the core must add one, and it is a number.
  EXPECT_FALSE(sent[0].from.tag().empty());
  EXPECT_TRUE(sent[0].from.tag().is_number());
  ASSERT_GE(sent[0].headers.size(), 2u);
  // The two headers are given in the order Z, A and come out in the order of their names, ahead of
  // the others in the packet.
  EXPECT_EQ(s(sent[0].headers[0].name), "A-First");
  EXPECT_EQ(s(sent[0].headers[1].name), "Z-Last");
  sent.clear();
  // Without a route set there is no request URI to send to, so the NOTIFY is dropped with a log
  // line.
  b.route_set.clear();
  b.send_notify(str("dialog"), str("t"), str("b"));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(logged("Empty Route set, not sending NOTIFY"));
}

// Address and transport are shared by a and b, so the user in From has to decide. Over another
// transport the same address is another place and matches nothing. As soon as two bindings fit,
// the answer is empty, since a wrong guess would be worse than none.
TEST_F(Requests, WhichRegistrationARequestCameFrom) {
  binding("a", "", "101");
  binding("b", "", "102");
  sip_packet request;
  request.from = name_addr(str("<sip:102@pbx.local>;tag=x"));
  request.source = at("10.0.0.5", 5060);
  request.transport = 1;
  EXPECT_EQ(s(registration_of_request(request)), "b");
  request.transport = 2;
  EXPECT_EQ(s(registration_of_request(request)), "");
  request.transport = 1;
  binding("c", "", "102");  // a second line of 102 on the same device
  EXPECT_EQ(s(registration_of_request(request)), "");
  EXPECT_TRUE(
      logged("Cannot determine from what registration the request was sent"));
}

// Among many bindings of the address, the answer depends only on how many
// of them carry the request's user, as the bindings come, move and go.
TEST_F(Requests, RegistrationOfRequestAmongManyBindings) {
  // The users run from 200 to 2199 and so do not include 102: none of the 2000 bindings may count
  // as a match, however many share the address.
  for (int i = 0; i < 2000; ++i) {
    std::string id = "other-" + std::to_string(i);
    std::string user = std::to_string(200 + i);
    binding(id.c_str(), "", user.c_str());
  }
  sip_packet request;
  request.from = name_addr(str("<sip:102@pbx.local>;tag=x"));
  request.source = at("10.0.0.5", 5060);
  request.transport = 1;
  EXPECT_EQ(s(registration_of_request(request)), "");
  binding("b", "", "102");
  EXPECT_EQ(s(registration_of_request(request)), "b");
  binding("c", "", "102");
  binding("d", "", "102");
  EXPECT_EQ(s(registration_of_request(request)), "");
  // b and d are left, so the answer stays empty; it becomes b again once d has moved to 10.0.0.9.
  // This shows that both removing and moving a binding take it out of the index for the old
  // address.
  remove_registration("c");
  EXPECT_EQ(s(registration_of_request(request)), "");
  sip_packet moved = request;
  moved.source = at("10.0.0.9", 5060);
  move_registration(reg_ins["d"], moved);
  EXPECT_EQ(s(registration_of_request(request)), "b");
  EXPECT_EQ(s(registration_of_request(moved)), "d");
}

// A phone that registered and subscribes from one port is named by its
// REGISTER binding; two REGISTER bindings of the user stay ambiguous.
TEST_F(Requests, RegistrationOfRequestPrefersThePlainBinding) {
  // Two subscriptions alone are ambiguous. A binding without a package that has been answered
  // takes precedence over them, and the one that is not yet answered is passed over; a second
  // answered one makes the result empty again.
  binding("sub-dialog", "dialog", "102");
  binding("sub-mwi", "message-summary", "102");
  sip_packet request;
  request.from = name_addr(str("<sip:102@pbx.local>;tag=x"));
  request.source = at("10.0.0.5", 5060);
  request.transport = 1;
  EXPECT_EQ(s(registration_of_request(request)), "");
  binding("reg", "", "102").answered = true;
  EXPECT_EQ(s(registration_of_request(request)), "reg");
  // A SUBSCRIBE being challenged (no package yet, never answered) does
  // not make it ambiguous.
  binding("challenged", "", "102");
  EXPECT_EQ(s(registration_of_request(request)), "reg");
  binding("reg2", "", "102").answered = true;
  EXPECT_EQ(s(registration_of_request(request)), "");
}

// The bus commands to bindings: SendNotify, SendMessage, SendRefer.
TEST_F(Requests, BusCommandsToBindings) {
  binding("r-b");
  binding("r-a");
  binding("sub", "message-summary").set_removal(rtimestamp::from_s(100));
  soap_send_notify(
      str("<CallID>sub</CallID><Event>message-summary</Event>"
          "<Type>application/simple-message-summary</Type>"
          "<Body>Messages-Waiting: no&#13;</Body>"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].call_id), "sub");
  // The first 15 characters are the state up to the equals sign; the seconds after it depend on
  // the clock and are left out.
  EXPECT_EQ(s(sent[0].get_header("Subscription-State")).substr(0, 15),
            "active;expires=");

  sent.clear();
  soap_send_notify(str("<CallID>gone</CallID><Event>x</Event>"));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(logged("Did not find call-id gone"));

  // IDs in ascending order, once each; unknown ones logged with CallID.
  soap_send_message(
      str("<ID>r-b</ID><ID>nope</ID><ID>r-a</ID><ID>r-b</ID><ID>nix</ID>"
          "<CallID>abcdefgh@pbx</CallID><From>&lt;sip:201@pbx.local&gt;</From>"
          "<To>&lt;sip:101@pbx.local&gt;</To><Method>MESSAGE</Method>"
          "<Type>text/plain</Type><Body>hi</Body>"
          "<OtherHeader name=\"Subject\">s1</OtherHeader>"
          "<OtherHeader name=\"Subject\">s2</OtherHeader>"));
  ASSERT_EQ(sent.size(), 2u);
  for (const sip_packet& m : sent) {
    EXPECT_EQ(s(m.method), "MESSAGE");
    EXPECT_EQ(s(m.call_id), "abcdefgh@pbx");
    EXPECT_EQ(s(m.get_header("Subject")), "s2");
    EXPECT_EQ(s(m.from.get_uri().user()), "201");
    EXPECT_FALSE(m.from.tag().empty());
    EXPECT_EQ(s(m.to.get_uri().user()), "101");
    ASSERT_EQ(m.bodies().size(), 1u);
    EXPECT_EQ(s(m.bodies()[0].text), "hi");
  }
  // (The log folds the second, equal line into a repeat count.)
  EXPECT_TRUE(logged("Send Message: Did not find call-id abcdefgh@pbx"));

  // SendRefer along the named binding; none without Registration.
  sent.clear();
  // The log is emptied so that the check below covers just the next two commands, which must do
  // nothing and also log nothing.
  log_reset_state();
  soap_send_refer(
      str("<CallID>c1@h#t</CallID><URI>u</URI>"
          "<From>&lt;sip:201@pbx.local&gt;</From><To>sip:300@pbx.local</To>"
          "<OutboundProxy></OutboundProxy>"));
  soap_send_refer(str("<CallID>c1</CallID><Registration>gone</Registration>"));
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log_entries.empty());
  soap_send_refer(
      str("<CallID>c1@h#t</CallID><URI>u</URI>"
          "<From>&lt;sip:201@pbx.local&gt;</From><To>sip:300@pbx.local</To>"
          "<OutboundProxy></OutboundProxy><Registration>r-a</Registration>"));
  ASSERT_EQ(sent.size(), 1u);
  const sip_packet& refer = sent[0];
  EXPECT_EQ(s(refer.method), "REFER");
  // The part of the Call-ID from the # on is cut off before sending. To in the bus message becomes
  // the Refer-To target, while the To of the REFER is taken from From in the bus message, user
  // 201; the request URI comes from the route set of r-a.
  EXPECT_EQ(s(refer.call_id), "c1@h");
  EXPECT_EQ(s(refer.get_header("Refer-To")), "sip:300@pbx.local");
  EXPECT_EQ(s(refer.request_uri.to_string()), "sip:101@10.0.0.5:5060");
  EXPECT_EQ(s(refer.to.get_uri().user()), "201");
  EXPECT_EQ(s(refer.contacts[0].get_uri().host()), "{x-pre-adr}");
}

TEST_F(Requests, TapiClientRequests) {
  binding("tapi1", "x-tapi");
  // An INFO inside the dialog of tapi1, with the tags that binding() gives. Content-Length is
  // computed from the body, since the parser needs it to find the body's end.
  auto request = [](const char* type, const char* body, const char* source) {
    std::string text =
        std::string(
            "INFO sip:pbx.local SIP/2.0\r\nVia: SIP/2.0/UDP "
            "10.0.0.5:5060;branch=z9hG4bK7\r\nFrom: <sip:101@pbx.local>;tag=dev"
            "\r\nTo: <sip:101@pbx.local>;tag=reg\r\nCall-ID: tapi1\r\nCSeq: 9 "
            "INFO\r\nContent-Type: ") +
        type + "\r\nContent-Length: " + std::to_string(strlen(body)) +
        "\r\n\r\n" + body;
    sip_packet p;
    EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok);
    p.source = at(source, 5060);
    p.transport = 1;
    return p;
  };
  // handled tells whether the core answers with 200 and claims the request, posted whether the
  // body goes on to the bus. An empty body is answered but not posted. Another content type, or
  // the right Call-ID from another address, is left to others without an answer.
  struct tapi_case {
    const char* type;
    const char* body;
    const char* source;
    bool handled;
    bool posted;
  } cases[] = {
      {"application/x-tapi", "Action: MakeCall\r\nTo: 102\r\n", "10.0.0.5",
       true, true},
      {"application/x-tapi", "", "10.0.0.5", true, false},
      {"text/plain", "Action: Drop\r\n", "10.0.0.5", false, false},
      {"application/x-tapi", "Action: Drop\r\n", "10.0.0.66", false, false},
  };
  for (const tapi_case& c : cases) {
    sent.clear();
    ctrl_queue.clear();
    sip_packet p = request(c.type, c.body, c.source);
    EXPECT_EQ(receive_tapi_notify(p), c.handled) << c.type << c.source;
    EXPECT_EQ(sent.size(), c.handled ? 1u : 0u);
    if (c.handled) EXPECT_EQ(sent[0].code, 200);
    EXPECT_EQ(ctrl_queue.size(), c.posted ? 1u : 0u);
    if (c.posted)
      EXPECT_NE(s(ctrl_queue.front())
                    .find("<qmx:TAPI><Call-ID>tapi1</Call-ID><State>Action: "
                          "MakeCall\r\nTo: 102\r\n</State></qmx:TAPI>"),
                std::string::npos);
  }
  // A request in the dialog of another package is not a TAPI request.
  binding("reg9", "");
  sip_packet other = request("application/x-tapi", "x", "10.0.0.5");
  other.call_id = "reg9";
  EXPECT_FALSE(receive_tapi_notify(other));
}

}  // namespace
