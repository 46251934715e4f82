// The welcome and the extension status e-mails.
#include "callcontrol/mailbox_prefix.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/branding.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "foundation/clock.h"
#include "services/attendant.h"
#include "voicemail/html_notice.h"
#include "voicemail/message_store.h"
#include "voicemail/notice_emails.h"
#include "web/click_to_dial_links.h"
#include "web/html_escape.h"

namespace {

const str welcome_template("email_welcome.htm");
const str status_template("email_extstatus.htm");
const str* const status_columns[] = {
    &col_dnd, &col_cfr, &col_cfa,         &col_cfd,
    &col_cfb, &col_cfn, &col_call_redial, &col_call_return};

// One row per live plain binding: contact (address), user agent, seconds
// left (0 for a binding without expiry).
str registration_rows(const std::set<int>& rows) {
  rtimestamp now = rtimestamp::now();
  str out;
  for (int row : rows) {
    if (!registrations.get(row, col_event).empty()) continue;
    str date = registrations.get(row, col_date);
    int64_t left = date.empty() ? 0
                                : rtimestamp::seconds_between(
                                      rtimestamp::from_hex(date), now);
    if (!date.empty() && left <= 0) continue;
    str contact = html_escape(registrations.get(row, col_contact));
    str adr = html_escape(registrations.get(row, col_adr));
    str agent = html_escape(registrations.get(row, col_user_agent));
    out += str::format("<TR><TD>%s (%s)</TD><TD>%s</TD><TD>%d</TD></TR>\r\n",
                       &contact, &adr, &agent, int(left));
  }
  return out;
}

}  // namespace

void send_welcome_email(int account) {
  if (get_extension_setting(account, col_email_address).empty()) return;
  int domain = user_domain(account);
  email_variables v;
  v[str("extension")] = user_alias_name(account);
  v[str("name")] = user_display_name(account);
  v[str("domain")] = domain_name(domain);
  v[str("password")] = get_extension_setting(account, col_web_pass);
  v[str("link")] = click_to_dial_root();
  v[str("help")] = branding_text(setting_app_help);
  set_account_variables(v, account);
  send_html_notice(account, welcome_template, v);
}

void send_extension_status_email(int account) {
  if (get_extension_setting(account, col_email_address).empty()) return;
  if (get_extension_setting(account, col_email_status) == str::f) return;
  message_counts counts;
  mailbox_list_messages(account, counts);
  std::set<int> bindings = user_registrations(account, str());
  email_variables v;
  v[str("name")] = user_alias_name(account);
  for (const str* column : status_columns)
    v[*column] = get_extension_setting(account, *column);
  v[str("login")] = get_extension_setting(account, col_agent_login);
  v[str("mb_timeout")] = account_mailbox_enabled(account)
                             ? str(account_mailbox_timeout(account), 1)
                             : str();
  v[str("cfn_timeout")] = str(account_cfn_timeout(account), 1);
  v[str("registrations")] = str(int(bindings.size()), 1);
  v[str("messages")] = str::format("%d/%d", counts.fresh, counts.saved);
  v[str("regtable")] = registration_rows(bindings);
  set_account_variables(v, account);
  send_html_notice(account, status_template, v);
}
