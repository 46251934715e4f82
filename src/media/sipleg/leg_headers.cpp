/*
 * Holds the capability texts and the small builders a leg uses when it composes a message.
 * send_invite, for one, appends the capability headers, adds the picture's Call-Info and marks the
 * packet as secure from the SDP. Nothing here keeps state between calls.
 */
#include "media/sipleg/leg_headers.h"

#include "registrar/digest.h"

const str leg_supported("100rel, replaces, norefersub");
const str leg_allow_events("refer");
const str leg_allow("INVITE, ACK, CANCEL, BYE, REFER, PRACK, INFO, UPDATE");
const str leg_accept("application/sdp");

str leg_user_agent() { return core_user_agent(); }

void add_leg_capabilities(sip_packet& message) {
  message.append_header(str("Supported"), leg_supported);
  message.append_header(str("Allow-Events"), leg_allow_events);
  message.append_header(str("Allow"), leg_allow);
  message.append_header(str("Accept"), leg_accept);
  message.append_header(str("User-Agent"), leg_user_agent());
}

str picture_call_info(const str& picture) {
  return str::format("<%s>;purpose=icon", &picture);
}

// Looks only at the attributes of the media descriptions, and one matching line in one of them is
// enough.
bool sdp_has_crypto(const sdp& description) {
  const str prefix("a=crypto");
  for (const m_line& media : description.media)
    for (const str& line : media.attributes)
      if (line.left(prefix.length()) == prefix) return true;
  return false;
}
