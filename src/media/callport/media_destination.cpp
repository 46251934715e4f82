// Where a media-only leg sends: its remote address, codec and keys.
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"

void call_port::set_remote_rtp(const ip_port& address) {
  remote_rtp = address;
  update_rtp_destination();
}

void call_port::set_send_codec(int codec) {
  send_codec = codec;
  int payload = codec_to_payload(codec);
  if (payload >= 0) remote_codecs.add(payload, codec);
}

void call_port::clear_keys() {
  remote_key.clear();
  local_key.clear();
}
