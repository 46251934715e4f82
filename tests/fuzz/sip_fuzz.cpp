// libFuzzer target: the SIP message parser, its lazy parts and the
// serializer. A message that parses must parse again after a round trip and
// then write the same text.
#include <cstdint>
#include <cstdlib>

#include "sip/sip_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  sip_packet m;
  if (m.parse(text) != sip_parse_ok) return 0;
  // Touch every lazily read part.
  m.request_uri.user();
  m.request_uri.params();
  m.from.tag();
  m.from.get_uri().host();
  m.to.display_name();
  for (const name_addr& a : m.contacts) a.get_uri().port();
  for (const name_addr& a : m.routes) a.params();
  for (const sdp& s : m.sdps()) s.audio_direction();
  m.bodies();
  // A URI or an address written anew reads back with the same parts.
  uri u = m.request_uri;
  if (u.is_sip() && u.valid()) {
    u.set_user(u.user());
    uri v(u.to_string());
    if (v.user() != u.user() || v.host() != u.host() || v.port() != u.port() ||
        v.params().size() != u.params().size() ||
        v.headers().size() != u.headers().size())
      abort();
  }
  if (m.from.valid()) {
    name_addr a = m.from;
    a.set_tag(a.tag());
    name_addr b(a.to_string());
    // The writer drops CR, LF and NUL from a display name.
    str shown;
    str name = a.display_name();
    for (int i = 0; i < name.length(); ++i) {
      char c = name.data()[i];
      if (c != '\r' && c != '\n' && c != '\0') shown += c;
    }
    if (!b.valid() || b.display_name() != shown || b.tag() != a.tag() ||
        b.params().size() != a.params().size() ||
        b.get_uri().to_string() != a.get_uri().to_string())
      abort();
  }
  str out = m.to_string();
  sip_packet again;
  if (again.parse(out) != sip_parse_ok) abort();
  if (again.vias.size() != m.vias.size() ||
      again.headers.size() != m.headers.size())
    abort();
  // Writing is stable: the reparsed message writes the same text.
  if (again.to_string() != out) abort();
  return 0;
}
