// CSTA call control: the exact response texts, the faults of requests that
// name no account or call, and which accounts and calls a web session may
// control.
#include "soap/csta.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "foundation/constants.h"
#include "soap/csta_access.h"
#include "soap/csta_texts.h"
#include "soap/soap_http.h"
#include "web/http_session.h"

namespace {

// Pins the exact CSTA answer texts, then runs MakeCall, ClearCall and DirectedPickup against the
// fixture's tables and checks the rows they leave in calls. Requests go either straight to a
// handler or through soap_http_request, which picks the handler by the element in the Body. The
// handlers write into status, reason and response, which the fixture shares between requests, so
// each check must directly follow its request. The last two tests ask the access functions which
// session may use an account or end a call, and then confirm that the handlers refuse accordingly.
const std::string head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:csta=\"http://www.ecma-international.org/standards/ecma-323/csta/"
    "ed4\"><SOAP-ENV:Body>";
// The line break after the envelope is part of the exact answer; a comparison text without it
// would not match.
const std::string tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";

// The value is inserted as it is, without escaping, so a test that expects reserved characters has
// to pass them in escaped form, as the last row of the builder test does.
std::string fault(const std::string& value) {
  return head +
         "<SOAP-ENV:Fault><SOAP-ENV:faultcode>Client</SOAP-ENV:faultcode>"
         "<SOAP-ENV:faultstring>CSTA Error</SOAP-ENV:faultstring>"
         "<SOAP-ENV:detail><csta:CSTAErrorCode xmlns:csta=\"http://"
         "www.ecma-international.org/standards/ecma-323/csta/ed4\">"
         "<csta:operation>" +
         value +
         "</csta:operation></csta:CSTAErrorCode></SOAP-ENV:detail>"
         "</SOAP-ENV:Fault>" +
         tail;
}

TEST(csta_texts, builders_give_the_exact_lines) {
  // The wanted texts are written out by hand and not built with the functions under test, so a
  // changed tag, prefix or quote shows up. The second row spreads the five reserved XML characters
  // over both arguments, to prove that call id and device are each escaped.
  struct row {
    str got;
    std::string want;
  } rows[] = {
      {csta_make_call_response(str("abc@1"), str("201@localhost")),
       head +
           "<csta:MakeCallResponse><csta:callingDevice><csta:callID>abc@1"
           "</csta:callID><csta:deviceID>201@localhost</csta:deviceID>"
           "</csta:callingDevice></csta:MakeCallResponse>" +
           tail},
      {csta_make_call_response(str("i'd"), str("<x>&\"")),
       head +
           "<csta:MakeCallResponse><csta:callingDevice><csta:callID>i&apos;d"
           "</csta:callID><csta:deviceID>&lt;x&gt;&amp;&quot;</csta:deviceID>"
           "</csta:callingDevice></csta:MakeCallResponse>" +
           tail},
      {csta_clear_call_response(),
       head + "<csta:ClearCallResponse></csta:ClearCallResponse>" + tail},
      {csta_pickup_response(), head +
                                   "<csta:DirectedPickupCallResponse></"
                                   "csta:DirectedPickupCallResponse>" +
                                   tail},
      {csta_error_response(str("invalidCalledDeviceID")),
       fault("invalidCalledDeviceID")},
      {csta_error_response(str("a<b")), fault("a&lt;b")},
  };
  for (const row& r : rows) EXPECT_EQ(s(r.got), r.want);
}

// Holds the outputs of the latest handler call until they are checked. The helpers below do not
// reset them, so old values stay visible if a handler writes nothing; a test that has to rule this
// out clears them itself.
struct csta : pbx_config {
  int status = 0;
  str reason, response;

  void make_call(const std::string& content, http_session* session) {
    csta_make_call(str(content.c_str()), status, reason, response, session);
  }
  // The first argument is fixed at 7, and no answer expected in these tests contains it.
  void clear_call(const std::string& content, http_session* session) {
    csta_clear_call(str("7"), str(content.c_str()), status, reason, response,
                    session);
  }
  void pickup(const std::string& content, http_session* session) {
    csta_directed_pickup(str(content.c_str()), status, reason, response,
                         session);
  }
  // A refusal shows in two places, the HTTP status with its reason and the fault in the body. Only
  // the operation value differs between the causes.
  void expect_fault(const std::string& value) {
    EXPECT_EQ(status, 500);
    EXPECT_EQ(s(reason), "Internal Server Error");
    EXPECT_EQ(s(response), fault(value));
  }
  // A leg of the account in the domain: calls row with id and reference.
  int leg(const char* id, const char* reference, int account, int domain) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_reference, str(reference), false, false);
    // Account 0 leaves the extension empty instead of storing the text 0. The caller leg of a
    // click-to-dial call is built this way further down.
    calls.set(r, col_extension, account ? str(account, 1) : str(), false,
              false);
    calls.set(r, col_domain, str(domain, 1), true, false);
    return r;
  }
  // Fills in the level and the two variables that tell whose session it is. The numbers are stored
  // as decimal text; the administrators in these tests pass 0 as account, as they have none of
  // their own.
  http_session session(int level, int account, int domain) {
    http_session h;
    h.level = level;
    h.variable(str("id")) = str(account, 1);
    h.variable(str("domain")) = str(domain, 1);
    return h;
  }
};

