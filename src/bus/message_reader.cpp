/*
 * Splits raw content into named children once, then answers lookups from that list. The
 * constructor fills children_; the const accessors search it through find(), or in a loop of their
 * own in all(). Entities stay encoded in the list and are decoded when a value is asked for, which
 * is why raw() can return the content as written.
 */
#include "bus/message_reader.h"

#include <cstring>

#include "foundation/xml.h"

soap_reader::soap_reader(const str& content) {
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str name = soap_local_name(e.name());
    // An element whose local name is empty is dropped here, so no lookup can reach it.
    if (!name.empty()) children_.push_back({name, e.raw_content()});
  }
}

const soap_reader::child* soap_reader::find(const char* name) const {
  int n = static_cast<int>(std::strlen(name));
  // Searching from the back lets the later duplicate win. Lengths are compared first, so "Code"
  // (4) does not match "CodecLock" (9).
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (it->name.length() == n && it->name.equals_bytes(name, n)) return &*it;
  return nullptr;
}

bool soap_reader::has(const char* name) const { return find(name) != nullptr; }

str soap_reader::text(const char* name) const {
  const child* c = find(name);
  return c ? xml_unescape(c->raw) : str();
}

std::vector<str> soap_reader::all(const char* name) const {
  int n = static_cast<int>(std::strlen(name));
  std::vector<str> out;
  for (const child& c : children_)
    if (c.name.length() == n && c.name.equals_bytes(name, n))
      out.push_back(xml_unescape(c.raw));
  return out;
}

str soap_reader::raw(const char* name) const {
  const child* c = find(name);
  return c ? c->raw : str();
}

int soap_reader::number(const char* name, int fallback) const {
  const child* c = find(name);
  // The fallback covers an absent child; one that is present but empty still goes through
  // to_int().
  return c ? xml_unescape(c->raw).to_int() : fallback;
}

bool soap_reader::flag(const char* name) const { return text(name) == "true"; }

bool soap_reader::flag_nocase(const char* name) const {
  return text(name).equals_nocase("true");
}
