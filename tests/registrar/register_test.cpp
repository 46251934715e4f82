// REGISTER handling in the core, driven as the receive path and the bus
// drive it: requests through dispatch, the application's answers through
// the core's handlers, SIP answers caught at the send hook and bus messages
// read from ctrl_queue.
#include "registrar/register.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/text.h"
#include "bus/password_messages.h"
#include "bus/queues.h"
#include "bus/registration_messages.h"
#include "config/settings.h"
#include "foundation/hash.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/xml.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"
#include "registrar/registrar_hooks.h"
#include "sip/params.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch.h"
#include "transport/dispatch_hooks.h"
#include "transport/via.h"

namespace {

// Packets caught at the send hook, as copies in the order they were sent. The usual way through a
// test is that receive brings a request in, policy supplies the account's password or an empty
// one, and respond gives the application's verdict; the outcome is then read from here, from
// ctrl_queue and from reg_ins. All of these are globals shared by the tests, so the fixture
// empties them around each one. Tests also clear this vector between steps so that sent[0] is the
// answer to the latest step, and a challenge needed after that must be copied out first.
std::vector<sip_packet> sent;
void capture(sip_packet& p) { sent.push_back(p); }

// Keys for set_setting_raw. A test that changes one of these settings does not put it back itself:
// TearDown assigns the defaults again.
constexpr int setting_min_expires = 103;
constexpr int setting_max_expires = 104;
constexpr int setting_nat_tcp = 120;

// The parts of one request. The defaults describe a phone without NAT, since the Via host equals
// source; a test that changes one of the two gets the NAT rules. An empty expires or to_tag leaves
// out the header or the tag altogether. extra must consist of whole header lines, each ended by
// CRLF, because it is pasted directly in front of Content-Length.
struct request_spec {
  std::string call_id = "c1@phone";
  unsigned cseq = 1;
  std::string via = "SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1";
  std::string contact = "<sip:101@10.0.0.5:5060>";
  std::string expires = "3600";
  std::string to_tag;
  std::string extra;
  std::string method = "REGISTER";
  const char* source = "10.0.0.5";
  int port = 5060;
  int transport = 1;
  std::string local_socket = "udp:10.0.0.1:5060";
};

// Builds the request as text and runs it through the real parser. The display name in From holds
// <, & and > on purpose: it has to survive the escaping of the bus messages, which
// DigestRoadFromPolicyToOk checks.
sip_packet make_request(const request_spec& r) {
  std::string text =
      r.method + " sip:pbx.local SIP/2.0\r\nVia: " + r.via +
      "\r\nFrom: \"A <&> B\" <sip:101@pbx.local>;tag=f1\r\n"
      "To: <sip:101@pbx.local>" +
      (r.to_tag.empty() ? "" : ";tag=" + r.to_tag) +
      "\r\nCall-ID: " + r.call_id + "\r\nCSeq: " + std::to_string(r.cseq) +
      " " + r.method + "\r\nContact: " + r.contact + "\r\n" +
      (r.expires.empty() ? "" : "Expires: " + r.expires + "\r\n") + r.extra +
      "Content-Length: 0\r\n\r\n";
  sip_packet p;
  EXPECT_EQ(p.parse(str(text.c_str())), sip_parse_ok);
  // The text cannot say where a packet came from, so source, transport and local socket are set by
  // hand after the parse. They are independent of the Via and Contact, which lets a test make the
  // two disagree.
  p.source.address = ip_from_text(r.source);
  p.source.port = r.port;
  p.transport = r.transport;
  p.local_socket = str(r.local_socket.c_str());
  return p;
}

// The children of the last posted message of that name, decoded.
std::string last_child(const std::string& message, const char* name) {
  for (auto it = ctrl_queue.rbegin(); it != ctrl_queue.rend(); ++it) {
    std::string text = s(*it);
    if (text.find("<qmx:" + message + ">") == std::string::npos) continue;
    std::string open = std::string("<") + name + ">";
    size_t a = text.find(open);
    if (a == std::string::npos) return "(absent)";
    a += open.size();
    size_t b = text.find(std::string("</") + name + ">", a);
    return s(xml_unescape(str(text.substr(a, b - a).c_str())));
  }
  return "(no message)";
}

// Counts queue entries and takes nothing out, so the number covers everything since the test last
// cleared ctrl_queue. Tests that count after a preparation step clear the queue first or include
// the earlier messages in the expected number.
int count_posted(const std::string& message) {
  int n = 0;
  for (const str& t : ctrl_queue)
    if (s(t).find("<qmx:" + message + ">") != std::string::npos) ++n;
  return n;
}

// Gives each test empty binding tables, default settings and a send hook that records. GoogleTest
// runs TearDown even when an ASSERT ended the test early, so the lock is released and the hooks
// are restored in that case too.
class Register : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_assign_defaults();
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    aor2regs.clear();
    dialog_cseqs.clear();
    ctrl_queue.clear();
    sent.clear();
    digest_lockouts_clear();
    // The table is saved before the registrar fills it in, so TearDown restores the state from
    // before the test. capture is assigned after the filling, so that it is the send hook that
    // stands.
    saved_hooks = dispatch_hooks;
    registrar_fill_dispatch_hooks(dispatch_hooks);
    dispatch_hooks.send_packet = capture;
    log_reset_state();
    // The log has to take SIP entries at a high level, because several tests look for exact lines
    // in log_entries.
    log_up = true;
    set_log_level(9);
    set_log_category(log_sip, true);
    // Held from here to TearDown, so the whole test body, with all its calls into the core, runs
    // under this lock.
    srv_run_mutex.lock();
  }
  void TearDown() override {
    srv_run_mutex.unlock();
    dispatch_hooks = saved_hooks;
    reg_ins.clear();
    ipadr2regs.clear();
    ipadr_user2regs.clear();
    ipadr2answered.clear();
    aor2regs.clear();
    dialog_cseqs.clear();
    ctrl_queue_timeout.clear();
    ctrl_queue.clear();
    log_reset_state();
    settings_assign_defaults();
  }
  // The packet is local and gone when this returns. A request that has to wait for the policy
  // therefore lives on in policy_waiting of its binding, and the test refers to it later by
  // Call-ID and CSeq alone.
  void receive(const request_spec& r) {
    sip_packet p = make_request(r);
    via_stamp(p);  // as the receive path does
    travel_forward(p);
  }
  // Plays the application's answer to GetRegisterPolicy. An empty password means that the waiting
  // requests pass without a digest and go up as RegisterRequest at once; any other password gets
  // them challenged. The arguments are pasted in unescaped, so they must not contain markup.
  void policy(const char* call_id, const char* found, const char* password) {
    std::string c = std::string("<CallID>") + call_id + "</CallID><Found>" +
                    found +
                    "</Found><Trusted></Trusted><Realm>pbx.local</"
                    "Realm><Username>101</Username><Password>" +
                    password + "</Password>";
    soap_set_register_policy(str(c.c_str()));
  }
  // Plays the application's verdict on a RegisterRequest. Call-ID and CSeq together pick the
  // waiting request, so cseq must be that of a request that went up and has no answer yet;
  // otherwise nothing is sent.
  void respond(const char* call_id, unsigned cseq, int code, const char* reason,
               int expires) {
    std::string c = std::string("<CallID>") + call_id + "</CallID><CSeq>" +
                    std::to_string(cseq) + "</CSeq><Code>" +
                    std::to_string(code) + "</Code><Explanation>" + reason +
                    "</Explanation><Expires>" + std::to_string(expires) +
                    "</Expires>";
    soap_register_response(str(c.c_str()));
  }
  // A new binding without a password, registered with the granted expiry;
  // returns the To tag of its 200.
  std::string registered(request_spec r, int granted) {
    // The order is fixed: the policy must find the request waiting, and the verdict must find it
    // passed up. The early return stands in for an ASSERT, which GoogleTest does not allow in a
    // function that returns a value, and keeps sent.back() off an empty vector.
    receive(r);
    policy(r.call_id.c_str(), "true", "");
    respond(r.call_id.c_str(), r.cseq, 200, "Ok", granted);
    EXPECT_FALSE(sent.empty());
    if (sent.empty()) return "";
    EXPECT_EQ(sent.back().code, 200);
    return s(sent.back().to.tag());
  }
  dispatch_hook_table saved_hooks;
};