TEST_F(csta, devices_without_an_account_start_nothing) {
  const char* contents[] = {
      "<callingDevice>999@d1.example</callingDevice>"
      "<calledDirectoryNumber>202</calledDirectoryNumber>",
      "<callingDevice></callingDevice>"
      "<calledDirectoryNumber>202</calledDirectoryNumber>",
      "<calledDirectoryNumber>202</calledDirectoryNumber>",
      // A bare device is looked up in "localhost", which d1 is not.
      "<callingDevice>201</callingDevice>",
  };
  for (const char* c : contents) {
    make_call(c, nullptr);
    // This value is answered here for a calling device that matches no account, whether it is
    // unknown, empty, left out or without its domain.
    expect_fault("invalidCalledDeviceID");
    // Checked on each pass, so that a leg left behind by a refused request is reported with the
    // content that caused it.
    EXPECT_EQ(calls.rows(table::all, 0, false).size(), 0u) << c;
  }
  pickup("<requestingDevice>999</requestingDevice>", nullptr);
  expect_fault("invalidCalledDeviceID");
  // An empty requesting device is refused like an unknown one, even though the ringing user is a
  // real account.
  pickup("<requestingDevice/><ringingUser>202</ringingUser>", nullptr);
  expect_fault("invalidCalledDeviceID");
  EXPECT_EQ(calls.rows(table::all, 0, false).size(), 0u);
}

TEST_F(csta, the_endpoint_hands_csta_requests_over) {
  // Each answers its own fault; the Header's invokeID is not echoed.
  const char* bodies[][2] = {
      {"<S:Envelope><S:Header><invokeID>12</invokeID></S:Header><S:Body>"
       "<csta:MakeCall><csta:callingDevice>9@x</csta:callingDevice>"
       "</csta:MakeCall></S:Body></S:Envelope>",
       "invalidCalledDeviceID"},
      {"<Envelope><Body><clearcall><callToBeCleared>none</callToBeCleared>"
       "</clearcall></Body></Envelope>",
       "invalidConnectionIdentifier"},
      {"<Envelope><Body><DirectedPickup/></Body></Envelope>",
       "invalidCalledDeviceID"},
  };
  // The bodies vary how the request is written: prefixed names, lower case without a prefix, and
  // an empty self-closed element. Each must still reach its own handler, which the fault value
  // tells for ClearCall.
  for (auto& b : bodies) {
    // Start values of a successful answer, so that the 500 and the fault text cannot be left over
    // from the pass before.
    status = 200;
    reason.clear();
    response.clear();
    soap_http_request(str(b[0]), status, reason, response, nullptr);
    expect_fault(b[1]);
  }
}

// A phone of the account, so that a click-to-dial call rings it and its
// caller leg stays.
void registered(int account, int port) {
  int r = registrations.new_row(false);
  registrations.set(r, col_tuser, str(account, 1), false, false);
  registrations.set(r, col_fuser, str(account, 1), false, false);
  registrations.set(r, col_contact, str::format("<sip:x@127.0.0.1:%d>", port),
                    true, false);
}

