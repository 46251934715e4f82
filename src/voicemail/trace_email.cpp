// The call trace e-mail.
#include "voicemail/trace_email.h"

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "voicemail/html_notice.h"
#include "webadmin/cdr_lists.h"
#include "webadmin/display_format.h"

namespace {

const str trace_template("email_trace.htm");

// Gives the highest row number that select returns, or 0 for none; last_cdr_of_account relies on
// that 0.
int newest_row(const str& column, int account) {
  row_set rows = cdr.select(column, str(account, 1), 1, 0, true);
  return rows.empty() ? 0 : *rows.rbegin();
}

// "m:ss"; empty for an empty duration.
str minutes_seconds(const str& duration) {
  if (duration.empty()) return duration;
  // Minutes are not carried into hours: 125 gives "2:05" and 3725 gives "62:05".
  int s = duration.to_int();
  return str::format("%d:%02d", s / 60, s % 60);
}

}  // namespace

void send_trace_email(int cdr_row, int account) {
  int domain = user_domain(account);
  str start, duration;
  cdr_get_times(cdr_row, start, duration);
  str from = format_address_display(cdr.get(cdr_row, col_f), domain);
  str to = format_address_display(cdr.get(cdr_row, col_t), domain);
  // The account is the called side when col_tu holds its number; "with" then names the caller, and
  // otherwise the called party.
  bool called = cdr.get(cdr_row, col_tu).to_int() == account;
  email_variables v;
  v[str("from")] = from;
  v[str("to")] = to;
  v[str("with")] = called ? from : to;
  v[str("duration")] = minutes_seconds(duration);
  v[str("start")] = email_stamp_text(start, account_time_zone(account));
  set_account_variables(v, account);
  v[str("code_trace")] = domains.get(domain, col_code_trace);
  send_html_notice(account, trace_template, v);
}

int last_cdr_of_account(int account) {
  int placed = newest_row(col_fu, account);
  int received = newest_row(col_tu, account);
  // With calls in one direction only, that row is the answer; with none at all the result is 0.
  if (placed == 0 || received == 0) return placed ? placed : received;
  time_ms a = time_ms_from_text(cdr.get(placed, col_ts));
  time_ms b = time_ms_from_text(cdr.get(received, col_ts));
  // The later start wins, and on equal times the received call is taken.
  return a.value > b.value ? placed : received;
}

// False means that the account has no call on record. True says only that the notice was handed
// on, not that it was delivered.
bool send_call_trace_email(int account) {
  int row = last_cdr_of_account(account);
  if (row == 0) return false;
  send_trace_email(row, account);
  return true;
}
