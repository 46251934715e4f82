// The application's half of the password, presence and system messages,
// and instant messages relayed to an account's phones.
#include "callcontrol/presence_messages.h"

#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/bus_recorder.h"
#include "callcontrol/instant_messages.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/system_messages.h"
#include "callcontrol/voicemail_entries.h"
#include "config/setting_numbers.h"
#include "foundation/run_locks.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

std::vector<std::string> notified;
std::vector<std::string> mailed;

class PresenceMessages : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    notified.clear();
    mailed.clear();
    phone_notices.notify_presence = [](int account, int registration) {
      notified.push_back(std::to_string(account) + " " +
                         std::to_string(registration));
    };
    voicemail_calls.send_system_email = [](int setting, const str& subject,
                                           const str& body) {
      mailed.push_back(std::to_string(setting) + "|" + t(subject) + "|" +
                       t(body));
    };
    dom = add_domain("pbx.example");
    other = add_domain("other.example");
    alice = add_extension(dom, {"201"});
    bob = add_extension(dom, {"202"});
    carol = add_extension(other, {"301"});
    hunt = add_account(dom, t_hunts, {"400"}, 1);
    extensions.set(row_of(alice), col_password, s("pa&ss"), false, false);
  }
  void TearDown() override {
    phone_notices = default_phone_entries();
    voicemail_calls = default_voicemail_entries();
    bus.clear();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  int row_of(int account) { return users.get(account, col_id).to_int(); }
  std::string presence(int account, const str& column) {
    return t(extensions.get(row_of(account), column));
  }
  // (The recorder writes every child with the bus prefix: env:Body goes in
  // as qmx:Body, whose local name the handlers read alike.)
  std::vector<bus_command> deliver(
      const std::string& name,
      const std::vector<std::pair<std::string, std::string>>& children) {
    return bus.inject(name, children);
  }
  bus_recorder bus;
  int dom = 0, other = 0, alice = 0, bob = 0, carol = 0, hunt = 0;
};

TEST_F(PresenceMessages, RequestPasswordAnswers) {
  set_presence_handlers();
  struct row {
    const char* what;
    const char* user;
    const char* domain;
    const char* username;  // nullptr: no Username child
    const char* password;  // nullptr: no Password child
  } rows[] = {
      {"extension with a password", "201", "pbx.example", "201", "pa&ss"},
      {"extension without a password", "202", "pbx.example", "202", nullptr},
      {"user only in another domain", "301", "pbx.example", nullptr, nullptr},
      {"not an extension", "400", "pbx.example", nullptr, nullptr},
      {"no alias and no localhost", "201", "nowhere.example", nullptr, nullptr},
  };
  for (const row& w : rows) {
    std::string index = std::string(w.user) + "@" + w.domain;
    std::vector<bus_command> out =
        deliver("RequestPassword",
                {{"Index", index}, {"User", w.user}, {"Domain", w.domain}});
    ASSERT_EQ(out.size(), 1u) << w.what;
    EXPECT_EQ(out[0].name, "SendPassword") << w.what;
    EXPECT_EQ(out[0].child("Index"), index) << w.what;
    EXPECT_EQ(out[0].has("Username"), w.username != nullptr) << w.what;
    if (w.username) EXPECT_EQ(out[0].child("Username"), w.username) << w.what;
    EXPECT_EQ(out[0].has("Password"), w.password != nullptr) << w.what;
    if (w.password) EXPECT_EQ(out[0].child("Password"), w.password) << w.what;
  }
}

