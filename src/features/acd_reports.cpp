/*
 * Builds the HTML rows and counters that describe a queue's day and its current calls.
 * acd_statistics() finds the local midnight, passes each call record since then through
 * count_record(), which fills the shared counters and a tally per agent, and then turns both into
 * template variables. acd_calls_html() works from the live calls table instead and keeps no tally.
 * Formatting of addresses, local times and tables goes through acd_hooks, which must be set before
 * either function is called.
 */
#include "features/acd_reports.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "features/acd.h"
#include "features/acd_status.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/date_text.h"

namespace {

const str blanks(" \t\r\n");
// Subtracted from the current time before the day is chosen: a page opened within the first minute
// after midnight still shows the previous day, and the daily report does so for the first half
// hour.
constexpr int web_report_lag = 60;
constexpr int daily_report_lag = 1800;

// Starts at zero, so merely looking up an account in the tally map creates a valid row for an
// agent without calls.
struct acd_agent_tally {
  int calls = 0;
  int64_t talk = 0;
  int64_t hold = 0;
};

// A duration column: seconds, 0 for garbage or a negative value.
int64_t seconds_of(const str& text) {
  int v = acd_number(text);
  return v < 0 ? 0 : v;
}

// A UTC time in seconds; 0 for garbage.
int64_t time_of(const str& text) {
  int64_t v = 0;
  // Digits beyond the fifteenth are ignored, which keeps v far below the 64-bit limit.
  for (int i = 0; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (v < 100000000000000LL) v = v * 10 + (text[i] - '0');
  return v;
}

str duration(int64_t seconds) {
  return acd_duration_text(str(int(seconds), 1));
}

str escaped(const str& text) { return acd_hooks.escape(text); }

// total counts every record, while the four durations add up answered calls only. The reason
// counters need not sum to the unanswered calls, because a record with an unlisted reason raises
// total alone.
struct report_counts {
  int rw = 0, rr = 0, hw = 0, hr = 0, user = 0, soap = 0, total = 0;
  int64_t dw = 0, dr = 0, dt = 0, dh = 0;
  str rows;
};

// One record of the day: the counters, the agent's tally and its row.
void count_record(int r, int domain, const str& zone, bool call_rows,
                  report_counts& n, std::map<int, acd_agent_tally>& tally) {
  ++n.total;
  int agent = cdr.get(r, col_tu).to_int();
  str cs = cdr.get(r, col_cs);
  int64_t dw = seconds_of(cdr.get(r, col_dw)),
          dr = seconds_of(cdr.get(r, col_dr));
  int64_t dt = seconds_of(cdr.get(r, col_dt)),
          dh = seconds_of(cdr.get(r, col_dh));
  str from, to, time;
  // Address and time texts are needed only for the rows, so they are not built when just the
  // counters are wanted.
  if (call_rows) {
    from = escaped(acd_hooks.address_display(cdr.get(r, col_f), domain));
    to = escaped(acd_hooks.address_display(cdr.get(r, col_t), domain));
    time = acd_hooks.local_time(cdr.get(r, col_ts), zone).word(1, str(" "));
  }
  // A record counts as answered only with an empty reason and an agent. With an empty reason but
  // no agent it falls through, raises no reason counter and still gets a row with an empty agent
  // cell.
  if (cs.empty() && agent) {
    acd_agent_tally& t = tally[agent];
    ++t.calls;
    t.talk += dt;
    t.hold += dh;
    n.dw += dw;
    n.dr += dr;
    n.dt += dt;
    n.dh += dh;
    if (call_rows) {
      str alias = user_alias_name(agent);
      str w = duration(dw), g = duration(dr), k = duration(dt),
          h = duration(dh);
      n.rows += str::format(
          "<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s"
          "</td><td>%s</td><td>%s</td></tr>\r\n",
          &from, &to, &time, &alias, &w, &g, &k, &h);
    }
    return;
  }
  if (cs == "rw")
    ++n.rw;
  else if (cs == "rr")
    ++n.rr;
  else if (cs == "hw")
    ++n.hw;
  else if (cs == "hr")
    ++n.hr;
  else if (cs == "user")
    ++n.user;
  else if (cs == "soap")
    ++n.soap;
  if (call_rows) {
    str w = duration(dw), g = duration(dr);
    n.rows += str::format(
        "<tr><td>%s</td><td>%s</td><td>%s</td><td></td><td>%s</td><td>%s</td>"
        "</tr>\r\n",
        &from, &to, &time, &w, &g);
  }
}

}  // namespace

str acd_duration_text(const str& seconds) {
  if (!seconds.is_number()) return str();
  int s = acd_number(seconds);
  if (s <= 0) return str();
  // 3725 seconds become 1:02:05, and 45 seconds become 0:00:45.
  str h(s / 3600, 1), m(s / 60 % 60, 2), x(s % 60, 2);
  return str::format("%s:%s:%s", &h, &m, &x);
}

str acd_time_of_day(int64_t time, int64_t midnight) {
  // Adding 30 rounds to the nearest minute: 08:29:30 is 30570 seconds after midnight, and (30570 +
  // 30) / 60 gives 510 minutes, or 08:30. From 23:59:30 on, the hour wraps to 00.
  int64_t minutes = (time - midnight + 30) / 60;
  str h(int(minutes / 60 % 24), 2), m(int(minutes % 60), 2);
  return str::format("%s:%s", &h, &m);
}

str acd_login_periods(const str& login_stat, int64_t midnight, bool daily) {
  // The day is taken to begin with the agent available; an entry for a state from before midnight
  // has to correct that.
  bool dnd = false, login = true, previous = true;
  str text;
  for (int i = 0;; ++i) {
    str entry = login_stat.word(i, blanks);
    if (entry.empty()) break;
    // An entry is a kind letter, "d" for DND or "l" for login, then "t" for on, then a colon and
    // the time. Other kinds are skipped.
    char kind = char(entry[0]);
    bool on = entry.length() > 1 && entry[1] == 't';
    if (kind == 'd')
      dnd = on;
    else if (kind == 'l')
      login = on;
    else
      continue;
    bool available = login && !dnd;
    // Only a change of the combined state is printed, so switching DND while logged out adds
    // nothing.
    if (available == previous) continue;
    int colon = entry.find(str(":"));
    int64_t time = colon < 0 ? 0 : time_of(entry.substr(colon + 1));
    // An entry without a usable time still changes the state but prints nothing. After such a
    // logout, a login at 09:15 starts the text with "09:15" rather than with a period from
    // midnight.
    if (time > 0) {
      if (!available)
        text += '-';
      else if (!text.empty())
        text += ' ';
      text += acd_time_of_day(time, midnight);
    }
    previous = available;
  }
  // A period still open at the end gets a trailing "-". Logout at 08:30 and login at 09:15 give
  // "-08:30 09:15-", then "00:00-08:30 09:15-", and daily mode appends "24:00". An empty
  // login_stat gives "00:00-".
  if (previous) text += '-';
  if (!text.empty() && text[0] == '-') text = str("00:00") + text;
  if (daily && !text.empty() && text[text.length() - 1] == '-')
    text += str("24:00");
  return text;
}

str acd_empty_text(const str&) { return str(); }

void acd_statistics(int queue, std::map<str, str>& v, bool daily,
                    bool call_rows) {
  int domain = user_domain(queue);
  str zone = daily ? default_time_zone() : domain_time_zone(domain);
  int year = 0, month = 0, day = 0;
  unsigned now = unsigned(now_seconds());
  int64_t midnight =
      zone_midnight(now - (daily ? daily_report_lag : web_report_lag), zone,
                    year, month, day);
  str y(year, 2), m(month, 2), d(day, 2);
  v[str("date")] = str::format("%s/%s/%s", &y, &m, &d);
  report_counts n;
  std::map<int, acd_agent_tally> tally;
  for (int r :
       cdr.select_ge(col_ts, str(int(midnight), 1), col_iu, str(queue, 1)))
    count_record(r, domain, zone, call_rows, n, tally);
  int group = users.get(queue, col_id).to_int();
  str agents = acds.get(group, col_agents),
      more = acds.get(group, col_escagents);
  if (!agents.empty() && !more.empty()) agents += ' ';
  agents += more;
  for (int i = 0;; ++i) {
    str word = agents.word(i, blanks);
    if (word.empty()) break;
    // The lookup alone creates an entry, so listed agents without calls also appear. Unknown names
    // share account 0, which the loop below skips.
    tally[find_account(domain, word, false)];
  }
  v[str("redirect_waiting")] = str(n.rw, 1);
  v[str("redirect_ringing")] = str(n.rr, 1);
  v[str("hangup_waiting")] = str(n.hw, 1);
  v[str("hangup_ringing")] = str(n.hr, 1);
  v[str("user_interaction")] = str(n.user, 1);
  v[str("reason_soap")] = str(n.soap, 1);
  v[str("total_ivr")] = duration(n.dw);
  v[str("total_ring")] = duration(n.dr);
  v[str("total_talk")] = duration(n.dt);
  v[str("total_hold")] = duration(n.dh);
  v[str("total_calls")] = str(n.total, 1);
  if (call_rows) v[str("calls")] = n.rows;
  std::map<str, str> rows;
  for (const auto& [account, t] : tally) {
    if (!account || !users.row_exists(account)) continue;
    str alias = escaped(user_alias_name(account));
    str name = escaped(user_display_name(account));
    str periods = escaped(acd_login_periods(
        get_extension_setting(account, col_login_stat), midnight, daily));
    str talk = duration(t.talk), hold = duration(t.hold);
    // Keyed by alias, so the map holds the rows in alias order rather than by account number.
    rows[user_alias_name(account)] = str::format(
        "<td>%s</td><td>%s</td><td>%s</td><td>%d</td><td>%s</td><td>%s</td>",
        &alias, &name, &periods, t.calls, &talk, &hold);
  }
  v[str("agents")] = acd_hooks.table_rows(rows, true);
}

str acd_calls_html(int domain, int queue, const str&, const str& connected,
                   const str& ringing, const str& waiting, bool) {
  std::map<str, str> rows;
  time_ms now = time_ms_now();
  for (int r :
       calls.select(col_ivr_user, str(queue, 1), table::all, 0, false)) {
    // The search matches on the queue number alone, so calls of other types are filtered out here.
    if (calls.get(r, col_type) != c_type_acd) continue;
    str from =
        escaped(acd_hooks.address_display(calls.get(r, col_from), domain));
    str to = escaped(acd_hooks.address_display(calls.get(r, col_to), domain));
    time_ms entered = time_ms_from_text(calls.get(r, col_start));
    // Counted from col_start and held at 0 if that time lies ahead of the clock. It keeps growing
    // after an agent has answered.
    int waited =
        now.value > entered.value ? int((now.value - entered.value) / 1000) : 0;
    str state = calls.get(r, col_ivr_state);
    str shown;
    if (state == acd_connected) {
      int agent = calls.get(r, col_ivr_var3).to_int();
      str alias = user_alias_name(agent);
      shown = agent ? str::format("%s (%s)", &connected, &alias) : connected;
    } else {
      // "init" and "next" are shown as waiting too.
      shown = state == acd_ringing ? ringing : waiting;
    }
    // Minutes are not carried into hours: 3725 seconds appear as 62:05.
    str minutes(waited / 60, 1), seconds(waited % 60, 2);
    // Padding the row number to nine digits makes text order equal numeric order; unpadded, 100
    // would sort before 12.
    rows[str(r, 9)] =
        str::format("<td>%s</td><td>%s</td><td>%s</td><td>%s:%s</td><td></td>",
                    &from, &to, &shown, &minutes, &seconds);
  }
  return acd_hooks.table_rows(rows, true);
}
