// The web pages' lists of scheduled conferences: a moderator's bookings
// (expiring old ones on the way) and the select element of a domain's
// scheduled rooms.
#include <map>

#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/date_text.h"
#include "foundation/files.h"
#include "foundation/html_text.h"
#include "foundation/log.h"
#include "services/conference.h"
#include "services/conference_schedules.h"

namespace {

const str room_scheduled("scheduled");

// The page the links lead back to: the variable "filename" before its
// first "?", without leading "/".
str list_page(std::map<str, str>& variables) {
  // Indexing adds an empty "filename" entry to the caller's map when there is none.
  // "/list.htm?delete_conf=4" ends as "list.htm", so a new link doesn't carry the query of the
  // request before it.
  str page = variables[str("filename")];
  int q = page.find(str("?"));
  if (q >= 0) page = page.left(q);
  int skip = 0;
  while (skip < page.length() && page[skip] == '/') ++skip;
  return page.substr(skip);
}

// "month/day/year hh:mm:ss" of the booking's start in the zone.
str start_text(const str& start, const str& zone) {
  // Words 0 to 3 of the zone text are taken as year, month, day and time, so "2024 03 09 14:30:00"
  // becomes "03/09/2024 14:30:00".
  str t = zone_time_text(unsigned(start.to_unsigned()), zone);
  str month = t.word(1, str::space), day = t.word(2, str::space);
  str year = t.word(0, str::space), time = t.word(3, str::space);
  return str::format("%s/%s/%s %s", &month, &day, &year, &time);
}

// A row without a start, or with record "true", is kept whatever its end. The end must lie
// strictly below the limit: with the clock at 10000 and an expiry of 3600 the limit is 6400, so an
// end of 6399 expires and 6400 does not.
bool expired(int row, long long limit) {
  str start = schedules.get(row, col_start);
  if (start.empty() || schedules.get(row, col_record) == str::t) return false;
  return (long long)schedules.get(row, col_end).to_unsigned() < limit;
}

// Every "$" as "&#36;", so that the row renderer puts no icon into a text
// of the booking or the page name.
str no_marks(const str& escaped) {
  str out;
  for (int i = 0; i < escaped.length(); ++i)
    out += escaped[i] == '$' ? str("&#36;") : escaped.substr(i, 1);
  return out;
}
// Escaping comes first: the other way round html_escape would turn the "&" of "&#36;" into "&amp;"
// and the page would show the code instead of a dollar sign.
str cell_text(const str& text) { return no_marks(html_escape(text)); }

// The cells of one booking; page is already escaped for an attribute.
str booking_line(int row, const str& page, const str& zone) {
  str mpin = schedules.get(row, col_mpin);
  str record;
  str file = conference_recording_name(mpin);
  if (!mpin.empty() && !file.empty() && file_exists(file)) {
    str speaker =
        attribute_escape(get_setting(setting_html_speaker_transparent));
    record = str::format(" <A href=\"%s?load_conf=%d\"><IMG src=\"%s\"></A>",
                         &page, row, &speaker);
  }
  const char* klass = row % 2 ? "dual_row1" : "dual_row2";
  str name = cell_text(schedules.get(row, col_name));
  str mark(schedules.get(row, col_record) == str::t ? " (R)" : "");
  str start = start_text(schedules.get(row, col_start), zone);
  str alias = cell_text(user_alias_name(schedules.get(row, col_id).to_int()));
  str upin = cell_text(schedules.get(row, col_upin));
  // Escaped only here because the recording name above is built from the raw PIN.
  mpin = cell_text(mpin);
  str calendar = attribute_escape(get_setting(setting_html_calendar));
  str k(klass);
  // The "$d" is no format directive; it stays in the line until table_rows puts the delete icon
  // there. The links carry the schedules row number.
  return str::format(
      "<TR class=\"%s\"><TD>%s%s</TD><TD>%s</TD><TD>%s</TD><TD>%s</TD>"
      "<TD>%s</TD><TD><A href=\"%s?delete_conf=%d\"><IMG src=\"$d\"></A> "
      "<A href=\"%s?sched_conf=%d\"><IMG src=\"%s\"></A>%s</TD><TR>\r\n",
      &k, &name, &mark, &start, &alias, &mpin, &upin, &page, row, &page, row,
      &calendar, &record);
}

// The web pages' row renderer: alternating row elements around each line
// in key order, "$d" as the delete icon.
str table_rows(const std::map<str, str>& lines) {
  str icon = attribute_escape(get_setting(setting_html_delete_transparent));
  str out;
  bool odd = true;
  for (const auto& line : lines) {
    out +=
        odd ? str("<tr class=\"dual_row1\">") : str("<tr class=\"dual_row2\">");
    str rest = line.second;
    // Each pass copies the text before a mark and goes on behind it, so "a$db" gives "a", the
    // icon, "b". The inserted icon text is not searched again.
    for (int at; (at = rest.find(str("$d"))) >= 0; rest = rest.substr(at + 2)) {
      out += rest.left(at);
      out += icon;
    }
    out += rest;
    out += str("</tr>\r\n");
    odd = !odd;
  }
  return out;
}

}  // namespace

str conference_list_html(std::map<str, str>& variables, const str& user) {
  str zone = account_time_zone(user.to_int());
  str page = no_marks(attribute_escape(list_page(variables)));
  // Signed 64-bit arithmetic lets an expiry longer than the clock value give a negative limit,
  // which expires nothing; unsigned it would wrap to a huge one that current bookings fall below.
  long long limit =
      (long long)now_seconds() - get_setting(setting_conf_expiry).to_int();
  std::map<str, str> lines;
  for (int row : schedules.select(col_moderator, user, table::all, 0, false)) {
    if (expired(row, limit)) {
      str name = schedules.get(row, col_name);
      if (log_enabled(log_app, 6))
        log_write(log_app, 6,
                  str::format("Deleting expired conference %s", &name),
                  str::null);
      delete_conference_schedule(row);
      continue;
    }
    // The map sorts starts as text, which equals time order as long as the seconds have the same
    // number of digits, ten for dates from late 2001 on.
    lines[schedules.get(row, col_start)] = booking_line(row, page, zone);
  }
  return table_rows(lines);
}

str conference_select_html(int account, const str& element_id,
                           const str& empty_label) {
  str id = attribute_escape(element_id);
  str out = str::format(
      "<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">\r\n", &id, &id);
  str domain(user_domain(account), 1);
  bool listed = false;
  // A users row of this type holds in its id column the conferences row with the room's own type
  // and name.
  for (int u : users.select(col_type, t_conferences, table::all, 0, false)) {
    if (users.get(u, col_domain) != domain) continue;
    int room = users.get(u, col_id).to_int();
    if (conferences.get(room, col_type) != room_scheduled) continue;
    str alias = user_alias_name(u);
    str name = conferences.get(room, col_name);
    str value = attribute_escape(alias);
    str label = html_escape(alias);
    if (!name.empty()) {
      str n = html_escape(name);
      label = str::format("%s (%s)", &n, &label);
    }
    out += str::format("<OPTION value=\"%s\">%s</OPTION>\r\n", &value, &label);
    listed = true;
  }
  if (!listed) {
    str label = html_escape(empty_label);
    out += str::format("<OPTION value=\"-\">%s</OPTION>\r\n", &label);
  }
  out += str("</SELECT>\r\n");
  return out;
}
