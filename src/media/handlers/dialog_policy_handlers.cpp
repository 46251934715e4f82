// Core handlers of the dialog policy messages.
#include "bus/dialog_policy_messages.h"
#include "bus/message_reader.h"
#include "media/callport/call_port.h"
#include "media/handlers/bus_handlers.h"

namespace {

call_port* port_of(const str& key) {
  int i = call_port_find(call_key_callid(key), call_key_tag(key));
  return i < 0 ? nullptr : &call_ports[i];
}

}  // namespace

void soap_set_dialog_policy(const str& content) {
  soap_reader r(content);
  call_port* port = port_of(r.text("CallID"));
  if (!port) return;
  port->trusted = r.text("Trusted");
  port->realm = r.text("Realm");
  port->auth_user = r.text("Username");
  port->auth_password = r.text("Password");
  port->challenge_cancel = r.flag_nocase("ChallengeCancel");
  port->challenge_bye = r.flag_nocase("ChallengeBye");
  port->challenge_other = r.flag_nocase("ChallengeOther");
  port->policy_known = true;
  if (!r.flag_nocase("Trunk")) port->set_trunk(str());
  // Each waiting request meets the caller's test now; the replay stops
  // when a request ends the leg.
  port->replay_policy_queue();
}

void soap_set_dialog_credentials(const str& content) {
  soap_reader r(content);
  call_port* port = port_of(r.text("CallID"));
  if (!port) return;
  port->auth_user = r.text("Username");
  port->auth_password = r.text("Password");
}
