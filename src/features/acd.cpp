/*
 * Takes one queued caller from arrival until it is joined to an agent, is sent elsewhere or hangs
 * up. start() screens the caller and plays a welcome, on_media_end() moves it into the queue and
 * times the next announcement, and on_connected() records the agent and lets the next caller be
 * served. Each event works on members loaded from the caller's calls row by the constructor and
 * written back by the destructor. Setting row to 0 detaches the object, so later steps test it.
 * Queue searches read the table, not the members, so they see a new state only after
 * write_state_now().
 */
#include "features/acd.h"

#include "bus/call_state_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/playback_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/client_matter_code.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/global_number.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "features/acd_status.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

const str acd_init("init");
const str acd_waiting("waiting");
const str acd_next("next");
const str acd_ringing("ringing");
const str acd_connected("connected");

namespace {

const str contyp_always("always");
const str contyp_ivr("ivr");
const str contyp_pickup("pickup");
const str timer_wait("wait");
const str timer_mute("mute");
const str reason_hangup_waiting("hw");
const str reason_hangup_ringing("hr");

// Music levels: 16.16 fixed point, the delta per sample.
constexpr int moh_full = 65536;
// An eighth of moh_full, which keeps the music audible beneath the welcome.
constexpr int moh_under_prompt = 8192;
// From silence to moh_full this takes 65536 / 4 = 16384 samples.
constexpr int moh_fade_in = 4;
constexpr int moh_fade_welcome = -128;
constexpr int first_delay_default = 15;
constexpr int gap_default = 30;
constexpr int seconds_per_day = 86400;
constexpr int milliseconds_per_second = 1000;
constexpr int state_ok = 200;

void log_line(int level, const str& text) {
  if (log_enabled(log_app, level)) log_write(log_app, level, text, str::null);
}

// The type of the caller's number in the domain's own address book.
str domain_book_type(const str& number, int domain) {
  if (number.empty()) return str();
  // The empty col_user limits the match to entries that belong to no user, so a user's personal
  // entry for the same number does not count.
  int entry = adrbook.find3(col_number, number, col_domain, str(domain, 1),
                            col_user, str());
  return entry ? adrbook.get(entry, col_type) : str();
}

}  // namespace

int acd_number(const str& text) {
  int i = 0, n = text.length();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < n && text[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  // Further digits are consumed but ignored once value reaches 1000000000, so the 64-bit value
  // cannot overflow: "99999999999" stops at 9999999999 and is then cut to 1000000000. A lone "-"
  // gives 0 and "12abc" gives 12.
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < 1000000000) value = value * 10 + (text[i] - '0');
  if (value > 1000000000) value = 1000000000;
  return int(negative ? -value : value);
}

int acd_seconds(const str& text) {
  int s = acd_number(text);
  // Only the upper end is limited; zero and negative values pass through, so callers apply their
  // own minimum.
  return s > seconds_per_day ? seconds_per_day : s;
}

bool acd_prompt_allowed(const str& list) {
  bool allowed = list.find(str("..")) < 0 && !list.contains('\0');
  for (int i = 0; allowed; ++i) {
    str item = list.word(i, str(" \t"));
    // The first empty word marks the end of the list. A single refused item refuses the whole
    // list.
    if (item.empty()) break;
    if (item[0] == '/') allowed = false;
  }
  if (!allowed && log_enabled(log_app, 2))
    log_write(log_app, 2,
              str::format("ACD: Refusing to play the file %s", &list),
              str::null);
  return allowed;
}

acd::acd(const str& k) : key(k) {
  row = calls.find(col_id, key);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0, str::format("ACD: Cannot find call %s", &key),
                str::null);
    return;
  }
  queue = calls.get(row, col_ivr_user).to_int();
  domain = user_domain(queue);
  // The loaded_ copies keep the columns as read, so the destructor can tell which members have
  // changed.
  loaded_state = state = calls.get(row, col_ivr_state);
  loaded_files = files = calls.get(row, col_ivr_files);
  loaded_var1 = var1 = calls.get(row, col_ivr_var1);
  loaded_var2 = var2 = calls.get(row, col_ivr_var2);
  loaded_var3 = var3 = calls.get(row, col_ivr_var3);
  loaded_var4 = calls.get(row, col_ivr_var4);
  var4 = loaded_var4.to_int();
}

acd::~acd() {
  // hangup() and redirect() leave row at 0, and the row may also have been deleted while this
  // object was alive; in both cases there is nothing to write to.
  if (!row || !calls.row_exists(row)) return;
  // var4 is a number: "" and "0" read as 0 stay as they are.
  const str var4_text =
      var4 != loaded_var4.to_int() ? str(var4, 1) : loaded_var4;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var1, var1, loaded_var1},
                              {col_ivr_var2, var2, loaded_var2},
                              {col_ivr_var3, var3, loaded_var3},
                              {col_ivr_var4, var4_text, loaded_var4}},
                             false);
}

