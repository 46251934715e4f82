// The queue call's named timers, the caller's keys and the night service.
#include "bus/playback_messages.h"
#include "callcontrol/routing.h"
#include "callcontrol/trunk_numbers.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/acd.h"
#include "features/night_service.h"
#include "foundation/log.h"
#include "sip/uri.h"

namespace {

const str timer_wait("wait");
const str timer_mute("mute");
const str timer_prompt("prompt");
const str timer_user("user");
const str timer_next_stage("next_stage");
const str reason_wait("rw");
const str reason_user_timer("rr");
const str reason_key("user");
const str keyword_logged_in("#l");
const str keyword_escalation("#e");
const str keyword_registered("#r");
const str keyword_always("#t");

constexpr int moh_under_prompt = 8192;
constexpr int moh_fade_out = -4;
constexpr int prompt_delay = 2;
constexpr int announcements = 9;

const str* const key_columns[] = {&col_key0, &col_key1, &col_key2, &col_key3,
                                  &col_key4, &col_key5, &col_key6, &col_key7,
                                  &col_key8, &col_key9};
const str* const wav_columns[] = {
    &col_wavfile0, &col_wavfile1, &col_wavfile2, &col_wavfile3, &col_wavfile4,
    &col_wavfile5, &col_wavfile6, &col_wavfile7, &col_wavfile8, &col_wavfile9};

}  // namespace

bool acd::night_service() {
  auto keyword = [this](const str& word) -> int {
    if (word.equals_nocase(keyword_logged_in)) return no_agent_logged_in(false);
    if (word.equals_nocase(keyword_escalation)) return no_agent_logged_in(true);
    if (word.equals_nocase(keyword_registered))
      return no_agent_registered(true);
    if (word.equals_nocase(keyword_always)) return 1;
    return -1;
  };
  str destination;
  if (!night_service_walk(domain, group(col_flag), group(col_night),
                          "ACD: ", keyword, destination))
    return false;
  if (log_enabled(log_app, 8))
    log_write(log_app, 8, str("ACD: Night service"), str::null);
  int caller_row = row;
  row = 0;
  route_call(queue, caller_row, make_sip_uri(destination, domain).to_string(),
             calls.get(caller_row, col_to));
  return true;
}

// The next announcement after the last one, wavfile1 to wavfile9 in turn.
void acd::announcement_due() {
  int n = acd_number(var1);
  for (int tries = 0; tries < 10; ++tries) {
    n = n > announcements - 1 ? 1 : n + 1;
    if (n < 1) n = 1;
    str file = group(*wav_columns[n]);
    if (file.empty()) continue;
    var1 = str(n, 1);
    var2 = file;
    send_set_moh_file(key, moh_source(), moh_under_prompt, moh_fade_out);
    arm_timer(timer_prompt, prompt_delay);
    return;
  }
}

void acd::on_timeout(const str& name) {
  if (!row) return;
  bool ringback_heard = state == acd_ringing && group(col_ringback) != str::f;
  if (name == timer_mute) {
    if (!ringback_heard) announcement_due();
  } else if (name == timer_prompt) {
    if (!ringback_heard && !var2.empty() && acd_prompt_allowed(var2))
      play(var2, false);
  } else if (name == timer_user) {
    redirect(clean_phone_number(domain, group(col_redirect)),
             reason_user_timer);
  } else if (name == timer_next_stage) {
    if (state == acd_ringing || state == acd_next) next_stage();
  } else if (name == timer_wait) {
    if (state != acd_waiting && state != acd_init && state != acd_next) return;
    str destination = clean_phone_number(domain, group(col_wait_dest));
    if (destination.empty()) return;
    if (log_enabled(log_app, 7))
      log_write(log_app, 7,
                str::format("ACD: Caller waited too long, redirecting to %s",
                            &destination),
                str::null);
    redirect(destination, reason_wait);
  }
}

void acd::on_dtmf(const str& digit) {
  if (!row || digit.length() != 1 || digit[0] < '0' || digit[0] > '9') return;
  str destination =
      clean_phone_number(domain, group(*key_columns[digit[0] - '0']));
  redirect(destination, reason_key);
}
