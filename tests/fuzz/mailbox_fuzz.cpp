// libFuzzer target: one mailbox call per input. The first bytes choose the
// call (caller or owner, from the owner's own phone or not), the mailbox's
// columns (mb_pin, mb_size, name_use, personal, personal_greetings,
// mailbox_access), the domain's mb_pinsize and max_mb_duration, and up to
// three messages rows with any filename, start, new, urgent and type (with
// or without a file); the rest is a sequence of events from the start:
// keys, ends of playback, timers by name, raw key texts, a hang-up.
// Properties: no crash; every file a posted command names stays in the
// working folder and every DeleteFile in "recordings/"; a sentinel file
// beside "recordings" survives; at most three wrong PINs are counted per
// call; no row of the call comes back once it is gone.
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "callcontrol/dialog_event_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "voicemail/entries.h"
#include "voicemail/mailbox.h"

namespace {

const char* const call_key = "vm@h";
const char* const sentinel = "pbx.xml";
int domain = 0, owner_account = 0, owner_row = 0, caller_account = 0;

// Reads one field: a length byte (mod 32) and that many bytes.
std::string take(const uint8_t*& data, size_t& size) {
  if (size == 0) return std::string();
  size_t n = data[0] % 32;
  ++data;
  --size;
  if (n > size) n = size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

uint8_t byte(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  uint8_t b = data[0];
  ++data;
  --size;
  return b;
}

str as_str(const std::string& s) { return str(s.data(), int(s.size())); }

int add_extension(const char* name) {
  int e = extensions.new_row(false);
  int u = users.new_row(false);
  users.set(u, col_type, t_extensions, false, false);
  users.set(u, col_domain, str(domain, 1), false, false);
  users.set(u, col_id, str(e, 1), false, false);
  int a = user_alias.new_row(false);
  user_alias.set(a, col_user, str(u, 1), false, false);
  user_alias.set(a, col_domain, str(domain, 1), false, false);
  user_alias.set(a, col_name, str(name), false, false);
  users.set(u, col_alias, str(a, 1), false, false);
  return u;
}

// Relative, without a ".." segment ("recordings/..x" is a file inside).
bool inside(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/') return false;
  return !path_has_parent_or_nul(str(name.data(), int(name.size())));
}

void check_commands(const std::vector<bus_command>& sent) {
  for (const bus_command& c : sent) {
    for (const auto& child : c.children) {
      if (child.first != "PlayFile" && child.first != "RecordFile" &&
          child.first != "Name")
        continue;
      // A list names several files.
      size_t at = 0;
      while (at <= child.second.size()) {
        size_t end = child.second.find(' ', at);
        if (end == std::string::npos) end = child.second.size();
        fuzz_check(inside(child.second.substr(at, end - at)),
                   "a command names a file inside the working folder");
        at = end + 1;
      }
    }
    if (c.name == "DeleteFile")
      fuzz_check(c.child("Name").rfind("recordings/", 0) == 0,
                 "DeleteFile stays in recordings/");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  fill_voicemail_entries();
  set_dialog_event_handlers();
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  domains.set(domain, col_country_code, str("1"), false, false);
  domains.set(domain, col_area_code, str("212"), false, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(domain, 1), false, false);
  domain_alias.set(a, col_name, str("d1.example"), false, false);
  caller_account = add_extension("201");
  owner_account = add_extension("202");
  owner_row = users.get(owner_account, col_id).to_int();
  add_extension("203");
  make_parent_dirs(str("recordings/x"));
  write_file(str("sentinel"), str(sentinel));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctrl_run_mutex.lock();
  uint8_t flags = byte(data, size);
  const str* const own_columns[] = {&col_mb_pin,
                                    &col_mb_size,
                                    &col_name_use,
                                    &col_personal,
                                    &col_personal_greetings,
                                    &col_mailbox_access};
  for (const str* c : own_columns)
    extensions.set(owner_row, *c, as_str(take(data, size)), false, false);
  domains.set(domain, col_mb_pinsize, as_str(take(data, size)), false, false);
  domains.set(domain, col_max_mb_duration, as_str(take(data, size)), false,
              false);
  messages.clear();
  int count = (flags >> 2) & 3;
  for (int i = 0; i < count; ++i) {
    int m = messages.new_row(false);
    messages.set(m, col_user, str(owner_account, 1), false, false);
    const str* const columns[] = {&col_filename, &col_start, &col_new,
                                  &col_urgent, &col_type};
    for (const str* c : columns)
      messages.set(m, *c, as_str(take(data, size)), false, false);
    str file = messages.get(m, col_filename);
    if ((byte(data, size) & 1) && file.left(11) == "recordings/" &&
        !path_has_parent_or_nul(file))
      write_file(str("RIFF fuzz audio"), file);
  }
  bus_recorder bus;
  calls.clear();
  int row = calls.new_row(false);
  calls.set(row, col_id, str(call_key), false, false);
  calls.set(row, col_type, c_type_mailbox, false, false);
  calls.set(row, col_ivr_user, str(owner_account, 1), false, false);
  calls.set(row, col_extension,
            str(flags & 2 ? owner_account : caller_account, 1), false, false);
  calls.set(row, col_from, str("<sip:201@d1.example>"), false, false);
  { mailbox(str(call_key)).start(flags & 1); }
  check_commands(bus.drain());
  bool gone = false;
  const char* const keys = "0123456789*#RSF";
  const char* const timers[] = {"stop", "comment", "inactive", "other"};
  while (size > 0 && !gone) {
    uint8_t e = byte(data, size);
    std::vector<bus_command> sent;
    switch (e % 8) {
      case 4: sent = bus.media_end(call_key); break;
      case 5:
        sent = bus.timer(call_key, timers[byte(data, size) % 4], "");
        break;
      case 6: sent = bus.hangup(call_key); break;
      case 7: sent = bus.dtmf(call_key, take(data, size)); break;
      default:
        sent = bus.dtmf(call_key, std::string(1, keys[byte(data, size) % 15]));
    }
    check_commands(sent);
    int r = calls.find(col_id, str(call_key));
    gone = r == 0 || calls.get(r, col_type) != c_type_mailbox;
    if (r) {
      fuzz_check(calls.get(r, col_ivr_var6).to_int() <= 3,
                 "at most three wrong PINs per call");
    }
  }
  if (gone) {
    // Whatever comes after the end changes no row of the call.
    bus.media_end(call_key);
    bus.dtmf(call_key, "1");
    fuzz_check(calls.size() <= 1, "no row comes back for the call");
  }
  fuzz_check(read_file(str(sentinel), true) == "sentinel",
             "the sentinel beside recordings survives");
  calls.clear();
  bus.clear();
  log_reset_state();
  ctrl_run_mutex.unlock();
  return 0;
}
