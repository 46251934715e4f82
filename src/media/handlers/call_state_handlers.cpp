// Core handler of SetDialogState.
#include "bus/call_state_messages.h"
#include "bus/messages/incoming_call.h"
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"

namespace {

constexpr int last_success_code = 299;

}  // namespace

void soap_set_dialog_state(const str& content) {
  using m = set_dialog_state_message;
  bus_reader<m> r(content);
  str key = r.text(m::call_id);
  str files = r.text(m::play_file);
  str conference = r.text(m::conference);
  str reason = r.text(m::state_reason);
  str picture = r.text(m::picture);
  bool loop = r.flag_nocase(m::play_loop);
  bool alert = r.flag_nocase(m::play_alert);
  bool dtmf = r.flag_nocase(m::analyse_dtmf);
  int code = r.number(m::state_code, 0);
  int i = call_port_find(call_key_callid(key), call_key_tag(key));
  if (i < 0) {
    if (code <= last_success_code && log_enabled(log_general, 5))
      log_write(log_general, 5,
                str::format("Not setting dialog state of non-existing call "
                            "port (call-id=%s)",
                            &key),
                str::null);
    return;
  }
  call_port& port = call_ports[i];
  if (!port.has_route_set()) {
    call_port_free(i);
    return;
  }
  if (port.is_free()) port.setup(key);
  port.state_known = true;
  port.set_playback(files);
  port.set_conference(conference.empty() ? 0 : conference.to_int());
  port.set_report_dtmf(dtmf);
  port.set_playback_loop(loop);
  port.set_playback_alert(alert);
  if (!picture.empty()) port.set_picture(picture);
  port.set_dialog_state(code, reason);
  // Replayed requests may have ended the leg.
  if (port.is_free() || !(port.key == key)) return;
  port.start_rtp();
}
