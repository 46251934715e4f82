// Where a media-only leg sends: its remote address, codec and keys.
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"

void call_port::set_remote_rtp(const ip_port& address) {
  remote_rtp = address;
  update_rtp_destination();
}
