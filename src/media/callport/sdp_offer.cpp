// SDP offer and answer of a call port: the codec preference of a leg, codec
// negotiation, the local audio description, taking a received SDP, relaying
// non-audio media and the re-INVITE decision.
//
// - A codec without a coder (codec_has_coder) is never negotiated, and after
//   an answer the codec to send is the first of the answer's list that has
//   a coder.
// - An SDES key is taken only over TLS and only while SRTP is available.
// - The media line taken from a received SDP is the first audio line whose
//   profile is RTP/AVP or RTP/SAVP, so a video line before it is never read
//   as the audio.
// - Every SDP a leg receives teaches its device's binding the profile; the
//   leg's own offer to a TLS binding whose last SDP was RTP/SAVP carries its
//   keys in RTP/SAVP (set_destination), any other in the usual profile.
#include <set>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_gate.h"
#include "media/codecs/codec_registry.h"
#include "registrar/bindings.h"

namespace {

constexpr int relay_open_tries = 10;
constexpr int dynamic_payload_first = 96;
constexpr int srtp_master_key_bytes = 16;
constexpr int srtp_master_salt_bytes = 14;

constexpr int srtp_key_bytes = 30;
// No suite without a tag: anyone reaching the port could inject audio.
const char* const acceptable_suites[] = {"AES_CM_128_HMAC_SHA1_32",
                                         "AES_CM_128_HMAC_SHA1_80"};

str crypto_line(const call_port& port) {
  str inline_key = base64_encode(port.local_key, 18);
  return str::format("a=crypto:%d %s inline:%s", port.crypto_tag,
                     &port.crypto_suite, &inline_key);
}

bool is_audio(const m_line& m) { return m.media == m_line::m_audio; }

// The name of an "a=name:value" or "a=name" line and its value.
bool attribute_of(const str& line, str& name, str& value) {
  if (line[0] != 'a' || line[1] != '=') return false;
  str rest = line.substr(2);
  int colon = rest.find(str(":"));
  if (colon < 0) {
    name = rest;
    value = str::null;
  } else {
    name = rest.left(colon);
    value = rest.substr(colon + 1);
  }
  return true;
}

// Opens a relay socket on the IPv4 any-address when it is not open.
void open_relay(relay_endpoint& endpoint, const str& tos) {
  if (call_port::socket_open(endpoint.socket)) return;
  for (int i = 0; i < relay_open_tries; ++i) {
    if (endpoint.socket.open(rtp_port_choose(), str::null, true)) {
      endpoint.socket.set_tos(tos);
      return;
    }
  }
}

bool suite_acceptable(const str& suite) {
  for (const char* s : acceptable_suites)
    if (suite == s) return true;
  return false;
}

// The key material of "inline:<base64>[|lifetime]": exactly 30 bytes. A
// master key identifier (a further "|" field) is refused, since packets
// would then carry an MKI field that the receive path does not read; a
// lifetime is accepted and not enforced.
bool read_inline_key(const str& inline_text, str& key_bytes) {
  int colon = inline_text.find(str(":"));
  if (colon < 0) return false;
  str material = inline_text.substr(colon + 1);
  int bar = material.find(str("|"));
  if (bar >= 0) {
    if (material.substr(bar + 1).contains('|')) return false;
    material = material.left(bar);
  }
  key_bytes = base64_decode(material);
  return key_bytes.length() == srtp_key_bytes;
}

// A payload type text that is a number; -1 otherwise.
int payload_number(const str& text) {
  return text.is_number() ? text.to_int() : -1;
}

}  // namespace

void codec_preference_parse(call_port& port, const str& text, bool locked) {
  port.codec_locked = locked;
  str rest = trim(text, str::lws);
  if (rest.empty()) {
    port.offer_codecs = local_codec_maping.list;
    return;
  }
  port.offer_codecs.clear();
  while (!rest.empty()) {
    str word = rest.field(0, ' ');
    str next = trim(rest.field_rest(1, ' '), str::lws);
    if (next.length() >= rest.length()) break;  // no progress: a lone line end
    rest = next;
    int id = codec_from_text(word);
    if (id >= 0) port.offer_codecs.push_back(id);
  }
  port.offer_codecs.push_back(codec_dtmf);
}