int acd::group_row() const { return users.get(queue, col_id).to_int(); }

str acd::group(const str& column) const {
  return acds.get(group_row(), column);
}

void acd::arm_timer(const str& name, int seconds) {
  if (seconds > seconds_per_day) seconds = seconds_per_day;
  int64_t ms = int64_t(seconds) * milliseconds_per_second;
  send_set_dialog_timeout(key, str(int(ms), 1), name, str::null);
}

void acd::write_state_now() {
  if (!row) return;
  calls.set(row, col_ivr_state, state, true, false);
  // Matching loaded_state to the table keeps the destructor from writing the same state a second
  // time.
  loaded_state = state;
}

void acd::set_state(const str& s) {
  // Setting the current state again must not touch the statistics state, so repeated calls have no
  // effect.
  if (s == state) return;
  if (row)
    call_set_stat_state(row, s == acd_connected ? stat_talking
                             : s == acd_ringing ? stat_ringing
                                                : stat_waiting);
  state = s;
}

void acd::play(const str& list, bool loop) {
  send_set_dialog_state(key, list, loop, !loop, str(), true, state_ok, c_ok,
                        str());
}

str acd::moh_source() const {
  int moh = group(col_moh).to_int();
  // The domain in the call's row decides which music may be used; the queue's own domain stands in
  // when the object is detached or the column is empty.
  str call_domain = row ? calls.get(row, col_domain) : str();
  if (call_domain.empty()) call_domain = str(domain, 1);
  if (moh && mohs.row_exists(moh)) {
    str d = mohs.get(moh, col_domain);
    if (d.empty() || d == call_domain) return mohs.get(moh, col_string);
  }
  return moh_file_for(domain);
}

void acd::answer_for_ivr() {
  if (row && group(col_contyp) == contyp_ivr)
    call_set_state(row, c_connected, false);
}

void acd::hangup() {
  hangup_call(row, sip_request_terminated, c_request_terminated);
  // Detaching makes the destructor skip the row, so member changes not yet written are dropped.
  row = 0;
}

void acd::client_matter_code() {
  str code;
  int entry = 0;
  str add_adr = group(col_add_adr);
  if (add_adr.is_number()) {
    entry = adrbook_add_caller(row, 0, domain, acd_number(add_adr));
    if (entry) code = adrbook.get(entry, col_cmc);
  }
  // The entry number travels in ivr_var4: on_connected() stores the answering agent in that entry,
  // and policy "same" reads it back through acd_next_waiting_call().
  if (entry) var4 = entry;
  str rule = group(col_add_cmc);
  // A code already held by the caller's entry wins over the rule. A newly assigned code is saved
  // in the entry, so the next call from this number finds it there.
  if (code.empty() && !rule.empty()) {
    str assigned = assign_call_cmc(row, domain, rule);
    if (!assigned.empty() && entry)
      adrbook.set(entry, col_cmc, assigned, true, false);
  }
  if (!code.empty()) call_set_cmc(row, code);
}

void acd::start() {
  if (!row) return;
  hangup_referencing_calls(key);
  // Timers are cleared before the waiting limit is armed below; clearing afterwards could take the
  // new "wait" timer along.
  send_clear_dialog_timeout(key);
  name_addr from(calls.get(row, col_from));
  str number = to_global_number(domain, from.get_uri().user());
  if (domain_book_type(number, domain) == c_black) {
    if (log_enabled(log_app, 5))
      log_write(
          log_app, 5,
          str::format("ACD: Caller %s is on black list, dropping the call",
                      &number),
          str::null);
    hangup_call(row, sip_busy_here, c_black_listed);
    row = 0;
    return;
  }
  str contyp = group(col_contyp);
  // An empty contyp acts like "always" and counts the call as connected on arrival. With "ivr"
  // that happens at the welcome or on entering the queue, with "pickup" only when an agent
  // answers.
  if (contyp.empty() || contyp == contyp_always)
    call_set_state(row, c_connected, false);
  var1 = str();
  var2 = str();
  if (night_service()) return;
  client_matter_code();
  // Waiting time and queue position count from here: next_stage() measures escalation from
  // col_start and acd_next_waiting_call() sorts by it.
  calls.set(row, col_start, time_ms_to_text(time_ms_now()), false, false);
  str wait_time = group(col_wait_time);
  if (!wait_time.empty()) {
    // Only an empty column means no waiting limit; "0" or unreadable text becomes one second.
    int seconds = acd_seconds(wait_time);
    arm_timer(timer_wait, seconds < 1 ? 1 : seconds);
  }
  str welcome = group(col_wavfile0);
  // Without a playable welcome no prompt end is awaited, so on_media_end() is called directly. The
  // state must be "init" by then, because that is the branch which enters the queue.
  if (welcome.empty() || !acd_prompt_allowed(welcome)) {
    play(str(), false);
    set_state(acd_init);
    on_media_end();
    return;
  }
  answer_for_ivr();
  send_set_moh_file(key, moh_source(), moh_under_prompt, moh_fade_welcome);
  play(welcome, false);
  set_state(acd_init);
}

