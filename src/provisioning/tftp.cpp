#include "provisioning/tftp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_generate.h"
#include "provisioning/pnp_web.h"
#include "provisioning/tftp_packets.h"

std::vector<udp_socket> tftp_read_ports;
std::map<int, tftp_port> tftp_transfers;

tftp_port::~tftp_port() {
  if (from_file && fd > 0) ::close(fd);
  if (upload_fd >= 0) {
    ::close(upload_fd);
    if (!upload_temp.empty()) remove_file(upload_temp, true);
  }
  idle_timer.clear();
  retransmit_timer.clear();
}

namespace {

const str c_tftp_dir("tftp/");
const str c_tftp("tftp");
rtimestamp last_cap_log;

void log_tftp_line(int level, const str& text) {
  if (log_enabled(log_tftp, level)) log_write(log_tftp, level, text, str::null);
}

// Whether another transfer may open for the peer; logs a refusal at most
// once a second.
bool below_caps(const ip_port& peer) {
  int same = 0;
  for (const auto& t : tftp_transfers)
    if (t.second.peer.address == peer.address) ++same;
  if (same < tftp_transfers_per_peer &&
      int(tftp_transfers.size()) < tftp_transfers_max)
    return true;
  rtimestamp now = rtimestamp::now();
  if (last_cap_log == rtimestamp() ||
      now - last_cap_log >= rtimestamp::from_s(1)) {
    last_cap_log = now;
    str who = ip_port_to_text(peer);
    log_tftp_line(5, str::format("TFTP: Too many transfers for %s", &who));
  }
  return false;
}

void arm_idle(int port, tftp_port& t) {
  t.idle_timer.set(http_thread_queue, rtimestamp::from_s(tftp_idle_seconds),
                   callback(tftp_idle_close, port));
}

void send_next_block(int port, tftp_port& t) {
  str data;
  if (t.from_file) {
    char buffer[tftp_block_size];
    ssize_t n = ::read(t.fd, buffer, sizeof buffer);
    if (n > 0) data = str(buffer, int(n));
  } else {
    data = t.text.left(tftp_block_size);
    t.text = t.text.substr(tftp_block_size);
  }
  t.last_block = data.length() < tftp_block_size;
  arm_idle(port, t);
  t.last_packet = tftp_data_packet(t.block, data);
  t.retries = 0;
  tftp_retransmit(port);
}

// Opens a transfer socket on the address (port 0) and files the transfer;
// 0 when no socket could be opened.
int open_transfer(const str& address, const ip_port& peer, const str& name) {
  udp_socket socket;
  if (!socket.open(0, address, false)) return 0;
  int port = socket.local_port();
  log_tftp_line(7, str::format("Open TFTP port %d", port));
  tftp_transfers.erase(port);
  tftp_port& t = tftp_transfers[port];
  t.socket = socket;
  t.peer = peer;
  t.file_name = name;
  arm_idle(port, t);
  return port;
}

str wildcard_for(const ip_port& peer) {
  return str('\0', peer.address.length() == 16 ? 16 : 4);
}

void start_read(const ip_port& peer, const str& name, int fd, const str& text) {
  int port = open_transfer(wildcard_for(peer), peer, name);
  if (!port) {
    if (fd > 0) ::close(fd);
    return;
  }
  tftp_port& t = tftp_transfers[port];
  t.from_file = fd > 0;
  t.fd = fd;
  t.text = text;
  send_next_block(port, t);
}

// A regular file of "tftp/" for the name: its descriptor, else -1.
int open_plain_file(const str& name) {
  if (!pnp_web.safe_file_name(name)) return -1;
  str path = c_tftp_dir + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fd == 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

str generated_file(const str& name, const ip_port& peer) {
  str mac;
  if (get_setting(setting_pnp_use_mac) == str::t)
    mac = mac_for_ip(peer.address);
  str vendor = mac.empty() ? str() : vendor_for_mac(mac);
  if (!mac.empty() && vendor.empty())
    log_tftp_line(
        8, str::format("Could not identify phone vendor for MAC %s", &mac));
  if (vendor.empty()) mac = str();
  std::map<str, str> variables;
  variables[str("ip")] = peer.address;
  if (!mac.empty()) variables[str("mac")] = mac;
  pnp_web.parse_query_string(name.field_rest(1, '?'), variables);
  str entry = pnp_find_entry(name.field(0, '?'), c_tftp);
  if (entry.empty()) return str();
  return pnp_generate(pnp_bind_mac(mac, 0), entry, variables);
}

void read_request(udp_socket& socket, const str& packet, const ip_port& peer) {
  str name = cut_at_nul(packet.substr(2));
  for (const auto& t : tftp_transfers) {
    if (t.second.peer == peer && t.second.file_name == name) {
      log_tftp_line(
          7,
          str::format("TFTP: Message repetition, dropping read request for %s",
                      &name));
      return;
    }
  }
  if (!below_caps(peer)) return;
  int fd = open_plain_file(name);
  if (fd > 0) {
    log_tftp_line(6, str::format("TFTP: Request %s", &name));
    start_read(peer, name, fd, str());
    return;
  }
  str content = generated_file(name, peer);
  if (!content.empty()) {
    log_tftp_line(6, str::format("TFTP: Request %s", &name));
    start_read(peer, name, 0, content);
    return;
  }
  log_tftp_line(6, str::format("TFTP: File %s not found", &name));
  socket.send_to(tftp_error_packet(tftp_error_not_found, str("File Not Found")),
                 peer);
}

void finish_read_ack(int port, tftp_port& t, const str& packet) {
  if (packet.get_u16_be(2) != t.block) return;
  if (!t.last_block) {
    ++t.block;
    send_next_block(port, t);
    return;
  }
  log_tftp_line(8, str("TFTP: Transfer finished successfully"));
  tftp_transfers.erase(port);
}

void peer_error(int port, const str& packet) {
  int code = packet.get_u16_be(2);
  str message = packet.substr(4);
  if (!message.empty() && message[message.length() - 1] == 0)
    message = message.left(message.length() - 1);
  log_tftp_line(code <= 0 ? 9 : 5,
                str::format("TFTP: Received error %d: %s", code, &message));
  tftp_transfers.erase(port);
}

}  // namespace

str cut_at_nul(const str& text) {
  for (int i = 0; i < text.length(); ++i)
    if (text[i] == 0) return text.left(i);
  return str();
}

void tftp_receive_request(udp_socket& socket, const str& datagram,
                          const ip_port& source) {
  if (datagram.length() < 2 || datagram[0] != 0) return;
  if (datagram[1] == tftp_rrq) read_request(socket, datagram, source);
  if (datagram[1] == tftp_wrq) {
    if (below_caps(source)) tftp_write_request(socket, datagram, source);
  }
}

void tftp_receive_transfer(tftp_port& transfer, const str& datagram,
                           const ip_port& source) {
  if (source != transfer.peer) return;
  if (datagram.length() < 4 || datagram[0] != 0) return;
  int port = transfer.socket.local_port();
  if (datagram[1] == tftp_ack)
    finish_read_ack(port, transfer, datagram);
  else if (datagram[1] == tftp_data)
    tftp_upload_data(port, transfer, datagram);
  else if (datagram[1] == tftp_error)
    peer_error(port, datagram);
}

void tftp_retransmit(int port) {
  auto it = tftp_transfers.find(port);
  if (it == tftp_transfers.end()) return;
  tftp_port& t = it->second;
  if (++t.retries > tftp_sends_per_block) {
    str who = ip_port_to_text(t.peer);
    log_tftp_line(3, str::format("TFTP: Retransmit timeout on %s", &who));
    tftp_transfers.erase(it);
    return;
  }
  t.socket.send_to(t.last_packet, t.peer);
  t.retransmit_timer.set(http_thread_queue, rtimestamp::from_s(1),
                         callback(tftp_retransmit, port));
}

void tftp_idle_close(int port) {
  auto it = tftp_transfers.find(port);
  if (it == tftp_transfers.end()) return;
  log_tftp_line(7, str::format("Close TFTP port %d", port));
  tftp_transfers.erase(it);
}
