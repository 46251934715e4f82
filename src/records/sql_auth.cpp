// The native-password token and the authentication reply.
#include "records/sql_auth.h"

#include "foundation/hash.h"

namespace {

// Answers a server's greeting: the password and the greeting's scramble become a token, which is
// packed with the user name into one packet. The password itself is not put in the packet.
constexpr int auth_sequence = 1;
constexpr int reserved_zeros = 23;
constexpr unsigned max_packet_size = 16777216;

str as_str(const std::string& s) {
  return str(s.data(), static_cast<int>(s.size()));
}

// Lowest byte first, as the protocol wants: 16777216 (0x01000000) goes out as 00 00 00 01.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string mysql_auth_token(const std::string& password,
                             const std::string& scramble) {
  if (password.empty()) return std::string();
  str stage1 = sha1(as_str(password));
  str stage2 = sha1(stage1);
  str salted = as_str(scramble);
  salted += stage2;
  // The server knows SHA-1(stage1), so it can rebuild the right-hand hash, XOR it off and check
  // stage1.
  str token = stage1 ^ sha1(salted);
  return std::string(token.data(), token.length());
}

std::string mysql_auth_packet(const mysql_greeting& greeting,
                              const std::string& user,
                              const std::string& password) {
  std::string payload;
  put_u32(payload, mysql_client_flags);
  put_u32(payload, max_packet_size);
  payload += static_cast<char>(mysql_charset_latin1);
  payload.append(reserved_zeros, '\0');
  payload += user;
  payload += '\0';
  std::string token = mysql_auth_token(password, greeting.scramble);
  // Either 20 or, without a password, 0.
  payload += static_cast<char>(token.size());
  payload += token;
  return mysql_packet(auth_sequence, payload);
}
