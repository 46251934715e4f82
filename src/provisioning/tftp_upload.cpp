#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "provisioning/pnp_web.h"
#include "provisioning/tftp_packets.h"

namespace {

const str c_tftp_dir("tftp/");

void log_line(int level, const str& text) {
  if (log_enabled(log_tftp, level)) log_write(log_tftp, level, text, str::null);
}

bool write_all(int fd, const str& data) {
  const char* p = data.data();
  int left = data.length();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= int(n);
  }
  return true;
}

void drop_upload(tftp_port& t) {
  if (t.upload_fd >= 0) ::close(t.upload_fd);
  t.upload_fd = -1;
  if (!t.upload_temp.empty()) remove_file(t.upload_temp, true);
  t.upload_temp = str();
}

void finish_upload(tftp_port& t) {
  t.stored = true;
  if (log_enabled(log_tftp, 6))
    log_write(log_tftp, 6, str::format("TFTP: Receive %s:", &t.file_name),
              str::format("%d bytes", t.upload_bytes));
  str target = c_tftp_dir + trim(t.file_name, str::lws);
  bool ok = t.upload_fd >= 0 && ::fsync(t.upload_fd) == 0;
  if (t.upload_fd >= 0) ::close(t.upload_fd);
  t.upload_fd = -1;
  if (ok) {
    str temp = t.upload_temp, path = target;
    ok = ::rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    log_line(1, str::format("TFTP: Could not store %s", &target));
    remove_file(t.upload_temp, true);
  }
  t.upload_temp = str();
}

}  // namespace

str tftp_data_packet(int block, const str& data) {
  str p(char(0), char(tftp_data), char((block >> 8) & 0xFF),
        char(block & 0xFF));
  p += data;
  return p;
}

str tftp_ack_packet(int block) {
  return str(char(0), char(tftp_ack), char((block >> 8) & 0xFF),
             char(block & 0xFF));
}

str tftp_error_packet(int code, const str& message) {
  str p(char(0), char(tftp_error), char((code >> 8) & 0xFF), char(code & 0xFF));
  p += message;
  p += char(0);
  return p;
}

void tftp_write_request(udp_socket& socket, const str& packet,
                        const ip_port& peer) {
  str name = cut_at_nul(packet.substr(2));
  if (get_setting(setting_tftp_write) != str::t ||
      !pnp_web.safe_file_name(name)) {
    log_line(6, str::format("TFTP: Upload of %s refused", &name));
    socket.send_to(
        tftp_error_packet(tftp_error_access, str("Access violation")), peer);
    return;
  }
  str target = c_tftp_dir + trim(name, str::lws);
  make_parent_dirs(target);
  std::string pattern(target.data(), target.length());
  pattern += ".tmpXXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  str temp(pattern.c_str());
  if (fd < 0) {
    log_line(1, str::format("TFTP: Could not open %s for writing", &target));
    socket.send_to(
        tftp_error_packet(tftp_error_access, str("Access violation")), peer);
    return;
  }
  udp_socket transfer;
  if (!transfer.open(0, socket.local_address(), false)) {
    ::close(fd);
    remove_file(temp, true);
    return;
  }
  int port = transfer.local_port();
  log_line(7, str::format("Open TFTP port %d", port));
  tftp_transfers.erase(port);
  tftp_port& t = tftp_transfers[port];
  t.socket = transfer;
  t.peer = peer;
  t.file_name = name;
  t.upload_fd = fd;
  t.upload_temp = temp;
  t.idle_timer.set(http_thread_queue, rtimestamp::from_s(tftp_idle_seconds),
                   callback(tftp_idle_close, port));
  t.socket.send_to(tftp_ack_packet(0), peer);
}

void tftp_upload_data(int port, tftp_port& t, const str& packet) {
  int number = packet.get_u16_be(2);
  str data = packet.substr(4);
  if (number == t.block && !t.stored) {
    if (t.upload_bytes + data.length() > tftp_upload_limit) {
      drop_upload(t);
      t.socket.send_to(
          tftp_error_packet(tftp_error_disk_full,
                            str("Disk full or allocation exceeded")),
          t.peer);
      tftp_transfers.erase(port);
      return;
    }
    ++t.block;
    t.upload_bytes += data.length();
    if (t.upload_fd < 0 || !write_all(t.upload_fd, data)) {
      drop_upload(t);
      t.socket.send_to(
          tftp_error_packet(tftp_error_disk_full,
                            str("Disk full or allocation exceeded")),
          t.peer);
      tftp_transfers.erase(port);
      return;
    }
    if (data.length() < tftp_block_size) finish_upload(t);
  }
  t.socket.send_to(tftp_ack_packet(number), t.peer);
}
