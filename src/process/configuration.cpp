#include "process/configuration.h"

#include <climits>
#include <set>

#include "bus/system_messages.h"
#include "callcontrol/co_lines.h"
#include "config/config_import.h"
#include "config/schema.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/codecs/codec_registry.h"
#include "process/ports.h"
#include "tls/server_certificate.h"
#include "voicemail/system_email.h"

bool process_foreground = false;
void (*restart_hook)() = restart_in_process;

namespace {

void apply_log_settings() {
  set_log_level(get_setting(0).to_int());
  set_log_filename(get_setting(1));
  set_log_length(get_setting(2).to_int());
  for (int category = 0; category <= 12; ++category)
    set_log_category(category, setting_switched_on(get_setting(11 + category)));
  set_log_category(13, setting_switched_on(get_setting(24)));
  if (process_foreground) set_log_stderr(true);
}

// Copies the recording times and mailbox code that earlier versions kept in
// the settings file into every domain. The values are used once: a later
// restart (after a restore) must not write them over the restored domains.
void upgrade_database() {
  bool times = legacy_recording_times;
  bool mailbox = !legacy_mailbox_call.empty();
  if (times || mailbox) {
    for (int row : domains.rows(INT_MAX, 0, false)) {
      if (times) {
        domains.set(row, str("record_start"), legacy_record_start, false,
                    false);
        domains.set(row, str("record_end"), legacy_record_end, false, false);
      }
      if (mailbox)
        domains.set(row, str("mailbox_call"), legacy_mailbox_call, false,
                    false);
      domains.save_row(row, true);
    }
  }
  legacy_record_start = str::null;
  legacy_record_end = str::null;
  legacy_mailbox_call = str::null;
  legacy_recording_times = false;
  save_settings();
}

}  // namespace

void load_configuration() {
  load_settings();
  config_tables_setup();
  apply_log_settings();
  load_server_certificate(get_setting(77), true);
  srv_run_mutex.lock();
  codec_registry_init();
  srv_run_mutex.unlock();
  if (domains.size() == 0) restore_default_configuration();
  upgrade_database();
}

void restart() { restart_hook(); }

void restart_in_process() {
  assert_locked(ctrl_run_mutex, "restart");
  for (int row : calls.rows(INT_MAX, 0, false)) {
    calls.delete_row(row);
    release_co_line(row);
  }
  send_reset();
  load_configuration();
  reopen_listening_ports();
  send_system_email(36, str("Restart"), str("System restart"));
  if (log_enabled(0, 0)) log_write(0, 0, str("Restart"), str::null);
}
