// libFuzzer target: keys of a conference leg. The first bytes fill the
// room's type, pin, upin, length and intro and a booking's upin, mpin and
// record; the rest is a sequence of key texts (also empty, several
// characters, NUL and bytes above 127) and ends of playback, delivered to
// the leg as the core reports them. Properties: no crash; the leg's state
// is always one of the eight; every ConfDest sent is empty, "-" and the
// room's account id, or 1 to 9 decimal digits.
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "services/conference.h"

namespace {

const char* const call_key = "conf@h#1";
int domain = 0, room_row = 0, room_account = 0, schedule = 0;

std::string take(const uint8_t*& data, size_t& size) {
  if (size == 0) return std::string();
  size_t n = data[0] % 12;
  ++data;
  --size;
  if (n > size) n = size;
  std::string out(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return out;
}

str text(const std::string& s) { return str(s.data(), int(s.size())); }

void new_leg() {
  calls.clear();
  int r = calls.new_row(false);
  calls.set(r, col_id, str(call_key), false, false);
  calls.set(r, col_type, c_type_conference, false, false);
  calls.set(r, col_ivr_user, str(room_account, 1), false, false);
  calls.set(r, col_domain, str(domain, 1), false, false);
  calls.set(r, col_from, str("<sip:201@d1.example>;tag=1"), false, false);
}

bool known_state(const str& s) {
  for (const str* n :
       {&conference_welcome, &conference_enterpin, &conference_wrongpin,
        &conference_ask, &conference_rec, &conference_rightpin,
        &conference_joined, &conference_pinwait})
    if (s == *n) return true;
  return false;
}

bool good_destination(const std::string& d) {
  if (d.empty() || d == "-" + std::to_string(room_account)) return true;
  if (d.size() > 9 || d[0] == '0') return false;
  for (char c : d)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  room_row = conferences.new_row(false);
  room_account = users.new_row(false);
  users.set(room_account, col_type, t_conferences, false, false);
  users.set(room_account, col_domain, str(domain, 1), false, false);
  users.set(room_account, col_id, str(room_row, 1), false, false);
  schedule = schedules.new_row(false);
  schedules.set(schedule, col_id, str(room_account, 1), false, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctrl_run_mutex.lock();
  for (const str* c : {&col_type, &col_pin, &col_upin, &col_length, &col_intro})
    conferences.set(room_row, *c, text(take(data, size)), false, false);
  for (const str* c : {&col_upin, &col_mpin, &col_record})
    schedules.set(schedule, *c, text(take(data, size)), false, false);
  // Short PINs are the ones a key sequence can reach.
  bus_recorder bus;
  new_leg();
  conference(str(call_key)).start();
  while (true) {
    for (const bus_command& m : bus.drain())
      if (m.name == "SetDialogState")
        fuzz_check(good_destination(m.child("ConfDest")),
                   "ConfDest names the room or a moderator PIN");
    int row = calls.find(col_id, str(call_key));
    if (!row) break;  // ended
    fuzz_check(known_state(calls.get(row, col_ivr_state)),
               "the state is a conference state");
    if (size == 0) break;
    bool media_end = data[0] & 0x80;
    std::string k = take(data, size);
    if (media_end)
      conference(str(call_key)).on_media_end();
    else
      conference(str(call_key)).on_dtmf(text(k));
  }
  calls.clear();
  wipers.clear();
  bus.clear();
  // Wrong PINs count across calls; each input starts from none.
  conference_pin_waits_clear();
  ctrl_run_mutex.unlock();
  return 0;
}
