// The HTML notice shared by the notification e-mails.
#include "voicemail/html_notice.h"

#include "config/account_lookups.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/date_text.h"
#include "foundation/encoding.h"
#include "foundation/text_util.h"
#include "voicemail/mail_spool.h"

namespace {

// A base64 group is 4 characters for 3 bytes, so 18 groups make a line of 72 characters from 54
// bytes.
const int groups_per_line = 18;

}  // namespace

str email_time_text(unsigned time, const str& zone) {
  str text = zone_time_text(time, zone);
  // The last character is the weekday digit. An empty text skips the cut, which would otherwise
  // ask for a length of -1.
  if (!text.empty()) text = text.left(text.length() - 1);
  return trim(text, str::lws);
}

str email_stamp_text(const str& stamp, const str& zone) {
  return email_time_text(unsigned(time_ms_to_seconds(time_ms_from_text(stamp))),
                         zone);
}

void set_account_variables(email_variables& variables, int account) {
  variables[str("user")] = str(account, 1);
  variables[str("lang")] = user_language(account);
}

str encode_html_body(const str& html) {
  // The entity step has to come first: it works on characters, which base64 would hide from it.
  return base64_encode(entity_encode_nonascii(html), groups_per_line);
}

html_notice make_html_notice(int domain, const str& template_name,
                             email_variables& variables) {
  // The template name doubles as the section in which "lng" tags are looked up. The expansion may
  // add to the caller's variables.
  str html = expand_email_template(get_email_template(domain, template_name),
                                   variables, template_name);
  html_notice n;
  // The title is read from the expanded text, so tags inside it are already replaced. Without a
  // title the subject is empty and the notice is still made.
  n.subject = html_title(html);
  n.body = encode_html_body(html);
  return n;
}

bool send_html_notice(int account, const str& template_name,
                      email_variables& variables) {
  html_notice n =
      make_html_notice(user_domain(account), template_name, variables);
  return send_email_to_account(account, n.subject, c_text_html_utf8, c_base64,
                               n.body);
}