// The value for a missing Contact lies far below every range the tests accept, even the one that
// starts at -1, so an answer without a Contact fails the range check and is not taken for an
// expiry.
int contact_expires(const sip_packet& p) {
  if (p.contacts.empty()) return -1000;
  return p.contacts[0].param("expires").to_int();
}

// Follows one binding through the whole exchange: CSeq 1 and 2 wait for the policy and are both
// challenged, CSeq 3 brings the digest and goes up, and CSeq 4 is a refresh that needs no digest.
TEST_F(Register, DigestRoadFromPolicyToOk) {
  request_spec r;
  receive(r);
  // Nothing is answered before the policy.
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(count_posted("GetRegisterPolicy"), 1);
  EXPECT_EQ(last_child("GetRegisterPolicy", "Transport"), "udp:10.0.0.5:5060");
  EXPECT_EQ(last_child("GetRegisterPolicy", "From"),
            "\"A <&> B\" <sip:101@pbx.local>;tag=f1");
  // A second request of the binding waits as well; the policy is asked once.
  r.cseq = 2;
  receive(r);
  EXPECT_EQ(count_posted("GetRegisterPolicy"), 1);
  // No route set before a request has passed the test.
  EXPECT_EQ(s(reg_ins["c1@phone"].status_line()), "\r\nr=0/n=0/sp=2/rp=0/nc=0");

  policy("c1@phone", "true", "secret");
  // Both waiting requests meet the challenge.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 401);
  // words_from(1) drops the scheme word in front of the parameters, so that param_value sees just
  // the comma-separated list.
  str nonce = param_value(
      sent[1].get_header("WWW-Authenticate").words_from(1, str::lws), "nonce",
      ',');
  ASSERT_EQ(nonce.length(), 32);
  EXPECT_EQ(count_posted("RegisterRequest"), 0);

  r.cseq = 3;
  // Method and URI are part of the hash, so they must be the ones make_request writes in the
  // request line. The last three arguments are empty, in step with the header below, which carries
  // no qop, nc or cnonce.
  str response = http_digest_response(nonce, "101", "pbx.local", "secret",
                                      "REGISTER", "sip:pbx.local", "", "", "");
  r.extra =
      "Authorization: Digest username=\"101\",realm=\"pbx.local\","
      "nonce=\"" +
      s(nonce) + "\",uri=\"sip:pbx.local\",response=\"" + s(response) +
      "\",algorithm=MD5\r\n";
  receive(r);
  // One message after three requests: the two that were answered with 401 have not reached the
  // application.
  EXPECT_EQ(count_posted("RegisterRequest"), 1);
  EXPECT_EQ(last_child("RegisterRequest", "Expires"), "3600");
  EXPECT_EQ(last_child("RegisterRequest", "Contact"),
            "<sip:101@10.0.0.5:5060>");
  EXPECT_EQ(last_child("RegisterRequest", "CSeq"), "3");

  sent.clear();
  // The application grants less than the 3600 seconds asked for, and its figure counts. The
  // binding keeps exactly 120, while the Contact in the answer may differ by up to two seconds.
  respond("c1@phone", 3, 200, "Ok", 120);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 200);
  EXPECT_EQ(s(sent[0].reason), "Ok");
  int e = contact_expires(sent[0]);
  EXPECT_GE(e, 118);
  EXPECT_LE(e, 122);
  EXPECT_FALSE(sent[0].get_header("Date").empty());
  EXPECT_EQ(reg_ins["c1@phone"].expires, 120);

  // The next refresh carries no Date.
  sent.clear();
  r.cseq = 4;
  // Without an Authorization header this refresh still goes up, because Contact and source are
  // those that passed the test. It carries no To tag, so the core leaves the answer to the
  // application.
  r.extra.clear();
  receive(r);
  respond("c1@phone", 4, 200, "Ok", 120);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].get_header("Date").empty());
}