void call_port::negotiate_codecs() {
  send_codecs.clear();
  std::set<int> taken;
  bool dtmf_seen = false;
  auto admissible = [this](int c) {
    if (!codec_has_coder(c)) return false;
    return sdp_state != sdp_offer_received ||
           remote_codecs.payload_for_codec(c) >= 0;
  };
  auto take = [&](int c) {
    taken.insert(c);
    if (c == codec_dtmf)
      dtmf_seen = true;
    else
      send_codecs.push_back(c);
  };
  if (single_peer >= 0 && single_peer < call_port_count) {
    const call_port& peer = call_ports[single_peer];
    for (int c : offer_codecs) {
      if (!admissible(c) || peer.remote_codecs.payload_for_codec(c) < 0)
        continue;
      take(c);
      break;
    }
  }
  for (int c : offer_codecs)
    if (admissible(c) && !taken.count(c)) take(c);
  if (dtmf_seen && !send_codecs.empty()) send_codecs.push_back(codec_dtmf);
}

void call_port::build_local_media() {
  str direction("sendrecv");
  for (const m_line& m : remote_sdp.media) {
    if (m.direction.equals_nocase("a=sendonly"))
      direction = str("recvonly");
    else if (m.direction.equals_nocase("a=recvonly"))
      direction = str("sendonly");
    else if (m.direction.equals_nocase("a=inactive"))
      direction = str("inactive");
  }
  str always = get_setting(setting_always_send_ptime);
  str configured_ptime = get_setting(setting_packet_size);
  for (m_line& m : local_sdp.media) {
    if (!is_audio(m)) continue;
    m.payloads.clear();
    m.attributes.clear();
    if (!local_key.empty()) {
      m.attributes.push_back(crypto_line(*this));
      m.profile = media_profile;
    }
    for (int c : send_codecs) {
      int pt = codec_to_payload(c);
      if (pt < 0) continue;
      str name = codec_name(c);
      m.attributes.push_back(str::format("a=rtpmap:%d %s", pt, &name));
      m.payloads.push_back(str(pt, 1));
      if (c == codec_dtmf)
        m.attributes.push_back(str::format("a=fmtp:%d 0-16", pt));
      else if (c == codec_g729)
        m.attributes.push_back(str::format("a=fmtp:%d annexb=no", pt));
    }
    if (ptime.empty()) {
      if (always == "true" && !configured_ptime.empty())
        m.attributes.push_back(str::format("a=ptime:%s", &configured_ptime));
    } else {
      m.attributes.push_back(str::format("a=ptime:%s", &ptime));
    }
    m.direction = str("a=") + direction;
    m.attributes.push_back(m.direction);
  }
}

void call_port::refresh_crypto_line() {
  for (m_line& m : local_sdp.media) {
    if (!is_audio(m)) continue;
    for (str& line : m.attributes) {
      if (line.left(9) == "a=crypto:") {
        line = crypto_line(*this);
        break;
      }
    }
  }
}

void call_port::offer_savp() {
  if (local_key.empty()) return;
  media_profile = m_line::m_rtp_savp;
  for (m_line& m : local_sdp.media)
    if (m.media == m_line::m_audio) m.profile = media_profile;
}

void call_port::note_binding_profile(const sdp& received) {
  if (binding_key.empty()) return;
  auto it = reg_ins.find(binding_key);
  if (it == reg_ins.end()) return;
  for (const m_line& m : received.media) {
    if (m.media != m_line::m_audio) continue;
    if (m.profile != m_line::m_rtp_avp && m.profile != m_line::m_rtp_savp)
      continue;
    it->second.sdp_profile = m.profile;
    return;
  }
}

