// mediaprobe: media work in a loop, for instruction-count checks.
//
//   mediaprobe transcode N   N rounds of 10-ms encode and decode of PCMU,
//                            PCMA, L16, G.726, G.722 and G.729 and 20-ms
//                            GSM encode and decode
//   mediaprobe encode|decode CODEC IN OUT
//                            a file through one transcoder in 10-ms pieces
//                            (CODEC pcmu, pcma, g726-32, g722 or g729;
//                            samples 16-bit host order), for the codec
//                            cross-checks of bench/codec_snr.py
//   mediaprobe sdp N         N rounds of building the default offer
//                            (negotiate, version, build, text) and taking a
//                            phone's parsed offer, on a leg without sockets
//   mediaprobe invite N      N INVITEs of an outgoing leg from send_invite
//                            to the bytes a capturing wire takes
//   mediaprobe relay N       N RTP packets through receive_rtp of a port
//                            feeding a pass-through peer, out to a loopback
//                            socket
//   mediaprobe relay_aware N the same with a media-aware PCMA peer: N
//                            packets in, PCMU to PCMA, one batch per 10 ms
//   mediaprobe relay_keyed N pass-through between two keyed legs: N SRTP
//                            packets checked and decrypted, re-encrypted
//                            and tagged under the peer's own key
//   mediaprobe mix N         N 20-ms runs of a 10-member conference: every
//                            member's PCMU packet through receive_rtp, the
//                            mixer's run and two batches sending PCMU
//
// Test support only: not part of the installed program.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "media/codecs/aes.h"
#include "media/codecs/codec_registry.h"
#include "media/codecs/srtp.h"
#include "media/codecs/transcoder.h"
#include "media/rtp/confmix.h"
#include "media/rtp/media_path.h"
#include "media/rtp/rtp_packet.h"
#include "sip/sdp.h"
#include "transport/dialog_cseqs.h"
#include "transport/pending_packet.h"
#include "transport/response_repetition.h"

