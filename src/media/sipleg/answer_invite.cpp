// An INVITE received once the application has decided: the first one is
// accepted or rejected by the dialog state code, a re-INVITE is answered
// with the leg's SDP (hold and resume, re-keying).
#include <algorithm>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/text_util.h"
#include "media/callport/call_port.h"
#include "media/rtp/media_path.h"
#include "media/sipleg/leg_messages.h"
#include "sip/methods.h"

namespace {

// Answers an INVITE by the leg's state code: a refusal, the first acceptance, or a new SDP answer
// to a re-INVITE. The re-INVITE path reads remote_hold as the state before this offer, then
// updates it from the offered direction and picks the matching RTP timeout. With SRTP, key and
// SSRC must be in place before rekey_sender hands them to the sender.
constexpr int min_media_timeout_s = 10;
constexpr int srtp_key_length = 30;
constexpr int srtp_master_key_length = 16;
constexpr int srtp_master_salt_length = 14;
constexpr int ssrc_length = 4;
constexpr int sequence_base = 16384;

int timeout_setting(int setting) {
  return std::max(min_media_timeout_s, get_setting(setting).to_int());
}

uint32_t ssrc_number(const str& ssrc) {
  uint32_t v = 0;
  // The first byte ends up highest: bytes 01 02 03 04 give 0x01020304.
  for (int i = 0; i < ssrc.length(); ++i) v = (v << 8) | ssrc[i];
  return v;
}

void rekey_sender(call_port& port) {
  port.srtp_out.init(
      port.local_key.left(srtp_master_key_length),
      port.local_key.substr(srtp_master_key_length, srtp_master_salt_length),
      ssrc_number(port.ssrc));
}

}  // namespace

void call_port::answer_invite() {
  if (state_code >= 300) {
    respond_invite(state_code, state_reason);
    release_on_ack = true;
  } else if (state_code >= 200 && !invite_done) {
    accept_invite();
  } else if (state_code >= 200) {
    // a re-INVITE
    if (relay_state != relay_none) {
      set_rtp_timeout(timeout_setting(setting_timeout_hold));
    } else {
      negotiate_codecs();
      if (remote_hold && !local_key.empty()) {
        // The key changes before build_local_media and send_update, so that the answer and the
        // sender agree on it.
        local_key = secret_random_bytes(srtp_key_length);
        refresh_crypto_line();
        local_sdp.origin_version =
            increment_number_text(local_sdp.origin_version);
        rekey_sender(*this);
      }
      build_local_media();
      send_update();
      str direction = remote_sdp.audio_direction();
      leg_dialog_hold(*this, direction);
      if (direction == "recvonly" || direction == "sendonly" ||
          direction == "inactive") {
        remote_hold = true;
        hold_packets = 0;
        set_rtp_timeout(timeout_setting(setting_timeout_hold));
      } else {
        if (remote_hold && !local_key.empty()) {
          ssrc = secret_random_bytes(ssrc_length);
          // The low 15 random bits plus 16384 give 16384 to 49151, which leaves at least 16384
          // steps before the 16-bit sequence number wraps.
          rtp_sequence =
              static_cast<int>(secret_random32() & 0x7FFF) + sequence_base;
          rtp_rollover = 0;
          rekey_sender(*this);
        }
        remote_hold = false;
        spurt_started = false;
        for (int p : peers)
          if (p >= 0 && p < call_port_count && !call_ports[p].is_free())
            output_slot_end_event(call_ports[p], index);
        set_rtp_timeout(timeout_setting(setting_timeout_connected));
      }
      set_passthrough();
    }
  }
  invite_done = true;
}

void call_port::accept_invite() {
  if (invite_received.is_empty()) return;
  // set_dialog_state also comes here, so an INVITE whose CSeq already has its final response is
  // not answered twice.
  if (answers.final_sent && answers.final_cseq == invite_received.cseq) return;
  if (send_codecs.empty()) negotiate_codecs();
  if (send_codecs.empty()) {
    // The refusal code is set before disconnect, which would replace a 2xx code by 480.
    // connect_time is still zero here, so disconnect sends a final response and not a BYE.
    state_code = 415;
    state_reason = str("Unsupported Media Type");
    release_on_ack = true;
    disconnect();
    leg_dialog_hangup(*this, m_invite);
    return;
  }
  connect_time = rtimestamp::now();
  if (local_sdp.is_empty()) build_local_media();
  send_update();
}
