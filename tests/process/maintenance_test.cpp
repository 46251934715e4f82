#include "process/maintenance.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "../support/text.h"
#include "../support/work_dir.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"
#include "process/configuration.h"

namespace {

time_ms utc(int year, int month, int day, int hour, int minute, int second,
            int ms = 0) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return time_ms(uint64_t(timegm(&t)) * 1000 + ms);
}

std::vector<std::tuple<int, int, std::string>> cdr_mails;
void record_cdr_mail(int domain, int account, const str& addresses) {
  cdr_mails.emplace_back(domain, account, s(addresses));
}

class Maintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    settings_file_name = str("pbx.xml");
    for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
    log_reset_state();
    log_up = true;
    timezones_parse(
        str("<timezones><zone name=\"Test/Plus2\"><gmt_offset>7200"
            "</gmt_offset><dst_offset>0</dst_offset></zone>"
            "<zone name=\"Test/Plus0545\"><gmt_offset>20700</gmt_offset>"
            "<dst_offset>0</dst_offset></zone></timezones>"));
    ctrl_run_mutex.lock();
    load_configuration();
    cdr_mails.clear();
    saved_mail = daily_cdr_email;
    daily_cdr_email = record_cdr_mail;
  }
  void TearDown() override {
    daily_cdr_email = saved_mail;
    calls.clear();
    ctrl_run_mutex.unlock();
    log_reset_state();
  }
  bool logged(const char* text) {
    bool found = false;
    log_mutex.lock();
    for (const log_entry& e : log_entries) found = found || e.text == text;
    log_mutex.unlock();
    return found;
  }
  std::string saved_reboot() {
    std::string file = s(read_file(str("pbx.xml"), true));
    size_t at = file.find("<reboot");
    if (at == std::string::npos) return "(none)";
    size_t end = file.find('>', at);
    if (file[end - 1] == '/') return "";
    return file.substr(end + 1, file.find('<', end) - end - 1);
  }
  work_dir dir;
  void (*saved_mail)(int, int, const str&) = nullptr;
};

TEST_F(Maintenance, RebootOnlyWhenNextAndNoCall) {
  struct {
    const char* reboot;
    int calls;
    bool reboots;
    const char* after;
  } cases[] = {
      {"next", 0, true, ""},      {"next", 1, false, "next"},
      {"next", 3, false, "next"}, {"wait", 0, false, "wait"},
      {"", 0, false, ""},         {"Next", 0, false, "Next"},
  };
  time_ms start = utc(2026, 6, 1, 10, 14, 50);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reboot << " with " << c.calls);
    log_reset_state();
    log_up = true;
    set_setting(setting_reboot, str(c.reboot), true);
    calls.clear();
    for (int i = 0; i < c.calls; i++) calls.new_row(false);
    maintenance_begin(start);
    EXPECT_EQ(maintenance_pass(utc(2026, 6, 1, 10, 15, 0)), c.reboots);
    EXPECT_EQ(s(get_setting(setting_reboot)), c.after);
    EXPECT_EQ(saved_reboot(), c.after);
    EXPECT_EQ(logged("Automatic reboot"), c.reboots);
  }
  // The call ends: the next pass reboots.
  set_setting(setting_reboot, str("next"), true);
  calls.clear();
  calls.new_row(false);
  EXPECT_FALSE(maintenance_pass(utc(2026, 6, 1, 10, 30, 0)));
  calls.clear();
  EXPECT_TRUE(maintenance_pass(utc(2026, 6, 1, 10, 45, 0)));
}

TEST_F(Maintenance, MidnightTurnsWaitIntoNextForTheFollowingPass) {
  set_setting(setting_reboot, str("wait"), true);
  maintenance_begin(utc(2026, 6, 1, 23, 59, 50));
  EXPECT_FALSE(maintenance_pass(utc(2026, 6, 1, 23, 45, 0)));
  EXPECT_EQ(saved_reboot(), "wait");
  // The 00:00 pass runs the midnight job; its "next" waits for 00:15.
  EXPECT_FALSE(maintenance_pass(utc(2026, 6, 2, 0, 0, 0)));
  EXPECT_EQ(saved_reboot(), "next");
  EXPECT_TRUE(maintenance_pass(utc(2026, 6, 2, 0, 15, 0)));
  EXPECT_EQ(saved_reboot(), "");
  // Midnight of the setting timezone: 22:00 UTC is midnight two hours ahead.
  set_setting(setting_timezone, str("Test/Plus2"), false);
  set_setting(setting_reboot, str("wait"), true);
  maintenance_begin(utc(2026, 6, 2, 21, 50, 0));
  EXPECT_FALSE(maintenance_pass(utc(2026, 6, 2, 21, 45, 0)));
  EXPECT_EQ(saved_reboot(), "wait");
  EXPECT_FALSE(maintenance_pass(utc(2026, 6, 2, 22, 0, 0)));
  EXPECT_EQ(saved_reboot(), "next");
  // The job also runs on its own (the web action): "next" stays "next".
  midnight_job();
  EXPECT_EQ(saved_reboot(), "next");
  set_setting(setting_reboot, str(), true);
  midnight_job();
  EXPECT_EQ(saved_reboot(), "");
}

