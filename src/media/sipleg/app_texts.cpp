// The texts of the outgoing INVITE and the flags the application sets on a
// leg, and the bookkeeping of the single peer.
#include "media/callport/call_port.h"

void call_port::set_alert_info(const str& text) { alert_info = text; }

void call_port::set_diversion(const str& text) { diversion = text; }

void call_port::set_picture(const str& text) { picture = text; }

void call_port::set_related_call_id(const str& call_id) {
  related_call_id = call_id;
}

void call_port::set_report_dtmf(bool on) { report_dtmf = on; }

void call_port::set_playback_loop(bool on) { playback_loop = on; }

void call_port::set_playback_alert(bool on) { playback_alert = on; }

void call_port::set_single_peer(int peer_index) {
  if (peer_index >= 0 && peer_index < call_port_count) single_peer = peer_index;
}

void call_port::update_single_peer() {
  single_peer = peers.size() == 1 ? *peers.begin() : -1;
}
