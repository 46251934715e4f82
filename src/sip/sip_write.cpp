// sip_packet::to_string: the message text in the system's header order.
#include <cstring>

#include "sip/params.h"
#include "sip/scan.h"
#include "sip/sip_packet.h"

using namespace sip_scan;

namespace {

// Appends text with every CR and LF written as a blank, so that no value can
// end its line and start a header of its own.
void append_line_text(str& out, const str& text) {
  const char* p = text.data();
  int n = text.length();
  if (!memchr(p, '\r', n) && !memchr(p, '\n', n)) {
    out += text;
    return;
  }
  for (int i = 0; i < n; ++i)
    out += (p[i] == '\r' || p[i] == '\n') ? ' ' : p[i];
}

void header_line(str& out, const char* full, const char* compact,
                 bool short_form, const str& value) {
  out += (short_form && compact) ? compact : full;
  out += ": ";
  append_line_text(out, value);
  out += "\r\n";
}

bool contains_bytes(const str& hay, const str& needle) {
  if (needle.empty() || hay.length() < needle.length()) return false;
  return memmem(hay.data(), hay.length(), needle.data(), needle.length()) !=
         nullptr;
}

struct part {
  str type;
  str text;
};

}  // namespace

str sip_packet::to_string(bool compact) const {
  str out;
  if (request) {
    append_line_text(out, method);
    out += ' ';
    append_line_text(out, request_uri.to_string());
    out += " SIP/2.0\r\n";
  } else {
    out += "SIP/2.0 ";
    out += str(code, 3);
    out += ' ';
    append_line_text(out, reason);
    out += "\r\n";
  }
  for (const str& v : vias) header_line(out, "Via", "v", compact, v);
  if (request)
    header_line(out, "Max-Forwards", nullptr, compact, str(max_forwards, 0));
  for (const name_addr& r : routes)
    header_line(out, "Route", nullptr, compact, r.to_string());
  for (const name_addr& r : record_routes)
    header_line(out, "Record-Route", nullptr, compact, r.to_string());
  if (!from.empty()) header_line(out, "From", "f", compact, from.to_string());
  if (!to.empty()) header_line(out, "To", "t", compact, to.to_string());
  if (!call_id.empty()) header_line(out, "Call-Id", "i", compact, call_id);
  if (!cseq_method.empty()) {
    str v(cseq, 0);
    v += ' ';
    v += cseq_method;
    header_line(out, "CSeq", nullptr, compact, v);
  }
  for (const name_addr& c : contacts)
    header_line(out, "Contact", "m", compact, c.to_string());
  for (const sip_header& h : headers) {
    str name = h.name;
    if (compact) {
      str c = sip_compact_name(h.name);
      if (!c.empty()) name = c;
    }
    append_line_text(out, name);
    out += ": ";
    append_line_text(out, h.value);
    out += "\r\n";
  }
  if (!expires.empty()) header_line(out, "Expires", nullptr, compact, expires);

  // Bodies: SDP first, then the others in order.
  std::vector<part> parts;
  for (const sdp& s : sdps())
    parts.push_back(part{str("application/sdp"), s.to_string(secure_media)});
  for (const sip_body& b : bodies()) parts.push_back(part{b.type, b.text});
  str body;
  str type = content_type;
  if (parts.size() == 1) {
    body = parts[0].text;
    const char* tp = type.data();
    if (type.empty() || (type.length() >= 10 && ieq(tp, 10, "multipart/")))
      type = parts[0].type;
  } else if (parts.size() > 1) {
    // multipart/mixed; keep a received boundary when it is free.
    str boundary;
    int semi = type.find(str(";"));
    if (type.length() >= 10 && ieq(type.data(), 10, "multipart/") && semi >= 0)
      boundary = param_value(type.substr(semi + 1), str("boundary"), ';');
    bool keep = !boundary.empty();
    if (!keep) boundary = "boundary-7d3f1c";
    for (int round = 0;; ++round) {
      str delim("--");
      delim += boundary;
      bool clash = false;
      for (const part& pt : parts)
        if (contains_bytes(pt.text, delim)) clash = true;
      if (!clash) break;
      keep = false;
      boundary += str(round, 0);
    }
    if (!keep) {
      type = "multipart/mixed;boundary=";
      type += boundary;
    }
    for (const part& pt : parts) {
      body += "--";
      body += boundary;
      body += "\r\nContent-Type: ";
      body += pt.type;
      body += "\r\n\r\n";
      body += pt.text;
      body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";
  }
  if (!type.empty()) header_line(out, "Content-Type", "c", compact, type);
  header_line(out, "Content-Length", "l", compact, str(body.length(), 0));
  out += "\r\n";
  out += body;
  return out;
}