namespace {

// Whether the received SDP counts as audio: any audio line with
// search_audio "true", else every line.
bool sdp_is_audio(const sdp& received) {
  bool audio;
  if (get_setting(setting_search_audio) == "true") {
    audio = false;
    for (const m_line& m : received.media) audio = audio || is_audio(m);
  } else {
    audio = true;
    for (const m_line& m : received.media) audio = audio && is_audio(m);
  }
  return audio;
}

}  // namespace

void call_port::relay_remote_sdp(const sdp& received) {
  relay_sdp = received;
  relay_state =
      relay_state == relay_offer_pending ? relay_answered : relay_offer_pending;
  str session_address = ip_from_text(received.connection_address);
  for (int k = 0; k < static_cast<int>(relay_sdp.media.size()); ++k) {
    m_line& line = relay_sdp.media[k];
    int media_port = line.port.to_int();
    if (media_port <= 0) continue;
    ip_port destination;
    destination.address = session_address;
    str media_address = sdp_connection_ip(line.attributes);
    if (!media_address.empty()) destination.address = media_address;
    destination.port = media_port;
    if (!destination.is_empty()) {
      relay_endpoint& own = relay_sockets[k];
      own.set_destination(destination, false);
      open_relay(own, tos);
    }
    for (int p : peers) {
      call_port& peer = call_ports[p];
      relay_endpoint& theirs = peer.relay_sockets[k];
      open_relay(theirs, peer.tos);
      line.port = str(theirs.socket.local_port(), 1);
    }
  }
  relay_sdp.set_connection_address(str("{x-pre-adrs}"));
  for (int p : peers) {
    call_ports[p].relay_state = relay_state;
    call_ports[p].send_update();
  }
}

void call_port::take_remote_crypto(const m_line& m) {
  for (const str& value : m.attribute_values(str("crypto"))) {
    str suite = value.field(1, ' ');
    if (!suite_acceptable(suite)) continue;
    str key_bytes;
    if (!read_inline_key(value.field(2, ' '), key_bytes)) continue;
    crypto_suite = suite;
    media_profile = m.profile;
    crypto_tag = value.field(0, ' ').to_int();
    if (key_bytes != remote_key) {
      str master_key = key_bytes.left(srtp_master_key_bytes);
      str master_salt =
          key_bytes.substr(srtp_master_key_bytes, srtp_master_salt_bytes);
      // A new key of a running stream keeps its packet index.
      if (remote_key.empty())
        srtp_in.init(master_key, master_salt, 0);
      else
        srtp_in.rekey(master_key, master_salt);
      remote_key = key_bytes;
    }
    break;
  }
}

void call_port::take_remote_payloads(const m_line& m) {
  for (const str& text : m.payloads) {
    int pt = payload_number(text);
    if (pt < 0 || pt >= dynamic_payload_first) continue;
    int c = codec_from_payload(pt);
    if (c >= 0) remote_codecs.add(pt, c);
  }
  for (const str& line : m.attributes) {
    str name, value;
    if (line[0] == 'c') {
      str address = ip_from_text(line.field(2, ' '));
      if (!address.empty()) remote_rtp.address = address;
      continue;
    }
    if (!attribute_of(line, name, value)) continue;
    if (name.equals_nocase("rtpmap")) {
      int pt = payload_number(value.field(0, ' '));
      if (pt < 0) continue;
      int c = codec_register(value.field(1, ' '));
      if (c >= 0) remote_codecs.add(pt, c);
    } else if (name.equals_nocase("ptime")) {
      ptime = value;
      packet_size = value.to_int();
      if (packet_size < 1 || packet_size % 10 != 0) {
        if (log_enabled(log_media, 4))
          log_write(log_media, 4,
                    str::format("Cannot process ptime %s", &value), str::null);
        packet_size = get_setting(setting_packet_size).to_int();
        ptime.clear();
      } else if (log_enabled(log_media, 7)) {
        log_write(log_media, 7,
                  str::format("Set packet length to %d", packet_size),
                  str::null);
      }
    }
  }
  remote_codecs.list.clear();
  std::set<int> listed;
  for (const str& text : m.payloads) {
    int pt = payload_number(text);
    if (pt < 0) continue;
    int c = remote_codecs.codec_for_payload(pt);
    if (c < 0 || !listed.insert(c).second) continue;
    remote_codecs.list.push_back(c);
  }
  if (remote_codecs.payload_for_codec(codec_dtmf) >= 0) inband_dtmf = false;
  if (sdp_state == sdp_answer_received) {
    for (int c : remote_codecs.list) {
      if (!codec_has_coder(c) || c == codec_dtmf) continue;
      send_codec = c;
      if (log_enabled(log_media, 6)) {
        str name = codec_name(c);
        log_write(log_media, 6,
                  str::format("Send codec=%s after answer", &name), str::null);
      }
      break;
    }
  }
}

