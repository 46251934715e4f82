// Core handlers of the dialog policy messages.
#include "bus/dialog_policy_messages.h"
#include "bus/messages/incoming_call.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"

namespace {

call_port* port_of(const str& key) {
  int i = call_port_find(call_key_callid(key), call_key_tag(key));
  return i < 0 ? nullptr : &call_ports[i];
}

}  // namespace

void soap_set_dialog_policy(const str& content) {
  using m = set_dialog_policy_message;
  bus_reader<m> r(content);
  call_port* port = port_of(r.text(m::call_id));
  if (!port) return;
  port->trusted = r.text(m::trusted);
  port->realm = r.text(m::realm);
  port->auth_user = r.text(m::username);
  port->auth_password = r.text(m::password);
  port->challenge_cancel = r.flag_nocase(m::challenge_cancel);
  port->challenge_bye = r.flag_nocase(m::challenge_bye);
  port->challenge_other = r.flag_nocase(m::challenge_other);
  port->policy_known = true;
  if (!r.flag_nocase(m::trunk)) port->set_trunk(str());
  // Each waiting request meets the caller's test now; the replay stops
  // when a request ends the leg.
  port->replay_policy_queue();
}

void soap_set_dialog_credentials(const str& content) {
  using m = set_dialog_credentials_message;
  bus_reader<m> r(content);
  call_port* port = port_of(r.text(m::call_id));
  if (!port) return;
  port->auth_user = r.text(m::username);
  port->auth_password = r.text(m::password);
}
