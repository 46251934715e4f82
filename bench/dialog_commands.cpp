// Costs of the dialog commands and events of the bus: ConnectCalls in the
// core with two and three legs, and a burst of JitterReport through the
// application's handler (the time ctrl_run_mutex is held for it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "bus/dialog_timer_messages.h"
#include "bus/media_path_messages.h"
#include "bus/outgoing_dialog_messages.h"
#include "callcontrol/dialog_event_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"

namespace {

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // The tables make their folders in the working directory: a fresh one.
  char folder[] = "/tmp/deravud-bench-XXXXXX";
  if (mkdtemp(folder) && chdir(folder) != 0) std::abort();
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) == 0) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
  system_ipv4 = true;
  system_ipv6 = false;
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

}  // namespace

BENCHMARK_MAIN();
