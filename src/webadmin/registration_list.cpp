#include "webadmin/registration_list.h"

#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "web/html_escape.h"

namespace {

str number_text(int n) { return str(n, 1); }

int64_t seconds_left(const str& date, rtimestamp now) {
  return rtimestamp::seconds_between(rtimestamp::from_hex(date), now);
}

}  // namespace

str registrations_html(int account, const str& link, const str& t1,
                       const str& t2, const str& t3, const str& t4,
                       const str& t5, const str& t6) {
  auto rows = registrations.select(col_fuser, number_text(account), table::all,
                                   0, false);
  if (rows.empty()) return str();
  str out("<TABLE><TBODY>\r\n");
  rtimestamp now = rtimestamp::now();
  bool header = false;
  for (int row : rows) {
    str date = registrations.get(row, col_date);
    int64_t left = seconds_left(date, now);
    if (!date.empty() && left <= 0) {
      delete_registration(row);
      continue;
    }
    if (!header) {
      out += str::format(
          "<TR><TD>%s</TD><TD>%s</TD><TD>%s</TD><TD>%s</TD>"
          "<TD>%s</TD>",
          &t4, &t5, &t1, &t2, &t3);
      out += t6.empty() ? str("<TD></TD></TR>\r\n")
                        : str::format("<TD>%s</TD></TR>\r\n", &t6);
      header = true;
    }
    str event = registrations.get(row, col_event);
    int tuser = registrations.get(row, col_tuser).to_int();
    str who = tuser ? html_escape(user_alias_name(tuser)) : str();
    str ev = html_escape(event.empty() ? str("REGISTER") : event);
    str contact = html_escape(registrations.get(row, col_contact));
    str adr = html_escape(registrations.get(row, col_adr));
    str agent = html_escape(registrations.get(row, col_user_agent));
    out += "<TR><TD>";
    out += ev;
    out += "</TD><TD>";
    out += who;
    out += str::format("</TD><TD>%s (%s)</TD><TD>%s</TD><TD>%d</TD>", &contact,
                       &adr, &agent, static_cast<int>(left));
    if (!t6.empty()) {
      out += "<TD><A href=\"";
      out += link;
      out += "?checksync=";
      out += number_text(row);
      out += "\">check-sync</A></TD></TR>\r\n";
    }
  }
  out += "</TBODY></TABLE>\r\n";
  return out;
}
