// libFuzzer target: the SDP parser and writer. A description that parses
// must parse again from its own text with the same media lines and write
// the same text.
#include <cstdint>
#include <cstdlib>

#include "sip/sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text(data, int(size));
  sdp d;
  if (!d.parse(text)) return 0;
  d.audio_direction();
  d.is_empty();
  for (const m_line& m : d.media) m.attribute_values(str("crypto"));
  sdp_connection_ip(d.attributes);
  str out = d.to_string(true);
  sdp again;
  if (!again.parse(out)) abort();
  if (again.media.size() != d.media.size()) abort();
  if (again.to_string(true) != out) abort();
  d.set_audio_direction(str("sendonly"));
  d.set_connection_address(str("{x-pre-adrs}"));
  d.to_string(false);
  return 0;
}
