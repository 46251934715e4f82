// Bus side of an incoming call: the five messages up to the first answer
// (GetDialogPolicy, SetDialogPolicy, GetDialogState, SetCodecs,
// SetDialogState) built, queued, drained, parsed and handled on a real call
// port, with the allocator lock counted; and the prompt-path rule over a
// loaded calls table.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/call_state_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dispatch.h"
#include "bus/message_reader.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/playback_messages.h"
#include "bus/queues.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "foundation/str_storage.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"

// Counts the acquisitions of the string allocator's locks (ring locks and
// the pool lock).
std::atomic<int64_t> str_locks{0};
extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  using lock_fn = int (*)(pthread_mutex_t*);
  static lock_fn real =
      reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (is_block_lock(m)) str_locks.fetch_add(1, std::memory_order_relaxed);
  return real(m);
}
// The system's mutex tries first and waits only when that fails.
extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
  using lock_fn = int (*)(pthread_mutex_t*);
  static lock_fn real =
      reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  int rc = real(m);
  if (rc == 0 && is_block_lock(m))
    str_locks.fetch_add(1, std::memory_order_relaxed);
  return rc;
}

namespace {

// A temporary working directory holding the schema's tables.
struct work_dir {
  std::string path, old;
  work_dir() {
    char t[] = "/tmp/bench_incoming_XXXXXX";
    path = mkdtemp(t);
    char buf[4096];
    old = getcwd(buf, sizeof buf);
    if (chdir(path.c_str()) != 0) std::abort();
    config_tables_setup();
    settings_assign_defaults();
  }
  ~work_dir() {
    config_tables_clear();
    if (chdir(old.c_str()) != 0) std::abort();
    std::system(("rm -rf " + path).c_str());
  }
};

constexpr int domain_rows = 100;
constexpr int call_rows = 500;

str leg_key(int i) {
  return str("a84b4c76e66710-") + str(i, 0) + str("@192.0.2.4#") +
         str(1000 + i, 0);
}

// 100 domains with tone languages, 500 calls spread over them, every
// second one with its own language.
void fill_tables() {
  for (int d = 0; d < domain_rows; ++d) {
    int row = domains.new_row(false);
    domains.set(row, col_name, str("d") + str(d, 0) + str(".example"), false,
                false);
    domains.set(row, col_lang_tones, d % 2 ? str("us") : str("de"), false,
                false);
  }
  for (int i = 0; i < call_rows; ++i) {
    int row = calls.new_row(false);
    calls.set(row, col_id, leg_key(i), false, false);
    calls.set(row, col_domain, str(1 + i % domain_rows, 0), false, false);
    if (i % 2) calls.set(row, col_lang, str("fr"), false, false);
  }
}

// The row language as call control's rule begins.
str row_language(int row) {
  str lang = calls.get(row, col_lang);
  return lang.empty() ? str("en") : lang;
}

void BM_audio_file_path_five_words(benchmark::State& state) {
  work_dir w;
  fill_tables();
  call_language_lookup saved = audio_call_language;
  audio_call_language = row_language;
  str list(
      "$a/bi_greeting.wav $t/ringback.wav $a/bi_0.wav $m/dingdong.wav "
      "recordings/name41.wav");
  std::vector<str> keys;
  for (int k = 0; k < call_rows; ++k) keys.push_back(leg_key(k));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio_file_path(keys[i], list));
    i = (i + 37) % call_rows;
  }
  audio_call_language = saved;
}
BENCHMARK(BM_audio_file_path_five_words);

// Call control's side as the bench plays it: each question read into its
// record and answered with the builders call control uses.
void answer_policy(const str& content) {
  soap_reader r(content);
  str key = r.text("Call-ID");
  str from = r.text("From");
  benchmark::DoNotOptimize(r.text("Transport"));
  send_set_dialog_policy(true, false, key, str(), str("pbx.example.com"),
                         str("41"), str(), str());
  benchmark::DoNotOptimize(from);
}

void answer_new_call(const str& content) {
  soap_reader r(content);
  str key = r.text("Call-ID");
  benchmark::DoNotOptimize(r.text("URI"));
  benchmark::DoNotOptimize(r.text("From"));
  benchmark::DoNotOptimize(r.text("To"));
  send_set_codecs(key, str("pcmu pcma"), false);
  send_set_dialog_state(key, str("$t/ringback.wav"), true, false, str(), true,
                        183, str("Ringing"), str());
}

void BM_incoming_call_bus_round(benchmark::State& state) {
  work_dir w;
  codec_registry_init();
  single_thread_mode = false;
  soap_route saved[ctrl_soap_route_count];
  std::copy(ctrl_soap_routes, ctrl_soap_routes + ctrl_soap_route_count, saved);
  set_ctrl_soap_handler(str("GetDialogPolicy"), answer_policy);
  set_ctrl_soap_handler(str("GetDialogState"), answer_new_call);
  srv_run_mutex.lock();
  ctrl_run_mutex.lock();
  str call_id("a84b4c76e66710@192.0.2.4");
  str tag("1928301774");
  str key = call_id + str("#") + tag;
  int i = call_port_allocate(call_id, tag);
  call_port& port = call_ports[i];
  port.setup(key);
  port.incoming = true;
  // A dialog that has rung already: the handlers do their field work and
  // the leg sends nothing.
  port.route_sets[str("caller")] = route_set();
  port.state_code = 183;
  str from("\"Alice\" <sip:41@pbx.example.com>;tag=caller");
  str to("<sip:42@pbx.example.com>");
  str uri("sip:42@pbx.example.com");
  str transport("udp:192.0.2.4:5060");
  int64_t locks_before = str_locks.load();
  for (auto _ : state) {
    soap_get_dialog_policy(key, transport, from, to, str());
    deravud_soap();
    pbxsrv_soap();
    soap_get_dialog_state(key, from, to, uri, str(), str(), 0, str(), str(),
                          false, transport);
    deravud_soap();
    pbxsrv_soap();
  }
  state.counters["allocator_locks_per_call"] = benchmark::Counter(
      double(str_locks.load() - locks_before) / double(state.iterations()));
  call_port_free(i);
  ctrl_run_mutex.unlock();
  srv_run_mutex.unlock();
  srv_queue_timeout.clear();
  ctrl_queue_timeout.clear();
  std::copy(saved, saved + ctrl_soap_route_count, ctrl_soap_routes);
}
BENCHMARK(BM_incoming_call_bus_round);

}  // namespace

BENCHMARK_MAIN();
