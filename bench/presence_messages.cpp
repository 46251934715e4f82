// Presence and instant messages: an accepted PUBLISH through the core, the
// bus and the application (its extensions row saved once) to its watchers
// (0, 10 and 100), an instant message to an account with 1, 5 and 20
// registrations on both halves, the time Reset holds the core with 512
// legs, 10,000 bindings, 100 trunks and 10,000 publications, and the
// publications map at 10,000 keys (lookup cost, bytes per entry).
#include "callcontrol/presence_messages.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bus/dispatch.h"
#include "bus/in_dialog_messages.h"
#include "bus/queues.h"
#include "callcontrol/instant_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_registry.h"
#include "media/handlers/bus_handlers.h"
#include "provisioning/entries.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"
#include "registrar/publish.h"
#include "registrar/trunk.h"
#include "transport/dispatch_hooks.h"
#include "udp_sinks.h"
#include "voicemail/entries.h"

namespace {

int packets = 0;
void count_packet(sip_packet&) { ++packets; }

struct fixture {
  int dom = 0, publisher = 0, receiver = 0;
  fixture() {
    char t[] = "/tmp/bench_presence_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    log_up = false;
    settings_assign_defaults();
    config_tables_setup();
    fill_phone_entries();
    fill_voicemail_entries();
    set_presence_handlers();
    registrar_set_bus_handlers();
    dispatch_hooks.send_packet = count_packet;
    dom = domains.new_row(false);
    domains.set(dom, col_name, str("h"), false, false);
    int da = domain_alias.new_row(false);
    domain_alias.set(da, col_domain, str(dom, 1), false, false);
    domain_alias.set(da, col_name, str("h"), false, false);
    publisher = extension("201");
    receiver = extension("202");
  }
  int extension(const char* name) {
    int e = extensions.new_row(false);
    int u = users.new_row(false);
    int al = user_alias.new_row(false);
    users.set(u, col_type, t_extensions, false, false);
    users.set(u, col_id, str(e, 1), false, false);
    users.set(u, col_alias, str(al, 1), false, false);
    users.set(u, col_domain, str(dom, 1), false, false);
    user_alias.set(al, col_user, str(u, 1), false, false);
    user_alias.set(al, col_domain, str(dom, 1), false, false);
    user_alias.set(al, col_name, str(name), false, false);
    users.save_row(u, false);
    return u;
  }
  // n registrations rows of the account for the event, and their bindings.
  void registrations_of(int account, const char* event, int n) {
    registrations.clear();
    reg_ins.clear();
    for (int i = 0; i < n; ++i) {
      str id = str::format("r%d@h", i);
      int r = registrations.new_row(false);
      registrations.set(r, col_callid, id, false, false);
      registrations.set(r, col_tuser, str(account, 1), false, false);
      registrations.set(r, col_fuser, str(account, 1), false, false);
      registrations.set(r, col_event, str(event), false, false);
      registrations.set(r, col_contact, str("sip:w@10.0.0.9"), false, false);
      reg_in& b = reg_ins[id];
      b.call_id = id;
      b.event = event;
      b.from = name_addr(str("<sip:203@h>;tag=a"));
      b.to = name_addr(str("<sip:201@h>;tag=b"));
      b.route_set = {name_addr(str("<sip:w@10.0.0.9:5060>"))};
      b.transport = 1;
    }
  }
};

fixture& the_fixture() {
  static fixture f;
  return f;
}

// Dispatches every text of one queue with its half's dispatcher.
void drain_ctrl() {
  while (!ctrl_queue.empty()) {
    str t = ctrl_queue.front();
    ctrl_queue.pop_front();
    ctrl_soap_dispatch(t);
  }
  ctrl_queue_timeout.clear();
}
void drain_srv() {
  while (!srv_queue.empty()) {
    str t = srv_queue.front();
    srv_queue.pop_front();
    srv_soap_dispatch(t);
  }
  srv_queue_timeout.clear();
}

sip_packet publish_request(const str& etag, int n) {
  std::string body =
      "<presence><tuple id=\"t\"><status><basic>open</basic></status><note>" +
      std::to_string(n) + "</note></tuple></presence>";
  std::string text =
      "PUBLISH sip:201@h SIP/2.0\r\nVia: SIP/2.0/UDP "
      "10.0.0.5:5060;branch=z1\r\n"
      "From: <sip:201@h>;tag=f\r\nTo: <sip:201@h>;tag=t\r\nCall-ID: p\r\n"
      "CSeq: 1 PUBLISH\r\nEvent: presence\r\nExpires: 60\r\n";
  if (!etag.empty())
    text += "SIP-If-Match: " + std::string(etag.data(), etag.length()) + "\r\n";
  text += "Content-Type: application/pidf+xml\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body;
  sip_packet p;
  p.parse(str(text.c_str()));
  p.authenticated = true;  // the digest test has its own benchmark
  p.source.address = ip_from_text("10.0.0.5");
  p.source.port = 5060;
  p.transport = 1;
  return p;
}

void BM_publish_to_watchers(benchmark::State& state) {
  fixture& f = the_fixture();
  f.registrations_of(f.publisher, "presence", static_cast<int>(state.range(0)));
  publishers.clear();
  srv_run_mutex.lock();
  sip_packet first = publish_request(str(), 0);
  handle_publish(first);
  publisher_set_password(str("201@h"), str("201"), str());
  srv_run_mutex.unlock();
  str etag = publishers.begin()->second.etag;
  ctrl_queue.clear();
  int n = 0;
  packets = 0;
  for (auto _ : state) {
    sip_packet p = publish_request(etag, ++n);
    srv_run_mutex.lock();
    handle_publish(p);
    srv_run_mutex.unlock();
    ctrl_run_mutex.lock();
    drain_ctrl();
    ctrl_run_mutex.unlock();
    srv_run_mutex.lock();
    drain_srv();
    srv_run_mutex.unlock();
  }
  state.counters["notifies_per_publish"] =
      double(packets) / double(state.iterations()) - 1;  // less the 200
  publishers.clear();
}
BENCHMARK(BM_publish_to_watchers)->Arg(0)->Arg(10)->Arg(100);

void BM_instant_message(benchmark::State& state) {
  fixture& f = the_fixture();
  f.registrations_of(f.receiver, "", static_cast<int>(state.range(0)));
  str body("lunch at one?");
  str type("text/plain");
  str subject("hi");
  packets = 0;
  for (auto _ : state) {
    ctrl_run_mutex.lock();
    send_instant_message(f.publisher, f.receiver, body, type, subject);
    ctrl_run_mutex.unlock();
    srv_run_mutex.lock();
    drain_srv();
    srv_run_mutex.unlock();
  }
  state.counters["messages_per_call"] =
      double(packets) / double(state.iterations());
}
BENCHMARK(BM_instant_message)->Arg(1)->Arg(5)->Arg(20);

// The time Reset holds srv_run_mutex (its set-up is not counted): 512
// allocated call ports (no dialog yet), 10,000 bindings and publications,
// 100 trunks.
void BM_reset(benchmark::State& state) {
  raise_open_file_limit();
  codec_registry_init();
  int legs = 0;
  ip_port source;
  source.address = ip_from_text("10.0.0.5");
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 10000; ++i) {
      str id = str::format("%d@10.0.0.5", i);
      source.port = 1024 + i;
      reg_in& b = reg_ins[id];
      b.call_id = id;
      b.transport = 1;
      b.source = source;
      b.set_removal(rtimestamp::from_s(3600));
      ipadr2regs.emplace(str::format("udp:10.0.0.5:%d", 1024 + i), id);
      index_binding(b, true);
      publisher& p = publishers[id];
      p.key = id;
      p.set_expiry(60);
    }
    for (int i = 0; i < 100; ++i) srvtrunks[str(i + 1, 1)].name = str(i + 1, 1);
    srv_run_mutex.lock();
    for (int i = 0; i < call_port_count; ++i) {
      int index = call_port_allocate_key(str::format("leg%d@b#t", i));
      if (index < 0) break;
      call_port_proven(call_ports[index]);
    }
    legs = call_port_index_size();
    state.ResumeTiming();
    soap_reset();
    state.PauseTiming();
    srv_run_mutex.unlock();
    ctrl_queue.clear();
    state.ResumeTiming();
  }
  state.counters["legs"] = legs;
}
BENCHMARK(BM_reset)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_publishers_lookup(benchmark::State& state) {
  publishers.clear();
  for (int i = 0; i < 10000; ++i) {
    str key = str::format("%d@pbx.example", 10000 + i);
    publisher& p = publishers[key];
    p.key = key;
    p.etag = "abcdef";
    p.user = str(10000 + i, 1);
    p.domain = "pbx.example";
  }
  int i = 0;
  for (auto _ : state) {
    str key = str::format("%d@pbx.example", 10000 + (i++ % 10000));
    benchmark::DoNotOptimize(publishers.find(key));
  }
  // The entry itself and its map node; the texts share blocks of their own.
  state.counters["bytes_per_entry"] =
      double(sizeof(std::pair<const str, publisher>) + 4 * sizeof(void*));
  publishers.clear();
}
BENCHMARK(BM_publishers_lookup)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
