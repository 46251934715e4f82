// Bus: envelope build, parse and dispatch cost by message size; the
// builders of the messages of an incoming call, one per turn, posted and
// popped again; two-thread throughput and post-to-handler latency through
// the real queue, drain job and timer queue of the core; the digest check
// and nonce-set trimming.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bus/call_state_messages.h"
#include "bus/dialog_event_messages.h"
#include "bus/dialog_policy_messages.h"
#include "bus/dispatch.h"
#include "bus/envelope.h"
#include "bus/message_reader.h"
#include "bus/outgoing_dialog_messages.h"
#include "bus/queues.h"
#include "bus/registration_messages.h"
#include "foundation/hash.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "foundation/xml.h"
#include "registrar/digest.h"

namespace {

soap_handler original(const char* name) {
  for (soap_route& r : srv_soap_routes)
    if (str(r.name) == name) return r.handler;
  return nullptr;
}

void set_route(const char* name, soap_handler h) {
  for (soap_route& r : srv_soap_routes)
    if (str(r.name) == name) r.handler = h;
}

int64_t bytes_read;

// Reads every child as a real handler does.
void reading_handler(const str& content) {
  soap_reader r(content);
  bytes_read += r.text("CallID").length() + r.text("Prompts").length() +
                r.number("Code", 0);
}

// A SetDialogState whose prompt list pads it to about n bytes.
str message_of_size(int n) {
  str element(
      "<qmx:SetDialogState><CallID>abc@10.0.0.5#12345</CallID><Code>180</"
      "Code><Reason>Ringing</Reason><Prompts>");
  int pad = std::max(0, n - element.length() - 40);
  element += xml_escape(str('a', pad));
  element += "</Prompts></qmx:SetDialogState>";
  return element;
}

void BM_envelope_build_parse_dispatch(benchmark::State& state) {
  soap_handler saved = original("SetDialogState");
  set_route("SetDialogState", reading_handler);
  str element = message_of_size(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    str text = soap_envelope(element);
    benchmark::DoNotOptimize(srv_soap_dispatch(text));
  }
  set_route("SetDialogState", saved);
  state.SetBytesProcessed(state.iterations() * element.length());
}
BENCHMARK(BM_envelope_build_parse_dispatch)->Arg(200)->Arg(2000)->Arg(20000);

// Takes back what the builders posted, so that the queues stay short.
void drop_posted() {
  srv_queue_mutex.lock();
  srv_queue.clear();
  srv_queue_mutex.unlock();
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
}

// The builders of one incoming call and its outgoing leg, both halves, with
// texts that need escaping: the cost per message built and posted.
void BM_builders(benchmark::State& state) {
  const str key("a84b4c76e66710@192.0.2.4#1234");
  const str from("\"Alice\" <sip:101@pbx.example.com>;tag=1928301774");
  const str to("<sip:102@pbx.example.com>");
  const str uri("sip:102@pbx.example.com");
  const str transport("udp:192.0.2.4:5060");
  const str empty;
  int64_t built = 0;
  for (auto _ : state) {
    soap_get_dialog_policy(key, transport, from, to, empty);
    soap_get_dialog_state(key, from, to, uri, empty, empty, 0, empty, empty,
                          false, transport);
    send_set_dialog_policy(true, false, key, empty, str::null, from, empty,
                           empty);
    send_set_codecs(key, uri, false);
    send_set_dialog_state(key, uri, true, false, empty, true, 183, from, empty);
    soap_dialog_response(key, 180, from, 1, uri, to, empty, true);
    send_start_dialog(key, uri, from, to, empty, empty, empty, false, empty,
                      empty, empty, empty, empty, false, empty, empty, empty,
                      false, uri, false, true);
    soap_register_request(transport, from, to, key, 2, uri, to, empty, empty,
                          empty, empty, from, empty, empty);
    soap_jitter_report(key, from);
    soap_dialog_hangup(key, uri);
    built += 10;
    drop_posted();
  }
  srv_queue_timeout.clear();
  ctrl_queue_timeout.clear();
  state.SetItemsProcessed(built);
}
BENCHMARK(BM_builders);

// Post-to-handler latency: each message carries the time it was posted.
std::vector<int64_t> latencies;
std::atomic<int64_t> handled{0};

constexpr int64_t stamp_mask = 0x7fffffff;

// Microseconds of the monotonic clock, cut to 31 bits to fit the int that
// the message carries.
int64_t stamp_us() { return (rtimestamp::now().value / 1000) & stamp_mask; }

void timing_handler(const str& content) {
  int64_t delta = stamp_us() - soap_reader(content).text("T").to_int();
  if (delta < 0) delta += stamp_mask + 1;
  latencies.push_back(delta);
  handled.fetch_add(1, std::memory_order_release);
}

void BM_bus_two_threads(benchmark::State& state) {
  single_thread_mode = false;
  soap_handler saved = original("SetCodecs");
  set_route("SetCodecs", timing_handler);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    semaphore sema;
    srv_run_mutex.lock();
    while (!stop.load()) sip_thread_queue.serve_one(srv_run_mutex, sema);
    srv_run_mutex.unlock();
  });
  const int batch = static_cast<int>(state.range(0));
  int64_t total = 0;
  latencies.clear();
  latencies.reserve(1 << 20);
  for (auto _ : state) {
    int64_t target = handled.load() + batch;
    for (int i = 0; i < batch; ++i) {
      send_to_srv(str::format("<qmx:SetCodecs><T>%d</T></qmx:SetCodecs>",
                              static_cast<int>(stamp_us())));
    }
    while (handled.load(std::memory_order_acquire) < target)
      std::this_thread::yield();
    total += batch;
  }
  stop.store(true);
  timeout poke;
  poke.set(sip_thread_queue, rtimestamp(0), callback());
  worker.join();
  poke.clear();
  set_route("SetCodecs", saved);
  std::vector<int64_t> l = latencies;
  std::sort(l.begin(), l.end());
  if (!l.empty()) {
    state.counters["p50_us"] = static_cast<double>(l[l.size() / 2]);
    state.counters["p99_us"] = static_cast<double>(l[l.size() * 99 / 100]);
  }
  state.counters["msgs_per_s"] = benchmark::Counter(
      static_cast<double>(total), benchmark::Counter::kIsRate);
  single_thread_mode = true;
}
BENCHMARK(BM_bus_two_threads)->Arg(1)->Arg(100)->UseRealTime();

