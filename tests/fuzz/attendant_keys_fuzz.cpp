// libFuzzer target: keys of an attendant call. The first bytes fill the
// attendant's completion, name trigger, excluded list, min_digits, two menu
// inputs with their codes and the names of three extensions; the rest is a
// sequence of key texts (also empty, several characters, NUL and bytes above
// 127), each delivered as the core reports a key, with the "press" timer
// fired now and then. Properties: no crash; the call's state is always one
// of the attendant's state names; no event arms "press" twice; the keypad
// form of a name keeps its length.
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "callcontrol/dialog_event_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/host_reboot.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "services/attendant_name_search.h"
#include "services/attendant_state_names.h"
#include "services/entries.h"

namespace {

const char* const call_key = "f@h#1";
int domain = 0, attendant_row = 0, attendant_account = 0;
int named[3] = {};  // extensions rows 201 .. 203

// Reads one field: a length byte (mod 16) and that many bytes.
std::string take(const uint8_t*& data, size_t& size) {
  if (size == 0) return std::string();
  size_t n = data[0] % 16;
  ++data;
  --size;
  if (n > size) n = size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

int add_account(const str& type, const char* name, int id) {
  int u = users.new_row(false);
  users.set(u, col_type, type, false, false);
  users.set(u, col_domain, str(domain, 1), false, false);
  users.set(u, col_id, str(id, 1), false, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(domain, 1), false, false);
  user_alias.set(a, col_name, str(name), false, false);
  users.set(u, col_alias, str(a, 1), false, false);
  return u;
}

void new_call() {
  calls.clear();
  int r = calls.new_row(false);
  calls.set(r, col_id, str(call_key), false, false);
  calls.set(r, col_type, c_type_attendant, false, false);
  calls.set(r, col_ivr_user, str(attendant_account, 1), false, false);
  calls.set(r, col_domain, str(domain, 1), false, false);
  calls.set(r, col_from, str("<sip:+12125550100@d1.example>"), false, false);
  calls.set(r, col_state, c_connected, false, false);
  calls.set(r, col_ivr_state, aa_state_ask_extension, false, false);
}

bool known_state(const str& s) {
  static const str* const names[] = {&aa_state_welcome,
                                     &aa_state_ask_extension,
                                     &aa_state_wait_digits,
                                     &aa_state_ask1,
                                     &aa_state_ask2,
                                     &aa_state_ask3,
                                     &aa_state_ask4,
                                     &aa_state_connected,
                                     &aa_state_special,
                                     &aa_state_say_name,
                                     &aa_state_ringing,
                                     &aa_state_redirecting,
                                     &aa_state_noise,
                                     &aa_state_busy,
                                     &aa_state_blocked,
                                     &aa_state_no_answer,
                                     &aa_state_ask_cb,
                                     &aa_state_ask_cb2,
                                     &aa_state_callback_active,
                                     &aa_state_not_existing,
                                     &aa_state_name_not_existing,
                                     &aa_state_search_name,
                                     &aa_state_select_name,
                                     &aa_state_cell_calling,
                                     &aa_state_read_balance,
                                     &aa_state_say_ip,
                                     &aa_state_say_ver,
                                     &aa_state_restore};
  for (const str* n : names)
    if (s == *n) return true;
  return false;
}

void no_reboot() {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  host_reboot = no_reboot;
  fill_service_entries();
  fill_feature_entries();
  set_dialog_event_handlers();
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  domains.set(domain, col_country_code, str("1"), false, false);
  domains.set(domain, col_area_code, str("212"), false, false);
  const char* aliases[3] = {"201", "202", "203"};
  for (int i = 0; i < 3; ++i) {
    named[i] = extensions.new_row(false);
    add_account(t_extensions, aliases[i], named[i]);
  }
  attendant_row = attendants.new_row(false);
  attendant_account = add_account(t_attendants, "100", attendant_row);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctrl_run_mutex.lock();
  const str* const columns[] = {
      &col_completion, &col_name_trigger, &col_excluded, &col_min_digits,
      &col_input_1,    &col_code_1,       &col_input_5,  &col_code_5};
  for (const str* c : columns) {
    std::string v = take(data, size);
    attendants.set(attendant_row, *c, str(v.data(), int(v.size())), false,
                   false);
  }
  for (int row : named) {
    std::string first = take(data, size), last = take(data, size);
    str a(first.data(), int(first.size())), b(last.data(), int(last.size()));
    extensions.set(row, col_first_name, a, false, false);
    extensions.set(row, col_display_name, b, false, false);
    fuzz_check(name_to_keypad_digits(a).length() == a.length(),
               "the keypad form keeps the length");
  }
  bus_recorder bus;
  new_call();
  while (size > 0) {
    bool timer = data[0] & 0x80;
    std::string k = take(data, size);
    std::vector<bus_command> sent =
        timer ? bus.timer(call_key, "press", "#") : bus.dtmf(call_key, k);
    int armed = 0;
    for (const bus_command& m : sent)
      armed += m.name == "SetDialogTimeout" && m.child("Arg1") == "press" &&
               m.has("Expires");
    fuzz_check(armed <= 1, "one key arms press at most once");
    int row = calls.find(col_id, str(call_key));
    if (!row || calls.get(row, col_type) != c_type_attendant) {
      new_call();  // handed on or ended: a fresh call for the next keys
      continue;
    }
    fuzz_check(known_state(calls.get(row, col_ivr_state)),
               "the state is an attendant state");
  }
  calls.clear();
  autocallback.clear();
  bus.clear();
  ctrl_run_mutex.unlock();
  return 0;
}
