// The login of the SQL client: the 4.1 native-password token and the
// authentication reply to a server's greeting. Pure functions: any thread.
#pragma once

#include <string>

#include "foundation/str.h"
#include "records/sql_packet.h"

// SHA-1(password) XOR SHA-1(scramble + SHA-1(SHA-1(password))), 20 bytes;
// the empty text for an empty password (such an account takes an empty
// answer only).
std::string mysql_auth_token(const std::string& password,
                             const std::string& scramble);

// The whole authentication reply packet (header with sequence number 1):
// capabilities mysql_client_flags, maximum packet 16,777,216, character set
// 8, 23 zero bytes, the user name and a 0, the token's length byte and the
// token, computed from the greeting's scramble.
std::string mysql_auth_packet(const mysql_greeting& greeting,
                              const std::string& user,
                              const std::string& password);
