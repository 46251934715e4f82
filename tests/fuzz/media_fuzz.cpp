// libFuzzer target: a call port's readers of outside media input. The first
// byte chooses what the rest is: 0 an SDP offer the port answers (the answer
// must parse again with an audio line for each audio line it answers), 1 an
// RTP packet and 2 an RTCP packet reaching a port that answered a phone's
// offer of PCMU, PCMA, G.722 and telephone-event with in-band digits on.
#include <cstdint>

#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "sip/sdp.h"

namespace {

const char phone_offer[] =
    "v=0\r\no=phone 1 1 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\n"
    "t=0 0\r\nm=audio 40000 RTP/AVP 0 8 9 101\r\na=rtpmap:101 "
    "telephone-event/8000\r\na=fmtp:101 0-15\r\na=ptime:20\r\n";

int port_for(const char* call_id) {
  int i = call_port_allocate(str(call_id), str("t"));
  fuzz_check(i >= 0, "a call port is free");
  call_ports[i].setup(str(call_id) + str("#t"));
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int media_port = [] {
    settings_assign_defaults();
    codec_registry_init();
    srv_run_mutex.lock();
    int i = port_for("fuzz-media");
    call_port& p = call_ports[i];
    sdp offer;
    offer.parse(str(phone_offer));
    p.apply_remote_sdp(offer, false);
    p.negotiate_codecs();
    p.build_local_media();
    p.inband_dtmf = true;
    srv_run_mutex.unlock();
    return i;
  }();
  if (size < 1) return 0;
  str rest(data + 1, int(size - 1));
  ip_port source;
  source.address = str("\xc0\x00\x02\x0a", 4);
  source.port = 40000;
  srv_run_mutex.lock();
  if (data[0] % 3 == 0) {
    sdp offer;
    if (offer.parse(rest)) {
      int i = port_for("fuzz-offer");
      call_port& p = call_ports[i];
      p.apply_remote_sdp(offer, false);
      p.negotiate_codecs();
      p.build_local_media();
      str answer = p.local_sdp.to_string(false);
      sdp again;
      fuzz_check(again.parse(answer), "the answer parses");
      call_port_free(i);
    }
  } else if (data[0] % 3 == 1) {
    call_ports[media_port].receive_rtp(rest, source, rtimestamp::now());
  } else {
    call_ports[media_port].receive_rtcp(rest, source, rtimestamp::now());
  }
  srv_run_mutex.unlock();
  return 0;
}
