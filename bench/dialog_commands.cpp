// Costs of the dialog commands and events of the bus: ConnectCalls in the
// core with two and three legs, a burst of JitterReport through the
// application's handler (the time ctrl_run_mutex is held for it), named
// timers (churn, and the lateness of 1,000 timers on the real work queue)
// and StartDialog (per leg, and the spacing of 50 legs of one call).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bus/dialog_timer_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"
#include "callcontrol/dialog_event_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/handlers/bus_handlers.h"
#include "udp_sinks.h"

namespace {

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // The tables make their folders in the working directory: a fresh one.
  char folder[] = "/tmp/deravud-bench-XXXXXX";
  if (mkdtemp(folder) && chdir(folder) != 0) std::abort();
  start_media_bench();
  single_thread_mode = false;
}

void free_ports() {
  for (int i = 0; i < call_port_count; ++i)
    if (!call_ports[i].is_free()) call_port_free(i);
}

// soap_connect_calls over N set-up legs, the message content in hand.
void BM_connect_calls(benchmark::State& state) {
  prepare();
  srv_run_mutex.lock();
  free_ports();
  str content;
  for (int i = 0; i < state.range(0); ++i) {
    str tag(i, 1);
    int p = call_port_allocate(str("bench"), tag);
    call_ports[p].setup(str("bench#") + tag);
    content += str("<CallID>bench#") + tag + str("</CallID>");
  }
  bool flip = false;
  for (auto _ : state) {
    // Alternate with an empty bridge so that every run changes the peers.
    soap_connect_calls(flip ? content : str("<CallID>bench#0</CallID>"));
    flip = !flip;
  }
  free_ports();
  srv_run_mutex.unlock();
}
BENCHMARK(BM_connect_calls)->Arg(2)->Arg(3);

// 1,000 JitterReport contents through on_jitter_report against 500 calls
// rows, half of them secondary legs: the hold time of ctrl_run_mutex.
void BM_jitter_report_burst(benchmark::State& state) {
  prepare();
  config_tables_setup();
  ctrl_run_mutex.lock();
  for (int i = 0; i < 500; ++i) {
    int row = calls.new_row(false);
    calls.set(row, col_id, str("leg#") + str(i, 1), false, false);
    if (i % 2)
      calls.set(row, col_reference, str("leg#") + str(i - 1, 1), false, false);
  }
  std::vector<str> contents;
  for (int i = 0; i < 1000; ++i)
    contents.push_back(str("<Call-ID>leg#") + str(i % 500, 1) +
                       str("</Call-ID><Report>120/4/1/0 812</Report>"));
  ctrl_run_mutex.unlock();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ctrl_run_mutex.lock();
    for (const str& c : contents) on_jitter_report(c);
    ctrl_run_mutex.unlock();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  config_tables_clear();
}
BENCHMARK(BM_jitter_report_burst)->UseManualTime();

// SetDialogTimeout through its handler on one leg: arm a name, move it,
// cancel it, over 1,000 names (each loop turn is three operations).
void BM_timer_set_move_cancel(benchmark::State& state) {
  prepare();
  srv_run_mutex.lock();
  free_ports();
  int p = call_port_allocate(str("bench"), str("t"));
  call_ports[p].setup(str("bench#t"));
  std::vector<str> arm, move, cancel;
  for (int i = 0; i < 1000; ++i) {
    str name = str("timer") + str(i, 1);
    arm.push_back(str("<CallID>bench#t</CallID><Arg1>") + name +
                  str("</Arg1><Arg2></Arg2><Expires>60000</Expires>"));
    move.push_back(str("<CallID>bench#t</CallID><Arg1>") + name +
                   str("</Arg1><Arg2>x</Arg2><Expires>30000</Expires>"));
    cancel.push_back(str("<CallID>bench#t</CallID><Arg1>") + name +
                     str("</Arg1><Arg2></Arg2>"));
  }
  int i = 0;
  for (auto _ : state) {
    soap_set_dialog_timeout(arm[i]);
    soap_set_dialog_timeout(move[i]);
    soap_set_dialog_timeout(cancel[i]);
    i = (i + 1) % 1000;
  }
  state.SetItemsProcessed(state.iterations() * 3);
  free_ports();
  srv_run_mutex.unlock();
}
BENCHMARK(BM_timer_set_move_cancel);

