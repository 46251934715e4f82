#include "process/maintenance.h"

#include <poll.h>

#include <climits>
#include <map>

#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/time_zones.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "process/daemon.h"
#include "process/local_time.h"
#include "voicemail/system_email.h"

void (*daily_cdr_email)(int, int, const str&) = send_cdr_email;

namespace {

const str reboot_wait("wait");
const str reboot_next("next");

// The local day of the previous pass; INT64_MIN before maintenance_begin.
int64_t pass_day = INT64_MIN;
// The local day of each domain and of each account with a call history
// mail, as of the previous pass.
std::map<int, int64_t> domain_days;
std::map<int, int64_t> account_days;

void sleep_ms(int ms) { poll(nullptr, 0, ms); }

// Whether the day of the row moved on since the previous pass (recorded
// now); a row seen for the first time only records its day.
bool day_passed(std::map<int, int64_t>& days, int row, int64_t day) {
  auto it = days.find(row);
  if (it == days.end()) {
    days[row] = day;
    return false;
  }
  bool passed = day > it->second;
  it->second = day;
  return passed;
}

// The call history mails of the domains and accounts whose local midnight
// passed; with record_only the days are only taken.
void cdr_mail_midnights(time_ms now, bool record_only) {
  std::map<int, int64_t> domains_now, accounts_now;
  for (int domain : domains.rows(INT_MAX, 0, false)) {
    int64_t day = local_day(local_seconds(now, domain_time_zone(domain)));
    bool passed = day_passed(domain_days, domain, day);
    domains_now[domain] = day;
    str addresses = domains.get(domain, col_email_cdr);
    if (passed && !record_only && !addresses.empty())
      daily_cdr_email(domain, 0, addresses);
  }
  for (int account : users.select_not(col_email_cdr, str())) {
    int64_t day = local_day(local_seconds(now, account_time_zone(account)));
    bool passed = day_passed(account_days, account, day);
    accounts_now[account] = day;
    if (passed && !record_only)
      daily_cdr_email(users.get(account, col_domain).to_int(), account,
                      users.get(account, col_email_cdr));
  }
  // Rows that are gone are forgotten.
  domain_days.swap(domains_now);
  account_days.swap(accounts_now);
}

}  // namespace

str login_stat_renewal(const str& dnd, const str& agent_login) {
  return str::format("d%c l%c", dnd.equals(str::t) ? 't' : 'f',
                     agent_login.equals(str::t) ? 't' : 'f');
}

void midnight_job() {
  assert_locked(ctrl_run_mutex, "midnight_job");
  if (get_setting(setting_reboot).equals(reboot_wait))
    set_setting(setting_reboot, reboot_next, true);
  for (int row : extensions.rows(INT_MAX, 0, false))
    extensions.set(row, col_login_stat,
                   login_stat_renewal(extensions.get(row, col_dnd),
                                      extensions.get(row, col_agent_login)),
                   true, false);
  if (log_enabled(log_general, 5))
    log_write(log_general, 5, str("Midnight job done"), str::null);
}

void maintenance_begin(time_ms now) {
  assert_locked(ctrl_run_mutex, "maintenance_begin");
  pass_day = local_day(local_seconds(now, default_time_zone()));
  domain_days.clear();
  account_days.clear();
  cdr_mail_midnights(now, true);
}

bool maintenance_pass(time_ms now) {
  assert_locked(ctrl_run_mutex, "maintenance_pass");
  bool reboot_due = get_setting(setting_reboot).equals(reboot_next);
  int64_t day = local_day(local_seconds(now, default_time_zone()));
  if (pass_day != INT64_MIN && day > pass_day) midnight_job();
  if (pass_day == INT64_MIN || day > pass_day) pass_day = day;
  cdr_mail_midnights(now, false);
  if (!reboot_due || !get_setting(setting_reboot).equals(reboot_next) ||
      calls.size() > 0)
    return false;
  set_setting(setting_reboot, str(), true);
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str("Automatic reboot"), str::null);
  return true;
}

int ms_to_next_quarter(time_ms now, const str& zone_name) {
  int64_t local = local_seconds(now, zone_name);
  int into =
      int(local % quarter_hour_seconds) * 1000 + int(time_ms_millisecond(now));
  return quarter_hour_seconds * 1000 - into;
}

void maintenance_thread() {
  // A pass starts this long after its quarter hour, so that it never runs
  // just before it.
  constexpr int pass_margin_ms = 20;
  ctrl_run_mutex.lock();
  time_ms now = time_ms_now();
  maintenance_begin(now);
  int64_t quarter =
      local_seconds(now, default_time_zone()) / quarter_hour_seconds;
  ctrl_run_mutex.unlock();
  for (;;) {
    ctrl_run_mutex.lock();
    str zone = default_time_zone();
    ctrl_run_mutex.unlock();
    int wait = ms_to_next_quarter(time_ms_now(), zone) + pass_margin_ms;
    sleep_ms(wait < maintenance_longest_sleep_ms
                 ? wait
                 : maintenance_longest_sleep_ms);
    ctrl_run_mutex.lock();
    now = time_ms_now();
    int64_t q = local_seconds(now, default_time_zone()) / quarter_hour_seconds;
    bool reboot = false;
    if (q != quarter) {
      quarter = q;
      reboot = maintenance_pass(now);
    }
    ctrl_run_mutex.unlock();
    if (reboot) {
      sleep_ms(reboot_delay_seconds * 1000);
      process_exit(0);
    }
  }
}
