// Extension settings: the side effects of cell_dis, mac, dnd and
// agent_login, wakeup and password, the language lookups and call counts.
#include "callcontrol/extension_settings.h"

#include <regex>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/run_locks.h"

namespace {

struct ExtensionSettings : pbx_config {
  bus_recorder bus;
  void SetUp() override {
    pbx_config::SetUp();
    set_log_length(-1);
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    bus.clear();
    pbx_config::TearDown();
  }
  static std::string t(const str& s) {
    return std::string(s.data(), s.length());
  }
  std::string get(int account, const str& column) {
    return t(get_extension_setting(account, column));
  }
  int lines(const std::string& prefix) {
    int n = 0;
    log_mutex.lock();
    for (const log_entry& e : log_entries) n += t(e.text).rfind(prefix, 0) == 0;
    log_mutex.unlock();
    return n;
  }
  std::vector<std::string> macs_of(int account) {
    std::vector<std::string> out;
    for (int r : macs.select(col_user, str(account, 1), table::all, 0, false))
      out.push_back(t(macs.get(r, col_adr)));
    return out;
  }
};

TEST_F(ExtensionSettings, CellPhoneIsCleaned) {
  set_extension_setting(ext[1], col_cell_dis, str("(212) 555-0123"));
  EXPECT_EQ(get(ext[1], col_cell_dis), "(212) 555-0123");
  EXPECT_EQ(get(ext[1], col_cell), "+12125550123");
}

// The attendant's users.id is the number of its attendants row, the same
// number as 201's extensions row: neither reading nor writing may reach it.
TEST_F(ExtensionSettings, AnAccountThatIsNoExtensionHasNoSettings) {
  ASSERT_EQ(users.get(attendant_account, col_id), users.get(ext[1], col_id));
  set_extension(ext[1], col_cfa, "203");
  EXPECT_EQ(get(attendant_account, col_cfa), "");
  set_extension_setting(attendant_account, col_cfa, str("205"));
  set_extension_setting(attendant_account, col_dnd, str("true"));
  set_extension_setting(flag_account, col_cell_dis, str("555 0123"));
  EXPECT_EQ(get(ext[1], col_cfa), "203");
  EXPECT_EQ(get(ext[1], col_dnd), "");
  EXPECT_EQ(get(ext[1], col_login_stat), "");
  EXPECT_EQ(get(ext[1], col_cell), "");
  EXPECT_TRUE(bus.drain().empty());
}

TEST_F(ExtensionSettings, MacAddresses) {
  set_extension_setting(ext[1], col_mac,
                        str("00:0b:82:1a:2b:3c  00-0B-82-AA-BB-CC"));
  EXPECT_EQ(get(ext[1], col_mac), "000B821A2B3C 000B82AABBCC");
  EXPECT_EQ(macs_of(ext[1]),
            (std::vector<std::string>{"000B821A2B3C", "000B82AABBCC"}));
  // Another domain's account cannot take an address.
  int far = add_extension(d2, "401");
  set_extension_setting(far, col_mac, str("000b821a2b3c"));
  EXPECT_EQ(count_log("MAC 000B821A2B3C already used in different domain"), 1);
  EXPECT_EQ(get(far, col_mac), "");
  EXPECT_TRUE(macs_of(far).empty());
  EXPECT_EQ(macs_of(ext[1]).size(), 2u);
  // The same domain may share it.
  set_extension_setting(ext[2], col_mac, str("000b821a2b3c"));
  EXPECT_EQ(macs_of(ext[2]), std::vector<std::string>{"000B821A2B3C"});
  set_extension_setting(ext[1], col_mac, str("*"));
  EXPECT_EQ(get(ext[1], col_mac), "*");
  EXPECT_TRUE(macs_of(ext[1]).empty());
}

TEST_F(ExtensionSettings, LoginHistoryOnEveryWrite) {
  // A line between the writes keeps equal stand-in lines apart.
  auto mark = [] { log_write(log_app, 9, str("mark"), str::null); };
  set_extension_setting(ext[1], col_dnd, str("true"));
  mark();
  set_extension_setting(ext[1], col_dnd, str("true"));
  mark();
  set_extension_setting(ext[1], col_agent_login, str("no"));
  std::string history = get(ext[1], col_login_stat);
  EXPECT_TRUE(
      std::regex_match(history, std::regex("^dt:[0-9]+ dt:[0-9]+ lf:[0-9]+$")))
      << history;
  // Saved and buttons refreshed only on a change: dnd once, agent_login once.
  EXPECT_EQ(lines("Stand-in refresh_profile_buttons:"), 2);
}

TEST_F(ExtensionSettings, WakeupIsNormalised) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {{"7:5", "7:05"},
               {"730", "7:30"},
               {"0730", "7:30"},
               {"12:00", "12:00"},
               {"x", "12:00"}};  // refused: the time stays
  for (const auto& c : cases) {
    set_extension_setting(ext[1], col_wakeup, str(c.in));
    EXPECT_EQ(get(ext[1], col_wakeup), c.want) << c.in;
  }
  int scheduled = lines("Stand-in wakeup_schedule:");
  int cancelled = lines("Stand-in wakeup_cancel:");
  EXPECT_EQ(scheduled, 4);
  EXPECT_EQ(cancelled, 3);
  EXPECT_EQ(lines("Wakeup: Invalid time x for 201@d1.example"), 1);
  set_extension_setting(ext[1], col_wakeup, str(""));
  EXPECT_EQ(get(ext[1], col_wakeup), "");
  EXPECT_EQ(lines("Stand-in wakeup_cancel:"), 4);
  EXPECT_EQ(lines("Stand-in wakeup_schedule:"), 4);
}

