// One ACK -> next DATA round of a TFTP transfer on loopback, from a file and
// from generated text: the handler, the send and the re-armed timers; the
// client's receive of the block is part of each round.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"
#include "provisioning/tftp.h"

namespace {

str big_text;
str generated(const str&) { return big_text; }
bool any_name(const str&) { return true; }

struct fixture {
  udp_socket listen, phone;
  ip_port phone_ep;
  fixture() {
    char t[] = "/tmp/bench_tftp_XXXXXX";
    if (!mkdtemp(t) || chdir(t) != 0) std::abort();
    settings_assign_defaults();
    std::string data(32 * 1024 * 1024, 'x');
    write_file(str(data.data(), int(data.size())), str("tftp/big.bin"));
    // Generated files stay below the template bound of 1 MiB.
    big_text = str(data.data(), 1000 * 512);
    pnp_web.safe_file_name = any_name;
    pnp_web.web_file = generated;
    load_pnp_entries(
        str("<plug-and-play><file name=\"gen.cfg\"><pattern>gen.cfg"
            "</pattern></file></plug-and-play>"));
    str lo("\x7f\x00\x00\x01", 4);
    listen.open(0, lo, false);
    phone.open(0, lo, false);
    phone_ep.address = lo;
    phone_ep.port = phone.local_port();
  }
  // The next datagram for the phone; its sender's port in port.
  str next(int& port) {
    pollfd p{phone.fd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) std::abort();
    str d;
    ip_port from;
    phone.receive(d, from);
    port = from.port;
    return d;
  }
};

fixture& the_fixture() {
  static fixture f;
  return f;
}

void run(benchmark::State& state, const char* name) {
  fixture& f = the_fixture();
  ctrl_run_mutex.lock();
  std::string rrq("\0\1", 2);
  rrq += name;
  rrq += std::string("\0octet\0", 7);
  int port = 0, block = 0;
  int last = std::string(name) == "gen.cfg" ? 990 : 60000;
  for (auto _ : state) {
    if (block == 0 || block >= last) {
      state.PauseTiming();
      tftp_transfers.clear();
      tftp_receive_request(f.listen, str(rrq.data(), int(rrq.size())),
                           f.phone_ep);
      f.next(port);
      block = 1;
      state.ResumeTiming();
    }
    std::string ack("\0\4", 2);
    ack += char(block >> 8);
    ack += char(block & 0xFF);
    tftp_receive_transfer(tftp_transfers.at(port),
                          str(ack.data(), int(ack.size())), f.phone_ep);
    f.next(port);
    ++block;
  }
  tftp_transfers.clear();
  ctrl_run_mutex.unlock();
}

void bm_block_from_file(benchmark::State& state) { run(state, "big.bin"); }
BENCHMARK(bm_block_from_file);
void bm_block_from_text(benchmark::State& state) { run(state, "gen.cfg"); }
BENCHMARK(bm_block_from_text);

}  // namespace

BENCHMARK_MAIN();
