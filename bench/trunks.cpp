// The trunks' hot paths on the core's work thread: find_trunk for every new
// INVITE (1, 10 and 100 trunks, each with 4 trusted addresses and 8 domain
// names; a request matched by its line id against one that needs the whole
// scan), a REGISTER built and handed to a capturing send, and a 200 to it
// with 1 and with 20 Contacts taken by the trunk.
#include <benchmark/benchmark.h>

#include <set>
#include <string>

#include "bus/queues.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "registrar/trunk.h"
#include "registrar/trunk_cycle.h"
#include "registrar/trunk_handlers.h"
#include "registrar/trunk_identify.h"
#include "registrar/trunk_stun.h"
#include "sip/sip_packet.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch_hooks.h"

namespace {

sip_packet captured;
void capture(sip_packet& p) { captured = p; }
bool no_send(const str&, const ip_port&, const str&) { return true; }
bool no_lookup(const str&, int, str&) { return false; }
str same(const str& n) { return n; }
void no_request(const str&, int, const callback&) {}
str socket_for(const ip_port&) { return str("udp:192.0.2.10:5060"); }

void set_up(int trunks) {
  log_up = false;
  dispatch_hooks.send_packet = capture;
  trunk_network =
      trunk_network_links{no_lookup, same, no_request, no_send, socket_for};
  set_trunk_line_key_path(str("/tmp/bench_trunks.key"));
  trunks_clear();
  dialog_cseqs.clear();
  for (int i = 1; i <= trunks; ++i) {
    std::string content = "<Name>" + std::to_string(i) + "</Name><Account>acc" +
                          std::to_string(i) +
                          "</Account><Registrar>r.example</Registrar>"
                          "<Domains>";
    for (int d = 0; d < 8; ++d)
      content += "d" + std::to_string(d) + ".t" + std::to_string(i) + " ";
    content += "</Domains>";
    soap_setup_trunk(str(content.c_str()));
    trunk& t = *find_srv_trunk(str(i, 1));
    std::set<str> trusted;
    for (int a = 0; a < 4; ++a)
      trusted.insert(str::format("udp:203.0.%d.%d:5060", i % 250, a + 1));
    t.set_trusted(trusted);
  }
}

sip_packet invite(const std::string& request_uri) {
  std::string m = "INVITE " + request_uri +
                  " SIP/2.0\r\nVia: SIP/2.0/UDP 198.51.100.1;branch=z9hG4bKb"
                  "\r\nFrom: <sip:c@198.51.100.1>;tag=1\r\nTo: <sip:x@y>\r\n"
                  "Call-ID: b\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
  sip_packet p;
  p.parse(str(m.c_str()));
  p.source.address = ip_from_text(str("198.51.100.1"));
  p.source.port = 5060;
  p.transport = 1;
  return p;
}

// The TrunkStatus messages each 200 posts.
void drop_statuses() {
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
}

void find_trunk_scan(benchmark::State& state) {
  srv_run_mutex.lock();
  set_up(int(state.range(0)));
  sip_packet p = invite("sip:5550100@pbx.example");
  for (auto _ : state) benchmark::DoNotOptimize(find_trunk(p));
  trunks_clear();
  srv_run_mutex.unlock();
}
BENCHMARK(find_trunk_scan)->Arg(1)->Arg(10)->Arg(100);

void find_trunk_line(benchmark::State& state) {
  srv_run_mutex.lock();
  int n = int(state.range(0));
  set_up(n);
  std::string line = find_srv_trunk(str(n, 1))->line.c_str();
  sip_packet p = invite("sip:acc@203.0.113.1:5060;transport=udp;line=" + line);
  for (auto _ : state) benchmark::DoNotOptimize(find_trunk(p));
  trunks_clear();
  srv_run_mutex.unlock();
}
BENCHMARK(find_trunk_line)->Arg(1)->Arg(10)->Arg(100);

void send_register(benchmark::State& state) {
  srv_run_mutex.lock();
  set_up(1);
  trunk& t = *find_srv_trunk(str("1"));
  for (auto _ : state) t.send_register();
  trunks_clear();
  srv_run_mutex.unlock();
}
BENCHMARK(send_register);

void register_response_200(benchmark::State& state) {
  srv_run_mutex.lock();
  set_up(1);
  trunk& t = *find_srv_trunk(str("1"));
  std::string contacts = "Contact: ";
  for (int i = 0; i < state.range(0); ++i)
    contacts += std::string(i ? ", " : "") + "<sip:acc1@h" + std::to_string(i) +
                ">;expires=" + std::to_string(600 + i);
  std::string m =
      "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 192.0.2.10;branch=z9hG4bKr"
      "\r\nFrom: <sip:acc1@r.example>;tag=1\r\nTo: "
      "<sip:acc1@r.example>;tag=2\r\nCall-ID: " +
      std::string(t.call_id.c_str()) + "\r\nCSeq: 2 REGISTER\r\n" + contacts +
      "\r\nContent-Length: 0\r\n\r\n";
  sip_packet r;
  r.parse(str(m.c_str()));
  r.transport = 1;
  r.local_socket = str("udp:192.0.2.10:5060");
  int n = 0;
  for (auto _ : state) {
    sip_packet copy = r;
    trunk_register_response(copy);
    if (++n % 1024 == 0) drop_statuses();
  }
  drop_statuses();
  trunks_clear();
  srv_run_mutex.unlock();
}
BENCHMARK(register_response_200)->Arg(1)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