namespace {

constexpr int conference_probe_id = 9;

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
    for (int codec : {codec_ulaw, codec_alaw, codec_linear, codec_g726,
                      codec_g722, codec_g729}) {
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

// A loopback socket the relayed packets go to; returns its port.
int sink_socket(int& fd) {
  fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

void drain(int fd) {
  char buffer[2048];
  while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

// One 20-ms PCMU packet with sequence number seq.
str rtp_packet(int seq) {
  unsigned char d[12 + 160];
  std::memset(d, 0x55, sizeof d);
  uint32_t ts = uint32_t(seq) * 160;
  d[0] = 0x80;
  d[1] = 0;
  d[2] = uint8_t(seq >> 8);
  d[3] = uint8_t(seq);
  for (int i = 0; i < 4; ++i) d[4 + i] = uint8_t(ts >> (24 - 8 * i));
  d[8] = 0x11;
  d[9] = 0x22;
  d[10] = 0x33;
  d[11] = 0x44;
  return str(d, int(sizeof d));
}

extern "C" __attribute__((noinline)) long media_probe_relay_loop(
    call_port& a, const std::vector<str>& packets, bool batches, int sink,
    int n) {
  ip_port source;
  source.address = ip_from_text("127.0.0.1");
  source.port = 40000;
  rtimestamp now = rtimestamp::now();
  for (int i = 0; i < n; ++i) {
    str p = packets[size_t(i) % packets.size()];
    a.receive_rtp(p, source, now);
    if (batches && (i & 1)) {
      call_port::next_rtp_batch();
      call_port::next_rtp_batch();
    }
    if ((i & 63) == 0) drain(sink);
  }
  return a.packets_received;
}

// A fixed 30-byte master key and salt (the counts do not depend on it).
str probe_key(char first) {
  str k;
  for (int i = 0; i < 30; ++i) k += char(first + i * 7);
  return k;
}

// n distinct packets protected under key with the "_80" tag, from
// sequence 0 on.
std::vector<str> protected_packets(const str& key, int n) {
  srtp_context tx;
  tx.init(key.left(16), key.substr(16, 14), 0x11223344);
  std::vector<str> out;
  for (int i = 0; i < n; ++i) {
    int sequence = i & 0xFFFF, rollover = i >> 16;
    str plain = rtp_packet(sequence);
    str body = plain.substr(12, plain.length() - 12);
    tx.encrypt_rtp(body, sequence, rollover);
    str packet = plain.left(12);
    packet += body;
    packet += tx.rtp_tag(packet, rollover, 10);
    out.push_back(packet);
  }
  return out;
}

// Two ports, a feeding b; b sends to a loopback sink, passing the packets
// through or as PCMA from its batch. Keyed: a checks and decrypts SRTP
// under the far end's key, b encrypts and tags under its own.
long relay_rounds(int n, bool pass_through, bool keyed = false) {
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  system_ipv4 = true;
  system_ipv6 = false;
  int sink = -1;
  int sink_port = sink_socket(sink);
  int a = call_port_allocate(str("relay"), str("a"));
  call_ports[a].setup(str("relay#a"));
  int b = call_port_allocate(str("relay"), str("b"));
  call_ports[b].setup(str("relay#b"));
  for (int i : {a, b}) {
    call_port& p = call_ports[i];
    p.remote_codecs.add(0, codec_ulaw);
    p.remote_codecs.add(8, codec_alaw);
    p.send_codec = pass_through || i == a ? codec_ulaw : codec_alaw;
    p.packet_size = 20;
    p.symmetric_rtp = false;
    // Plain legs, as an answer without a=crypto leaves them.
    p.local_key.clear();
    p.remote_rtp.address = ip_from_text("127.0.0.1");
    p.remote_rtp.port = sink_port;
    p.update_rtp_destination();
  }
  str far_key = probe_key('a'), own_key = probe_key('A');
  if (keyed) {
    aes_init_tables();
    call_port& in = call_ports[a];
    in.remote_key = far_key;
    in.crypto_suite = str("AES_CM_128_HMAC_SHA1_80");
    in.srtp_in.init(far_key.left(16), far_key.substr(16, 14), 0);
    call_port& out = call_ports[b];
    out.local_key = own_key;
    out.crypto_suite = str("AES_CM_128_HMAC_SHA1_80");
    out.srtp_out.init(
        own_key.left(16), own_key.substr(16, 14),
        rtp_get32(reinterpret_cast<const unsigned char*>(out.ssrc.data())));
  }
  call_ports[a].add_peer(call_ports[b].key);
  if (pass_through)
    call_ports[b].set_passthrough();
  else
    call_ports[b].start_rtp();
  std::vector<str> packets;
  if (keyed)
    packets = protected_packets(far_key, n);
  else
    for (int i = 0; i < 64; ++i) packets.push_back(rtp_packet(i));
  long total =
      media_probe_relay_loop(call_ports[a], packets, !pass_through, sink, n);
  rtp_batch_timer.clear();
  rtp_batch_clock.clear();
  call_port_free(a);
  call_port_free(b);
  close(sink);
  return total;
}

extern "C" __attribute__((noinline)) long media_probe_mix_loop(
    const std::vector<int>& ports, std::vector<str>& packets, int sink, int n) {
  ip_port source;
  source.address = ip_from_text("127.0.0.1");
  source.port = 40000;
  rtimestamp now = rtimestamp::now();
  long mixed = 0;
  for (int r = 0; r < n; ++r) {
    for (size_t i = 0; i < ports.size(); ++i) {
      str& p = packets[i];
      char* d = p.writable_data();
      d[2] = char(r >> 8);
      d[3] = char(r);
      uint32_t ts = uint32_t(r) * 160;
      for (int b = 0; b < 4; ++b) d[4 + b] = char(ts >> (24 - 8 * b));
      call_ports[ports[i]].receive_rtp(p, source, now);
    }
    confmix::next_sample(conference_probe_id);
    call_port::next_rtp_batch();
    call_port::next_rtp_batch();
    mixed += 2;
    if ((r & 15) == 0) drain(sink);
  }
  return mixed;
}

// Ten ports in one conference, each sending PCMU to a loopback sink.
long mix_rounds(int n) {
  settings_assign_defaults();
  codec_registry_init();
  rtimestamp::init();
  system_ipv4 = true;
  system_ipv6 = false;
  int sink = -1;
  int sink_port = sink_socket(sink);
  std::vector<int> ports;
  std::vector<str> packets;
  for (int i = 0; i < 10; ++i) {
    str tag(i, 1);
    int k = call_port_allocate(str("mix"), tag);
    call_ports[k].setup(str("mix#") + tag);
    call_port& p = call_ports[k];
    p.remote_codecs.add(0, codec_ulaw);
    p.send_codec = codec_ulaw;
    p.packet_size = 20;
    p.symmetric_rtp = false;
    p.local_key.clear();
    p.remote_rtp.address = ip_from_text("127.0.0.1");
    p.remote_rtp.port = sink_port;
    p.update_rtp_destination();
    p.set_conference(conference_probe_id);
    p.start_rtp();
    ports.push_back(k);
    str packet = rtp_packet(0);
    char* d = packet.writable_data();
    d[8] = char(i);
    for (int s = 12; s < packet.length(); ++s)
      d[s] = char(0x80 + (s * (i + 3)) % 60);
    packets.push_back(packet);
  }
  long total = media_probe_mix_loop(ports, packets, sink, n);
  confmixs.at(conference_probe_id)->timer.clear();
  rtp_batch_timer.clear();
  rtp_batch_clock.clear();
  for (int k : ports) call_port_free(k);
  close(sink);
  return total;
}

// A whole file through one transcoder, 10 ms at a time; false when a file
// cannot be read or written or the codec is not one of the five.
bool code_file(bool encode, const char* name, const char* in, const char* out) {
  struct {
    const char* name;
    int codec;
    int octets;  // per 10 ms
  } codecs[] = {{"pcmu", codec_ulaw, 80},
                {"pcma", codec_alaw, 80},
                {"g726-32", codec_g726, 40},
                {"g722", codec_g722, 80},
                {"g729", codec_g729, 10}};
  int codec = -1, octets = 0;
  for (const auto& c : codecs)
    if (std::strcmp(c.name, name) == 0) codec = c.codec, octets = c.octets;
  FILE* f = std::fopen(in, "rb");
  FILE* g = f ? std::fopen(out, "wb") : nullptr;
  if (codec < 0 || !f || !g) {
    if (f) std::fclose(f);
    return false;
  }
  transcoder t;
  int piece = encode ? 160 : octets;
  std::vector<char> buf(piece);
  bool ok = true;
  while (std::fread(buf.data(), 1, piece, f) == static_cast<size_t>(piece)) {
    str data(buf.data(), piece);
    str coded = encode ? t.encode(codec, data) : t.decode(codec, data, true);
    if (std::fwrite(coded.data(), 1, coded.length(), g) !=
        static_cast<size_t>(coded.length()))
      ok = false;
  }
  std::fclose(f);
  return std::fclose(g) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && (std::strcmp(argv[1], "encode") == 0 ||
                    std::strcmp(argv[1], "decode") == 0)) {
    if (code_file(argv[1][0] == 'e', argv[2], argv[3], argv[4])) return 0;
    std::fprintf(stderr, "mediaprobe: cannot code %s\n", argv[3]);
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "relay") == 0) {
    std::printf("%ld\n", relay_rounds(std::atoi(argv[2]), true));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "relay_aware") == 0) {
    std::printf("%ld\n", relay_rounds(std::atoi(argv[2]), false));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "relay_keyed") == 0) {
    std::printf("%ld\n", relay_rounds(std::atoi(argv[2]), true, true));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "mix") == 0) {
    std::printf("%ld\n", mix_rounds(std::atoi(argv[2])));
    return 0;
  }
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
  std::fprintf(stderr,
               "usage: mediaprobe "
               "transcode|sdp|invite|relay|relay_aware|relay_keyed|mix "
               "N\n       mediaprobe encode|decode CODEC IN OUT\n");
  return 1;
}
