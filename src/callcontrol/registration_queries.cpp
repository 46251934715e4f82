#include "callcontrol/registration_queries.h"

#include "bus/password_messages.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "web/html_escape.h"
#include "webadmin/accounts.h"

namespace {

str number_text(int n) { return str(n, 1); }

int64_t seconds_left(const str& date, rtimestamp now) {
  return rtimestamp::seconds_between(rtimestamp::from_hex(date), now);
}

}  // namespace

int cfr_target(int account) {
  if (!is_extension_account(account)) return account;
  str cfr = get_extension_setting(account, col_cfr);
  if (cfr.empty()) return account;
  int target = find_account(user_domain(account), cfr, false);
  return target ? target : account;
}

int extension_by_cfr(int domain, const str& name) {
  str d = number_text(domain);
  for (int ext : extensions.select(col_cfr, name, table::all, 0, false)) {
    for (int u : users.select2(col_id, number_text(ext), col_type, t_extensions,
                               table::all, 0, false))
      if (users.get(u, col_domain) == d) return u;
  }
  return 0;
}

bool registration_is_valid(int row, rtimestamp now) {
  str date = registrations.get(row, col_date);
  if (date.empty()) return true;
  if (seconds_left(date, now) < 0) {
    delete_registration(row);
    return false;
  }
  return true;
}

std::set<int> user_registrations(int account, const str& event) {
  rtimestamp now = rtimestamp::now();
  std::set<int> found;
  str a = number_text(account);
  for (int row : registrations.select2(col_tuser, a, col_event, event,
                                       table::all, 0, false))
    if (registration_is_valid(row, now)) found.insert(row);
  for (int idx :
       regidx.select2(col_user, a, col_event, event, table::all, 0, false)) {
    int row = regidx.get(idx, col_reg).to_int();
    if (row && registrations.row_exists(row) && registration_is_valid(row, now))
      found.insert(row);
  }
  return found;
}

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

void remove_user_registrations(int account) {
  delete_registrations(col_tuser, number_text(account));
}

void for_each_valid_registration(int account) {
  str password = get_extension_setting(account, col_password);
  rtimestamp now = rtimestamp::now();
  for (int row : registrations.select(col_tuser, number_text(account),
                                      table::all, 0, false))
    if (registration_is_valid(row, now))
      send_set_password(registrations.get(row, col_callid), password);
}