void acd::on_media_end() {
  if (!row) return;
  if (state == acd_init) {
    set_state(acd_waiting);
    write_state_now();
    enter_queue();
    // The caller is offered at once only when it is the one due next. Otherwise it stays "waiting"
    // until acd_serve_next() reaches it.
    if (row && acd_next_waiting_call(queue, 0) == row) next_stage();
    return;
  }
  // A ringing caller still gets music and announcements when ringback is "f"; with ringback it
  // hears the ringing tone instead, and the end of a prompt changes nothing.
  bool waiting = state == acd_waiting || state == acd_next ||
                 (state == acd_ringing && group(col_ringback) == str::f);
  if (!waiting) return;
  int gap = acd_number(group(col_gap_time).word(0, str(" \t")));
  if (gap < 1) gap = gap_default;
  send_set_moh_file(key, moh_source(), moh_full, moh_fade_in);
  arm_timer(timer_mute, gap);
}

void acd::enter_queue() {
  if (log_enabled(log_app, 7)) {
    str alias = user_alias_name(queue);
    log_write(log_app, 7, str::format("ACD: Entering queue %s", &alias),
              str::null);
  }
  str gap_time = group(col_gap_time);
  // The second word of gap_time is the delay before the first announcement, the first word the gap
  // between later ones. "30 10" gives 10, "30" gives half, 15, and "1" halves to 0 and falls back
  // to the default 15.
  int first = acd_number(gap_time.word(1, str(" \t")));
  if (first < 1) first = acd_number(gap_time.word(0, str(" \t"))) / 2;
  if (first < 1) first = first_delay_default;
  answer_for_ivr();
  send_set_moh_file(key, moh_source(), moh_full, moh_fade_in);
  arm_timer(timer_mute, first);
  set_state(acd_waiting);
  write_state_now();
  acd_queue_update(queue);
}

void acd::redirect(const str& destination, const str& reason) {
  if (!row || destination.empty()) return;
  str target = make_sip_uri(destination, domain).to_string();
  calls.set(row, col_cdrstat, reason, true, false);
  acd_queue_update(queue);
  // Agents still ringing end first, so the record names nobody who never
  // took the call.
  if (state != acd_connected) hangup_referencing_calls(key);
  call_set_stat_state(row, str::null);
  int caller_row = row;
  // Detached before routing, so the destructor cannot write queue columns into a row that the new
  // route now uses; caller_row keeps the number for route_call().
  row = 0;
  route_call(queue, caller_row, target, str());
  // The caller has left the queue's list now.
  acd_queue_update(queue);
}

bool acd::on_connected(const call_event& event) {
  if (!row) return false;
  // When two agents answer, the second gets false here and is not joined to the caller.
  if (state == acd_connected) {
    log_line(3, str("ACD: Call already connected"));
    return false;
  }
  int agent_row = calls.find(col_id, event.call_id);
  // Ends the waiting limit, announcement and stage timers together, so none of them fires during
  // the conversation.
  send_clear_dialog_timeout(key);
  set_state(acd_connected);
  str contyp = group(col_contyp);
  if (contyp == contyp_pickup || contyp == contyp_ivr)
    call_set_state(row, c_connected, false);
  var3 = calls.get(agent_row, col_extension);
  // Usage and the remembered agent are updated only when the answering leg carries a numeric
  // extension.
  if (var3.is_number()) {
    int agent = var3.to_int();
    acd_mark_agent_used(group_row(), agent);
    if (var4 && adrbook.row_exists(var4))
      adrbook.set(var4, col_agent, user_name_addr(agent, str()), true, false);
  }
  write_state_now();
  // This row is excluded, so the call just answered cannot hold back the next offer.
  acd_serve_next(queue, row);
  acd_queue_update(queue);
  return true;
}

void acd::on_ringing(const call_event&) {}
void acd::on_error(int, const call_event&) {}

void acd::on_hangup() {
  if (!row) return;
  // "hw" also covers a caller who leaves during the welcome. After a connection cdrstat is left
  // untouched.
  if (state == acd_waiting || state == acd_next || state == acd_init)
    calls.set(row, col_cdrstat, reason_hangup_waiting, true, false);
  else if (state == acd_ringing)
    calls.set(row, col_cdrstat, reason_hangup_ringing, true, false);
  acd_queue_update(queue);
  if (state != acd_connected) hangup_referencing_calls(key);
  call_set_stat_state(row, str::null);
}

bool acd::not_connected() { return row && state != acd_connected; }

void acd::on_stat_cleared() {
  // The ending call may still be marked "next" or "ringing" in the table, which would block every
  // other caller, so its row is excluded.
  if (row) acd_serve_next(queue, row);
}
