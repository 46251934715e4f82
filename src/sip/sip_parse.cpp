// sip_packet::parse: one SIP message from its text.
#include <cstdint>
#include <cstring>

#include "sip/params.h"
#include "sip/scan.h"
#include "sip/sip_packet.h"

using namespace sip_scan;

namespace {

enum header_kind {
  h_generic,
  h_via,
  h_max_forwards,
  h_route,
  h_record_route,
  h_from,
  h_to,
  h_call_id,
  h_cseq,
  h_contact,
  h_expires,
  h_content_type,
  h_content_length,
};

header_kind classify(const char* p, int n) {
  if (n == 1) {
    switch (lower(p[0])) {
      case 'v': return h_via;
      case 'f': return h_from;
      case 't': return h_to;
      case 'i': return h_call_id;
      case 'm': return h_contact;
      case 'c': return h_content_type;
      case 'l': return h_content_length;
    }
    return h_generic;
  }
  switch (lower(p[0])) {
    case 'v':
      if (ieq(p, n, "via")) return h_via;
      break;
    case 'm':
      if (ieq(p, n, "max-forwards")) return h_max_forwards;
      break;
    case 'r':
      if (ieq(p, n, "route")) return h_route;
      if (ieq(p, n, "record-route")) return h_record_route;
      break;
    case 'f':
      if (ieq(p, n, "from")) return h_from;
      break;
    case 't':
      if (ieq(p, n, "to")) return h_to;
      break;
    case 'c':
      if (ieq(p, n, "call-id")) return h_call_id;
      if (ieq(p, n, "cseq")) return h_cseq;
      if (ieq(p, n, "contact")) return h_contact;
      if (ieq(p, n, "content-type")) return h_content_type;
      if (ieq(p, n, "content-length")) return h_content_length;
      break;
    case 'e':
      if (ieq(p, n, "expires")) return h_expires;
      break;
  }
  return h_generic;
}

// Offset of the first CR or LF at or after i, n when there is none.
inline int line_end(const char* p, int i, int n) {
  const char* lf = static_cast<const char*>(memchr(p + i, '\n', size_t(n - i)));
  int end = lf ? int(lf - p) : n;
  const char* cr =
      static_cast<const char*>(memchr(p + i, '\r', size_t(end - i)));
  return cr ? int(cr - p) : end;
}

// A run of decimal digits as a value; false when empty, not all digits, or
// above limit.
bool read_number(const char* p, int n, uint64_t limit, uint64_t& value) {
  if (n == 0 || n > 20) return false;
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    if (!is_digit(p[i])) return false;
    v = v * 10 + uint64_t(p[i] - '0');
    if (v > limit) return false;
  }
  value = v;
  return true;
}

// Via value: sent-protocol LWS sent-by *(";" param), blanks allowed around
// "/", ";" and "=". 0: well formed; 1: protocol and sent-by readable, the
// parameters not; 2: unreadable.
int check_via(const str& v) {
  const char* p = v.data();
  int n = v.length();
  int i = 0;
  auto skip = [&] {
    while (i < n && is_lws(p[i])) ++i;
  };
  for (int part = 0; part < 3; ++part) {
    skip();
    int b = i;
    while (i < n && is_token(p[i])) ++i;
    if (i == b) return 2;
    skip();
    if (part < 2) {
      if (i >= n || p[i] != '/') return 2;
      ++i;
    }
  }
  int b = i;
  if (i < n && p[i] == '[') {
    while (i < n && p[i] != ']') ++i;
    if (i >= n) return 2;
    ++i;
  }
  while (i < n && !is_lws(p[i]) && p[i] != ';' && p[i] != ',') ++i;
  if (i == b) return 2;
  skip();
  while (i < n) {
    if (p[i] != ';') return 1;
    ++i;
    skip();
    int nb = i;
    while (i < n && is_token(p[i])) ++i;
    if (i == nb) return 1;
    skip();
    if (i < n && p[i] == '=') {
      ++i;
      skip();
      int vb = i;
      if (i < n && p[i] == '"') {
        int q = quoted_end(p, n, i);
        if (q < 0) return 1;
        i = q;
      } else if (i < n && p[i] == '[') {
        while (i < n && p[i] != ']') ++i;
        if (i >= n) return 1;
        ++i;
      } else {
        while (i < n && (is_token(p[i]) || p[i] == ':')) ++i;
      }
      if (i == vb) return 1;
      skip();
    }
  }
  return 0;
}

