// Reading the children of a bus message element by name, for code that
// reads the same child of many messages (the core's drain looks up the leg
// keys of any command). The handler of one message reads it with its
// description instead (bus_reader, bus/message_description.h).
//
//   soap_reader r(content);          // raw content from the dispatcher
//   str leg = r.text("CallID");
//   int code = r.number("Code", 0);
//   bool loop = r.flag_nocase("Loop");
//
// Children are matched by local name (prefix cut), exactly (case counts).
// When a name occurs twice the later child wins; names a message does not
// define are simply never asked for. Values are the children's content with
// the five XML entities decoded once. Pure; any thread.
#pragma once

#include <vector>

#include "foundation/str.h"

class soap_reader {
 public:
  // Pops and parses every child of the content once.
  explicit soap_reader(const str& content);

  // True when a child of that name occurred.
  bool has(const char* name) const;
  // Decoded content of the last child of that name; empty when absent.
  str text(const char* name) const;
  // Decoded content of every child of that name, in document order.
  std::vector<str> all(const char* name) const;
  // Content as written (entities not decoded); empty when absent.
  str raw(const char* name) const;
  // The decoded text read as a decimal number (str::to_int: blanks, an
  // optional sign, digits); fallback when the child is absent.
  int number(const char* name, int fallback) const;
  // True when the text is exactly "true" (the application's rule).
  bool flag(const char* name) const;
  // True when the text is "true" in any letter case (the core's rule).
  bool flag_nocase(const char* name) const;

 private:
  struct child {
    str name;  // local name
    str raw;
  };
  const child* find(const char* name) const;
  std::vector<child> children_;
};
