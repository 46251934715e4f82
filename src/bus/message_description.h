// One description per bus message: its element name and its children in
// order, each with its name and how its value is written. The builder of a
// message writes from the description (bus_writer), its reader reads with it
// (bus_reader); both name a child by its field, so a child's name lives in
// one place only. The descriptions live in bus/messages/, one header per
// group of messages.
//
//   struct set_codecs_message {
//     static constexpr char name[] = "SetCodecs";
//     enum field { call_id, codec, codec_lock, field_count };
//     static constexpr bus_child children[field_count] = {
//         {"CallID", bus_form::text},
//         {"Codec", bus_form::text_if_set},
//         {"CodecLock", bus_form::word}};
//   };
//   using m = set_codecs_message;
//
//   bus_writer<m> w;                       // the builder
//   w.put(m::call_id, key).put(m::codec, codecs).flag(m::codec_lock, lock);
//   w.send_to_srv();
//
//   bus_reader<m> r(content);              // the reader
//   str key = r.text(m::call_id);
//
// The children array is in field order and has one entry per field (the
// writer and reader refuse to compile otherwise). A child that is not put
// is not written: "always" means "also when empty". Pure; any thread.
#pragma once

#include <utility>
#include <vector>

#include "foundation/str.h"

// How a child's value is written, and when.
enum class bus_form : unsigned char {
  text,         // escaped (xml_escape), always
  text_if_set,  // escaped, only when the value is not empty
  word,         // as it is (numbers, flags, words that hold no markup), always
  true_if_set,  // "true" when the flag is set, else nothing
};

struct bus_child {
  const char* name;  // as written; the reader matches its local name
  bus_form form;
  // The reader keeps every occurrence (all); the writer writes each put.
  bool repeated = false;
  // The name of the one attribute the writer puts in the start tag
  // (put_with), or null for none. The reader takes the content only.
  const char* attribute = nullptr;
};

