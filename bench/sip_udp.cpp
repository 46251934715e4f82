// One SIP datagram from the socket to the work queue: sendto on loopback,
// poll, recvfrom into the receive buffer, the STUN test, and a job with delay
// 0 on a timer queue that is then fired (the hand-off cost to the work-queue
// thread, measured on one thread). And the Binding answer of a SIP port.
#include <benchmark/benchmark.h>

#include "foundation/ip_address.h"
#include "foundation/timeout.h"
#include "transport/fd_wait.h"
#include "transport/stun_message.h"
#include "transport/udp_socket.h"

namespace {

int handled = 0;
void take(const str& datagram) { handled += datagram.length(); }

const char options[] =
    "OPTIONS sip:127.0.0.1:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5099;branch=z9hG4bK1a2b3c;rport\r\n"
    "Max-Forwards: 70\r\n"
    "From: <sip:probe@127.0.0.1>;tag=1\r\n"
    "To: <sip:127.0.0.1:5060>\r\n"
    "Call-ID: bench@127.0.0.1\r\n"
    "CSeq: 1 OPTIONS\r\n"
    "Content-Length: 0\r\n\r\n";

void BM_datagram_to_work_queue(benchmark::State& state) {
  udp_socket server, client;
  ip_port to;
  to.address = ip_from_text("127.0.0.1");
  if (!server.open(0, to.address, false) ||
      !client.open(0, to.address, false)) {
    state.SkipWithError("no loopback sockets");
    return;
  }
  to.port = server.local_port();
  str bytes(options);
  timeout_queue queue;
  timeout job;
  for (auto _ : state) {
    client.send_to(bytes, to);
    fd_wait w;
    w.add_read(server.fd());
    w.wait(1000);
    str datagram;
    ip_port source;
    server.receive(datagram, source);
    if (is_stun_datagram(datagram)) continue;
    job.set(queue, rtimestamp(0), callback(take, datagram));
    queue.fire_first();
  }
  benchmark::DoNotOptimize(handled);
}
BENCHMARK(BM_datagram_to_work_queue);

void BM_stun_binding_answer(benchmark::State& state) {
  stun_message request(stun_binding_request,
                       str(char(0x21), char(0x12), char(0xA4), char(0x42)) +
                           str("ABCDEFGHIJKL"));
  request.attributes.clear();
  str bytes = request.to_bytes();
  ip_port source;
  source.address = ip_from_text("192.0.2.10");
  source.port = 40001;
  for (auto _ : state)
    benchmark::DoNotOptimize(stun_binding_answer(bytes, source));
}
BENCHMARK(BM_stun_binding_answer);

}  // namespace

BENCHMARK_MAIN();
