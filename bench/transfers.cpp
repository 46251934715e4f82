// Work that runs under ctrl_run_mutex when calls move or end: a REFER
// (blind to an extension with one phone, attended with Replaces, to the
// park code) on calls tables of 2, 256 and 512 rows, with the bus commands
// it posts per transfer as a counter; a camp-on start (the automatic
// callback check to the legs placed) for a waiting extension with 1 and 10
// phones; the idle check that runs on every call change of an extension
// with 0 and 20 legs; the recording name of the default pattern and the
// start of a recording with its wipers row written. Rows a run adds are
// removed outside the timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include "bus/queues.h"
#include "callcontrol/call_event_records.h"
#include "callcontrol/call_recording.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/transfer.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "foundation/run_locks.h"
#include "provisioning/active_calls.h"
#include "records/entries.h"
#include "services/do_not_disturb.h"
#include "services/entries.h"

namespace {

struct fixture {
  std::string path, old;
  int domain = 0;
  int ext[5] = {};  // accounts 201 .. 204 at ext[1] .. ext[4]
  std::set<int> fillers;
  fixture() {
    char t[] = "/tmp/bench_transfers_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    settings_assign_defaults();
    config_tables_setup();
    fill_service_entries();
    fill_feature_entries();
    fill_record_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("d1.example"), false, false);
    domains.set(domain, col_code_park, str("*85"), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(domain, 1), false, false);
    domain_alias.set(a, col_name, str("d1.example"), true, false);
    for (int i = 1; i <= 4; ++i) {
      std::string name = std::to_string(200 + i);
      ext[i] = add_extension(name.c_str());
    }
    phones_of(3, 1);
    ctrl_run_mutex.lock();
  }
  int add_extension(const char* name) {
    int e = extensions.new_row(false);
    extensions.set(e, col_mb_enable, str::f, true, false);
    int u = users.new_row(false);
    users.set(u, col_type, t_extensions, false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    users.set(u, col_id, str(e, 1), false, false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), true, false);
    users.set(u, col_alias, str(a, 1), true, false);
    return u;
  }
  // Exactly n registrations of the extension ext[which].
  void phones_of(int which, int n) {
    str user(200 + which, 1);
    registrations.delete_rows(col_fuser, user);
    for (int i = 0; i < n; ++i) {
      int r = registrations.new_row(false);
      registrations.set(r, col_domain, str(domain, 1), false, false);
      registrations.set(r, col_fuser, user, false, false);
      registrations.set(r, col_tuser, str(ext[which], 1), false, false);
      registrations.set(r, col_contact,
                        str::format("<sip:%s@127.0.0.1:%d>", &user, 5070 + i),
                        true, false);
    }
  }
  // Connected calls of 204 with nobody, so that the table holds n rows
  // once the call's own rows are added.
  void fillers_for(int n) {
    while (int(fillers.size()) > n) {
      calls.delete_row(*fillers.rbegin());
      fillers.erase(*fillers.rbegin());
    }
    while (int(fillers.size()) < n) {
      int r = calls.new_row(false);
      calls.set(r, col_id, str::format("fill-%d#1", r), false, false);
      calls.set(r, col_state, str("connected"), false, false);
      calls.set(r, col_domain, str(domain, 1), false, false);
      fillers.insert(r);
    }
  }
  // Removes every calls row but the fillers, the records, the wipers and
  // callback rows, and the commands posted; returns the number of those.
  int reset() {
    for (int r : calls.rows(INT_MAX, 0, false))
      if (!fillers.count(r)) calls.delete_row(r);
    cdr.clear();
    wipers.clear();
    autocallback.clear();
    srv_queue_mutex.lock();
    int posted = int(srv_queue.size());
    srv_queue.clear();
    srv_queue_mutex.unlock();
    srv_queue_timeout.clear();
    return posted;
  }
  int party(const char* id, const char* reference, int extension,
            const char* from, const char* to, const char* state) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_reference, str(reference), false, false);
    calls.set(r, col_extension, str(extension, 1), false, false);
    calls.set(r, col_domain, str(domain, 1), false, false);
    calls.set(r, col_from, str(from), false, false);
    calls.set(r, col_to, str(to), false, false);
    if (!*reference) {
      calls.set(r, col_state, str(state), false, false);
      calls.set(r, col_st, str("dt"), false, false);
      calls.set(r, col_ss, str("1000.000"), false, false);
    }
    return r;
  }
  // Call 1: 201 (a@h#1) called 202 (b@h#1), connected.
  void first_call() {
    party("a@h#1", "", ext[1], "<sip:201@d1.example>", "<sip:202@d1.example>",
          "connected");
    party("b@h#1", "a@h#1", ext[2], "<sip:201@d1.example>",
          "<sip:202@d1.example>", "connected");
  }
  // Call 2: 201 (a2@h#1) called 203 (c@h#1), connected.
  void second_call() {
    party("a2@h#1", "", ext[1], "<sip:201@d1.example>", "<sip:203@d1.example>",
          "connected");
    party("c@h#1", "a2@h#1", ext[3], "<sip:201@d1.example>",
          "<sip:203@d1.example>", "connected");
  }
  ~fixture() {
    ctrl_run_mutex.unlock();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

fixture& setup() {
  static fixture f;
  return f;
}

// One REFER on 201's leg of call 1 per iteration, the calls set up again
// (outside the timing) each time.
void refer(benchmark::State& state, const char* refer_to, bool attended) {
  fixture& f = setup();
  int calls_rows = int(state.range(0));
  f.reset();
  f.fillers_for(calls_rows - (attended ? 4 : 2));
  refer_info info;
  info.call_id = str("a@h#1");
  info.refer_to = str(refer_to);
  int64_t posted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    posted += f.reset();
    f.first_call();
    if (attended) f.second_call();
    state.ResumeTiming();
    handle_refer(info);
  }
  posted += f.reset();
  f.fillers_for(0);
  state.counters["commands"] =
      benchmark::Counter(double(posted) / double(state.iterations()));
}
void BM_refer_blind(benchmark::State& state) {
  refer(state, "<sip:203@d1.example>", false);
}
void BM_refer_attended(benchmark::State& state) {
  refer(state, "<sip:203@d1.example?Replaces=a2%40h%3Bto-tag%3Dx>", true);
}
void BM_refer_park(benchmark::State& state) {
  refer(state, "<sip:*85@d1.example>", false);
}
BENCHMARK(BM_refer_blind)->Arg(2)->Arg(256)->Arg(512);
BENCHMARK(BM_refer_attended)->Arg(4)->Arg(256)->Arg(512);
BENCHMARK(BM_refer_park)->Arg(2)->Arg(256)->Arg(512);