// The answer to the waiting request comes from the policy alone, without a RegisterRequest or a
// verdict, and the password sent along with the refusal is not kept in the binding.
TEST_F(Register, UnknownAccountGetsNotFound) {
  request_spec r;
  receive(r);
  // A capital TRUE counts as not found.
  policy("c1@phone", "TRUE", "secret");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 404);
  EXPECT_EQ(s(sent[0].reason), "Not Found");
  EXPECT_TRUE(reg_ins["c1@phone"].auth.password.empty());
}

// Both bus answers may arrive after their binding has gone. They must then neither send anything
// nor stop the core.
TEST_F(Register, PolicyForAGoneBindingIsOnlyLogged) {
  policy("nobody", "true", "");
  respond("nobody", 1, 200, "Ok", 60);
  EXPECT_TRUE(sent.empty());
  bool logged = false;
  for (const log_entry& e : log_entries)
    if (s(e.text) == "SetRegisterPolicy: Call-ID not found") logged = true;
  EXPECT_TRUE(logged);
}

// Checks which expiry is passed up to the application. The request asks for 3600 each time. A Via
// host other than the source, or rport in the Via, brings it down to 30, and TCP brings it to 180.
// An expires=0 in the Contact wins over the header and stays 0, since raising it would turn a
// removal into a registration. Supported: outbound keeps 3600 even though the Via host differs.
TEST_F(Register, ExpiryAndFlowRules) {
  struct flow_case {
    const char* name;
    request_spec r;
    const char* expected;
  };
  std::vector<flow_case> cases;
  {
    request_spec r;  // no NAT
    cases.push_back({"plain", r, "3600"});
  }
  {
    request_spec r;
    r.via = "SIP/2.0/UDP 192.168.1.9:5060;branch=z9hG4bK1";  // NAT
    cases.push_back({"via host differs", r, "30"});
    r.contact = "<sip:101@192.168.1.9>;expires=0";
    cases.push_back({"removal keeps 0", r, "0"});
  }
  {
    request_spec r;
    r.via = "SIP/2.0/UDP 10.0.0.5:5060;rport;branch=z9hG4bK1";
    cases.push_back({"rport", r, "30"});
  }
  {
    request_spec r;
    r.via = "SIP/2.0/TCP 10.0.0.5:5060;branch=z9hG4bK1";
    r.transport = 2;
    cases.push_back({"tcp", r, "180"});
  }
  {
    request_spec r;
    r.via = "SIP/2.0/UDP 192.168.1.9:5060;branch=z9hG4bK1";
    r.extra = "Supported: path, outbound\r\n";
    cases.push_back({"outbound keeps", r, "3600"});
  }
  int n = 0;
  for (flow_case& c : cases) {
    // Clearing the queue makes sure that last_child sees this case's message. The fresh Call-ID
    // makes a new binding, which asks for the policy again, so the policy call below has a request
    // to release.
    ctrl_queue.clear();
    c.r.call_id = "flow" + std::to_string(n++);
    receive(c.r);
    policy(c.r.call_id.c_str(), "true", "");
    EXPECT_EQ(last_child("RegisterRequest", "Expires"), c.expected) << c.name;
  }
  // With nat_tcp not a number TCP is a flow only with reg-id.
  set_setting_raw(setting_nat_tcp, "off");
  request_spec t;
  t.via = "SIP/2.0/TCP 10.0.0.5:5060;branch=z9hG4bK1";
  t.transport = 2;
  t.call_id = "tcp-plain";
  receive(t);
  policy("tcp-plain", "true", "");
  EXPECT_FALSE(reg_ins["tcp-plain"].flow);
  t.call_id = "tcp-regid";
  t.contact = "<sip:101@10.0.0.5;transport=tcp>;reg-id=1";
  receive(t);
  policy("tcp-regid", "true", "");
  EXPECT_TRUE(reg_ins["tcp-regid"].flow);
}

