#include "sip/name_addr.h"

#include <cstring>

#include "sip/params.h"
#include "sip/scan.h"

using namespace sip_scan;

namespace {

// True when the name can be written without quotes: tokens separated by
// single blanks.
bool is_token_list(const str& name) {
  const char* p = name.data();
  int n = name.length();
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) {
    if (p[i] == ' ') {
      if (i == 0 || i == n - 1 || p[i - 1] == ' ') return false;
      continue;
    }
    if (!is_token(p[i])) return false;
  }
  return true;
}

// The display name without CR, LF and NUL, which no quoted string can
// carry, not even as a quoted pair.
str printable_display(const str& name) {
  const char* p = name.data();
  int n = name.length();
  if (!memchr(p, '\r', n) && !memchr(p, '\n', n) && !memchr(p, '\0', n))
    return name;
  str out;
  for (int i = 0; i < n; ++i)
    if (p[i] != '\r' && p[i] != '\n' && p[i] != '\0') out += p[i];
  return out;
}

}  // namespace

name_addr::name_addr() {}

name_addr::name_addr(const str& text) : text_(text), parsed_(text.empty()) {}

name_addr::name_addr(const char* text) : text_(text) {
  parsed_ = text_.empty();
}

name_addr::name_addr(const uri& u)
    : parsed_(true), dirty_(true), valid_(true), uri_(u) {}

name_addr& name_addr::operator=(const str& text) {
  *this = name_addr(text);
  return *this;
}

namespace {

// Scans the first address of text. Reports the parts to v:
//   v.display(b, e, quoted), v.uri(b, e), v.param(nb, ne, vb, ve, has_value)
// and returns false on a syntax error; *end_out is the offset of the comma or
// the end that closed the address, *start_out the first non-blank byte.
template <class visitor>
bool scan_address(const char* p, int n, visitor& v, bool& angle, int& start_out,
                  int& end_out) {
  int i = 0;
  while (i < n && is_lws(p[i])) ++i;
  start_out = i;
  angle = false;
  if (i < n && p[i] == '"') {
    int q = quoted_end(p, n, i);
    if (q < 0) return false;
    v.display(i, q, true);
    i = q;
    while (i < n && is_lws(p[i])) ++i;
    if (i >= n || p[i] != '<') return false;
  } else {
    // A display name of tokens before "<" (no blank needed before it).
    int j = i;
    while (j < n && p[j] != '<' && p[j] != ',' && p[j] != '"') ++j;
    if (j < n && p[j] == '<') {
      int e = j;
      while (e > i && is_lws(p[e - 1])) --e;
      if (e > i) {
        for (int k = i; k < e; ++k)
          if (!is_token(p[k]) && !is_lws(p[k])) return false;
        v.display(i, e, false);
      }
      i = j;
    } else if (j < n && p[j] == '"') {
      return false;  // a quote in the middle of a bare address
    }
  }
  int ub, ue;
  if (i < n && p[i] == '<') {
    angle = true;
    ub = i + 1;
    int k = ub;
    while (k < n && p[k] != '>') ++k;
    if (k >= n) return false;
    ue = k;
    // Blanks inside the brackets are tolerated around the URI.
    while (ub < ue && is_lws(p[ub])) ++ub;
    while (ue > ub && is_lws(p[ue - 1])) --ue;
    i = k + 1;
  } else {
    ub = i;
    int k = i;
    while (k < n && p[k] != ';' && p[k] != ',' && !is_lws(p[k])) {
      // A bare URI cannot hold an angle bracket: written back inside
      // brackets it would end early.
      if (p[k] == '>') return false;
      ++k;
    }
    ue = k;
    i = k;
  }
  v.uri(ub, ue);
  // Parameters up to the end or a comma.
  while (true) {
    while (i < n && is_lws(p[i])) ++i;
    if (i >= n || p[i] != ';') break;
    ++i;
    while (i < n && is_lws(p[i])) ++i;
    int nb = i;
    while (i < n && is_token(p[i])) ++i;
    int ne = i;
    if (ne == nb) return false;  // empty parameter
    while (i < n && is_lws(p[i])) ++i;
    int vb = i, ve = i;
    bool has_value = false;
    if (i < n && p[i] == '=') {
      ++i;
      while (i < n && is_lws(p[i])) ++i;
      vb = i;
      if (i < n && p[i] == '"') {
        int q = quoted_end(p, n, i);
        if (q < 0) return false;
        i = q;
      } else {
        while (i < n && p[i] != ';' && p[i] != ',' && !is_lws(p[i])) {
          if (p[i] == '"') return false;  // a quote inside a token
          ++i;
        }
      }
      ve = i;
      has_value = true;
    }
    v.param(nb, ne, vb, ve, has_value);
  }
  end_out = i;
  return i >= n || p[i] == ',';
}

struct check_visitor {
  int ub = 0, ue = 0;
  bool has_display = false;
  void display(int, int, bool) { has_display = true; }
  void uri(int b, int e) {
    ub = b;
    ue = e;
  }
  void param(int, int, int, int, bool) {}
};

}  // namespace

