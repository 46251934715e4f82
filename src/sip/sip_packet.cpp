// sip_packet construction and header access.
#include "sip/sip_packet.h"

#include "sip/params.h"
#include "sip/scan.h"

using namespace sip_scan;

namespace {

struct compact_pair {
  const char* full;
  const char* compact;
};

// RFC 3261 section 7.3.3 and the extensions that define compact forms.
const compact_pair compact_names[] = {
    {"Call-ID", "i"},
    {"Contact", "m"},
    {"Content-Encoding", "e"},
    {"Content-Length", "l"},
    {"Content-Type", "c"},
    {"From", "f"},
    {"Subject", "s"},
    {"Supported", "k"},
    {"To", "t"},
    {"Via", "v"},
    {"Event", "o"},
    {"Allow-Events", "u"},
    {"Refer-To", "r"},
    {"Referred-By", "b"},
    {"Accept-Contact", "a"},
    {"Reject-Contact", "j"},
    {"Request-Disposition", "d"},
    {"Session-Expires", "x"},
    {"Identity", "y"},
    {"Identity-Info", "n"},
};

// The other spelling of a header name: the compact form of a full name or
// the full name of a compact form; nullptr when there is none.
const char* other_name(const str& name) {
  const char* p = name.data();
  int n = name.length();
  for (const compact_pair& c : compact_names) {
    if (n == 1 && lower(p[0]) == c.compact[0]) return c.full;
    if (n > 1 && ieq(p, n, c.full)) return c.compact;
  }
  return nullptr;
}

bool name_matches(const str& header, const str& name, const str& compact) {
  if (header.equals_nocase(name)) return true;
  if (!compact.empty() && header.equals_nocase(compact)) return true;
  return false;
}

}  // namespace

str sip_compact_name(const str& name) {
  if (name.length() <= 1) return str::null;
  const char* c = other_name(name);
  return c ? str(c) : str::null;
}

sip_packet::sip_packet() {}

sip_packet::sip_packet(const str& method_, const name_addr& from_,
                       const name_addr& to_, const str& call_id_,
                       const str& cseq_method_)
    : request(true),
      method(method_),
      request_uri(to_.get_uri()),
      from(from_),
      to(to_),
      call_id(call_id_),
      cseq(0),
      cseq_method(cseq_method_),
      max_forwards(70) {}

sip_packet::sip_packet(int code_, const str& reason_, const sip_packet& req)
    : request(false),
      code(code_),
      reason(reason_),
      from(req.from),
      to(req.to),
      call_id(req.call_id),
      cseq(req.cseq),
      cseq_method(req.cseq_method),
      vias(req.vias),
      record_routes(req.record_routes),
      source(req.source),
      transport(req.transport),
      local_socket(req.local_socket) {}

void sip_packet::clear() { *this = sip_packet(); }

bool sip_packet::is_empty() const {
  return request ? method.empty() : code == 0;
}

namespace {

// The compact name to look for: the one given, else the known other form.
str alias(const str& name, const str& compact) {
  if (!compact.empty()) return compact;
  const char* other = other_name(name);
  return other ? str(other) : str::null;
}

}  // namespace

str sip_packet::get_header(const str& name, const str& compact) const {
  str alt = alias(name, compact);
  for (const sip_header& h : headers)
    if (name_matches(h.name, name, alt)) return h.value;
  return str::null;
}

bool sip_packet::has_header(const str& name, const str& compact) const {
  str alt = alias(name, compact);
  for (const sip_header& h : headers)
    if (name_matches(h.name, name, alt)) return true;
  return false;
}

std::vector<str> sip_packet::get_header_values(const str& name,
                                               const str& compact, bool split,
                                               char sep) const {
  std::vector<str> values;
  str alt = alias(name, compact);
  for (const sip_header& h : headers) {
    if (!name_matches(h.name, name, alt)) continue;
    if (!split) {
      values.push_back(h.value);
      continue;
    }
    for (const str& item : sip_split_list(h.value, sep)) values.push_back(item);
  }
  return values;
}

void sip_packet::append_header(const str& name, const str& value) {
  sip_header h;
  h.name = name;
  h.value = value;
  headers.push_back(h);
}

void sip_packet::remove_header(const str& name) {
  const char* other = other_name(name);
  str alt = other ? str(other) : str::null;
  size_t k = 0;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (name_matches(headers[i].name, name, alt)) continue;
    if (k != i) headers[k] = headers[i];
    ++k;
  }
  headers.resize(k);
}

void sip_packet::set_header(const str& name, const str& value) {
  remove_header(name);
  append_header(name, value);
}