// Support for outbound in the request has two effects: the binding becomes a flow, and the 200 has
// to name the extension in Require.
TEST_F(Register, OutboundGetsRequireInItsOk) {
  request_spec r;
  r.extra = "Supported: outbound\r\n";
  registered(r, 120);
  EXPECT_EQ(s(sent.back().get_header("Require")), "outbound");
  EXPECT_TRUE(reg_ins["c1@phone"].flow);
}

// An unchanged refresh spares the application the work: the core sends the 200 itself and posts an
// RRU in place of a RegisterRequest. This needs the To tag of the earlier 200 and the same Contact
// with its parameters.
TEST_F(Register, UnchangedRefreshIsAnsweredInTheCore) {
  request_spec r;
  r.contact = "<sip:101@10.0.0.5:5060>;expires=3600";
  r.to_tag = "";
  std::string tag = registered(r, 360);
  ASSERT_FALSE(tag.empty());
  ctrl_queue.clear();
  sent.clear();
  // The same request with the tag of the 200 and another Expires header.
  r.to_tag = tag;
  r.cseq = 2;
  // The Expires header may change without making the refresh a changed one here, because the
  // Contact has its own expires=3600 and that one counts. The RRU therefore reports 3600 and not
  // 1800.
  r.expires = "1800";
  receive(r);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(count_posted("RegisterRequest"), 0);
  EXPECT_EQ(count_posted("RRU"), 1);
  EXPECT_EQ(last_child("RRU", "Expires"), "3600");
  // Clamped to max_expires.
  int e = contact_expires(sent[0]);
  EXPECT_GE(e, 358);
  EXPECT_LE(e, 362);

  // Without the To tag it always goes up.
  sent.clear();
  r.to_tag = "";
  r.cseq = 3;
  receive(r);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(count_posted("RegisterRequest"), 1);

  // A changed Contact expires parameter is a change too.
  respond("c1@phone", 3, 200, "Ok", 360);
  std::string tag3 = s(sent.back().to.tag());
  sent.clear();
  r.to_tag = tag3;
  r.cseq = 4;
  r.contact = "<sip:101@10.0.0.5:5060>;expires=600";
  receive(r);
  EXPECT_TRUE(sent.empty());
  // The queue was last cleared before CSeq 2, so the two messages are those of CSeq 3, which had
  // no To tag, and CSeq 4, which changed the Contact parameter from 3600 to 600.
  EXPECT_EQ(count_posted("RegisterRequest"), 2);
}

// With limits of 0 and 10 a wish for 1 second stays 1 and a wish for 3600 becomes 10. The binding
// must hold these figures exactly; the Contact in the answer gets two seconds either way, which is
// why the lowest accepted value is -1. Both refreshes are answered in the core although the
// Expires header changes, since the Contact stays the same.
TEST_F(Register, RefreshClampsToTheLoadedLimits) {
  set_setting_raw(setting_min_expires, "0");
  set_setting_raw(setting_max_expires, "10");
  request_spec r;
  std::string tag = registered(r, 10);
  r.to_tag = tag;
  struct clamp_case {
    const char* expires;
    int low, high;
  } cases[] = {{"1", -1, 3}, {"3600", 8, 12}};
  unsigned cseq = 2;
  for (const clamp_case& c : cases) {
    sent.clear();
    r.cseq = cseq++;
    r.expires = c.expires;
    receive(r);
    ASSERT_EQ(sent.size(), 1u) << c.expires;
    EXPECT_EQ(reg_ins["c1@phone"].expires,
              std::string(c.expires) == "1" ? 1 : 10);
    int e = contact_expires(sent[0]);
    EXPECT_GE(e, c.low);
    EXPECT_LE(e, c.high);
  }
}