TEST_F(csta, calls_start_with_the_completed_addresses_and_codes) {
  bus_recorder bus;
  // d1 has a 203 as well, so the domain in the device has to decide which of the two accounts is
  // meant.
  int other203 = add_extension(d2, "203");
  // The two domains get different codes, so the number dialled shows whose code was taken.
  domains.set(d1, col_code_pickup, str("*8"), true, false);
  domains.set(d2, col_code_pickup, str("*9"), true, false);
  registered(ext[1], 5071);
  registered(other203, 5072);
  // The caller leg of a MakeCall: its mode and the number called second.
  struct make_row {
    const char* content;
    // The device is echoed as it was sent. The row with the doubled at signs expects them back,
    // although the number called is completed with plain d1.example.
    const char* device;
    // Of the spellings tried, only the one with separate words, do not PROMPT, gives c2d. Without
    // the element, and for doNotPrompt or prompt, the mode is c2d2.
    const char* mode;
    const char* called;
  } makes[] = {
      {"<callingDevice>201@d1.example</callingDevice>"
       "<calledDirectoryNumber>202</calledDirectoryNumber>",
       "201@d1.example", "c2d2", "202@d1.example"},
      {"<callingDevice>201@d1.example</callingDevice>"
       "<calledDirectoryNumber>202@d2.example</calledDirectoryNumber>",
       "201@d1.example", "c2d2", "202@d2.example"},
      {"<callingDevice>@@201@@d1.example</callingDevice>"
       "<calledDirectoryNumber>202</calledDirectoryNumber>"
       "<autoOriginate>do not PROMPT</autoOriginate>",
       "@@201@@d1.example", "c2d", "202@d1.example"},
      {"<callingDevice>201@d1.example</callingDevice>"
       "<calledDirectoryNumber>202</calledDirectoryNumber>"
       "<autoOriginate>doNotPrompt</autoOriginate>",
       "201@d1.example", "c2d2", "202@d1.example"},
      {"<callingDevice>201@d1.example</callingDevice>"
       "<calledDirectoryNumber>202</calledDirectoryNumber>"
       "<autoOriginate>prompt</autoOriginate>",
       "201@d1.example", "c2d2", "202@d1.example"},
  };
  for (const make_row& m : makes) {
    make_call(m.content, nullptr);
    // Ends the test at once on a fault, since a fault carries no callID for the next lines to cut
    // out.
    ASSERT_EQ(status, 200) << m.content;
    std::string r = s(response);
    // 13 is the length of the opening callID tag, so the id begins right after it; the next line
    // cuts it off at the following less-than sign.
    std::string id = r.substr(r.find("<csta:callID>") + 13);
    id = id.substr(0, id.find('<'));
    // The text searched for includes the start of the closing tag, so a longer device that merely
    // begins with the same characters does not match.
    EXPECT_NE(r.find(std::string("<csta:deviceID>") + m.device + "<"),
              std::string::npos)
        << r;
    // The callID given to the client is the col_id of the caller leg, so the leg can be found
    // again by it. A result of 0 means that no such row exists.
    int row = calls.find(col_id, str(id.c_str()));
    ASSERT_NE(row, 0) << m.content;
    EXPECT_EQ(s(calls.get(row, col_ivr_state)), m.mode) << m.content;
    EXPECT_EQ(s(calls.get(row, col_ivr_var5)), m.called) << m.content;
  }
  // DirectedPickup dials the requesting account's own domain's code; a
  // bare device belongs to the domain of the smallest row (d1).
  struct pickup_row {
    const char* content;
    int account;
    const char* dialled;
  } pickups[] = {
      {"<requestingDevice>203@d2.example</requestingDevice>"
       "<ringingUser>202</ringingUser><callToBePickedUp>x</callToBePickedUp>",
       other203, "*9202"},
      {"<requestingDevice>201</requestingDevice><ringingUser>202</ringingUser>",
       ext[1], "*8202"},
      {"<requestingDevice>201</requestingDevice><ringingUser/>", ext[1], "*8"},
  };
  for (const pickup_row& p : pickups) {
    pickup(p.content, nullptr);
    EXPECT_EQ(s(response), s(csta_pickup_response())) << p.content;
    // The leg is looked up by what it dials, the code followed by the ringing user: *9 and 202
    // make *9202, and with an empty ringingUser the code *8 stands alone.
    int row = calls.find(col_ivr_var5, str(p.dialled));
    ASSERT_NE(row, 0) << p.content;
    // The requesting account is kept in this column, the same one the session test fills to say
    // whose click-to-dial call a leg is.
    EXPECT_EQ(calls.get(row, col_ivr_var1).to_int(), p.account);
    EXPECT_EQ(s(calls.get(row, col_ivr_state)), "c2d2");
    // Clears the leg away so that the next pass starts without it and finds only its own.
    calls.delete_row(row);
  }
}

TEST_F(csta, clear_call_of_no_call_is_a_fault) {
  // A call that does exist, so each refusal below is due to how the call is named: a different id,
  // the id nested in a child element, an empty element, or an element of another name.
  int r = leg("k1", "", ext[1], d1);
  const char* contents[] = {
      "<callToBeCleared>k2</callToBeCleared>",
      "<callToBeCleared><callID>k1</callID></callToBeCleared>",
      "<callToBeCleared></callToBeCleared>",
      "<other>k1</other>",
  };
  for (const char* c : contents) {
    clear_call(c, nullptr);
    expect_fault("invalidConnectionIdentifier");
  }
  // Two of the refused requests contain the text k1, so the call has to be shown to have survived
  // them.
  EXPECT_TRUE(calls.row_exists(r));
}

