// Reading the calling-card server's replies.
#include "callcontrol/calling_card_client.h"
#include "foundation/xml.h"
#include "sip/name_addr.h"

namespace {

const str masked("****");

// Each round cuts one element off rest until it is empty. Values are written into v without
// resetting it, so when a first element has Credit "5" and a second has no Credit, "5" remains.
void read_fields(const xml_element& reply, calling_card_reply_values& v) {
  str rest = reply.raw_content();
  while (!rest.empty()) {
    xml_element field(xml_pop_element(rest), false);
    str name = soap_local_name(field.name());
    if (name.equals_nocase("CallID") || name.equals_nocase("Call-ID"))
      v.call_id = field.content();
    else if (name.equals_nocase("Found"))
      v.found = field.content();
    else if (name.equals_nocase("Credit"))
      v.credit = field.content();
    else if (name.equals_nocase("PIN"))
      v.pin = field.content();
    else if (name.equals_nocase("From"))
      v.from = field.content();
    else if (name.equals_nocase("Duration"))
      v.duration = field.content();
    else if (name.equals_nocase("Destination"))
      v.destination = field.content();
  }
}

bool name_char(char c) {
  return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' &&
         c != '/';
}

}  // namespace

calling_card_reply_values calling_card_reply_parse(const str& body) {
  calling_card_reply_values v;
  // A body with another root, or without a Body element, returns the defaults: kind 0 and empty
  // fields.
  xml_element root(body, true);
  if (!soap_local_name(root.name()).equals_nocase("Envelope")) return v;
  xml_element soap_body;
  if (!soap_child_named(root, "Body", soap_body)) return v;
  str rest = soap_body.raw_content();
  while (!rest.empty()) {
    xml_element reply(xml_pop_element(rest), false);
    // Pieces without an element name are passed over, so they do not reset kind to
    // card_reply_other.
    if (reply.name().empty()) continue;
    str name = soap_local_name(reply.name());
    if (name == str("CallingCardLogin")) {
      v.kind = card_reply_login;
      read_fields(reply, v);
    } else if (name == str("CallingCardCredit")) {
      v.kind = card_reply_credit;
      read_fields(reply, v);
    } else {
      // Changes only the kind; fields read from earlier elements stay in v.
      v.kind = card_reply_other;
    }
  }
  return v;
}

// Scans the text instead of parsing it, so the log keeps the body's exact form. In
// "<PIN>1234</PIN>" the tag ends at offset 5 and the content at 9: "<PIN>" and the mask are
// written, copied becomes 9, and "</PIN>" follows with the rest.
str calling_card_mask_pins(const str& body) {
  str out;
  // copied is the offset of the first character not yet taken over into out.
  int n = body.length(), i = 0, copied = 0;
  while (i < n) {
    if (body[i] != '<' || i + 1 >= n || body[i + 1] == '/') {
      i++;
      continue;
    }
    int start = i + 1, end = start;
    while (end < n && name_char(body[end])) end++;
    str name = soap_local_name(body.substr(start, end - start));
    int close = end;
    while (close < n && body[close] != '>') close++;
    // A tag that never closes ends the scan, and the remaining text is copied unchanged.
    if (close >= n) break;
    // "<PIN/>" has no content to mask; what follows it belongs to the next element.
    bool empty_element = body[close - 1] == '/';
    i = close + 1;
    if (!name.equals_nocase("PIN") || empty_element) continue;
    int content_end = i;
    while (content_end < n && body[content_end] != '<') content_end++;
    out += body.substr(copied, i - copied);
    out += masked;
    copied = content_end;
    i = content_end;
  }
  out += body.substr(copied);
  return out;
}

bool calling_card_from_usable(const str& from) {
  // A line break in the value would end a SIP header line early, so it is refused before the
  // address is parsed.
  for (int i = 0; i < from.length(); i++)
    if (from[i] == '\r' || from[i] == '\n' || from[i] == '\0') return false;
  name_addr address(from);
  const uri& u = address.get_uri();
  str scheme = u.scheme();
  if (scheme != str("sip") && scheme != str("sips") && scheme != str("tel"))
    return false;
  return u.valid();
}
