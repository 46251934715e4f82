// libFuzzer target: one star-code call per input. The first field is the
// dialled number, the rest a sequence of events: single keys, key texts of
// any length, ends of playback. The domain has the default codes, an agent
// queue 300 (any caller may log in) and an attendant 100; 201 has a PIN and
// may listen, barge and park on "*". Properties: no crash; every state is
// one of the dialogue's; an entry of digits never exceeds 32 characters;
// keys leave a record request in "prerec" and "record" as it was.
#include <set>
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "callcontrol/calls.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/feature_calls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"

namespace {

const char* const call_key = "sc@h";
int domain = 0, caller_account = 0, caller_row = 0;

std::string take(const uint8_t*& data, size_t& size) {
  if (size == 0) return std::string();
  size_t n = data[0] % 80;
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

const std::set<std::string>& states() {
  static const std::set<std::string> names = {"unavail",     "trace",
                                              "white",       "black",
                                              "bcide",       "bcidd",
                                              "banoe",       "banod",
                                              "dnde",        "dndd",
                                              "agent_login", "agent_logout",
                                              "vme",         "vmd",
                                              "clrvm",       "trans",
                                              "tap",         "credit",
                                              "cfr1",        "cfr2",
                                              "cfr3",        "cfr4",
                                              "cfr5",        "cfr6",
                                              "cfae",        "cfbe",
                                              "cfne",        "cfaa",
                                              "cfae1",       "cfbe1",
                                              "cfne1",       "cfaa1",
                                              "cfae2",       "cfbe2",
                                              "cfne2",       "cfad",
                                              "cfbd",        "cfnd",
                                              "not_allowed", "not_exist",
                                              "ie",          "pe",
                                              "park",        "park_failed",
                                              "re",          "retrieve_failed",
                                              "pin",         "wrongpin",
                                              "prerec",      "record",
                                              "deleted",     "wkw",
                                              "wkc",         "wko"};
  return names;
}

// States whose ivr_var1 is an entry of typed digits.
bool entry_state(const std::string& s) {
  static const std::set<std::string> names = {
      "cfae1", "cfbe1", "cfne1", "cfaa1", "cfr1",     "cfr2", "cfr6",
      "ie",    "pe",    "re",    "pin",   "wrongpin", "wkw"};
  return names.count(s) > 0;
}

void check_row(const std::string& before_state, const std::string& before_var1,
               bool key_event) {
  int r = calls.find(col_id, str(call_key));
  if (!r || calls.get(r, col_type) != c_type_starcode) return;
  std::string state = fuzz_text(calls.get(r, col_ivr_state));
  std::string var1 = fuzz_text(calls.get(r, col_ivr_var1));
  fuzz_check(states().count(state) > 0, "the state is one of the dialogue's");
  if (entry_state(state))
    fuzz_check(var1.size() <= 32, "an entry holds at most 32 characters");
  if (key_event && (before_state == "prerec" || before_state == "record") &&
      (state == "prerec" || state == "record"))
    fuzz_check(var1 == before_var1, "keys leave the record request");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < setting_count; ++i) setting_values[i] = str::null;
  settings_assign_defaults();
  config_tables_setup();
  domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  struct {
    const str& column;
    const char* code;
  } codes[] = {
      {col_code_credit, "*61"},       {col_code_wakeup, "*62"},
      {col_code_trace, "*63"},        {col_code_agent_login, "*64"},
      {col_code_agent_logout, "*65"}, {col_code_bcide, "*67"},
      {col_code_bcidd, "*68"},        {col_code_cfr, "*70"},
      {col_code_cfae, "*71"},         {col_code_cfad, "*72"},
      {col_code_cfbe, "*73"},         {col_code_cfbd, "*74"},
      {col_code_cfne, "*75"},         {col_code_cfnd, "*76"},
      {col_code_transfer, "*77"},     {col_code_dnde, "*78"},
      {col_code_dndd, "*79"},         {col_code_barge, "*81"},
      {col_code_teach, "*82"},        {col_code_listen, "*83"},
      {col_code_park, "*85"},         {col_code_retrieve, "*86"},
      {col_code_banoe, "*88"},        {col_code_banod, "*89"},
      {col_code_intercom, "*90"},     {col_code_white, "*91"},
      {col_code_black, "*92"},        {col_code_vme, "*95"},
      {col_code_vmd, "*96"},          {col_code_rec, "*98"},
      {col_code_clrvm, "*99"},        {col_code_cfaa, "*60"},
  };
  for (const auto& c : codes)
    domains.set(domain, c.column, str(c.code), false, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(domain, 1), false, false);
  domain_alias.set(a, col_name, str("d1.example"), false, false);
  for (const char* name : {"201", "202", "203"}) {
    int e = extensions.new_row(false);
    int u = add_account(t_extensions, name, e);
    if (!caller_account) {
      caller_account = u;
      caller_row = e;
    }
  }
  int q = acds.new_row(false);
  acds.set(q, col_jump, str("*"), false, false);
  acds.set(q, col_agents, str("202"), false, false);
  add_account(t_acds, "300", q);
  int at = attendants.new_row(false);
  add_account(t_attendants, "100", at);
  extensions.set(caller_row, col_mb_pin, str("1234"), false, false);
  for (const str* c : {&col_listen, &col_barge, &col_teach, &col_predir})
    extensions.set(caller_row, *c, str("*"), false, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ctrl_run_mutex.lock();
  bus_recorder bus;
  calls.clear();
  int row = calls.new_row(false);
  calls.set(row, col_id, str(call_key), false, false);
  calls.set(row, col_type, c_type_starcode, false, false);
  calls.set(row, col_ivr_user, str(caller_account, 1), false, false);
  calls.set(row, col_extension, str(caller_account, 1), false, false);
  extensions.set(caller_row, col_orbits, str(byte(data, size) & 1 ? "*" : ""),
                 false, false);
  std::string number = take(data, size);
  { starcode_call(str(call_key)).start(as_str(number), false); }
  check_row(std::string(), std::string(), false);
  const char* const keys = "0123456789*#RSF";
  for (int events = 0; size > 0 && events < 200; ++events) {
    int r = calls.find(col_id, str(call_key));
    if (!r || calls.get(r, col_type) != c_type_starcode) break;
    std::string before_state = fuzz_text(calls.get(r, col_ivr_state));
    std::string before_var1 = fuzz_text(calls.get(r, col_ivr_var1));
    uint8_t e = byte(data, size);
    bool key_event = true;
    if (e % 8 == 6) {
      key_event = false;
      starcode_call(str(call_key)).on_media_end();
    } else if (e % 8 == 7) {
      starcode_call(str(call_key)).on_dtmf(as_str(take(data, size)));
    } else {
      std::string k(1, keys[byte(data, size) % 15]);
      starcode_call(str(call_key)).on_dtmf(as_str(k));
    }
    check_row(before_state, before_var1, key_event);
  }
  calls.clear();
  bus.clear();
  log_reset_state();
  ctrl_run_mutex.unlock();
  return 0;
}
