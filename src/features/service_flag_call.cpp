#include "bus/call_state_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/wildcard.h"
#include "sip/status_codes.h"

namespace {

const str state_on("on");
const str sound_night("night");
const str sound_service("service");
const str blanks(" \t\r\n");

}  // namespace

service_flag_call::service_flag_call(const str& k) : key(k) {
  row = call_find(key);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0,
                str::format("Service Flag: Cannot find call %s", &key),
                str::null);
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  flag_row = users.get(account, col_id).to_int();
  state = loaded_state = calls.get(row, col_ivr_state);
  files = loaded_files = calls.get(row, col_ivr_files);
  ivr_var1 = loaded_var1 = calls.get(row, col_ivr_var1);
}

service_flag_call::~service_flag_call() {
  if (!row || calls.get(row, col_id) != key) return;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var1, ivr_var1, loaded_var1}},
                             false);
}

str service_flag_call::prompt() const {
  str sound = flag_row ? srvflags.get(flag_row, col_sound) : str();
  bool on = state == state_on;
  if (sound == sound_night)
    return str(on ? "$a/bi_night_on.wav" : "$a/bi_night_off.wav");
  if (sound == sound_service)
    return str(on ? "$a/bi_active.wav" : "$a/bi_inactive.wav");
  return str(on ? "$m/bi_gong1.wav" : "$m/bi_gong2.wav");
}

bool service_flag_call::caller_allowed() const {
  str allowed = srvflags.get(flag_row, col_allow_ext);
  if (allowed.empty()) return true;
  int caller = calls.get(row, col_extension).to_int();
  if (!caller) return false;
  str name = user_alias_name(caller);
  for (int i = 0;; ++i) {
    str pattern = allowed.word(i, str(" "));
    if (pattern.empty()) return false;
    if (wildcard_match(name, pattern)) return true;
  }
}

void service_flag_call::start() {
  if (!row) return;
  hangup_referencing_calls(key);
  if (flag_row && caller_allowed()) {
    bool was_on = srvflags.get(flag_row, col_state) == str::t;
    srvflags.set(flag_row, col_state, was_on ? str::f : str::t, true, true);
    state = was_on ? str("off") : state_on;
  }
  call_set_stat_state(row, str("dt"));
  call_set_state(row, c_connected, false);
  files = prompt();
  play_next_file();
}

bool service_flag_call::play_next_file() {
  if (!row || files.empty()) return false;
  str file = files.word(0, blanks);
  files = trim(files.words_from(1, blanks), blanks);
  send_set_dialog_state(key, file, false, true, str::null, true, sip_ok, c_ok,
                        str::null);
  return true;
}

void service_flag_call::on_media_end() {
  int call_row = row;
  row = 0;
  if (call_row)
    hangup_call(call_row, sip_request_terminated, c_request_terminated);
}

// A key changes nothing on a flag call.
void service_flag_call::on_dtmf(const str&) {}
