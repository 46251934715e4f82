// The MySQL client/server packets the SQL client reads and writes, as bytes
// in and parsed packets or a clear error out. Nothing here touches a socket
// or keeps global state, so every function may run on any thread.
//
// A packet is a 3-byte payload length (least significant byte first), a
// sequence number and the payload.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/str.h"

// The largest payload one packet carries; 0xFFFFFF would announce a packet
// continued in the next, which this client neither sends nor reads.
constexpr int mysql_max_payload = 0xFFFFFE;
// The longest greeting accepted.
constexpr int mysql_max_greeting = 1024;
// Bytes of the scramble in a greeting.
constexpr int mysql_scramble_size = 20;

// Capability flags.
constexpr uint32_t mysql_client_long_password = 0x1;
constexpr uint32_t mysql_client_long_flag = 0x4;
constexpr uint32_t mysql_client_local_files = 0x80;
constexpr uint32_t mysql_client_protocol_41 = 0x200;
constexpr uint32_t mysql_client_interactive = 0x400;
constexpr uint32_t mysql_client_transactions = 0x2000;
constexpr uint32_t mysql_client_secure_connection = 0x8000;
constexpr uint32_t mysql_client_multi_statements = 0x10000;
constexpr uint32_t mysql_client_multi_results = 0x20000;
// What this client asks for: 05 A6 02 00 (no multi-statements, no local
// files, no database in the login).
constexpr uint32_t mysql_client_flags =
    mysql_client_long_password | mysql_client_long_flag |
    mysql_client_protocol_41 | mysql_client_interactive |
    mysql_client_transactions | mysql_client_secure_connection |
    mysql_client_multi_results;
// Character set 8 (latin1) in the login.
constexpr int mysql_charset_latin1 = 8;

// Command bytes.
constexpr unsigned char mysql_com_quit = 1;
constexpr unsigned char mysql_com_init_db = 2;
constexpr unsigned char mysql_com_query = 3;

// The 4-byte header for a payload of n bytes (0 to mysql_max_payload) with
// sequence number seq.
str mysql_packet_header(int n, int seq);
// Header and payload in one text.
std::string mysql_packet(int seq, const std::string& payload);
// A command packet: sequence 0, the command byte, then the argument.
std::string mysql_command(unsigned char command, const std::string& argument);

// Splits a byte stream into packets. Feed what the socket gave with add();
// next() hands out each whole packet once. Owns its buffer.
class mysql_packet_reader {
 public:
  enum result { need_more, packet, too_long };

  // A packet announcing more than limit payload bytes is refused.
  explicit mysql_packet_reader(int limit = mysql_max_payload) : limit(limit) {}
  void set_limit(int bytes) { limit = bytes; }
  void add(const char* bytes, size_t n) { buffer.append(bytes, n); }
  // The next whole packet into seq and payload: packet; need_more while it
  // has not all arrived; too_long when its header announces more than the
  // limit (the stream cannot be read on: the caller closes it).
  result next(int& seq, std::string& payload);
  // Bytes held that belong to no packet handed out yet.
  size_t buffered() const { return buffer.size() - start; }
  void clear() {
    buffer.clear();
    start = 0;
  }

 private:
  std::string buffer;
  size_t start = 0;  // first byte not handed out
  int limit;
};

// The fields of a protocol-10 greeting that the client uses.
struct mysql_greeting {
  uint32_t connection_id = 0;
  uint32_t capabilities = 0;  // the four bytes joined
  std::string scramble;       // the 8 and the 12 bytes
};

// Reads a greeting payload. Returns an empty text and fills g, or the
// reason it is refused: a protocol version other than 10, a payload longer
// than mysql_max_greeting, one that ends before the 20 scramble bytes, or
// one without CLIENT_PROTOCOL_41 or CLIENT_SECURE_CONNECTION.
std::string mysql_read_greeting(const std::string& payload, mysql_greeting& g);

// An answer of the server to a command.
struct mysql_answer {
  enum kind_type { ok, error, eof, local_infile, auth_switch, other };
  kind_type kind = other;
  int code = 0;           // ERR: the error code
  std::string state;      // ERR: the 5-character SQL state, when given
  std::string message;    // ERR: the message; local_infile: the file name
  uint64_t affected = 0;  // OK: affected rows
};

// Classifies a payload: 0x00 with room for its length-encoded fields is OK;
// 0xFF an ERR ("#" and a state after the code when present); 0xFE under 9
// bytes an EOF, longer an authentication switch; 0xFB a LOCAL INFILE
// request; anything else (a result set, a truncated packet) other.
mysql_answer mysql_read_answer(const std::string& payload);