address_check name_addr_check(const str& text) {
  address_check r;
  const char* p = text.data();
  int n = text.length();
  check_visitor v;
  bool angle;
  int start, end;
  if (!scan_address(p, n, v, angle, start, end)) return r;
  r.angle = angle;
  r.star = !angle && v.ue - v.ub == 1 && p[v.ub] == '*';
  if (r.star) {
    r.valid = !v.has_display;
    return r;
  }
  r.uri_headers = memchr(p + v.ub, '?', v.ue - v.ub) != nullptr;
  r.valid = uri_text_valid(p + v.ub, v.ue - v.ub);
  return r;
}

void name_addr::parse() const {
  if (parsed_) return;
  parsed_ = true;
  valid_ = false;
  const char* p = text_.data();
  int n = text_.length();
  struct build_visitor {
    const name_addr& a;
    void display(int b, int e, bool quoted) {
      a.display_ = quoted ? sip_unquote(a.text_.substr(b, e - b))
                          : a.text_.substr(b, e - b);
    }
    void uri(int b, int e) { a.uri_ = a.text_.substr(b, e - b); }
    void param(int nb, int ne, int vb, int ve, bool has_value) {
      if (ne - nb == 3 && ieq(a.text_.data() + nb, 3, "tag")) {
        a.tag_ = a.text_.substr(vb, ve - vb);
        return;
      }
      sip_param x;
      x.name = a.text_.substr(nb, ne - nb);
      if (has_value) {
        x.value = a.text_.substr(vb, ve - vb);
        x.has_value = true;
      }
      a.params_.push_back(x);
    }
  } v{*this};
  bool angle;
  int start = 0, end = n;
  if (!scan_address(p, n, v, angle, start, end)) return;
  angle_ = angle;
  // Keep only the first address of a list as the text.
  int te = end;
  while (te > start && is_lws(p[te - 1])) --te;
  if (start != 0 || te != n) text_ = text_.substr(start, te - start);
  if (!angle_ && uri_.to_string() == "*") {
    valid_ = display_.empty();
    return;
  }
  valid_ = uri_.valid();
}

bool name_addr::touch() {
  parse();
  // An unreadable value is kept as received: its partly read parts would
  // write mangled text.
  if (!valid_ && !dirty_ && !text_.empty()) return false;
  dirty_ = true;
  return true;
}

