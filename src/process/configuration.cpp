#include "process/configuration.h"

#include <climits>
#include <set>

#include "bus/system_messages.h"
#include "callcontrol/co_lines.h"
#include "config/config_import.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "config/settings_file.h"
#include "config/table.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/codecs/codec_registry.h"
#include "process/listening_ports.h"
#include "process/threads.h"
#include "records/wipers.h"
#include "tls/server_certificate.h"
#include "transport/access_list.h"
#include "voicemail/system_email.h"
#include "web/http_session.h"
#include "webadmin/domain_index.h"
#include "webadmin/domains.h"
#include "webadmin/startup.h"

bool process_foreground = false;
void (*restart_hook)() = restart_in_process;
void (*restart_reset_core)() = send_reset;

namespace {

void apply_log_settings() {
  set_log_level(get_setting(setting_log_level).to_int());
  set_log_filename(get_setting(setting_log_filename));
  set_log_length(get_setting(setting_log_length).to_int());
  for (int category = 0; category <= 12; ++category)
    set_log_category(
        category,
        setting_switched_on(get_setting(setting_log_event_general + category)));
  set_log_category(log_sql,
                   setting_switched_on(get_setting(setting_log_event_sql)));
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

// Registrations with a date are bindings of an earlier run: they are gone.
// Rows without one are permanent and stay.
void remove_stale_registrations() {
  for (int row : registrations.rows(INT_MAX, 0, false))
    if (!registrations.get(row, col_date).empty())
      registrations.delete_row(row);
}

// With no domain after the default restore (no default file, or one without
// a domain), the domain "localhost" is made.
void create_missing_default_domain() {
  if (domains.size() != 0) return;
  if (log_enabled(log_general, 1))
    log_write(log_general, 1, str("Creating default domain"), str::null);
  http_session session;
  session.level = level_system_admin;
  create_domain(session, str("localhost"), str());
}

// Rows but no domain (its row damaged, or deleted): the tables are kept
// as they are, and the operator told what to do.
void log_no_domain() {
  if (!log_enabled(log_general, 1)) return;
  log_write(log_general, 1,
            str("Configuration: No domain was loaded; the other tables are "
                "kept as they are. Repair the domain's row file set aside as "
                ".bad in domains/, or restore a backup, then restart"),
            str::null);
}

}  // namespace

void load_configuration() {
  load_settings();
  detect_prompt_languages();
  config_tables_setup();
  apply_log_settings();
  str certificate_text = get_setting(setting_http_cert_file);
  if (certificate_text.empty()) certificate_text = default_certificate_text();
  load_server_certificate(certificate_text, true);
  srv_run_mutex.lock();
  codec_registry_init();
  srv_run_mutex.unlock();
  if (config_tables_without_rows()) {
    restore_default_configuration(true);
    create_missing_default_domain();
  } else if (domains.size() == 0 && domains.damaged_rows() == 0 &&
             !file_exists(str("domains/index.txt"))) {
    // A folder that never had a domain (the run command writes its first
    // extensions before the first start) gets the default domain only.
    create_missing_default_domain();
  } else if (domains.size() == 0) {
    log_no_domain();
  }
  upgrade_database();
  remove_stale_registrations();
  co_lines_clear_calls();
  wiper_run();
  for (int domain : domains.rows(INT_MAX, 0, false))
    renormalise_domain_numbers(domain, false);
  access_list::load(accesslist);
  rebuild_domain_indexes();
}

void restart() { restart_hook(); }

void restart_in_process() {
  assert_locked(ctrl_run_mutex, "restart");
  for (int row : calls.rows(INT_MAX, 0, false)) {
    calls.delete_row(row);
    release_co_line(row);
  }
  // Before the worker threads run (a default restore during the start-up)
  // there is no core to reset, no port open yet and no mail thread.
  bool running = threads_running.load();
  if (running) restart_reset_core();
  load_configuration();
  if (running) {
    reopen_listening_ports();
    send_system_email(36, str("Restart"), str("System restart"));
  }
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str("Restart"), str::null);
}