// soap_start_dialog for a full-form leg, freed again in each turn (the
// port's RTP socket opens and closes are part of the figure).
void BM_start_dialog(benchmark::State& state) {
  prepare();
  srv_run_mutex.lock();
  free_ports();
  str content(
      "<CallID>bench@pbx#1</CallID><AlertInfo></AlertInfo>"
      "<URI>sip:102@127.0.0.1:5999</URI><From>&quot;A&quot; "
      "&lt;sip:101@pbx&gt;</From><To>&lt;sip:102@pbx&gt;</To>"
      "<OutboundProxy></OutboundProxy><AnalyseDTMF>false</AnalyseDTMF>"
      "<Codec>pcmu pcma</Codec><CodecLock>false</CodecLock>");
  for (auto _ : state) {
    soap_start_dialog(content);
    state.PauseTiming();
    call_port_free(call_port_find_key(str("bench@pbx#1")));
    state.ResumeTiming();
  }
  free_ports();
  srv_run_mutex.unlock();
}
BENCHMARK(BM_start_dialog);

// ---- on the real work queue -------------------------------------------------

// Serves sip_thread_queue under srv_run_mutex as the core's work-queue
// thread does, until destroyed.
class work_queue_thread {
 public:
  work_queue_thread() {
    thread_ = std::thread([this] {
      semaphore sema;
      srv_run_mutex.lock();
      while (!stop_.load()) sip_thread_queue.serve_one(srv_run_mutex, sema);
      srv_run_mutex.unlock();
    });
  }
  ~work_queue_thread() {
    stop_.store(true);
    timeout poke;
    poke.set(sip_thread_queue, rtimestamp(0), callback());
    thread_.join();
    poke.clear();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

using steady = std::chrono::steady_clock;

long long steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             steady::now().time_since_epoch())
      .count();
}

// The value of a child element in a message text, 0 when absent.
long long number_in(const std::string& text, const std::string& name) {
  size_t at = text.find("<" + name + ">");
  if (at == std::string::npos) return 0;
  return std::atoll(text.c_str() + at + name.size() + 2);
}

