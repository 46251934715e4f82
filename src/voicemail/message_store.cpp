// The messages rows and files of the mailboxes, and the message-waiting
// text with what follows its change.
#include "voicemail/message_store.h"

#include "bus/recording_messages.h"
#include "callcontrol/extension_settings.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "provisioning/button_states.h"
#include "voicemail/mwi.h"

namespace {

const str recordings_prefix("recordings/");
const str type_recording("rec");
const str type_owner_recording("msg");
const str button_type_mwi("mwi");
const uint64_t missing_file_grace_seconds = 60;

// Whole seconds from the row's start to now; an unreadable start is time 0.
uint64_t message_age(int row) {
  time_ms start = time_ms_from_text(messages.get(row, col_start));
  time_ms now = time_ms_now();
  return now.value > start.value ? time_ms_seconds_between(now, start) : 0;
}

}  // namespace

bool usable_recording_name(const str& name) {
  if (name.length() <= recordings_prefix.length()) return false;
  if (name.left(recordings_prefix.length()) != recordings_prefix) return false;
  return !path_has_parent_or_nul(name);
}

namespace {

void append_pair(str& group, int row, int position) {
  if (!group.empty()) group += ' ';
  group += str::format("%d:%d", row, position);
}

}  // namespace

str message_file(int row) {
  str name = messages.get(row, col_filename);
  if (name.empty() || usable_recording_name(name)) return name;
  if (log_enabled(log_app, 2))
    log_write(log_app, 2,
              str::format("Message %d: file name %s refused", row, &name),
              str::null);
  return str();
}

str mailbox_list_messages(int account, message_counts& counts) {
  counts = message_counts();
  str fresh, saved;
  int position = 1;
  for (int row :
       messages.select(col_user, str(account, 1), table::all, 0, false)) {
    str file = message_file(row);
    if (file.empty() || file_size(file) <= 0) {
      file = messages.get(row, col_filename);
      uint64_t age = message_age(row);
      if (age > missing_file_grace_seconds) {
        if (log_enabled(log_app, 5))
          log_write(log_app, 5,
                    str::format("Message file %s was removed (age=%d), "
                                "removing associated message",
                                &file, int(age)),
                    str::null);
        messages.delete_row(row);
        continue;
      }
    }
    str type = messages.get(row, col_type);
    if (type == type_recording || type == type_owner_recording) continue;
    bool is_saved = messages.get(row, col_new) == "false";
    bool urgent = messages.get(row, col_urgent) == "urgent";
    append_pair(is_saved ? saved : fresh, row, position++);
    if (is_saved) {
      ++counts.saved;
      if (urgent) ++counts.urgent_saved;
    } else {
      ++counts.fresh;
      if (urgent) ++counts.urgent_fresh;
    }
  }
  if (!fresh.empty() && !saved.empty()) fresh += ' ';
  fresh += saved;
  return fresh;
}

str message_waiting_text(const message_counts& c) {
  return str::format("%d/%d (%d/%d)", c.fresh, c.saved, c.urgent_fresh,
                     c.urgent_saved);
}

str create_message_row(int account, const str& from, const str& type,
                       int& row) {
  row = messages.new_row(false);
  if (!row) return str();
  str file = str::format("recordings/msg%d.wav", row);
  messages.set(row, col_user, str(account, 1), false, false);
  messages.set(row, col_from, from, false, false);
  messages.set(row, col_start, time_ms_to_text(time_ms_now()), false, false);
  messages.set(row, col_filename, file, false, false);
  messages.set(row, col_new, str("true"), false, false);
  messages.set(row, col_type, type, true, true);
  return file;
}

str comment_file(int row) {
  return str::format("recordings/comment%d.wav", row);
}

str new_recording_message(int call_row, int account, const str& kind) {
  bool placed = calls.get(call_row, col_extension) == str(account, 1);
  str from = calls.get(call_row, placed ? col_to : col_from);
  int row = 0;
  return create_message_row(account, from, kind, row);
}

void delete_message(int row) {
  if (!messages.row_exists(row)) return;
  str file = message_file(row);
  if (!file.empty()) send_delete_file(file);
  messages.delete_row(row);
}

void mailbox_update_mwi(int account) {
  if (get_extension_setting(account, col_mwi) != "false") {
    message_counts counts;
    mailbox_list_messages(account, counts);
    str text = message_waiting_text(counts);
    if (text != get_extension_setting(account, col_vm_indicator)) {
      set_extension_setting(account, col_vm_indicator, text);
      send_mwi(account, 0);
    }
  }
  refresh_profile_buttons(account);
  for (int button : buttons.select2(col_user, str(account, 1), col_type,
                                    button_type_mwi, table::all, 0, false))
    send_button_state(button, false);
}
