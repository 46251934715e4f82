// SIP, SIPS and tel URIs.
//
// A uri holds its text and is parsed into its parts on first use. Setting a
// part marks it changed; to_string then writes it anew, otherwise it gives the
// text exactly as received. Copying is cheap (the parts share the text).
//
// - user() is the user part as written, escapes kept; set_user escapes what
//   the user syntax does not allow (an existing "%hh" escape stays), so
//   set_user(user()) changes nothing.
// - header() values are unescaped ("Replaces" of a Refer-To arrives with
//   "%3B" for ";").
// - The user part ends at the first "@" (RFC 3261 lets it hold "?", ";"
//   and "/"; a header value must escape "@").
// - host() is lower case. A host, port or parameter may be a placeholder
//   such as "{x-pre-adr}"; it is written unchanged.
// - tel URIs (RFC 3966): user() is the number, then ";" parameters; there is
//   no host and no header.
// - Other schemes keep their text; only scheme() is filled.
// - operator== follows RFC 3261 section 19.1.4 for sip and sips.
// - set_host puts an IPv6 address in brackets; a URI built without a scheme
//   is written as "sip".
// A value belongs to one thread at a time: its first read parses it.
#pragma once

#include <vector>

#include "foundation/str.h"

// One parameter of a URI or an address header value: "name" or "name=value".
struct sip_param {
  str name;
  str value;
  bool has_value = false;
};

// Removes every parameter of the list whose name equals name without case.
void remove_params(std::vector<sip_param>& list, const str& name);
// Gives the first parameter of the list whose name equals name without case
// the value (name and value as they are to be written; an empty value
// leaves a bare name), or appends name=value when there is none.
void put_param(std::vector<sip_param>& list, const str& name, const str& value);

class uri {
 public:
  uri();
  uri(const str& text);
  uri(const char* text);
  uri& operator=(const str& text);
  uri& operator=(const char* text) { return *this = str(text); }

  // Parts; all empty when absent.
  str scheme() const;                // lower case: "sip", "sips", "tel" ...
  str user() const;                  // as written
  str password() const;              // as written
  str host() const;                  // lower case, IPv6 in brackets
  str port() const;                  // port text, empty when absent
  str param(const str& name) const;  // name compared without case
  bool has_param(const str& name) const;
  const std::vector<sip_param>& params() const;
  str header(const str& name) const;  // unescaped value, name without case
  const std::vector<sip_param>& headers() const;

  void set_scheme(const str& scheme);
  void set_user(const str& user);  // escapes as the user syntax requires
  void set_password(const str& password);
  void set_host(const str& host);  // IPv6 text is put in brackets
  void set_port(const str& port);
  void set_port(int port);  // 0 removes the port
  // Replaces the value of an existing parameter (name without case) or
  // appends one; an empty value writes the bare name (";lr").
  void set_param(const str& name, const str& value);
  void remove_param(const str& name);
  void clear_headers();
  void clear();

  bool empty() const;
  // True when the text had the form of a URI of its scheme (scheme, and a
  // host for sip and sips).
  bool valid() const;
  // True after a setter ran since the text was given.
  bool changed() const { return dirty_; }
  bool is_sip() const;  // sip or sips
  bool is_tel() const;

  // The text form: scheme ":" [user [":" password] "@"] host [":" port]
  // *(";" param) ["?" header *("&" header)].
  str to_string() const;

  // RFC 3261 section 19.1.4 comparison.
  bool operator==(const uri& other) const;
  bool operator!=(const uri& other) const { return !(*this == other); }

 private:
  void parse() const;
  void touch();
  str build() const;

  mutable str text_;
  mutable bool parsed_ = true;
  bool dirty_ = false;
  mutable str scheme_, user_, password_, host_, port_;
  mutable std::vector<sip_param> params_;
  mutable std::vector<sip_param> headers_;
};

// True when the bytes have the form of a URI as uri::valid says, checked
// without building the parts.
bool uri_text_valid(const char* p, int n);

// "%hh" escapes of text resolved (an incomplete escape stays as written).
str uri_unescape(const str& text);
