#include "bus/message_description.h"

#include <cstdio>
#include <cstring>

#include "bus/envelope.h"
#include "bus/queues.h"
#include "foundation/xml.h"

namespace {

constexpr char element_open[] = "<qmx:";
constexpr int element_open_length = sizeof element_open - 1;
constexpr char true_text[] = "true";
constexpr char false_text[] = "false";

bool written_when_empty(bus_form form) {
  return form == bus_form::text || form == bus_form::word;
}

// The name after its first ":" ("env:Body" gives "Body").
const char* local_part(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon && colon[1] ? colon + 1 : name;
}

// Where one child lies in a message's content: its local name and its raw
// content, as offsets.
struct child_span {
  int name, name_length;
  int content, content_length;
};

// The end of the first complete element of p[from, n) with anything in
// front of it (xml_pop_element on offsets); n when none completes.
int element_end(const char* p, int from, int n) {
  int depth = 0;
  for (int i = from; i < n; i++) {
    unsigned char c = p[i];
    if (c == '<') {
      if (i + 1 < n) depth += p[i + 1] == '/' ? -1 : 1;
    } else if (c == '>') {
      int prev = i > from ? static_cast<unsigned char>(p[i - 1]) : -1;
      bool complete;
      if (prev == '/' || prev == '?' || prev == '-') {
        complete = depth == 1;
        depth--;
      } else {
        complete = depth == 0;
      }
      if (complete) return i + 1;
    }
  }
  return n;
}

// The local name of the element name p[a, b): the part after the first run
// of ":" up to the next ":" (soap_local_name), else the whole name.
void local_name(const char* p, int a, int b, child_span& c) {
  int i = a;
  while (i < b && p[i] == ':') i++;
  while (i < b && p[i] != ':') i++;
  while (i < b && p[i] == ':') i++;
  int e = i;
  while (e < b && p[e] != ':') e++;
  if (i < b && e > i) {
    c.name = i;
    c.name_length = e - i;
  } else {
    c.name = a;
    c.name_length = b - a;
  }
}

// Pops the next element off p[pos, n) as xml_pop_element and xml_element
// do, without making a string: false for a piece that names no element.
bool next_child(const char* p, int n, int& pos, child_span& c) {
  int b = element_end(p, pos, n);
  int i = pos;
  pos = b;
  while (i < b && xml_is_space(p[i])) i++;
  while (b > i && xml_is_space(p[b - 1])) b--;
  if (i >= b || p[i] != '<') return false;
  i++;
  while (i < b && xml_is_space(p[i])) i++;
  if (i < b && (p[i] == '?' || p[i] == '!')) return false;
  int name_start = i;
  while (i < b && xml_is_name_char(p[i])) i++;
  if (i == name_start) return false;
  local_name(p, name_start, i, c);
  // The start tag ends at the first "/" or ">" outside double quotes.
  bool quoted = false;
  while (i < b) {
    char ch = p[i];
    if (!quoted && (ch == '/' || ch == '>')) break;
    if (ch == '"') quoted = !quoted;
    i++;
  }
  c.content = i;
  c.content_length = 0;
  if (i >= b) return true;
  if (p[i] == '/') i++;
  i++;
  // The content runs to the last "<" of the piece.
  for (int j = b - 1; j >= i; j--) {
    if (p[j] == '<') {
      c.content = i;
      c.content_length = j - i;
      break;
    }
  }
  return true;
}

char* copy(char* out, const char* bytes, int n) {
  std::memcpy(out, bytes, n);
  return out + n;
}

// The bytes of ' NAME="VALUE"': the value raw, or escaped when it holds a
// double quote (xml_quote_attr).
int attribute_length(const char* name, const str& value) {
  int n = static_cast<int>(std::strlen(name)) + 4;
  return n + (value.contains('"')
                  ? xml_escaped_length(value.data(), value.length())
                  : value.length());
}
char* write_attribute(char* out, const char* name, const str& value) {
  *out++ = ' ';
  out = copy(out, name, static_cast<int>(std::strlen(name)));
  *out++ = '=';
  *out++ = '"';
  if (value.contains('"'))
    out = xml_escape_to(out, value.data(), value.length());
  else
    out = copy(out, value.data(), value.length());
  *out++ = '"';
  return out;
}

}  // namespace

bus_element_writer::entry* bus_element_writer::next_entry(
    const bus_child& child) {
  // Only a repeated child can overflow the inline table; the rest go to
  // the growing store.
  entry* e;
  if (count_ < most_entries) {
    e = &entries_[count_];
  } else {
    more_.emplace_back();
    e = &more_.back();
  }
  ++count_;
  e->child = &child;
  e->attribute = nullptr;
  e->number = false;
  return e;
}

