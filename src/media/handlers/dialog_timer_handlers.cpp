// The core's handlers of the dialog timer commands.
#include "bus/dialog_timer_messages.h"
#include "bus/message_reader.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"

void soap_set_dialog_timeout(const str& content) {
  soap_reader r(content);
  int p = leg_port(r.text("CallID"));
  if (p < 0) return;
  str name = r.text("Arg1");
  str expires = r.text("Expires");
  if (expires.empty())
    call_ports[p].cancel_timer(name);
  else
    call_ports[p].set_timer(expires.to_int(), name, r.text("Arg2"));
}

void soap_clear_dialog_timeout(const str& content) {
  int p = leg_port(soap_reader(content).text("CallID"));
  if (p >= 0) call_ports[p].clear_timers();
}
