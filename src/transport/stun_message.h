// STUN messages (RFC 3489 layout, with the RFC 5389 magic cookie read where
// it matters): a 20-byte header of type, length and a 16-byte transaction
// id, then type-length-value attributes padded to 4 bytes. Built, written
// and parsed; and the Binding answer the SIP UDP ports give. Pure, no lock.
#pragma once

#include <vector>

#include "foundation/ip_port.h"
#include "foundation/str.h"

// Message types and attributes used.
constexpr int stun_binding_request = 0x0001;
constexpr int stun_binding_response = 0x0101;
constexpr int stun_attr_mapped_address = 0x0001;
constexpr int stun_attr_change_request = 0x0003;
constexpr int stun_attr_xor_mapped_address = 0x0020;
// RFC 5389: bytes 4 to 7 of a message of that standard.
constexpr unsigned stun_magic_cookie = 0x2112A442;

struct stun_attribute {
  int type = 0;
  str value;
};

class stun_message {
 public:
  // A new message of the type with the 16-byte transaction id (an empty id
  // gives 16 characters [0-9a-z] from the kernel's generator; another length
  // is cut or padded with zero bytes to 16) and the attribute CHANGE-REQUEST
  // with four zero bytes (no change asked).
  stun_message(int type, const str& transaction_id);
  // Parses received bytes. A message shorter than 20 bytes, with a length
  // that overruns the bytes, or with an attribute overrunning the message
  // leaves valid false (what was read stays).
  explicit stun_message(const str& bytes);

  // The header (type, length of the attributes, transaction id) and the
  // attributes, each padded to a multiple of 4 bytes.
  str to_bytes() const;

  // The value of the first attribute of the type; empty when none.
  str attribute(int type) const;
  void add_attribute(int type, const str& value);

  int type = 0;
  str transaction_id;  // 16 bytes (bytes 4 to 19 of the message)
  std::vector<stun_attribute> attributes;
  bool valid = true;
};

// The address and port of a MAPPED-ADDRESS value (family 1: 4 bytes, 2: 16
// bytes). False (out cleared) for a value of another shape.
bool stun_decode_address(const str& value, ip_port& out);
// The MAPPED-ADDRESS value of an address.
str stun_encode_address(const ip_port& address);
// XOR-MAPPED-ADDRESS (RFC 5389 section 15.2) of an address for the
// transaction id (whose first 4 bytes are the magic cookie), and back.
str stun_encode_xor_address(const ip_port& address, const str& transaction_id);
bool stun_decode_xor_address(const str& value, const str& transaction_id,
                             ip_port& out);

// A datagram that the SIP UDP ports treat as STUN: at least 8 bytes and a
// first byte of 0 or 1.
bool is_stun_datagram(const str& datagram);

// The answer of a SIP UDP port to a datagram from source: for a Binding
// Request, a Binding Response with the same transaction id carrying
// XOR-MAPPED-ADDRESS and MAPPED-ADDRESS when the request has the magic
// cookie, MAPPED-ADDRESS alone otherwise. Empty for anything else.
str stun_binding_answer(const str& datagram, const ip_port& source);