// True when the two names are the same text. For descriptions, at compile
// time.
constexpr bool bus_same_name(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// True when the description has one child per field and no two children of
// the same name (the reader would give both the first one's value). A
// message without children keeps one placeholder entry, since an array
// cannot be empty.
template <class M>
constexpr bool bus_description_valid() {
  constexpr int n = M::field_count == 0 ? 1 : M::field_count;
  if (sizeof(M::children) / sizeof(bus_child) != n) return false;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (bus_same_name(M::children[i].name, M::children[j].name)) return false;
  return true;
}

// The part of the untemplated work of bus_writer. The first most_entries
// children are kept inline; a repeated child put more often goes to a store
// that grows, so nothing put is ever left out.
class bus_element_writer {
 public:
  bus_element_writer(const bus_element_writer&) = delete;
  bus_element_writer& operator=(const bus_element_writer&) = delete;

  // The element alone: "<qmx:" name ">", the children put, in the order
  // put, and "</qmx:" name ">".
  str element() const;
  // The element in the envelope both halves write (soap_envelope), made in
  // one piece.
  str envelope() const;
  // Posts the envelope to the core (post_to_pbxsrv): application builders.
  void send_to_srv() const;
  // Posts the envelope to the application (post_to_deravud): core builders.
  void send_to_ctrl() const;

 protected:
  static constexpr int most_entries = 32;
  struct entry {
    const bus_child* child;
    const char* bytes;     // escaped texts and flags (numbers: digits)
    const str* word;       // texts written as they are, read byte by byte
    const str* attribute;  // the value of child->attribute, or null
    int length;
    bool escape;
    bool number;  // the bytes are digits (kept here: entries move)
    char digits[24];
  };
  explicit bus_element_writer(const char* name) : name_(name) {}
  void add_text(const bus_child& child, const str& value);
  // A text child with its attribute's value (always written, quoted as
  // xml_quote_attr does).
  void add_attributed(const bus_child& child, const str& attribute,
                      const str& value);
  void add_flag(const bus_child& child, bool value);
  void add_number(const bus_child& child, long long value);

 private:
  int length() const;
  char* write(char* out) const;
  entry* next_entry(const bus_child& child);
  const entry& at(int i) const {
    return i < most_entries ? entries_[i] : more_[i - most_entries];
  }

  const char* name_;
  int count_ = 0;
  entry entries_[most_entries];
  std::vector<entry> more_;  // entries beyond the inline ones
};

// Writes one message from its description M. The values of put must outlive
// the writer's last use (temporaries are refused); children are written in
// the order put, which is the description's order, each by its form.
template <class M>
class bus_writer : public bus_element_writer {
  static_assert(bus_description_valid<M>(),
                "one child per field, each of its own name");
  static_assert(M::field_count <= most_entries, "message too long");

 public:
  using field = typename M::field;
  bus_writer() : bus_element_writer(M::name) {}

  // A text child: escaped or as it is, and left out when empty, by its form.
  bus_writer& put(field f, const str& value) {
    add_text(M::children[f], value);
    return *this;
  }
  bus_writer& put(field f, str&& value) = delete;
  bus_writer& put(field f, const char* value) = delete;
  // A text child with its attribute (the description names it): the
  // attribute quoted as xml_quote_attr does, the value by the child's form.
  bus_writer& put_with(field f, const str& attribute, const str& value) {
    add_attributed(M::children[f], attribute, value);
    return *this;
  }
  bus_writer& put_with(field f, str&&, const str&) = delete;
  bus_writer& put_with(field f, const str&, str&&) = delete;
  // A flag: "true"/"false" for a word, "true" or nothing for true_if_set.
  bus_writer& flag(field f, bool value) {
    add_flag(M::children[f], value);
    return *this;
  }
  // A decimal number (a minus sign when negative).
  bus_writer& number(field f, long long value) {
    add_number(M::children[f], value);
    return *this;
  }
};

// The part of the untemplated work of bus_reader.
class bus_child_reader {
 protected:
  bus_child_reader(const str& content, const bus_child* children, int count,
                   str* slots, bool* seen);
  str text_of(int f) const;
  std::vector<str> all_of(int f) const;

 private:
  const str* slots_;
  // Occurrences of repeated children, in document order.
  std::vector<std::pair<int, str>> repeats_;
};

// The values a bus_reader holds, one slot per field; a base of its own so
// that the slots exist before the reader fills them.
template <int N>
struct bus_reader_slots {
  str values_[N];
  bool found_[N] = {};
};

// Reads one message's content with its description M. Children are matched
// by local name (prefix cut, case counts) against the description's; others
// are passed over. When a child occurs twice the later one wins. Values are
// the children's content with the five XML entities decoded once, whatever
// their form.
template <class M>
class bus_reader : private bus_reader_slots<M::field_count>,
                   private bus_child_reader {
  static_assert(bus_description_valid<M>(),
                "one child per field, each of its own name");
  using slots = bus_reader_slots<M::field_count>;

 public:
  using field = typename M::field;
  explicit bus_reader(const str& content)
      : bus_child_reader(content, M::children, M::field_count, slots::values_,
                         slots::found_) {}

  // True when the child occurred.
  bool has(field f) const { return slots::found_[f]; }
  // Decoded content of the child; empty when absent.
  str text(field f) const { return text_of(f); }
  // Every occurrence of a repeated child, decoded, in document order.
  std::vector<str> all(field f) const { return all_of(f); }
  // The text read as a decimal number (str::to_int); fallback when absent.
  int number(field f, int fallback) const {
    return slots::found_[f] ? text_of(f).to_int() : fallback;
  }
  // The text read as an unsigned decimal number (str::to_unsigned).
  unsigned unsigned_number(field f) const { return text_of(f).to_unsigned(); }
  // True when the text is exactly "true" (the application's rule).
  bool flag(field f) const { return text_of(f) == "true"; }
  // True when the text is "true" in any letter case (the core's rule).
  bool flag_nocase(field f) const { return text_of(f).equals_nocase("true"); }
};
