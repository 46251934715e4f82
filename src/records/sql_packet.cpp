// MySQL packets: framing, the greeting and the answers to commands.
#include "records/sql_packet.h"

namespace {

constexpr int header_size = 4;
constexpr unsigned char protocol_version = 10;
constexpr unsigned char answer_ok = 0x00;
constexpr unsigned char answer_err = 0xFF;
constexpr unsigned char answer_eof = 0xFE;
constexpr unsigned char answer_infile = 0xFB;
constexpr size_t eof_limit = 9;
// Greeting bytes after the first 8 scramble bytes and before the last 12:
// filler, capabilities, character set, status, capabilities, the auth
// data length and 10 reserved bytes.
constexpr size_t greeting_middle = 1 + 2 + 1 + 2 + 2 + 1 + 10;
constexpr size_t scramble_first = 8;
constexpr size_t scramble_second = 12;
constexpr size_t sql_state_size = 5;

unsigned byte_at(const std::string& s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// A length-encoded integer at pos; false when it does not fit.
bool read_lenenc(const std::string& s, size_t& pos, uint64_t& value) {
  if (pos >= s.size()) return false;
  unsigned first = byte_at(s, pos++);
  size_t n = 0;
  if (first < 0xFB) {
    value = first;
    return true;
  }
  if (first == 0xFC)
    n = 2;
  else if (first == 0xFD)
    n = 3;
  else if (first == 0xFE)
    n = 8;
  else
    return false;
  if (pos + n > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i)
    value |= uint64_t(byte_at(s, pos + i)) << (8 * i);
  pos += n;
  return true;
}

}  // namespace

str mysql_packet_header(int n, int seq) {
  return str(static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
             static_cast<char>((n >> 16) & 0xFF),
             static_cast<char>(seq & 0xFF));
}

std::string mysql_packet(int seq, const std::string& payload) {
  int n = static_cast<int>(payload.size());
  str h = mysql_packet_header(n, seq);
  std::string out(h.data(), header_size);
  out += payload;
  return out;
}

std::string mysql_command(unsigned char command, const std::string& argument) {
  std::string payload(1, static_cast<char>(command));
  payload += argument;
  return mysql_packet(0, payload);
}

mysql_packet_reader::result mysql_packet_reader::next(int& seq,
                                                      std::string& payload) {
  if (buffer.size() - start < header_size) return need_more;
  size_t n = byte_at(buffer, start) | byte_at(buffer, start + 1) << 8 |
             byte_at(buffer, start + 2) << 16;
  if (n > static_cast<size_t>(limit)) return too_long;
  if (buffer.size() - start < header_size + n) return need_more;
  seq = static_cast<int>(byte_at(buffer, start + 3));
  payload.assign(buffer, start + header_size, n);
  start += header_size + n;
  if (start == buffer.size()) {
    buffer.clear();
    start = 0;
  } else if (start > buffer.size() / 2) {
    buffer.erase(0, start);
    start = 0;
  }
  return packet;
}

std::string mysql_read_greeting(const std::string& payload, mysql_greeting& g) {
  if (payload.size() > static_cast<size_t>(mysql_max_greeting))
    return "greeting too long";
  if (payload.empty() || byte_at(payload, 0) != protocol_version)
    return "protocol version is not 10";
  size_t end = payload.find('\0', 1);
  if (end == std::string::npos) return "greeting cut short";
  size_t pos = end + 1;
  size_t need = 4 + scramble_first + greeting_middle + scramble_second;
  if (payload.size() < pos + need) return "greeting cut short";
  g.connection_id = 0;
  for (int i = 0; i < 4; ++i)
    g.connection_id |= uint32_t(byte_at(payload, pos + i)) << (8 * i);
  pos += 4;
  g.scramble.assign(payload, pos, scramble_first);
  pos += scramble_first;
  size_t caps = pos + 1;
  g.capabilities = byte_at(payload, caps) | byte_at(payload, caps + 1) << 8 |
                   byte_at(payload, caps + 5) << 16 |
                   byte_at(payload, caps + 6) << 24;
  pos += greeting_middle;
  g.scramble.append(payload, pos, scramble_second);
  if (!(g.capabilities & mysql_client_protocol_41))
    return "server without CLIENT_PROTOCOL_41";
  if (!(g.capabilities & mysql_client_secure_connection))
    return "server without CLIENT_SECURE_CONNECTION";
  return std::string();
}

mysql_answer mysql_read_answer(const std::string& payload) {
  mysql_answer a;
  if (payload.empty()) return a;
  unsigned first = byte_at(payload, 0);
  if (first == answer_ok) {
    size_t pos = 1;
    uint64_t insert_id = 0;
    if (read_lenenc(payload, pos, a.affected) &&
        read_lenenc(payload, pos, insert_id) && pos + 4 <= payload.size())
      a.kind = mysql_answer::ok;
    return a;
  }
  if (first == answer_err) {
    if (payload.size() < 3) return a;
    a.kind = mysql_answer::error;
    a.code = static_cast<int>(byte_at(payload, 1) | byte_at(payload, 2) << 8);
    size_t pos = 3;
    if (payload.size() >= pos + 1 + sql_state_size && payload[pos] == '#') {
      a.state.assign(payload, pos + 1, sql_state_size);
      pos += 1 + sql_state_size;
    }
    a.message.assign(payload, pos, std::string::npos);
    return a;
  }
  if (first == answer_eof) {
    a.kind = payload.size() < eof_limit ? mysql_answer::eof
                                        : mysql_answer::auth_switch;
    return a;
  }
  if (first == answer_infile) {
    a.kind = mysql_answer::local_infile;
    a.message.assign(payload, 1, std::string::npos);
  }
  return a;
}