// Content-Type without parameters, compared without case.
bool type_is(const str& type, const char* want) {
  const char* p = type.data();
  int n = type.length();
  int e = 0;
  while (e < n && p[e] != ';' && !is_lws(p[e])) ++e;
  return ieq(p, e, want);
}

bool type_is_multipart(const str& type) {
  const char* p = type.data();
  return type.length() >= 10 && ieq(p, 10, "multipart/");
}

// Text with every "CR/LF followed by blanks" replaced by one blank.
str unfold(const str& text) {
  const char* p = text.data();
  int n = text.length();
  str out;
  int i = 0;
  while (i < n) {
    int b = i;
    i = line_end(p, i, n);
    out.append_bytes(p + b, i - b);
    if (i >= n) break;
    while (i < n && is_lws(p[i])) ++i;
    out += ' ';
  }
  return out;
}

void add_body(std::vector<sdp>& sdps, std::vector<sip_body>& bodies,
              const str& type, const str& text) {
  if (text.empty()) return;
  if (type_is(type, "application/sdp")) {
    sdps.emplace_back();
    if (sdps.back().parse(text)) return;
    sdps.pop_back();
  }
  bodies.emplace_back();
  bodies.back().type = type;
  bodies.back().text = text;
}

// End of the header block of a MIME part: the offset just past the empty
// line, or -1.
int part_header_end(const char* p, int n) {
  if (n >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
  if (n >= 1 && p[0] == '\n') return 1;
  for (int i = 0; i + 1 < n; ++i) {
    if (p[i] == '\n' && p[i + 1] == '\n') return i + 2;
    if (i + 3 < n && p[i] == '\r' && p[i + 1] == '\n' && p[i + 2] == '\r' &&
        p[i + 3] == '\n')
      return i + 4;
  }
  return -1;
}

// Splits a multipart body at its boundary; false when the boundary is missing.
bool split_multipart(std::vector<sdp>& sdps, std::vector<sip_body>& bodies,
                     const str& body, const str& boundary) {
  if (boundary.empty()) return false;
  str delim("--");
  delim += boundary;
  const char* p = body.data();
  int n = body.length();
  const char* d = delim.data();
  int dn = delim.length();
  // Delimiter positions: at the start or right after a line end.
  std::vector<int> marks;
  for (int i = 0; i + dn <= n; ++i) {
    if ((i == 0 || p[i - 1] == '\n') && p[i] == '-' &&
        memcmp(p + i, d, dn) == 0)
      marks.push_back(i);
  }
  if (marks.empty()) return false;
  for (size_t k = 0; k < marks.size(); ++k) {
    int after = marks[k] + dn;
    if (after + 1 < n + 1 && after + 2 <= n && p[after] == '-' &&
        p[after + 1] == '-')
      break;  // close
    if (k + 1 >= marks.size())
      break;  // no closing delimiter: the rest is epilogue
    // Part content: after the delimiter line up to the line end before the next
    // mark.
    int b = after;
    while (b < n && p[b] != '\n') ++b;
    if (b < n) ++b;
    int e = marks[k + 1];
    if (e > b && p[e - 1] == '\n') --e;
    if (e > b && p[e - 1] == '\r') --e;
    if (e < b) e = b;
    str part = body.substr(b, e - b);
    int he = part_header_end(part.data(), part.length());
    str headers = he < 0 ? str::null : part.substr(0, he);
    str content = he < 0 ? part : part.substr(he);
    str type;
    if (!headers.empty()) {
      // Content-Type of the part (compact "c" too).
      const char* hp = headers.data();
      int hn = headers.length();
      int i = 0;
      while (i < hn) {
        int lb = i;
        while (i < hn && hp[i] != '\r' && hp[i] != '\n') ++i;
        int le = i;
        while (i < hn && (hp[i] == '\r' || hp[i] == '\n')) ++i;
        int c = lb;
        while (c < le && hp[c] != ':') ++c;
        int ne = c;
        while (ne > lb && is_ws(hp[ne - 1])) --ne;
        if (c < le && (ieq(hp + lb, ne - lb, "content-type") ||
                       ieq(hp + lb, ne - lb, "c"))) {
          int vb = c + 1, ve = le;
          while (vb < ve && is_lws(hp[vb])) ++vb;
          while (ve > vb && is_lws(hp[ve - 1])) --ve;
          type = headers.substr(vb, ve - vb);
          break;
        }
      }
    }
    if (type.empty()) type = "text/plain";  // RFC 2046 default
    add_body(sdps, bodies, type, content);
  }
  return true;
}

// What parsing learned so far: the first fault found, the headers seen
// once, and whether the transaction can still be identified.
struct parse_state {
  const str& text;
  const char* p;
  int n;
  str first_error;
  bool seen_from = false, seen_to = false, seen_call_id = false,
       seen_cseq = false;
  bool via_ok = true, cseq_ok = true, call_id_ok = true;
  bool have_length = false;
  uint64_t content_length = 0;
  int body_start = 0;

  explicit parse_state(const str& t) : text(t), p(t.data()), n(t.length()) {
    body_start = n;
  }
  void fail(const char* why) {
    if (first_error.empty()) first_error = why;
  }
};

// Status line: version SP code SP reason (the reason may be empty). False
// drops the message.
bool parse_status_line(sip_packet& m, parse_state& st, int lb, int le,
                       str* error) {
  const char* p = st.p;
  m.request = false;
  int k = lb;
  while (k < le && p[k] != ' ') ++k;
  if (!ieq(p + lb, k - lb, "SIP/2.0")) {
    if (error) *error = "unsupported SIP version";
    return false;
  }
  while (k < le && p[k] == ' ') ++k;
  int cb = k;
  while (k < le && p[k] != ' ') ++k;
  uint64_t c = 0;
  if (k - cb != 3 || !read_number(p + cb, 3, 999, c) || c < 100 || c > 699) {
    if (error) *error = "bad status code";
    return false;
  }
  m.code = int(c);
  if (k < le) ++k;
  m.reason = st.text.substr(k, le - k);
  return true;
}

// Request line: method SP Request-URI SP version. Extra blanks between the
// words and at the end are tolerated. False drops the message.
bool parse_request_line(sip_packet& m, parse_state& st, int lb, int le,
                        str* error) {
  const char* p = st.p;
  m.request = true;
  int wb[3] = {0, 0, 0}, we[3] = {0, 0, 0}, words = 0;
  int k = lb;
  while (k < le) {
    while (k < le && p[k] == ' ') ++k;
    if (k >= le) break;
    int b = k;
    while (k < le && p[k] != ' ') ++k;
    if (words < 3) {
      wb[words] = b;
      we[words] = k;
    }
    ++words;
  }
  if (words == 0) {
    if (error) *error = "empty start line";
    return false;
  }
  m.method = st.text.substr(wb[0], we[0] - wb[0]);
  for (int c = wb[0]; c < we[0]; ++c)
    if (!is_token(p[c])) st.fail("bad method");
  if (words != 3) {
    st.fail("bad request line");
  } else {
    if (!ieq(p + wb[2], we[2] - wb[2], "SIP/2.0"))
      st.fail("unsupported SIP version");
    m.request_uri = st.text.substr(wb[1], we[1] - wb[1]);
    if (p[wb[1]] == '<' || !m.request_uri.valid()) st.fail("bad Request-URI");
  }
  return true;
}

// Via: every item kept; an unreadable first one makes the message
// unanswerable. Empty items (",,") are malformed as well.
void read_via(sip_packet& m, parse_state& st, const str& value) {
  if (!sip_list_balanced(value)) {
    st.via_ok = false;
    st.fail("bad Via");
    return;
  }
  const char* vp = value.data();
  int vn = value.length();
  int items = 0, commas = 0;
  for (const str& v : sip_split_list(value)) {
    ++items;
    int level = check_via(v);
    if (level != 0) st.fail("bad Via");
    if (level == 2 && m.vias.empty()) st.via_ok = false;
    m.vias.push_back(v);
  }
  for (int k = 0, depth = 0; k < vn; ++k) {
    if (vp[k] == '"') {
      int q = quoted_end(vp, vn, k);
      k = q < 0 ? vn : q - 1;
    } else if (vp[k] == '<') {
      ++depth;
    } else if (vp[k] == '>') {
      --depth;
    } else if (vp[k] == ',' && depth == 0) {
      ++commas;
    }
  }
  if (items == 0 || commas != items - 1) st.fail("bad Via");
}

// Route, Record-Route and Contact: lists of name-addr items.
void read_address_list(sip_packet& m, parse_state& st, header_kind kind,
                       const str& value) {
  std::vector<name_addr>& list = kind == h_route          ? m.routes
                                 : kind == h_record_route ? m.record_routes
                                                          : m.contacts;
  if (!sip_list_balanced(value)) {
    st.fail("unbalanced quotes or brackets");
    return;
  }
  for (const str& item : sip_split_list(value)) {
    address_check c = name_addr_check(item);
    if (!c.valid) st.fail("bad address");
    // A bare URI with headers must be written in angle brackets.
    if (kind == h_contact && !c.angle && c.uri_headers) st.fail("bad Contact");
    list.emplace_back(item);
  }
}

void read_from_or_to(sip_packet& m, parse_state& st, bool is_from,
                     const str& value) {
  bool& seen = is_from ? st.seen_from : st.seen_to;
  if (seen) st.fail(is_from ? "second From" : "second To");
  seen = true;
  if (!sip_list_balanced(value) || !name_addr_check(value).valid)
    st.fail(is_from ? "bad From" : "bad To");
  (is_from ? m.from : m.to) = value;
}

void read_call_id(sip_packet& m, parse_state& st, const str& value) {
  if (st.seen_call_id) {
    st.fail("second Call-ID");
    return;
  }
  st.seen_call_id = true;
  m.call_id = value;
  const char* vp = value.data();
  int vn = value.length();
  bool hash = false;
  for (int k = 0; k < vn; ++k) {
    if (is_lws(vp[k])) st.call_id_ok = false;
    if (vp[k] == '#') hash = true;
  }
  if (vn == 0) st.call_id_ok = false;
  // "#" joins a Call-ID and a tag into a call leg's key: a Call-ID holding
  // one (which RFC 3261 does not allow) could name another leg. Such a
  // request is still answered (400).
  if (!st.call_id_ok || hash) st.fail("bad Call-ID");
}

void read_cseq(sip_packet& m, parse_state& st, const str& value) {
  if (st.seen_cseq) {
    st.fail("second CSeq");
    return;
  }
  st.seen_cseq = true;
  const char* vp = value.data();
  int vn = value.length();
  int k = 0;
  while (k < vn && is_digit(vp[k])) ++k;
  // An overlarge number is malformed but still answerable (its method and
  // the Via identify the transaction); no digits or no method is
  // unreadable.
  uint64_t v = 0;
  if (k == 0) st.cseq_ok = false;
  if (k > 0 && !read_number(vp, k, 0xFFFFFFFFu, v))
    st.fail("CSeq number too large");
  int mb = k;
  while (mb < vn && is_lws(vp[mb])) ++mb;
  if (mb == k || mb >= vn) st.cseq_ok = false;
  for (int c = mb; c < vn; ++c)
    if (!is_token(vp[c])) st.cseq_ok = false;
  m.cseq = unsigned(v);
  m.cseq_method = value.substr(mb);
  if (!st.cseq_ok) st.fail("bad CSeq");
}

void read_content_length(parse_state& st, const str& value) {
  uint64_t v = 0;
  if (!read_number(value.data(), value.length(), 0x7FFFFFFF, v))
    st.fail("bad Content-Length");
  else if (st.have_length && v != st.content_length)
    st.fail("conflicting Content-Length");
  st.have_length = true;
  st.content_length = v;
}

// One header: name in [hb, ne), value already trimmed and unfolded.
void read_header(sip_packet& m, parse_state& st, int hb, int ne,
                 const str& value) {
  header_kind kind = classify(st.p + hb, ne - hb);
  switch (kind) {
    case h_generic: {
      sip_header h;
      h.name = st.text.substr(hb, ne - hb);
      h.value = value;
      m.headers.push_back(h);
      break;
    }
    case h_via: read_via(m, st, value); break;
    case h_max_forwards: {
      uint64_t v = 0;
      if (!read_number(value.data(), value.length(), 255, v))
        st.fail("bad Max-Forwards");
      m.max_forwards = int(v);
      break;
    }
    case h_route:
    case h_record_route:
    case h_contact: read_address_list(m, st, kind, value); break;
    case h_from:
    case h_to: read_from_or_to(m, st, kind == h_from, value); break;
    case h_call_id: read_call_id(m, st, value); break;
    case h_cseq: read_cseq(m, st, value); break;
    case h_expires: m.expires = value; break;
    case h_content_type: m.content_type = value; break;
    case h_content_length: read_content_length(st, value); break;
  }
}

// Header lines from offset i up to the empty line, which sets body_start.
void read_header_lines(sip_packet& m, parse_state& st, int i) {
  const char* p = st.p;
  int n = st.n;
  while (i < n) {
    int hb = i;
    if (p[i] == '\r' || p[i] == '\n') {  // empty line
      if (p[i] == '\r') ++i;
      if (i < n && p[i] == '\n') ++i;
      st.body_start = i;
      return;
    }
    // One logical line with its continuation lines.
    bool folded = false;
    int he;
    while (true) {
      i = line_end(p, i, n);
      he = i;
      if (i < n && p[i] == '\r') ++i;
      if (i < n && p[i] == '\n') ++i;
      if (i < n && is_ws(p[i])) {
        folded = true;
        continue;
      }
      break;
    }
    int c = hb;
    while (c < he && p[c] != ':') ++c;
    int ne = c;
    while (ne > hb && is_ws(p[ne - 1])) --ne;
    bool name_ok = c < he && ne > hb;
    for (int k = hb; k < ne && name_ok; ++k)
      if (!is_token(p[k])) name_ok = false;
    if (!name_ok) {
      st.fail("malformed header line");
      continue;
    }
    int vb = c + 1, ve = he;
    while (vb < ve && is_lws(p[vb])) ++vb;
    while (ve > vb && is_lws(p[ve - 1])) --ve;
    str value = st.text.substr(vb, ve - vb);
    if (folded) value = unfold(value);
    read_header(m, st, hb, ne, value);
  }
}

// The outcome: dropped when the transaction cannot be identified, bad (to
// be answered 400) for any other fault.
sip_parse_result judge_message(const sip_packet& m, parse_state& st,
                               str* error) {
  if (m.vias.empty()) st.via_ok = false;
  if (!st.seen_cseq) st.cseq_ok = false;
  if (!st.seen_call_id) st.call_id_ok = false;
  if (!st.via_ok || !st.cseq_ok || !st.call_id_ok) {
    if (error)
      *error = st.first_error.empty() ? str("missing Via, CSeq or Call-ID")
                                      : st.first_error;
    return sip_parse_drop;
  }
  if (!st.seen_from) st.fail("missing From");
  if (!st.seen_to) st.fail("missing To");
  if (m.request && st.first_error.empty() && m.cseq_method != m.method)
    st.fail("CSeq method does not match the request");
  if (!st.first_error.empty()) {
    if (error) *error = st.first_error;
    return sip_parse_bad;
  }
  return sip_parse_ok;
}

}  // namespace