void bus_element_writer::add_text(const bus_child& child, const str& value) {
  if (value.empty() && !written_when_empty(child.form)) return;
  entry* e = next_entry(child);
  e->escape =
      child.form == bus_form::text || child.form == bus_form::text_if_set;
  // Reading a word through its handle leaves its block free to shrink; an
  // escaped text is scanned in place, as xml_escape does.
  e->bytes = e->escape ? value.data() : nullptr;
  e->word = e->escape ? nullptr : &value;
  e->length = value.length();
}

void bus_element_writer::add_attributed(const bus_child& child,
                                        const str& attribute,
                                        const str& value) {
  entry* e = next_entry(child);
  e->escape =
      child.form == bus_form::text || child.form == bus_form::text_if_set;
  e->bytes = e->escape ? value.data() : nullptr;
  e->word = e->escape ? nullptr : &value;
  e->length = value.length();
  if (child.attribute) e->attribute = &attribute;
}

void bus_element_writer::add_flag(const bus_child& child, bool value) {
  if (!value && child.form == bus_form::true_if_set) return;
  entry* e = next_entry(child);
  e->bytes = value ? true_text : false_text;
  e->word = nullptr;
  e->length = value ? sizeof true_text - 1 : sizeof false_text - 1;
  e->escape = false;
}

void bus_element_writer::add_number(const bus_child& child, long long value) {
  entry* e = next_entry(child);
  e->length = std::snprintf(e->digits, sizeof e->digits, "%lld", value);
  e->number = true;
  e->bytes = nullptr;
  e->word = nullptr;
  e->escape = false;
}

int bus_element_writer::length() const {
  int name = static_cast<int>(std::strlen(name_));
  // "<qmx:" name ">" and "</qmx:" name ">".
  int n = 2 * (element_open_length + name + 1) + 1;
  for (int i = 0; i < count_; ++i) {
    const entry& e = at(i);
    int child = static_cast<int>(std::strlen(e.child->name));
    n += 2 * child + 5;
    n += e.escape ? xml_escaped_length(e.bytes, e.length) : e.length;
    if (e.attribute) n += attribute_length(e.child->attribute, *e.attribute);
  }
  return n;
}

char* bus_element_writer::write(char* out) const {
  int name = static_cast<int>(std::strlen(name_));
  out = copy(out, element_open, element_open_length);
  out = copy(out, name_, name);
  *out++ = '>';
  for (int i = 0; i < count_; ++i) {
    const entry& e = at(i);
    int child = static_cast<int>(std::strlen(e.child->name));
    *out++ = '<';
    out = copy(out, e.child->name, child);
    if (e.attribute)
      out = write_attribute(out, e.child->attribute, *e.attribute);
    *out++ = '>';
    if (e.escape) {
      out = xml_escape_to(out, e.bytes, e.length);
    } else if (e.word) {
      for (int k = 0; k < e.length; ++k) *out++ = (*e.word)[k];
    } else {
      out = copy(out, e.number ? e.digits : e.bytes, e.length);
    }
    *out++ = '<';
    *out++ = '/';
    out = copy(out, e.child->name, child);
    *out++ = '>';
  }
  *out++ = '<';
  *out++ = '/';
  out = copy(out, element_open + 1, element_open_length - 1);
  out = copy(out, name_, name);
  *out++ = '>';
  return out;
}

str bus_element_writer::element() const {
  str out;
  out.grow(length());
  write(out.writable_data());
  return out;
}

str bus_element_writer::envelope() const {
  const str& front = soap_body_front;
  const str& back = soap_body_back;
  str out;
  out.grow(front.length() + length() + back.length());
  char* p = copy(out.writable_data(), front.data(), front.length());
  p = write(p);
  copy(p, back.data(), back.length());
  return out;
}

void bus_element_writer::send_to_srv() const { post_to_pbxsrv(envelope()); }

void bus_element_writer::send_to_ctrl() const { post_to_deravud(envelope()); }

bus_child_reader::bus_child_reader(const str& content,
                                   const bus_child* children, int count,
                                   str* slots, bool* seen)
    : slots_(slots) {
  const char* p = content.data();
  int n = content.length();
  int pos = 0;
  child_span c;
  while (pos < n) {
    if (!next_child(p, n, pos, c)) continue;
    for (int f = 0; f < count; ++f) {
      const char* want = local_part(children[f].name);
      if (static_cast<int>(std::strlen(want)) != c.name_length ||
          std::memcmp(want, p + c.name, c.name_length) != 0)
        continue;
      slots[f] = content.substr(c.content, c.content_length);
      seen[f] = true;
      if (children[f].repeated) repeats_.emplace_back(f, slots[f]);
      break;
    }
  }
}

str bus_child_reader::text_of(int f) const { return xml_unescape(slots_[f]); }

std::vector<str> bus_child_reader::all_of(int f) const {
  std::vector<str> out;
  for (const auto& [field, raw] : repeats_)
    if (field == f) out.push_back(xml_unescape(raw));
  return out;
}