// Reads a login_stat text as the agent statistics do: dnd off and login on
// at first; each "d" or "l" entry sets its flag; an entry without a time
// counts as time 0. Returns the final flags and whether every time was 0.
struct flags {
  bool dnd = false, login = true, all_time_zero = true;
};
flags read_login_stat(const std::string& text) {
  flags f;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(pos, end - pos);
    pos = end + 1;
    if (entry.size() < 2) continue;
    bool on = entry[1] == 't';
    if (entry[0] == 'd') f.dnd = on;
    if (entry[0] == 'l') f.login = on;
    size_t colon = entry.find(':');
    if (colon != std::string::npos && std::stoul(entry.substr(colon + 1)) != 0)
      f.all_time_zero = false;
  }
  return f;
}

TEST_F(Maintenance, MidnightRenewsLoginStatAsTheCurrentFlags) {
  struct {
    const char* dnd;
    const char* login;
    const char* history;
  } cases[] = {
      {"true", "true", "dt:1780000000 lf:1780000100 lt:1780000200"},
      {"false", "true", ""},
      {"", "", "lt:1780000000"},
      {"true", "false", "df:1780000000"},
      {"yes", "TRUE", "dt:1780000000"},
  };
  std::vector<int> rows;
  for (const auto& c : cases) {
    int row = extensions.new_row(false);
    extensions.set(row, col_dnd, str(c.dnd), false, false);
    extensions.set(row, col_agent_login, str(c.login), false, false);
    extensions.set(row, col_login_stat, str(c.history), true, false);
    rows.push_back(row);
  }
  midnight_job();
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(rows[i]);
    std::string renewed = s(extensions.get(rows[i], col_login_stat));
    flags f = read_login_stat(renewed);
    EXPECT_EQ(f.dnd, std::string(cases[i].dnd) == "true") << renewed;
    EXPECT_EQ(f.login, std::string(cases[i].login) == "true") << renewed;
    EXPECT_TRUE(f.all_time_zero) << renewed;
    // Saved: the row file holds the renewal.
    std::string file =
        s(read_file(str::format("extensions/%d.xml", rows[i]), true));
    EXPECT_NE(file.find("<login_stat>" + renewed + "</login_stat>"),
              std::string::npos)
        << file;
  }
  EXPECT_EQ(s(login_stat_renewal(str("true"), str("false"))), "dt lf");
}

TEST_F(Maintenance, CallHistoryMailsAtEachDomainsOwnMidnight) {
  domains.clear();
  users.clear();
  int gmt = domains.new_row(false);
  domains.set(gmt, col_name, str("gmt.example"), false, false);
  domains.set(gmt, col_email_cdr, str("boss@gmt.example"), false, false);
  int ahead = domains.new_row(false);
  domains.set(ahead, col_name, str("ahead.example"), false, false);
  domains.set(ahead, col_tz, str("Test/Plus2"), false, false);
  domains.set(ahead, col_email_cdr, str("boss@ahead.example"), false, false);
  int quiet = domains.new_row(false);
  domains.set(quiet, col_name, str("quiet.example"), false, false);
  int account = users.new_row(false);
  users.set(account, col_domain, str::format("%d", ahead), false, false);
  users.set(account, col_type, str("extensions"), false, false);
  users.set(account, col_email_cdr, str("me@ahead.example"), false, false);
  users.new_row(false);  // an account without a mail

  maintenance_begin(utc(2026, 6, 1, 21, 50, 0));
  maintenance_pass(utc(2026, 6, 1, 21, 45, 0));
  EXPECT_TRUE(cdr_mails.empty());
  maintenance_pass(utc(2026, 6, 1, 22, 0, 0));
  using mail = std::tuple<int, int, std::string>;
  EXPECT_EQ(cdr_mails,
            (std::vector<mail>{{ahead, 0, "boss@ahead.example"},
                               {ahead, account, "me@ahead.example"}}));
  cdr_mails.clear();
  maintenance_pass(utc(2026, 6, 1, 23, 45, 0));
  EXPECT_TRUE(cdr_mails.empty());
  maintenance_pass(utc(2026, 6, 2, 0, 0, 0));
  EXPECT_EQ(cdr_mails, (std::vector<mail>{{gmt, 0, "boss@gmt.example"}}));
  cdr_mails.clear();
  // A domain that appears later waits for its next midnight.
  int late = domains.new_row(false);
  domains.set(late, col_email_cdr, str("x@late.example"), false, false);
  maintenance_pass(utc(2026, 6, 2, 0, 15, 0));
  EXPECT_TRUE(cdr_mails.empty());
  maintenance_pass(utc(2026, 6, 3, 0, 0, 0));
  EXPECT_EQ(cdr_mails.size(), 4u);
}

TEST(MaintenanceClock, MillisecondsToTheNextQuarterHourOfTheLocalClock) {
  timezones_parse(
      str("<timezones><zone name=\"Test/Plus0545\"><gmt_offset>20700"
          "</gmt_offset><dst_offset>0</dst_offset></zone></timezones>"));
  struct {
    const char* zone;
    time_ms now;
    int ms;
  } cases[] = {
      {"GMT", utc(2026, 6, 1, 10, 14, 50), 10000},
      {"GMT", utc(2026, 6, 1, 10, 15, 0), 900000},
      {"GMT", utc(2026, 6, 1, 10, 0, 0, 500), 899500},
      {"GMT", utc(2026, 6, 1, 23, 59, 59, 999), 1},
      // 00:00 UTC is 05:45 local: a quarter hour there too.
      {"Test/Plus0545", utc(2026, 6, 1, 0, 0, 0), 900000},
      {"Test/Plus0545", utc(2026, 6, 1, 0, 10, 0), 300000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ms_to_next_quarter(c.now, str(c.zone)), c.ms) << c.zone;
}

}  // namespace
