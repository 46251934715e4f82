// The calling-card server client: the three requests as queued for the
// HTTP client (bodies, headers, the bytes sent), the replies and their
// outcomes in the dialogue, the waits and the masked PIN.
#include "callcontrol/calling_card_client.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/bus_recorder.h"
#include "bus/envelope.h"
#include "callcontrol/call_clock.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/extcall.h"
#include "callcontrol/record_entries.h"
#include "foundation/run_locks.h"
#include "records/entries.h"
#include "records/http_response.h"
#include "records/soap_requests.h"
#include "records_fixture.h"

namespace {

// Drives the calling-card dialogue from both ends: keys go in through extcall, server replies
// through calling_card_reply, and the results are read from the caller's row, the queued
// web_requests, the bus commands and the log. The fixture sets up a domain with a server URL and a
// card account, and in_state places a fresh call directly in the dialogue state a test needs. No
// request leaves the process; a test inspects the queue and then plays the server's part itself.
// The last two tests need no fixture and check the request bodies and the reply parser alone.
const char* const url = "http://127.0.0.1:8099/card";
// Serves as the caller's call id, as the tag of its requests and as the CallID in the replies; a
// reply is matched to the call through these.
const char* const key = "cc@h#1";
// The quotes, ampersand and angle brackets are there to show that the request bodies escape them.
const char* const caller_from = "\"A&B\" <sip:2125550188@example.com>;tag=1";
const char* const caller_to = "<sip:800@example.com>";

struct calling_card_client : records_fixture {
  bus_recorder bus;
  int card = 0;
  int card_account = 0;
  int caller = 0;

