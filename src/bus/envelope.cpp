#include "bus/envelope.h"

namespace {

// Any fixed URI serves for the bus: readers match by local name only.
constexpr char envelope_open_text[] =
    "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:qmx=\"urn:deravud:bus\">";
constexpr char body_open[] = "<env:Body>";
constexpr char body_close[] = "</env:Body>";
constexpr char body_empty[] = "<env:Body/>";
constexpr char envelope_close[] = "</env:Envelope>\r\n";

str wrap(const str& element, bool empty_body_tag) {
  str out;
  out.append_bytes(envelope_open_text, sizeof envelope_open_text - 1);
  if (empty_body_tag && element.empty()) {
    out.append_bytes(body_empty, sizeof body_empty - 1);
  } else {
    out.append_bytes(body_open, sizeof body_open - 1);
    out += element;
    out.append_bytes(body_close, sizeof body_close - 1);
  }
  out.append_bytes(envelope_close, sizeof envelope_close - 1);
  return out;
}

}  // namespace

const str soap_envelope_open(envelope_open_text);
const str soap_body_front(str(envelope_open_text) + body_open);
const str soap_body_back(str(body_close) + envelope_close);

str soap_envelope(const str& element) { return wrap(element, false); }

str soap_core_envelope(const str& element) { return wrap(element, true); }

str bool_text(bool value) { return value ? str::t : str::f; }
