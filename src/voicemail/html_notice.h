// The HTML notice shared by the notification e-mails: a template expanded
// with the e-mail's variables, the subject from its title, the body with
// non-ASCII characters as character references in base64 lines of 72
// characters. Callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"
#include "voicemail/email_templates.h"

// A time (seconds since 1970) in the zone as "YYYY MM DD hh:mm:ss": the
// zone's time text without its weekday digit, trimmed.
str email_time_text(unsigned time, const str& zone);
// The same for a time stamp text (seconds, a point and milliseconds).
str email_stamp_text(const str& stamp, const str& zone);

// Sets the variables "user" (the account's row) and "lang" (its language).
void set_account_variables(email_variables& variables, int account);

// An expanded template: the text, the subject and the encoded body.
struct html_notice {
  str subject;
  str body;  // entity-encoded, base64 in 72-character lines
};

// Expands the template of the domain (get_email_template) with the
// variables and encodes it.
html_notice make_html_notice(int domain, const str& template_name,
                             email_variables& variables);

// Entity encoding of non-ASCII characters, then base64 with 18 groups per
// line.
str encode_html_body(const str& html);

// make_html_notice for the account's domain, sent to the account as
// text/html in base64 (send_email_to_account). Returns its result.
bool send_html_notice(int account, const str& template_name,
                      email_variables& variables);
