// The missed-call e-mail.
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/constants.h"
#include "foundation/encoding.h"
#include "foundation/text_util.h"
#include "sip/name_addr.h"
#include "voicemail/html_notice.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"
#include "voicemail/notice_emails.h"
#include "web/embedded_files.h"
#include "webadmin/display_format.h"

namespace {

const str missed_template("email_missed.htm");
const str preamble("This is a multi-part message in MIME format.\r\n");
const str related_type("multipart/related;boundary=");
const str transfer_header("Content-Transfer-Encoding");
const int groups_per_line = 18;

// The HTML part and one image/png part per name, in order.
str related_body(const str& boundary, const str& html, const str& images) {
  str body = preamble;
  add_mime_boundary(body, boundary);
  add_mime_header(body, transfer_header, c_base64);
  add_mime_part(body, c_text_html_utf8, html, true);
  int n = 0;
  for (str name = images.word(0, str::space); !name.empty();
       name = images.word(++n, str::space)) {
    add_mime_boundary(body, boundary);
    add_mime_header(body, transfer_header, c_base64);
    add_mime_header(body, str("Content-Id"), str::format("<%s>", &name));
    add_mime_part(body, c_image_png,
                  base64_encode(web_file(name), groups_per_line), true);
  }
  add_mime_end(body, boundary);
  return body;
}

}  // namespace

void send_missed_call_email(int account, int call_row) {
  if (get_extension_setting(account, col_email_address).empty()) return;
  if (get_extension_setting(account, col_email_missed) == str::f) return;
  int domain = user_domain(account);
  str from = calls.get(call_row, col_from);
  email_variables v;
  v[str("from")] = format_address_display(from, domain);
  v[str("to")] = format_address_display(calls.get(call_row, col_to), domain);
  v[str("dest")] = name_addr(from).get_uri().user();
  str start = calls.get(call_row, col_start);
  if (!start.empty())
    v[str("start")] = email_stamp_text(start, account_time_zone(account));
  set_account_variables(v, account);
  html_notice n = make_html_notice(domain, missed_template, v);
  str images = trim(v[str("images")], str::lws);
  if (images.empty()) {
    send_email_to_account(account, n.subject, c_text_html_utf8, c_base64,
                          n.body);
    return;
  }
  str boundary = make_mime_boundary();
  send_email_to_account(account, n.subject,
                        related_type + str("\"") + boundary + str("\""),
                        str::null, related_body(boundary, n.body, images));
}
