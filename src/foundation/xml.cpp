#include "foundation/xml.h"

#include <cstring>

namespace {

const char xml_declaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Entity text for one of the five special bytes, or null.
const char* entity_for(unsigned char c) {
  switch (c) {
    case '\'': return "&apos;";
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

// Length of the longest name entity_char knows ("aquot").
constexpr int longest_entity = 5;

// The character an entity name stands for, or 0 for an unknown name.
char entity_char(const unsigned char* p, int n) {
  auto is = [&](const char* name) {
    return (int)std::strlen(name) == n && std::memcmp(p, name, n) == 0;
  };
  if (is("apos")) return '\'';
  if (is("quot")) return '"';
  if (is("amp")) return '&';
  if (is("lt")) return '<';
  if (is("gt")) return '>';
  if (is("aquot")) return '"';
  return 0;
}

// Digits a numeric reference may have after "&#" or "&#x"; longer ones (even
// with leading zeros) stay as they are, which keeps the look-ahead bounded.
constexpr int longest_reference = 8;

// Whether XML's Char production holds the code point: tab, LF, CR, then
// 0x20 to 0x10FFFF without the surrogates, 0xFFFE and 0xFFFF.
bool is_xml_char(unsigned long c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Writes the code point as UTF-8 to out (room for 4); returns the count.
int utf8_encode(unsigned long c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

// The numeric reference "&#N;" or "&#xH;" at p (p[0] is '&', n bytes left):
// its UTF-8 bytes in out and their count, with the reference's length in
// used; 0 when p holds none or its code point is no XML Char.
int numeric_reference(const unsigned char* p, int n, char* out, int& used) {
  if (n < 4 || p[1] != '#') return 0;
  bool hex = p[2] == 'x';
  int i = hex ? 3 : 2;
  int first = i;
  unsigned long value = 0;
  while (i < n && i - first < longest_reference) {
    int d;
    unsigned char c = p[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    value = value * (hex ? 16 : 10) + d;
    i++;
  }
  if (i == first || i >= n || p[i] != ';' || !is_xml_char(value)) return 0;
  used = i + 1;
  return utf8_encode(value, out);
}

}  // namespace

bool xml_is_space(unsigned char c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

bool xml_is_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

str xml_escape(const str& text) {
  const unsigned char* p = (const unsigned char*)text.data();
  int n = text.length();
  int first = 0;
  while (first < n && !entity_for(p[first])) first++;
  if (first == n) return text;
  str out;
  int run = 0;  // start of the bytes not yet copied
  for (int i = first; i < n; i++) {
    const char* e = entity_for(p[i]);
    if (!e) continue;
    out.append_bytes(p + run, i - run);
    out.append_bytes(e, (int)std::strlen(e));
    run = i + 1;
  }
  out.append_bytes(p + run, n - run);
  return out;
}

int xml_escaped_length(const char* text, int n) {
  int length = n;
  for (int i = 0; i < n; i++) {
    const char* e = entity_for(static_cast<unsigned char>(text[i]));
    if (e) length += static_cast<int>(std::strlen(e)) - 1;
  }
  return length;
}

char* xml_escape_to(char* out, const char* text, int n) {
  for (int i = 0; i < n; i++) {
    const char* e = entity_for(static_cast<unsigned char>(text[i]));
    if (!e) {
      *out++ = text[i];
      continue;
    }
    while (*e) *out++ = *e++;
  }
  return out;
}

str xml_unescape(const str& text) {
  if (!text.contains('&')) return text;
  const unsigned char* p = (const unsigned char*)text.data();
  int n = text.length();
  str out;
  int run = 0;
  int i = 0;
  while (i < n) {
    if (p[i] != '&') {
      i++;
      continue;
    }
    char bytes[4];
    int used = 0;
    int count = numeric_reference(p + i, n - i, bytes, used);
    if (count) {
      out.append_bytes(p + run, i - run);
      out.append_bytes(bytes, count);
      run = i = i + used;
      continue;
    }
    // The name is field 0 of the rest with ';' as separator: leading ';'
    // are skipped, and it ends at ';', CR, LF or the end.
    // No known name is longer than longest_entity bytes, so the look-ahead
    // stops there: the cost stays linear however many '&' the text holds.
    // (A ';' run is only skipped by the '&' right before it.)
    int s = i + 1;
    while (s < n && p[s] == ';') s++;
    int e = s;
    int limit = n - s > longest_entity ? s + longest_entity + 1 : n;
    while (e < limit && p[e] != ';' && p[e] != '\r' && p[e] != '\n') e++;
    char c = e - s <= longest_entity ? entity_char(p + s, e - s) : 0;
    if (!c) {
      i++;
      continue;
    }
    out.append_bytes(p + run, i - run);
    out += c;
    // The ampersand and name-length-plus-one bytes are replaced.
    int next = i + 1 + (e - s) + 1;
    if (next > n) next = n;
    run = next;
    i = next;
  }
  out.append_bytes(p + run, n - run);
  return out;
}

str xml_quote_attr(const str& value) {
  str out("\"");
  out += value.contains('"') ? xml_escape(value) : value;
  out += '"';
  return out;
}

str xml_unquote_attr(const str& value) {
  int n = value.length();
  if (n == 0) return str::null;
  int a = value[0], b = value[n - 1];
  if ((a == '"' && b == '"') || (a == '\'' && b == '\'')) {
    str inner = n > 1 ? value.substr(1, n - 2) : str::null;
    return inner.contains('&') ? xml_unescape(inner) : inner;
  }
  return value;
}

str xml_pop_element(str& text) {
  const unsigned char* p = (const unsigned char*)text.data();
  int n = text.length();
  int depth = 0;
  for (int i = 0; i < n; i++) {
    int c = p[i];
    if (c == '<') {
      // The byte after '<' opens a level, or closes one when it is '/'
      // ("<?" and "<!" open too).
      if (i + 1 < n) depth += p[i + 1] == '/' ? -1 : 1;
    } else if (c == '>') {
      int prev = i > 0 ? p[i - 1] : -1;
      bool complete;
      if (prev == '/' || prev == '?' || prev == '-') {
        // "/>", "?>" or "-->" closes a level.
        complete = depth == 1;
        depth--;
      } else {
        // The end tag that closed the outermost element.
        complete = depth == 0;
      }
      if (complete) {
        str piece = text.substr(0, i + 1);
        text = text.substr(i + 1);
        return piece;
      }
    }
  }
  str piece = text;
  text = str::null;
  return piece;
}

xml_element::xml_element() {}

xml_element::xml_element(const str& text, bool skip_prolog) {
  if (!skip_prolog) {
    parse(trim(text, str::lws), true);
    return;
  }
  str work = text;
  while (!work.empty()) {
    parse(xml_pop_element(work), true);
    if (!name_.empty()) return;
    work = trim(work, str::lws);
  }
}

xml_element::xml_element(const str& name, const str& text)
    : name_(name), content_(xml_escape(text)) {}

void xml_element::parse(const str& piece, bool keep_attributes) {
  name_ = str::null;
  attributes_.clear();
  content_ = str::null;

  const unsigned char* p = (const unsigned char*)piece.data();
  int n = piece.length();
  int i = 0;
  while (i < n && xml_is_space(p[i])) i++;
  if (i >= n || p[i] != '<') return;
  i++;
  while (i < n && xml_is_space(p[i])) i++;
  if (i < n && (p[i] == '?' || p[i] == '!')) return;
  int name_start = i;
  while (i < n && xml_is_name_char(p[i])) i++;
  name_ = piece.substr(name_start, i - name_start);
  while (i < n && xml_is_space(p[i])) i++;

  // Attributes: blanks outside double quotes separate them; '/' or '>'
  // outside double quotes ends the start tag. Apostrophes do not quote.
  int start = i;
  bool quoted = false;
  auto take = [&](int end) {
    if (!keep_attributes) return;
    str a = trim(piece.substr(start, end - start), str::lws);
    if (!a.empty()) attributes_.push_back(a);
  };
  while (i < n) {
    int c = p[i];
    if (!quoted && (c == '/' || c == '>')) break;
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && xml_is_space(c)) {
      take(i);
      start = i + 1;
    }
    i++;
  }
  take(i);
  if (i >= n) return;  // the start tag never ends: no content
  if (p[i] == '/') i++;
  i++;

  // Content: up to the last '<' at or after the current position.
  for (int j = n - 1; j >= i; j--) {
    if (p[j] == '<') {
      content_ = piece.substr(i, j - i);
      return;
    }
  }
}

void xml_element::add_attribute(const str& name, const str& value) {
  str entry = name;
  entry += '=';
  entry += xml_quote_attr(value);
  attributes_.push_back(entry);
}

void xml_element::add_text(const str& text) { content_ += xml_escape(text); }

void xml_element::add_child(const xml_element& child) {
  content_ += child.to_string(false);
}

str xml_element::to_string(bool declaration) const {
  if (name_.empty()) return str::null;
  str out;
  if (declaration) out += xml_declaration;
  out += '<';
  out += name_;
  for (const str& a : attributes_) {
    out += ' ';
    out += a;
  }
  if (content_.empty()) {
    out += "/>";
    return out;
  }
  out += '>';
  out += content_;
  out += "</";
  out += name_;
  out += '>';
  return out;
}

str xml_element::attribute(const str& name) const {
  for (const str& a : attributes_) {
    if (a.field(0, '=') == name) return xml_unquote_attr(a.field_rest(1, '='));
  }
  return str::null;
}

str xml_element::content() const { return xml_unescape(content_); }

void xml_element::children(const str* const* names, str* const* outs, int n,
                           bool raw) const {
  str rest = content_;
  while (!rest.empty()) {
    // Only names and contents are looked at: attributes are not kept.
    xml_element child;
    child.parse(trim(xml_pop_element(rest), str::lws), false);
    if (child.name_.empty()) continue;
    for (int k = 0; k < n; k++) {
      if (child.name_ == *names[k])
        *outs[k] = raw ? child.content_ : child.content();
    }
  }
}

str soap_local_name(const str& name) {
  str local = name.field(1, ':');
  return local.empty() ? name : local;
}

bool soap_child_named(const xml_element& parent, const char* name,
                      xml_element& out) {
  str rest = parent.raw_content();
  bool found = false;
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    if (soap_local_name(child.name()).equals_nocase(name)) {
      out = child;
      found = true;
    }
  }
  return found;
}
