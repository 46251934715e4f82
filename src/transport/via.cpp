#include "transport/via.h"

#include <vector>

#include "foundation/constants.h"
#include "foundation/ip_address.h"
#include "sip/sip_packet.h"
#include "transport/hostport.h"

namespace {

const str blanks(" \t\r\n");
constexpr int sip_default_port = 5060;

// Cuts a Via value at the ";" outside double quotes: piece 0 is the protocol
// and sent-by, the others the parameters (untrimmed).
std::vector<str> via_pieces(const str& via) {
  std::vector<str> pieces;
  int start = 0;
  bool quoted = false;
  for (int i = 0; i < via.length(); ++i) {
    char c = char(via[i]);
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && quoted) {
      ++i;
    } else if (c == ';' && !quoted) {
      pieces.push_back(via.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(via.substr(start));
  return pieces;
}

// Name of a parameter piece ("rport", "branch", ...), trimmed.
str piece_name(const str& piece) {
  int eq = 0;
  while (eq < piece.length() && piece[eq] != '=') ++eq;
  return trim(piece.left(eq), blanks);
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
  str first = trim(via_pieces(via)[0], blanks);
  int i = first.length();
  while (i > 0 && first[i - 1] != '/') --i;
  while (i < first.length() && blanks.contains(char(first[i]))) ++i;
  while (i < first.length() && !blanks.contains(char(first[i]))) ++i;
  return trim(first.substr(i), blanks);
}

bool via_has_param(const str& via, const str& name) {
  std::vector<str> pieces = via_pieces(via);
  for (size_t i = 1; i < pieces.size(); ++i)
    if (piece_name(pieces[i]).equals_nocase(name)) return true;
  return false;
}

str via_param(const str& via, const str& name) {
  std::vector<str> pieces = via_pieces(via);
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (!piece_name(pieces[i]).equals_nocase(name)) continue;
    int eq = 0;
    while (eq < pieces[i].length() && pieces[i][eq] != '=') ++eq;
    return trim(pieces[i].substr(eq + 1), blanks);
  }
  return str::null;
}

str via_remove_param(const str& via, const str& name) {
  std::vector<str> pieces = via_pieces(via);
  str out = pieces[0];
  bool removed = false;
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (piece_name(pieces[i]).equals_nocase(name)) {
      removed = true;
      continue;
    }
    out += ';';
    out += pieces[i];
  }
  return removed ? out : via;
}

str via_stamped(const str& via, const ip_port& source) {
  if (source.address.empty()) return via;
  str host = hostport_host(via_sent_by(via));
  str port_text(source.port, 1);
  if (!same_address(host, source.address)) {
    str out = via_remove_param(via_remove_param(via, c_received), c_rport);
    out = trim_right(out, blanks);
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
  std::vector<str> pieces = via_pieces(via);
  str out = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    out += ';';
    if (piece_name(pieces[i]).equals_nocase(c_rport)) {
      out += c_rport;
      out += '=';
      out += port_text;
    } else {
      out += pieces[i];
    }
  }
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
