// Agent queues in process: choosing the next waiting caller among 1, 50 and
// 200; one stage of an offered caller over 50 agents with 200 other calls
// in the table; the queue-status update when nothing changed (the common
// case) and when the waiting set changed, with five im accounts; the whole
// road of a caller (enter, ring, answer, hang-up, record); the day's
// statistics over 10,000 records of the queue in a cdr table of 100,000.
// The core is the bus recorder's queue, emptied after every round.
// DERAVUD_ROADS=N runs N roads for an instruction count (see main).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/bus_recorder.h"
#include "bench_tables.h"
#include "callcontrol/call_events.h"
#include "callcontrol/global_number.h"
#include "callcontrol/voicemail_entries.h"
#include "config/global_number.h"
#include "config/schema.h"
#include "config/settings.h"
#include "features/acd.h"
#include "features/acd_reports.h"
#include "features/acd_status.h"
#include "features/entries.h"
#include "foundation/clock.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"

namespace {

constexpr int agent_count = 50;

struct queue_fixture : bench_tables {
  int group = 0, queue = 0;
  int agents[agent_count] = {};
  bus_recorder bus;
  queue_fixture() : bench_tables("acd") {
    global_number_formatter = format_global_number;
    fill_feature_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("localhost"), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(domain, 1), false, false);
    domain_alias.set(a, col_name, str("localhost"), true, false);
    std::string list;
    for (int i = 0; i < agent_count; ++i) {
      std::string name = std::to_string(1000 + i);
      agents[i] =
          account(t_extensions, name.c_str(), extensions.new_row(false));
      int r = registrations.new_row(false);
      registrations.set(r, col_tuser, str(agents[i], 1), false, false);
      registrations.set(r, col_contact,
                        str(("<sip:" + name + "@127.0.0.1:7000>").c_str()),
                        true, false);
      list += (i ? " " : "") + name;
    }
    group = acds.new_row(false);
    acds.set(group, col_agents, str(list.c_str()), false, false);
    acds.set(group, col_algorithm, str("list"), true, false);
    queue = account(t_acds, "300", group);
    for (int i = 0; i < 5; ++i)
      account(t_extensions, std::to_string(2000 + i).c_str(),
              extensions.new_row(false));
  }
  int account(const str& type, const char* name, int id) {
    return add_account(type, name, id, true);
  }
  int caller(const std::string& id, const char* state, uint64_t start_ms) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id.c_str()), false, false);
    calls.set(r, col_from, str("<sip:555@localhost>;tag=1"), false, false);
    calls.set(r, col_to, str("<sip:300@localhost>"), false, false);
    calls.set(r, col_type, c_type_acd, false, false);
    calls.set(r, col_ivr_user, str(queue, 1), false, false);
    calls.set(r, col_ivr_state, str(state), false, false);
    calls.set(r, col_domain, str(domain, 1), false, false);
    calls.set(r, col_st, str("dw"), false, false);
    calls.set(r, col_start, time_ms_to_text(time_ms(start_ms)), false, false);
    return r;
  }
  void other_calls(int n) {
    for (int i = 0; i < n; ++i) {
      int r = calls.new_row(false);
      calls.set(r, col_id, str(("o" + std::to_string(i)).c_str()), false,
                false);
      calls.set(r, col_type, c_type_attendant, false, false);
    }
  }
  void reset() {
    calls.clear();
    acds.set(group, col_soap_welcome, str(), false, false);
    acds.set(group, col_im, str(), false, false);
    bus.clear();
  }
};

queue_fixture& fixture() {
  static queue_fixture f;
  return f;
}

void next_waiting_call(benchmark::State& state) {
  queue_fixture& f = fixture();
  ctrl_run_mutex.lock();
  f.reset();
  for (int i = 0; i < state.range(0); ++i)
    f.caller("w" + std::to_string(i), "waiting", 1000000 + i);
  for (auto _ : state)
    benchmark::DoNotOptimize(acd_next_waiting_call(f.queue, 0));
  ctrl_run_mutex.unlock();
}
BENCHMARK(next_waiting_call)->Arg(1)->Arg(50)->Arg(200);

