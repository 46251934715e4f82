#include "transport/stun_message.h"

#include "foundation/text_util.h"

namespace {

constexpr int header_size = 20;
constexpr int id_size = 16;
constexpr int family_ipv4 = 1, family_ipv6 = 2;

void put16(str& out, int v) {
  out += char((v >> 8) & 0xff);
  out += char(v & 0xff);
}

str cookie_bytes() {
  return str(char(0x21), char(0x12), char(0xA4), char(0x42));
}

}  // namespace

stun_message::stun_message(int message_type, const str& id)
    : type(message_type) {
  if (id.empty()) {
    transaction_id = secret_random_alnum(id_size);
  } else {
    transaction_id = id.left(id_size);
    while (transaction_id.length() < id_size) transaction_id += char(0);
  }
  add_attribute(stun_attr_change_request,
                str(char(0), char(0), char(0), char(0)));
}

stun_message::stun_message(const str& bytes) {
  if (bytes.length() < header_size) {
    valid = false;
    return;
  }
  type = bytes.get_u16_be(0);
  int length = bytes.get_u16_be(2);
  transaction_id = bytes.substr(4, id_size);
  if (header_size + length > bytes.length()) {
    valid = false;
    return;
  }
  int pos = header_size, end = header_size + length;
  while (pos + 4 <= end) {
    stun_attribute a;
    a.type = bytes.get_u16_be(pos);
    int n = bytes.get_u16_be(pos + 2);
    if (pos + 4 + n > end) {
      valid = false;
      return;
    }
    a.value = bytes.substr(pos + 4, n);
    attributes.push_back(a);
    pos += 4 + ((n + 3) & ~3);
  }
}

str stun_message::to_bytes() const {
  str body;
  for (const stun_attribute& a : attributes) {
    put16(body, a.type);
    put16(body, a.value.length());
    body += a.value;
    int pad = (4 - a.value.length() % 4) % 4;
    if (pad) body += str(char(0), pad);
  }
  str out;
  put16(out, type);
  put16(out, body.length());
  out += transaction_id;
  out += body;
  return out;
}

str stun_message::attribute(int wanted) const {
  for (const stun_attribute& a : attributes)
    if (a.type == wanted) return a.value;
  return str::null;
}

void stun_message::add_attribute(int attribute_type, const str& value) {
  stun_attribute a;
  a.type = attribute_type;
  a.value = value;
  attributes.push_back(a);
}

bool stun_decode_address(const str& value, ip_port& out) {
  out.clear();
  int family = value[1];
  if (family == family_ipv4 && value.length() == 8) {
    out.address = value.substr(4, 4);
  } else if (family == family_ipv6 && value.length() == 20) {
    out.address = value.substr(4, 16);
  } else {
    return false;
  }
  out.port = value.get_u16_be(2);
  return true;
}

str stun_encode_address(const ip_port& address) {
  str out;
  out += char(0);
  out += char(address.address.length() == 16 ? family_ipv6 : family_ipv4);
  put16(out, address.port);
  if (address.address.length() == 16 || address.address.length() == 4)
    out += address.address;
  else
    out += str(char(0), char(0), char(0), char(0));
  return out;
}

str stun_encode_xor_address(const ip_port& address, const str& transaction_id) {
  // Port and address XORed with the cookie (bytes 0 to 3 of the id as sent
  // on the wire are the cookie) and, for IPv6, the rest of the id.
  str plain = stun_encode_address(address);
  str out = plain.left(2);
  out += char(plain[2] ^ transaction_id[0]);
  out += char(plain[3] ^ transaction_id[1]);
  for (int i = 4; i < plain.length(); ++i)
    out += char(plain[i] ^ transaction_id[i - 4]);
  return out;
}

bool stun_decode_xor_address(const str& value, const str& transaction_id,
                             ip_port& out) {
  if (value.length() < 4) {
    out.clear();
    return false;
  }
  str plain = value.left(2);
  plain += char(value[2] ^ transaction_id[0]);
  plain += char(value[3] ^ transaction_id[1]);
  for (int i = 4; i < value.length(); ++i)
    plain += char(value[i] ^ transaction_id[i - 4]);
  return stun_decode_address(plain, out);
}

bool is_stun_datagram(const str& datagram) {
  return datagram.length() >= 8 && datagram[0] <= 1;
}

str stun_binding_answer(const str& datagram, const ip_port& source) {
  stun_message request(datagram);
  if (!request.valid || request.type != stun_binding_request ||
      request.transaction_id.length() != id_size)
    return str::null;
  stun_message answer(stun_binding_response, request.transaction_id);
  answer.attributes.clear();
  bool rfc5389 = request.transaction_id.left(4) == cookie_bytes();
  if (rfc5389)
    answer.add_attribute(
        stun_attr_xor_mapped_address,
        stun_encode_xor_address(source, request.transaction_id));
  answer.add_attribute(stun_attr_mapped_address, stun_encode_address(source));
  return answer.to_bytes();
}
