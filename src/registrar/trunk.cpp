/*
 * Holds the trunk map and its two name indexes, and derives the line ids that Contacts carry. The
 * indexes store names rather than pointers, so a lookup takes two steps and ends in
 * srvtrunks.end() when either step fails. Line ids come from a key that is loaded or made on first
 * use and then cached until the path changes or everything is cleared.
 */
#include "registrar/trunk.h"

#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "sip/transport_name.h"
#include "transport/hostport.h"

const str trunk_firewall_option_tag("net.deravud.nat-keepalive");
const str trunk_minor_failed("Registration failed, retry after 60 seconds");
const str trunk_minor_no_refresh("No refresh interval");

std::map<str, trunk> srvtrunks;
std::map<str, str> trunk::index_hash;
std::map<str, str> trunk::index_callid;

namespace {

constexpr int line_key_bytes = 16;
constexpr int line_id_digits = 8;

str& line_key_path() {
  static str path("trunk_line.key");
  return path;
}
// The key read or made; empty until first needed.
str& line_key() {
  static str key;
  return key;
}

// The stored key, or a new one written owner-only. A key that cannot be
// stored is still used for this run (logged by write_file).
const str& installation_line_key() {
  str& key = line_key();
  if (!key.empty()) return key;
  str stored = read_file(line_key_path(), true);
  // Only a file of exactly 16 bytes is accepted. With any other length a new key replaces it, and
  // every line id worked out afterwards changes.
  if (stored.length() == line_key_bytes) {
    key = stored;
    return key;
  }
  str fresh;
  while (fresh.length() < line_key_bytes) {
    unsigned r = secret_random32();
    // Each draw gives four bytes, lowest first, so four draws fill the 16 byte key.
    for (int i = 0; i < 4 && fresh.length() < line_key_bytes; ++i)
      fresh += char((r >> (8 * i)) & 0xff);
  }
  write_file(fresh, line_key_path());
  key = fresh;
  return key;
}

}  // namespace

str trunk_line_id(const str& name) {
  str mac = hmac_sha1(installation_line_key(), name);
  return hex_encode(mac, 0).left(line_id_digits);
}

void set_trunk_line_key_path(const str& path) {
  line_key_path() = path;
  line_key().clear();
}

trunk* find_srv_trunk(const str& name) {
  auto it = srvtrunks.find(name);
  return it == srvtrunks.end() ? nullptr : &it->second;
}

int srvtrunks_size() {
  srv_run_mutex.lock();
  int n = int(srvtrunks.size());
  srv_run_mutex.unlock();
  return n;
}

std::map<str, trunk>::iterator trunk::find_from_index(
    const std::map<str, str>& index, const str& key) {
  assert_locked(srv_run_mutex, "trunk::find_from_index");
  auto it = index.find(key);
  if (it == index.end()) return srvtrunks.end();
  return srvtrunks.find(it->second);
}

void trunk::set_trusted(const std::set<str>& entries) {
  trusted = entries;
  trusted_parsed.clear();
  for (const str& entry : entries) {
    int colon = entry.find(str(":"));
    if (colon < 0) continue;
    str rest = entry.substr(colon + 1);
    trusted_parsed.push_back(
        trusted_address{transport_from_name(entry.left(colon)),
                        hostport_host(rest), hostport_port(rest).to_int()});
  }
}

// The pointer leads into the map node, so it is valid only until that trunk is erased.
digest_answer* trunk_digest_answer(const str& call_id) {
  auto it = trunk::find_from_index(trunk::index_callid, call_id);
  return it == srvtrunks.end() ? nullptr : &it->second.digest;
}

void trunks_clear() {
  srvtrunks.clear();
  trunk::index_hash.clear();
  trunk::index_callid.clear();
  line_key().clear();
}
