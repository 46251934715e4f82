// Message-waiting bodies, who receives them, and the delivery of an event
// body to a registration by its contact: a NOTIFY through the core, an HTTP
// POST for a web contact, nothing for a SOAP one.
#include "voicemail/mwi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/bus_recorder.h"
#include "foundation/run_locks.h"
#include "records/http_client.h"

namespace {

// Checks message-waiting bodies, the choice of recipients and the delivery by contact scheme,
// without any network. The fixture makes four extensions in one domain and each test inserts
// registration rows by hand, whose Call-ID doubles as a label. The functions under test are then
// called directly, and their effect is read from two places: commands drained from the bus
// recorder and entries in the global web_requests list. Expected values are ordered lists of
// labels, so a wrong order or a duplicate fails as well as a wrong recipient.
std::string t(const str& v) { return std::string(v.data(), v.length()); }

class Mwi : public account_fixture {
 protected:
  // The run mutex is held for the whole test, from after the base set-up until just before the
  // base tear-down. web_requests is global and outlives the fixture, so it is emptied at both
  // ends.
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    web_requests.clear();
    dom = add_domain("pbx.example");
    owner = add_extension(dom, {"201"});
    helper = add_extension(dom, {"202"});
    partner = add_extension(dom, {"203"});
    loner = add_extension(dom, {"204"});
    // This field, holding the owner's number, is what makes 203 the owner's hot-desking partner;
    // Recipients relies on it.
    extensions.set(row_of(partner), col_cfr, s("201"), false, false);
  }
  void TearDown() override {
    web_requests.clear();
    bus.clear();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  // An account is a row of users; its col_id holds the row in extensions, where the per-extension
  // fields are set.
  int row_of(int account) { return users.get(account, col_id).to_int(); }
  // A live registrations row of the account (event empty: a REGISTER
  // binding).
  int registration(int account, const char* call_id, const char* event,
                   const char* contact = "sip:x@10.0.0.9") {
    // The returned row number is what send_mwi and send_event_to_contact take to address this one
    // registration.
    int r = registrations.new_row(false);
    registrations.set(r, col_callid, s(call_id), false, false);
    registrations.set(r, col_fuser, str(account, 1), false, false);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    registrations.set(r, col_event, s(event), false, false);
    registrations.set(r, col_contact, s(contact), false, false);
    return r;
  }
  // The Call-IDs of the SendNotify commands posted, in order.
  std::vector<std::string> notified() {
    std::vector<std::string> out;
    // Draining empties the recorder, so each call sees only what was posted since the last one;
    // commands of other names are dropped.
    for (const bus_command& c : bus.drain())
      if (c.name == "SendNotify") out.push_back(c.child("CallID"));
    return out;
  }
  bus_recorder bus;
  int dom = 0, owner = 0, helper = 0, partner = 0, loner = 0;
};

// The first number of the indicator decides the yes or no: "0/3 (0/1)" gives no although three
// older messages exist, "2/5 (1/1)" gives yes. An empty indicator leaves out the Voice-Message
// line, and a prefix of 8 turns 201 into 8201.
TEST_F(Mwi, Bodies) {
  struct row {
    const char* indicator;
    const char* prefix;
    const char* body;
  } rows[] = {
      {"0/3 (0/1)", "",
       "Messages-Waiting: no\r\nMessage-Account: sip:201@pbx.example\r\n"
       "Voice-Message: 0/3 (0/1)\r\n"},
      {"2/5 (1/1)", "",
       "Messages-Waiting: yes\r\nMessage-Account: sip:201@pbx.example\r\n"
       "Voice-Message: 2/5 (1/1)\r\n"},
      {"", "",
       "Messages-Waiting: no\r\nMessage-Account: sip:201@pbx.example\r\n"},
      {"", "8",
       "Messages-Waiting: no\r\nMessage-Account: sip:8201@pbx.example\r\n"},
  };
  for (const row& w : rows) {
    extensions.set(row_of(owner), col_vm_indicator, s(w.indicator), false,
                   false);
    domains.set(dom, col_mb_prefix, s(w.prefix), false, false);
    EXPECT_EQ(t(mwi_body(owner)), w.body) << w.indicator << "/" << w.prefix;
  }
}

// The owner, every mailbox_access name once, the hot-desking partner once;
// the body always names the owner's mailbox.
TEST_F(Mwi, Recipients) {
  registration(owner, "own", "message-summary");
  registration(helper, "help", "message-summary");
  registration(partner, "part", "message-summary");
  // 204 subscribes too but is neither named nor a partner, so a subscription alone must not bring
  // it the owner's state.
  registration(loner, "lone", "message-summary");
  // "nobody" matches no extension and is passed over. 203 is both named here and the partner, yet
  // must appear once.
  extensions.set(row_of(owner), col_mailbox_access, s("202 nobody 203"), false,
                 false);
  send_mwi(owner, 0);
  std::vector<bus_command> out = bus.drain();
  std::vector<std::string> ids;
  for (const bus_command& c : out) {
    ids.push_back(c.child("CallID"));
    EXPECT_NE(c.child("Body").find("sip:201@pbx.example"), std::string::npos);
    EXPECT_EQ(c.child("Type"), "application/simple-message-summary");
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"own", "help", "part"}));

  // Without mailbox_access the partner is served at the end.
  extensions.set(row_of(owner), col_mailbox_access, s(""), false, false);
  send_mwi(owner, 0);
  EXPECT_EQ(notified(), (std::vector<std::string>{"own", "part"}));
  // A row given: that row only.
  int only = registration(owner, "single", "message-summary");
  send_mwi(owner, only);
  EXPECT_EQ(notified(), std::vector<std::string>{"single"});
}