TEST_F(PresenceMessages, PublishPresenceStoresAndNotifies) {
  set_presence_handlers();
  std::string doc = "<presence>a & b <note>x</note></presence>";
  std::string who = std::to_string(alice) + " 0";
  deliver("PublishPresence", {{"Index", "e1"},
                              {"User", "201"},
                              {"Domain", "pbx.example"},
                              {"Type", "application/pidf+xml"},
                              {"Body", doc}});
  EXPECT_EQ(presence(alice, col_ptag), "e1");
  EXPECT_EQ(presence(alice, col_pbody), doc);
  EXPECT_EQ(presence(alice, col_ptype), "application/pidf+xml");
  EXPECT_EQ(notified, std::vector<std::string>{who});

  // The end of an older publication leaves the newer one alone.
  notified.clear();
  deliver("PublishPresence",
          {{"Index", "old"}, {"User", "201"}, {"Domain", "pbx.example"}});
  EXPECT_EQ(presence(alice, col_pbody), doc);
  EXPECT_TRUE(notified.empty());
  // Its own end clears the three columns and notifies.
  deliver("PublishPresence",
          {{"Index", "e1"}, {"User", "201"}, {"Domain", "pbx.example"}});
  EXPECT_EQ(presence(alice, col_ptag), "");
  EXPECT_EQ(presence(alice, col_pbody), "");
  EXPECT_EQ(presence(alice, col_ptype), "");
  EXPECT_EQ(notified, std::vector<std::string>{who});
  // Not an extension: nothing.
  notified.clear();
  deliver("PublishPresence", {{"Index", "e2"},
                              {"User", "400"},
                              {"Domain", "pbx.example"},
                              {"Body", "<p/>"}});
  EXPECT_TRUE(notified.empty());
}

TEST_F(PresenceMessages, AdminEmail) {
  set_system_message_handlers();
  std::string cpu = std::to_string(setting_email_cpu_limit);
  struct row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> children;
    std::vector<std::string> mails;
  } rows[] = {
      {"known key",
       {{"Type", "email_cpu_limit"}, {"Subject", "CPU"}, {"Body", "high"}},
       {cpu + "|CPU|high"}},
      {"key in capitals",
       {{"Type", "EMAIL_CPU_LIMIT"}, {"Subject", "CPU"}},
       {cpu + "|CPU|"}},
      {"empty subject", {{"Type", "email_cpu_limit"}, {"Body", "x"}}, {}},
      {"no such setting", {{"Type", "email_nothing"}, {"Subject", "S"}}, {}},
      {"no type", {{"Subject", "S"}}, {}},
  };
  for (const row& w : rows) {
    mailed.clear();
    deliver("AdminEmail", w.children);
    EXPECT_EQ(mailed, w.mails) << w.what;
  }
}

// The phones of the receiving account get the message; the subscriptions
// of its watchers and its own subscriptions do not.
TEST_F(PresenceMessages, InstantMessagesGoToThePlainRegistrations) {
  auto add_registration = [&](const char* call_id, int from, int to,
                              const char* event) {
    int r = registrations.new_row(false);
    registrations.set(r, col_callid, s(call_id), false, false);
    registrations.set(r, col_fuser, str(from, 1), false, false);
    registrations.set(r, col_tuser, str(to, 1), false, false);
    registrations.set(r, col_event, s(event), false, false);
    registrations.set(r, col_contact, s("sip:202@10.0.0.2"), false, false);
  };
  add_registration("reg-b", bob, bob, "");
  add_registration("reg-a", bob, bob, "");
  add_registration("watch", alice, bob, "presence");
  add_registration("own-sub", bob, bob, "message-summary");
  EXPECT_EQ(send_instant_message(alice, bob, s("hi <there>"), s("text/plain"),
                                 s("Re: x")),
            2);
  std::vector<bus_command> out = bus.drain();
  ASSERT_EQ(out.size(), 1u);
  const bus_command& m = out[0];
  EXPECT_EQ(m.name, "SendMessage");
  std::vector<std::string> ids;
  for (const auto& c : m.children)
    if (c.first == "ID") ids.push_back(c.second);
  EXPECT_EQ(ids, (std::vector<std::string>{"reg-a", "reg-b"}));
  std::string call_id = m.child("CallID");
  ASSERT_EQ(call_id.size(), 12u);
  EXPECT_EQ(call_id.substr(8), "@pbx");
  EXPECT_EQ(m.child("Method"), "MESSAGE");
  EXPECT_NE(m.child("From").find("sip:201@pbx.example"), std::string::npos);
  EXPECT_NE(m.child("To").find("sip:202@pbx.example"), std::string::npos);
  EXPECT_EQ(m.child("Body"), "hi <there>");
  EXPECT_EQ(m.child("OtherHeader"), "Re: x");

  // No registration: posted all the same, without a target.
  EXPECT_EQ(send_instant_message(bob, alice, s("x"), s("text/plain"), s("")),
            0);
  out = bus.drain();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].has("ID"));
  EXPECT_FALSE(out[0].has("OtherHeader"));
}

}  // namespace
