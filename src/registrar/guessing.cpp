/*
 * Makes nonces that carry their own issue second and a keyed check of the address they were given
 * to, so they can be recognised and dated without a list of those issued. Nonces that proved a
 * password are remembered up to a limit, and spent_floor covers the ones pushed out.
 */
#include "registrar/guessing.h"

#include <deque>
#include <map>

#include "foundation/hash.h"
#include "foundation/text_util.h"

namespace {

// A nonce is 32 characters: 8 of issue second, 8 random and 16 of check, the last being the first
// 8 bytes of the HMAC.
constexpr int issue_digits = 8;
constexpr int random_digits = 8;
constexpr int check_digits = 16;
constexpr int key_bytes = 20;

std::map<str, int64_t> spent_nonces;  // nonce -> its issue second
std::deque<str> spent_order;          // oldest first
int64_t spent_floor = -1;  // issue second of the newest nonce forgotten

// Made on first use and kept for the life of the process, so nonces from before a restart fail the
// check.
const str& nonce_key() {
  static const str key = secret_random_bytes(key_bytes);
  return key;
}

str lower_hex(const str& bytes, int digits) {
  static const char hex[] = "0123456789abcdef";
  str out;
  for (int i = 0; i < digits; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i / 2]);
    out += hex[i % 2 ? b & 0x0f : b >> 4];
  }
  return out;
}

// Highest byte first, so the text sorts like the number: 300 with 8 digits gives "0000012c".
// digits must be even.
str fixed_hex(uint64_t value, int digits) {
  str bytes;
  for (int i = digits / 2 - 1; i >= 0; --i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return lower_hex(bytes, digits);
}

str address_check(const str& address, const str& head) {
  return lower_hex(hmac_sha1(nonce_key(), address + head), check_digits);
}

}  // namespace

str make_address_nonce(const str& address) {
  uint64_t issued =
      static_cast<uint64_t>(rtimestamp::to_s(rtimestamp::now() - rtimestamp()));
  str head = fixed_hex(issued & 0xffffffffu, issue_digits);
  head += lower_hex(secret_random_bytes(random_digits / 2), random_digits);
  return head + address_check(address, head);
}

bool nonce_issued_to(const str& nonce, const str& address) {
  constexpr int head_digits = issue_digits + random_digits;
  // The fixed length also fixes where address and head meet in the checked text, which has no
  // separator.
  if (nonce.length() != head_digits + check_digits) return false;
  return nonce.substr(head_digits) ==
         address_check(address, nonce.left(head_digits));
}

namespace {

// The issue second written in a nonce; -1 when it has none.
int64_t issue_second(const str& nonce) {
  if (nonce.length() < issue_digits) return -1;
  int64_t v = 0;
  for (int i = 0; i < issue_digits; ++i) {
    char c = nonce[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

int64_t now_second(rtimestamp now) {
  return rtimestamp::to_s(now - rtimestamp()) & 0xffffffff;
}

}  // namespace

void note_nonce_spent(const str& nonce) {
  int64_t second = issue_second(nonce);
  // A nonce already noted is not queued twice, so both containers keep the same entries.
  if (second < 0 || !spent_nonces.emplace(nonce, second).second) return;
  spent_order.push_back(nonce);
  while (spent_order.size() > spent_nonce_limit) {
    auto it = spent_nonces.find(spent_order.front());
    if (it != spent_nonces.end()) {
      if (it->second > spent_floor) spent_floor = it->second;
      spent_nonces.erase(it);
    }
    spent_order.pop_front();
  }
}

bool nonce_spent(const str& nonce) { return spent_nonces.count(nonce) != 0; }

bool nonce_usable_elsewhere(const str& nonce, const str& address,
                            int lifetime_s, rtimestamp now,
                            rtimestamp& issued) {
  if (!nonce_issued_to(nonce, address) || spent_nonces.count(nonce))
    return false;
  int64_t second = issue_second(nonce);
  int64_t age = now_second(now) - second;
  // A forgotten nonce looks like an unspent one, so all issued up to the newest forgotten second
  // are refused: with a floor of 500, second 500 fails and 501 may pass. A negative age appears
  // when the 32-bit second has wrapped.
  if (second <= spent_floor || age < 0 || age > lifetime_s) return false;
  issued = now - rtimestamp::from_s(static_cast<int>(age));
  return true;
}

void guessing_clear() {
  spent_nonces.clear();
  spent_order.clear();
  spent_floor = -1;
}
