// MESSAGE requests at the application: configuration messages and their
// gate, button messages, instant messages relayed only from a registration
// of the sending account.
#include "webadmin/sip_messages.h"

#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/bus_recorder.h"
#include "config/setting_numbers.h"
#include "foundation/run_locks.h"
#include "records/http_client.h"
#include "sip/content_types.h"

namespace {

// Injects "Message" commands into a recorded bus and checks what comes out: bus commands, log
// lines, queued web requests or a changed setting. The fixture creates two extensions with one
// registration each and installs the handler, which must happen before the first injection. A
// message's Id is the call id of the registration it claims to come from, and that claim is
// checked against the From account for instant messages. Configuration messages depend on a
// setting instead.
std::string t(const str& v) { return std::string(v.data(), v.length()); }

class SipMessages : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    web_requests.clear();
    set_message_handler();
    dom = add_domain("localhost");
    alice = add_extension(dom, {"201"});
    bob = add_extension(dom, {"202"});
    alice_reg = registration("reg-201", alice, alice, "");
    registration("reg-202", bob, bob, "");
  }
  void TearDown() override {
    web_requests.clear();
    bus.clear();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  // Writes a registration row directly, without the registrar. The call id is the name by which a
  // message's Id refers to it.
  int registration(const char* call_id, int from, int to, const char* event) {
    int r = registrations.new_row(false);
    registrations.set(r, col_callid, s(call_id), false, false);
    registrations.set(r, col_fuser, str(from, 1), false, false);
    registrations.set(r, col_tuser, str(to, 1), false, false);
    registrations.set(r, col_event, s(event), false, false);
    registrations.set(r, col_domain, str(dom, 1), false, false);
    registrations.set(r, col_contact, s("sip:x@10.0.0.9"), false, false);
    return r;
  }
  // Returns the commands that the handler sent in response, so an empty result means that nothing
  // was relayed. By default 201 writes to 202.
  std::vector<bus_command> message(
      const std::string& type, const std::string& body, const std::string& id,
      const std::string& from = "<sip:201@localhost>;tag=1",
      const std::string& to = "<sip:202@localhost>") {
    return bus.inject("Message", {{"From", from},
                                  {"To", to},
                                  {"Type", type},
                                  {"Body", body},
                                  {"Subject", "s"},
                                  {"Id", id}});
  }
  bool logged(const std::string& line) { return count_log(line) > 0; }
  // Forgets the lines so far (and the log's repeat folding).
  void clear_log() {
    // The level and categories are set after the reset, so the lines that the tests look for are
    // written.
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  bus_recorder bus;
  int dom = 0, alice = 0, bob = 0, alice_reg = 0;
};

// The first word ends at a semicolon, blank, tab or line end. A longer word, a prefix or a leading
// blank makes it a different type.
TEST(ConfigurationType, FirstWordWithoutCase) {
  for (const char* yes :
       {"x-pbx-config", "X-PBX-Config", "x-pbx-config;a=b", "x-pbx-config ;a=b",
        "x-pbx-config\t", "x-pbx-config\r\n"})
    EXPECT_TRUE(is_configuration_type(str(yes))) << yes;
  for (const char* no :
       {"", "x-pbx-configs", "text/x-pbx-config", " x-pbx-config"})
    EXPECT_FALSE(is_configuration_type(str(no))) << no;
}

TEST_F(SipMessages, ConfigurationMessages) {
  const char* granted =
      "Received configuration message for PBX: "
      "http://127.0.0.1:8080/c.xml";
  for (const char* type : {"x-pbx-config", "X-PBX-Config", "x-pbx-config;a=b",
                           "x-pbx-config ;a=b"}) {
    // With the setting off, the same message must leave a log line and queue no request; with it
    // on, it must queue exactly one.
    set_setting_raw(setting_message_management, s("false"));
    clear_log();
    // The address is the first word of the body: the blank before it and the word behind it are
    // dropped.
    message(type, " http://127.0.0.1:8080/c.xml more", "reg-201");
    EXPECT_TRUE(logged("Permission denied for configuration message")) << type;
    EXPECT_TRUE(web_requests.empty()) << type;

    set_setting_raw(setting_message_management, s("true"));
    message(type, " http://127.0.0.1:8080/c.xml more", "reg-201");
    EXPECT_TRUE(logged(granted)) << type;
    ASSERT_EQ(web_requests.size(), 1u) << type;
    EXPECT_EQ(t(web_requests.front().method), "GET");
    // The address is split for the request: host and port together, and the path with its leading
    // slash.
    EXPECT_EQ(t(web_requests.front().address), "127.0.0.1:8080");
    EXPECT_EQ(t(web_requests.front().path), "/c.xml");
    web_requests.clear();
  }
  // "True" is not "true"; an empty or non-web address is ignored.
  set_setting_raw(setting_message_management, s("True"));
  clear_log();
  // The Id is empty in the rest of this test. The setting alone decides, so no registration is
  // needed for a configuration message.
  message("x-pbx-config", "http://h/c.xml", "");
  EXPECT_TRUE(logged("Permission denied for configuration message"));
  set_setting_raw(setting_message_management, s("true"));
  // The setting is on again, so these bodies get past the permission check and fail on the
  // address: two hold no word, one has another scheme and one has no scheme.
  for (const char* body : {"", "  ", "ftp://h/c.xml", "/etc/passwd"}) {
    clear_log();
    message("x-pbx-config", body, "");
    EXPECT_TRUE(
        logged("Configuration message without a usable address ignored"))
        << body;
  }
  EXPECT_TRUE(web_requests.empty());
  // Configuration messages are not relayed, so none of the cases may have sent a command.
  EXPECT_TRUE(bus.commands.empty());
}

TEST_F(SipMessages, ButtonMessages) {
  // A do-not-disturb code acts for the account of the named registration.
  domains.set(dom, col_code_dnde, s("*76"), false, false);
  const std::string from = "<sip:201@localhost>;tag=1";
  const std::string code = "<sip:*76@localhost>";
  // Reads the setting afresh on every call, through the extension row behind the account.
  auto dnd = [&] {
    str v = extensions.get(users.get(alice, col_id).to_int(), col_dnd);
    return t(v);
  };
  // From names a valid account in both messages, but without a known registration the code has no
  // effect.
  message("application/x-buttons", "", "nobody", from, code);
  message("application/x-buttons", "", "", from, code);
  EXPECT_EQ(dnd(), "");
  message("application/x-buttons", "", "reg-201", from, code);
  EXPECT_EQ(dnd(), "true");
}

TEST_F(SipMessages, InstantMessagesNeedARegistrationOfTheSender) {
  std::vector<bus_command> out =
      message("text/plain;charset=UTF-8", "hi", "reg-201");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "SendMessage");
  // The relayed message is addressed by the call id of the recipient's registration, not by that
  // of the sender.
  EXPECT_EQ(out[0].child("ID"), "reg-202");
  // The content type passes through whole, with its charset parameter, although the handler judges
  // it to be text.
  EXPECT_EQ(out[0].child("Type"), "text/plain;charset=UTF-8");
  EXPECT_EQ(out[0].child("Body"), "hi");

  // The line quotes the From header in full, including its tag.
  const std::string dropped =
      "Instant message from <sip:201@localhost>;tag=1 dropped: not sent from "
      "a registration of that account";
  struct row {
    const char* what;
    std::string id;
  } rows[] = {{"no registration", ""},
              {"unknown registration", "nobody"},
              {"another account's registration", "reg-202"}};
  for (const row& w : rows) {
    clear_log();
    EXPECT_TRUE(message("text/plain", "forged", w.id).empty()) << w.what;
    EXPECT_TRUE(logged(dropped)) << w.what;
  }
  // Unknown accounts on either side: dropped silently.
  clear_log();
  // The registration is valid but account 999 does not exist, so the message is dropped before the
  // line about registrations is logged.
  EXPECT_TRUE(message("text/plain", "x", "reg-201", "<sip:999@localhost>;tag=1")
                  .empty());
  EXPECT_EQ(count_log(dropped), 0);
}

}  // namespace
