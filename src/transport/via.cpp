#include "transport/via.h"

#include "foundation/constants.h"
#include "foundation/ip_address.h"
#include "sip/sip_packet.h"
#include "transport/hostport.h"

namespace {

constexpr int sip_default_port = 5060;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Calls f(begin, end) for each piece of a Via value cut at the ";" outside
// double quotes (piece 0 is the protocol and sent-by, the others the
// parameters, untrimmed) until f returns true. Works on the bytes: no string
// handle and no allocation (both take the storage lock).
template <class F>
void for_each_piece(const char* p, int n, F f) {
  int start = 0;
  bool quoted = false;
  for (int i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && quoted) {
      ++i;
    } else if (c == ';' && !quoted) {
      if (f(start, i)) return;
      start = i + 1;
    }
  }
  f(start, n);
}

// The trimmed name of the parameter piece [b, e): its bounds through nb, ne;
// the value after "=" (trimmed) through vb, ve (vb == ve when none).
void piece_parts(const char* p, int b, int e, int& nb, int& ne, int& vb,
                 int& ve) {
  int eq = b;
  while (eq < e && p[eq] != '=') ++eq;
  nb = b;
  ne = eq;
  while (nb < ne && is_blank(p[nb])) ++nb;
  while (ne > nb && is_blank(p[ne - 1])) --ne;
  vb = eq < e ? eq + 1 : e;
  ve = e;
  while (vb < ve && is_blank(p[vb])) ++vb;
  while (ve > vb && is_blank(p[ve - 1])) --ve;
}

bool name_is(const char* p, int nb, int ne, const str& name) {
  if (ne - nb != name.length()) return false;
  for (int i = 0; i < name.length(); ++i) {
    char a = p[nb + i], b = char(name[i]);
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Bounds of the named parameter's piece and value; false when absent.
bool find_param(const str& via, const str& name, int& vb, int& ve) {
  const char* p = via.data();
  bool found = false;
  int index = 0;
  for_each_piece(p, via.length(), [&](int b, int e) {
    if (index++ == 0) return false;
    int nb, ne;
    piece_parts(p, b, e, nb, ne, vb, ve);
    found = name_is(p, nb, ne, name);
    return found;
  });
  return found;
}

// Whether a sent-by host names the same address as the raw source address.
bool same_address(const str& host, const str& address) {
  if (host.empty() || address.empty()) return false;
  bool ipv6 = host.contains(':');
  if (!ipv6 && !is_ipv4_text(host)) return false;  // a host name
  return ip_from_text(host) == address;
}

}  // namespace

str via_sent_by(const str& via) {
  // "SIP/2.0/UDP" (blanks around the slashes allowed), blanks, the sent-by.
  const char* p = via.data();
  int first_end = via.length();
  for_each_piece(p, via.length(), [&](int b, int e) {
    first_end = e;
    return true;
  });
  int e = first_end;
  while (e > 0 && is_blank(p[e - 1])) --e;
  int i = e;
  while (i > 0 && p[i - 1] != '/') --i;
  while (i < e && is_blank(p[i])) ++i;
  while (i < e && !is_blank(p[i])) ++i;
  while (i < e && is_blank(p[i])) ++i;
  return via.substr(i, e - i);
}

bool via_has_param(const str& via, const str& name) {
  int vb, ve;
  return find_param(via, name, vb, ve);
}

str via_param(const str& via, const str& name) {
  int vb, ve;
  if (!find_param(via, name, vb, ve) || vb == ve) return str::null;
  return via.substr(vb, ve - vb);
}

str via_remove_param(const str& via, const str& name) {
  const char* p = via.data();
  str out;
  bool removed = false;
  int index = 0;
  for_each_piece(p, via.length(), [&](int b, int e) {
    if (index++ > 0) {
      int nb, ne, vb, ve;
      piece_parts(p, b, e, nb, ne, vb, ve);
      if (name_is(p, nb, ne, name)) {
        removed = true;
        return false;
      }
      out += ';';
    }
    out.append_bytes(p + b, e - b);
    return false;
  });
  return removed ? out : via;
}

str via_stamped(const str& via, const ip_port& source) {
  if (source.address.empty()) return via;
  str host = hostport_host(via_sent_by(via));
  str port_text(source.port, 1);
  if (!same_address(host, source.address)) {
    str out = via_remove_param(via_remove_param(via, c_received), c_rport);
    out = trim_right(out, str::lws);
    out += ';';
    out += c_received;
    out += '=';
    out += ip_to_text(source.address, 0);
    out += ';';
    out += c_rport;
    out += '=';
    out += port_text;
    return out;
  }
  if (!via_has_param(via, c_rport)) return via;
  // Replace the rport piece in place.
  const char* p = via.data();
  str out;
  int index = 0;
  for_each_piece(p, via.length(), [&](int b, int e) {
    if (index++ > 0) {
      out += ';';
      int nb, ne, vb, ve;
      piece_parts(p, b, e, nb, ne, vb, ve);
      if (name_is(p, nb, ne, c_rport)) {
        out += c_rport;
        out += '=';
        out += port_text;
        return false;
      }
    }
    out.append_bytes(p + b, e - b);
    return false;
  });
  return out;
}

bool via_matches_source(const str& via, const ip_port& source) {
  str sent_by = via_sent_by(via);
  if (!same_address(hostport_host(sent_by), source.address)) return false;
  str port = hostport_port(sent_by);
  return (port.empty() ? sip_default_port : port.to_int()) == source.port;
}

void via_stamp(sip_packet& request) {
  if (request.vias.empty() || request.source.address.empty()) return;
  request.vias[0] = via_stamped(request.vias[0], request.source);
}
