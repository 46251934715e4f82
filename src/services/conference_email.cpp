// The list of a conference's members, mailed to the chair's extension.
#include <map>

#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/timezone.h"
#include "foundation/xml.h"
#include "services/conference.h"
#include "sip/name_addr.h"

namespace {

// Builds and mails the list of a conference's members as an HTML page.
// send_conference_status_email selects the legs by the same two columns as
// conference::member_count, turns each into table cells with member_line, and places them in the
// template of the account's domain. Both the subject and the body are taken from the filled
// template.
const str template_name("email_confstat.htm");
const int base64_groups_per_line = 18;  // 72 characters

str two_digits(int n) { return str(n, 2); }

// "<tr><td>time</td><td>user</td>" of one member's row.
str member_line(int call_row, const str& zone) {
  // ivr_var5 holds the time at which enter_mixer let the leg in.
  time_ms entered = time_ms_from_text(calls.get(call_row, col_ivr_var5));
  unsigned seconds = unsigned(time_ms_to_seconds(entered));
  int offset = 0, year = 0, weekday = 0, month = 0, day = 0, hour = 0,
      minute = 0, second = 0;
  zone_local_time(seconds, zone, offset, year, weekday, month, day, hour,
                  minute, second);
  str y(year, 4), mo = two_digits(month), d = two_digits(day),
                  h = two_digits(hour), mi = two_digits(minute),
                  s = two_digits(second);
  str when = str::format("%s/%s/%s %s:%s:%s", &y, &mo, &d, &h, &mi, &s);
  // Caller text in an HTML mail.
  str user =
      xml_escape(name_addr(calls.get(call_row, col_from)).get_uri().user());
  return str::format("<tr><td>%s</td><td>%s</td>\r\n", &when, &user);
}

}  // namespace

void send_conference_status_email(int account, const str& room_user,
                                  const str& destination) {
  // Without an address nothing is selected or expanded.
  if (get_extension_setting(account, col_email_address).empty()) return;
  str zone = account_time_zone(account);
  str lines;
  // Legs whose PIN was accepted but which have not reached the mixer carry the destination too, so
  // they are listed as well.
  for (int r : calls.select2(col_ivr_user, room_user, col_ivr_var4, destination,
                             table::all, 0, false))
    lines += member_line(r, zone);
  std::map<str, str> variables;
  variables[str("conference")] = user_alias_name(room_user.to_int());
  variables[str("participants")] = lines;
  variables[str("user")] = str(account, 1);
  variables[str("lang")] = user_language(account);
  str text = voicemail_calls.expand_email_template(
      voicemail_calls.get_email_template(user_domain(account), template_name),
      variables, template_name);
  if (text.empty()) {
    if (log_enabled(log_app, 5))
      log_write(
          log_app, 5,
          str::format("Conference: Template %s gives no text", &template_name),
          str::null);
    return;
  }
  // The title is read after the expansion, so variables placed in it are already replaced.
  str subject = voicemail_calls.html_title(text);
  // Non-ASCII characters become entities before the encoding, so the decoded body is plain ASCII.
  str body =
      base64_encode(entity_encode_nonascii(text), base64_groups_per_line);
  voicemail_calls.send_email_to_account(account, subject, c_text_html_utf8,
                                        c_base64, body);
}