// A busy callback of 201 waiting for 203, both free: the check starts it
// and the caller service rings 201's phones (1 or 10).
void BM_camp_on_start(benchmark::State& state) {
  fixture& f = setup();
  f.reset();
  f.phones_of(1, int(state.range(0)));
  int64_t posted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    posted += f.reset();
    int r = autocallback.new_row(false);
    autocallback.set(r, col_fuser, str(f.ext[1], 1), false, false);
    autocallback.set(r, col_number, str("201"), false, false);
    autocallback.set(r, col_tuser, str(f.ext[3], 1), false, false);
    autocallback.set(r, col_active, str::f, true, false);
    state.ResumeTiming();
    check_auto_callback(f.ext[3]);
  }
  posted += f.reset();
  f.phones_of(1, 0);
  state.counters["commands"] =
      benchmark::Counter(double(posted) / double(state.iterations()));
}
BENCHMARK(BM_camp_on_start)->Arg(1)->Arg(10);

// The idle check of 202 with that many legs of its own, each the called
// leg of a connected call (no callback is due).
void BM_idle_check(benchmark::State& state) {
  fixture& f = setup();
  f.reset();
  for (int i = 0; i < state.range(0); ++i) {
    std::string p = "p" + std::to_string(i) + "@h#1";
    std::string l = "l" + std::to_string(i) + "@h#1";
    f.party(p.c_str(), "", f.ext[4], "<sip:204@d1.example>",
            "<sip:202@d1.example>", "connected");
    f.party(l.c_str(), p.c_str(), f.ext[2], "<sip:204@d1.example>",
            "<sip:202@d1.example>", "connected");
  }
  for (auto _ : state) refresh_active_calls(f.ext[2]);
  f.reset();
}
BENCHMARK(BM_idle_check)->Arg(0)->Arg(20);

void BM_recording_file_name(benchmark::State& state) {
  fixture& f = setup();
  str pattern = get_setting(setting_record_location);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        recording_file_name(pattern, f.ext[1], str("out"), str("202"),
                            str("Europe/Berlin"), str(), str("a@h#1")));
}
BENCHMARK(BM_recording_file_name);

// A recording started on an answered call of 201: SetRecording posted,
// rec written, the wipers row saved.
void BM_start_call_recording(benchmark::State& state) {
  fixture& f = setup();
  f.reset();
  domains.set(f.domain, col_rec_internal, str::t, false, false);
  for (auto _ : state) {
    state.PauseTiming();
    f.reset();
    f.first_call();
    int row = calls.find(col_id, str("a@h#1"));
    state.ResumeTiming();
    start_call_recording(row, f.ext[1], str("out"), col_rec_internal,
                         col_rec_internal, str("202"));
  }
  f.reset();
  domains.set(f.domain, col_rec_internal, str(), false, false);
}
BENCHMARK(BM_start_call_recording);

}  // namespace

BENCHMARK_MAIN();