// 1,000 SetDialogTimeout over 10 legs, due 5 to 1,004 ms after they are
// armed, fired by the work-queue thread: how late each DialogTimoutReport
// is posted after its due time (microseconds). The reports are seen by
// polling ctrl_queue every 20 us, which adds up to that much.
void BM_dialog_timer_jitter(benchmark::State& state) {
  prepare();
  srv_run_mutex.lock();
  free_ports();
  constexpr int legs = 10, timers = 1000;
  for (int l = 0; l < legs; ++l) {
    int p = call_port_allocate(str("jitter"), str(l, 1));
    call_ports[p].setup(str("jitter#") + str(l, 1));
  }
  srv_run_mutex.unlock();
  work_queue_thread worker;
  std::vector<double> late_us;
  for (auto _ : state) {
    ctrl_queue_mutex.lock();
    ctrl_queue.clear();
    ctrl_queue_mutex.unlock();
    srv_run_mutex.lock();
    for (int i = 0; i < timers; ++i) {
      int delay_ms = 5 + i;
      long long due = steady_ns() + delay_ms * 1000000LL;
      str content = str("<CallID>jitter#") + str(i % legs, 1) +
                    str("</CallID><Arg1>j") + str(i, 1) + str("</Arg1><Arg2>") +
                    str(std::to_string(due).c_str()) + str("</Arg2><Expires>") +
                    str(delay_ms, 1) + str("</Expires>");
      soap_set_dialog_timeout(content);
    }
    srv_run_mutex.unlock();
    auto start = steady::now();
    size_t seen = 0;
    while (seen < size_t(timers) &&
           steady::now() - start < std::chrono::seconds(5)) {
      ctrl_queue_mutex.lock();
      long long now = steady_ns();
      for (; seen < ctrl_queue.size(); ++seen) {
        str& t = ctrl_queue[seen];
        std::string text(t.data(), size_t(t.length()));
        late_us.push_back(double(now - number_in(text, "Arg2")) / 1000.0);
      }
      ctrl_queue_mutex.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    state.SetIterationTime(
        std::chrono::duration<double>(steady::now() - start).count());
    if (seen < size_t(timers)) state.SkipWithError("reports missing");
  }
  std::sort(late_us.begin(), late_us.end());
  if (!late_us.empty()) {
    double sum = 0;
    for (double v : late_us) sum += v;
    state.counters["late_mean_us"] = sum / double(late_us.size());
    state.counters["late_p50_us"] = late_us[late_us.size() / 2];
    state.counters["late_p99_us"] = late_us[late_us.size() * 99 / 100];
    state.counters["late_max_us"] = late_us.back();
    state.counters["early_min_us"] = late_us.front();
  }
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
  ctrl_queue_timeout.clear();
  srv_run_mutex.lock();
  free_ports();
  srv_run_mutex.unlock();
}
BENCHMARK(BM_dialog_timer_jitter)->Iterations(3)->UseManualTime();

// When each leg's INVITE left and when the command behind them ran.
std::vector<long long> invite_times;
long long other_command_time = 0;

void timed_start_dialog(const str& content) {
  soap_start_dialog(content);
  invite_times.push_back(steady_ns());
}
void timed_other_command(const str&) { other_command_time = steady_ns(); }

soap_handler swap_route(const char* name, soap_handler handler) {
  for (soap_route& r : srv_soap_routes)
    if (std::strcmp(r.name, name) == 0) {
      soap_handler before = r.handler;
      r.handler = handler;
      return before;
    }
  return nullptr;
}

// One call ringing 50 registrations: 50 StartDialog texts posted at once,
// then one more command, drained by the work-queue thread with its 5-ms
// pause after each StartDialog. Reports the span from the first to the last
// INVITE and how long the command behind them waited (milliseconds). The
// INVITEs go to a closed loopback port; the transport is not running.
void BM_ring_fifty_registrations(benchmark::State& state) {
  prepare();
  constexpr int registrations = 50;
  soap_handler start = swap_route("StartDialog", timed_start_dialog);
  soap_handler other = swap_route("ClearDialogTimeout", timed_other_command);
  std::vector<str> texts;
  for (int i = 0; i < registrations; ++i)
    texts.push_back(soap_envelope(
        str("<qmx:StartDialog><CallID>ring@pbx#") + str(i, 1) +
        str("</CallID><AlertInfo></AlertInfo><URI>sip:102@127.0.0.1:5999;r=") +
        str(i, 1) +
        str("</URI><From>&lt;sip:101@pbx&gt;</From><To>&lt;sip:102@pbx&gt;"
            "</To><OutboundProxy></OutboundProxy><AnalyseDTMF>false"
            "</AnalyseDTMF><CodecLock>false</CodecLock></qmx:StartDialog>")));
  str trailing =
      soap_envelope(str("<qmx:ClearDialogTimeout><CallID>ring@pbx#0</CallID>"
                        "</qmx:ClearDialogTimeout>"));
  double span_ms = 0, waited_ms = 0;
  {
    work_queue_thread worker;
    for (auto _ : state) {
      srv_run_mutex.lock();
      free_ports();
      invite_times.clear();
      other_command_time = 0;
      srv_run_mutex.unlock();
      long long posted = steady_ns();
      for (const str& t : texts) post_to_pbxsrv(t);
      post_to_pbxsrv(trailing);
      while (true) {
        srv_run_mutex.lock();
        bool done = other_command_time != 0;
        srv_run_mutex.unlock();
        if (done) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      srv_run_mutex.lock();
      if (invite_times.size() != size_t(registrations))
        state.SkipWithError("legs missing");
      else
        span_ms += double(invite_times.back() - invite_times.front()) / 1e6;
      waited_ms += double(other_command_time - posted) / 1e6;
      srv_run_mutex.unlock();
      state.SetIterationTime(double(other_command_time - posted) / 1e9);
    }
  }
  state.counters["first_to_last_invite_ms"] =
      span_ms / double(state.iterations());
  state.counters["command_behind_waited_ms"] =
      waited_ms / double(state.iterations());
  swap_route("StartDialog", start);
  swap_route("ClearDialogTimeout", other);
  srv_run_mutex.lock();
  free_ports();
  srv_run_mutex.unlock();
}
BENCHMARK(BM_ring_fifty_registrations)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
