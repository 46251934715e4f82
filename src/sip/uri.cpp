#include "sip/uri.h"

#include <cstring>

#include "foundation/encoding.h"
#include "sip/scan.h"

using namespace sip_scan;

namespace {

const char hex_upper[] = "0123456789ABCDEF";

bool has_escape(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] == '%') return true;
  return false;
}

// Splits [b, e) of text into name[=value] items separated by sep.
void split_params(const str& text, const char* p, int b, int e, char sep,
                  std::vector<sip_param>& out) {
  int i = b;
  while (i < e) {
    int j = i;
    while (j < e && p[j] != sep) ++j;
    if (j > i) {
      sip_param param;
      int eq = i;
      while (eq < j && p[eq] != '=') ++eq;
      param.name = text.substr(i, eq - i);
      if (eq < j) {
        param.has_value = true;
        param.value = text.substr(eq + 1, j - eq - 1);
      }
      out.push_back(param);
    }
    i = j + 1;
  }
}

const sip_param* find_param(const std::vector<sip_param>& list,
                            const str& name) {
  for (const sip_param& p : list)
    if (p.name.equals_nocase(name)) return &p;
  return nullptr;
}

bool is_reserved(char c) {
  switch (c) {
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',': return true;
  }
  return false;
}

// Copy for comparisons (RFC 3261 section 19.1.4): an escape of a character
// outside the reserved set is resolved, an escaped reserved character stays
// escaped (hex digits in upper case); optionally lower-cased.
str canonical(const str& text, bool fold) {
  const char* p = text.data();
  int n = text.length();
  str t;
  if (!has_escape(p, n)) {
    t = text;
  } else {
    for (int i = 0; i < n; ++i) {
      if (p[i] == '%' && i + 2 < n && is_hex(p[i + 1]) && is_hex(p[i + 2])) {
        char c =
            char(hex_digit_value(p[i + 1]) * 16 + hex_digit_value(p[i + 2]));
        if (is_reserved(c)) {
          t += '%';
          t += hex_upper[(unsigned char)c >> 4];
          t += hex_upper[(unsigned char)c & 15];
        } else {
          t += c;
        }
        i += 2;
      } else {
        t += p[i];
      }
    }
  }
  if (!fold) return t;
  return to_lower(t);
}

bool equal_nocase_unescaped(const str& a, const str& b) {
  return canonical(a, true) == canonical(b, true);
}

}  // namespace

str uri_unescape(const str& text) {
  const char* p = text.data();
  int n = text.length();
  if (!has_escape(p, n)) return text;
  str out;
  int done = 0;
  for (int i = 0; i + 2 < n; ++i) {
    if (p[i] == '%' && is_hex(p[i + 1]) && is_hex(p[i + 2])) {
      out.append_bytes(p + done, i - done);
      out += char(hex_digit_value(p[i + 1]) * 16 + hex_digit_value(p[i + 2]));
      i += 2;
      done = i + 1;
    }
  }
  out.append_bytes(p + done, n - done);
  return out;
}

uri::uri() {}

uri::uri(const str& text) : text_(text), parsed_(text.empty()) {}

uri::uri(const char* text) : text_(text) { parsed_ = text_.empty(); }

uri& uri::operator=(const str& text) {
  clear();
  text_ = text;
  parsed_ = text.empty();
  return *this;
}