// Code and reason of a refusal go to the phone as the application gave them, and the 403 for too
// many registrations also gets a Retry-After of 3600. A success other than 200 is evened out: 202
// Accepted leaves as 200 Ok.
TEST_F(Register, ApplicationVerdicts) {
  struct verdict_case {
    int code;
    const char* reason;
    int expect_code;
    const char* expect_reason;
    bool retry_after;
  } cases[] = {
      {403, "Too many registrations", 403, "Too many registrations", true},
      {503, "Busy", 503, "Busy", false},
      {202, "Accepted", 200, "Ok", false},
  };
  int n = 0;
  for (const verdict_case& c : cases) {
    request_spec r;
    r.call_id = "v" + std::to_string(n++);
    receive(r);
    policy(r.call_id.c_str(), "true", "");
    // sent is cleared after the policy step, so that the single packet expected below can come
    // from the verdict alone.
    sent.clear();
    respond(r.call_id.c_str(), 1, c.code, c.reason, 60);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.expect_code);
    EXPECT_EQ(s(sent[0].reason), c.expect_reason);
    EXPECT_EQ(s(sent[0].get_header("Retry-After")),
              c.retry_after ? "3600" : "");
    // A second answer for the same CSeq finds nothing.
    sent.clear();
    respond(r.call_id.c_str(), 1, 200, "Ok", 60);
    EXPECT_TRUE(sent.empty());
  }
}

// A removal with a valid To tag and an unchanged Contact would otherwise qualify for an answer in
// the core, but the application has to learn of it. Its 200 lists no Contact, as no binding is
// left to report.
TEST_F(Register, UnregistrationHasNoContact) {
  request_spec r;
  std::string tag = registered(r, 60);
  sent.clear();
  r.cseq = 2;
  r.to_tag = tag;
  r.expires = "0";
  receive(r);
  EXPECT_TRUE(sent.empty());  // removals always go up
  EXPECT_EQ(last_child("RegisterRequest", "Expires"), "0");
  respond("c1@phone", 2, 200, "Ok", 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].contacts.empty());
}

// Makes the Authorization header that answers a given 401. The account, method and URI are fixed
// to those of make_request, so the password alone decides whether the answer is right.
std::string authorization(const sip_packet& challenge, const char* password) {
  str nonce = param_value(
      challenge.get_header("WWW-Authenticate").words_from(1, str::lws), "nonce",
      ',');
  str response = http_digest_response(nonce, "101", "pbx.local", password,
                                      "REGISTER", "sip:pbx.local", "", "", "");
  return "Authorization: Digest username=\"101\",realm=\"pbx.local\","
         "nonce=\"" +
         s(nonce) + "\",uri=\"sip:pbx.local\",response=\"" + s(response) +
         "\"\r\n";
}

// A request with the right Call-ID and even the right To tag must not take over a binding from
// another place without a correct digest. The test sends first a wrong and then a right answer
// from the new address, and compares the binding with its earlier state after each.
TEST_F(Register, ChangedSourceIsChallengedEvenInsideTheCountdown) {
  request_spec r;
  receive(r);
  policy("c1@phone", "true", "secret");
  r.cseq = 2;
  r.extra = authorization(sent[0], "secret");
  receive(r);
  respond("c1@phone", 2, 200, "Ok", 60);
  ASSERT_EQ(sent.back().code, 200);
  std::string tag = s(sent.back().to.tag());
  reg_in& b = reg_ins.at(str("c1@phone"));
  // Noted so that the refused request can be shown not to have renewed the binding. The later
  // comparison allows one second, since the timer goes on running during the test.
  int removal_before = b.removal.remaining_s();
  // Another device with the same Call-ID, another Contact and socket, and a
  // wrong answer: challenged, and the binding stays with the device.
  sent.clear();
  ctrl_queue.clear();
  request_spec other = r;
  other.cseq = 3;
  other.to_tag = tag;
  other.source = "10.0.0.66";
  other.via = "SIP/2.0/UDP 10.0.0.66:5060;branch=z9hG4bK9";
  other.contact = "<sip:101@10.0.0.66:5060>";
  other.local_socket = "udp:10.0.0.2:5060";
  other.extra = "Authorization: Digest username=\"101\",response=\"guess\"\r\n";
  receive(other);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 401);
  EXPECT_EQ(count_posted("RegisterRequest"), 0);
  EXPECT_EQ(count_posted("AdminEmail"), 0);
  EXPECT_EQ(s(ip_port_to_text(b.source)), "10.0.0.5:5060");
  EXPECT_EQ(b.transport, 1);
  ASSERT_EQ(b.route_set.size(), 1u);
  EXPECT_EQ(s(b.route_set[0].to_string()), "<sip:101@10.0.0.5:5060>");
  EXPECT_EQ(s(b.local_socket), "udp:10.0.0.1:5060");
  EXPECT_NEAR(b.removal.remaining_s(), removal_before, 1);
  // The address index must follow the binding: one entry under the old address after the refusal,
  // and again one, under the new address, after the move. A leftover entry would show up in the
  // size.
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->first), "udp:10.0.0.5:5060");
  // The right answer from the new place moves the binding, with a notice
  // that carries no credentials.
  sip_packet challenge = sent[0];
  sent.clear();
  other.cseq = 4;
  other.extra = authorization(challenge, "secret");
  receive(other);
  EXPECT_EQ(count_posted("RegisterRequest"), 1);
  EXPECT_EQ(s(ip_port_to_text(b.source)), "10.0.0.66:5060");
  EXPECT_EQ(s(b.route_set[0].to_string()), "<sip:101@10.0.0.66:5060>");
  EXPECT_EQ(s(b.local_socket), "udp:10.0.0.2:5060");
  ASSERT_EQ(ipadr2regs.size(), 1u);
  EXPECT_EQ(s(ipadr2regs.begin()->first), "udp:10.0.0.66:5060");
  ASSERT_EQ(count_posted("AdminEmail"), 1);
  // Looks through every queued message and not just the notice, so a digest response that slipped
  // into the RegisterRequest would fail here too.
  for (const str& t : ctrl_queue)
    EXPECT_EQ(s(t).find("response="), std::string::npos);
  respond("c1@phone", 4, 200, "Ok", 60);
  ASSERT_EQ(sent.back().code, 200);
  // The same from the device's own source with only another Contact.
  sent.clear();
  other.cseq = 5;
  other.extra.clear();
  other.source = "10.0.0.5";
  other.via = r.via;
  other.contact = r.contact;
  receive(other);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 401);
}

