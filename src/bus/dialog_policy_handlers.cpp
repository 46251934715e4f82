// Core handlers of the dialog policy messages.
#include "bus/dialog_policy_messages.h"
#include "bus/message_reader.h"
#include "media/callport/call_port.h"

void soap_set_dialog_credentials(const str& content) {
  soap_reader r(content);
  str key = r.text("CallID");
  int i = call_port_find(call_key_callid(key), call_key_tag(key));
  if (i < 0) return;
  call_ports[i].auth_user = r.text("Username");
  call_ports[i].auth_password = r.text("Password");
}
