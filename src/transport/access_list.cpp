#include "transport/access_list.h"

#include <map>
#include <utility>

#include "config/table.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"

mutex bw_mutex("bw_mutex");

namespace {

// Key: the address with the bits past the prefix cleared, and the prefix.
using entry_key = std::pair<str, int>;
std::map<entry_key, bool>& entries() {
  static std::map<entry_key, bool> list;
  return list;
}

// The address with every bit from prefix_length on cleared.
str masked(const str& address, int prefix_length) {
  int n = address.length();
  unsigned char bytes[16] = {};
  for (int i = 0; i < n && i < 16; ++i) {
    int bits = prefix_length - 8 * i;
    unsigned char b = address[i];
    if (bits <= 0)
      b = 0;
    else if (bits < 8)
      b &= (unsigned char)(0xff << (8 - bits));
    bytes[i] = b;
  }
  return str(bytes, n);
}

bool valid(const str& address, int prefix_length) {
  int n = address.length();
  return (n == 4 || n == 16) && prefix_length >= 0 && prefix_length <= 8 * n;
}

// The 4 bytes of an IPv4-mapped IPv6 address; the address itself otherwise.
str unmapped(const str& address) {
  if (address.length() != 16) return address;
  for (int i = 0; i < 10; ++i)
    if (address[i] != 0) return address;
  if (address[10] != 0xff || address[11] != 0xff) return address;
  return address.substr(12, 4);
}

bool is_ipv6_text(const str& text) {
  if (!text.contains(':')) return false;
  for (int i = 0; i < text.length(); ++i) {
    char c = char(text[i]);
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
               (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return ip_from_text(text).length() == 16;
}

}  // namespace

bool access_list::set(const str& address, int prefix_length, bool flag) {
  if (!valid(address, prefix_length)) return false;
  entry_key key(masked(address, prefix_length), prefix_length);
  bw_mutex.lock();
  entries()[key] = flag;
  bw_mutex.unlock();
  return true;
}

bool access_list::erase(const str& address, int prefix_length) {
  if (!valid(address, prefix_length)) return false;
  entry_key key(masked(address, prefix_length), prefix_length);
  bw_mutex.lock();
  bool found = entries().erase(key) > 0;
  bw_mutex.unlock();
  return found;
}

bool access_list::check(const ip_port& source) {
  return check_address(source.address);
}

bool access_list::check_address(const str& source) {
  str address = unmapped(source);
  int n = address.length();
  if (n != 4 && n != 16) return true;
  bool admitted = true;
  int best = -1;
  bw_mutex.lock();
  for (const auto& e : entries()) {
    const str& network = e.first.first;
    int prefix = e.first.second;
    if (network.length() != n || prefix <= best) continue;
    if (masked(address, prefix) == network) {
      best = prefix;
      admitted = e.second;
    }
  }
  bw_mutex.unlock();
  return admitted;
}

void access_list::clear() {
  bw_mutex.lock();
  entries().clear();
  bw_mutex.unlock();
}

int access_list::size() {
  bw_mutex.lock();
  int n = int(entries().size());
  bw_mutex.unlock();
  return n;
}

int access_list::load(const table& rows) {
  static const str col_adr("adr"), col_mask("mask"), col_type("type");
  std::map<entry_key, bool> loaded;
  for (const auto& r : rows.row_map) {
    int row = r.first;
    str text = trim(rows.get(row, col_adr), str::lws);
    str mask = trim(rows.get(row, col_mask), str::lws);
    str bare = text;
    if (bare.length() >= 2 && bare[0] == '[' && bare[bare.length() - 1] == ']')
      bare = bare.substr(1, bare.length() - 2);
    str address;
    if (is_ipv4_text(bare) && !bare.contains(':'))
      address = ip_from_text(bare);
    else if (is_ipv6_text(bare))
      address = ip_from_text(bare);
    // An entry without a mask stands for the one address.
    int prefix = mask.empty() ? 8 * address.length()
                              : (mask.is_number() ? mask.to_int() : -1);
    if (!valid(address, prefix)) {
      if (log_enabled(log_general, 3))
        log_write(
            log_general, 3,
            str::format("Access list: ignoring entry %s/%s", &text, &mask),
            str::null);
      continue;
    }
    loaded[entry_key(masked(address, prefix), prefix)] =
        rows.get(row, col_type) == str::t;
  }
  int n = int(loaded.size());
  bw_mutex.lock();
  entries().swap(loaded);
  bw_mutex.unlock();
  return n;
}
