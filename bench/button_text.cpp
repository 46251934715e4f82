// Button texts: the text of a "long" button watching an extension with 5
// calls (each a primary and a leg of the watched extension), and one
// send_button_state of a shared profile used by 100 extensions, each with
// a phone that asks for buttons (one MESSAGE per phone into the core's
// queue, emptied unread). Counter: ns per text or per sending.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_tables.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "provisioning/button_states.h"
#include "provisioning/entries.h"

namespace {

// Adds to the empty tables one watched extension with its calls, the button that watches it, and
// as many phones on the button's profile as asked for.
struct buttons_fixture : bench_tables {
  int watched = 0, profile = 0, button = 0;
  explicit buttons_fixture(int users_of_profile) : bench_tables("buttons") {
    fill_phone_entries();
    // Must come before the first add_account, which writes this member into the users and alias
    // rows; until then it is 0.
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("localhost"), false, false);
    domains.set(domain, col_code_connect, str("*8"), false, false);
    int ext = extensions.new_row(false);
    extensions.set(ext, col_vm_indicator, str("2/3 (1/0)"), false, false);
    extensions.set(ext, col_cfb, str("555"), false, false);
    // This is the users row, not the extensions row: the users row points to ext through its id,
    // and the button and the call legs below refer to the users row.
    watched = add_account(t_extensions, "202", ext);
    profile = button_lists.new_row(false);
    button_lists.set(profile, col_domain, str(domain, 1), false, false);
    button = buttons.new_row(false);
    buttons.set(button, col_profile, str(profile, 1), false, false);
    buttons.set(button, col_number, str("1"), false, false);
    buttons.set(button, col_type, str("long"), false, false);
    buttons.set(button, col_user, str(watched, 1), false, false);
    // Each round makes a pair: "call-0" is the primary, and "call-0-b" names it in its reference
    // column and the watched account in its extension column.
    for (int i = 0; i < 5; ++i) {
      std::string id = "call-" + std::to_string(i);
      int p = calls.new_row(false);
      calls.set(p, col_id, str(id.c_str()), false, false);
      calls.set(p, col_from, str("<sip:201@localhost>;tag=1"), false, false);
      calls.set(p, col_to, str("<sip:202@localhost>"), false, false);
      // Only the first call is alerting; the other four are connected, so the text has to cover
      // both states.
      calls.set(p, col_state, i ? c_connected : c_alerting, false, false);
      int leg = calls.new_row(false);
      calls.set(leg, col_id, str((id + "-b").c_str()), false, false);
      calls.set(leg, col_reference, str(id.c_str()), false, false);
      calls.set(leg, col_extension, str(watched, 1), false, false);
    }
    // One phone takes three linked rows: an extension that carries the profile, an account named
    // 1000, 1001 and so on, which cannot clash with 202, and a registration of that account with
    // buttons switched on.
    for (int i = 0; i < users_of_profile; ++i) {
      int e = extensions.new_row(false);
      extensions.set(e, col_profile, str(profile, 1), false, false);
      int u = add_account(t_extensions, std::to_string(1000 + i), e);
      int r = registrations.new_row(false);
      registrations.set(r, col_callid,
                        str(("reg-" + std::to_string(i)).c_str()), false,
                        false);
      registrations.set(r, col_tuser, str(u, 1), false, false);
      registrations.set(r, col_buttons, str::t, false, false);
    }
    // Held from the end of the set-up through the whole measurement. The destructor releases it
    // before the base class clears the tables.
    ctrl_run_mutex.lock();
  }
  ~buttons_fixture() { ctrl_run_mutex.unlock(); }
};

// No phones are needed for the text alone, so the profile gets no users. The set-up lies outside
// the timed loop.
void long_button_text(benchmark::State& state) {
  buttons_fixture f(0);
  for (auto _ : state) benchmark::DoNotOptimize(button_state_text(f.button, 0));
  // The rate is iterations per elapsed second and the inversion makes it time per text: 1000 texts
  // in 2 ms give 2 microseconds.
  state.counters["ns_per_text"] = benchmark::Counter(
      double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(long_button_text);

void shared_profile_sending(benchmark::State& state) {
  buttons_fixture f(100);
  for (auto _ : state) {
    send_button_state(f.button, false);
    // Inside the timed loop, so its cost is part of the figure; without it the core's queue would
    // grow with every sending.
    drop_posted();
  }
  state.counters["ns_per_sending"] = benchmark::Counter(
      double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(shared_profile_sending);

}  // namespace

BENCHMARK_MAIN();