TEST_F(csta, sessions_use_only_their_own_accounts) {
  http_session user = session(level_user, ext[1], d1);
  http_session admin_d1 = session(level_domain_admin, 0, d1);
  http_session admin_d2 = session(level_domain_admin, 0, d2);
  http_session root = session(level_system_admin, 0, 0);
  // Carries the same account and domain as the first session, so its refusal rests on the level
  // alone.
  http_session gone = session(level_logged_out, ext[1], d1);
  // Both domains now have a 201. The administrator of d1 must be refused this one, while the
  // administrator of d2 may use it.
  int other = add_extension(d2, "201");
  // A request without a session passes like that of the system administrator. A user passes only
  // for the own account, and account 0 is refused; a domain administrator is judged by the domain
  // of the account.
  struct row {
    http_session* session;
    int account;
    bool allowed;
  } rows[] = {
      {nullptr, other, true},    {&root, other, true},
      {&user, ext[1], true},     {&user, ext[2], false},
      {&user, 0, false},         {&admin_d1, ext[2], true},
      {&admin_d1, other, false}, {&admin_d2, other, true},
      {&gone, ext[1], false},
  };
  for (const row& r : rows)
    EXPECT_EQ(csta_session_may_use_account(r.session, r.account), r.allowed)
        << r.account;
}

TEST_F(csta, sessions_end_only_their_own_calls) {
  http_session user = session(level_user, ext[1], d1);
  http_session other_user = session(level_user, ext[3], d1);
  http_session admin_d2 = session(level_domain_admin, 0, d2);
  http_session admin_d1 = session(level_domain_admin, 0, d1);
  // A click-to-dial call of 201 after its answer: the caller leg (no
  // extension) and the leg to 202.
  int primary = leg("c2d", "", 0, d1);
  calls.set(primary, col_type, c_type_caller, false, false);
  // The caller leg has no extension, so this column is what ties it to account 201 and lets that
  // user end it.
  calls.set(primary, col_ivr_var1, str(ext[1], 1), true, false);
  // Its extension is 202, but its reference is the id of the caller leg; the user of 201 may
  // therefore end it as part of the own call.
  int to_202 = leg("out", "c2d", ext[2], d1);
  // A call of 202 to 204 with a forked leg.
  int call_202 = leg("b", "", ext[2], d1);
  // Refers to b with a tag appended. The leg belongs to 204 and the call to 202, so the user of
  // 201 may end neither.
  int fork = leg("b2", "b#tag", ext[4], d1);
  // Sharing a domain is not enough for a user: 203 is refused the call of 201. It is enough for a
  // domain administrator, who may end the fork in d1, while the one of d2 is refused the caller
  // leg.
  struct row {
    http_session* session;
    int call;
    bool allowed;
  } rows[] = {
      {&user, primary, true},        {&user, to_202, true},
      {&user, call_202, false},      {&user, fork, false},
      {&other_user, primary, false}, {&admin_d1, fork, true},
      {&admin_d2, primary, false},   {nullptr, call_202, true},
  };
  for (const row& r : rows)
    EXPECT_EQ(csta_session_may_clear_call(r.session, r.call), r.allowed)
        << r.call;
  // A refused ClearCall answers the fault, logs and leaves the call.
  clear_call("<callToBeCleared>b</callToBeCleared>", &user);
  // The same value as for a call that does not exist, so the reply does not tell the session
  // whether b is there; the difference shows only in the log.
  expect_fault("invalidConnectionIdentifier");
  EXPECT_TRUE(calls.row_exists(call_202));
  // The count must be exactly 1, so a refusal is logged once for the request.
  EXPECT_EQ(count_log("CSTA: b not allowed for session of 201@d1.example"), 1);
  // So does a MakeCall from another user's phone.
  make_call(
      "<callingDevice>202@d1.example</callingDevice>"
      "<calledDirectoryNumber>203</calledDirectoryNumber>",
      &user);
  // 202 is a real account of the same domain, so the fault stems from the session and not from the
  // device. The log line below names both accounts.
  expect_fault("invalidCalledDeviceID");
  EXPECT_EQ(
      count_log(
          "CSTA: 202@d1.example not allowed for session of 201@d1.example"),
      1);
}

}  // namespace
