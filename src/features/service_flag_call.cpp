#include "callcontrol/calls.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/log.h"

namespace {

const str state_on("on");
const str sound_night("night");
const str sound_service("service");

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
  bool changed = false;
  auto write = [&](const str& column, const str& value, const str& loaded) {
    if (value == loaded) return;
    calls.set(row, column, value, false, false);
    changed = true;
  };
  write(col_ivr_state, state, loaded_state);
  write(col_ivr_files, files, loaded_files);
  write(col_ivr_var1, ivr_var1, loaded_var1);
  if (changed) calls.save_row(row, false);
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
