// The daily reports: performance and call history.
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "foundation/process_facts.h"
#include "foundation/text_util.h"
#include "voicemail/email_address.h"
#include "voicemail/html_notice.h"
#include "voicemail/mail_spool.h"
#include "voicemail/mime.h"
#include "voicemail/system_email.h"
#include "webadmin/cdr_lists.h"

namespace {

const str performance_template("email_performance.htm");
const str cdr_template("email_cdr.htm");
const str preamble("This is a multi-part message in MIME format.\r\n");
const str related_type("multipart/related;boundary=");
const str transfer_header("Content-Transfer-Encoding");
const str bmp_type("image/bmp");
// Base64 turns three bytes into a group of four characters, so 18 groups give lines of 72
// characters, within the 76 that MIME allows.
const int groups_per_line = 18;
const int default_cdr_email_size = 1000;

str prefixed(const str& prefix, const str& title) {
  return prefix.empty() ? title : str::format("%s: %s", &prefix, &title);
}

// Puts the HTML part first and the three images after it, all under one boundary. The ids pair
// with graphs by position, so graphs[0] becomes performance.bmp; reordering one array alone would
// show the wrong picture. html must arrive already encoded, as the part is labelled with c_base64
// and only the graphs are encoded here.
str performance_body(const str& boundary, const str& html,
                     const str* const graphs[3]) {
  static const char* const ids[3] = {"<performance.bmp>", "<calls.bmp>",
                                     "<registrations.bmp>"};
  str body = preamble;
  add_mime_boundary(body, boundary);
  add_mime_header(body, transfer_header, c_base64);
  add_mime_part(body, c_text_html_utf8, html, true);
  for (int i = 0; i < 3; ++i) {
    add_mime_boundary(body, boundary);
    add_mime_header(body, transfer_header, c_base64);
    add_mime_header(body, str("Content-Id"), str(ids[i]));
    add_mime_part(body, bmp_type, base64_encode(*graphs[i], groups_per_line),
                  true);
  }
  add_mime_end(body, boundary);
  return body;
}

}  // namespace

// A negative span counts as 0. For 200000 seconds, days is 2 and rest 27200, which gives "2
// 07:33:20".
str uptime_text(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  int days = int(seconds / 86400), rest = int(seconds % 86400);
  return str::format("%d %02d:%02d:%02d", days, rest / 3600, rest % 3600 / 60,
                     rest % 60);
}

void send_performance_email(const str& addresses, const str& cpu_graph,
                            const str& trunk_graph, const str& total_graph) {
  str from = normalize_email_address(get_setting(setting_email_from));
  if (from.empty()) {
    if (log_enabled(log_email, 8))
      log_write(log_email, 8,
                str("No from address for sending performance email"),
                str::null);
    return;
  }
  email_variables v;
  // This report belongs to no domain, so it takes the default time zone, the system language and
  // the template of domain 0.
  v[str("date")] = report_date(unsigned(now_seconds()), default_time_zone());
  v[str("lang")] = system_language();
  v[str("uptime")] =
      uptime_text(rtimestamp::seconds_between(rtimestamp::now(), start_time));
  str html = expand_email_template(get_email_template(0, performance_template),
                                   v, performance_template);
  str subject = prefixed(get_setting(setting_sys_name), html_title(html));
  const str* const graphs[3] = {&cpu_graph, &trunk_graph, &total_graph};
  // One boundary serves both the body and the content type. A reader of the mail finds the parts
  // only if the two agree, so it is made once and passed on.
  str boundary = make_mime_boundary();
  str body = performance_body(boundary, encode_html_body(html), graphs);
  str type = related_type + str("\"") + boundary + str("\"");
  str user = get_setting(setting_email_user);
  str password = get_setting(setting_email_pass);
  for (const str& item : split_to_list(addresses, ';')) {
    str name, address;
    // An entry that does not parse is left out without ending the loop, so one bad address does
    // not cost the others their report.
    if (!parse_email_address(item, name, address)) continue;
    str to = format_email_address(name, address);
    if (log_enabled(log_email, 6))
      log_write(log_email, 6,
                str::format("Sending performance email to %s", &to), str::null);
    spool_email(0, from, to, user, password, subject, type, str::null, body);
  }
}

// For an agent group the domain argument is not used: send_queue_report_email finds the domain
// from the account. Everything else gets the call history, with account 0 standing for the whole
// domain.
void send_cdr_email(int domain, int account, const str& addresses) {
  if (account != 0 && is_acd_account(account))
    return send_queue_report_email(account, addresses);
  str size = get_setting(setting_cdr_email_size);
  // An empty setting falls back to 1000; a stored number, 0 included, is passed on as it stands.
  int limit = size.empty() ? default_cdr_email_size : size.to_int();
  str count, total;
  // The call also fills count and total, so it has to run before the two variables total_calls and
  // total_duration are set from them.
  str history =
      html_cdr_list(true, domain, account, true, limit, count, total, false);
  // Only an extension has its own time zone and language applied. Account 0 and accounts of other
  // kinds are reported with those of the domain.
  bool extension = account != 0 && is_extension_account(account);
  str zone = extension ? account_time_zone(account) : domain_time_zone(domain);
  email_variables v;
  v[str("date")] = report_date(unsigned(now_seconds()), zone);
  v[str("lang")] = extension ? user_language(account) : domain_language(domain);
  v[str("history")] = history;
  v[str("total_calls")] = count;
  v[str("total_duration")] = total;
  v[str("acd")] = str::f;
  str html = expand_email_template(get_email_template(domain, cdr_template), v,
                                   cdr_template);
  // The subject names the account with its domain, or the domain's display name when the report
  // covers all of it. An empty prefix leaves the page title alone, without a colon.
  str prefix =
      account != 0 ? user_at_domain(account) : domains.get(domain, col_display);
  str subject = prefixed(prefix, html_title(html));
  str body = encode_html_body(html);
  for (const str& raw : split_to_list(addresses, ';')) {
    str item = trim(raw, str::lws);
    str name, address;
    if (!parse_email_address(item, name, address)) continue;
    str to = format_email_address(name, address);
    if (log_enabled(log_email, 6))
      log_write(log_email, 6, str::format("Sending CDR email to %s", &to),
                str::null);
    send_email_to_address(domain, to, subject, c_text_html_utf8, c_base64,
                          body);
  }
}
