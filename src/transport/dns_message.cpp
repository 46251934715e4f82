#include "transport/dns_message.h"

namespace {

constexpr int header_size = 12;
constexpr int max_name_length = 255;
constexpr int max_label_length = 63;
constexpr int wire_a = 1, wire_cname = 5, wire_soa = 6, wire_aaaa = 28,
              wire_srv = 33, wire_naptr = 35;

int u16(const str& m, int pos) { return (m[pos] << 8) | m[pos + 1]; }
uint32_t u32(const str& m, int pos) {
  return (uint32_t(m[pos]) << 24) | (uint32_t(m[pos + 1]) << 16) |
         (uint32_t(m[pos + 2]) << 8) | uint32_t(m[pos + 3]);
}

void put16(str& out, int v) {
  out += char((v >> 8) & 0xff);
  out += char(v & 0xff);
}

// A character-string: one length byte, then the bytes.
bool read_text(const str& m, int& pos, int end, str& out) {
  if (pos >= end) return false;
  int n = m[pos];
  if (pos + 1 + n > end) return false;
  out = m.substr(pos + 1, n);
  pos += 1 + n;
  return true;
}

bool read_record(const str& m, int& pos, dns_record& r) {
  if (!dns_read_name(m, pos, r.name)) return false;
  if (pos + 10 > m.length()) return false;
  r.wire_type = u16(m, pos);
  r.ttl = u32(m, pos + 4);
  // RFC 2181: a TTL with the top bit set counts as 0.
  if (r.ttl & 0x80000000u) r.ttl = 0;
  int length = u16(m, pos + 8);
  int data = pos + 10;
  int end = data + length;
  if (end > m.length()) return false;
  pos = end;
  int p = data;
  switch (r.wire_type) {
    case wire_a:
      if (length != 4) return false;
      r.address = m.substr(data, 4);
      return true;
    case wire_aaaa:
      if (length != 16) return false;
      r.address = m.substr(data, 16);
      return true;
    case wire_cname: return dns_read_name(m, p, r.target) && p <= end;
    case wire_srv:
      if (length < 7) return false;
      r.priority = u16(m, data);
      r.weight = u16(m, data + 2);
      r.port = u16(m, data + 4);
      p = data + 6;
      return dns_read_name(m, p, r.target) && p <= end;
    case wire_naptr:
      if (length < 7) return false;
      r.order = u16(m, data);
      r.preference = u16(m, data + 2);
      p = data + 4;
      return read_text(m, p, end, r.flags) && read_text(m, p, end, r.service) &&
             read_text(m, p, end, r.regexp) && dns_read_name(m, p, r.target) &&
             p <= end;
    case wire_soa: {
      str mname, rname;
      if (!dns_read_name(m, p, mname) || !dns_read_name(m, p, rname))
        return false;
      if (p + 20 > end) return false;
      r.soa_minimum = u32(m, p + 16);
      return true;
    }
    default: return true;
  }
}

}  // namespace

int dns_wire_type(int type) {
  switch (type) {
    case dns_type_a: return wire_a;
    case dns_type_srv: return wire_srv;
    case dns_type_cname: return wire_cname;
    case dns_type_naptr: return wire_naptr;
    case dns_type_aaaa: return wire_aaaa;
  }
  return 0;
}

int dns_type_from_wire(int wire_type) {
  switch (wire_type) {
    case wire_a: return dns_type_a;
    case wire_srv: return dns_type_srv;
    case wire_cname: return dns_type_cname;
    case wire_naptr: return dns_type_naptr;
    case wire_aaaa: return dns_type_aaaa;
  }
  return -1;
}

str dns_type_name(int type) {
  switch (type) {
    case dns_type_a: return "A";
    case dns_type_srv: return "SRV";
    case dns_type_cname: return "CNAME";
    case dns_type_naptr: return "NAPTR";
    case dns_type_aaaa: return "AAAA";
  }
  return str::null;
}

int dns_type_from_name(const str& name) {
  for (int t = dns_type_a; t <= dns_type_aaaa; ++t)
    if (name.equals_nocase(dns_type_name(t))) return t;
  return -1;
}

str dns_build_query(uint16_t id, const str& name, int wire_type) {
  str n = name;
  if (n.length() > 0 && n[n.length() - 1] == '.') n = n.left(n.length() - 1);
  if (n.empty() || n.length() > 253) return str::null;
  str out;
  put16(out, id);
  put16(out, 0x0100);  // standard query, recursion desired
  put16(out, 1);       // one question
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  int start = 0;
  for (int i = 0; i <= n.length(); ++i) {
    if (i < n.length() && n[i] != '.') continue;
    int len = i - start;
    if (len < 1 || len > max_label_length) return str::null;
    out += char(len);
    out += n.substr(start, len);
    start = i + 1;
  }
  out += char(0);
  put16(out, wire_type);
  put16(out, 1);  // class IN
  return out;
}

bool dns_read_name(const str& m, int& pos, str& name) {
  name.clear();
  char text[max_name_length + 1];
  int out = 0;  // bytes in text
  int p = pos;
  int after = -1;  // where pos continues once a pointer was followed
  int total = 0;
  int limit = m.length();  // a pointer must point before the last target
  const unsigned char* b = reinterpret_cast<const unsigned char*>(m.data());
  int n = m.length();
  for (;;) {
    if (p >= n) return false;
    int len = b[p];
    if (len == 0) {
      if (after < 0) after = p + 1;
      break;
    }
    if ((len & 0xc0) == 0xc0) {
      if (p + 1 >= n) return false;
      int target = ((len & 0x3f) << 8) | b[p + 1];
      if (target >= limit || target >= p) return false;  // only backwards
      if (after < 0) after = p + 2;
      limit = target;
      p = target;
      continue;
    }
    if (len & 0xc0) return false;  // reserved label types
    if (p + 1 + len > n) return false;
    total += len + 1;
    if (total > max_name_length) return false;
    if (out > 0) text[out++] = '.';
    for (int i = 0; i < len; ++i) {
      char c = char(b[p + 1 + i]);
      text[out++] = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    p += 1 + len;
  }
  name = str(text, out);
  pos = after;
  return true;
}

bool dns_parse(const str& m, dns_message& out) {
  out = dns_message();
  if (m.length() < header_size) return false;
  out.id = uint16_t(u16(m, 0));
  int flags = u16(m, 2);
  out.response = (flags & 0x8000) != 0;
  out.truncated = (flags & 0x0200) != 0;
  out.rcode = flags & 0x000f;
  int qd = u16(m, 4), an = u16(m, 6), ns = u16(m, 8);
  int pos = header_size;
  for (int i = 0; i < qd; ++i) {
    str name;
    if (!dns_read_name(m, pos, name) || pos + 4 > m.length()) return false;
    if (i == 0) {
      out.question = name;
      out.question_type = u16(m, pos);
    }
    pos += 4;
  }
  for (int i = 0; i < an; ++i) {
    dns_record r;
    if (!read_record(m, pos, r)) return out.truncated;
    out.answers.push_back(r);
  }
  for (int i = 0; i < ns; ++i) {
    dns_record r;
    if (!read_record(m, pos, r)) return out.truncated;
    out.authority.push_back(r);
  }
  return true;
}
