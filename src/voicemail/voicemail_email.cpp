// The voicemail notice, with the recording attached or alone.
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "sip/name_addr.h"
#include "voicemail/html_notice.h"
#include "voicemail/mail_spool.h"
#include "voicemail/message_store.h"
#include "voicemail/mime.h"
#include "voicemail/notice_emails.h"
#include "webadmin/display_format.h"

namespace {

const str voicemail_template("email_voicemail.htm");
const str style_attach("attach");
const str style_plain("plain");
const str option_delete("delete");
const str option_read("read");
const str preamble("This is a multi-part message in MIME format.\r\n\r\n");
const str transfer_header("Content-Transfer-Encoding");
const str* const star_codes[] = {&col_code_return, &col_code_dndd,
                                 &col_code_dnde,   &col_code_vmd,
                                 &col_code_vme,    &col_code_clrvm};

// The HTML part and the recording as a file reference that the mail thread
// replaces by the file when it delivers the message.
str mixed_body(const str& boundary, const str& html, const str& path,
               bool remove) {
  int slash = path.find(str("/"));
  str name = slash < 0 ? path : path.substr(slash + 1);
  str body = preamble;
  add_mime_boundary(body, boundary);
  add_mime_header(body, transfer_header, c_base64);
  add_mime_part(body, c_text_html_utf8, html, true);
  add_mime_boundary(body, boundary);
  add_mime_header(body, transfer_header, c_base64);
  add_mime_header(body, str("Content-Disposition"),
                  str::format("attachment;filename=\"%s\"", &name));
  str reference = path + str(" ") + (remove ? str::t : str::f);
  add_mime_part(body, str::format("audio/wav;name=\"%s\"", &name), reference,
                false);
  add_mime_end(body, boundary);
  return body;
}

}  // namespace

void send_voicemail_email(int message_row) {
  int owner = messages.get(message_row, col_user).to_int();
  if (owner <= 0) return;
  str style = get_extension_setting(owner, col_email_vmail);
  str option = get_extension_setting(owner, col_vmail_option);
  if (style != style_attach && style != style_plain) return;
  int domain = user_domain(owner);
  str from = messages.get(message_row, col_from);
  email_variables v;
  v[str("from")] = format_address_display(from, domain);
  v[str("to")] = user_display_name(owner);
  v[str("duration")] = messages.get(message_row, col_duration);
  v[str("vmail_style")] = style;
  v[str("vmail_option")] = option;
  v[str("dest")] = name_addr(from).get_uri().user();
  for (const str* code : star_codes) v[*code] = domains.get(domain, *code);
  set_account_variables(v, owner);
  html_notice n = make_html_notice(domain, voicemail_template, v);
  bool deleting = option == option_delete;
  str file = message_file(message_row);
  bool queued;
  if (style == style_plain || file.empty()) {
    queued = send_email_to_account(owner, n.subject, c_text_html_utf8, c_base64,
                                   n.body);
  } else {
    str boundary = make_mime_boundary();
    queued = send_email_to_account(
        owner, n.subject, c_multipart_mime + str("\"") + boundary + str("\""),
        str::null, mixed_body(boundary, n.body, file, deleting));
  }
  if (deleting) {
    if (!queued) return;
    if (style != style_attach && !file.empty()) remove_file(file);
    messages.delete_row(message_row);
  } else if (option == option_read) {
    messages.set(message_row, col_new, str::f, true, true);
  }
}