// Sends 400 refreshes without credentials and notes how many were accepted before each challenge.
// The challenged refresh is not part of the count, so 95 accepted ones mean that the 96th met the
// test, and 158 that the 159th did.
TEST_F(Register, RefreshesMeetTheDigestTestAgainEvery96To159) {
  request_spec r;
  receive(r);
  policy("c1@phone", "true", "secret");
  r.cseq = 2;
  r.extra = authorization(sent.back(), "secret");
  receive(r);
  respond("c1@phone", 2, 200, "Ok", 60);
  ASSERT_EQ(sent.back().code, 200);
  r.to_tag = s(sent.back().to.tag());
  std::vector<int> challenged;  // refreshes since the last passed test
  int since = 0;
  for (int i = 0; i < 400; ++i) {
    sent.clear();
    r.cseq += 1;
    r.extra.clear();
    receive(r);
    ASSERT_EQ(sent.size(), 1u);
    if (sent[0].code == 200) {
      ++since;
      continue;
    }
    ASSERT_EQ(sent[0].code, 401);
    challenged.push_back(since);
    since = 0;
    sip_packet challenge = sent[0];
    // Each challenge is answered within the same round, so the next count starts right after a
    // passed test. The retry goes up to the application and needs a verdict, unlike the plain
    // refreshes, which the core answers.
    sent.clear();
    r.cseq += 1;
    r.extra = authorization(challenge, "secret");
    receive(r);
    respond("c1@phone", r.cseq, 200, "Ok", 60);
    ASSERT_EQ(sent.back().code, 200);
    EXPECT_FALSE(sent.back().get_header("Date").empty());
  }
  // One count takes at most 159 rounds, so 400 rounds hold at least two full ones. Without this
  // check an empty list would let the loop below pass unnoticed.
  ASSERT_GE(challenged.size(), 2u);
  for (int n : challenged) {
    EXPECT_GE(n, 95);
    EXPECT_LE(n, 158);
  }
}

// A password that changes on the bus must apply to a binding that already passed with the old one.
// The command for an unknown ID must not create a binding, so the table still holds one entry.
TEST_F(Register, SetPasswordReplacesTheTestedPassword) {
  request_spec r;
  receive(r);
  policy("c1@phone", "true", "secret");
  r.cseq = 2;
  r.extra = authorization(sent.back(), "secret");
  receive(r);
  respond("c1@phone", 2, 200, "Ok", 60);
  ASSERT_EQ(sent.back().code, 200);
  soap_set_password(str("<ID>c1@phone</ID><Password>fresh</Password>"));
  soap_set_password(str("<ID>nobody</ID><Password>x</Password>"));
  EXPECT_EQ(reg_ins.size(), 1u);
  // A new Contact meets the test: the old password fails, the new passes.
  r.to_tag = s(sent.back().to.tag());
  r.contact = "<sip:101@10.0.0.5:5062>";
  r.cseq = 3;
  r.extra.clear();
  sent.clear();
  receive(r);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].code, 401);
  sip_packet challenge = sent[0];
  r.cseq = 4;
  r.extra = authorization(challenge, "secret");
  sent.clear();
  receive(r);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 401);
  EXPECT_NE(s(sent[0].get_header("Warning")).find("Password does not match"),
            std::string::npos);
  r.cseq = 5;
  // Answers the first challenge once more, this time with the new password: the failed attempt in
  // between has not used up that nonce.
  r.extra = authorization(challenge, "fresh");
  ctrl_queue.clear();
  sent.clear();
  receive(r);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(count_posted("RegisterRequest"), 1);
}

