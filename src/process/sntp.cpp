#include "process/sntp.h"

#include <time.h>

#include <cmath>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "process/listening_ports.h"
#include "transport/access_list.h"

namespace {

constexpr int mode_client = 3;
constexpr int mode_server = 4;
constexpr int stratum = 2;
constexpr uint8_t reference_id[4] = {127, 0, 0, 1};
// Seconds from 1900 to 1970.
constexpr uint64_t ntp_unix_offset = 2208988800u;

void put_u64(unsigned char* out, uint64_t v) {
  for (int i = 7; i >= 0; i--) {
    out[i] = uint8_t(v & 0xff);
    v >>= 8;
  }
}

}  // namespace

uint64_t sntp_now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t seconds = (uint64_t(ts.tv_sec) + ntp_unix_offset) & 0xffffffffu;
  uint64_t fraction = (uint64_t(ts.tv_nsec) << 32) / 1000000000u;
  return (seconds << 32) | fraction;
}

int8_t sntp_precision() {
  timespec res;
  if (clock_getres(CLOCK_REALTIME, &res) != 0) return -10;
  double seconds = double(res.tv_sec) + double(res.tv_nsec) / 1e9;
  if (seconds <= 0) return -30;
  int exponent = int(std::ceil(std::log2(seconds)));
  if (exponent < -32) exponent = -32;
  if (exponent > 0) exponent = 0;
  return int8_t(exponent);
}

str sntp_reply(const str& request, uint64_t receive, uint64_t transmit) {
  if (request.length() < sntp_packet_length) return str();
  int first = request[0];
  int version = (first >> 3) & 7;
  if ((first & 7) != mode_client || version < 1 || version > 4) return str();
  unsigned char out[sntp_packet_length] = {};
  out[0] = uint8_t((version << 3) | mode_server);  // leap indicator 0
  out[1] = stratum;
  out[2] = request[2];  // poll
  out[3] = uint8_t(sntp_precision());
  // Root delay and root dispersion stay 0.
  for (int i = 0; i < 4; i++) out[12 + i] = reference_id[i];
  put_u64(out + 16, transmit);  // reference: the time of this answer
  for (int i = 0; i < 8; i++) out[24 + i] = request[40 + i];  // originate
  put_u64(out + 32, receive);
  put_u64(out + 40, transmit);
  return str(out, sntp_packet_length);
}

void sntp_receive(udp_socket& socket, const str& datagram,
                  const ip_port& source) {
  uint64_t receive = sntp_now();
  if (!access_list::check(source)) return;
  str reply = sntp_reply(datagram, receive, sntp_now());
  if (reply.empty()) return;
  socket.send_to(reply, source);
}

bool open_sntp_port() {
  int port = port_setting(setting_ip_ntp_port);
  if (port == 0) return true;
  return open_udp_service("SNTP", port, sntp_receive);
}
