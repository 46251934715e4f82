// Requests inside a call leg's dialog, the parsed message in hand: an INFO
// with a digit (answered 200) and a hold re-INVITE (answered 200 with the
// leg's SDP, then its ACK). The answers leave through a real UDP socket on
// the loopback to a sink that drains them.
#include <benchmark/benchmark.h>

#include <string>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "media/callport/call_port.h"
#include "media/callport/call_port_hooks.h"
#include "media/codecs/codec_registry.h"
#include "sip/sip_packet.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"
#include "transport/sip_ports.h"
#include "transport/udp_socket.h"

namespace {

constexpr int bench_sip_port = 45060;
constexpr int bench_far_port = 45070;

udp_socket& sink() {
  static udp_socket& s = *new udp_socket;
  return s;
}

void drain() {
  str d;
  ip_port from;
  for (int n = 0; n < 8; ++n) {
    sink().receive(d, from);
    if (d.empty()) break;
  }
}

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  system_ipv4 = true;
  system_ipv6 = false;
  set_setting_raw(setting_ip_sip_udp_port, str(bench_sip_port, 1));
  set_setting_raw(setting_ip_sip_tcp_port, str("0"));
  set_setting_raw(setting_ip_sip_tls_port, str("0"));
  srv_run_mutex.lock();
  open_sip_ports();
  srv_run_mutex.unlock();
  sink().open(bench_far_port, str("127.0.0.1"), false);
}

std::string sdp_text(const char* direction) {
  return std::string(
             "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
             "t=0 0\r\nm=audio 40000 RTP/AVP 0 8 101\r\n"
             "a=rtpmap:101 telephone-event/8000\r\na=") +
         direction + "\r\n";
}

sip_packet message(const std::string& method, int cseq,
                   const std::string& extra, const std::string& body) {
  std::string n = std::to_string(cseq);
  std::string text =
      method + " sip:200@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
      std::to_string(bench_far_port) + ";branch=z9hG4bK-" + n +
      "\r\nFrom: <sip:100@127.0.0.1>;tag=caller\r\n"
      "To: <sip:200@127.0.0.1>;tag=own\r\nCall-ID: bench-leg@test\r\nCSeq: " +
      n + " " + method +
      "\r\nContact: <sip:100@127.0.0.1:" + std::to_string(bench_far_port) +
      ">\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  sip_packet p;
  p.parse(str(text.c_str()));
  p.source.address = ip_from_text(str("127.0.0.1"));
  p.source.port = bench_far_port;
  p.transport = 1;
  p.local_socket = sip_udp_port_for_family(str());
  return p;
}

// An answered incoming leg whose first INVITE was acknowledged.
int answered_leg() {
  prepare();
  srv_run_mutex.lock();
  sip_packet invite = message("INVITE", 1, "Content-Type: application/sdp\r\n",
                              sdp_text("sendrecv"));
  int i = call_port_allocate_key(str("bench-leg@test#own"));
  call_port_setup_incoming(i, invite, str(), str());
  call_port& port = call_ports[i];
  port.receive_request(invite);
  port.replay_policy_queue();
  port.set_dialog_state(200, str("Ok"));
  sip_packet ack = message("ACK", 1, "", "");
  port.receive_request(ack);
  srv_run_mutex.unlock();
  drain();
  return i;
}

void finish(int i) {
  srv_run_mutex.lock();
  call_port_free(i);
  transaction_layer_reset();
  dialog_cseqs.clear();
  srv_run_mutex.unlock();
  drain();
}

void bm_in_dialog_info(benchmark::State& state) {
  int i = answered_leg();
  sip_packet info =
      message("INFO", 2, "Content-Type: application/dtmf-relay\r\n",
              "Signal=5\r\nDuration=160\r\n");
  unsigned cseq = 2;
  srv_run_mutex.lock();
  for (auto _ : state) {
    sip_packet request = info;
    request.cseq = cseq++;
    call_ports[i].receive_request(request);
    drain();
  }
  srv_run_mutex.unlock();
  finish(i);
}

void bm_hold_reinvite(benchmark::State& state) {
  int i = answered_leg();
  sip_packet hold = message("INVITE", 2, "Content-Type: application/sdp\r\n",
                            sdp_text("sendonly"));
  sip_packet resume = message("INVITE", 2, "Content-Type: application/sdp\r\n",
                              sdp_text("sendrecv"));
  sip_packet ack = message("ACK", 2, "", "");
  unsigned cseq = 2;
  bool held = false;
  srv_run_mutex.lock();
  for (auto _ : state) {
    sip_packet request = held ? resume : hold;
    request.cseq = cseq;
    call_ports[i].receive_request(request);
    sip_packet a = ack;
    a.cseq = cseq++;
    call_ports[i].receive_request(a);
    held = !held;
    drain();
  }
  srv_run_mutex.unlock();
  finish(i);
}

}  // namespace

BENCHMARK(bm_in_dialog_info);
BENCHMARK(bm_hold_reinvite);

BENCHMARK_MAIN();