sip_parse_result sip_packet::parse(const str& text, str* error) {
  clear();
  parse_state st(text);
  const char* p = st.p;
  int n = st.n;
  int i = 0;
  while (i < n && (p[i] == '\r' || p[i] == '\n' || is_ws(p[i]))) ++i;
  int lb = i;
  i = line_end(p, i, n);
  int le = i;
  if (i < n && p[i] == '\r') ++i;
  if (i < n && p[i] == '\n') ++i;
  bool status = le - lb >= 4 && ieq(p + lb, 4, "SIP/");
  if (status ? !parse_status_line(*this, st, lb, le, error)
             : !parse_request_line(*this, st, lb, le, error))
    return sip_parse_drop;
  read_header_lines(*this, st, i);
  // Body.
  if (st.body_start < n || st.have_length) {
    int avail = n - st.body_start;
    if (avail < 0) avail = 0;
    if (st.have_length && st.content_length > uint64_t(avail)) {
      st.fail("Content-Length larger than the message");
    } else {
      int len = st.have_length ? int(st.content_length) : 0;
      if (len > 0) body_text_ = text.substr(st.body_start, len);
    }
  }
  return judge_message(*this, st, error);
}

void sip_packet::read_bodies() const {
  if (body_text_.empty()) return;
  str body = body_text_;
  body_text_ = str::null;
  if (type_is_multipart(content_type)) {
    int semi = content_type.find(str(";"));
    str boundary = semi < 0 ? str::null
                            : param_value(content_type.substr(semi + 1),
                                          str("boundary"), ';');
    if (split_multipart(sdps_, bodies_, body, boundary)) return;
  }
  add_body(sdps_, bodies_, content_type, body);
}

std::vector<sdp>& sip_packet::sdps() {
  read_bodies();
  return sdps_;
}

const std::vector<sdp>& sip_packet::sdps() const {
  read_bodies();
  return sdps_;
}

std::vector<sip_body>& sip_packet::bodies() {
  read_bodies();
  return bodies_;
}

const std::vector<sip_body>& sip_packet::bodies() const {
  read_bodies();
  return bodies_;
}