int call_port::apply_remote_sdp(const sdp& received, bool over_tls) {
  sdp_state =
      sdp_state == sdp_offer_sent ? sdp_answer_received : sdp_offer_received;
  if ((!sdp_is_audio(received) || relay_state == relay_offer_pending) &&
      !peers.empty()) {
    relay_remote_sdp(received);
    return 1;
  }

  remote_sdp = received;
  note_binding_profile(received);
  remote_codecs.clear();
  remote_rtp.address = ip_from_text(received.connection_address);
  for (const m_line& m : received.media) {
    if (!is_audio(m) ||
        (m.profile != m_line::m_rtp_avp && m.profile != m_line::m_rtp_savp))
      continue;
    if (over_tls) take_remote_crypto(m);
    if (remote_key.empty()) local_key.clear();
    remote_rtp.port = m.port.to_int();
    take_remote_payloads(m);
    break;
  }
  if (remote_rtp.address == str(char(0), 4))
    remote_sdp.set_audio_direction(str("sendonly"));
  update_rtp_destination();
  return 1;
}

void call_port::reinvite() {
  if (peers.size() != 1) {
    if (log_enabled(log_sip, 8))
      log_write(log_sip, 8,
                str("Re-INVITE is not possible because there is no other side"),
                str::null);
    return;
  }
  call_port& other = call_ports[*peers.begin()];
  auto answered = [](const call_port& p) {
    return p.sdp_state == sdp_answer_early || p.sdp_state == sdp_answer_final;
  };
  bool this_trunk = !trunk.empty(), other_trunk = !other.trunk.empty();
  call_port* target = nullptr;
  if (!this_trunk && !other_trunk) {
    if (answered(*this))
      target = &other;
    else if (answered(other))
      target = this;
  } else if (other_trunk && !this_trunk) {
    target = this;
  } else if (this_trunk && !other_trunk) {
    target = &other;
  } else {
    if (log_enabled(log_sip, 5))
      log_write(log_sip, 5, str("Re-INVITE on trunk"), str::null);
    if (get_setting(setting_trunk_reinvite) == "true") target = this;
  }
  if (!target) {
    if (log_enabled(log_sip, 5))
      log_write(log_sip, 5, str("Cannot perform Re-INVITE"), str::null);
    return;
  }
  if (target->sdp_state == sdp_offer_sent && !target->peer_update) {
    if (log_enabled(log_sip, 5))
      log_write(log_sip, 5,
                str("Cannot send Re-INVITE (offer has already been sent and "
                    "UA does not support UPDATE)"),
                str::null);
    return;
  }
  if (log_enabled(log_sip, 7))
    log_write(log_sip, 7, str("Performing Re-INVITE"), str::null);
  target->negotiate_codecs();
  target->local_sdp.origin_version =
      increment_number_text(target->local_sdp.origin_version);
  target->build_local_media();
  target->send_update();
}
