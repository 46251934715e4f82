// The daily report of an agent group (queue).
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/acd_reports.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "voicemail/email_address.h"
#include "voicemail/email_templates.h"
#include "voicemail/html_notice.h"
#include "voicemail/mail_spool.h"
#include "voicemail/system_email.h"

namespace {
const str queue_template("email_queue.htm");
}

// Builds the report once and sends the same text to each address that parses. acd_statistics puts
// its figures into v first; the language, name and template all follow from the account and its
// domain.
void send_queue_report_email(int account, const str& addresses) {
  if (addresses.empty()) return;
  email_variables v;
  acd_statistics(account, v, true, true);
  int domain = user_domain(account);
  v[str("lang")] = domain_language(domain);
  // The col_id of the account's users row is the number of its acds row. A group without a display
  // name is reported under its alias.
  str display = acds.get(users.get(account, col_id).to_int(), col_display);
  v[str("name")] = display.empty() ? user_alias_name(account) : display;
  str html = expand_email_template(get_email_template(domain, queue_template),
                                   v, queue_template);
  // The subject is taken from the title of the expanded page, so the template has to be expanded
  // before this.
  str subject = html_title(html);
  str prefix = domains.get(domain, col_display);
  if (!prefix.empty()) subject = str::format("%s: %s", &prefix, &subject);
  str body = encode_html_body(html);
  for (const str& item : split_to_list(addresses, ';')) {
    str name, address;
    if (!parse_email_address(item, name, address)) continue;
    str to = format_email_address(name, address);
    if (log_enabled(log_email, 6))
      log_write(log_email, 6, str::format("Sending queue email to %s", &to),
                str::null);
    send_email_to_address(domain, to, subject, c_text_html_utf8, c_base64,
                          body);
  }
}
