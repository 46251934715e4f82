// libFuzzer target: received audio is outside input. The input is cut into
// pieces whose sizes the input chooses (a size byte, then that many bytes)
// and fed to a DTMF detector and a hang-up tone detector, and, as RTP
// payloads of PCMU audio and of telephone-event, to the receive path of a
// port with in-band digits, fax detection and hang-up tone detection on.
// Every decision is a key, 'F', a space or '?'.
#include <cstdint>
#include <cstring>

#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "media/audio/media_objects.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "sip/sdp.h"

namespace {

const char phone_offer[] =
    "v=0\r\no=phone 1 1 IN IP4 192.0.2.10\r\ns=call\r\nc=IN IP4 192.0.2.10\r\n"
    "t=0 0\r\nm=audio 40000 RTP/AVP 0 101\r\na=rtpmap:101 "
    "telephone-event/8000\r\na=ptime:20\r\n";

constexpr int pcmu = 0;
constexpr int telephone_event = 101;

str rtp_packet(int payload_type, uint16_t seq, uint32_t ts, const str& body) {
  unsigned char h[12] = {0x80, static_cast<unsigned char>(payload_type)};
  h[2] = seq >> 8;
  h[3] = seq & 0xFF;
  for (int i = 0; i < 4; ++i) h[4 + i] = (ts >> (24 - 8 * i)) & 0xFF;
  h[8] = 0x12;
  h[11] = 0x34;
  str p(h, 12);
  p += body;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int port = [] {
    settings_assign_defaults();
    codec_registry_init();
    srv_run_mutex.lock();
    int i = call_port_allocate(str("fuzz-tone"), str("t"));
    fuzz_check(i >= 0, "a call port is free");
    call_port& p = call_ports[i];
    p.setup(str("fuzz-tone#t"));
    sdp offer;
    offer.parse(str(phone_offer));
    p.apply_remote_sdp(offer, false);
    p.negotiate_codecs();
    p.build_local_media();
    p.inband_dtmf = true;
    p.fax_detection = true;
    p.hangup_tone_detection = true;
    srv_run_mutex.unlock();
    return i;
  }();
  static uint16_t seq = 0;
  static uint32_t ts = 0;
  dtmf_detector dtmf;
  tone_detector tones;
  dtmf.reset();
  tones.reset();
  ip_port source;
  source.address = str("\xc0\x00\x02\x0a", 4);
  source.port = 40000;
  size_t at = 0;
  srv_run_mutex.lock();
  while (at < size) {
    size_t n = data[at++] * 4u;
    if (n > size - at) n = size - at;
    str piece(data + at, int(n));
    at += n;
    str decided = dtmf.feed(piece);
    for (int i = 0; i < decided.length(); ++i)
      fuzz_check(std::strchr("0123456789*#ABCDF ?", decided[i]) != nullptr &&
                     decided[i] != 0,
                 "a decision is a key, F, a space or ?");
    char k = dtmf.stable_key();
    fuzz_check(k == 0 || std::strchr("0123456789*#ABCD", k) != nullptr,
               "the stable key is a key or 0");
    tones.feed(piece);
    int type = n > 0 && (piece[0] & 1) ? telephone_event : pcmu;
    call_ports[port].receive_rtp(rtp_packet(type, seq++, ts, piece), source,
                                 rtimestamp::now());
    ts += 160;
  }
  srv_run_mutex.unlock();
  return 0;
}
