// The star-code dialogue: wake-up entry, hot desking, the account entries
// of intercom, park and retrieve, and keys that change nothing.
#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "starcode_fixture.h"

namespace {

using StarDialogue = starcode_fixture;

TEST_F(StarDialogue, WakeupTimeComplete) {
  struct {
    const char* digits;
    bool ended;
    bool complete;
  } cases[] = {
      {"730", false, true},   {"130", false, false},  {"130", true, true},
      {"2400", false, false}, {"2360", false, false}, {"2359", false, true},
      {"73", true, false},    {"0645", false, true},  {"12345", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wakeup_time_complete(str(c.digits), c.ended), c.complete)
        << c.digits << " " << c.ended;
}

TEST_F(StarDialogue, WakeupEntry) {
  struct {
    const char* keys;
    const char* state;
    const char* wakeup;
  } cases[] = {
      {"730", "wkc", "7:30"}, {"1230", "wkc", "12:30"}, {"123#", "wkc", "1:23"},
      {"2460", "wkw", ""},    {"246", "wkw", ""},       {"*", "wko", ""},
  };
  for (const auto& c : cases) {
    set_extension(ext[1], col_wakeup, "");
    calls.set(call, col_ivr_var1, str(), false, false);
    EXPECT_EQ(dial("*62"), "wkw");
    EXPECT_EQ(keys(c.keys), c.state) << c.keys;
    EXPECT_EQ(setting(col_wakeup), c.wakeup) << c.keys;
  }
  // The refused entry starts over and the question is asked again.
  dial("*62");
  keys("2460");
  EXPECT_EQ(col(col_ivr_var1), "");
  EXPECT_NE(col(col_ivr_files).find("wk_enter_time.wav"), std::string::npos);
  // The confirmation speaks the time in the call's language.
  dial("*62");
  keys("730");
  EXPECT_EQ(col(col_ivr_var1), "7:30");
}

TEST_F(StarDialogue, InvalidWakeupTimesAreRefused) {
  set_extension(ext[1], col_wakeup, "6:30");
  for (const char* bad : {"abc", "25:99", "7:", "123:4", "7:60"}) {
    set_extension_setting(ext[1], col_wakeup, str(bad));
    EXPECT_EQ(setting(col_wakeup), "6:30") << bad;
  }
  EXPECT_TRUE(logged_at("Wakeup: Invalid time 25:99 for 201@d1.example", 3));
  for (const char* snooze : {"11:2", "0:3"}) {
    set_extension_setting(ext[1], col_wakeup, str(snooze));
    EXPECT_NE(setting(col_wakeup), "6:30") << snooze;
  }
}

TEST_F(StarDialogue, AccountEntriesWaitWhileAnAliasCanFollow) {
  int a = user_alias.new_row(false);
  user_alias.set(a, col_domain, str(d1, 1), false, false);
  user_alias.set(a, col_name, str("9000"), true, false);
  for (const char* code : {"*90", "*86"}) {
    calls.set(call, col_ivr_var1, str(), false, false);
    dial(code);
    EXPECT_EQ(keys("9"), code == std::string("*90") ? "ie" : "re");
    EXPECT_EQ(keys("9"), "not_exist") << code;
  }
  set_extension(ext[1], col_orbits, "*");
  calls.set(call, col_ivr_var1, str(), false, false);
  EXPECT_EQ(dial("*85"), "pe");
  EXPECT_EQ(keys("20"), "pe");
  EXPECT_EQ(keys("#"), "pe");
  EXPECT_EQ(col(col_ivr_var1), "");
  EXPECT_EQ(keys("202"), "park_failed");  // nothing to park
  calls.set(call, col_ivr_var1, str(), false, false);
  dial("*86");
  EXPECT_EQ(keys("202"), "retrieve_failed");
}

TEST_F(StarDialogue, IntercomAsksTheTargetsList) {
  dial("*90");
  EXPECT_EQ(keys("202"), "not_allowed");
  set_extension(ext[2], col_picom, "201");
  static std::string handed;
  handed.clear();
  service_entries attendant;
  attendant.dial = [](const str& key, const str& number) {
    handed = s(key) + " " + s(number);
  };
  set_service_entries(c_type_attendant, attendant);
  dial("*90");
  keys("202");
  clear_service_entries();
  // Handed to the attendant: the row is no star-code call any more, and
  // the event of the hand-over wrote nothing back (its last digit too).
  EXPECT_EQ(handed, "s#1 202");
  EXPECT_EQ(col(col_type), "attendant");
  EXPECT_EQ(col(col_ivr_user), "");
  EXPECT_EQ(col(col_ivr_var1), "20");
}

TEST_F(StarDialogue, HotDesking) {
  // 205's phone: 201 is seated there; 202 takes it over.
  int phone_call = new_call("h#1", ext[5]);
  set_extension(ext[1], col_cfr, "205");
  set_extension(ext[2], col_mb_pin, "4321");
  EXPECT_EQ(dial("*70", "h#1"), "cfr1");
  EXPECT_EQ(keys("202", "h#1"), "cfr2");
  EXPECT_EQ(s(calls.get(phone_call, col_ivr_var3)), s(str(ext[2], 1)));
  EXPECT_EQ(s(calls.get(phone_call, col_ivr_var2)), "");  // no PIN copied
  EXPECT_EQ(keys("43", "h#1"), "cfr2");
  EXPECT_EQ(keys("21", "h#1"), "cfr3");
  EXPECT_EQ(setting(col_cfr, ext[1]), "");
  EXPECT_EQ(setting(col_cfr, ext[2]), "205");
  EXPECT_TRUE(logged_at("Hot desking for extension 202 is being replaced", 5));

  // With several allowed, both stay seated.
  setting_values[setting_multiple_hot_destking] = str("true");
  set_extension(ext[3], col_mb_pin, "11");
  dial("*70", "h#1");
  keys("20311", "h#1");
  EXPECT_EQ(setting(col_cfr, ext[2]), "205");
  EXPECT_EQ(setting(col_cfr, ext[3]), "205");
  EXPECT_TRUE(logged_at("Extension 203 sets hot desking to 205", 5));
  // The PIN of one seated here clears it.
  dial("*70", "h#1");
  EXPECT_EQ(keys("20311", "h#1"), "cfr4");
  EXPECT_EQ(setting(col_cfr, ext[3]), "");
  // No PIN, and a wrong PIN of the right length.
  dial("*70", "h#1");
  EXPECT_EQ(keys("204", "h#1"), "cfr5");
  dial("*70", "h#1");
  keys("202", "h#1");
  EXPECT_EQ(keys("0000", "h#1"), "cfr6");
}

// Each message-summary body sent: "phone <- owner" by the accounts' aliases.
std::vector<std::string> mwi_sent;

TEST_F(StarDialogue, HotDeskingMovesTheMessageWaiting) {
  voicemail_entries saved = voicemail_calls;
  mwi_sent.clear();
  voicemail_calls.mwi_body = [](int account) {
    return user_alias_name(account);
  };
  voicemail_calls.send_event_to_registrations =
      [](int account, int, const str& event, const str&, const str& body) {
        EXPECT_EQ(s(event), "message-summary");
        mwi_sent.push_back(s(user_alias_name(account)) + " <- " + s(body));
      };
  new_call("h#1", ext[5]);
  set_extension(ext[1], col_cfr, "205");
  set_extension(ext[2], col_mb_pin, "4321");
  dial("*70", "h#1");
  keys("2024321", "h#1");
  voicemail_calls = saved;
  // 205's phone shows its own messages again, then 202's.
  std::vector<std::string> want = {"205 <- 205", "205 <- 202"};
  EXPECT_EQ(mwi_sent, want);
}

TEST_F(StarDialogue, KeysThatChangeNothing) {
  for (const char* code : {"*78", "*61"}) {
    dial(code);
    std::string before = col(col_ivr_state);
    EXPECT_EQ(keys("#"), before) << code;
  }
  EXPECT_EQ(dial("*97"), "(gone)");
}

TEST_F(StarDialogue, CreditIsSpokenWithItsDecimals) {
  users.set(ext[1], col_credit, str("12.05"), false, false);
  dial("*61");
  std::string files = col(col_ivr_files);
  EXPECT_NE(files.find("0"), std::string::npos) << files;
}

}  // namespace
