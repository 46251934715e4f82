// Address header values (From, To, Contact, Route, Record-Route ...):
// display name, URI, tag and other parameters.
//
// The value holds its text and is parsed on first use. to_string gives the
// text as received until a part changes (a setter, or a change made through
// get_uri); then it is written anew as
//   [display-name SP] "<" uri ">" *(";" param) [";tag=" tag].
//
// - A text with several comma-separated addresses yields the first.
// - Parameters after a URI written without angle brackets belong to the
//   header, not to the URI (RFC 3261 section 20.10).
// - On output the display name is written bare when it is a list of tokens
//   separated by single blanks, else quoted with sip_quote.
// - Contact "*" is kept as the value "*" (is_star).
// - Setters keep the shape of the value: a tag is written as a token (other
//   bytes as "%hh"), a parameter value that is no token is quoted, the
//   display name is quoted unless it is a token list. A value that cannot
//   be read (valid() false) ignores changes and stays as received, except
//   set_uri, which starts a fresh value.
// A value belongs to one thread at a time: its first read parses it.
#pragma once

#include <vector>

#include "foundation/str.h"
#include "sip/uri.h"

class name_addr {
 public:
  name_addr();
  name_addr(const str& text);
  name_addr(const char* text);
  explicit name_addr(const uri& u);
  // Replaces everything, the tag included.
  name_addr& operator=(const str& text);
  name_addr& operator=(const char* text) { return *this = str(text); }

  // The URI; the caller may change it in place (the next to_string or
  // rebuild writes the change out).
  uri& get_uri();
  const uri& get_uri() const;
  void set_uri(const uri& u);

  str display_name() const;  // unquoted, empty when none
  void set_display_name(const str& name);

  str tag() const;
  // An empty tag removes the tag parameter.
  void set_tag(const str& tag);

  // A parameter other than the tag, name without case; empty when absent.
  str param(const str& name) const;
  bool has_param(const str& name) const;
  const std::vector<sip_param>& params() const;
  // Replace the value of a parameter or append it; an empty value writes the
  // bare name. "tag" goes to set_tag.
  void set_param(const str& name, const str& value);
  void replace_param(const str& name, const str& value) {
    set_param(name, value);
  }
  void remove_param(const str& name);
  // Removes every parameter, the tag included.
  void clear_params();

  bool empty() const;
  bool is_star() const;
  // False when the text cannot be read as an address: an unclosed quote or
  // angle bracket, a display name without "<", or no valid URI.
  bool valid() const;

  // Writes the text anew when the value was changed, stores it and returns it.
  str rebuild();
  // The text: as received unless changed.
  str to_string() const;

 private:
  void parse() const;
  bool touch();
  bool modified() const { return dirty_ || uri_.changed(); }
  str build() const;

  mutable str text_;
  mutable bool parsed_ = true;
  bool dirty_ = false;
  mutable bool valid_ = false;
  mutable bool angle_ = false;
  mutable str display_;
  mutable str tag_;
  mutable uri uri_;
  mutable std::vector<sip_param> params_;
};

// Syntax check of the first address of a text without building its parts.
struct address_check {
  bool valid = false;        // as name_addr::valid would say
  bool angle = false;        // the URI is in angle brackets
  bool star = false;         // the value "*"
  bool uri_headers = false;  // the URI holds "?" headers
};
address_check name_addr_check(const str& text);
