// Digits received on a leg: reported to the application, relayed to the
// peers by INFO; the secure-media flag of a leg.
#include "bus/dialog_event_messages.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/rtp/media_path.h"

namespace {

constexpr int event_star = 10;
constexpr int event_hash = 11;
constexpr int event_flash = 16;
constexpr int event_s = 31;

// The digit character of an event code or a passed-through character; 0
// when the code is not reported.
char digit_of(int code) {
  if (code >= 0 && code <= 9) return static_cast<char>('0' + code);
  switch (code) {
    case event_star: return '*';
    case event_hash: return '#';
    case event_flash: return 'R';
    case event_s: return 'S';
    case '*':
    case '#':
    case 'F': return static_cast<char>(code);
    default: break;
  }
  if (code >= '0' && code <= '9') return static_cast<char>(code);
  return 0;
}

}  // namespace

void dtmf_report(call_port& port, int code) {
  char c = digit_of(code);
  if (c == 0) return;
  soap_dialog_dtmf(port.key, str(&c, 1));
}

void call_port::set_savp(bool on) {
  secure_media = on;
  if (on) media_profile = m_line::m_rtp_savp;
}

void dtmf_relay_info(call_port& port, int code) {
  if (port.remote_codecs.payload_for_codec(codec_dtmf) >= 0) return;
  for (int p : port.peers) {
    if (p < 0 || p >= call_port_count) continue;
    call_port& peer = call_ports[p];
    if (peer.is_free() || !peer.peer_dtmf_info) continue;
    peer.send_dtmf_info(code);
  }
}

void relay_aoc(call_port& port, const str& text) {
  for (int p : port.peers) {
    if (p < 0 || p >= call_port_count) continue;
    call_port& peer = call_ports[p];
    if (!peer.is_free()) peer.send_info(text);
  }
}
