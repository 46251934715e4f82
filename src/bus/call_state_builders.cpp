// Builders of the incoming-call state messages, both halves.
#include "bus/call_state_messages.h"
#include "bus/messages/incoming_call.h"
#include "bus/playback_messages.h"
#include "foundation/log.h"

namespace {}  // namespace

void soap_get_dialog_state(const str& call_id, const str& from, const str& to,
                           const str& uri, const str& trunk,
                           const str& replaces, int codec, const str& identity,
                           const str& registration, bool privacy,
                           const str& transport, bool trunk_by_domain) {
  using m = get_dialog_state_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::from, from)
      .put(m::to, to)
      .put(m::uri, uri)
      .put(m::transport, transport)
      .number(m::codec, codec)
      .put(m::trunk, trunk)
      .put(m::replaces, replaces)
      .put(m::identity, identity)
      .put(m::registration, registration)
      .flag(m::privacy, privacy)
      .flag(m::trunk_by_domain, trunk_by_domain);
  w.send_to_ctrl();
}

void soap_dialog_response(const str& call_id, int code, const str& reason,
                          unsigned cseq, const str& method, const str& state,
                          const str& redirect, bool has_sdp) {
  using m = dialog_response_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .number(m::cseq, cseq)
      .number(m::code, code)
      .put(m::method, method)
      .put(m::state, state)
      .put(m::redirect, redirect)
      .put(m::explanation, reason)
      .flag(m::has_sdp, has_sdp);
  w.send_to_ctrl();
}

void send_set_dialog_state(const str& call_id, const str& files, bool loop,
                           bool alert, const str& conference, bool dtmf,
                           int code, const str& reason, const str& picture) {
  str resolved = audio_file_path(call_id, files);
  if (!resolved.empty() && log_enabled(log_media, 8))
    log_write(log_media, 8, str::format("Play %s", &resolved), str::null);
  using m = set_dialog_state_message;
  bus_writer<m> w;
  w.put(m::call_id, call_id)
      .put(m::play_file, resolved)
      .flag(m::play_loop, loop)
      .flag(m::play_alert, alert)
      .put(m::conference, conference)
      .flag(m::analyse_dtmf, dtmf)
      .number(m::state_code, code)
      .put(m::state_reason, reason)
      .put(m::picture, picture);
  w.send_to_srv();
}