// The star arrives on the binding of c1 but concerns the address of record. Once the application
// has agreed, c2 of the same address goes with it, while c3 stays.
TEST_F(Register, StarRemovesEveryBindingOfTheAddressOfRecord) {
  request_spec a;
  registered(a, 60);
  request_spec b;
  b.call_id = "c2@phone";
  b.contact = "<sip:101@10.0.0.5:5062>";
  registered(b, 60);
  request_spec other;
  other.call_id = "c3@phone";
  other.contact = "<sip:101@10.0.0.5:5064>";
  registered(other, 60);
  // c3 registers another address of record.
  reg_ins["c3@phone"].to = name_addr("<sip:102@pbx.local>;tag=1");
  sent.clear();
  ctrl_queue.clear();
  request_spec star;
  star.call_id = "c1@phone";
  star.cseq = 5;
  star.contact = "*";
  star.expires = "0";
  receive(star);
  // The star always meets the authentication test; without a password it
  // passes and goes up as "*".
  EXPECT_EQ(last_child("RegisterRequest", "Contact"), "*");
  EXPECT_EQ(last_child("RegisterRequest", "Expires"), "0");
  respond("c1@phone", 5, 200, "Ok", 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 200);
  EXPECT_TRUE(sent[0].contacts.empty());
  EXPECT_EQ(reg_ins.count("c2@phone"), 0u);
  EXPECT_EQ(reg_ins.count("c3@phone"), 1u);
  EXPECT_EQ(count_posted("RegisterExpires"), 1);
}

// A REGISTER under a new Call-ID for a contact already bound from the same
// place replaces the older binding (the application moved its row to the
// new Call-ID); a binding of another contact stays.
TEST_F(Register, NewCallIdForABoundContactReplacesTheOldBinding) {
  request_spec a;
  registered(a, 60);
  request_spec b;
  b.call_id = "c2@phone";
  b.contact = "<sip:101@10.0.0.5:5062>";
  registered(b, 60);
  ctrl_queue.clear();
  for (const char* id : {"c8@phone", "c9@phone"}) {
    request_spec again;
    again.call_id = id;
    registered(again, 60);
  }
  EXPECT_EQ(reg_ins.count("c1@phone"), 0u);
  EXPECT_EQ(reg_ins.count("c8@phone"), 0u);
  EXPECT_EQ(reg_ins.count("c2@phone"), 1u);
  EXPECT_EQ(reg_ins.count("c9@phone"), 1u);
  EXPECT_EQ(count_posted("RegisterExpires"), 2);
  // The third element of an index entry is the Call-ID. An entry that outlived its binding would
  // lead later lookups to a binding that no longer exists.
  for (const auto& entry : ipadr_user2regs) {
    EXPECT_NE(s(std::get<2>(entry)), "c1@phone");
    EXPECT_NE(s(std::get<2>(entry)), "c8@phone");
  }
}

// Two REGISTERs of one Contact under new Call-IDs at once (a phone behind
// a front that retried, a load tool): the first 200 does not replace the
// binding whose request still waits for its answer, so that request is
// answered too; its own 200 then replaces the first.
TEST_F(Register, AWaitingRequestOfTheSamePhoneIsStillAnswered) {
  request_spec a;
  receive(a);
  policy("c1@phone", "true", "");
  request_spec b;
  b.call_id = "c2@phone";
  receive(b);
  policy("c2@phone", "true", "");
  sent.clear();
  // The verdicts come in the reverse order of the requests. c1 is the older binding, but it still
  // has an unanswered request and so stays until its own 200, which then removes c2.
  respond("c2@phone", 1, 200, "Ok", 60);
  EXPECT_EQ(reg_ins.count("c1@phone"), 1u);
  respond("c1@phone", 1, 200, "Ok", 60);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].code, 200);
  EXPECT_EQ(sent[1].code, 200);
  EXPECT_EQ(s(sent[1].call_id), "c1@phone");
  EXPECT_EQ(reg_ins.count("c1@phone"), 1u);
  EXPECT_EQ(reg_ins.count("c2@phone"), 0u);
}

