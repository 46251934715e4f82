// Every event of a mailbox call builds the object from the calls row and
// may list the messages, on the application event thread under
// ctrl_run_mutex, so every other call waits for it: the object built and
// destroyed with nothing and with one column changed on calls tables of 1,
// 256 and 512 rows; the listing and the message-waiting update of a
// mailbox of 10, 100 and 1,000 messages (one file size per row); the
// prompt lists of the owner's busiest states; a copy of a 1-minute and a
// 60-minute GSM message to one and to ten recipients; and the whole road of
// a left message (start, greeting end, recording, hang-up with its
// message-waiting update) per call.
#include "voicemail/mailbox.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "bus/queues.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "voicemail/entries.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"

namespace {

struct fixture : bench_tables {
  int owner = 0, caller = 0;
  std::vector<int> recipients;
  fixture() : bench_tables("mailbox") {
    fill_voicemail_entries();
    domain = domains.new_row(false);
    domains.set(domain, col_name, str("pbx.example.com"), true, false);
    int a = domain_alias.new_row(false);
    domain_alias.set(a, col_domain, str(domain, 1), false, false);
    domain_alias.set(a, col_name, str("pbx.example.com"), true, false);
    owner = add("202");
    caller = add("201");
    for (int i = 0; i < 10; ++i)
      recipients.push_back(add(std::to_string(300 + i).c_str()));
    extensions.set(users.get(owner, col_id).to_int(), col_name_use, str("true"),
                   true, false);
    make_parent_dirs(str("recordings/x"));
  }
  int add(const char* name) {
    int e = extensions.new_row(false);
    extensions.set(e, col_first_name, str(name), false, false);
    int u = users.new_row(false);
    users.set(u, col_type, t_extensions, false, false);
    users.set(u, col_id, str(e, 1), false, false);
    users.set(u, col_domain, str(domain, 1), false, false);
    int a = user_alias.new_row(false);
    user_alias.set(a, col_user, str(u, 1), false, false);
    user_alias.set(a, col_domain, str(domain, 1), false, false);
    user_alias.set(a, col_name, str(name), false, false);
    users.set(u, col_alias, str(a, 1), false, false);
    return u;
  }
  // Exactly n calls rows; the last one, "bench-<n>", is the mailbox call.
  str calls_of(int n, const char* state) {
    calls.clear();
    str id;
    for (int i = 1; i <= n; ++i) {
      int r = calls.new_row(false);
      id = str::format("bench-%d", i);
      calls.set(r, col_id, id, false, false);
      calls.set(r, col_type, str("mailbox"), false, false);
      calls.set(r, col_ivr_user, str(owner, 1), false, false);
      calls.set(r, col_extension, str(caller, 1), false, false);
      calls.set(r, col_from, str("<sip:201@pbx.example.com>"), false, false);
      calls.set(r, col_ivr_state, str(state), false, false);
      calls.set(r, col_lang, str("en"), false, false);
    }
    return id;
  }
  // The owner's mailbox holds exactly n messages with files.
  void messages_of(int n) {
    messages.clear();
    for (int i = 0; i < n; ++i) {
      int m = messages.new_row(false);
      str file = str::format("recordings/msg%d.wav", m);
      if (!file_exists(file)) write_file(str("RIFF bench"), file);
      messages.set(m, col_user, str(owner, 1), false, false);
      messages.set(m, col_type, str("vmail"), false, false);
      messages.set(m, col_new, str(i % 2 ? "true" : "false"), false, false);
      messages.set(m, col_from, str("<sip:201@pbx.example.com>"), false, false);
      messages.set(m, col_start, time_ms_to_text(time_ms_now()), false, false);
      messages.set(m, col_filename, file, false, false);
    }
  }
};

fixture& setup() {
  static fixture f;
  return f;
}

void BM_mailbox_object_unchanged(benchmark::State& state) {
  fixture& f = setup();
  str id = f.calls_of(int(state.range(0)), "menu");
  for (auto _ : state) {
    mailbox m(id);
    benchmark::DoNotOptimize(m.row);
  }
}
BENCHMARK(BM_mailbox_object_unchanged)->Arg(1)->Arg(256)->Arg(512);

void BM_mailbox_object_one_change(benchmark::State& state) {
  fixture& f = setup();
  str id = f.calls_of(int(state.range(0)), "menu");
  const str digits[] = {str("1"), str("2")};
  int n = 0;
  for (auto _ : state) {
    mailbox m(id);
    m.digits = digits[n++ & 1];
  }
}
BENCHMARK(BM_mailbox_object_one_change)->Arg(1)->Arg(256)->Arg(512);

void BM_mailbox_list_messages(benchmark::State& state) {
  fixture& f = setup();
  f.messages_of(int(state.range(0)));
  for (auto _ : state) {
    message_counts c;
    benchmark::DoNotOptimize(mailbox_list_messages(f.owner, c));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_mailbox_list_messages)->Arg(10)->Arg(100)->Arg(1000);

void BM_mailbox_update_mwi(benchmark::State& state) {
  fixture& f = setup();
  f.messages_of(int(state.range(0)));
  for (auto _ : state) {
    mailbox_update_mwi(f.owner);
    drop_posted();
  }
}
BENCHMARK(BM_mailbox_update_mwi)->Arg(10)->Arg(100)->Arg(1000);

void prompts_of(benchmark::State& state, const str& s) {
  fixture& f = setup();
  f.messages_of(10);
  str id = f.calls_of(1, "menu");
  mailbox m(id);
  m.message_list = str("1:1 3:2");
  m.state = s;
  for (auto _ : state) benchmark::DoNotOptimize(m.prompts());
  m.row = 0;
}
void BM_prompts_read_messages(benchmark::State& s) {
  prompts_of(s, st_read_messages);
}
void BM_prompts_next_message(benchmark::State& s) {
  prompts_of(s, st_next_message);
}
void BM_prompts_greet_list(benchmark::State& s) {
  prompts_of(s, st_greet_list);
}
void BM_prompts_menu(benchmark::State& s) { prompts_of(s, st_menu); }
BENCHMARK(BM_prompts_read_messages);
BENCHMARK(BM_prompts_next_message);
BENCHMARK(BM_prompts_greet_list);
BENCHMARK(BM_prompts_menu);

// A copy to range(1) recipients of a message of range(0) minutes of GSM
// (1,650 bytes a second): the time ctrl_run_mutex would be held.
void BM_mailbox_copy_message(benchmark::State& state) {
  fixture& f = setup();
  f.messages_of(1);
  int source = messages.first_row();
  int minutes = int(state.range(0)), count = int(state.range(1));
  write_file(str(std::string(size_t(minutes) * 60 * 1650, 'g').c_str(),
                 minutes * 60 * 1650),
             messages.get(source, col_filename));
  // An agent group of the recipients gives ten at once.
  str agents;
  for (int i = 0; i < count; ++i) {
    if (i) agents += " ";
    agents += str(300 + i, 1);
  }
  int group = acds.new_row(false);
  acds.set(group, col_agents, agents, false, false);
  int account = users.new_row(false);
  users.set(account, col_type, t_acds, false, false);
  users.set(account, col_id, str(group, 1), false, false);
  users.set(account, col_domain, str(f.domain, 1), false, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        mailbox_copy_message(account, f.owner, source, str("400")));
    state.PauseTiming();
    for (int m : messages.select(col_type, str("vmail"), table::all, 0, false))
      if (m != source) {
        remove_file(messages.get(m, col_filename), true);
        messages.delete_row(m);
      }
    drop_posted();
    state.ResumeTiming();
  }
  users.delete_row(account);
  acds.delete_row(group);
  state.SetBytesProcessed(state.iterations() * count * minutes * 60 * 1650);
}
BENCHMARK(BM_mailbox_copy_message)
    ->Args({1, 1})
    ->Args({1, 10})
    ->Args({60, 1})
    ->Args({60, 10})
    ->Unit(benchmark::kMicrosecond);

// A caller's whole road: start (greeting), end of the greeting (recording
// starts), the hang-up 3 s later (kept and announced).
void BM_leave_message_road(benchmark::State& state) {
  fixture& f = setup();
  f.messages_of(0);
  for (auto _ : state) {
    str id = f.calls_of(1, "");
    { mailbox(id).start(false); }
    { mailbox(id).on_media_end(); }
    int m = messages.first_row();
    time_ms start = time_ms_now();
    start.value -= 3000;
    messages.set(m, col_start, time_ms_to_text(start), false, false);
    { mailbox(id).on_hangup(); }
    state.PauseTiming();
    messages.clear();
    drop_posted();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_leave_message_road)->Unit(benchmark::kMicrosecond);
// A fixed loop of the same road, for an instruction count under callgrind
// (--toggle-collect on this function, divided by 200).
BENCHMARK(BM_leave_message_road)
    ->Name("BM_leave_message_road_fixed")
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