void BM_check_authorization(benchmark::State& state) {
  str nonce = make_nonce();
  str response = http_digest_response(nonce, "101", "pbx.local", "secret",
                                      "REGISTER", "sip:pbx.local", "", "", "");
  str header = str("Digest username=\"101\",realm=\"pbx.local\",nonce=\"") +
               nonce + "\",uri=\"sip:pbx.local\",response=\"" + response +
               "\",algorithm=MD5";
  nonce_set nonces;
  for (auto _ : state) {
    nonces[nonce] = rtimestamp::now();
    digest_check check;
    benchmark::DoNotOptimize(
        check_authorization(header, "REGISTER", "sip:pbx.local", "pbx.local",
                            "101", "secret", nonces, check));
  }
}
BENCHMARK(BM_check_authorization);

// A challenge against a full set: one trim, one getrandom nonce, one insert.
void BM_challenge_full_nonce_set(benchmark::State& state) {
  sip_packet request;
  request.parse(
      "REGISTER sip:pbx.local SIP/2.0\r\nVia: SIP/2.0/UDP "
      "10.0.0.5:5060;branch=z9hG4bK1\r\nFrom: <sip:101@pbx.local>;tag=1\r\nTo: "
      "<sip:101@pbx.local>\r\nCall-ID: b\r\nCSeq: 1 REGISTER\r\n"
      "Content-Length: 0\r\n\r\n");
  digest_credentials creds;
  creds.realm = "pbx.local";
  creds.username = "101";
  creds.password = "secret";
  for (int i = 0; i <= nonce_set_limit; ++i)
    creds.nonces[make_nonce()] = rtimestamp::now();
  for (auto _ : state) {
    sip_packet answer;
    benchmark::DoNotOptimize(digest_refusal(request, creds.nonces, creds.realm,
                                            creds.username, creds.password,
                                            answer));
  }
}
BENCHMARK(BM_challenge_full_nonce_set);

}  // namespace

BENCHMARK_MAIN();