// A phone that restarts behind NAT registers its Contact again under a new
// Call-ID from a new port: each time the old binding goes, so 100 restarts
// leave one binding, one index entry and one RegisterExpires per restart.
TEST_F(Register, RestartsFromNewPortsLeaveOneBindingPerPhone) {
  request_spec other;
  other.call_id = "other@phone";
  other.contact = "<sip:101@10.0.0.5:5090>";
  registered(other, 60);
  ctrl_queue.clear();
  for (int i = 0; i < 100; ++i) {
    request_spec r;
    r.call_id = "boot" + std::to_string(i) + "@phone";
    // The source port differs in each round while the Contact stays the same, so the old binding
    // has to be found by its Contact and not by the address it came from.
    r.port = 20000 + i;
    r.via = "SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK" + std::to_string(i);
    registered(r, 60);
  }
  EXPECT_EQ(reg_ins.size(), 2u);
  EXPECT_EQ(reg_ins.count("boot99@phone"), 1u);
  EXPECT_EQ(reg_ins.count("other@phone"), 1u);
  EXPECT_EQ(ipadr2regs.size(), 2u);
  EXPECT_EQ(ipadr_user2regs.size(), 2u);
  // The first start has nothing to replace, hence 99 notices for 100 registrations.
  EXPECT_EQ(count_posted("RegisterExpires"), 99);
}

// The same +sip.instance names the same phone even when its Contact URI
// changed; another instance with another Contact is another phone, and a
// subscription of the account is never replaced.
TEST_F(Register, SameInstanceReplacesAndOthersStay) {
  const std::string instance =
      ";+sip.instance=\"<urn:uuid:00000000-0000-1000-8000-000000000001>\"";
  request_spec a;
  a.contact = "<sip:101@10.0.0.5:5060>" + instance;
  registered(a, 60);
  request_spec sub;
  sub.call_id = "sub@phone";
  sub.method = "SUBSCRIBE";
  sub.contact = "<sip:101@10.0.0.5:5060>";
  sub.extra = "Event: message-summary\r\n";
  registered(sub, 60);
  request_spec b;
  b.call_id = "c2@phone";
  b.contact = "<sip:101@192.0.2.7:7000>" + instance;
  b.source = "192.0.2.7";
  b.port = 7000;
  registered(b, 60);
  EXPECT_EQ(reg_ins.count("c1@phone"), 0u);
  EXPECT_EQ(reg_ins.count("c2@phone"), 1u);
  EXPECT_EQ(reg_ins.count("sub@phone"), 1u);
  request_spec c;
  c.call_id = "c3@phone";
  c.contact =
      "<sip:101@10.0.0.9:5060>;+sip.instance=\"<urn:uuid:00000000-0000-1000-"
      "8000-000000000002>\"";
  c.source = "10.0.0.9";
  registered(c, 60);
  EXPECT_EQ(reg_ins.count("c2@phone"), 1u);
  EXPECT_EQ(reg_ins.count("c3@phone"), 1u);
}

// The 400 comes straight away, before any policy has been given, so a malformed star does not wait
// for the application.
TEST_F(Register, StarWithoutZeroExpiresIsABadRequest) {
  request_spec star;
  star.contact = "*";
  star.expires = "60";
  receive(star);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, 400);
}

// The queue of requests waiting for the policy holds ten. With CSeq 1 to 11 and no policy the
// oldest is dropped, so CSeq 2 is at the front; the log line counts 11 because the newest is
// already included.
TEST_F(Register, EleventhWaitingRequestDropsTheFirst) {
  request_spec r;
  for (unsigned i = 1; i <= 11; ++i) {
    r.cseq = i;
    receive(r);
  }
  EXPECT_EQ(reg_ins["c1@phone"].policy_waiting.size(), 10u);
  EXPECT_EQ(reg_ins["c1@phone"].policy_waiting.front().cseq, 2u);
  bool logged = false;
  for (const log_entry& e : log_entries)
    if (s(e.text) == "Security has 11 pending packets") logged = true;
  EXPECT_TRUE(logged);
}

// The event package is passed up in lower case and without its parameters, which go separately:
// "Dialog ; id=4" becomes dialog and id=4. The Contact passed up is the whole route set, with the
// Record-Route in front of the phone's own address.
TEST_F(Register, DialogSubscriptionGetsEventlistAndPlaceholderContact) {
  request_spec r;
  r.method = "SUBSCRIBE";
  r.expires = "300";
  r.extra =
      "Event: Dialog ; id=4\r\nSupported: eventlist;x=1\r\n"
      "Record-Route: <sip:proxy.local;lr>\r\n";
  receive(r);
  policy("c1@phone", "true", "");
  EXPECT_EQ(last_child("RegisterRequest", "Event"), "dialog");
  EXPECT_EQ(last_child("RegisterRequest", "Parameters"), "id=4");
  EXPECT_EQ(last_child("RegisterRequest", "Contact"),
            "<sip:proxy.local;lr>,<sip:101@10.0.0.5:5060>");
  respond("c1@phone", 1, 200, "Ok", 300);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(s(sent[0].get_header("Require")), "eventlist");
  // A subscription is granted its time in the Expires header, where a REGISTER has it as a
  // parameter of the Contact.
  int e = sent[0].expires.to_int();
  EXPECT_GE(e, 298);
  EXPECT_LE(e, 302);
  ASSERT_EQ(sent[0].contacts.size(), 1u);
  EXPECT_EQ(s(sent[0].contacts[0].get_uri().host()), "{x-pre-adr}");
  ASSERT_EQ(sent[0].record_routes.size(), 1u);
}

}  // namespace
