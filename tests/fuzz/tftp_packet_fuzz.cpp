// libFuzzer target: datagram sequences into the TFTP server's two entry
// points, with timers fired by the input. Each step is a selector byte (low
// bits: 0 listening socket, 1 first transfer, 2 retransmit timer, 3 idle
// timer; bit 2: writing switched on), a length byte and that many bytes.
// Properties: at most one answer per datagram, never more transfers than
// the caps, nothing written outside "tftp/".
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "provisioning/pnp_web.h"
#include "provisioning/tftp.h"
#include "web/embedded_files.h"
#include "web/request_decoding.h"

namespace {

udp_socket listen_socket, phone;
ip_port phone_ep;

bool setup() {
  char tmpl[] = "/tmp/deravud_tftp_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  std::filesystem::create_directories("tftp/sub");
  std::ofstream("tftp/a.cfg") << std::string(1500, 'a');
  settings_assign_defaults();
  config_tables_setup();
  pnp_web.safe_file_name = safe_file_name;
  pnp_web.parse_query_string = parse_query_string;
  str lo("\x7f\x00\x00\x01", 4);
  if (!listen_socket.open(0, lo, false) || !phone.open(0, lo, false))
    return false;
  phone_ep.address = lo;
  phone_ep.port = phone.local_port();
  ctrl_run_mutex.lock();
  return true;
}

int answers() {
  int n = 0;
  for (;;) {
    pollfd p{phone.fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return n;
    str d;
    ip_port from;
    phone.receive(d, from);
    ++n;
  }
}

// Only "tftp" and the test's own files may exist in the folder.
void check_folder() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    fuzz_check(e.path().filename() == "tftp", "nothing outside tftp/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  size_t at = 0;
  while (at + 2 <= size) {
    int selector = data[at], length = data[at + 1];
    at += 2;
    if (at + length > size) length = int(size - at);
    str datagram(data + at, length);
    at += length;
    set_setting_raw(setting_tftp_write, (selector & 4) ? str::t : str::f);
    int kind = selector & 3;
    if (kind == 0) {
      tftp_receive_request(listen_socket, datagram, phone_ep);
    } else if (tftp_transfers.empty()) {
      continue;
    } else if (kind == 1) {
      tftp_receive_transfer(tftp_transfers.begin()->second, datagram, phone_ep);
    } else if (kind == 2) {
      tftp_retransmit(tftp_transfers.begin()->first);
    } else {
      tftp_idle_close(tftp_transfers.begin()->first);
    }
    fuzz_check(answers() <= 1, "at most one answer per step");
    fuzz_check(int(tftp_transfers.size()) <= tftp_transfers_per_peer,
               "transfers within the per-peer cap");
  }
  tftp_transfers.clear();
  check_folder();
  std::filesystem::remove_all("tftp/up");
  return 0;
}
