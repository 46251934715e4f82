// The core's handlers of the dialog timer commands.
#include "bus/dialog_timer_messages.h"
#include "bus/messages/dialog_timers.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"

void soap_set_dialog_timeout(const str& content) {
  using m = set_dialog_timeout_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  str name = r.text(m::timer_name);
  str expires = r.text(m::expires);
  if (expires.empty())
    call_ports[p].cancel_timer(name);
  else
    call_ports[p].set_timer(expires.to_int(), name, r.text(m::timer_text));
}

void soap_clear_dialog_timeout(const str& content) {
  using m = clear_dialog_timeout_message;
  int p = leg_port(bus_reader<m>(content).text(m::call_id));
  if (p >= 0) call_ports[p].clear_timers();
}
