// mediaprobe: media work in a loop, for instruction-count checks.
//
//   mediaprobe transcode N   N rounds of 10-ms encode and decode of PCMU,
//                            PCMA and L16 and 20-ms GSM encode and decode
//   mediaprobe sdp N         N rounds of building the default offer
//                            (negotiate, version, build, text) and taking a
//                            phone's parsed offer, on a leg without sockets
//   mediaprobe invite N      N INVITEs of an outgoing leg from send_invite
//                            to the bytes a capturing wire takes
//
// Test support only: not part of the installed program.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/transcoder.h"
#include "sip/sdp.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

namespace {

str tone(int samples) {
  std::vector<int16_t> v(samples);
  for (int i = 0; i < samples; ++i)
    v[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3) +
                                3000 * std::sin(i * 1.7));
  return str(v.data(), samples * 2);
}

// The measured loop (callgrind collects inside this function only).
extern "C" __attribute__((noinline)) long media_probe_transcode_loop(int n) {
  transcoder t;
  str piece = tone(80), frame = tone(160);
  long total = 0;
  for (int i = 0; i < n; ++i) {
    for (int codec : {codec_ulaw, codec_alaw, codec_linear}) {
      str payload = t.encode(codec, piece);
      total += t.decode(codec, payload, true).length();
    }
    str gsm = t.encode(codec_gsm, frame);
    total += t.decode(codec_gsm, gsm, true).length();
  }
  return total;
}

const char* const phone_offer =
    "v=0\r\no=phone 2890844526 2890844526 IN IP4 192.168.17.45\r\n"
    "s=call\r\nc=IN IP4 192.168.17.45\r\nt=0 0\r\n"
    "m=audio 49170 RTP/AVP 0 8 9 101\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\na=rtpmap:9 G722/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n"
    "a=ptime:20\r\na=sendrecv\r\n";

extern "C" __attribute__((noinline)) long media_probe_sdp_loop(call_port& p,
                                                               const sdp& offer,
                                                               int n) {
  long total = 0;
  for (int i = 0; i < n; ++i) {
    p.sdp_state = sdp_none;
    p.negotiate_codecs();
    p.local_sdp.origin_version =
        increment_number_text(p.local_sdp.origin_version);
    p.build_local_media();
    total += p.local_sdp.to_string(false).length();
    total += p.apply_remote_sdp(offer, false);
  }
  return total;
}

long sdp_rounds(int n) {
  settings_assign_defaults();
  codec_registry_init();
  system_ipv4 = system_ipv6 = false;
  int i = call_port_allocate(str("probe"), str("t"));
  call_ports[i].setup(str("probe#t"));
  sdp offer;
  offer.parse(str(phone_offer));
  long total = media_probe_sdp_loop(call_ports[i], offer, n);
  call_port_free(i);
  return total;
}

long wire_total = 0;

bool capture_send(const str&, const sip_destination&, const str& bytes) {
  wire_total += bytes.length();
  return true;
}

ip_port loopback(const str&, int, const str&) {
  ip_port a;
  a.address = ip_from_text("127.0.0.1");
  a.port = 5060;
  return a;
}

extern "C" __attribute__((noinline)) long media_probe_invite_loop(call_port& p,
                                                                  int n) {
  for (int i = 0; i < n; ++i) {
    p.send_invite();
    transaction_layer_reset();
    p.last_invite_sent.clear();
  }
  return wire_total;
}

long invite_rounds(int n) {
  settings_assign_defaults();
  codec_registry_init();
  system_ipv4 = system_ipv6 = false;
  transaction_hooks.send = capture_send;
  transaction_hooks.local_address = loopback;
  int i = call_port_allocate(str("probe@pbx"), str("t"));
  call_port& p = call_ports[i];
  p.setup(str("probe@pbx#t"));
  p.local_party = name_addr("\"Alice\" <sip:100@pbx.example>;tag=t");
  p.remote_party = name_addr("<sip:200@pbx.example>");
  p.set_destination(str("sip:200@127.0.0.1:5070"), str(), str());
  codec_preference_parse(p, str(), false);
  p.negotiate_codecs();
  p.build_local_media();
  long total = media_probe_invite_loop(p, n);
  call_port_free(i);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "invite") == 0) {
    std::printf("%ld\n", invite_rounds(std::atoi(argv[2])));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "transcode") == 0) {
    long total = media_probe_transcode_loop(std::atoi(argv[2]));
    std::printf("%ld\n", total);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "sdp") == 0) {
    std::printf("%ld\n", sdp_rounds(std::atoi(argv[2])));
    return 0;
  }
  std::fprintf(stderr, "usage: mediaprobe transcode|sdp|invite N\n");
  return 1;
}