// Every agent has a call of its own: the stage looks at all 50 and rings
// nobody (the caller stays "next").
void next_stage_no_agent_free(benchmark::State& state) {
  queue_fixture& f = fixture();
  ctrl_run_mutex.lock();
  f.reset();
  f.other_calls(200);
  for (int i = 0; i < agent_count; ++i) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(("busy" + std::to_string(i)).c_str()), false,
              false);
    calls.set(r, col_extension, str(f.agents[i], 1), true, false);
  }
  f.caller("c", "next", now_milliseconds().value);
  for (auto _ : state) {
    acd(str("c")).next_stage();
    f.bus.clear();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(next_stage_no_agent_free);

void queue_update(benchmark::State& state) {
  queue_fixture& f = fixture();
  ctrl_run_mutex.lock();
  f.reset();
  acds.set(f.group, col_soap_welcome, str("http://127.0.0.1:1/x"), false,
           false);
  acds.set(f.group, col_im, str("2000 2001 2002 2003 2004"), false, false);
  acd_hooks.web_file = [](const str&) {
    return str("queue {ssi variable size}");
  };
  voicemail_calls.expand_email_template = [](const str& t, std::map<str, str>&,
                                             const str&) { return t; };
  acd_hooks.http_post = [](const str&, const str&, const str&, const str&,
                           acd_http_completion) {};
  for (int i = 0; i < 10; ++i)
    f.caller("w" + std::to_string(i), "waiting", 1000000 + i);
  int flip = f.caller("flip", "waiting", 2000000);
  bool changed = state.range(0) != 0;
  acd_queue_update(f.queue);
  for (auto _ : state) {
    if (changed)
      calls.set(flip, col_ivr_state,
                calls.get(flip, col_ivr_state) == acd_waiting ? acd_connected
                                                              : acd_waiting,
                false, false);
    acd_queue_update(f.queue);
    f.bus.drain();
    f.bus.commands.clear();
  }
  acd_hooks = default_acd_entries();
  ctrl_run_mutex.unlock();
}
BENCHMARK(queue_update)->Arg(0)->Arg(1);

// One caller through the queue: start (queue entry, the first agent rung),
// the agent's 200, the caller's hang-up and its record. False when no agent
// leg was rung.
__attribute__((noinline)) bool road_once(queue_fixture& f, int n) {
  std::string id = "road" + std::to_string(n);
  int r = f.caller(id, "", now_milliseconds().value);
  calls.set(r, col_ivr_state, str(), false, false);
  acd(str(id.c_str())).start();
  int leg = calls.find(col_reference, str(id.c_str()));
  if (leg <= 0) return false;
  int agent = calls.get(leg, col_extension).to_int();
  call_event answer;
  answer.call_id = calls.get(leg, col_id);
  acd(str(id.c_str())).on_connected(answer);
  handle_hangup(str(id.c_str()));
  f.bus.clear();
  // The agent is free again at once: no recovery time between rounds.
  extensions.set(users.get(agent, col_id).to_int(), col_avail, str(), false,
                 false);
  return true;
}

void whole_road(benchmark::State& state) {
  queue_fixture& f = fixture();
  ctrl_run_mutex.lock();
  f.reset();
  f.other_calls(100);
  int n = 0;
  for (auto _ : state) {
    if (!road_once(f, n++)) {
      state.SkipWithError("no agent was rung");
      break;
    }
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(whole_road);

void statistics(benchmark::State& state) {
  queue_fixture& f = fixture();
  ctrl_run_mutex.lock();
  f.reset();
  cdr.clear();
  unsigned now = unsigned(now_seconds());
  const char* reasons[] = {"", "", "", "rw", "hw", "hr"};
  for (int i = 0; i < 100000; ++i) {
    int r = cdr.new_row(false);
    bool ours = i % 10 == 0;
    cdr.set(r, col_iu, str(ours ? f.queue : f.queue + 1, 1), false, false);
    cdr.set(r, col_ts, str(int(ours ? now - 100 : now - 200000), 1), false,
            false);
    cdr.set(r, col_tu, str(f.agents[i % agent_count], 1), false, false);
    cdr.set(r, col_cs, str(reasons[i % 6]), false, false);
    cdr.set(r, col_dw, str("12"), false, false);
    cdr.set(r, col_dt, str("95"), false, false);
  }
  for (auto _ : state) {
    std::map<str, str> v;
    acd_statistics(f.queue, v, false, false);
    benchmark::DoNotOptimize(v);
  }
  cdr.clear();
  ctrl_run_mutex.unlock();
}
BENCHMARK(statistics)->Unit(benchmark::kMillisecond);

}  // namespace

// With DERAVUD_ROADS=N the program runs exactly N roads of a caller on 100
// other calls and no benchmark: under valgrind --tool=callgrind
// --toggle-collect='*road_once*' the collected instructions divided by N
// are the instructions per caller.
int main(int argc, char** argv) {
  if (const char* roads = std::getenv("DERAVUD_ROADS")) {
    queue_fixture& f = fixture();
    ctrl_run_mutex.lock();
    f.reset();
    f.other_calls(100);
    int n = std::atoi(roads);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = road_once(f, i);
    ctrl_run_mutex.unlock();
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