  // The lock is taken last and stays held through the whole test body, so the helpers and tests
  // call into call control without locking. A test must not release it, because TearDown does.
  void SetUp() override {
    records_fixture::SetUp();
    fill_record_entries();
    extcall_forget_wrong_pins();
    domains.set(domain, col_soap_extcall, str(url), true, false);
    card = callingcards.new_row(false);
    // Four digits complete a login number, so the fourth key sends the request without a "#".
    callingcards.set(card, col_num_id, str("4"), true, false);
    card_account = add_account(domain, t_callingcards, {"800"}, card);
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    // Released first, as the counterpart of the lock at the end of SetUp.
    ctrl_run_mutex.unlock();
    // Puts the default entries back, so that those filled in by SetUp do not reach later tests.
    call_records = default_record_entries();
    extcall_forget_wrong_pins();
    bus.clear();
    records_fixture::TearDown();
  }
  // Replaces all calls by one caller in the given dialogue state, with login as the number already
  // keyed. Clearing the requests and draining the bus means that later checks see only what the
  // test causes from here on. The log is not cleared, so count_log adds up over several uses
  // within a test.
  void in_state(const char* state, const char* login = "") {
    calls.clear();
    caller = calls.new_row(false);
    calls.set_row(caller, {{col_id, str(key)},
                           {col_domain, str(domain, 1)},
                           {col_from, str(caller_from)},
                           {col_to, str(caller_to)},
                           {col_type, str("extcall")},
                           {col_state, str("connected")},
                           {col_ivr_user, str(card_account, 1)},
                           {col_ivr_state, str(state)},
                           {col_ivr_var1, str(login)}});
    web_requests.clear();
    bus.drain();
  }
  // Sends one key at a time, each through a new extcall object, so whatever the dialogue remembers
  // between keys has to live outside that object.
  void keys(const std::string& pressed) {
    for (char c : pressed)
      extcall(str(key)).on_dtmf(str(std::string(1, c).c_str()));
  }
  std::string state() { return std_text(calls.get(caller, col_ivr_state)); }
  std::string column(const str& c) { return std_text(calls.get(caller, c)); }
  // The tag names the call that asked, while the body carries a CallID of its own; tests set the
  // two apart to play a wrong or late answer.
  void reply(int status, const std::string& body, const char* tag = key) {
    calling_card_reply(str(tag), str("127.0.0.1:8099"), str("/card"), status,
                       str(body.c_str()), str("text/xml"));
  }
  static std::string login_reply(const std::string& fields,
                                 const char* call = key) {
    return "<soap:Envelope xmlns:soap=\"x\"><soap:Body><CallingCardLogin>"
           "<CallID>" +
           std::string(call) + "</CallID>" + fields +
           "</CallingCardLogin></soap:Body></soap:Envelope>";
  }
  // Has no name space prefixes, unlike login_reply, so both spellings of the envelope are parsed.
  static std::string credit_reply(const std::string& fields) {
    return "<Envelope><Body><CallingCardCredit><CallID>" + std::string(key) +
           "</CallID>" + fields + "</CallingCardCredit></Body></Envelope>";
  }
};

TEST_F(calling_card_client, the_login_request) {
  in_state("enter_extension");
  keys("123");
  EXPECT_TRUE(web_requests.empty());
  keys("4");  // num_id digits
  ASSERT_EQ(web_requests.size(), 1u);
  // Refers into the queue, which the next in_state clears, so r must not be used after that.
  const web_request& r = web_requests.back();
  EXPECT_EQ(std_text(r.tag), key);
  EXPECT_EQ(std_text(r.address), "127.0.0.1:8099");
  EXPECT_EQ(std_text(r.method), "POST");
  str body =
      soap_calling_card_login(str(key), str(key), str("1234@example.com"),
                              str(caller_from), str(caller_to));
  EXPECT_EQ(std_text(r.body), std_text(body));
  EXPECT_NE(std_text(body).find("&quot;A&amp;B&quot; &lt;sip:"),
            std::string::npos);
  std::string sent = std_text(web_request_text(r));
  // Content-Length is taken from the escaped body, so a length counted before escaping would fail
  // here. Only the start and the end of the sent text are compared; headers in between are left
  // open.
  std::string head =
      "POST /card HTTP/1.1\r\nHost: 127.0.0.1:8099\r\n"
      "Content-Length: " +
      std::to_string(body.length()) +
      "\r\nSOAPAction: CallingCardLogin\r\n"
      "Content-Type: text/xml\r\n";
  EXPECT_EQ(sent.substr(0, head.size()), head);
  EXPECT_EQ(sent.substr(sent.size() - body.length()), std_text(body));
  EXPECT_EQ(state(), "wait_server");
  EXPECT_EQ(column(col_ivr_var1), "1234");
  // The wait must be armed together with the request, under the name that on_timeout later
  // receives; otherwise an unanswered request would leave the caller in wait_server.
  bool armed = false;
  for (const bus_command& c : bus.drain())
    armed |= c.name == "SetDialogTimeout" && c.child("Arg1") == "wait-server" &&
             c.child("Expires") == "90000";
  EXPECT_TRUE(armed);
  EXPECT_EQ(count_log("SOAP: Authenticate user 1234@example.com"), 1);
  EXPECT_EQ(log_extras("SOAP: Request").back(), std_text(body));
  // "#" sends what was keyed; "*" starts again.
  in_state("enter_extension");
  // The "*" empties col_ivr_var6, where the digits gather, so the login that follows is 77 and not
  // 1277. The "#" then sends it although it is shorter than four digits.
  keys("12*");
  EXPECT_EQ(column(col_ivr_var6), "");
  keys("77#");
  ASSERT_EQ(web_requests.size(), 1u);
  EXPECT_EQ(column(col_ivr_var1), "77");
}

TEST_F(calling_card_client, login_replies) {
  // expected_keys is compared with col_ivr_var2, which takes the server's PIN. A PIN with text
  // leads to enter_pin, while an empty or absent one goes straight on to numw. A credit of 0.75
  // ends in empty, whereas 3 is enough. A status of 500 fails the login even when the body says
  // Found.
  const struct {
    int status;
    std::string body;
    const char* state;
    const char* expected_keys;
  } cases[] = {
      {200, login_reply("<Found>true</Found><Credit>25.10</Credit><PIN/>"),
       "numw", ""},
      {200,
       login_reply("<Found>true</Found><Credit>25</Credit><PIN>9876</PIN>"),
       "enter_pin", "9876"},
      {200, login_reply("<Found>true</Found><Credit>0.75</Credit>"), "empty",
       ""},
      {200, login_reply("<Found>false</Found><Credit>9</Credit>"),
       "id_not_exist", ""},
      {500, login_reply("<Found>true</Found><Credit>9</Credit>"),
       "id_not_exist", ""},
      // Other prefixes and the case of Envelope, Body and the fields.
      {200,
       "<S:ENVELOPE><S:body><n:CallingCardLogin><n:callid>" + std::string(key) +
           "</n:callid><n:FOUND>true</n:FOUND><credit>3</credit>"
           "</n:CallingCardLogin></S:body></S:ENVELOPE>",
       "numw", ""},
      // The reply element's own name counts exactly: nothing happens.
      {200,
       "<Envelope><Body><callingcardlogin><CallID>" + std::string(key) +
           "</CallID><Found>true</Found><Credit>3</Credit>"
           "</callingcardlogin></Body></Envelope>",
       "wait_server", ""},
      // A reply naming another call fails the asking one.
      {200, login_reply("<Found>true</Found><Credit>3</Credit>", "other@h#2"),
       "id_not_exist", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    in_state("wait_server", "1234");
    reply(c.status, c.body);
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(column(col_ivr_var2), c.expected_keys);
  }
  // The counts cover all cases together: one case has status 500 and one names another call.
  EXPECT_EQ(count_log("CallingCard: Received http code 500"), 1);
  EXPECT_EQ(count_log("CallingCard: Unknown Call other@h#2"), 1);
}

TEST_F(calling_card_client, late_replies_and_froms) {
  // The caller is already past the login, so this refusal, which would lead to id_not_exist from
  // wait_server, must change nothing but the log.
  in_state("numw", "1234");
  reply(200, login_reply("<Found>false</Found>"));
  EXPECT_EQ(state(), "numw");
  EXPECT_EQ(
      count_log(std::string("CallingCard: Reply for call ") + key + " ignored"),
      1);
  // A usable From replaces the caller's; one that is no address does not.
  in_state("wait_server", "1234");
  reply(200, login_reply("<Found>true</Found><Credit>5</Credit>"
                         "<From>&lt;sip:999@example.com&gt;</From>"));
  EXPECT_EQ(column(col_from), "<sip:999@example.com>");
  // The first text starts with a valid address but goes on after a line break; it is refused as a
  // whole and not cut at the break. A refused From does not fail the login, which still reaches
  // numw.
  for (const char* bad : {"&lt;sip:1@example.com&gt;\r\nX: 1",
                          "http://example.com/", "nonsense"}) {
    in_state("wait_server", "1234");
    reply(200, login_reply(std::string("<Found>true</Found><Credit>5</Credit>"
                                       "<From>") +
                           bad + "</From>"));
    EXPECT_EQ(column(col_from), caller_from) << bad;
    EXPECT_EQ(state(), "numw");
  }
}

TEST_F(calling_card_client, the_pin_is_masked_in_the_log) {
  in_state("wait_server", "1234");
  reply(200, login_reply("<Found>true</Found><Credit>5</Credit>"
                         "<ns:pin>9876</ns:pin>"));
  EXPECT_EQ(state(), "enter_pin");
  // Masking replaces the text and keeps the tags, and it has to work for a prefixed, lower-case
  // element too. Only the logged copy is changed: the dialogue still compares the keys with the
  // real 9876.
  std::string logged = log_extras("SOAP: Response").back();
  EXPECT_EQ(logged.find("9876"), std::string::npos) << logged;
  EXPECT_NE(logged.find("<ns:pin>****</ns:pin>"), std::string::npos);
  // The PIN is then keyed against the server's.
  keys("9876");
  EXPECT_EQ(state(), "numw");
}

TEST_F(calling_card_client, the_credit_request_and_its_replies) {
  // The route for the later call: the domain's default plan has one entry whose pattern "*" takes
  // any number to the trunk. Without it the reply with a duration could not lead to the
  // StartDialog checked below.
  int plan = dial_plan.new_row(false);
  dial_plan.set(plan, col_name, str("p"), true, false);
  domains.set(domain, col_default_dialplan, str(plan, 1), true, false);
  trunks.set(trunk, col_reg_registrar, str("gw.example"), true, false);
  int e = dial_plan_entry.new_row(false);
  dial_plan_entry.set_row(e, {{col_id, str(plan, 1)},
                              {col_preference, str("1")},
                              {col_trunk, str(trunk, 1)},
                              {col_pattern, str("*")}});
  dial_plan_entry.save_row(e, false);
  // Login 102 is bob's, so his parameters go into the credit request. The second is left unset and
  // is expected as an empty argument, and the "&" in the first needs escaping.
  users.set(bob, col_param1, str("p&1"), false, false);
  users.set(bob, col_param3, str("p3"), true, false);
  in_state("num", "102");
  // The number has no fixed length here, so "#" ends it; it becomes the Destination without the
  // "#".
  keys("95551234#");
  ASSERT_EQ(web_requests.size(), 1u);
  const web_request& r = web_requests.back();
  EXPECT_EQ(
      std_text(r.headers),
      "SOAPAction: CallingCardCredit\r\nContent-Type: application/xml\r\n");
  EXPECT_EQ(
      std_text(r.body),
      std_text(soap_calling_card_credit(
          str(key), str(key), str("102@example.com"), str("95551234"),
          str(caller_from), str(caller_to), str("p&1"), str(), str("p3"))));
  EXPECT_EQ(count_log("SOAP: Request credit for 102@example.com"), 1);
  EXPECT_EQ(state(), "wait_server");

  // Answers the request just sent, so the state comes from the keys and not from in_state. A
  // duration of 0 refuses the call.
  reply(200, credit_reply("<Duration>0</Duration>"));
  EXPECT_EQ(state(), "permission");
  in_state("wait_server", "102");
  // The server may name other destinations than the one dialled. Both are kept in col_ivr_var3 as
  // one text separated by a space, the duration goes to col_ivr_var5, and the dialling starts with
  // the first.
  reply(200, credit_reply("<Destination>95550001 95550002</Destination>"
                          "<Duration>1200</Duration>"));
  EXPECT_EQ(state(), "noise");
  EXPECT_EQ(column(col_ivr_var3), "95550001 95550002");
  EXPECT_EQ(column(col_ivr_var5), "1200");
  EXPECT_EQ(column(col_ivr_var2), "");
  bool dialled = false;
  for (const bus_command& c : bus.drain())
    dialled |= c.name == "StartDialog" &&
               c.child("To").find("95550001") != std::string::npos;
  EXPECT_TRUE(dialled);
  // A 500 to a credit request is a failed login.
  in_state("wait_server", "102");
  reply(500, "");
  EXPECT_EQ(state(), "id_not_exist");
}

TEST_F(calling_card_client, no_endless_wait) {
  // No answer within the wait: as an HTTP failure.
  in_state("wait_server", "1234");
  // Calls the handler directly with the name of the wait armed by the login request, so the test
  // does not have to wait.
  extcall(str(key)).on_timeout(str("wait-server"), str::null);
  EXPECT_EQ(state(), "id_not_exist");
  // A URL that gives no address fails at once.
  domains.set(domain, col_soap_extcall, str("ftp://x/card"), true, false);
  in_state("enter_extension");
  keys("1234");
  EXPECT_TRUE(web_requests.empty());
  EXPECT_EQ(state(), "id_not_exist");
}

TEST_F(calling_card_client, the_charge_record) {
  in_state("connected", "1234");
  // Milliseconds are rounded to the nearest second: 4600 gives talk=5, 12400 gives ivr=12, 499
  // gives ring=0, and an empty value counts as 0.
  calls.set_row(caller, {{col_dt, str("4600")},
                         {col_dw, str("12400")},
                         {col_dr, str("499")},
                         {col_dh, str("")}});
  int leg = calls.new_row(false);
  // col_cdr_callid names the caller whose talk time is charged, and col_cdr_dest is the number
  // reported as destination. The request itself carries the leg's own id as tag and CallID, with
  // the caller's id as UniqueID.
  calls.set_row(leg, {{col_id, str("out@h#2")},
                      {col_reference, str(key)},
                      {col_domain, str(domain, 1)},
                      {col_state, str("idle")},
                      {col_from, str("<sip:2125550188@example.com>")},
                      {col_to, str("<sip:912125551234@gw>")},
                      {col_cdr_callid, str(key)},
                      {col_cdr_dest, str("912125551234")}});
  hangup_call(leg, 487, str("Request Terminated"));
  ASSERT_EQ(web_requests.size(), 1u);
  const web_request& r = web_requests.back();
  EXPECT_EQ(std_text(r.tag), "out@h#2");
  EXPECT_EQ(std_text(r.headers),
            "SOAPAction: CallingCardCDR\r\nContent-Type: text/xml\r\n");
  EXPECT_EQ(std_text(r.body), std_text(soap_calling_card_cdr(
                                  str("out@h#2"), str(key), str("912125551234"),
                                  str("<sip:2125550188@example.com>"),
                                  str("<sip:912125551234@gw>"), str("5"))));
  EXPECT_EQ(count_log("Writing Charge termination (state=idle, talk=5, "
                      "ivr=12, ring=0, hold=0)"),
            1);
  // Its answer finds the leg gone.
  reply(500, "", "out@h#2");
  EXPECT_EQ(count_log("Extcall: Cannot find call out@h#2"), 1);
  // The caller's record written first (it clears the times): the talk time
  // booked until then, a running period included.
  web_requests.clear();
  // Talk time is running with 2000 ms booked. The mark has to come before the clock is advanced,
  // so that the 3000 ms count: 2000 + 3000 = 5000 ms, a Duration of 5.
  calls.set_row(caller, {{col_st, str("dt")}, {col_dt, str("2000")}});
  call_clock_mark(caller, call_period::state);
  rtimestamp::advance_for_test(3000);  // talk time counts on this clock
  leg = calls.new_row(false);
  calls.set_row(leg, {{col_id, str("out@h#4")},
                      {col_reference, str(key)},
                      {col_domain, str(domain, 1)},
                      {col_cdr_callid, str(key)}});
  // Ends the running period and empties col_dt before the leg hangs up, so the 5 seconds must come
  // from somewhere other than that column.
  call_set_stat_state(caller, str::null);
  EXPECT_EQ(std_text(calls.get(caller, col_dt)), "");
  hangup_call(leg, 487, str("Request Terminated"));
  ASSERT_EQ(web_requests.size(), 1u);
  EXPECT_NE(std_text(web_requests.back().body).find("<Duration>5</Duration>"),
            std::string::npos);
  // No server, no record.
  domains.set(domain, col_soap_extcall, str(), true, false);
  web_requests.clear();
  leg = calls.new_row(false);
  calls.set_row(leg, {{col_id, str("out@h#3")},
                      {col_domain, str(domain, 1)},
                      {col_cdr_callid, str(key)}});
  hangup_call(leg, 487, str("Request Terminated"));
  EXPECT_TRUE(web_requests.empty());
  bus.drain();
}

TEST(calling_card_bodies, byte_exact) {
  EXPECT_EQ(std_text(soap_calling_card_login(str("c"), str("u"), str("1@d"),
                                             str("<sip:a&b@d>"), str("t"))),
            std_text(soap_envelope(
                str("<qmx:CallingCardLogin><CallID>c</CallID><UniqueID>u"
                    "</UniqueID><Account>1@d</Account><From>&lt;sip:a&amp;b@"
                    "d&gt;</From><To>t</To></qmx:CallingCardLogin>"))));
  // Empty parameters are left out, not sent as empty elements: only Parameter2 appears. The
  // destination is passed before From and To but written after them, so swapped arguments would
  // show here.
  EXPECT_EQ(
      std_text(soap_calling_card_credit(str("c"), str("u"), str("1@d"),
                                        str("555"), str("f"), str("t"), str(),
                                        str("two"), str())),
      std_text(soap_envelope(
          str("<qmx:CallingCardCredit><CallID>c</CallID><UniqueID>u</UniqueID>"
              "<Account>1@d</Account><From>f</From><To>t</To><Destination>555"
              "</Destination><Parameter2>two</Parameter2>"
              "</qmx:CallingCardCredit>"))));
  // Takes the destination before From and To as well, and an empty duration leaves out its
  // element.
  EXPECT_EQ(std_text(soap_calling_card_cdr(str("c"), str("u"), str("555"),
                                           str("f"), str("t"), str())),
            std_text(soap_envelope(str(
                "<qmx:CallingCardCDR><CallID>c</CallID><UniqueID>u</UniqueID>"
                "<From>f</From><To>t</To><Destination>555</Destination>"
                "</qmx:CallingCardCDR>"))));
}

TEST(calling_card_reply_parse, several_elements_and_odd_texts) {
  // With two reply elements in one body the later one decides the kind, while the values of both
  // are kept: the CallID and PIN of the first, the Duration of the second.
  calling_card_reply_values v = calling_card_reply_parse(
      str("<E:Envelope><E:Body><CallingCardLogin><CallID>a</CallID><PIN>1"
          "</PIN></CallingCardLogin><CallingCardCredit><Duration>5</Duration>"
          "</CallingCardCredit></E:Body></E:Envelope>"));
  EXPECT_EQ(v.kind, card_reply_credit);
  EXPECT_EQ(std_text(v.call_id), "a");
  EXPECT_EQ(std_text(v.pin), "1");
  EXPECT_EQ(std_text(v.duration), "5");
  // Empty, broken or incomplete texts must give card_reply_other; a Body outside an Envelope does
  // not count either, even with a known reply element in it.
  for (const char* odd : {"", "<", "<Envelope>", "<Envelope><Body>",
                          "<Body><CallingCardLogin/></Body>", "\0\0<<>>"})
    EXPECT_EQ(calling_card_reply_parse(str(odd)).kind, card_reply_other) << odd;
  // The mask is four stars whatever the length, so 12 and 3 look alike in the log. An element
  // without text stays as it is, and prefixes and attributes are kept.
  EXPECT_EQ(std_text(calling_card_mask_pins(str("<a><PIN>12</PIN><pin/>"
                                                "<x:Pin a='1'>3</x:Pin></a>"))),
            "<a><PIN>****</PIN><pin/><x:Pin a='1'>****</x:Pin></a>");
}

}  // namespace
