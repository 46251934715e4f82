// The star-code call object: loading and writing back its row, the entry,
// the state change and the playback of the prompt list.
#include "bus/call_state_messages.h"
#include "bus/recording_messages.h"
#include "callcontrol/call_columns.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/call_service.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/status_codes.h"

namespace {

const str state_mailbox("mailbox");
const str state_mailbox_rec("mailbox_rec");
const str state_record("record");
const str noise_file("$m/noise.wav");
const str recording_prompt("prompt");
const str reason_unconditional("unconditional");
const str blanks(" \t\r\n");

}  // namespace

starcode_call::starcode_call(const str& k) : key(k) {
  row = call_find(key);
  if (!row) {
    if (log_enabled(log_app, 0))
      log_write(log_app, 0, str::format("Starcode: Cannot find call %s", &key),
                str::null);
    return;
  }
  account = calls.get(row, col_ivr_user).to_int();
  domain = account ? user_domain(account) : 0;
  state = loaded_state = calls.get(row, col_ivr_state);
  files = loaded_files = calls.get(row, col_ivr_files);
  ivr_var1 = loaded_var1 = calls.get(row, col_ivr_var1);
  ivr_var2 = loaded_var2 = calls.get(row, col_ivr_var2);
  ivr_var3 = loaded_var3 = calls.get(row, col_ivr_var3);
  ivr_var4 = loaded_var4 = calls.get(row, col_ivr_var4);
}

starcode_call::~starcode_call() {
  if (!row || calls.get(row, col_id) != key) return;
  write_changed_call_columns(row,
                             {{col_ivr_state, state, loaded_state},
                              {col_ivr_files, files, loaded_files},
                              {col_ivr_var1, ivr_var1, loaded_var1},
                              {col_ivr_var2, ivr_var2, loaded_var2},
                              {col_ivr_var3, ivr_var3, loaded_var3},
                              {col_ivr_var4, ivr_var4, loaded_var4}},
                             false);
}

void starcode_call::start(const str& number, bool pin_accepted) {
  if (!row) return;
  hangup_referencing_calls(key);
  call_set_state(row, c_connected, false);
  state = dispatch_code(number, pin_accepted);
  if (!row) return;
  str first = state.word(0, str(" "));
  if (first == state_mailbox || first == state_mailbox_rec) {
    int call_row = row;
    row = 0;  // the mailbox owns the row's columns from here
    set_call_extension(call_row, account, c_type_mailbox);
    if (first == state_mailbox_rec) {
      voicemail_calls.mailbox_start_greeting(key);
      return;
    }
    voicemail_calls.set_diversion(call_row, account, reason_unconditional);
    voicemail_calls.mailbox_start(key, false);
    return;
  }
  files = prompt_list();
  play_next_file();
}

void starcode_call::set_state(const str& next) {
  if (!row) return;
  bool recording = next == str("prerec") || next == str("deleted");
  call_set_stat_state(row, str(recording ? "dw" : "dt"));
  str old = state;
  state = next;
  if (state == state_record) {
    start_recording();
    return;
  }
  if (old == state_record)
    send_set_recording(key, recording_prompt, str::null, false);
  files = prompt_list();
  if (!files.empty()) play_next_file();
}

bool starcode_call::play_next_file() {
  if (!row || files.empty()) return false;
  str file = files.word(0, blanks);
  files = trim(files.words_from(1, blanks), blanks);
  bool loop = file == noise_file;
  send_set_dialog_state(key, file, loop, !loop, str::null, true, sip_ok, c_ok,
                        str::null);
  return true;
}

void starcode_call::stop_prompt() {
  send_set_dialog_state(key, str::null, false, false, str::null, true, sip_ok,
                        c_ok, str::null);
}

void starcode_call::end_call() {
  int call_row = row;
  row = 0;
  if (call_row)
    hangup_call(call_row, sip_request_terminated, c_request_terminated);
}
