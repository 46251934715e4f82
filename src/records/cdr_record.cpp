#include "records/cdr_record.h"

#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "records/cdr_destinations.h"
#include "records/cdr_queue.h"

int32_t cdr_unanswered_count = 0;
int32_t cdr_answered_count = 0;

namespace {

constexpr int setting_cdr_keep = 97;

void count_up(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

// Removes the oldest rows while they are older than keep seconds.
void prune_cdr_rows(int keep) {
  int64_t now = static_cast<int64_t>(now_seconds());
  for (int i = 0; i < cdr_prune_limit && cdr.size() > 0; ++i) {
    int row = cdr.first_row();
    str ts = cdr.get(row, col_ts);
    if (!ts.empty() && now - ts.to_int() <= keep) return;
    cdr.delete_row(row);
  }
}

bool wants_trace(const str& account) {
  return get_extension_setting(account.to_int(), col_email_all) == "true";
}

}  // namespace

int duration_to_seconds(const str& text) {
  str t = trim(text, str::lws);
  if (t.empty()) return 0;
  int64_t unit = 0;
  switch (t[t.length() - 1]) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: return t.to_int();
  }
  int64_t n = trim(t.left(t.length() - 1), str::lws).to_int();
  return static_cast<int>(static_cast<uint32_t>(n * unit));
}

str cdr_duration_seconds(const str& ms) {
  if (ms.empty()) return ms;
  int64_t v = (static_cast<int64_t>(ms.to_int()) + 500) / 1000;
  return str(static_cast<int>(v), 1);
}

void write_cdr(const str& call_id, const str& type, const str& domain,
               const str& lang, const str& from, const str& to,
               const str& timestamp, const str& wait_ms, const str& ring_ms,
               const str& talk_ms, const str& hold_ms, const str& account,
               const str& other_account, const str& service_account,
               const str& trunk, const str& other_trunk,
               const str& charged_account, const str& charged_number,
               const str& cost, const str& stat_this, const str& stat_other,
               const str& queue_code, const str& cmc, const str& rec,
               const str& source) {
  assert_locked(ctrl_run_mutex, "write_cdr");
  str wait = cdr_duration_seconds(wait_ms);
  str ring = cdr_duration_seconds(ring_ms);
  str talk = cdr_duration_seconds(talk_ms);
  str hold = cdr_duration_seconds(hold_ms);
  int keep = duration_to_seconds(get_setting(setting_cdr_keep));
  prune_cdr_rows(keep);
  count_up(talk.empty() ? cdr_unanswered_count : cdr_answered_count);
  if (timestamp.empty()) {
    if (log_enabled(log_app, 3))
      log_write(log_app, 3,
                "Cannot write CDR because start timestamp is not set",
                str::null);
    return;
  }
  if (keep > 0) {
    // The row's values are slices of one text: one storage block per record.
    struct column_value {
      const str* column;
      const str* value;
    };
    const column_value columns[] = {{&col_y, &type},
                                    {&col_f, &from},
                                    {&col_t, &to},
                                    {&col_fu, &account},
                                    {&col_tu, &other_account},
                                    {&col_iu, &service_account},
                                    {&col_d, &domain},
                                    {&col_ts, &timestamp},
                                    {&col_dw, &wait},
                                    {&col_dr, &ring},
                                    {&col_dt, &talk},
                                    {&col_dh, &hold},
                                    {&col_cn, &charged_number},
                                    {&col_ca, &charged_account},
                                    {&col_cc, &cost},
                                    {&col_cs, &queue_code},
                                    {&col_tt, &other_trunk},
                                    {&col_ft, &trunk},
                                    {&col_l, &lang},
                                    {&col_sf, &stat_this},
                                    {&col_sr, &stat_other},
                                    {&col_cmc, &cmc},
                                    {&col_rec, &rec},
                                    {&col_src, &source}};
    int total = 0;
    for (const column_value& c : columns) total += c.value->length();
    str joined;
    joined.grow(total);
    char* out = joined.writable_data();
    for (const column_value& c : columns) {
      int n = c.value->length();
      if (n > 0) __builtin_memcpy(out, c.value->data(), n);
      out += n;
    }
    int row = cdr.new_row(false);
    if (row > 0) {
      int pos = 0;
      for (const column_value& c : columns) {
        int n = c.value->length();
        cdr.set(row, *c.column, joined.substr(pos, n), false, false);
        pos += n;
      }
      cdr_queue_save_row(row);
      if (!account.empty() && wants_trace(account))
        voicemail_calls.send_trace_email(row, account.to_int());
      if (!other_account.empty() && other_account != account &&
          wants_trace(other_account))
        voicemail_calls.send_trace_email(row, other_account.to_int());
    }
  }
  cdr_output(call_id, type, domain, lang, from, to, account, other_account,
             service_account, trunk, other_trunk, charged_account,
             charged_number, timestamp, wait, ring, talk, hold, stat_this,
             stat_other, cmc, rec, source);
}