TEST_F(ExtensionSettings, ChangedPasswordGoesToLiveRegistrations) {
  int live = registrations.new_row(false);
  registrations.set(live, col_tuser, str(ext[1], 1), false, false);
  registrations.set(live, col_callid, str("live-1"), false, false);
  int expired = registrations.new_row(false);
  registrations.set(expired, col_tuser, str(ext[1], 1), false, false);
  registrations.set(expired, col_callid, str("old-1"), false, false);
  registrations.set(expired, col_date, str("0100000000000000"), false, false);
  set_extension_setting(ext[1], col_password, str("n3w&"));
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetPassword");
  EXPECT_EQ(sent[0].child("ID"), "live-1");
  EXPECT_EQ(sent[0].child("Password"), "n3w&");
  set_extension_setting(ext[1], col_password, str("n3w&"));
  EXPECT_TRUE(bus.drain().empty());
}

TEST_F(ExtensionSettings, ForwardTargetMailsTheStatus) {
  set_extension_setting(ext[1], col_cfr, str("202"));
  log_write(log_app, 9, str("mark"), str::null);
  set_extension_setting(ext[1], col_cfr, str("202"));
  EXPECT_EQ(lines("Stand-in send_extension_status_email:"), 1);
}

TEST_F(ExtensionSettings, Languages) {
  set_setting(setting_language_audio, str(""), false);
  set_setting(setting_language_tones, str("fr"), false);
  EXPECT_EQ(t(domain_audio_language(d1)), "en");
  EXPECT_EQ(t(domain_tone_language(d1)), "fr");
  set_setting(setting_language_audio, str("es"), false);
  EXPECT_EQ(t(domain_audio_language(d1)), "es");
  domains.set(d1, col_lang_audio, str("de"), false, false);
  domains.set(d1, col_lang_tones, str("nl"), false, false);
  EXPECT_EQ(t(domain_audio_language(d1)), "de");
  EXPECT_EQ(t(domain_tone_language(d1)), "nl");
  EXPECT_EQ(t(account_audio_language(ext[1], d1)), "de");
  set_extension(ext[1], col_lang_audio, "it");
  EXPECT_EQ(t(account_audio_language(ext[1], d1)), "it");
}

TEST_F(ExtensionSettings, CallCounts) {
  const char* states[] = {"connected", "alerting", "connected", "holding"};
  for (const char* s : states) {
    int r = calls.new_row(false);
    calls.set(r, col_extension, str(ext[1], 1), false, false);
    calls.set(r, col_state, str(s), false, false);
  }
  int r = calls.new_row(false);
  calls.set(r, col_extension, str(ext[2], 1), false, false);
  calls.set(r, col_state, str("connected"), false, false);
  EXPECT_EQ(count_extension_calls(ext[1]), 4);
  EXPECT_EQ(count_connected_extension_calls(ext[1]), 2);
  EXPECT_EQ(count_extension_calls(ext[3]), 0);
}

}  // namespace