void uri::parse() const {
  if (parsed_) return;
  parsed_ = true;
  const char* p = text_.data();
  int n = text_.length();
  int colon = 0;
  while (colon < n && p[colon] != ':') {
    char c = p[colon];
    if (!(is_alnum(c) || c == '+' || c == '-' || c == '.')) break;
    ++colon;
  }
  if (colon == 0 || colon >= n || p[colon] != ':') return;
  scheme_ = to_lower(text_.substr(0, colon));
  int i = colon + 1;
  if (!is_sip() && !is_tel()) return;
  if (is_tel()) {
    int semi = i;
    while (semi < n && p[semi] != ';') ++semi;
    user_ = text_.substr(i, semi - i);
    split_params(text_, p, semi + 1, n, ';', params_);
    return;
  }
  // The user part ends at the first "@" (it may hold "?" and ";"); the
  // headers begin at the first "?" after the host.
  int at = -1;
  for (int k = i; k < n; ++k) {
    if (p[k] == '@') {
      at = k;
      break;
    }
  }
  if (at >= 0) {
    int pc = i;
    while (pc < at && p[pc] != ':') ++pc;
    user_ = text_.substr(i, pc - i);
    if (pc < at) password_ = text_.substr(pc + 1, at - pc - 1);
    i = at + 1;
  }
  int q = i;
  while (q < n && p[q] != '?') ++q;
  // host [":" port] then ";" parameters up to the headers.
  int hb = i;
  int he;
  if (i < q && p[i] == '[') {
    he = i;
    while (he < q && p[he] != ']') ++he;
    if (he < q) ++he;
  } else {
    he = i;
    while (he < q && p[he] != ':' && p[he] != ';') {
      if (p[he] == '{') {  // placeholder: copy through its closing brace
        while (he < q && p[he] != '}') ++he;
        if (he < q) ++he;
        continue;
      }
      ++he;
    }
  }
  host_ = to_lower(text_.substr(hb, he - hb));
  i = he;
  if (i < q && p[i] == ':') {
    int pb = ++i;
    while (i < q && p[i] != ';') ++i;
    port_ = text_.substr(pb, i - pb);
  }
  if (i < q && p[i] == ';') split_params(text_, p, i + 1, q, ';', params_);
  if (q < n) split_params(text_, p, q + 1, n, '&', headers_);
}

void uri::touch() {
  parse();
  dirty_ = true;
}

str uri::scheme() const {
  parse();
  return scheme_;
}
str uri::user() const {
  parse();
  return user_;
}
str uri::password() const {
  parse();
  return password_;
}
str uri::host() const {
  parse();
  return host_;
}
str uri::port() const {
  parse();
  return port_;
}

str uri::param(const str& name) const {
  parse();
  const sip_param* p = find_param(params_, name);
  return p ? p->value : str::null;
}

bool uri::has_param(const str& name) const {
  parse();
  return find_param(params_, name) != nullptr;
}

const std::vector<sip_param>& uri::params() const {
  parse();
  return params_;
}

str uri::header(const str& name) const {
  parse();
  const sip_param* p = find_param(headers_, name);
  return p ? uri_unescape(p->value) : str::null;
}

const std::vector<sip_param>& uri::headers() const {
  parse();
  return headers_;
}

void uri::set_scheme(const str& scheme) {
  touch();
  scheme_ = to_lower(scheme);
}

void uri::set_user(const str& user) {
  touch();
  const char* p = user.data();
  int n = user.length();
  bool plain = true;
  for (int i = 0; i < n && plain; ++i) {
    if (is_user_char(p[i])) continue;
    if (p[i] == '%' && i + 2 < n && is_hex(p[i + 1]) && is_hex(p[i + 2]))
      continue;
    plain = false;
  }
  if (plain) {
    user_ = user;
    return;
  }
  str out;
  for (int i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)p[i];
    bool keep = is_user_char(char(c)) ||
                (c == '%' && i + 2 < n && is_hex(p[i + 1]) && is_hex(p[i + 2]));
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += hex_upper[c >> 4];
      out += hex_upper[c & 15];
    }
  }
  user_ = out;
}