TEST_F(Mwi, ChoosingTheRegistrations) {
  registration(owner, "plain-1", "");
  registration(owner, "plain-2", "");
  // Nobody subscribes: message-summary and check-sync fall back to the
  // REGISTER bindings, other packages reach nobody.
  send_event_to_registrations(owner, 0, s("message-summary"), s("t"), s("b"));
  EXPECT_EQ(notified(), (std::vector<std::string>{"plain-1", "plain-2"}));
  send_event_to_registrations(owner, 0, s("check-sync"), s(""), s(""));
  EXPECT_EQ(notified(), (std::vector<std::string>{"plain-1", "plain-2"}));
  send_event_to_registrations(owner, 0, s("dialog"), s("t"), s("b"));
  EXPECT_TRUE(notified().empty());
  // Once one subscribes, only the subscribers.
  registration(owner, "sub", "message-summary");
  registration(owner, "dlg", "dialog");
  send_event_to_registrations(owner, 0, s("message-summary"), s("t"), s("b"));
  EXPECT_EQ(notified(), std::vector<std::string>{"sub"});
  send_event_to_registrations(owner, 0, s("dialog"), s("t"), s("b"));
  EXPECT_EQ(notified(), std::vector<std::string>{"dlg"});
}

TEST_F(Mwi, DeliveryByContactScheme) {
  int sip = registration(owner, "sip-reg", "", "sips:201@10.0.0.9:5061");
  int https = registration(owner, "h1", "", "https://h");
  int http = registration(owner, "h2", "", "http://10.0.0.7:8080/mwi?x=1");
  int soap = registration(owner, "s1", "", "soap://10.0.0.8/x");
  // A sips contact takes the same road as a sip one: a command for the core that names the
  // registration by its Call-ID.
  send_event_to_contact(sip, s("dialog"), s("application/dialog-info+xml"),
                        s("<d/>"));
  std::vector<bus_command> out = bus.drain();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "SendNotify");
  EXPECT_EQ(out[0].child("CallID"), "sip-reg");
  EXPECT_EQ(out[0].child("Event"), "dialog");
  EXPECT_EQ(out[0].child("Body"), "<d/>");

  send_event_to_contact(https, s("message-summary"),
                        s("application/simple-message-summary"), s("B"));
  send_event_to_contact(http, s("check-sync"), s(""), s(""));
  send_event_to_contact(soap, s("check-sync"), s(""), s(""));
  // Neither the web contacts nor the SOAP one may post a bus command; the count of two below shows
  // that SOAP makes no web request either.
  EXPECT_TRUE(bus.drain().empty());
  ASSERT_EQ(web_requests.size(), 2u);
  const web_request& a = web_requests.front();
  EXPECT_EQ(t(a.method), "POST");
  EXPECT_EQ(t(a.address), "h:443");
  EXPECT_EQ(t(a.path), "/");
  EXPECT_EQ(a.mode, web_mode_https);
  EXPECT_EQ(t(a.headers),
            "Content-Type: application/simple-message-summary\r\n");
  EXPECT_EQ(t(a.body), "B");
  EXPECT_EQ(a.completion, ignore_http_reply);
  const web_request& b = web_requests.back();
  EXPECT_EQ(t(b.address), "10.0.0.7:8080");
  // The query string stays part of the path.
  EXPECT_EQ(t(b.path), "/mwi?x=1");
  // An empty content type yields no Content-Type header at all, not one with an empty value.
  EXPECT_EQ(t(b.headers), "");
  EXPECT_EQ(b.mode, web_mode_http);
}

}  // namespace
