// XML on strings: escaping, attribute quoting, popping elements off a text and
// one element held as its name, attribute texts and content. There is no tree:
// a reader parses the root, then pops and parses its children one by one from
// the root's raw content.
//
//   xml_element root(text, true);                 // skip the prolog
//   if (root.name() == "row") {
//       str rest = root.raw_content();
//       while (!rest.empty()) {
//           xml_element child(xml_pop_element(rest), false);
//           ... child.name(), child.content(), child.attribute(...)
//       }
//   }
//
// Pops and parses return substrings that share the text's block. No function
// reports an error: malformed input gives an element without a name, missing
// attributes or empty content. Nothing here keeps state, so any thread may use
// these on its own values.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/str.h"

// Tab, line feed, carriage return and space.
bool xml_is_space(unsigned char c);
// ASCII letters, digits, '-', ':' and '_' (not '.').
bool xml_is_name_char(unsigned char c);

// The text with ' " & < > written as &apos; &quot; &amp; &lt; &gt;. Every other
// byte (control bytes and bytes above 127 included) stays. Returns the input
// itself when it holds none of the five.
str xml_escape(const str& text);

// The length of xml_escape's result for the n bytes at text. Pure.
int xml_escaped_length(const char* text, int n);
// Writes xml_escape's result for the n bytes at text to out, which has room
// for xml_escaped_length bytes; returns the end of what it wrote. Pure.
char* xml_escape_to(char* out, const char* text, int n);

// The text with the entities apos, quot, amp, lt, gt and aquot (a double quote)
// replaced by their character, in one pass ("&amp;lt;" gives "&lt;"). An entity
// name runs to the next ';', CR, LF or the end of the text; other names are
// left as they are. A numeric reference "&#N;" or "&#xH;" (at most 8 digits,
// the ';' required) becomes the UTF-8 bytes of its code point when XML's Char
// production holds it (tab, LF, CR, 0x20 to 0x10FFFF without surrogates,
// 0xFFFE and 0xFFFF); any other stays literal. Decoded values can thus hold
// CR, LF and any byte: a caller copying one into a header checks it. A text
// without '&' is returned unchanged.
str xml_unescape(const str& text);

// The value in double quotes. It is escaped (all five characters) only when it
// holds a double quote; otherwise it is copied raw, '&' and '<' included.
str xml_quote_attr(const str& value);

// An attribute value without its quotes: when the first and the last byte are
// both '"' or both '\'', the bytes between them, decoded with xml_unescape when
// they hold '&'. Any other value is returned unchanged; an empty one gives
// str::null.
str xml_unquote_attr(const str& value);

// Removes the first complete element, with anything in front of it, from text
// and returns that piece. "<?...?>", "<!...>" and comments count as elements of
// their own. When no element completes, the whole text is returned and text
// becomes empty.
str xml_pop_element(str& text);

class xml_element {
 public:
  // An empty element for building.
  xml_element();
  // Parses the first element of text. With skip_prolog, declarations,
  // comments and other pieces that yield no named element are passed over;
  // without it the trimmed text is parsed as one element.
  xml_element(const str& text, bool skip_prolog);
  // An element for building: the name and the text, escaped, as content.
  xml_element(const str& name, const str& text);
  xml_element(const str& name, const char* text)
      : xml_element(name, str(text)) {}

  void set_name(const str& name) { name_ = name; }
  // The name as written, a namespace prefix included; empty when the text
  // held no element.
  str name() const { return name_; }
  // The attribute entries as written: name, '=', value with its quotes.
  const std::vector<str>& attributes() const { return attributes_; }

  // Appends the entry name="value" (value through xml_quote_attr).
  void add_attribute(const str& name, const str& value);
  // Appends the text, escaped, to the content.
  void add_text(const str& text);
  // Appends the child's text (without declaration) to the content.
  void add_child(const xml_element& child);

  // The element as one line: optional declaration and CR LF, start tag with
  // the attributes, then "/>" for empty content or content and end tag. An
  // element without a name gives the empty text.
  str to_string(bool declaration) const;

  // The decoded value of the first attribute of that name (case counts);
  // str::null when there is none.
  str attribute(const str& name) const;
  // The content with entities decoded.
  str content() const;
  // The content as stored: for a parsed element, the text between the start
  // tag and the last '<', children included.
  str raw_content() const { return content_; }

  // Child lookups: every child of the raw content is parsed; the decoded
  // (child_content) or raw (child_raw_content) content of a child whose name
  // equals one of the names goes to the output paired with it. All children
  // are walked, so the last child of a name wins; outputs whose name never
  // occurs keep their value.
  // Takes one to five pairs of a name (a str) and an output (a str).
  template <class... More>
  void child_content(const str& n1, str& v1, More&&... more) const {
    child_pairs(false, n1, v1, std::forward<More>(more)...);
  }
  template <class... More>
  void child_raw_content(const str& n1, str& v1, More&&... more) const {
    child_pairs(true, n1, v1, std::forward<More>(more)...);
  }

 private:
  void parse(const str& piece, bool keep_attributes);
  template <class... More>
  void child_pairs(bool raw, More&&... pairs) const {
    static_assert(sizeof...(More) % 2 == 0 && sizeof...(More) <= 10,
                  "one to five pairs of a name and an output");
    // Names must be str already: a converted temporary would not outlive
    // the collection below.
    static_assert((std::is_same_v<std::remove_cvref_t<More>, str> && ...),
                  "names and outputs are str");
    const str* names[sizeof...(More) / 2];
    str* outs[sizeof...(More) / 2];
    collect_pair(names, outs, 0, pairs...);
    children(names, outs, int(sizeof...(More) / 2), raw);
  }
  static void collect_pair(const str**, str**, int) {}
  template <class... More>
  static void collect_pair(const str** names, str** outs, int k,
                           const str& name, str& out, More&... more) {
    names[k] = &name;
    outs[k] = &out;
    collect_pair(names, outs, k + 1, more...);
  }
  void children(const str* const* names, str* const* outs, int n,
                bool raw) const;

  str name_;
  std::vector<str> attributes_;
  str content_;
};

// The local name of an element name: the part after the first ":" (field 1
// split at ":"), or the whole name when that part is empty. "qmx:Reset" gives
// "Reset", "Reset" gives "Reset".
str soap_local_name(const str& name);

// The last child of parent whose local name equals name in any case, in
// out; false (out untouched) when there is none.
bool soap_child_named(const xml_element& parent, const char* name,
                      xml_element& out);
