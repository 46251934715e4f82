// Call detail records: the end of a primary call leg becomes one row of the
// cdr table and one record at the domain's CDR destination. Everything runs
// on the application event thread with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Records counted by write_cdr, by whether their talk time was empty. Plain
// 32-bit counters that wrap; changed and read under ctrl_run_mutex.
extern int32_t cdr_unanswered_count;
extern int32_t cdr_answered_count;

// The most cdr rows one record removes.
constexpr int cdr_prune_limit = 25;

// Seconds of a duration text: trimmed of blanks, tabs, CR and LF; a last
// character "s", "m", "h" or "d" (lower case only) multiplies the number
// before it by 1, 60, 3600 or 86400; otherwise the whole text is read as a
// number (str::to_int). Empty gives 0.
int duration_to_seconds(const str& text);

// Milliseconds to whole seconds, rounded half up: (to_int(v) + 500) / 1000,
// truncated toward zero. An empty text stays empty.
str cdr_duration_seconds(const str& ms);

// One record of a finished primary leg. Converts the four durations (ms) to
// seconds, removes up to cdr_prune_limit rows older than cdr_keep (oldest
// first; a row without ts goes too), counts the record, and, when the time
// stamp is set, stores one cdr row (only while cdr_keep is above 0, with the
// trace e-mails of accounts whose email_all is "true") and hands the record
// to cdr_output. An empty time stamp logs "Cannot write CDR because start
// timestamp is not set" (category 3, level 3) and stops there. Caller holds
// ctrl_run_mutex.
void write_cdr(const str& call_id, const str& type, const str& domain,
               const str& lang, const str& from, const str& to,
               const str& timestamp, const str& wait_ms, const str& ring_ms,
               const str& talk_ms, const str& hold_ms, const str& account,
               const str& other_account, const str& service_account,
               const str& trunk, const str& other_trunk,
               const str& charged_account, const str& charged_number,
               const str& cost, const str& stat_this, const str& stat_other,
               const str& queue_code, const str& cmc, const str& rec,
               const str& source);