namespace {

// A copy of text with every byte that keep() refuses written as "%hh"; an
// existing "%hh" escape stays. The text itself when nothing needs escaping.
template <class pred>
str escape_with(const str& text, pred keep) {
  const char* p = text.data();
  int n = text.length();
  auto ok = [&](int i) {
    return keep(p[i]) ||
           (p[i] == '%' && i + 2 < n && is_hex(p[i + 1]) && is_hex(p[i + 2]));
  };
  int i = 0;
  while (i < n && ok(i)) ++i;
  if (i == n) return text;
  str out;
  out.append_bytes(p, i);
  for (; i < n; ++i) {
    if (ok(i)) {
      out += p[i];
    } else {
      unsigned char c = (unsigned char)p[i];
      out += '%';
      out += hex_upper[c >> 4];
      out += hex_upper[c & 15];
    }
  }
  return out;
}

bool is_placeholder(const str& text) {
  int n = text.length();
  return n >= 2 && text[0] == '{' && text[n - 1] == '}';
}

bool is_host_char(char c) {
  return is_alnum(c) || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_text(const str& text) {
  const char* p = text.data();
  int n = text.length();
  bool colon = false;
  for (int i = 0; i < n; ++i) {
    if (p[i] == ':')
      colon = true;
    else if (!is_hex(p[i]) && p[i] != '.')
      return false;
  }
  return colon;
}

// paramchar of RFC 3261: param-unreserved, unreserved, escaped.
bool is_param_char(char c) {
  if (is_unreserved(c)) return true;
  switch (c) {
    case '[':
    case ']':
    case '/':
    case ':':
    case '&':
    case '+':
    case '$': return true;
  }
  return false;
}

}  // namespace

// Setters keep the shape of the URI: what its part may not hold is escaped
// (a port keeps its digits), so no value ends the line, the brackets or the
// part it belongs to. Placeholders such as "{x-pre-adr}" stay.
void uri::set_password(const str& password) {
  touch();
  password_ = escape_with(password, is_password_char);
}

void uri::set_host(const str& host) {
  touch();
  const char* p = host.data();
  int n = host.length();
  if (is_placeholder(host)) {
    host_ = host;
    return;
  }
  if (n > 1 && p[0] == '[' && p[n - 1] == ']' &&
      is_ipv6_text(host.substr(1, n - 2))) {
    host_ = to_lower(host);
    return;
  }
  // An IPv6 address goes in brackets.
  if (is_ipv6_text(host)) {
    str b("[");
    b += host;
    b += ']';
    host_ = to_lower(b);
    return;
  }
  host_ = to_lower(escape_with(host, is_host_char));
}

void uri::set_port(const str& port) {
  touch();
  if (is_placeholder(port)) {
    port_ = port;
    return;
  }
  const char* p = port.data();
  int n = port.length();
  int i = 0;
  while (i < n && is_ws(p[i])) ++i;
  int b = i;
  while (i < n && is_digit(p[i])) ++i;
  port_ = port.substr(b, i - b);
}

void uri::set_port(int port) {
  touch();
  port_ = port > 0 ? str(port, 0) : str::null;
}

void uri::set_param(const str& name_in, const str& value_in) {
  touch();
  str name = escape_with(name_in, is_param_char);
  str value = is_placeholder(value_in) ? value_in
                                       : escape_with(value_in, is_param_char);
  put_param(params_, name, value);
}

void put_param(std::vector<sip_param>& list, const str& name,
               const str& value) {
  for (sip_param& p : list) {
    if (p.name.equals_nocase(name)) {
      p.value = value;
      p.has_value = !value.empty();
      return;
    }
  }
  sip_param p;
  p.name = name;
  p.value = value;
  p.has_value = !value.empty();
  list.push_back(p);
}

void remove_params(std::vector<sip_param>& list, const str& name) {
  std::erase_if(list,
                [&](const sip_param& p) { return p.name.equals_nocase(name); });
}

void uri::remove_param(const str& name) {
  touch();
  remove_params(params_, name);
}

void uri::clear_headers() {
  touch();
  headers_.clear();
}

void uri::clear() {
  text_ = str::null;
  parsed_ = true;
  dirty_ = false;
  scheme_ = str::null;
  user_ = str::null;
  password_ = str::null;
  host_ = str::null;
  port_ = str::null;
  params_.clear();
  headers_.clear();
}

bool uri::empty() const {
  if (!dirty_) return text_.empty();
  parse();
  return scheme_.empty() && user_.empty() && host_.empty();
}

bool uri::valid() const {
  if (dirty_) return !scheme_.empty();
  return uri_text_valid(text_.data(), text_.length());
}

namespace {

// Bytes that never stand unescaped in a SIP URI: blanks, line ends, quotes
// and angle brackets.
struct forbidden_table {
  bool bad[256] = {};
  forbidden_table() {
    for (unsigned char c : {' ', '\t', '\r', '\n', '<', '>', '"'})
      bad[c] = true;
  }
};
const forbidden_table forbidden;

}  // namespace

bool uri_text_valid(const char* p, int n) {
  int colon = 0;
  while (colon < n && (is_alnum(p[colon]) || p[colon] == '+' ||
                       p[colon] == '-' || p[colon] == '.'))
    ++colon;
  if (colon == 0 || colon >= n || p[colon] != ':') return false;
  bool sip = ieq(p, colon, "sip") || ieq(p, colon, "sips");
  bool tel = ieq(p, colon, "tel");
  if (!sip && !tel) return true;
  // One pass: forbidden bytes, the first "@" and the first "?" after it.
  int at = -1, q = n;
  for (int k = colon + 1; k < n; ++k) {
    unsigned char c = (unsigned char)p[k];
    if (forbidden.bad[c]) return false;
    if (c == '@' && at < 0)
      at = k;
    else if (c == '?' && q == n)
      q = k;
  }
  int i = colon + 1;
  if (tel) return i < n && p[i] != ';';
  if (at >= 0) {
    if (at == colon + 1) return false;  // "@" without a user part
    i = at + 1;
    // A "?" inside the user part does not start the headers.
    if (q < at) {
      q = n;
      for (int k = i; k < n; ++k)
        if (p[k] == '?') {
          q = k;
          break;
        }
    }
  }
  int hb = i;
  if (i < q && p[i] == '[') {
    while (i < q && p[i] != ']') ++i;
    if (i >= q) return false;
    ++i;
  } else {
    while (i < q && p[i] != ':' && p[i] != ';') {
      if (p[i] == '{') {
        while (i < q && p[i] != '}') ++i;
        if (i < q) ++i;
        continue;
      }
      if (p[i] == '@' || p[i] == ',') return false;
      ++i;
    }
  }
  if (i == hb) return false;
  if (i < q && p[i] == ':') {
    int pb = ++i;
    while (i < q && p[i] != ';') ++i;
    if (i == pb) return false;
    if (p[pb] != '{')
      for (int k = pb; k < i; ++k)
        if (!is_digit(p[k])) return false;
  }
  return true;
}

bool uri::is_sip() const {
  parse();
  return scheme_ == "sip" || scheme_ == "sips";
}

bool uri::is_tel() const {
  parse();
  return scheme_ == "tel";
}

str uri::build() const {
  str out;
  out += scheme_.empty() ? str("sip") : scheme_;
  out += ':';
  if (is_tel()) {
    out += user_;
  } else {
    if (!user_.empty() || !password_.empty()) {
      out += user_;
      if (!password_.empty()) {
        out += ':';
        out += password_;
      }
      out += '@';
    }
    out += host_;
    if (!port_.empty()) {
      out += ':';
      out += port_;
    }
  }
  for (const sip_param& p : params_) {
    out += ';';
    out += p.name;
    if (p.has_value) {
      out += '=';
      out += p.value;
    }
  }
  for (size_t i = 0; i < headers_.size(); ++i) {
    out += i == 0 ? '?' : '&';
    out += headers_[i].name;
    out += '=';
    out += headers_[i].value;
  }
  return out;
}

str uri::to_string() const {
  if (!dirty_) return text_;
  parse();
  if (scheme_.empty() && host_.empty() && user_.empty()) return str::null;
  return build();
}

bool uri::operator==(const uri& o) const {
  parse();
  o.parse();
  if (!scheme_.equals_nocase(o.scheme_)) return false;
  if (!is_sip() && !is_tel()) return to_string().equals_nocase(o.to_string());
  if (is_tel()) {
    // Numbers compare without visual separators; parameters as for sip.
    auto digits = [](const str& s) {
      str out;
      const char* p = s.data();
      for (int i = 0; i < s.length(); ++i)
        if (p[i] != '-' && p[i] != '.' && p[i] != '(' && p[i] != ')')
          out += lower(p[i]);
      return out;
    };
    if (digits(user_) != digits(o.user_)) return false;
  } else {
    // User and password case-sensitive, host without case, escapes resolved.
    if (canonical(user_, false) != canonical(o.user_, false)) return false;
    if (canonical(password_, false) != canonical(o.password_, false))
      return false;
    if (host_ != o.host_) return false;
    if (port_ != o.port_) return false;
  }
  // Parameters: user, ttl, method, maddr and transport must match when either
  // side has them; any other parameter present on both sides must match.
  static const char* const strict[] = {"user", "ttl", "method", "maddr",
                                       "transport"};
  for (const char* name : strict) {
    const sip_param* a = find_param(params_, str(name));
    const sip_param* b = find_param(o.params_, str(name));
    if (!a && !b) continue;
    if (!a || !b) return false;
    if (!equal_nocase_unescaped(a->value, b->value)) return false;
  }
  for (const sip_param& a : params_) {
    const sip_param* b = find_param(o.params_, a.name);
    if (b && !equal_nocase_unescaped(a.value, b->value)) return false;
  }
  // Headers: every header of either side must be on the other, equal.
  if (headers_.size() != o.headers_.size()) return false;
  for (const sip_param& a : headers_) {
    const sip_param* b = find_param(o.headers_, a.name);
    if (!b || canonical(a.value, false) != canonical(b->value, false))
      return false;
  }
  return true;
}
