// The conference service's table work per event: the member count and one
// member's hang-up in a room of 100 members beside 400 other calls, and the
// member list e-mail of 100 members (its template expansion and sending
// replaced by plain functions, so that the composition is measured).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "bus/queues.h"
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/timezone.h"
#include "services/conference.h"

namespace {

// Row numbers in the users table, filled in by prepare; the benchmarks read them only after
// calling it.
int room = 0, chair_account = 0;
const int members = 100;

// Nothing drains the bus here, so without this the queue would grow with every hang-up. The queue
// has its own mutex, taken here while the caller already holds ctrl_run_mutex.
void drop_bus() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
}

// Builds the tables once per process. A second pass would add another room and 500 more call rows
// with the same ids, so the static flag matters for the results, not just for speed.
void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/deravud_bench_XXXXXX";
  // The process stays in the new directory, so files written under relative paths land there and
  // not where the benchmark was started.
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
  settings_assign_defaults();
  config_tables_setup();
  timezones_parse(str("<timezones></timezones>"));
  set_log_level(0);
  int domain = domains.new_row(false);
  domains.set(domain, col_name, str("d1.example"), false, false);
  // An account is two rows: the conferences row holds the room itself, and the users row points to
  // it with its type and the row number as text. The chair's account below is tied to its
  // extensions row in the same way.
  int room_row = conferences.new_row(false);
  room = users.new_row(false);
  users.set(room, col_type, t_conferences, false, false);
  users.set(room, col_domain, str(domain, 1), false, false);
  users.set(room, col_id, str(room_row, 1), false, false);
  chair_account = users.new_row(false);
  users.set(chair_account, col_type, t_extensions, false, false);
  users.set(chair_account, col_domain, str(domain, 1), false, false);
  int ext = extensions.new_row(false);
  extensions.set(ext, col_email_address, str("chair@example.com"), false,
                 false);
  users.set(chair_account, col_id, str(ext, 1), false, false);
  // A minus sign and the room's users row: row 2 would give "-2". Each member row carries this
  // text, and bm_status_email builds the same one for its call.
  str dest = str("-") + str(room, 1);
  for (int i = 0; i < members + 400; ++i) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str::format("m%d@h#1", i), false, false);
    // Rows 100 to 499 get only an id and another type, and none of the room's fields, so they are
    // in the table without belonging to the room.
    if (i >= members) {
      calls.set(r, col_type, str("attendant"), false, false);
      continue;
    }
    calls.set(r, col_type, c_type_conference, false, false);
    calls.set(r, col_ivr_user, str(room, 1), false, false);
    calls.set(r, col_ivr_var4, dest, false, false);
    calls.set(r, col_ivr_state, conference_joined, false, false);
    calls.set(r, col_ivr_var5, str("1704465000.5"), false, false);
    // Members run from 0 to 99, so the callers are 300 to 399, each a different entry for the
    // member list.
    calls.set(r, col_from, str::format("<sip:%d@d1.example>;tag=1", 300 + i),
              false, false);
  }
  // The template's name serves as its text, so no template has to be looked up.
  voicemail_calls.get_email_template = [](int, const str& name) {
    return name;
  };
  voicemail_calls.expand_email_template =
      [](const str& text, std::map<str, str>& v, const str&) {
        return text + v[str("participants")];
      };
  voicemail_calls.html_title = [](const str&) { return str("Members"); };
  voicemail_calls.send_email_to_account = [](int, const str&, const str&,
                                             const str&, const str& body) {
    benchmark::DoNotOptimize(body.length());
    return true;
  };
}

// The conference object is made anew each round, so its construction from the call key counts as
// well. The key m7@h#1 is among the first 100 rows, hence a member.
void bm_member_count(benchmark::State& state) {
  prepare();
  // Taken once around the whole loop, after prepare, so locking adds nothing to the time per
  // round.
  ctrl_run_mutex.lock();
  for (auto _ : state) {
    conference c(str("m7@h#1"));
    benchmark::DoNotOptimize(c.member_count());
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(bm_member_count);

// One member's hang-up: its object, the count, the leave announcement and
// the statistics state (the row stays for the next round).
void bm_member_hangup(benchmark::State& state) {
  // The emptying of the bus queue is inside the timed loop and so is a small part of the result.
  prepare();
  ctrl_run_mutex.lock();
  for (auto _ : state) {
    conference(str("m7@h#1")).on_hangup();
    drop_bus();
  }
  ctrl_run_mutex.unlock();
}
BENCHMARK(bm_member_hangup);

// The recipient is the chair's account, whose extension row was given an e-mail address in
// prepare. Each round composes the message from the table again, as nothing is kept here between
// rounds.
void bm_status_email(benchmark::State& state) {
  prepare();
  ctrl_run_mutex.lock();
  str dest = str("-") + str(room, 1);
  for (auto _ : state)
    send_conference_status_email(chair_account, str(room, 1), dest);
  ctrl_run_mutex.unlock();
}
BENCHMARK(bm_status_email);

}  // namespace

BENCHMARK_MAIN();
