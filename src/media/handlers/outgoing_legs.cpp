#include "media/handlers/outgoing_legs.h"

#include "media/callport/call_port.h"

name_addr address_only(const name_addr& given) {
  name_addr out(given.get_uri());
  str display = given.display_name();
  if (!display.empty()) out.set_display_name(display);
  return out;
}

void prepare_outgoing_leg(call_port& port) {
  port.state_known = true;
  // A freshly set-up port plays nothing, records nothing and is in no
  // conference; these keep it so.
  port.recordings.clear();
  port.set_conference(0);
  port.set_report_dtmf(false);
  port.set_playback_loop(false);
  port.set_playback_alert(false);
}