namespace {

const char hex_digits[] = "0123456789ABCDEF";

// A token with every other byte written as "%hh" ("%" is a token byte).
str token_text(const str& text) {
  const char* p = text.data();
  int n = text.length();
  int i = 0;
  while (i < n && is_token(p[i]) && p[i] != '%') ++i;
  if (i == n) return text;
  str out;
  out.append_bytes(p, i);
  for (; i < n; ++i) {
    unsigned char c = (unsigned char)p[i];
    if (is_token(char(c)) && c != '%') {
      out += char(c);
    } else {
      out += '%';
      out += hex_digits[c >> 4];
      out += hex_digits[c & 15];
    }
  }
  return out;
}

// A parameter value as written: a token or host text as it is, a quoted
// string when it is one, anything else quoted.
str param_text(const str& value) {
  const char* p = value.data();
  int n = value.length();
  bool plain = true;
  for (int i = 0; i < n && plain; ++i)
    if (!is_token(p[i]) && p[i] != ':' && p[i] != '[' && p[i] != ']')
      plain = false;
  if (plain) return value;
  if (n >= 2 && p[0] == '"' && quoted_end(p, n, 0) == n) {
    bool clean = true;
    for (int i = 0; i < n; ++i)
      if (p[i] == '\r' || p[i] == '\n') clean = false;
    if (clean) return value;
  }
  return sip_quote(value);
}

}  // namespace

uri& name_addr::get_uri() {
  parse();
  return uri_;
}

const uri& name_addr::get_uri() const {
  parse();
  return uri_;
}

void name_addr::set_uri(const uri& u) {
  if (!touch()) {
    // A new URI makes an unreadable value a fresh one.
    *this = name_addr(u);
    return;
  }
  uri_ = u;
}

str name_addr::display_name() const {
  parse();
  return display_;
}

void name_addr::set_display_name(const str& name) {
  if (!touch()) return;
  display_ = name;
}

str name_addr::tag() const {
  parse();
  return tag_;
}

void name_addr::set_tag(const str& tag) {
  if (!touch()) return;
  tag_ = token_text(tag);
}

str name_addr::param(const str& name) const {
  parse();
  if (name.equals_nocase("tag")) return tag_;
  for (const sip_param& p : params_)
    if (p.name.equals_nocase(name)) return p.value;
  return str::null;
}

bool name_addr::has_param(const str& name) const {
  parse();
  if (name.equals_nocase("tag")) return !tag_.empty();
  for (const sip_param& p : params_)
    if (p.name.equals_nocase(name)) return true;
  return false;
}

const std::vector<sip_param>& name_addr::params() const {
  parse();
  return params_;
}

void name_addr::set_param(const str& name, const str& value) {
  if (name.equals_nocase("tag")) {
    set_tag(value);
    return;
  }
  if (!touch()) return;
  put_param(params_, token_text(name), param_text(value));
}

void name_addr::remove_param(const str& name) {
  if (name.equals_nocase("tag")) {
    set_tag(str::null);
    return;
  }
  if (!touch()) return;
  remove_params(params_, name);
}

void name_addr::clear_params() {
  if (!touch()) return;
  params_.clear();
  tag_ = str::null;
}

bool name_addr::empty() const {
  if (!modified()) return text_.empty();
  return uri_.empty() && display_.empty();
}

bool name_addr::is_star() const {
  parse();
  return !angle_ && uri_.to_string() == "*";
}

bool name_addr::valid() const {
  parse();
  if (modified()) return !uri_.empty();
  return valid_;
}

str name_addr::build() const {
  str out;
  if (is_star()) {
    out += '*';
  } else {
    str display = printable_display(display_);
    if (!display.empty()) {
      out += is_token_list(display) ? display : sip_quote(display);
      out += ' ';
    }
    out += '<';
    out += uri_.to_string();
    out += '>';
  }
  for (const sip_param& p : params_) {
    out += ';';
    out += p.name;
    if (p.has_value) {
      out += '=';
      out += p.value;
    }
  }
  if (!tag_.empty()) {
    out += ";tag=";
    out += tag_;
  }
  return out;
}

str name_addr::rebuild() {
  parse();
  if (modified()) {
    text_ = build();
    dirty_ = false;
    valid_ = true;  // the text is now our own
    // The URI's own text now matches what was written.
    uri_ = uri_.to_string();
    angle_ = true;
  }
  return text_;
}

str name_addr::to_string() const {
  parse();
  if (modified()) return build();
  return text_;
}
