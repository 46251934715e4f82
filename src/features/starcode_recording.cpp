// The recording code: the mailbox greeting, a personal greeting or a prompt
// of an attendant, IVR node or agent queue recorded over the phone; the
// record request it leaves in ivr_var1, the recording and its deletion.
#include <set>
#include <string>

#include "bus/call_state_messages.h"
#include "bus/recording_messages.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/form_data.h"
#include "foundation/wildcard.h"
#include "sip/status_codes.h"

namespace {

constexpr int personal_greetings_max = 5;
constexpr int attendant_prompts_max = 5;
constexpr int queue_prompts_max = 9;
const str blank(" ");
const str recording_prompt("prompt");

bool mailbox_usable(int account) {
  str enable = get_extension_setting(account, col_mb_enable);
  return enable != str::f && enable != str("orbit");
}

str joined(const std::set<str>& words) {
  str out;
  for (const str& w : words) out = out.empty() ? w : out + " " + w;
  return out;
}

bool admits(const str& admins, const str& name) {
  if (admins.empty()) return true;
  for (int i = 0;; ++i) {
    str pattern = admins.word(i, blank);
    if (pattern.empty()) return false;
    if (wildcard_match(name, pattern)) return true;
  }
}

}  // namespace

str starcode_call::code_record(const str& number, const str& argument,
                               bool pin_accepted) {
  if (!pin_accepted && domains.get(domain, col_mb_enter_pin) != str::f &&
      !get_extension_setting(account, col_mb_pin).empty()) {
    ivr_var2 = number;
    ivr_var1 = str();
    return str("pin");
  }
  if (argument.empty())
    return mailbox_usable(account) ? str("mailbox_rec") : str("unavail");
  if (argument.left(1) == str("*")) {
    if (!mailbox_usable(account)) return str("unavail");
    int n = argument.substr(1).to_int();
    if (n < 1 || n > personal_greetings_max) n = 1;
    str greeting(n, 1);
    std::set<str> with;
    str stored = get_extension_setting(account, col_personal_greetings);
    for (int i = 0;; ++i) {
      str w = stored.word(i, blank);
      if (w.empty()) break;
      with.insert(w);
    }
    std::set<str> without = with;
    with.insert(greeting);
    without.erase(greeting);
    str extension_row = users.get(account, col_id);
    str file = personal_greeting_file(account, greeting);
    str with_text = url_encode(joined(with));
    str without_text = url_encode(joined(without));
    ivr_var1 = str::format("extensions %s %s personal_greetings %s %s",
                           &extension_row, &file, &with_text, &without_text);
    return str("prerec");
  }
  str name = argument.field(0, '*');
  int target = find_account(domain, name, false);
  if (!target) return str("unavail");
  str type = users.get(target, col_type);
  int row_in_table = users.get(target, col_id).to_int();
  int index = argument.field(1, '*').to_int();
  if (type == t_attendants) {
    if (index < 0 || index > attendant_prompts_max) index = 0;
    ivr_var1 = index == 0
                   ? str::format("attendants %d recordings/att%d.wav wavfile",
                                 row_in_table, target)
                   : str::format("attendants %d recordings/att%d_%d.wav wf%d",
                                 row_in_table, index, target, index);
  } else if (type == t_ivrnodes) {
    ivr_var1 = str::format("ivrnodes %d recordings/ivr%d.wav wavfile",
                           row_in_table, target);
  } else if (type == t_acds) {
    if (index < 0 || index > queue_prompts_max) index = 0;
    ivr_var1 = str::format("acds %d recordings/acd%d_%d.wav wavfile%d",
                           row_in_table, index, target, index);
  } else {
    return str("unavail");
  }
  str admins = config_table_by_name(type).get(row_in_table, col_admin);
  if (!admits(admins, user_alias_name(account))) {
    ivr_var1 = str();
    return str("unavail");
  }
  return str("prerec");
}

void starcode_call::start_recording() {
  str table_name = ivr_var1.word(0, blank);
  int table_row = ivr_var1.word(1, blank).to_int();
  str file = ivr_var1.word(2, blank);
  str column = ivr_var1.word(3, blank);
  str value = decode_form_data(ivr_var1.word(4, blank));
  if (value.empty()) value = file;
  if (file.empty() || !table_row || !config_table_exists(table_name)) return;
  stop_prompt();
  send_set_recording(key, recording_prompt, file, false);
  table& t = config_table_by_name(table_name);
  t.set(table_row, column, value, true, true);
}

void starcode_call::delete_recording() {
  str table_name = ivr_var1.word(0, blank);
  int table_row = ivr_var1.word(1, blank).to_int();
  str file = ivr_var1.word(2, blank);
  str column = ivr_var1.word(3, blank);
  if (!table_row || !config_table_exists(table_name)) return;
  table& t = config_table_by_name(table_name);
  t.set(table_row, column, decode_form_data(ivr_var1.word(5, blank)), true,
        true);
  send_set_recording(key, recording_prompt, str::null, false);
  send_delete_file(file);
}
