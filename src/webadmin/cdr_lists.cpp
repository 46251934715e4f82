// Call histories as HTML rows.
#include "webadmin/cdr_lists.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/time_zones.h"
#include "foundation/clock.h"
#include "foundation/date_text.h"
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
  if (!cc.empty()) out += str::format(" [%s]", &cc);
  out += str("</td>");
  if (detailed) {
    int tu = cdr.get(row, col_tu).to_int();
    str alias = tu > 0 ? user_alias_name(tu) : str();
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

}  // namespace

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
    rows[str(row, 9)] = row_cells(row, time, domain, detailed);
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
