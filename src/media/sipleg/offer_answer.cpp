// Our side of offer and answer inside the dialog: the codecs after our
// answer, the SDP of a relayed re-INVITE, and the answer itself.
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"

namespace {

constexpr int dynamic_payload_first = 96;
const str rtpmap("rtpmap");
const str dash("-");

int payload_number(const str& text) {
  return text.is_number() ? text.to_int() : -1;
}

// The payload map one audio description gives: static types below 96 by
// the table, every rtpmap line by its codec name.
codec_mapping description_codecs(const m_line& media) {
  codec_mapping map;
  for (const str& text : media.payloads) {
    int pt = payload_number(text);
    if (pt < 0 || pt >= dynamic_payload_first) continue;
    int codec = codec_from_payload(pt);
    if (codec >= 0) map.add(pt, codec);
  }
  for (const str& value : media.attribute_values(rtpmap)) {
    int pt = payload_number(value.field(0, ' '));
    if (pt < 0) continue;
    int codec = codec_register(value.field(1, ' '));
    if (codec >= 0) map.add(pt, codec);
  }
  return map;
}

}  // namespace

void call_port::adopt_local_codecs() {
  for (const m_line& media : local_sdp.media) {
    if (media.media != m_line::m_audio) continue;
    if (!media.payloads.empty()) {
      send_codec =
          remote_codecs.codec_for_payload(payload_number(media.payloads[0]));
      if (log_enabled(log_media, 6)) {
        str name = codec_name(send_codec);
        log_write(log_media, 6, str::format("Send codec %s", &name), str::null);
      }
    }
    remote_codecs.clear();
    codec_mapping answer = description_codecs(media);
    for (const auto& [pt, codec] : answer.codec_by_payload)
      remote_codecs.add(pt, codec);
    // The remote sends and receives with the types of its offer: where the
    // offer named a codec of the answer by another type, that type is the
    // one sent, and the answer's type still maps received packets.
    for (const m_line& offered : remote_sdp.media) {
      if (offered.media != m_line::m_audio) continue;
      codec_mapping offer = description_codecs(offered);
      for (const auto& [codec, pt] : answer.payload_by_codec) {
        int offered_pt = offer.payload_for_codec(codec);
        if (offered_pt >= 0 && offered_pt != pt &&
            answer.codec_for_payload(offered_pt) < 0)
          remote_codecs.add(offered_pt, codec);
      }
      break;
    }
  }
}

sdp call_port::relay_offer() {
  if (peers.empty()) {
    sdp empty;
    empty.clear();
    return empty;
  }
  call_port& first = call_ports[*peers.begin()];
  local_sdp.origin_version = increment_number_text(local_sdp.origin_version);
  first.relay_sdp.origin_user = dash;
  first.relay_sdp.origin_id = local_sdp.origin_id;
  first.relay_sdp.origin_version = local_sdp.origin_version;
  first.relay_sdp.name = dash;
  return first.relay_sdp;
}

bool call_port::send_answer() {
  if (send_codecs.empty()) negotiate_codecs();
  if (send_codecs.empty()) return false;
  if (local_sdp.is_empty()) build_local_media();
  send_update();
  return true;
}
