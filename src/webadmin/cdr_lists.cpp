// Call histories as HTML rows.
#include "webadmin/cdr_lists.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
#include "foundation/form_data.h"
#include "sip/name_addr.h"
#include "web/html_escape.h"
#include "web/local_time.h"
#include "webadmin/display_format.h"

namespace {

const int report_lookback_seconds = 43200;
const str mailbox_type("mailbox");

row_set candidate_rows(bool scoped, int domain, int account, int limit) {
  if (!scoped) return cdr.rows(limit, 0, true);
  if (account != 0 && is_extension_account(account)) {
    str a(account, 1);
    row_set out = cdr.select(col_fu, a, limit, 0, true);
    row_set in = cdr.select(col_tu, a, limit, 0, true);
    out.insert(in.begin(), in.end());
    return out;
  }
  if (account != 0) return cdr.select(col_iu, str(account, 1), limit, 0, true);
  return cdr.select(col_d, str(domain, 1), limit, 0, true);
}

str row_cells(int row, const str& time, int domain, bool detailed) {
  str start, dt;
  cdr_get_times(row, start, dt);
  str to = format_address_display(cdr.get(row, col_t), domain);
  str out = str("<td>") + time + str("</td><td>") +
            html_escape(format_address_display(cdr.get(row, col_f), domain)) +
            str("</td><td>") + html_escape(to);
  str cn = cdr.get(row, col_cn);
  if (!dt.empty() && !cdr.get(row, col_ca).empty() && !cn.empty() && cn != to)
    out += str(" - ") + html_escape(cn);
  str cc = cdr.get(row, col_cc);
  if (!cc.empty()) {
    cc = html_escape(cc);
    out += str::format(" [%s]", &cc);
  }
  out += str("</td>");
  if (detailed) {
    int tu = cdr.get(row, col_tu).to_int();
    str alias = tu > 0 ? html_escape(user_alias_name(tu)) : str();
    str dw = format_duration(cdr.get(row, col_dw));
    str dr = format_duration(cdr.get(row, col_dr));
    str d = format_duration(dt);
    str dh = format_duration(cdr.get(row, col_dh));
    out +=
        str::format("<td>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td>",
                    &alias, &dw, &dr, &d, &dh);
  } else {
    out += str("<td>") + format_duration(dt);
    if (cdr.get(row, col_y) == mailbox_type) out += str(" M");
    out += str("</td>");
  }
  return out;
}

const int recent_calls = 25;
const int party_link_gap = 36;

// The 25 newest calls to the account; with all, also from it, the newest 25
// of both.
row_set recent_rows(int account, bool all) {
  str a(account, 1);
  row_set rows = cdr.select(col_tu, a, recent_calls, 0, true);
  if (all) {
    row_set out = cdr.select(col_fu, a, recent_calls, 0, true);
    rows.insert(out.begin(), out.end());
    while (int(rows.size()) > recent_calls) rows.erase(rows.begin());
  }
  return rows;
}

str recent_cdr_rows(int account, bool missed_only, bool personal) {
  if (account <= 0) return str();  // a session without account owns none
  int domain = user_domain(account);
  str zone = account_time_zone(account);
  str out;
  bool odd = true;
  for (int row : recent_rows(account, !missed_only)) {
    str start, dt;
    cdr_get_times(row, start, dt);
    if (missed_only && !dt.empty()) continue;
    str cells = str("<TD>") + format_local_time(start, zone) +
                str("</TD><TD>") +
                cdr_party_cell(account, domain, cdr.get(row, col_f), personal) +
                str("</TD><TD>") +
                cdr_party_cell(account, domain, cdr.get(row, col_t), personal) +
                str("</TD>");
    if (!missed_only)
      cells += str("<TD align=right>") + format_duration(dt) + str("</TD>");
    out +=
        odd ? str("<tr class=\"dual_row1\">") : str("<tr class=\"dual_row2\">");
    out += cells + str("</tr>\r\n");
    odd = !odd;
  }
  return out;
}

}  // namespace

str cdr_party_cell(int owner, int domain, const str& address, bool personal) {
  name_addr parsed(address);
  str user = parsed.get_uri().user();
  int account = 0, account_domain = 0;
  if (find_account_by_sip_uri(parsed.get_uri(), account, account_domain) &&
      account == owner)
    return url_encode(user);
  str display = format_address_display(address, domain);
  str shown = html_escape(display);
  str first = url_encode(display.word(0, str::space));
  str last = url_encode(display.word(1, str::space));
  str number = url_encode(user);
  str page(personal ? "pac_remote_call.htm" : "remote_call.htm");
  str book(personal ? "pac_adrbook.htm" : "usr_adrbook.htm");
  str target(personal ? "" : " target=\"_blank\"");
  str gap;
  for (int i = 0; i < party_link_gap; ++i) gap += ' ';
  return str::format(
      "%s <A href=\"%s?dest=%s\"%s><img class=\"multi\" src=\"img/call.png\" "
      "alt=\"call\" /></A>%s<A href=\"%s?first=%s&last=%s&number=%s&speed=&"
      "cmc=&addadrbook=Create\"><img class=\"multi\" src=\"img/save.png\" "
      "alt=\"add to address book\" /></A>",
      &shown, &page, &number, &target, &gap, &book, &first, &last, &number);
}

str html_cdr_rows(int account, const str&, bool missed_only) {
  return recent_cdr_rows(account, missed_only, false);
}

str html_cdr_rows_personal(int account, const str&, bool missed_only) {
  return recent_cdr_rows(account, missed_only, true);
}

void cdr_get_times(int row, str& start, str& duration) {
  start = cdr.get(row, col_ts);
  duration = cdr.get(row, col_dt);
}

str report_date(unsigned now, const str& zone) {
  str t = zone_time_text(now - report_lookback_seconds, zone);
  return t.word(0, str::space) + str("/") + t.word(1, str::space) + str("/") +
         t.word(2, str::space);
}

str html_cdr_list_at(unsigned now, bool scoped, int domain, int account,
                     bool yesterday_only, int limit, str& count, str& total,
                     bool detailed) {
  str zone = !scoped ? default_time_zone()
             : account != 0 && is_extension_account(account)
                 ? account_time_zone(account)
                 : domain_time_zone(domain);
  str date = yesterday_only ? report_date(now, zone) : str();
  html_row_map rows;
  long long seconds = 0;
  int calls = 0;
  for (int row : candidate_rows(scoped, domain, account, limit)) {
    if (scoped && cdr.get(row, col_d).to_int() != domain) continue;
    str time = format_local_time(cdr.get(row, col_ts), zone);
    if (yesterday_only && time.word(0, str::space) != date) continue;
    seconds += cdr.get(row, col_dt).to_int();
    ++calls;
    rows[str(row, 9)] =
        escape_row_marks(row_cells(row, time, domain, detailed));
  }
  count = str(calls, 1);
  total = str::format("%d:%02d:%02d", int(seconds / 3600),
                      int(seconds % 3600 / 60), int(seconds % 60));
  return html_table_rows(rows, true);
}

str html_cdr_list(bool scoped, int domain, int account, bool yesterday_only,
                  int limit, str& count, str& total, bool detailed) {
  return html_cdr_list_at(unsigned(now_seconds()), scoped, domain, account,
                          yesterday_only, limit, count, total, detailed);
}
