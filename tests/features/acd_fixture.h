// The agent-queue fixture: queue 300 in D1 with its acds row, agents 201,
// 202 and 203 registered once each, and callers queued by Call-ID. The bus
// is recorded; records written by call control are kept as their columns.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/record_entries.h"
#include "config/schema.h"
#include "features/acd.h"
#include "features/acd_status.h"
#include "features/entries.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"

// The four arguments of write_cdr that the tests look at: the caller, the code for how the queue
// call ended, the other party and the account of the service.
struct acd_record {
  std::string from, cs, tu, iu;
};

// The write_cdr lambda of SetUp captures nothing and reaches the records through this function.
// The static vector outlives a test, so SetUp empties it.
inline std::vector<acd_record>& acd_records() {
  static std::vector<acd_record> records;
  return records;
}

struct acd_fixture : pbx_config {
  bus_recorder bus;
  int group = 0, queue = 0;
  // Copied when the fixture is constructed, which is before SetUp replaces anything; TearDown puts
  // the copies back.
  record_entries saved_records = call_records;
  acd_entries saved_hooks = acd_hooks;

  void SetUp() override {
    pbx_config::SetUp();
    fill_feature_entries();
    // Held during the whole test body and released in TearDown, on the same thread, as a mutex
    // requires.
    ctrl_run_mutex.lock();
    bus.clear();
    acd_reset_last_states();
    acd_records().clear();
    // All parameters have the same type, so the compiler does not notice a shift by one: the
    // position alone decides what from, other, service and queue_code receive.
    call_records.write_cdr = [](const str&, const str&, const str&, const str&,
                                const str& from, const str&, const str&,
                                const str&, const str&, const str&, const str&,
                                const str&, const str& other,
                                const str& service, const str&, const str&,
                                const str&, const str&, const str&, const str&,
                                const str&, const str& queue_code, const str&,
                                const str&, const str&) {
      acd_records().push_back({s(from), s(queue_code), s(other), s(service)});
    };
    // The row in acds has to exist before the account 300 that refers to it. Settings belong to
    // group, while calls and records name the account in queue.
    group = acds.new_row(false);
    config(col_agents, "201 202 203");
    config(col_delay, "1");
    queue = add_account(d1, t_acds, "300", group);
    for (int i = 1; i <= 3; ++i) register_agent(ext[i]);
  }
  void TearDown() override {
    bus.clear();
    call_records = saved_records;
    acd_hooks = saved_hooks;
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }

  void config(const str& column, const char* value) {
    acds.set(group, column, str(value), false, false);
  }
  int register_agent(int account) {
    int r = registrations.new_row(false);
    registrations.set(r, col_domain, str(d1, 1), false, false);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    // The port is 6000 plus the row number, so two registrations of one account still have
    // different contacts.
    registrations.set(r, col_contact,
                      str::format("<sip:%d@127.0.0.1:%d>", account, 6000 + r),
                      true, false);
    return r;
  }
  // A caller's leg given to the queue, not yet started.
  int caller(const char* id, const char* from = "<sip:204@d1.example>;tag=1") {
    // col_ivr_state and col_start stay unset here; tests that skip start() fill them in
    // themselves.
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_from, str(from), false, false);
    calls.set(r, col_to, str("<sip:300@d1.example>"), false, false);
    calls.set(r, col_type, c_type_acd, false, false);
    calls.set(r, col_ivr_user, str(queue, 1), false, false);
    calls.set(r, col_domain, str(d1, 1), false, false);
    calls.set(r, col_st, stat_waiting, false, false);
    return r;
  }
  // A caller that started; the commands of its start.
  std::vector<bus_command> start(
      const char* id, const char* from = "<sip:204@d1.example>;tag=1") {
    caller(id, from);
    // The state of the queue call lives in its row, so every event can be given to a new acd
    // object made from the Call-ID.
    acd(str(id)).start();
    return bus.drain();
  }
  std::string column(int r, const str& c) { return s(calls.get(r, c)); }
  std::string state_of(const char* id) {
    return s(calls.get(calls.find(col_id, str(id)), col_ivr_state));
  }
  // The agent legs of a caller: the extension of each row referencing it.
  std::vector<int> ringing_agents(const char* id) {
    // One entry per leg whatever the leg's state, so an answered leg counts too, and an agent with
    // two legs would show twice.
    std::vector<int> out;
    for (int r : calls.select(col_reference, str(id), table::all, 0, false))
      out.push_back(calls.get(r, col_extension).to_int());
    return out;
  }
  std::string leg_of(const char* id, int agent) {
    for (int r : calls.select(col_reference, str(id), table::all, 0, false))
      if (calls.get(r, col_extension).to_int() == agent)
        return s(calls.get(r, col_id));
    return std::string();
  }
  // The timers armed as "name expires", cancels as "name -".
  static std::vector<std::string> timers(const std::vector<bus_command>& sent) {
    // The order of the commands is kept. A SetDialogTimeout without Expires is a cancel and gives
    // "prompt -"; with 2000 it gives "prompt 2000". ClearDialogTimeout is not listed.
    std::vector<std::string> out;
    for (const bus_command& m : sent)
      if (m.name == "SetDialogTimeout")
        out.push_back(m.child("Arg1") + " " +
                      (m.has("Expires") ? m.child("Expires") : "-"));
    return out;
  }
  static int count(const std::vector<bus_command>& sent, const char* name) {
    int n = 0;
    for (const bus_command& m : sent) n += m.name == name;
    return n;
  }
  void fresh_log() {
    // The tests look for lines up to level 8, so level 9 with every category switched on lets them
    // through.
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  // The agent's last call ended the seconds ago (monotonic clock).
  void ended_ago(int account, double seconds) {
    rtimestamp t = rtimestamp::now();
    // The value counts nanoseconds: 4.6 s takes off 4600000000, and negative seconds move the
    // stamp into the future.
    t.value -= int64_t(seconds * 1e9);
    set_extension(account, col_avail, t.to_hex().c_str());
  }
};
