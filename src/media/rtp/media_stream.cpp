// The small members of media_stream that need no other part of the port.
#include "media/rtp/media_stream.h"

#include "media/codecs/codec_registry.h"

void media_stream::set_multicast() {
  use_multicast = true;
  use_ipv4 = false;
  use_ipv6 = false;
}

int media_stream::local_rtp_port() const {
  if (socket_open(rtp_socket4)) return rtp_socket4.local_port();
  if (socket_open(rtp_socket6)) return rtp_socket6.local_port();
  return 0;
}

void media_stream::clear_keys() {
  remote_key.clear();
  local_key.clear();
}

void media_stream::set_send_codec(int codec) {
  send_codec = codec;
  int payload = codec_to_payload(codec);
  if (payload >= 0) remote_codecs.add(payload, codec);
}

int media_stream::auth_tag_length() const {
  if (crypto_suite == "AES_CM_128_HMAC_SHA1_32") return 4;
  if (crypto_suite == "AES_CM_128_HMAC_SHA1_80") return 10;
  return 0;
}

bool media_stream::encrypt_payload(str& payload) {
  if (local_key.empty()) return true;
  return srtp_out.encrypt_rtp(payload, rtp_sequence, rtp_rollover);
}
