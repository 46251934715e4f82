// The plain-text e-mails about system events.
#include "voicemail/system_email.h"

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "voicemail/email_address.h"
#include "voicemail/mail_spool.h"

namespace {

const int text_mail_width = 72;
const str text_plain("text/plain");

}  // namespace

// Wraps the body and builds the title once, then spools one message for each address that parses,
// so recipients do not see each other. Without a sender nothing is spooled.
void send_text_email(const str& addresses, const str& subject,
                     const str& body) {
  str wrapped = wrap_paragraphs(body, text_mail_width);
  str from = normalize_email_address(get_setting(setting_email_from));
  if (from.empty()) {
    if (log_enabled(log_email, 8))
      log_write(log_email, 8, str("No from address for sending text email"),
                str::null);
    return;
  }
  str user = get_setting(setting_email_user);
  str password = get_setting(setting_email_pass);
  str name = get_setting(setting_sys_name);
  // With a system name of "PBX" and the subject "Restart", the title is "PBX: Restart"; without a
  // name the subject stands alone.
  str title = name.empty() ? subject : name + str(": ") + subject;
  for (const str& item : split_to_list(addresses, ';')) {
    str display, address;
    if (!parse_email_address(item, display, address)) continue;
    spool_email(0, from, format_email_address(display, address), user, password,
                title, text_plain, str::null, wrapped);
  }
}

void send_system_email(int event_setting, const str& subject, const str& body) {
  // Only the value "false" turns an event's mail off; an empty setting lets it through.
  if (get_setting(event_setting) == str::f) return;
  send_text_email(get_setting(setting_email_list_performance), subject, body);
}
